#pragma once
// A System for the benchmarks that reads the main package's files straight
// from its source folder, or else from the folder of the content the build
// generates (KV_MAIN_DIR and KV_MAIN_GENERATED_DIR), with the PNG and
// compressed-image decoders registered and "world" as current package.
#include <cstdio>
#include <string>

#include "core/PropertyTable.h"
#include "system/PNGDecoder.h"
#include "system/Profiler.h"
#include "system/System.h"
#include "system/ZlibDecoder.h"

namespace kvbench {

class MainFolderSystem : public System {
public:
    class FileResource : public Resource {
    public:
        FileResource(const String& path, std::string content) : name(path), bytes(std::move(content)) {}
        const String& getName() const override { return name; }
        const uint8_t* getData() const override { return reinterpret_cast<const uint8_t*>(bytes.data()); }
        uint64_t getSize() const override { return bytes.size(); }
        ResourceOrigin describe() const override { return ResourceOrigin{String("bench"), name, 0, bytes.size()}; }

    private:
        String name;
        std::string bytes;
    };

    MainFolderSystem() {
        registerPNGDecoder(this);
        registerZlibDecoders(this);
        pushPackage("world");
    }
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return &variables; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        for (const char* dir : {KV_MAIN_DIR, KV_MAIN_GENERATED_DIR}) {
            std::string file = std::string(dir) + "/" + path.c_str();
            FILE* f = std::fopen(file.c_str(), "rb");
            if (!f) continue;
            std::string content;
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
            std::fclose(f);
            return RefPtr<Resource>(new FileResource(path, content));
        }
        return RefPtr<Resource>();
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}

    Profiler profiler{this};
    PropertyTable variables;
};

}  // namespace kvbench
