#pragma once
// ResourceStore: named mounts of resource packages (tar files, mapped once
// and indexed) and plain directories, a search list of mounts tried for a
// path the named mount lacks, and the localized lookup
// ("localized/<language>/", then "localized/en/", then the path itself).
// Resources point straight into mapped memory.
//
// Paths are relative to their mount: an absolute path, or one whose ".."
// climbs above the mount's root, is refused with a log line and never opened.
#include <cstdint>

#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vector"
#include "system/PackageIndex.h"
#include "system/Resource.h"

// One directory or package file of a mount.
struct MountLocation {
    String path;  // directory or package file
    int fd = -1;  // open descriptor of the mapped package file
    const uint8_t* mapping = nullptr;
    uint64_t mappingSize = 0;
    RefPtr<PackageIndex> index;  // empty for a directory or an unmappable file
    bool isDirectory = false;
};

struct ResourceMount {
    Vector<MountLocation, 10> locations;  // searched in the order added
};

class ResourceStore {
public:
    ResourceStore();
    // Unmaps and closes every package file the store mapped. Resources from
    // packages must be released before.
    ~ResourceStore();

    ResourceStore(const ResourceStore&) = delete;
    ResourceStore& operator=(const ResourceStore&) = delete;

    // Adds a directory or package file (or "mount:file" naming a file in a
    // directory of another mount) to the named mount.
    void addResourcePackage(const String& name, const String& location);
    // Drops the mount and the first equal name of the search list.
    void removeResourcePackage(const String& name);
    void addSearchPackage(const String& name);

    // The localized lookup of path in package.
    RefPtr<Resource> getResource(const String& package, const String& path, const String& language);
    // One lookup in a mount ("mount:path" names its own), then in the search list.
    RefPtr<Resource> get(const String& mount, const String& path);
    // One lookup in one mount.
    RefPtr<Resource> open(const String& mount, const String& path);

    const HashMap<String, ResourceMount>& getMounts() const { return mounts; }
    const Vector<String, 10>& getSearchList() const { return searchList; }

    // Whether path stays inside its mount: not absolute, and no ".." climbs
    // above the root.
    static bool isInsideMount(const String& path);

private:
    struct MappedFile {
        int fd = -1;
        const uint8_t* mapping = nullptr;
        uint64_t size = 0;
    };

    // Opens and maps a whole file read-only; the store keeps it until it is
    // destroyed.
    // Maps the package file open in fd (taking the descriptor over).
    bool mapPackage(int fd, MountLocation& location);
    RefPtr<Resource> findPackageInFolder(const String& mount, size_t directoryIndex, const String& path);
    bool checkPath(const String& mount, const String& path);

    HashMap<String, ResourceMount> mounts;
    Vector<String, 10> searchList;
    Vector<MappedFile, 10> mapped;
};

// "localized/<language>/" joined with path, with a mount prefix of path moved
// in front.
String localizedPath(const String& language, const String& path);
