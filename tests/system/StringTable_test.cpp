/*
 * Tests string tables and build properties read from packages through a System backed by a real
 * ResourceStore. Strings come from res/strings.xml in each package on the package stack, with
 * later pushes overriding earlier ones, and tables are cached per package. Build properties from
 * res/build.prop are copied into the root system's variables. The fixture mounts two packages with
 * string tables and one folder without.
 */
#include <gtest/gtest.h>

#include <string>

#include "TarWriter.h"
#include "TestSupport.h"
#include "core/PropertyTable.h"
#include "system/BuildProperties.h"
#include "system/ResourceStore.h"
#include "system/System.h"

using kvtest::TarWriter;
using kvtest::TempDir;

namespace {

// A System over a resource store, counting its lookups.
class StoreSystem : public System {
public:
    Profiler profiler{this};
    PropertyTable variables;
    ResourceStore store;
    // Counts calls to getResource, so tests can tell a cached string table from a rebuilt one.
    int lookups = 0;

    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return &variables; }
    RefPtr<Resource> getResource(const String& package, const String& path) override {
        ++lookups;
        return store.getResource(package, path, getLanguage());
    }
    using System::getResource;
    void addResourcePackage(const String& name, const String& location) override {
        store.addResourcePackage(name, location);
    }
    void removeResourcePackage(const String& name) override { store.removeResourcePackage(name); }
    void addSearchPackage(const String& name) override { store.addSearchPackage(name); }
};

// Item elements with a name and value become strings. Other elements are skipped, a file attribute
// replaces the value with that file's text, and a repeated name keeps the later value.
const char* commonStrings =
    "<?xml version=\"1.0\"?>\n<Strings>\n"
    "  <Item name=\"url_koruvant\" value=\"https://common.example/\"/>\n"
    "  <Item name=\"shared\" value=\"from common\"/>\n"
    "  <Other name=\"skipped\" value=\"x\"/>\n"
    "  <Item name=\"from_file\" value=\"ignored\" file=\"res/text.txt\"/>\n"
    "  <Item name=\"missing_file\" value=\"ignored\" file=\"res/none.txt\"/>\n"
    "  <Item name=\"twice\" value=\"first\"/>\n"
    "  <Item name=\"twice\" value=\"second\"/>\n"
    "  <Item name=\"url_koruvant_run\" value=\"https://run.example/%s\"/>\n"
    "</Strings>\n";
const char* worldStrings = "<Strings><Item name=\"shared\" value=\"from world\"/></Strings>";

struct Fixture {
    TempDir dir;
    StoreSystem sys;
    Fixture() {
        // The build.prop text has a CRLF line end, a repeated key and an empty value with no final
        // newline.
        std::string common = dir.write("common.qvpkg", TarWriter()
                                                           .add("res/strings.xml", commonStrings)
                                                           .add("res/text.txt", "file text")
                                                           .add("res/build.prop",
                                                                "build.tag=nightly\r\nversion=2.1\nversion=2.2\n"
                                                                "empty=")
                                                           .finish());
        std::string world = dir.write("world.qvpkg", TarWriter().add("res/strings.xml", worldStrings).finish());
        dir.write("bare/readme.txt", "nothing here");
        sys.addResourcePackage("common", common.c_str());
        sys.addResourcePackage("world", world.c_str());
        // This folder has no res/strings.xml and no res/build.prop.
        sys.addResourcePackage("bare", (dir.path() + "/bare").c_str());
    }
};

TEST(StringTable, LaterPackagesOverrideEarlierOnes) {
    Fixture f;
    f.sys.pushPackage("common");
    f.sys.pushPackage("world");
    // world was pushed last, so its "shared" wins, while keys found only in common still come
    // through.
    EXPECT_EQ(f.sys.getString("shared"), "from world");
    EXPECT_EQ(f.sys.getString("url_koruvant"), "https://common.example/");
    EXPECT_EQ(f.sys.getString("twice"), "second");
    EXPECT_EQ(f.sys.getString("from_file"), "file text");
    // A missing file gives its path in braces, the same form as an unknown key.
    EXPECT_EQ(f.sys.getString("missing_file"), "{res/none.txt}");
    // The value keeps its %s, so it can serve as a format string.
    EXPECT_EQ(String::format(f.sys.getString("url_koruvant_run").c_str(), "42"), "https://run.example/42");
    f.sys.popPackage();
    EXPECT_EQ(f.sys.getString("shared"), "from common");  // a table of its own for "common"
}

TEST(StringTable, UndefinedKeyLogsOnEveryCall) {
    Fixture f;
    f.sys.pushPackage("common");
    for (int i = 0; i < 2; ++i) {
        kvtest::StderrCapture cap;
        // An unknown key, including one that exists only on a skipped element, reads as the key in
        // braces.
        EXPECT_EQ(f.sys.getString("skipped"), "{skipped}");
        std::string log = cap.text();
        EXPECT_NE(log.find("Failed to find resource string \"skipped\", defaulting.."), std::string::npos);
        // There is exactly one line per call, so the miss logs again on the next call.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    }
}

TEST(StringTable, PackageWithoutTableRetriesUntilCleared) {
    Fixture f;
    f.sys.pushPackage("bare");
    kvtest::StderrCapture cap;
    // Captures the log output of the failed lookups to keep it quiet.
    f.sys.getString("a");
    int first = f.sys.lookups;
    EXPECT_GT(first, 0);
    f.sys.getString("a");
    EXPECT_EQ(f.sys.lookups, 2 * first);  // an empty table is built again
    f.sys.popPackage();
    f.sys.pushPackage("common");
    f.sys.getString("shared");
    int filled = f.sys.lookups;
    f.sys.getString("shared");
    EXPECT_EQ(f.sys.lookups, filled);  // a filled table is kept
    // clearStrings drops the cached tables, so the next lookup reads the file again.
    f.sys.clearStrings();
    f.sys.getString("shared");
    EXPECT_GT(f.sys.lookups, filled);
}

TEST(StringTable, WrapperUsesItsOwnStack) {
    Fixture f;
    f.sys.pushPackage("world");
    // The wrapper takes the package stack as it is now, holding world; later changes to sys's
    // stack do not reach it.
    RefPtr<System> w = f.sys.createWrapper();
    f.sys.popPackage();
    f.sys.pushPackage("common");
    EXPECT_EQ(w->getString("shared"), "from world");
    EXPECT_EQ(f.sys.getString("shared"), "from common");
}

TEST(BuildProperties, CopiesEntriesIntoTheRootTable) {
    Fixture f;
    // Sets values before loading: empty and version exist already, and version gets a bound
    // target.
    f.sys.variables.get("empty")->value = "kept";
    f.sys.variables.get("version")->value = "old";
    String bound;
    f.sys.variables.get("version")->addStringTarget(&bound);
    RefPtr<System> w = f.sys.createWrapper();
    // Loads through a wrapper, yet the entries land in the root system's table.
    loadBuildProperties(w.get(), "common");
    // Only "\n" ends a line, so the "\r" stays in the value.
    EXPECT_EQ(propertyValue(f.sys.variables, "build.tag"), "nightly\r");
    EXPECT_EQ(propertyValue(f.sys.variables, "version"), "2.2");
    // An empty value leaves the existing one in place.
    EXPECT_EQ(propertyValue(f.sys.variables, "empty"), "kept");
    EXPECT_EQ(bound, "");  // bound targets are not told
    f.sys.variables.get("version")->removeStringTarget(&bound);
    size_t before = f.sys.variables.size();
    // A package without build.prop adds nothing.
    loadBuildProperties(&f.sys, "bare");
    EXPECT_EQ(f.sys.variables.size(), before);
}

}  // namespace
