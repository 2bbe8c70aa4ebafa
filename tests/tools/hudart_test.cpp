// hudart: its usage, the files it lists, and the failures it reports.
#include <gtest/gtest.h>

#include <string>

#include "TarWriter.h"
#include "TestSupport.h"

namespace {

// Runs the hudart binary with the given arguments and returns its status and output.
kvtest::ToolRun hudart(const std::string& args) { return kvtest::runTool(KV_HUDART, args); }

// The test needs this system font to be installed. It is used for both fonts when all the files
// must be written.
const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

TEST(Hudart, UsageAndFailures) {
    kvtest::ToolRun help = hudart("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: hudart --out DIR --mono FONT --letters FONT"), std::string::npos);
    EXPECT_NE(hudart("--out /tmp").status, 0);
    kvtest::TempDir dir;
    dir.mkdir("textures");
    kvtest::ToolRun missing =
        hudart("--out " + dir.path() + " --mono " + kMono + " --letters " + dir.path() + "/none.ttf");
    // A missing letters font makes the run fail with status 1 and print nothing. Reading
    // dashboard.png is expected to give an empty string.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(kvtest::readFile(dir.path() + "/textures/dashboard.png"), "");
}

TEST(Hudart, ListsEveryFileItWrites) {
    kvtest::TempDir dir;
    dir.mkdir("textures");
    kvtest::ToolRun run = hudart("--out " + dir.path() + " --mono " + kMono + " --letters " + kMono);
    ASSERT_EQ(run.status, 0);
    const std::string t = dir.path() + "/textures/";
    // Stdout lists one path per line, with the icon files as the pattern fa-*.png. The loop also
    // checks dashboard_regions.txt, which is written but not listed.
    EXPECT_EQ(run.out, t + "dashboard.png\n" + t + "monoalphabet.png\n" + t + "tovialphabet.png\n" + t +
                           "gameover.png\n" + t + "fa-*.png\n");
    for (const char* f : {"dashboard.png", "dashboard_regions.txt", "fa-question-circle.png"})
        EXPECT_FALSE(kvtest::readFile(t + f).empty()) << f;
}

}  // namespace
