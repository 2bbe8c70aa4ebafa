// The level analyzer on small level scripts: what it records of
// "system:gamelevel", the messages it answers with their time allowances,
// game over, the step budget, and documents it cannot use.
#include <gtest/gtest.h>

#include <sstream>

#include "KoruvantLevelAnalyzer.h"
#include "LevelScript.h"
#include "SceneTestRig.h"

using namespace kvtest;

namespace {

// A chain of states s0, s1, ... started from "idle": each state's
// entry actions are given as XML; a state without its own way on goes to
// the next state after delay seconds.
struct Step {
    // XML placed as written inside the state element, before any timed goto that script adds.
    std::string enter;   // OnEnter/On children
    // When true, script adds no timed goto, so the state leaves only through its own On handler.
    bool waits = false;  // the children move on themselves
};

// Builds an idle state with no way out, then s0, s1, ... in order, each with a timed goto to the
// next unless it waits. Because idle never moves, the analyzer is started at its init state, which
// run gives as s0 by default. name must match run's object argument.
std::string script(const std::vector<Step>& steps, double delay = 1.0, const std::string& name = "Levels") {
    std::ostringstream out;
    out << "<KoruvantLevel>\n<StateMachine name=\"" << name << "\" start=\"idle\">\n<State name=\"idle\"/>\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        out << "<State name=\"s" << i << "\">" << steps[i].enter;
        // The last state gets no goto, so the chain stops there: three steps at delay 1 go s0 to
        // s1 at 1 s, s1 to s2 at 2 s, and s2 stays.
        if (!steps[i].waits && i + 1 < steps.size())
            out << "<OnEnter goto=\"s" << i + 1 << "\" delay=\"" << delay << "\"/>";
        out << "</State>\n";
    }
    out << "</StateMachine>\n</KoruvantLevel>\n";
    return out.str();
}

// In the shapes below, level 100 appears as 1-0 and level 200 as 2-0.
Step level(int n) { return Step{"<OnEnter emit=\"system:gamelevel," + std::to_string(n) + "\"/>"}; }
Step emit(const std::string& message) { return Step{"<OnEnter emit=\"" + message + "\"/>"}; }
// Emits message and goes to state next when answer arrives.
Step ask(const std::string& message, const std::string& answer, size_t next) {
    return Step{
        "<OnEnter emit=\"" + message + "\"/><On event=\"" + answer + "\" goto=\"s" + std::to_string(next) + "\"/>",
        true};
}

// Each test gets its own temporary folder, mounted once as package "world". Every run rewrites
// levels.xml in place, so each case looped in one test sees the latest document.
class AnalyzerTest : public ::testing::Test {
protected:
    AnalyzerTest() : system(sceneSources(dir)) {
        dir.write("pkg/scenes/other.xml", "<KoruvantLevel/>");
        system.addResourcePackage("world", (dir.path() + "/pkg").c_str());
    }

    // Writes the documents below the package "world" and analyzes
    // "world:scenes/levels.xml".
    bool run(const std::string& levels, const char* object = "Levels", const char* init = "s0",
             const std::map<std::string, std::string>& more = {}) {
        dir.write("pkg/scenes/levels.xml", levels);
        for (const auto& f : more) dir.write("pkg/" + f.first, f.second);
        // Collects what the loader and analyzer write to stderr during the analysis, so tests can
        // search log for their messages.
        StderrCapture capture;
        KoruvantLevelAnalyzer analyzer(&system);
        analyzer.stepBudget = budget;
        bool ok = analyzer.analyze("world:scenes/levels.xml", object, init, report);
        gameOver = analyzer.reachedGameOver();
        steps = analyzer.stepsTaken();
        log = capture.text();
        return ok;
    }

    // "major:minor/minor ..." per level, e.g. "0: 1:100/101".
    std::string shape() const {
        std::string out;
        for (size_t i = 0; i < report.levels.size(); ++i) {
            const auto& l = report.levels[i];
            // Levels are separated by spaces and sub-levels by '/'. Level 0 with nothing prints
            // "0:", so "0: 1:1-0/1-1" is an empty level 0, then level 1 holding 100 and 101.
            if (i) out += ' ';
            out += std::to_string(l.major) + ":";
            for (size_t j = 0; j < l.subLevels.size(); ++j) {
                if (j) out += '/';
                out += l.subLevels[j].level.toString().c_str();
            }
        }
        return out;
    }

    // Every sub-level in arrival order.
    std::vector<KoruvantLevelAnalyzer::SubLevel> flat() const {
        std::vector<KoruvantLevelAnalyzer::SubLevel> out;
        for (const auto& l : report.levels)
            for (const auto& s : l.subLevels) out.push_back(s);
        return out;
    }

    TempDir dir;
    LinuxSystem system;
    KoruvantLevelAnalyzer::Report report;
    bool gameOver = false;
    int steps = 0;
    int budget = KoruvantLevelAnalyzer::kStepBudget;
    std::string log;
};

}  // namespace

TEST_F(AnalyzerTest, RecordsEveryGameLevelInLevelsAndSubLevels) {
    const struct {
        const char* name;
        std::vector<int> levels;
        const char* shape;
    } cases[] = {
        {"four sub-levels in two levels", {100, 101, 102, 200}, "0: 1:1-0/1-1/1-2 2:2-0"},
        {"a first minor level stays in level 0", {101, 102}, "0:1-1/1-2"},
        {"an unset level joins the current level", {100, -1, 101}, "0: 1:1-0/-1--1/1-1"},
        {"nothing reached", {}, "0:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps;
        for (int n : c.levels) steps.push_back(level(n));
        // Every case ends in game over, so gameOver must be set and no budget message may be
        // logged.
        steps.push_back(emit("game:gameover"));
        ASSERT_TRUE(run(script(steps)));
        EXPECT_TRUE(gameOver);
        EXPECT_EQ(c.shape, shape());
        auto subs = flat();
        // entryCount counts each gamelevel emit, the -1 included.
        EXPECT_EQ(int(c.levels.size()), report.entryCount);
        for (size_t i = 0; i < subs.size(); ++i) {
            EXPECT_EQ(int(i), subs[i].index);
            // One second of logic time apart, to a step.
            EXPECT_NEAR(double(i), subs[i].start - subs[0].start, 0.02);
            // Each sub-level ends where the next one starts; the last ends at its own start.
            EXPECT_EQ(i + 1 < subs.size() ? subs[i + 1].start : subs[i].start, subs[i].end);
        }
        EXPECT_EQ(std::string::npos, log.find("to many")) << log;
    }
}

// The analyzer answers asked messages itself after an allowance. Say level(100) is entered at t,
// the asking state at t+1, and the allowance is 7.5: level(101) then starts at t+8.5, which gives
// a gap of 7.5.
TEST_F(AnalyzerTest, AnswersWithTheirTimeAllowances) {
    const struct {
        const char* name;
        std::vector<Step> steps;
        double allowance;  // between the asking state and the next sub-level
    } cases[] = {
        {"geo level in level 1 after one sub-level",
         {level(100), ask("FractalTerrain:SetGeoLevelForResult", "FractalTerrain:AtNewLevel", 2), level(101)},
         7.5},
        {"geo level in level 1 after two sub-levels",
         {level(100), level(101), ask("FractalTerrain:SetGeoLevelForResult", "FractalTerrain:AtNewLevel", 3),
          level(102)},
         9.5},
        {"geo level in level 2",
         {level(200), ask("Planet:SetGeoLevelForResult", "Planet:AtNewLevel", 2), level(201)},
         9.5},
        {"level for a result at once",
         {level(100), ask("Sky:SetLevelForResult", "Sky:AtNewLevel", 2), level(101)},
         0.0},
        {"the character's walk", {level(100), ask("SpaceDude:Goto", "SpaceDude:Arrived", 2), level(101)}, 4.0},
        {"the camera's setup starts the run", {level(100), ask("Camera:Setup", "ui:run", 2), level(101)}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Step> steps = c.steps;
        steps.push_back(emit("game:gameover"));
        ASSERT_TRUE(run(script(steps)));
        EXPECT_TRUE(gameOver);
        auto subs = flat();
        ASSERT_GE(subs.size(), 2u);
        // The asking state is entered one second after the sub-level before.
        double gap = subs.back().start - subs[subs.size() - 2].start - 1.0;
        // The answer comes within a few steps of the allowance.
        EXPECT_GE(gap, c.allowance);
        // The upper bound leaves 0.1 s for the steps between the allowance running out and the
        // answer being taken.
        EXPECT_LT(gap, c.allowance + 0.1);
    }
}

// game:kill stops the replay, so level(101) in the next state is never recorded and no budget
// message is logged.
TEST_F(AnalyzerTest, KillEndsTheReplayLikeGameOver) {
    ASSERT_TRUE(run(script({level(100), emit("game:kill"), level(101)})));
    EXPECT_TRUE(gameOver);
    EXPECT_EQ("0: 1:1-0", shape());
    EXPECT_EQ(std::string::npos, log.find("to many")) << log;
}

// Without game over the replay uses the whole default budget of 99999 steps. It keeps what it
// recorded and logs the budget failure with this exact text.
TEST_F(AnalyzerTest, AScriptWithoutGameOverSpendsTheBudget) {
    ASSERT_TRUE(run(script({level(100), level(101)})));
    EXPECT_FALSE(gameOver);
    EXPECT_EQ(steps, 99999);
    EXPECT_EQ("0: 1:1-0/1-1", shape());
    EXPECT_NE(std::string::npos,
              log.find("KoruvantLevelAnalyzer failed, to many iterations without reaching gameover!"))
        << log;
}

// Game over on the last step the budget allows is reached and not
// reported; one step later it is beyond the budget.
TEST_F(AnalyzerTest, GameOverOnTheLastAllowedStepIsReached) {
    // Half-second delays keep the replay short; this first run measures how many steps reaching
    // game over takes.
    const std::string levels = script({level(100), emit("game:gameover")}, 0.5);
    ASSERT_TRUE(run(levels));
    ASSERT_TRUE(gameOver);
    const int last = steps;
    const struct {
        const char* name;
        int budget;
        bool reached;
    } cases[] = {{"on the last allowed step", last + 1, true}, {"one step beyond", last, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        budget = c.budget;
        ASSERT_TRUE(run(levels));
        EXPECT_EQ(gameOver, c.reached);
        EXPECT_EQ(steps, last - (c.reached ? 0 : 1));
        EXPECT_EQ(log.find("to many iterations") != std::string::npos, !c.reached) << log;
    }
}

// Each row gives whether analyze succeeds, the messages that must appear, and one that must not,
// which tells a load failure apart from a missing object.
TEST_F(AnalyzerTest, DocumentsItCannotUse) {
    // substr(15) drops good's 15-character "<KoruvantLevel>" opening tag, so a row can put an
    // element before its state machine.
    const std::string good = script({level(100), emit("game:gameover")});
    const struct {
        const char* name;
        std::string levels;
        std::map<std::string, std::string> more;
        const char* object;
        bool ok;
        std::vector<const char*> logged;
        const char* notLogged;
    } cases[] = {
        {"missing document",
         "",
         {},
         "Levels",
         false,
         {"EngineObjectLoader: Failed to open:", "KoruvantLevelAnalyzer: Cannot find \"Levels\""},
         "Failed to load"},
        {"not XML",
         "<KoruvantLevel><StateMachine",
         {},
         "Levels",
         false,
         {"Error parsing \"world:scenes/levels.xml\"", "Cannot find \"Levels\""},
         "Failed to load"},
        {"a graphics element",
         "<KoruvantLevel><MeshGraphics name=\"m\"/>" + good.substr(15),
         {},
         "Levels",
         false,
         {"Failed to create object: MeshGraphics", "Failed to load \"world:scenes/levels.xml\""},
         "Cannot find"},
        {"no such object",
         good,
         {},
         "Other",
         false,
         {"KoruvantLevelAnalyzer: Cannot find \"Other\""},
         "Failed to load"},
        {"object in an included document",
         "<KoruvantLevel><Include file=\"sub/more.xml\"/></KoruvantLevel>",
         {{"scenes/sub/more.xml", good}},
         "Levels",
         true,
         {},
         "Failed"},
        {"a failure inside an included document does not stop it",
         "<KoruvantLevel><Include file=\"bad.xml\"/>" + good.substr(15),
         {{"scenes/bad.xml", "<KoruvantLevel><Oak/></KoruvantLevel>"}},
         "Levels",
         true,
         {"Failed to create object: Oak"},
         "Failed to load"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string levels = c.levels;
        // Only the first row leaves levels.xml unwritten. It has to stay first, because every
        // later row writes that file and the file stays in the folder.
        if (c.levels.empty()) {
            // No levels.xml at all (the first row).
            StderrCapture capture;
            KoruvantLevelAnalyzer analyzer(&system);
            EXPECT_EQ(c.ok, analyzer.analyze("world:scenes/levels.xml", c.object, "s0", report));
            log = capture.text();
        } else {
            EXPECT_EQ(c.ok, run(levels, c.object, "s0", c.more));
        }
        for (const char* l : c.logged) EXPECT_NE(std::string::npos, log.find(l)) << l << "\n" << log;
        EXPECT_EQ(std::string::npos, log.find(c.notLogged)) << log;
        // A failed analysis leaves the report empty; a successful one replays good to its single
        // sub-level.
        if (!c.ok) {
            EXPECT_EQ("0:", shape());
            EXPECT_EQ(0, report.entryCount);
        } else {
            EXPECT_EQ("0: 1:1-0", shape());
        }
    }
}

// The main package's level script, started where the heads-up display
// starts it, replays to game over with levels the display can index: level
// i at position i, sub-level j of it at position j.
TEST(ShippedLevels, ReplayToGameOverWithEverySubLevel) {
    TempDir dir;
    LinuxSystem system(sceneSources(dir));
    system.addResourcePackage("world", KV_MAIN_PACKAGE);
    LevelScript script;
    // findLevelScript fills in the file, the object and the starting state; the test is skipped
    // when the package has none.
    if (!findLevelScript(&system, script)) GTEST_SKIP() << "the main package has no level script yet";
    KoruvantLevelAnalyzer::Report report;
    KoruvantLevelAnalyzer analyzer(&system);
    StderrCapture capture;
    ASSERT_TRUE(analyzer.analyze(script.file.c_str(), script.object.c_str(), script.state.c_str(), report));
    std::string log = capture.text();
    EXPECT_TRUE(analyzer.reachedGameOver()) << log;
    EXPECT_GT(report.entryCount, 0);
    // Level 0 plus at least one numbered level; level 0 is left out of the index checks below.
    ASSERT_GE(report.levels.size(), 2u);
    for (size_t i = 1; i < report.levels.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& level = report.levels[i];
        // The display indexes by position, so level i must have major i and its sub-level j must
        // have minor j.
        EXPECT_EQ(int(i), level.major);
        EXPECT_FALSE(level.subLevels.empty());
        for (size_t j = 0; j < level.subLevels.size(); ++j) {
            EXPECT_EQ(int(j), level.subLevels[j].level.minor());
            EXPECT_GE(level.subLevels[j].end, level.subLevels[j].start);
        }
    }
}
