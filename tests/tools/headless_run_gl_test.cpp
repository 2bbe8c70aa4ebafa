// headless-run plays the built main package from the start to its result
// under each GL variant: the score on its standard output, another run
// after a reload, frames saved as PNG, a frame limit without a result, and
// a package whose level script is broken running on without one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EglFixture.h"
#include "GLVariant.h"
#include "TarWriter.h"
#include "TestSupport.h"

namespace {

class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override { kvtest::applyGLVariantEnvironment(kvtest::EglFixture::variant()); }
    kvtest::ToolRun run(const std::string& args) {
        bool legacy = kvtest::EglFixture::profile() == HeadlessGLContext::LegacyProfile;
        return kvtest::runTool(KV_HEADLESS_RUN, std::string(legacy ? "--legacy " : "") + "--size 48x32 --step 0.1 " +
                                                    "--settings " + dir.path() + "/settings " + args);
    }
    kvtest::TempDir dir;
};

// Steps of 0.1 s drop five frames each: the dashboard's logic ends the run
// once the drops reach its limit, in the night sky's fifth sub-level.
TEST_F(HeadlessRun, PlaysTheMainPackageUntilDroppedFramesEndItAndAgainAfterAReload) {
    kvtest::ToolRun one = run("");
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.compare(0, 21, "Koruvant score: 1-4\nf"), 0) << one.out;
    EXPECT_NE(kvtest::readFile(dir.path() + "/settings").find("score_last=1-4"), std::string::npos);

    kvtest::ToolRun two = run("--runs 2");
    EXPECT_EQ(two.status, 0);
    EXPECT_EQ(two.out.compare(0, 40, "Koruvant score: 1-4\nKoruvant score: 1-4\n"), 0) << two.out;
}

// Invincible, the level script plays to its last sub-level, whose game:kill
// ends the run: the night sky, the planet, whose setup wait passes by its
// fallback at these coarse steps, the deferred planet, the terrain, the
// forest and the camp fire at night. The planet's, the terrain's and the
// meadow's jobs run on their worker threads in wall time while frames go
// on, so how many frames the run takes depends on the machine (a fast build
// draws many frames while a loaded machine's worker runs): the frames are
// not bounded, the run is, by wall time; the script's own length is the
// least count. The score does not move, and --sub-levels lists every
// sub-level of the script once, in order, with the frames each took. The
// whole script takes a while on the software renderer, so one variant
// plays it: the one without tessellation. llvmpipe's tessellator grows
// its vertex lists with realloc, which the address sanitizer turns into a
// fresh mapping and a full copy each time: the terrain's levels take some
// 25 times as long there. The runs at long steps below play the
// tessellated terrain through every level.
TEST_F(HeadlessRun, PlaysTheWholeScriptToItsKillWhenInvincible) {
    if (kvtest::EglFixture::variant() != "notess") GTEST_SKIP() << "played without tessellation only";
    kvtest::ToolRun r = kvtest::runTool(
        KV_HEADLESS_RUN,
        "--size 16x16 --step 1 --sub-levels --event 1:game:invincible,1 --frames 1000000000 --seconds " +
            std::to_string(int(kvtest::kWholeRunSeconds)) + " --settings " + dir.path() + "/settings");
    EXPECT_EQ(r.status, 0);
    std::string played, rest = r.out;
    long subLevelFrames = 0;
    while (rest.compare(0, 10, "sub-level ") == 0) {
        int number = 0;
        long frames = 0;
        EXPECT_EQ(std::sscanf(rest.c_str(), "sub-level %d: %ld frames,", &number, &frames), 2) << r.out;
        played += std::to_string(number) + " ";
        subLevelFrames += frames;
        rest.erase(0, std::min(rest.size(), rest.find('\n') + 1));
    }
    EXPECT_EQ(played,
              "100 101 102 103 104 105 106 107 108 109 200 201 202 203 204 205 300 301 302 303 304 "
              "400 401 402 403 404 405 500 501 502 503 504 505 506 507 508 600 601 602 603 604 ")
        << r.out;
    EXPECT_EQ(rest.compare(0, 27, "Koruvant score: 6-4\nframes "), 0) << r.out;
    const long frames = std::atol(rest.c_str() + std::min<size_t>(rest.size(), 27));
    EXPECT_GE(frames, 420) << r.out;
    EXPECT_LE(subLevelFrames, frames) << r.out;
}

// One frame may be as long as 10 s (a resumed machine, a stalled frame):
// every level's script, and the objects its sub-levels wait for, still reach
// the run's end at steps of 8 and 10 s, with the same score. One run a test,
// each bounded by wall time as the whole run above.
class HeadlessRunLongSteps : public HeadlessRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeadlessRunLongSteps, EveryLevelReachesItsEnd) {
    if (kvtest::EglFixture::variant() != "core45") GTEST_SKIP() << "played on core45 only";
    kvtest::ToolRun r = kvtest::runTool(
        KV_HEADLESS_RUN, std::string("--size 16x16 --step ") + GetParam() +
                             " --event 1:game:invincible,1 --frames 1000000000 --seconds " +
                             std::to_string(int(kvtest::kWholeRunSeconds)) + " --settings " + dir.path() + "/settings");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.compare(0, 27, "Koruvant score: 6-4\nframes "), 0) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Steps, HeadlessRunLongSteps, ::testing::Values("8", "10"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("Step") + info.param;
                         });

TEST_F(HeadlessRun, SavesFramesAndStopsAtItsFrameLimitSteppingByMeasuredTime) {
    std::string frames = dir.mkdir("frames");
    kvtest::ToolRun r = run("--measured --frames 5 --save " + frames + " --save-every 2");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "frames 5\n");
    for (const char* name : {"frame_000000.png", "frame_000002.png", "frame_000004.png"}) {
        std::string png = kvtest::readFile(frames + "/" + name);
        EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << name;
    }
    struct stat st;
    EXPECT_NE(stat((frames + "/frame_000001.png").c_str(), &st), 0);
}

// The interface waits at its menu: without the trigger no run starts; the
// trigger at a later frame starts one, which then gets the same score; the
// score page lingers after it. The flow does not depend on the context: one
// variant plays it.
TEST_F(HeadlessRun, WaitsAtTheMenuUntilTheTrigger) {
    if (kvtest::EglFixture::variant() != "core45") GTEST_SKIP() << "played on core45 only";
    kvtest::ToolRun waiting = run("--menu --frames 60");
    EXPECT_EQ(waiting.status, 1);
    EXPECT_EQ(waiting.out, "frames 60\n");
    // A bound of wall time ends it too, whatever the frames.
    kvtest::ToolRun timed = run("--menu --frames 1000000000 --seconds 2");
    EXPECT_EQ(timed.status, 1);
    EXPECT_EQ(timed.out.compare(0, 7, "frames "), 0) << timed.out;
    EXPECT_GT(std::atol(timed.out.c_str() + std::min<size_t>(timed.out.size(), 7)), 0) << timed.out;

    kvtest::ToolRun triggered = run("--menu --event 30:ui:run-trigger");
    EXPECT_EQ(triggered.status, 0);
    EXPECT_EQ(triggered.out.compare(0, 21, "Koruvant score: 1-4\nf"), 0) << triggered.out;

    kvtest::ToolRun key = run("--menu --key 10:PerformAction --linger 7");
    EXPECT_EQ(key.status, 0);
    EXPECT_EQ(key.out.compare(0, 21, "Koruvant score: 1-4\nf"), 0) << key.out;
    long plain = std::stol(triggered.out.substr(triggered.out.find("frames ") + 7));
    long lingered = std::stol(key.out.substr(key.out.find("frames ") + 7));
    EXPECT_EQ(lingered, plain - 20 + 7);
}

TEST_F(HeadlessRun, EventsReachTheLevelAndABrokenLevelRunsOn) {
    // The interface's debug game over ends the run at once.
    kvtest::ToolRun early = run("--event 3:debug:gameover");
    EXPECT_EQ(early.status, 0);
    EXPECT_EQ(early.out, "Koruvant score: 1-0\nframes 5\n");

    kvtest::TarWriter tar;
    for (const char* path : {"scenes/ui_logic.xml", "scenes/ui_graphics.xml", "scenes/score_item.xml",
                             "scenes/music.xml", "shaders/fader.vert", "shaders/fader.frag"})
        tar.add(path, kvtest::mainPackageFile(path));
    tar.add("scenes/testlevel.xml", "<KoruvantLevel><Include file=\"levels.xml\"/>");
    std::string package = dir.path() + "/broken.qvpkg";
    ASSERT_TRUE(kvtest::writeBytes(package, tar.finish()));
    kvtest::ToolRun broken = run("--frames 30 --package " + package);
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "frames 30\n");

    EXPECT_EQ(run("--size 0x0").status, 2);
    EXPECT_EQ(kvtest::runTool(KV_HEADLESS_RUN, "--help").status, 0);
}

// Every switch's value is read whole: a bad one is status 2 with the switch
// named, before any context is made (so one variant checks it).
TEST_F(HeadlessRun, RefusesBadValuesAndUnknownKeysNamingTheSwitch) {
    if (kvtest::EglFixture::variant() != "core45") GTEST_SKIP() << "no GL involved: checked on core45 only";
    const struct {
        const char* args;
        const char* named;
    } bad[] = {
        {"--step abc", "--step"},
        {"--step inf", "--step"},
        {"--step nan", "--step"},
        {"--step 0", "--step"},
        {"--step 0.1x", "--step"},
        {"--frames 12x", "--frames"},
        {"--frames 0", "--frames"},
        {"--frames 99999999999999999999", "--frames"},
        {"--save-every x", "--save-every"},
        {"--runs -1", "--runs"},
        {"--key 3:Jump", "--key"},
        {"--key x:Left", "--key"},
        {"--event 3:", "--event"},
        {"--size 10", "--size"},
        {"--bogus", "--bogus"},
        {"--step", "--step"},
        {"--seconds 0", "--seconds"},
        {"--seconds x", "--seconds"},
        {"--seconds nan", "--seconds"},
    };
    for (const auto& c : bad) {
        kvtest::ToolRun r = kvtest::runTool(KV_HEADLESS_RUN, c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        // The first line names the switch; the usage follows.
        std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first.compare(0, 14, "headless-run: "), 0) << c.args << ": " << r.err;
        EXPECT_NE(first.find(c.named), std::string::npos) << c.args << ": " << first;
        EXPECT_EQ(r.out, "") << c.args;
    }
}

}  // namespace
