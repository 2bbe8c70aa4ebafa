#pragma once
// PackageIndex: where each file of a resource package (a tar archive) lies
// in the package's mapping. Keys are full paths (the walk's prefix followed by
// the member name); values are offsets from the start of the mapped file and
// lengths. The index holds no pointer into the mapping.
#include <cstdint>

#include "HashMap"
#include "RefPtr"
#include "String"

struct PackageEntry {
    uint64_t offset = 0;  // first data byte, from the start of the mapped package file
    uint64_t size = 0;    // data length in bytes
};

class PackageIndex : public HashMap<String, PackageEntry> {
public:
    PackageIndex() : HashMap<String, PackageEntry>(17) {}
};

// A new, empty index.
RefPtr<PackageIndex> makePackageIndex();

// Walks the tar image of `size` bytes at base + offset and records every
// member with data under prefix + name. Members whose name ends in ".tar" or
// ".qvpkg" are walked too, their members recorded under the member's name
// without the ending, as a folder. A header or member data that does not lie
// wholly inside the image ends the walk: a truncated package yields what is
// whole. source names the package file in log lines.
void indexPackage(PackageIndex& index, const uint8_t* base, uint64_t offset, uint64_t size, const String& prefix,
                  const char* source = "");

// The same walk over the package file open at fd, reading the header blocks
// with pread instead of through a mapping: the index is the same, and a
// large package is indexed without faulting in a page per member. The size
// is the file's length as it was mapped.
void indexPackageFile(PackageIndex& index, int fd, uint64_t offset, uint64_t size, const String& prefix,
                      const char* source = "");
