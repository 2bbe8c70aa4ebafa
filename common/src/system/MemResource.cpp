/*
 * Holds a view of mapped bytes and reports where they came from. The destructor unmaps base over
 * size bytes only when ownsMapping is set.
 */
#include "system/MemResource.h"

#include <sys/mman.h>

MemResource::MemResource(const String& package, const String& file, const String& name, const uint8_t* base,
                         uint64_t offset, uint64_t size, bool ownsMapping)
    : package(package), file(file), name(name), offset(offset), size(size), base(base), ownsMapping(ownsMapping) {}

MemResource::~MemResource() {
    if (ownsMapping && base) munmap(const_cast<uint8_t*>(base), size_t(size));
}

// The origin carries package, file, offset and size, but not the name.
ResourceOrigin MemResource::describe() const {
    ResourceOrigin o;
    o.package = package;
    o.file = file;
    o.offset = offset;
    o.size = size;
    return o;
}
