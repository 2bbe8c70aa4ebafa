#include <gtest/gtest.h>

#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

namespace {

kvtest::ToolRun logicrun(const std::string& args) { return kvtest::runTool(KV_LOGICRUN, args); }

// A level that counts laps, adds scores, delays, selects a medal and a bonus
// and jumps between states; with forwarders from an included document.
TEST(logicrun, LevelScript) {
    kvtest::ToolRun r = logicrun("--frames 20 --post 3:track:checkpoint,10 --post 5:track:crash --post 9:track:checkpoint,5 "
                         "--post 11:track:checkpoint,7 --post 13:track:checkpoint,1 " +
                         kvtest::dataPath("logic/level.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kvtest::readFile(kvtest::dataPath("logic/level.expected")));
}

// A menu with value-filtered events, a state enabled by a float, "<last>",
// disabling and enabling.
TEST(logicrun, MenuScript) {
    kvtest::ToolRun r = logicrun("--frames 8 --post 1:ui:press,1 --post 2:ui:back --post 3:ui:press,2 --post 4:ui:ready,1.0 "
                         "--post 4:ui:press,2 --post 5:menu:lock --post 6:menu:unlock " +
                         kvtest::dataPath("logic/menu.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kvtest::readFile(kvtest::dataPath("logic/menu.expected")));
}

TEST(logicrun, Failures) {
    EXPECT_EQ(logicrun("--frames 1 " + kvtest::dataPath("logic/missing.xml")).status, 1);
    EXPECT_EQ(logicrun("--post nocolon " + kvtest::dataPath("logic/menu.xml")).status, 2);
    EXPECT_EQ(logicrun("").status, 2);
    EXPECT_EQ(logicrun("--frames 1 " + kvtest::dataPath("logic/escape.xml")).status, 1);
    kvtest::ToolRun help = logicrun("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: logicrun"), std::string::npos);
}

// The analyzer mode over a package folder and the same package as a
// .qvpkg file: levels, sub-levels with their times (the geo level's and the
// walk's allowances among them), and game over.
TEST(logicrun, AnalyzeLevels) {
    std::string expected = kvtest::readFile(kvtest::dataPath("levels/analyze.expected"));
    kvtest::ToolRun folder = logicrun("--analyze " + kvtest::dataPath("levels") + " Levels:start");
    EXPECT_EQ(0, folder.status);
    EXPECT_EQ(expected, folder.out);
    kvtest::TempDir dir;
    std::string pkg = dir.write(
        "levels.qvpkg", kvtest::TarWriter()
                            .add("scenes/main.xml", kvtest::readFile(kvtest::dataPath("levels/scenes/levels.xml")))
                            .add("scenes/intro.xml", kvtest::readFile(kvtest::dataPath("levels/scenes/intro.xml")))
                            .finish());
    kvtest::ToolRun packed = logicrun("--analyze " + pkg + " Levels:start --levels scenes/main.xml");
    EXPECT_EQ(0, packed.status);
    EXPECT_EQ(expected, packed.out);
}

TEST(logicrun, AnalyzeFailures) {
    const struct {
        const char* name;
        std::string args;
        int status;
        const char* out;
    } cases[] = {
        {"no state", "Levels", 2, ""},
        {"empty state", "Levels:", 2, ""},
        {"no such object", "Other:start", 1, "level 0\nentries 0\ngameover not reached\n"},
        {"no such document", "Levels:start --levels scenes/none.xml", 1,
         "level 0\nentries 0\ngameover not reached\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ToolRun r = logicrun("--analyze " + kvtest::dataPath("levels") + " " + c.args);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.out, r.out);
    }
}

}  // namespace
