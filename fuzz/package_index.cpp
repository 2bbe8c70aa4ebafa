// Walks arbitrary bytes as a resource package and reads every member the
// index records, so that an entry pointing outside the image is caught; the
// same bytes read from a file must give the same index.
#include <sys/mman.h>
#include <unistd.h>
#include <cstddef>
#include <cstdint>

#include "system/PackageIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RefPtr<PackageIndex> index = makePackageIndex();
    indexPackage(*index, data, 0, size, String(), "fuzz.tar");
    volatile uint8_t sum = 0;
    for (auto it = index->begin(); it != index->end(); ++it) {
        if (it->value.offset + it->value.size > size) __builtin_trap();
        for (uint64_t i = 0; i < it->value.size; i += 97) sum = uint8_t(sum + data[it->value.offset + i]);
        if (it->value.size) sum = uint8_t(sum + data[it->value.offset + it->value.size - 1]);
    }
    int fd = memfd_create("package", 0);
    if (fd >= 0) {
        if (size == 0 || write(fd, data, size) == ssize_t(size)) {
            RefPtr<PackageIndex> fromFile = makePackageIndex();
            indexPackageFile(*fromFile, fd, 0, size, String(), "fuzz.tar");
            if (fromFile->size() != index->size()) __builtin_trap();
            for (auto it = index->begin(); it != index->end(); ++it) {
                const auto* e = fromFile->find(it->key);
                if (!e || e->value.offset != it->value.offset || e->value.size != it->value.size) __builtin_trap();
            }
        }
        close(fd);
    }
    return 0;
}
