#pragma once
// A System for the back-end tests that answers every path from a map of
// files held by the test (package "test").
#include <map>
#include <string>

#include "system/MemResource.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace kvtest {

// Answers every path from a map of files.
class FileMapSystem : public System {
public:
    FileMapSystem() { pushPackage("test"); }
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        auto f = files.find(path.c_str());
        if (f == files.end()) return RefPtr<Resource>();
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(f->second.data());
        return RefPtr<Resource>(new MemResource("test", "test", path, bytes, 0, f->second.size(), false));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}

    std::map<std::string, std::string> files;
    Profiler profiler{this};
};

}  // namespace kvtest
