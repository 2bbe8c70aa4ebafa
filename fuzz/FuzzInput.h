#pragma once
// What the harnesses that read files through a System share: a resource
// over bytes of the input, and a System that answers every path with the
// same bytes (mount "fuzz").
#include <cstdint>

#include "RefPtr"
#include "system/Profiler.h"
#include "system/Resource.h"
#include "system/System.h"

class InputResource : public Resource {
public:
    InputResource(const String& path, const uint8_t* bytes, uint64_t length) : name(path), data(bytes), size(length) {}
    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return data; }
    uint64_t getSize() const override { return size; }
    ResourceOrigin describe() const override { return ResourceOrigin{String("fuzz"), name, 0, size}; }

private:
    String name;
    const uint8_t* data;
    uint64_t size;
};

class InputSystem : public System {
public:
    InputSystem(const uint8_t* bytes, uint64_t length) : file(bytes), fileSize(length) { pushPackage("fuzz"); }
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String& path) override {
        return RefPtr<Resource>(new InputResource(path, file, fileSize));
    }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}

private:
    Profiler profiler{this};
    const uint8_t* file;
    uint64_t fileSize;
};
