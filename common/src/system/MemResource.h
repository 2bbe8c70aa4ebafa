#pragma once
// MemResource: a view into mapped memory, either a slice of a package mapping
// that the resource store owns or a loose file that the resource mapped itself.
#include "system/Resource.h"

class MemResource : public Resource {
public:
    // Only the resource store makes resources. With ownsMapping the mapping
    // at base (offset 0, length size) is unmapped by the destructor.
    MemResource(const String& package, const String& file, const String& name, const uint8_t* base, uint64_t offset,
                uint64_t size, bool ownsMapping);
    ~MemResource() override;

    MemResource(const MemResource&) = delete;
    MemResource& operator=(const MemResource&) = delete;

    const String& getName() const override { return name; }
    const uint8_t* getData() const override { return base + offset; }
    uint64_t getSize() const override { return size; }
    ResourceOrigin describe() const override;

private:
    String package;
    String file;
    String name;
    uint64_t offset;
    uint64_t size;
    const uint8_t* base;
    bool ownsMapping;
};
