/*
 * Checks how indexPackage and indexPackageFile turn a tar image into a map from prefixed member
 * names to the (offset, size) of each member's data within the whole image, including packages
 * nested inside packages. Images are built in memory with TarWriter. Every offset below follows
 * from 512-byte headers and data padded to 512; bytes() holds just headers and padded data, so one
 * 10-byte member gives 1024 bytes. Damaged images must keep the members that are whole, log only
 * on structural damage and never yield an entry reaching past the image. The last test indexes the
 * same images through a file descriptor and compares the two maps.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <string>

#include "TarWriter.h"
#include "TestSupport.h"
#include "system/PackageIndex.h"

using kvtest::TarWriter;

namespace {

// Views the string's bytes in place, without a copy, so the string must outlive any use of the
// pointer.
const uint8_t* bytesOf(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Builds a fresh index over the whole image from offset 0. The prefix goes in front of every key,
// and "test.tar" is the source name that log lines must mention.
RefPtr<PackageIndex> indexOf(const std::string& image, const char* prefix = "") {
    RefPtr<PackageIndex> index = makePackageIndex();
    indexPackage(*index, bytesOf(image), 0, image.size(), String(prefix), "test.tar");
    return index;
}

::testing::AssertionResult hasEntry(const PackageIndex& index, const char* key, uint64_t offset, uint64_t size) {
    // Returning an AssertionResult lets a failed check print the entry's actual offset and size
    // next to the expected pair.
    const auto* e = index.find(String(key));
    if (!e) return ::testing::AssertionFailure() << "no entry " << key;
    if (e->value.offset != offset || e->value.size != size)
        return ::testing::AssertionFailure() << key << " at (" << e->value.offset << ", " << e->value.size
                                             << "), expected (" << offset << ", " << size << ")";
    return ::testing::AssertionSuccess();
}

TEST(PackageIndex, WorkedLayoutWithNestedPackage) {
    // One 10-byte member: a 512-byte header plus 10 bytes padded to 512 gives 1024, with nothing
    // after it.
    std::string inner = TarWriter().add("x.xml", std::string(10, 'x')).bytes();
    ASSERT_EQ(inner.size(), 1024u);
    std::string image =
        TarWriter().add("a.txt", "hello").add("inner.tar", inner).add("b.bin", std::string(600, 'b')).finish();
    RefPtr<PackageIndex> index = indexOf(image);
    // Traced layout: a.txt header at 0, data at 512; inner.tar header at 1024, data at 1536 for
    // 1024 bytes; b.bin header at 2560, data at 3072. The nested package keeps its own entry as
    // well, so there are four in all.
    EXPECT_EQ(index->size(), 4u);
    EXPECT_TRUE(hasEntry(*index, "a.txt", 512, 5));
    EXPECT_TRUE(hasEntry(*index, "inner.tar", 1536, 1024));
    // The nested key drops ".tar" from the member name and adds a slash. Its offset counts from
    // the start of the outer image: 1536 plus one inner header gives 2048.
    EXPECT_TRUE(hasEntry(*index, "inner/x.xml", 2048, 10));
    EXPECT_TRUE(hasEntry(*index, "b.bin", 3072, 600));
    EXPECT_EQ(image.compare(512, 5, "hello"), 0);
}

TEST(PackageIndex, NamesSizesAndPadding) {
    std::string longName(100, 'n');
    std::string image = TarWriter()
                            .add(longName, "1")
                            .add("empty", "")
                            .addDirectory("scenes/")
                            .add("scenes/a.xml", std::string(512, 'a'))
                            .add("./scenes/a.xml", std::string(513, 'b'))
                            .add("x", "abc")
                            .add("x", "abcd")
                            .finish();
    RefPtr<PackageIndex> index = indexOf(image, "levels/");
    // A 100-character name is kept whole.
    EXPECT_TRUE(hasEntry(*index, ("levels/" + longName).c_str(), 512, 1));
    // Members with no data and folder entries get no key.
    EXPECT_FALSE(index->contains("levels/empty"));
    EXPECT_FALSE(index->contains("levels/scenes/"));
    // 1 byte: next header 1024 after; empty member and folder: 512 each.
    EXPECT_TRUE(hasEntry(*index, "levels/scenes/a.xml", 1024 + 512 + 512 + 512, 512));
    // Keys are not normalized, so "./scenes/a.xml" stays apart from "scenes/a.xml". The 512-byte
    // member fills one block, so the next header is at 3072 and its data at 3072 + 512.
    EXPECT_TRUE(hasEntry(*index, "levels/./scenes/a.xml", 3072 + 512, 513));
    EXPECT_FALSE(index->contains("levels/a.xml"));
    // 513 bytes take two data blocks; the later "x" replaces the earlier.
    EXPECT_TRUE(hasEntry(*index, "levels/x", 3584 + 1024 + 1024 + 512, 4));
    // The four entries are the long name, both a.xml spellings and the second x.
    EXPECT_EQ(index->size(), 4u);
}

TEST(PackageIndex, EmptyImages) {
    // A zero-length image, two zero blocks and an archive with no members all give no entries.
    EXPECT_EQ(indexOf("")->size(), 0u);
    EXPECT_EQ(indexOf(std::string(1024, '\0'))->size(), 0u);
    EXPECT_EQ(indexOf(TarWriter().finish())->size(), 0u);
}

TEST(PackageIndex, NestedPackagesAddUpPrefixesAndOffsets) {
    std::string innermost = TarWriter().add("file", "deep").bytes();
    std::string inner = TarWriter().add("pad", "p").add("inner.qvpkg", innermost).bytes();
    std::string image = TarWriter()
                            .add("outer.tar", inner)
                            .add("sub.TAR", TarWriter().add("hidden", "h").bytes())
                            .add("pack.old/data", TarWriter().add("hidden2", "h").bytes())
                            .finish();
    RefPtr<PackageIndex> index = indexOf(image, "root/");
    // outer.tar holds pad (a header plus one block) and then inner.qvpkg (a header plus 1024
    // bytes), 2560 bytes in all; its data starts at 512.
    EXPECT_TRUE(hasEntry(*index, "root/outer.tar", 512, inner.size()));
    // pad's data lies one header into outer.tar's data: 512 + 512.
    EXPECT_TRUE(hasEntry(*index, "root/outer/pad", 1024, 1));
    EXPECT_TRUE(hasEntry(*index, "root/outer/inner.qvpkg", 2048, 1024));
    // Offsets add up across both levels: inner.qvpkg's data at 2048 plus one header gives 2560.
    // Both the ".qvpkg" and ".tar" endings are stripped into the key.
    EXPECT_TRUE(hasEntry(*index, "root/outer/inner/file", 2560, 4));
    EXPECT_EQ(image.compare(2560, 4, "deep"), 0);
    // An upper-case ".TAR" member is indexed as a file but not opened as a package.
    EXPECT_TRUE(index->contains("root/sub.TAR"));
    EXPECT_FALSE(index->contains("root/sub/hidden"));
    // A member whose name has no package ending is not opened, even with ".old" in its folder
    // part.
    EXPECT_TRUE(index->contains("root/pack.old/data"));
    EXPECT_FALSE(index->contains("root/pack/hidden2"));
    // The six entries are outer.tar, outer/pad, outer/inner.qvpkg, outer/inner/file, sub.TAR and
    // pack.old/data.
    EXPECT_EQ(index->size(), 6u);
}

// Holds one damaged image and what indexing it must keep, drop and log.
struct BrokenCase {
    const char* what;
    std::string image;
    const char* kept;     // an entry that must be there (or null)
    const char* dropped;  // an entry that must not be there
    // Says whether a log line naming the source is expected; bad size fields are read without a
    // log.
    bool logs;
};

TEST(PackageIndex, DamagedArchivesKeepWhatIsWhole) {
    std::string good = TarWriter().add("a.txt", "hello").bytes();
    std::string two = TarWriter().add("a.txt", "hello").add("b.bin", std::string(600, 'b')).finish();
    // Offsets in two: a.txt header at 0, data at 512; b.bin header at 1024, data at 1536. Each cut
    // falls after a.txt's data, so a.txt stays whole.
    const BrokenCase cases[] = {
        {"cut inside the second header", two.substr(0, 1024 + 100), "a.txt", "b.bin", true},
        {"cut inside the second member's data", two.substr(0, 1536 + 300), "a.txt", "b.bin", true},
        {"size runs past the end", good + TarWriter().add("big", "x", "77777777777").finish(), "a.txt", "big", true},
        {"negative size reads as none", good + TarWriter().add("neg", "", "-0000000012").finish(), "a.txt", "neg",
         false},
        {"non-octal size reads as none", good + TarWriter().add("junk", "", "zz9").finish(), "a.txt", "junk", false},
        {"base-256 size reads as none", good + TarWriter().add("b256", "", "\x80\x01").finish(), "a.txt", "b256",
         false},
        {"nested member larger than its package",
         TarWriter().add("n.tar", TarWriter().add("a.txt", std::string(400, 'a')).bytes().substr(0, 700)).finish(),
         "n.tar", "n/a.txt", true},
    };
    for (const BrokenCase& c : cases) {
        // Stderr is captured per case so each log is checked on its own.
        kvtest::StderrCapture cap;
        RefPtr<PackageIndex> index = indexOf(c.image);
        std::string log = cap.text();
        if (c.kept) {
            EXPECT_TRUE(index->contains(c.kept)) << c.what;
        }
        EXPECT_FALSE(index->contains(c.dropped)) << c.what;
        // Whatever survives must lie wholly inside the image, so no entry points past the end.
        for (auto it = index->begin(); it != index->end(); ++it) {
            EXPECT_LE(it->value.offset + it->value.size, c.image.size()) << c.what << ": " << it->key.c_str();
        }
        if (c.logs) {
            EXPECT_NE(log.find("test.tar"), std::string::npos) << c.what << ": " << log;
        } else {
            EXPECT_EQ(log, "") << c.what;
        }
    }
}

TEST(PackageIndex, DeepNestingStopsWithoutExhaustingTheStack) {
    std::string image = TarWriter().add("leaf", "L").bytes();
    // Wraps the leaf 40 times, each layer a member named p.tar, so the nested keys run p.tar,
    // p/p.tar, p/p/p.tar and so on.
    for (int i = 0; i < 40; ++i) image = TarWriter().add("p.tar", image).bytes();
    kvtest::StderrCapture cap;
    RefPtr<PackageIndex> index = indexOf(image);
    // Indexing stops at some depth with a log line instead of recursing all the way down. The
    // outer layers are still indexed and the leaf is not.
    EXPECT_NE(cap.text().find("nested too deeply"), std::string::npos);
    EXPECT_TRUE(index->contains("p.tar"));
    EXPECT_TRUE(index->contains("p/p/p.tar"));
    EXPECT_FALSE(index->contains("leaf"));
}

}  // namespace

namespace {

// Equal sizes plus every key of a found in b with the same offset and size means the two maps hold
// the same entries.
bool sameIndex(const PackageIndex& a, const PackageIndex& b) {
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        const auto* e = b.find(it->key);
        if (!e || e->value.offset != it->value.offset || e->value.size != it->value.size) return false;
    }
    return true;
}

TEST(PackageIndex, ReadingHeadersFromTheFileGivesTheSameIndex) {
    std::string inner = TarWriter().add("x.xml", std::string(10, 'x')).bytes();
    std::string good =
        TarWriter().add("a.txt", "hello").add("inner.tar", inner).add("b", std::string(600, 'b')).finish();
    // Holds a whole image, two cuts inside inner.tar's data (one past x.xml's bytes, one inside
    // x.xml's header), a size past the end, and an empty image.
    const std::string images[] = {
        good,
        good.substr(0, 2100),
        good.substr(0, 1536 + 100),
        TarWriter().add("a", "1").add("big", "x", "77777777777").finish(),
        "",
    };
    kvtest::TempDir dir;
    for (size_t i = 0; i < sizeof images / sizeof images[0]; ++i) {
        std::string path = dir.write("p" + std::to_string(i) + ".tar", images[i]);
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // Captured only to keep damage logs out of the test output.
        kvtest::StderrCapture cap;
        RefPtr<PackageIndex> fromFile = makePackageIndex();
        // Uses the same prefix and source name as the in-memory run, reading from file offset 0
        // over the image's length.
        indexPackageFile(*fromFile, fd, 0, images[i].size(), String("pre/"), "test.tar");
        ::close(fd);
        RefPtr<PackageIndex> fromMemory = indexOf(images[i], "pre/");
        EXPECT_TRUE(sameIndex(*fromFile, *fromMemory)) << i;
    }
}

}  // namespace
