#include "system/PackageIndex.h"

#include <unistd.h>
#include <cerrno>

#include "core/Log.h"

namespace {

const uint64_t kBlock = 512;
const uint64_t kNameOffset = 0;
const uint64_t kNameWidth = 100;
const uint64_t kSizeOffset = 124;
const uint64_t kSizeWidth = 12;
// Packages inside packages inside packages: deeper nesting than any real
// package has is refused so that a crafted file cannot exhaust the stack.
const int kMaxNesting = 16;

// The size field: leading blanks, then octal digits up to the first other
// byte. A field of 12 digits stays below 2^36, so nothing overflows; a field
// without digits (a sign, base-256 encoding, garbage) reads as 0.
uint64_t readOctal(const uint8_t* field, uint64_t width) {
    uint64_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    uint64_t value = 0;
    for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) value = value * 8 + uint64_t(field[i] - '0');
    return value;
}

bool isPackageExtension(const String& ext) { return ext == "tar" || ext == "qvpkg"; }

// Header blocks straight from the mapped bytes.
struct MappedHeaders {
    const uint8_t* base;
    const uint8_t* at(uint64_t position) { return base + position; }
};

// Header blocks read from the package file: on a large package this touches
// one block per member instead of faulting in one mapped page per member.
struct FileHeaders {
    int fd;
    uint8_t block[kBlock];
    const uint8_t* at(uint64_t position) {
        uint64_t done = 0;
        while (done < kBlock) {
            ssize_t n = pread(fd, block + done, size_t(kBlock - done), off_t(position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return nullptr;
            done += uint64_t(n);
        }
        return block;
    }
};

template <class Headers>
void walk(Headers& headers, PackageIndex& index, uint64_t offset, uint64_t size, const String& prefix,
          const char* source, int depth) {
    uint64_t p = 0;
    while (p < size) {
        if (size - p < kBlock) {
            logError("Package %s: header at %llu (%s) runs past the end of the image, rest ignored", source,
                     (unsigned long long)(offset + p), prefix.c_str());
            return;
        }
        const uint8_t* header = headers.at(offset + p);
        if (!header) {
            logError("Package %s: header at %llu cannot be read, rest ignored", source,
                     (unsigned long long)(offset + p));
            return;
        }
        uint64_t nameLen = 0;
        while (nameLen < kNameWidth && header[kNameOffset + nameLen] != 0) ++nameLen;
        if (nameLen == 0) return;
        String name(reinterpret_cast<const char*>(header), kNameOffset, size_t(nameLen));
        uint64_t n = readOctal(header + kSizeOffset, kSizeWidth);
        p += kBlock;
        if (n == 0) continue;
        if (n > size - p) {
            logError("Package %s: member \"%s%s\" of %llu bytes runs past the end of the image, rest ignored", source,
                     prefix.c_str(), name.c_str(), (unsigned long long)n);
            return;
        }
        PackageEntry entry;
        entry.offset = offset + p;
        entry.size = n;
        index.set(prefix + name, entry);

        long dot = -1;
        for (long i = long(name.length()) - 1; i >= 0; --i) {
            if (name.c_str()[i] == '.') {
                dot = i;
                break;
            }
        }
        if (dot >= 0 && isPackageExtension(name.substring(size_t(dot) + 1, name.length()))) {
            if (depth + 1 >= kMaxNesting) {
                logError("Package %s: nested package \"%s%s\" is nested too deeply, not indexed", source,
                         prefix.c_str(), name.c_str());
            } else {
                walk(headers, index, offset + p, n, prefix + name.substring(0, size_t(dot)) + "/", source, depth + 1);
            }
        }
        p += (n + kBlock - 1) & ~(kBlock - 1);
    }
}

}  // namespace

RefPtr<PackageIndex> makePackageIndex() { return RefPtr<PackageIndex>(new PackageIndex()); }

void indexPackage(PackageIndex& index, const uint8_t* base, uint64_t offset, uint64_t size, const String& prefix,
                  const char* source) {
    if (!base) return;
    MappedHeaders headers{base};
    walk(headers, index, offset, size, prefix, source ? source : "", 0);
}

void indexPackageFile(PackageIndex& index, int fd, uint64_t offset, uint64_t size, const String& prefix,
                      const char* source) {
    if (fd < 0) return;
    FileHeaders headers;
    headers.fd = fd;
    walk(headers, index, offset, size, prefix, source ? source : "", 0);
}
