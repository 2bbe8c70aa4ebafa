#pragma once
// A System for the GL layer's tests: files held in memory (or read from
// tests/data) under their paths, every lookup recorded, the PNG decoder and
// the compressed image container registered.
#include <string>
#include <vector>

#include "HashMap"
#include "RefPtr"
#include "TestSupport.h"
#include "core/PropertyTable.h"
#include "system/PNGDecoder.h"
#include "system/System.h"
#include "system/ZlibDecoder.h"

namespace kvtest {

class BytesResource : public Resource {
public:
    BytesResource(const String& path, const std::string& content) : name(path), bytes(content) {}
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(bytes.data()); }
    uint64_t getSize() const override { return bytes.size(); }
    ResourceOrigin describe() const override { return ResourceOrigin{String("test"), name, 0, bytes.size()}; }

private:
    String name;
    std::string bytes;
};

class GLTestSystem : public System {
public:
    GLTestSystem() {
        registerPNGDecoder(this);
        registerZlibDecoders(this);
    }

    Profiler profiler{this};
    PropertyTable variables;
    HashMap<String, std::string> files;
    // Every path asked for, in order.
    std::vector<std::string> lookups;

    void add(const char* path, const std::string& content) { files.set(String(path), content); }
    // Adds the fixture below tests/data under the given path.
    void addData(const char* path, const char* dataRelative) { add(path, readFile(dataPath(dataRelative))); }
    // Adds the main package's file of that path under the same path.
    void addMain(const char* path) { add(path, mainPackageFile(path)); }
    void remove(const char* path) { files.erase(String(path)); }

    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return &variables; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        lookups.push_back(path.c_str());
        if (!files.contains(path)) return RefPtr<Resource>();
        return RefPtr<Resource>(new BytesResource(path, files.get(path)));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

}  // namespace kvtest
