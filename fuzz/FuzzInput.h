#pragma once
// What the harnesses that read files through a System share: a resource
// over bytes of the input, and a System that answers every path with the
// same bytes (mount "fuzz").
#include <cstdint>
#include <cstring>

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

// An input made of a document, a zero byte, then the bytes every file read
// answers with (none without the zero byte).
struct DocumentThenFile {
    const uint8_t* document;
    size_t documentSize;
    const uint8_t* file;
    uint64_t fileSize;

    DocumentThenFile(const uint8_t* data, size_t size) : document(data) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
        documentSize = zero ? size_t(zero - data) : size;
        file = zero ? zero + 1 : data + size;
        fileSize = uint64_t(data + size - file);
    }
};
