// pkgtool: looks into resource packages the way the engine does.
//
//   pkgtool list PACKAGE
//       the package's index, one "offset size name" line per member, in
//       archive order
//   pkgtool find [options] PATH
//       resolves PATH ("mount:path" or a path in the --package mount) through
//       the mounts, the search list and the language, and prints where it
//       was found
//   pkgtool image [options] PATH
//       decodes the image at PATH (through the mounts, or a file when no
//       mount is given) and prints its format, size, bits per pixel and mip
//       level count
//
// Options: --mount NAME=LOCATION (repeatable, a folder or package file),
// --search NAME (repeatable), --lang CODE (default en), --package NAME (the
// mount of a path without "name:"; default: the first mount).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/PNGDecoder.h"
#include "system/PackageIndex.h"
#include "system/ResourceStore.h"
#include "system/System.h"
#include "system/ZlibDecoder.h"

namespace {

int usage(FILE* out) {
    std::fprintf(
        out,
        "usage: pkgtool list PACKAGE\n"
        "       pkgtool find [--mount NAME=LOCATION]... [--search NAME]... [--lang CODE] [--package NAME] PATH\n"
        "       pkgtool image [--mount NAME=LOCATION]... [--lang CODE] [--package NAME] PATH|FILE\n"
        "Lists a resource package's index, resolves a resource path as the engine does,\n"
        "or decodes an image and prints its format, size and mip level count.\n");
    return out == stdout ? 0 : 2;
}

struct Options {
    std::vector<std::pair<std::string, std::string>> mounts;
    std::vector<std::string> search;
    std::string language = "en";
    std::string package;
    std::string path;
};

bool parseOptions(int argc, char** argv, int first, Options& o) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        bool hasValue = i + 1 < argc;
        if (a == "--mount" && hasValue) {
            std::string m = argv[++i];
            size_t eq = m.find('=');
            if (eq == std::string::npos || eq == 0) return false;
            o.mounts.push_back({m.substr(0, eq), m.substr(eq + 1)});
        } else if (a == "--search" && hasValue) {
            o.search.push_back(argv[++i]);
        } else if (a == "--lang" && hasValue) {
            o.language = argv[++i];
        } else if (a == "--package" && hasValue) {
            o.package = argv[++i];
        } else if (!a.empty() && a[0] != '-' && o.path.empty()) {
            o.path = a;
        } else {
            return false;
        }
    }
    if (o.package.empty() && !o.mounts.empty()) o.package = o.mounts[0].first;
    return !o.path.empty();
}

void mountAll(ResourceStore& store, const Options& o) {
    for (const auto& m : o.mounts) store.addResourcePackage(m.first.c_str(), m.second.c_str());
    for (const auto& s : o.search) store.addSearchPackage(s.c_str());
}

int list(const char* file) {
    ResourceStore store;
    store.addResourcePackage("package", file);
    const auto* mount = store.getMounts().find("package");
    if (!mount || !mount->value.locations[0].index) {
        std::fprintf(stderr, "pkgtool: %s is not a package that can be read\n", file);
        return 1;
    }
    const PackageIndex& index = *mount->value.locations[0].index;
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (auto it = index.begin(); it != index.end(); ++it) rows.push_back({it->value.offset, it->key.c_str()});
    std::sort(rows.begin(), rows.end());
    for (const auto& r : rows) {
        std::printf("%llu %llu %s\n", (unsigned long long)r.first,
                    (unsigned long long)index.get(String(r.second.c_str())).size, r.second.c_str());
    }
    return 0;
}

int find(const Options& o) {
    ResourceStore store;
    mountAll(store, o);
    RefPtr<Resource> r = store.getResource(o.package.c_str(), o.path.c_str(), o.language.c_str());
    if (!r) {
        std::fprintf(stderr, "pkgtool: not found: %s\n", o.path.c_str());
        return 1;
    }
    ResourceOrigin origin = r->describe();
    std::printf("found %s in mount %s, file %s, offset %llu, size %llu\n", r->getName().c_str(), origin.package.c_str(),
                origin.file.c_str(), (unsigned long long)origin.offset, (unsigned long long)origin.size);
    return 0;
}

// A System with only what decoding needs: the registry of the base class.
class DecoderSystem : public System {
public:
    Profiler profiler{this};
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String&) override { return RefPtr<Resource>(); }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

int image(Options o) {
    ResourceStore store;
    RefPtr<Resource> r;
    if (o.mounts.empty()) {
        size_t slash = o.path.rfind('/');
        std::string dir = slash == std::string::npos ? "." : o.path.substr(0, slash);
        std::string name = slash == std::string::npos ? o.path : o.path.substr(slash + 1);
        store.addResourcePackage("file", dir.c_str());
        r = store.open("file", name.c_str());
    } else {
        mountAll(store, o);
        r = store.getResource(o.package.c_str(), o.path.c_str(), o.language.c_str());
    }
    if (!r) {
        std::fprintf(stderr, "pkgtool: not found: %s\n", o.path.c_str());
        return 1;
    }
    DecoderSystem sys;
    registerPNGDecoder(&sys);
    registerZlibDecoders(&sys);
    ImageDecoder* decoder = sys.createImageDecoder(imageMagic(r->getData(), r->getSize()), r);
    if (!decoder) {
        std::fprintf(stderr, "pkgtool: no decoder for %s\n", o.path.c_str());
        return 1;
    }
    int first = 0, width = 0, height = 0, bpp = 0;
    void* pixels = nullptr;
    size_t size = 0;
    int rc = decoder->getInfo(&first, &width, &height, &bpp);
    if (rc == 0) rc = decoder->getImageData(&pixels, &size);
    if (rc != 0) {
        std::fprintf(stderr, "pkgtool: cannot decode %s: %d\n", o.path.c_str(), rc);
        delete decoder;
        return 1;
    }
    int mips = 1;
    if (decoder->hasMipmaps())
        for (int s = width; s >= 2; s /= 2) ++mips;
    std::printf("%s %dx%d bpp %d mips %d bytes %zu\n", decoder->getFormatName().c_str(), width, height, bpp, mips,
                size);
    delete decoder;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h") return usage(stdout);
    if (cmd == "list") {
        if (argc != 3) return usage(stderr);
        return list(argv[2]);
    }
    Options o;
    if ((cmd != "find" && cmd != "image") || !parseOptions(argc, argv, 2, o)) return usage(stderr);
    if (cmd == "find") {
        if (o.package.empty() && o.path.find(':') == std::string::npos) return usage(stderr);
        return find(o);
    }
    return image(o);
}
