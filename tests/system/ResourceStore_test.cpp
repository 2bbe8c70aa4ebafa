/*
 * Exercises ResourceStore, which mounts folders and tar packages under names and serves their
 * files as Resource objects whose bytes are memory-mapped. Each test writes files into a TempDir,
 * mounts them with addResourcePackage, then looks them up with open, get or getResource;
 * getResource also tries localized variants and the search list. The checks cover where resource
 * bytes live and how long mappings last, lookup order across locations, localized variants and
 * search packages, and packages standing in for folders. They also check that paths, links and
 * special files that would leave a mount are refused. Descriptor and mapping counts are read from
 * /proc, so these tests need Linux.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

#include "TarWriter.h"
#include "TestSupport.h"
#include "system/ResourceStore.h"

using kvtest::TarWriter;
using kvtest::TempDir;

namespace {

std::string text(const RefPtr<Resource>& r) {
    if (!r) return "<none>";
    return std::string(reinterpret_cast<const char*>(r->getData()), size_t(r->getSize()));
}

// Counts entries of /proc/self/fd other than "." and "..". The listing's own descriptor is counted
// too, which cancels out because only differences between calls are compared.
int openDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
    return n;
}

TEST(ResourceStore, PackageMemberPointsIntoTheMapping) {
    TempDir dir;
    std::string pkg = dir.write("main.qvpkg", TarWriter().add("a.txt", "hello").add("empty", "").finish());
    ResourceStore store;
    store.addResourcePackage("common", pkg.c_str());
    // The first location of the mount holds the package's mapping base.
    const MountLocation& loc = store.getMounts().find("common")->value.locations[0];
    RefPtr<Resource> r = store.open("common", "a.txt");
    ASSERT_TRUE(r);
    // A package member is served in place: its data pointer is the mapping base plus the member's
    // data offset, 512 past the first header.
    EXPECT_EQ(r->getData(), loc.mapping + 512);
    EXPECT_EQ(r->getSize(), 5u);
    ResourceOrigin o = r->describe();
    EXPECT_EQ(o.package, "common");
    EXPECT_EQ(o.file, pkg.c_str());
    EXPECT_EQ(o.offset, 512u);
    EXPECT_EQ(o.size, 5u);
    r.reset();
    EXPECT_EQ(text(store.open("common", "a.txt")), "hello");  // the mapping stays
    // An empty member gives no resource, and neither does an unknown mount.
    EXPECT_FALSE(store.open("common", "empty"));
    EXPECT_FALSE(store.open("nothing", "a.txt"));
}

// How many mappings of the process show path.
int mappingsOf(const std::string& path) {
    // Each line of /proc/self/maps names the file behind a region, so each hit is a region showing
    // the path.
    std::string maps = kvtest::readFile("/proc/self/maps");
    int n = 0;
    for (size_t p = maps.find(path); p != std::string::npos; p = maps.find(path, p + 1)) ++n;
    return n;
}

TEST(ResourceStore, LooseFileMappingLivesWithItsResource) {
    TempDir dir;
    std::string file = dir.write("d/a.bin", std::string(10000, 'a'));
    std::string pkg = dir.write("p.tar", TarWriter().add("m", "member").finish());
    ResourceStore store;
    store.addResourcePackage("d", (dir.path() + "/d").c_str());
    store.addResourcePackage("p", pkg.c_str());
    RefPtr<Resource> r = store.open("d", "a.bin");
    // Makes a second reference to the same resource; the loose file's mapping must last until both
    // references are gone.
    RefPtr<Resource> copy = r;
    EXPECT_EQ(mappingsOf(file), 1);
    r.reset();
    EXPECT_EQ(mappingsOf(file), 1);
    copy.reset();
    EXPECT_EQ(mappingsOf(file), 0);
    store.open("p", "m");  // released at once; the package stays mapped
    EXPECT_EQ(mappingsOf(pkg), 1);
}

TEST(ResourceStore, LooseFileOwnsItsMapping) {
    TempDir dir;
    dir.write("d/scenes/a.xml", "<Scene/>");
    dir.write("d/empty.txt", "");
    ResourceStore store;
    store.addResourcePackage("ui", (dir.path() + "/d").c_str());
    // Taken after mounting, so only descriptors left open by the lookup would show.
    int before = openDescriptors();
    RefPtr<Resource> r = store.open("ui", "scenes/a.xml");
    EXPECT_EQ(openDescriptors(), before);  // closed right away, the mapping stays
    ASSERT_TRUE(r);
    EXPECT_EQ(text(r), "<Scene/>");
    EXPECT_EQ(r->getName(), "scenes/a.xml");
    ResourceOrigin o = r->describe();
    // For a loose file the origin names the mounted folder, not the file itself, with offset 0.
    EXPECT_EQ(o.file, (dir.path() + "/d").c_str());
    EXPECT_EQ(o.offset, 0u);
    EXPECT_FALSE(store.open("ui", "empty.txt"));
    EXPECT_FALSE(store.open("ui", "scenes"));  // a folder is no resource
}

// Describes one localized lookup: the language asked for, which variants exist, and the name
// expected ("" for none).
struct LocalizedCase {
    const char* language;
    const char* files;  // which of fr, en, plain exist: "fep"
    const char* expectName;
};

TEST(ResourceStore, LocalizedLookupOrder) {
    // Traced order: the asked language first, then "en", then the plain path. "de" with only a
    // French file finds nothing, so a French variant never serves another language.
    const LocalizedCase cases[] = {
        {"fr", "fep", "localized/fr/scenes/ui_logic.xml"},
        {"fr", "ep", "localized/en/scenes/ui_logic.xml"},
        {"fr", "p", "scenes/ui_logic.xml"},
        {"en", "fep", "localized/en/scenes/ui_logic.xml"},
        {"de", "f", ""},
    };
    for (const LocalizedCase& c : cases) {
        // Uses a fresh folder and store per case so files from one case cannot satisfy another.
        TempDir dir;
        std::string files = c.files;
        if (files.find('f') != std::string::npos) dir.write("ui/localized/fr/scenes/ui_logic.xml", "fr");
        if (files.find('e') != std::string::npos) dir.write("ui/localized/en/scenes/ui_logic.xml", "en");
        if (files.find('p') != std::string::npos) dir.write("ui/scenes/ui_logic.xml", "plain");
        ResourceStore store;
        store.addResourcePackage("ui", (dir.path() + "/ui").c_str());
        RefPtr<Resource> r = store.getResource("ui", "scenes/ui_logic.xml", c.language);
        if (*c.expectName) {
            ASSERT_TRUE(r) << c.language << " " << c.files;
            EXPECT_EQ(r->getName(), c.expectName);
        } else {
            EXPECT_FALSE(r);
        }
    }
}

TEST(ResourceStore, SearchListAndMountPrefix) {
    TempDir dir;
    dir.write("ui/scenes/a.xml", "plain ui");
    dir.write("extra/localized/en/scenes/a.xml", "localized extra");
    dir.write("common/res/strings.xml", "strings");
    ResourceStore store;
    store.addResourcePackage("ui", (dir.path() + "/ui").c_str());
    store.addResourcePackage("extra", (dir.path() + "/extra").c_str());
    store.addResourcePackage("common", (dir.path() + "/common").c_str());
    // Only "extra" goes on the search list, so lookups in other mounts can fall back to it.
    store.addSearchPackage("extra");
    // A localized file found through the search list beats the plain file.
    EXPECT_EQ(text(store.getResource("ui", "scenes/a.xml", "fr")), "localized extra");
    // A "common:" prefix sends the lookup to that mount whatever mount is passed, and the resource
    // reports "common" as its package.
    RefPtr<Resource> r = store.get("ui", "common:res/strings.xml");
    EXPECT_EQ(text(r), "strings");
    EXPECT_EQ(r->describe().package, "common");
    // A second colon in the path is refused.
    EXPECT_FALSE(store.get("ui", "common:x:res/strings.xml"));
    // getResource honours the prefix too, even when called for another mount.
    EXPECT_EQ(text(store.getResource("world", "common:res/strings.xml", "fr")), "strings");
}

TEST(ResourceStore, FirstLocationWins) {
    TempDir dir;
    std::string first = dir.write("one.tar", TarWriter().add("x", "first").finish());
    dir.write("two/x", "second");
    dir.write("two/y", "only second");
    ResourceStore store;
    // Adds two locations under one mount, searched in the order added: x comes from the package,
    // while y, missing there, comes from the folder.
    store.addResourcePackage("m", first.c_str());
    store.addResourcePackage("m", (dir.path() + "/two").c_str());
    EXPECT_EQ(text(store.open("m", "x")), "first");
    EXPECT_EQ(text(store.open("m", "y")), "only second");
}

TEST(ResourceStore, MissingLocationsLogAndAddNothing) {
    TempDir dir;
    dir.write("ui/levels/extra.tar", TarWriter().add("e", "extra").finish());
    std::string pkg = dir.write("pkg.tar", TarWriter().add("levels/extra.tar", "zz").finish());
    ResourceStore store;
    store.addResourcePackage("ui", (dir.path() + "/ui").c_str());
    store.addResourcePackage("p", pkg.c_str());
    // A location may name a package inside another mount's folder, written as mount:path.
    store.addResourcePackage("x", "ui:levels/extra.tar");
    EXPECT_EQ(text(store.open("x", "e")), "extra");

    // The refused locations are a file that does not exist, a member of a package rather than a
    // file on disk, and a path that leaves the ui mount.
    const char* bad[] = {"/no/such/file.tar", "p:levels/extra.tar", "ui:../pkg.tar"};
    for (const char* location : bad) {
        kvtest::StderrCapture cap;
        store.addResourcePackage("y", location);
        EXPECT_EQ(cap.text().find(std::string("addResourcePackage: cannot open ") + location) != std::string::npos,
                  true)
            << location;
    }
    // No failed call creates the mount, not even an empty one.
    EXPECT_EQ(store.getMounts().find("y"), nullptr);
}

TEST(ResourceStore, RemoveMountKeepsHandedOutBytes) {
    TempDir dir;
    std::string pkg = dir.write("a.tar", TarWriter().add("f", "bytes").finish());
    ResourceStore store;
    store.addResourcePackage("a", pkg.c_str());
    // Mount b is the whole temp folder, which holds a.tar but no file f.
    store.addResourcePackage("b", (dir.path()).c_str());
    store.addSearchPackage("a");
    // a is put on the search list twice.
    store.addSearchPackage("a");
    RefPtr<Resource> kept = store.open("a", "f");
    store.removeResourcePackage("a");
    EXPECT_EQ(store.getSearchList().size(), 1u);
    // With a removed, f can no longer be reached from b through the search list.
    EXPECT_FALSE(store.get("b", "f"));
    // A resource handed out earlier still reads its bytes after its mount is gone.
    EXPECT_EQ(text(kept), "bytes");
}

TEST(ResourceStore, PackagesInPlaceOfFolders) {
    TempDir dir;
    dir.write("d/music.qvpkg", TarWriter().add("track.ogg", "ogg").finish());
    dir.write("d/a.tar", TarWriter().add("x", "from a.tar").finish());
    dir.write("d/a.qvpkg", TarWriter().add("x", "from a.qvpkg").add("only", "q").finish());
    dir.write("d/a/b.tar", TarWriter().add("c", "c").finish());
    dir.write("d/l/x", "loose");
    dir.write("d/l.tar", TarWriter().add("x", "packed").add("y", "packed y").finish());
    ResourceStore store;
    store.addResourcePackage("d", (dir.path() + "/d").c_str());
    // With no music folder, music/track.ogg is looked for as track.ogg inside music.qvpkg. The
    // name keeps the path asked for, and the origin names the package file.
    RefPtr<Resource> r = store.open("d", "music/track.ogg");
    ASSERT_TRUE(r);
    EXPECT_EQ(text(r), "ogg");
    EXPECT_EQ(r->getName(), "music/track.ogg");
    EXPECT_EQ(r->describe().file, (dir.path() + "/d/music.qvpkg").c_str());
    // a.tar is chosen over a.qvpkg and the folder a. Since only exists just in a.qvpkg, the lookup
    // does not go on to another package once one is found.
    EXPECT_EQ(text(store.open("d", "a/x")), "from a.tar");
    EXPECT_FALSE(store.open("d", "a/only"));
    EXPECT_FALSE(store.open("d", "a/b/c"));  // the search stops at a.tar
    // A loose file wins over the same name in l.tar, but y, missing from the folder l, still comes
    // from l.tar.
    EXPECT_EQ(text(store.open("d", "l/x")), "loose");
    EXPECT_EQ(text(store.open("d", "l/y")), "packed y");
}

TEST(ResourceStore, PackageInPlaceOfFolderIsMappedOnce) {
    TempDir dir;
    dir.write("d/music.qvpkg", TarWriter().add("a", "1").add("b", "2").finish());
    ResourceStore store;
    store.addResourcePackage("d", (dir.path() + "/d").c_str());
    // The first lookup adds music.qvpkg to the mount as a second location, which is counted just
    // below.
    EXPECT_EQ(text(store.open("d", "music/a")), "1");
    int descriptors = openDescriptors();
    size_t locations = store.getMounts().find("d")->value.locations.size();
    EXPECT_EQ(locations, 2u);
    // Repeated hits and misses must reuse that location, opening no new descriptors and adding no
    // new locations.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(text(store.open("d", "music/b")), "2");
        EXPECT_FALSE(store.open("d", "music/c"));
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(store.getMounts().find("d")->value.locations.size(), locations);
}

TEST(ResourceStore, PathsNeverLeaveTheirMount) {
    TempDir dir;
    dir.write("secret.txt", "secret");
    dir.write("m/inside.txt", "inside");
    dir.write("m/a/b.txt", "b");
    ResourceStore store;
    store.addResourcePackage("m", (dir.path() + "/m").c_str());
    std::string absolute = dir.path() + "/secret.txt";
    // Each of these would resolve outside m: plain and nested "..", a mount prefix followed by
    // "..", an absolute path, and ".." alone.
    const char* refused[] = {"../secret.txt",          "a/../../secret.txt", "./../secret.txt",
                             "m:../secret.txt",        absolute.c_str(),     "..",
                             "a/b/../../../secret.txt"};
    for (const char* path : refused) {
        kvtest::StderrCapture cap;
        EXPECT_FALSE(store.getResource("m", path, "fr")) << path;
        EXPECT_FALSE(store.open("m", path)) << path;
        // Both lookup calls refuse and log a "leaves mount" line.
        EXPECT_NE(cap.text().find("leaves mount"), std::string::npos) << path;
    }
    // A ".." that stays within the mount, a leading "./" and a doubled slash are all accepted.
    const char* allowed[] = {"inside.txt", "a/../inside.txt", "./a/b.txt", "a//b.txt"};
    for (const char* path : allowed) EXPECT_TRUE(store.getResource("m", path, "fr")) << path;
}

// Symbolic links are followed only while they stay inside the folder: a link
// to a file or a folder outside is not found (with a log line), a link
// inside is served. The same holds for packages standing in for folders.
TEST(ResourceStore, LinksNeverLeaveTheirFolder) {
    TempDir dir;
    dir.write("secret.txt", "secret");
    dir.write("outside/secret.txt", "secret");
    dir.write("outside.tar", TarWriter().add("p/x.txt", "secret").finish());
    dir.write("m/inside.txt", "inside");
    dir.write("m/a/b.txt", "b");
    std::string m = dir.path() + "/m";
    ASSERT_EQ(symlink((dir.path() + "/secret.txt").c_str(), (m + "/link_out").c_str()), 0);
    ASSERT_EQ(symlink("../secret.txt", (m + "/relative_out").c_str()), 0);
    ASSERT_EQ(symlink((dir.path() + "/outside").c_str(), (m + "/folder_out").c_str()), 0);
    // p.tar stands in for the folder p, so p/x.txt would reach a package outside m through the
    // link.
    ASSERT_EQ(symlink((dir.path() + "/outside.tar").c_str(), (m + "/p.tar").c_str()), 0);
    ASSERT_EQ(symlink("/etc/passwd", (m + "/passwd").c_str()), 0);
    ASSERT_EQ(symlink("inside.txt", (m + "/link_in").c_str()), 0);
    ASSERT_EQ(symlink("a", (m + "/folder_in").c_str()), 0);
    ResourceStore store;
    store.addResourcePackage("m", m.c_str());
    for (const char* path : {"link_out", "relative_out", "folder_out/secret.txt", "p/x.txt", "passwd"}) {
        kvtest::StderrCapture cap;
        EXPECT_EQ(text(store.getResource("m", path, "en")), "<none>") << path;
        // Each refusal logs that the path leads outside its folder.
        EXPECT_NE(cap.text().find("leads outside its folder"), std::string::npos) << path << ": " << cap.text();
    }
    EXPECT_EQ(text(store.open("m", "link_in")), "inside");
    EXPECT_EQ(text(store.open("m", "folder_in/b.txt")), "b");
}

// A FIFO or a device is not a file to map: it is not found, with a log line,
// and nothing waits for a writer. As a mount it gives no resources.
TEST(ResourceStore, SpecialFilesAreNotFound) {
    TempDir dir;
    dir.write("m/inside.txt", "inside");
    std::string m = dir.path() + "/m";
    ASSERT_EQ(mkfifo((m + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((dir.path() + "/fifo.qvpkg").c_str(), 0600), 0);
    ResourceStore store;
    store.addResourcePackage("m", m.c_str());
    {
        kvtest::StderrCapture cap;
        EXPECT_FALSE(store.open("m", "fifo"));
        EXPECT_NE(cap.text().find("fifo\" is not a regular file"), std::string::npos) << cap.text();
    }
    kvtest::StderrCapture cap;
    store.addResourcePackage("f", (dir.path() + "/fifo.qvpkg").c_str());
    // /dev/zero is a device, not a regular file, so it cannot be mounted either.
    store.addResourcePackage("z", "/dev/zero");
    EXPECT_FALSE(store.open("f", "x"));
    EXPECT_FALSE(store.open("z", "x"));
    EXPECT_NE(cap.text().find("\"/dev/zero\" is not a regular file"), std::string::npos) << cap.text();
    // The mount m still serves its regular file after the refused lookups.
    EXPECT_EQ(text(store.open("m", "inside.txt")), "inside");
}

TEST(ResourceStore, TruncatedPackageMountsWhatIsWhole) {
    TempDir dir;
    std::string whole = TarWriter().add("a.txt", "hello").add("b.bin", std::string(2000, 'b')).finish();
    // The cut falls at 1636: a.txt (header at 0, data at 512) is whole, and b.bin's header at 1024
    // is whole. Only 100 of b.bin's 2000 data bytes from 1536 remain.
    std::string pkg = dir.write("cut.tar", whole.substr(0, 1024 + 512 + 100));
    kvtest::StderrCapture cap;
    ResourceStore store;
    store.addResourcePackage("c", pkg.c_str());
    EXPECT_EQ(text(store.open("c", "a.txt")), "hello");
    EXPECT_FALSE(store.open("c", "b.bin"));
    // The log names the package file.
    EXPECT_NE(cap.text().find("cut.tar"), std::string::npos);
}

TEST(ResourceStore, LocalizedPathJoin) {
    // The language folder goes under localized/, placed after a mount prefix rather than before
    // it.
    EXPECT_EQ(localizedPath("fr", "scenes/a.xml"), "localized/fr/scenes/a.xml");
    EXPECT_EQ(localizedPath("en", "ui:images/a.png"), "ui:localized/en/images/a.png");
    EXPECT_EQ(localizedPath("en", "../x"), "localized/x");
}

}  // namespace
