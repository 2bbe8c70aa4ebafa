/*
 * Runs the logicrun program on the scripts under the test data folder, posting events at given
 * frames with "--post frame:target:name[,value]". The output must equal the stored .expected
 * files. Load failures and non-regular files exit with 1, and malformed switches exit with 2, with
 * a message naming the switch on stderr and nothing on stdout. The --analyze mode walks a package
 * folder or a .qvpkg tar from an object and state. It must print the same report for both forms.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

namespace {

kvtest::ToolRun logicrun(const std::string& args) { return kvtest::runTool(KV_LOGICRUN, args); }

// A level that counts laps, adds scores, delays, selects a medal and a bonus
// and jumps between states; with forwarders from an included document.
TEST(logicrun, LevelScript) {
    // Several events can share a frame, and a value after the comma goes with the event name.
    kvtest::ToolRun r = logicrun(
        "--frames 20 --post 3:track:checkpoint,10 --post 5:track:crash --post 9:track:checkpoint,5 "
        "--post 11:track:checkpoint,7 --post 13:track:checkpoint,1 " +
        kvtest::dataPath("logic/level.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kvtest::readFile(kvtest::dataPath("logic/level.expected")));
}

// A menu with value-filtered events, a state enabled by a float, "<last>",
// disabling and enabling.
TEST(logicrun, MenuScript) {
    kvtest::ToolRun r = logicrun(
        "--frames 8 --post 1:ui:press,1 --post 2:ui:back --post 3:ui:press,2 --post 4:ui:ready,1.0 "
        "--post 4:ui:press,2 --post 5:menu:lock --post 6:menu:unlock " +
        kvtest::dataPath("logic/menu.xml"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kvtest::readFile(kvtest::dataPath("logic/menu.expected")));
}

// Unlike doctool, logicrun exits with 1, not 2, for a non-regular file.
TEST(logicrun, SpecialFilesAreRefused) {
    kvtest::TempDir dir;
    std::string fifo = dir.path() + "/fifo.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& file : {fifo, std::string("/dev/zero")}) {
        kvtest::ToolRun r = kvtest::runTool(std::string("timeout 60 ") + KV_LOGICRUN, "--frames 1 " + file);
        EXPECT_EQ(r.status, 1) << file;
        EXPECT_NE(r.err.find("logicrun: \"" + file + "\" is not a regular file"), std::string::npos) << r.err;
    }
}

TEST(logicrun, Failures) {
    EXPECT_EQ(logicrun("--frames 1 " + kvtest::dataPath("logic/missing.xml")).status, 1);
    // A --post without a colon is a usage error (2), not a load error.
    EXPECT_EQ(logicrun("--post nocolon " + kvtest::dataPath("logic/menu.xml")).status, 2);
    EXPECT_EQ(logicrun("").status, 2);
    // Numbers are taken whole; a bad one names its switch.
    const struct {
        const char* args;
        const char* message;
    } bad[] = {
        {"--frames abc", "logicrun: --frames needs a frame count, got \"abc\""},
        {"--frames 12x", "logicrun: --frames needs a frame count, got \"12x\""},
        {"--frames -1", "logicrun: --frames needs a frame count, got \"-1\""},
        {"--frames 99999999999", "logicrun: --frames needs a frame count, got \"99999999999\""},
        {"--post x:go", "logicrun: --post needs a frame number before ':', got \"x:go\""},
        {"--dt abc", "logicrun: --dt needs a finite number of seconds, got \"abc\""},
        {"--dt inf", "logicrun: --dt needs a finite number of seconds, got \"inf\""},
        {"--dt -inf", "logicrun: --dt needs a finite number of seconds, got \"-inf\""},
        {"--dt nan", "logicrun: --dt needs a finite number of seconds, got \"nan\""},
        {"--dt 1e39", "logicrun: --dt needs a finite number of seconds, got \"1e39\""},
        {"--dt -0.5", "logicrun: --dt needs a finite number of seconds, got \"-0.5\""},
    };
    for (const auto& c : bad) {
        kvtest::ToolRun r = logicrun(std::string(c.args) + " " + kvtest::dataPath("logic/menu.xml"));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_EQ(logicrun("--frames 1 " + kvtest::dataPath("logic/escape.xml")).status, 1);
    // A document that includes itself ten times at every level.
    kvtest::ToolRun bomb = logicrun("--frames 1 " + kvtest::dataPath("logic/include_bomb.xml"));
    EXPECT_EQ(bomb.status, 1);
    EXPECT_NE(bomb.err.find("logicrun: Include \"include_bomb.xml\" refused: more than 256 includes in one load"),
              std::string::npos)
        << bomb.err;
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
    // The package stores levels.xml as scenes/main.xml, so --levels has to name that path to get
    // the same report.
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
        {"no such document", "Levels:start --levels scenes/none.xml", 1, "level 0\nentries 0\ngameover not reached\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ToolRun r = logicrun("--analyze " + kvtest::dataPath("levels") + " " + c.args);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.out, r.out);
    }
}

}  // namespace
