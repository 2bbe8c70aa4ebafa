// The benchmark's program from end to end, headless, on a small package
// whose run ends within a second: one score line and status 0 at the
// result, the stored settings and switches, events posted after loading,
// the dropped frames per sub-level and a frame limit, bad switches, a
// missing package, and SIGTERM/SIGINT ending a run cleanly.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// A run of the small package lasts a second or so; a child that has not
// ended within this (a loaded machine under a sanitizer included) hangs,
// and the case fails there without waiting out the others.
constexpr double kChildSeconds = 45.0;

class Koruvant : public ::testing::Test {
protected:
    void SetUp() override { package = kvtest::writeHostTestPackage(dir); }
    kvtest::ChildRun run(std::vector<std::string> args, int signal = 0, double after = 0.0,
                         std::vector<std::string> env = {}) {
        args.insert(args.begin(), {"--size=64x48", "--package=" + package});
        env.insert(env.end(), {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + dir.path() + "/config",
                               "EGL_PLATFORM=surfaceless", "ALSOFT_DRIVERS=null"});
        return kvtest::runChild(KV_KORUVANT, args, env, dir, kChildSeconds, signal, after);
    }
    std::string settings() { return kvtest::readFile(dir.path() + "/config/koruvant/settings"); }

    kvtest::TempDir dir;
    std::string package;
};

TEST_F(Koruvant, HeadlessRunEndsAtItsResultWithOneScoreLine) {
    // Stored choices that do not parse are logged and their fallbacks used.
    dir.write("config/koruvant/settings", "displaySync=Sometimes\nsettings_gl3=true\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"stored settings, timer", {}},
        {"display link falls back, quick start", {"--sync=DisplayLink", "--quickstart", "--legacy"}},
        {"free running, gl3", {"--sync=Off", "--gl3", "--headless"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ChildRun r = run(c.args);
        ASSERT_FALSE(r.timedOut) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Koruvant score: 1-1\n") << r.err;
        // The score's log line is a debug line, off by default.
        EXPECT_EQ(r.err.find("Final Koruvant3 score"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Setting displaySync \"Sometimes\""), std::string::npos) << r.err;
        std::string s = settings();
        EXPECT_NE(s.find("score_last=1-1\n"), std::string::npos) << s;
        EXPECT_NE(s.find("debugPanelVisibility=false\n"), std::string::npos) << s;
        // The switches are for one run only.
        EXPECT_NE(s.find("displaySync=Sometimes\n"), std::string::npos) << s;
        EXPECT_NE(s.find("settings_gl3=true\n"), std::string::npos) << s;
        if (c.args.size() > 1 && c.args[0] == "--sync=DisplayLink") {
            EXPECT_NE(r.err.find("pacing by the timer instead"), std::string::npos) << r.err;
        }
    }
}

TEST_F(Koruvant, EventsArePostedInOrderAfterLoading) {
    // The level number given first, then the interface's shortcut to a
    // result that reads it, before the run trigger arrives.
    kvtest::ChildRun r = run({"--post=test:level,307", "--post=test:scored", "--sync=Off"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Koruvant score: 3-7\n") << r.err;
}

// --drops adds the frames dropped in each sub-level played (the package has
// no dashboard to report drops, so none are counted); --frames ends a run
// that has no result yet.
TEST_F(Koruvant, DropsFollowTheScoreAndAFrameLimitEndsTheRun) {
    kvtest::ChildRun r = run({"--sync=Off", "--drops"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Koruvant score: 1-1\nDropped frames: 1-0=0 1-1=0\n") << r.err;

    kvtest::ChildRun limited = run({"--simspeed=-1000", "--frames=5"});
    ASSERT_FALSE(limited.timedOut) << limited.err;
    EXPECT_EQ(limited.status, 0) << limited.err;
    EXPECT_EQ(limited.out, "");
}

TEST_F(Koruvant, SignalsEndARunCleanlyWithoutAScore) {
    const struct {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 128 + SIGTERM}, {SIGINT, 128 + SIGINT}, {SIGHUP, 128 + SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        // A thousand times slower: the run would last many minutes.
        kvtest::ChildRun r = run({"--simspeed=-1000"}, c.signal, 1.5);
        ASSERT_FALSE(r.timedOut) << r.err;
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(settings().find("debugPanelVisibility=false\n"), std::string::npos);
    }
}

TEST_F(Koruvant, AReaderThatWentAwayDoesNotKillTheRun) {
    // "koruvant | true": the score is written into a pipe nobody reads; the
    // run still ends at its result with status 0.
    std::vector<std::string> args = {
        "-c", "{ \"$@\"; echo \"status $?\" >&2; } | true", "sh", KV_KORUVANT, "--size=64x48", "--package=" + package};
    kvtest::ChildRun r = kvtest::runChild("/bin/sh", args,
                                          {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_CONFIG_HOME=" + dir.path() + "/config",
                                           "EGL_PLATFORM=surfaceless", "ALSOFT_DRIVERS=null"},
                                          dir, kChildSeconds);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_NE(r.err.find("status 0\n"), std::string::npos) << r.err;
    EXPECT_NE(settings().find("score_last=1-1\n"), std::string::npos) << settings();
}

TEST_F(Koruvant, ARefusedCoreProfileFallsBackToLegacyAndNoContextAtAllEndsWithStatusOne) {
    // A driver limited to OpenGL 2.1 refuses the 3.2 core profile.
    kvtest::ChildRun legacy =
        run({"--gl3", "--sync=Off"}, 0, 0.0, {"MESA_GL_VERSION_OVERRIDE=2.1", "MESA_GLSL_VERSION_OVERRIDE=120"});
    EXPECT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_EQ(legacy.out, "Koruvant score: 1-1\n");
    EXPECT_NE(legacy.err.find("No OpenGL pixel format"), std::string::npos) << legacy.err;

    // No EGL driver to be had: neither profile.
    kvtest::ChildRun none = run({"--gl3"}, 0, 0.0, {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json"});
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("No OpenGL pixel format"), std::string::npos) << none.err;
}

// A package that is there but gives nothing to run ends at once like a
// missing one: status 1, a log line, no score.
TEST_F(Koruvant, APackageWithoutTheLevelsDocumentsEndsWithStatusOne) {
    std::string whole = kvtest::readFile(package);
    std::string fifo = dir.path() + "/fifo.qvpkg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string sparse = dir.write("sparse.qvpkg", "");
    ASSERT_EQ(truncate(sparse.c_str(), off_t(64) << 30), 0);
    kvtest::TarWriter interfaceOnly;
    interfaceOnly.add("scenes/ui_logic.xml", "<Scene><Logic/></Scene>");
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"empty", dir.write("empty.qvpkg", "")},
        {"cut short", dir.write("cut.qvpkg", whole.substr(0, 700))},
        {"a folder", dir.mkdir("folder.qvpkg")},
        {"/dev/null", "/dev/null"},
        {"/dev/zero", "/dev/zero"},
        {"a FIFO", fifo},
        {"sparse 64 GB", sparse},
        {"the interface only", dir.write("ui.qvpkg", interfaceOnly.finish())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::ChildRun r = run({"--package=" + c.path});
        ASSERT_FALSE(r.timedOut) << r.err;
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("koruvant: the package \"" + c.path + "\" holds no \"scenes/"), std::string::npos)
            << r.err;
    }
}

// Headless, nobody is there to end a run that cannot reach its result: it
// ends by itself with status 1 and a line naming the cause. A level without
// a script says so at once, as does one whose graphics document lost an
// object (the document is dropped whole and named) and one whose script the
// dashboard's replay finds looping without a game over; a script that
// starts no sub-level (waiting for a setup that never ends) is ended by the
// stall bound, which the test shortens to a few seconds. Sub-levels that
// follow each other run to their result under the same bound.
TEST_F(Koruvant, AHeadlessRunThatCannotReachItsResultEndsWithStatusOne) {
    const std::string script = "<Scene><KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">";
    const std::string end = "</StateMachine></KoruvantLevel></Scene>";
    // The package's two sub-levels, then a character whose shape file is no
    // shape.
    const std::string character =
        "<Scene><KoruvantLevel><Include file=\"levels.xml\"/>"
        "<ObjectList name=\"CharacterGraphics\" file=\"character.xml\"/></KoruvantLevel></Scene>";
    const std::string twoSubLevels =
        "<KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
        "<State name=\"idle\"><OnEnter emit=\"Camera:Setup\"/><On event=\"ui:run\" goto=\"a\"/></State>"
        "<State name=\"a\"><OnEnter emit=\"system:gamelevel,100\"/><OnEnter goto=\"b\" delay=\"0.3\"/></State>"
        "<State name=\"b\"><OnEnter emit=\"system:gamelevel,101\"/><OnEnter goto=\"end\" delay=\"0.3\"/></State>"
        "<State name=\"end\"><OnEnter emit=\"game:levelcomplete;game:gameover\"/></State>"
        "</StateMachine></KoruvantLevel>";
    // 1-0, 1-1, 1-0, ... for ever, under a dashboard that replays it (the
    // replay starts the run on the camera's setup, as the package's script
    // asks for it).
    const std::string looping =
        "<Scene><KoruvantLevel><Include file=\"levels.xml\"/><ObjectList name=\"hud\" file=\"hud.xml\"/>"
        "<DashboardLogic name=\"DashboardLogic\" graphics=\"Dashboard\"/></KoruvantLevel></Scene>";
    const std::string loop =
        "<KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
        "<State name=\"idle\"><OnEnter emit=\"Camera:Setup\"/><On event=\"ui:run\" goto=\"a\"/></State>"
        "<State name=\"a\"><OnEnter emit=\"system:gamelevel,100\"/><OnEnter goto=\"b\" delay=\"0.3\"/></State>"
        "<State name=\"b\"><OnEnter emit=\"system:gamelevel,101\"/><OnEnter goto=\"a\" delay=\"0.3\"/></State>"
        "</StateMachine></KoruvantLevel>";
    const std::string hud =
        "<Graphics><Dashboard name=\"Dashboard\" levelsFile=\"world:scenes/levels.xml\" levelsInit=\"levels:idle\"/>"
        "</Graphics>";
    typedef std::vector<std::pair<std::string, std::string>> Files;
    const struct {
        const char* name;
        std::string level;  // empty: the package's own
        Files files;        // added to the package
        const char* stall;  // KV_STALL_SECONDS; empty: the program's own bound
        int status;
        const char* out;
        std::vector<std::string> logged;
    } cases[] = {
        {"the levels document missing",
         "<Scene><KoruvantLevel><Include file=\"levels.xml\"/></KoruvantLevel></Scene>",
         {},
         "",
         1,
         "",
         {"KoruvantUniverse: the level \"scenes/testlevel.xml\" holds no script (no StateMachine): its run cannot "
          "reach a result",
          "koruvant: the level has no script to play; ending the run"}},
        {"a level document that does not parse",
         "<Scene><KoruvantLevel><StateMachine",
         {},
         "",
         1,
         "",
         {"KoruvantUniverse: the level \"scenes/testlevel.xml\" holds no script (no StateMachine): its run cannot "
          "reach a result",
          "koruvant: the level has no script to play; ending the run"}},
        {"a graphics document with a shape file that is no shape",
         character,
         {{"scenes/levels.xml", twoSubLevels},
          {"scenes/character.xml", "<Graphics><ActionShape name=\"SpaceDude\" file=\"dude.xml\"/></Graphics>"},
          {"scenes/dude.xml", "<Shape>not a shape</Shape>"}},
         "",
         1,
         "",
         {"ObjectList CharacterGraphics: the document \"scenes/character.xml\" failed at its element ActionShape "
          "\"SpaceDude\"; the level goes without it",
          "KoruvantUniverse: the level \"scenes/testlevel.xml\" lost its element ObjectList "
          "\"CharacterGraphics\": it cannot play whole",
          "koruvant: the level did not load whole; ending the run"}},
        {"a script that loops between sub-levels",
         looping,
         {{"scenes/levels.xml", loop}, {"scenes/hud.xml", hud}},
         "",
         1,
         "",
         {"KoruvantLevelAnalyzer failed, to many iterations without reaching gameover!",
          "koruvant: the level's script never reaches a game over; ending the run"}},
        {"no sub-level ever starts",
         script + "<State name=\"idle\"/>" + end,
         {},
         "3",
         1,
         "",
         {"koruvant: no sub-level started for 3 s; the level cannot go on, ending the run"}},
        {"a sub-level waits for a setup that never ends",
         script +
             "<State name=\"idle\"><On event=\"ui:run\" goto=\"a\"/></State>"
             "<State name=\"a\"><OnEnter emit=\"system:gamelevel,100\"/><On event=\"test:ready\" goto=\"b\"/></State>"
             "<State name=\"b\"><OnEnter emit=\"game:gameover\"/></State>" +
             end,
         {},
         "3",
         1,
         "",
         {"koruvant: no sub-level started for 3 s; the level cannot go on, ending the run"}},
        {"a game over before the first sub-level",
         script +
             "<State name=\"idle\"><On event=\"ui:run\" goto=\"a\"/></State>"
             "<State name=\"a\"><OnEnter emit=\"game:gameover\"/></State>" +
             end,
         {},
         "3",
         1,
         "",
         {"Ignoring result -1: not a score",
          "koruvant: the run's game over came before its first sub-level: no score; ending the run"}},
        {"sub-levels follow each other", "", {}, "3", 0, "Koruvant score: 1-1\n", {"Final Koruvant3 score: 1-1"}},
        {"the same script under a dashboard",
         looping,
         {{"scenes/levels.xml", twoSubLevels}, {"scenes/hud.xml", hud}},
         "3",
         0,
         "Koruvant score: 1-1\n",
         {"Final Koruvant3 score: 1-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            c.level.empty() ? package : kvtest::writeHostTestPackage(dir, "0.3", &c.level, "stalled.qvpkg", c.files);
        // Debug lines on: the control cases' score line is one.
        kvtest::ChildRun r =
            run({"--package=" + path}, 0, 0.0, {std::string("KV_STALL_SECONDS=") + c.stall, "KORUVANT_DEBUG_LOG=1"});
        ASSERT_FALSE(r.timedOut) << r.err;
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        for (const std::string& line : c.logged)
            EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    }
}

// A display that cannot be reached, or a video driver that shows nothing:
// SDL's window would never get a key, so the run is made headless and ends
// at its result.
TEST_F(Koruvant, AWindowThatShowsNothingRunsHeadless) {
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"unreachable display", {"DISPLAY=:97"}},
        {"off-screen driver", {"DISPLAY=:97", "SDL_VIDEODRIVER=offscreen"}},
        {"dummy driver", {"DISPLAY=:97", "SDL_VIDEODRIVER=dummy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = c.env;
        // SDL's D-Bus connection keeps global allocations past exit that
        // are not the program's.
        env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
        kvtest::ChildRun r = run({"--sync=Off"}, 0, 0.0, env);
        ASSERT_FALSE(r.timedOut) << r.err;
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Koruvant score: 1-1\n") << r.err;
        EXPECT_NE(r.err.find("running headless"), std::string::npos) << r.err;
    }
}

TEST_F(Koruvant, BadSwitchesHelpAndAMissingPackage) {
    kvtest::ChildRun bad = run({"--sync=Sometimes"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find("bad switch \"--sync=Sometimes\""), std::string::npos) << bad.err;

    // The universe's own result posted from the command line would be
    // stored as the best score: refused before anything runs.
    kvtest::ChildRun forged = run({"--post=system:result,999999999"});
    EXPECT_EQ(forged.status, 2);
    EXPECT_EQ(forged.out, "");
    EXPECT_NE(forged.err.find("bad switch \"--post=system:result,999999999\""), std::string::npos) << forged.err;
    EXPECT_EQ(settings().find("score_"), std::string::npos) << settings();

    kvtest::ChildRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.compare(0, 24, "usage: koruvant [switche"), 0) << help.out;

    kvtest::ChildRun missing = run({"--package=" + dir.path() + "/none.qvpkg"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no resource package"), std::string::npos) << missing.err;
}

}  // namespace
