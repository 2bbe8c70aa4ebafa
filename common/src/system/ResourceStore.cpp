/*
 * Resolves resource lookups to bytes. A mount name maps to an ordered list of locations, each
 * either a folder opened beneath its root or a tar package mapped privately and indexed by member
 * path. open tries each location of one mount, get adds the "mount:path" prefix and then the
 * search list, and getResource tries the localized paths first. Packages standing in for a
 * subfolder are found, mapped and indexed during lookups and appended to the mount. Each package
 * descriptor and mapping is recorded in mapped and released only by the destructor, and
 * MemResources from packages are handed pointers into these mappings.
 */
#include "system/ResourceStore.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "core/PathUtils.h"
#include "core/RegularFile.h"
#include "system/MemResource.h"

namespace {

// Maps the whole regular file open in f privately; f stays open in *fd. An
// empty file cannot be mapped; f is closed on failure.
bool mapOpenFile(int f, int* fd, const uint8_t** mapping, uint64_t* size) {
    // Callers pass the result of an open straight in, so a negative f fails before fstat.
    if (f < 0) return false;
    struct stat st;
    void* m = MAP_FAILED;
    // A failed fstat or a zero size leaves m as MAP_FAILED, so an empty file takes the failure
    // path and its descriptor is closed.
    if (fstat(f, &st) == 0 && st.st_size > 0) m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, f, 0);
    if (m == MAP_FAILED) {
        ::close(f);
        return false;
    }
    *fd = f;
    *mapping = static_cast<const uint8_t*>(m);
    *size = uint64_t(st.st_size);
    return true;
}

// Where openat2 is refused (an older kernel or a sandbox), the file is
// opened by its joined name and kept only when the file actually opened
// lies inside the folder.
int openCheckedBeneath(const String& root, const String& relative, int flags) {
    // The root is resolved first because the check below compares it with the real path of the
    // opened file, which has every link resolved.
    char realRoot[PATH_MAX];
    if (!realpath(root.c_str(), realRoot)) return -1;
    int fd = ::open((root + "/" + relative).c_str(), flags);
    if (fd < 0) return -1;
    char link[64], opened[PATH_MAX];
    // /proc/self/fd/N names the file actually opened, after every symbolic link on the way.
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    size_t rootLength = strlen(realRoot);
    // The prefix must end at a '/', so a root of /data/res does not accept /data/res2/x; a root of
    // "/" contains every path.
    if (realpath(link, opened) && strncmp(opened, realRoot, rootLength) == 0 &&
        (opened[rootLength] == '/' || (rootLength == 1 && realRoot[0] == '/')))
        return fd;
    ::close(fd);
    // EXDEV is also the error openat2 gives for a RESOLVE_BENEATH escape, so logLeavesFolder
    // treats both ways alike.
    errno = EXDEV;
    return -1;
}

// Opens relative inside the folder root without following any name out of
// it: a symbolic link (or "..") that leads outside fails with EXDEV. The
// descriptor is opened without blocking, to be checked with keepRegularFile.
int openInFolder(const String& root, const String& relative) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    // An O_PATH descriptor only anchors the resolution below.
    int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    open_how how;
    memset(&how, 0, sizeof how);
    how.flags = uint64_t(flags);
    // RESOLVE_BENEATH refuses a "..", absolute name or symbolic link that leads above dir;
    // RESOLVE_NO_MAGICLINKS refuses /proc-style links.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    int fd = int(syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
    // errno is saved before close, which may overwrite it.
    int saved = errno;
    ::close(dir);
    // ENOSYS (no openat2 in the kernel) or EPERM (refused by a filter) falls back to the realpath
    // check.
    if (fd < 0 && (saved == ENOSYS || saved == EPERM)) return openCheckedBeneath(root, relative, flags);
    errno = saved;
    return fd;
}

// A lookup's name that leads out of its folder location is logged once per
// lookup and found no further there.
void logLeavesFolder(int error, const String& mount, const String& path) {
    // Only the errors of a refused resolution are logged; a plain miss such as ENOENT stays
    // silent.
    if (error == EXDEV || error == ELOOP)
        logError("ResourceStore: \"%s\" in mount \"%s\" leads outside its folder, not found", path.c_str(),
                 mount.c_str());
}

}  // namespace

String localizedPath(const String& language, const String& path) {
    return joinPath("localized/" + language + "/", path);
}

bool ResourceStore::isInsideMount(const String& path) {
    if (path.startsWith("/")) return false;
    Vector<String> parts;
    path.split('/', parts);
    // depth counts real segments below the root; empty segments and "." leave it. For "a/../../b"
    // it goes 1, 0, -1 and the path is refused, while "a/.." ends at 0 and stays inside.
    long depth = 0;
    for (const String& p : parts) {
        if (p == "..") {
            if (--depth < 0) return false;
        } else if (!p.isEmpty() && p != ".") {
            ++depth;
        }
    }
    return true;
}

ResourceStore::ResourceStore() : mounts(17) {}

ResourceStore::~ResourceStore() {
    for (const MappedFile& m : mapped) {
        if (m.mapping) munmap(const_cast<uint8_t*>(m.mapping), size_t(m.size));
        if (m.fd >= 0) ::close(m.fd);
    }
}

bool ResourceStore::mapPackage(int fd, MountLocation& location) {
    MappedFile m;
    // On failure mapOpenFile has already closed fd, so it must not be closed again.
    if (!mapOpenFile(fd, &m.fd, &m.mapping, &m.size)) return false;
    // mapped owns the descriptor and mapping and location only copies them, so removing a mount
    // leaves them open until the store is destroyed.
    mapped.push_back(m);
    location.fd = m.fd;
    location.mapping = m.mapping;
    location.mappingSize = m.size;
    return true;
}

bool ResourceStore::checkPath(const String& mount, const String& path) {
    if (isInsideMount(path)) return true;
    logError("ResourceStore: path \"%s\" leaves mount \"%s\", refused", path.c_str(), mount.c_str());
    return false;
}

void ResourceStore::addResourcePackage(const String& name, const String& location) {
    String where = location;
    int fd = -1;
    Vector<String> segments = location.split(':');
    // For "base:packs/extra.tar" the file is looked for beneath each folder location of mount
    // base, in order, and the first regular file wins; a file part that leaves the mount skips
    // this.
    if (segments.size() == 2 && isInsideMount(segments[1])) {
        const auto* other = mounts.find(segments[0]);
        if (other) {
            for (const MountLocation& l : other->value.locations) {
                if (!l.isDirectory) continue;
                int f = openInFolder(l.path, segments[1]);
                struct stat st;
                if (f >= 0 && fstat(f, &st) == 0 && S_ISREG(st.st_mode)) {
                    where = l.path + "/" + segments[1];
                    fd = keepRegularFile(f, "addResourcePackage", where.c_str());
                    break;
                }
                if (f >= 0) ::close(f);
            }
        }
    }
    struct stat st;
    // Without a found fd, where is a plain path or still the whole "mount:file" string when no
    // folder held the file.
    if (fd < 0 && stat(where.c_str(), &st) != 0) {
        logError("addResourcePackage: cannot open %s", where.c_str());
        return;
    }
    MountLocation loc;
    loc.path = where;
    if (fd < 0 && S_ISDIR(st.st_mode)) {
        loc.isDirectory = true;
    } else if (mapPackage(fd >= 0 ? fd : openRegularFile(where.c_str(), "addResourcePackage"), loc)) {
        loc.index = makePackageIndex();
        // Members are keyed with an empty prefix and offsets from the file start, which open pairs
        // with loc.mapping.
        indexPackageFile(*loc.index, loc.fd, 0, loc.mappingSize, String(), where.c_str());
    } else {
        logError("addResourcePackage: cannot map %s, it gives no resources", where.c_str());
    }
    mounts[name].locations.push_back(loc);
}

void ResourceStore::removeResourcePackage(const String& name) {
    mounts.erase(name);
    // Only the first occurrence leaves the search list; a name added twice is still searched.
    searchList.removeFirst(name);
}

void ResourceStore::addSearchPackage(const String& name) { searchList.push_back(name); }

RefPtr<Resource> ResourceStore::getResource(const String& package, const String& path, const String& language) {
    long colon = path.find(':');
    String plain = colon >= 0 ? path.substring(size_t(colon) + 1, path.length()) : path;
    // The path part is checked against the mount its prefix names before any localized variant is
    // built.
    if (!checkPath(colon >= 0 ? path.substring(0, size_t(colon)) : package, plain)) return RefPtr<Resource>();
    // Order: localized/<language>/, then localized/en/ unless language is "en", then the path
    // itself; each step goes through get, so the search list too.
    RefPtr<Resource> r = get(package, localizedPath(language, path));
    if (r) return r;
    if (language != "en") {
        r = get(package, localizedPath(String("en"), path));
        if (r) return r;
    }
    return get(package, path);
}

RefPtr<Resource> ResourceStore::get(const String& mount, const String& path) {
    String useMount = mount;
    String usePath = path;
    long colon = path.find(':');
    // A "mount:path" prefix overrides the mount argument; the search list is still tried with the
    // path part.
    if (colon >= 0) {
        useMount = path.substring(0, size_t(colon));
        usePath = path.substring(size_t(colon) + 1, path.length());
    }
    if (!checkPath(useMount, usePath)) return RefPtr<Resource>();
    RefPtr<Resource> r = open(useMount, usePath);
    if (r) return r;
    for (size_t i = 0; i < searchList.size(); ++i) {
        String searched = searchList[i];  // a copy: lookups may not change the list, but stay safe
        r = open(searched, usePath);
        if (r) return r;
    }
    return RefPtr<Resource>();
}

RefPtr<Resource> ResourceStore::open(const String& mount, const String& path) {
    if (!checkPath(mount, path)) return RefPtr<Resource>();
    auto* entry = mounts.find(mount);
    if (!entry) return RefPtr<Resource>();
    // Locations appended by this lookup (packages found in place of folders)
    // are not visited by it.
    size_t count = entry->value.locations.size();
    for (size_t i = 0; i < count; ++i) {
        // The entry is looked up again on each pass instead of keeping a reference across the
        // loop, because findPackageInFolder appends to this same vector.
        const MountLocation& loc = mounts.find(mount)->value.locations[i];
        if (loc.index) {
            const auto* member = loc.index->find(path);
            // A package location answers only from its index and, not being a directory, passes on
            // to the next location on a miss.
            if (member) {
                return RefPtr<Resource>(new MemResource(mount, loc.path, path, loc.mapping, member->value.offset,
                                                        member->value.size, false));
            }
        }
        if (!loc.isDirectory) continue;
        int fd = openInFolder(loc.path, path);
        // errno is read only for a failed open; 0 logs nothing.
        logLeavesFolder(fd < 0 ? errno : 0, mount, path);
        if (fd >= 0) {
            String file = loc.path + "/" + path;
            fd = keepRegularFile(fd, "ResourceStore", file.c_str());
            struct stat st;
            void* m = MAP_FAILED;
            if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0)
                m = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            // The mapping stays valid after its descriptor is closed, so a loose file keeps no
            // descriptor open.
            if (fd >= 0) ::close(fd);
            // A file found but refused or empty ends the whole lookup with null, without trying
            // later locations.
            if (m == MAP_FAILED) return RefPtr<Resource>();
            return RefPtr<Resource>(
                new MemResource(mount, loc.path, path, static_cast<const uint8_t*>(m), 0, uint64_t(st.st_size), true));
        }
        // Packages standing in for its folders are searched only when the path itself is absent
        // from this folder.
        RefPtr<Resource> r = findPackageInFolder(mount, i, path);
        if (r) return r;
    }
    return RefPtr<Resource>();
}

// Looks in the directory location for a package that stands in for a folder
// of path: for "a/b/c" the files a.tar, a.qvpkg, a/b.tar, a/b.qvpkg, ... A
// package found is mapped and indexed once and appended to the mount; a
// later lookup reuses that location instead of mapping the file again. The
// search stops at the first package found, whether or not it holds path.
RefPtr<Resource> ResourceStore::findPackageInFolder(const String& mount, size_t directoryIndex, const String& path) {
    // The path is copied rather than referenced because locations may be appended below.
    String directory = mounts.find(mount)->value.locations[directoryIndex].path;
    Vector<String> segments;
    path.split('/', segments);
    String prefix;
    // For "a/b/c" the prefix is "a", then "a/b", then "a/b/c", so "a/b/c.tar" is tried too; ".tar"
    // comes before ".qvpkg" at each level.
    for (size_t k = 0; k < segments.size(); ++k) {
        prefix += segments[k];
        String found;
        int fd = -1;
        for (const char* extension : {".tar", ".qvpkg"}) {
            fd = openInFolder(directory, prefix + extension);
            logLeavesFolder(fd < 0 ? errno : 0, mount, prefix + extension);
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                found = directory + "/" + prefix + extension;
                break;
            }
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
        if (fd < 0) {
            prefix += "/";
            continue;
        }
        Vector<MountLocation, 10>& locations = mounts.find(mount)->value.locations;
        const MountLocation* known = nullptr;
        for (const MountLocation& l : locations) {
            // A package appended by an earlier lookup is recognised by its full path, so it is
            // mapped and indexed once.
            if (!l.isDirectory && l.index && l.path == found) {
                known = &l;
                break;
            }
        }
        if (known) ::close(fd);
        if (!known) {
            MountLocation loc;
            loc.path = found;
            // mapPackage takes the descriptor over; a file that cannot be mapped is passed over
            // and deeper levels are tried.
            if (!mapPackage(keepRegularFile(fd, "ResourceStore", found.c_str()), loc)) {
                prefix += "/";
                continue;
            }
            loc.index = makePackageIndex();
            // Members are keyed under prefix + "/", e.g. "a/b/" + "c/d.png", so the index matches
            // the full path asked for.
            indexPackageFile(*loc.index, loc.fd, 0, loc.mappingSize, prefix + "/", found.c_str());
            locations.push_back(loc);
            known = &locations.last();
        }
        const auto* member = known->index->find(path);
        // The first package found decides: a miss here ends the search without trying deeper
        // prefixes.
        if (!member) return RefPtr<Resource>();
        return RefPtr<Resource>(
            new MemResource(mount, known->path, path, known->mapping, member->value.offset, member->value.size, false));
    }
    return RefPtr<Resource>();
}
