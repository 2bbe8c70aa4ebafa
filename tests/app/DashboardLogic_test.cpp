// The dashboard's logic twin on a real logic engine, with a Dashboard read
// from a document without GL: dropped frames counted against the limit only
// while the run is vulnerable and the dashboard runs, the posts of every
// playback action, the clock saved around fast playback, and touches
// reaching the playback bar and the scale-toggle corner.
#include "DashboardLogic.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Dashboard.h"
#include "DashboardInfoBox.h"
#include "HudTestSupport.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "TestSupport.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

// The player has one button, bound to the pause action, which the touch test presses. infobox
// names the box that a Level builds when asked for one.
const char* const kDashboard =
    "<Dashboard name='hud' texture='dashboard.png' textureSize='1024 1024' opacity='0.8' infobox='box'>"
    "<Components>"
    "<DashQuad name='btPause' uvOrigin='464 200' uvArea='64 64'/>"
    "<DashNinePatch name='playerFrame' uvOrigin='448 144' uvArea='48 48'/>"
    "</Components>"
    "<Configuration showPlayer='true'/>"
    "<Player name='player' ninePatch='playerFrame' infoNinePatch='playerFrame' verticalOffset='0.05' width='0.3'>"
    "<Button name='pause' mode='onUp' quad='btPause' action='pause' msg='Paused'/>"
    "</Player>"
    "</Dashboard>";

// Words of a value as the test writes them: ints as numbers, text quoted.
std::string valueText(const MessageValue& v) {
    // The ints 400, 400 and 1000 turn into " 400 400 1000", so a journal entry reads
    // "game:framedrops 400 400 1000".
    if (v.type == MessageValue::Text) return " '" + std::string(v.toString(0).c_str()) + "'";
    std::string out;
    for (int32_t w : v.words) out += " " + std::to_string(w);
    return out;
}

// A level: graphics and logic engines, the info box, the Dashboard and its
// logic read from documents, and a journal of every message posted.
class Level {
public:
    // The box, when wanted, is initialized before the Dashboard whose element names it, and the
    // Dashboard before the logic that looks it up by graphics='hud'.
    explicit Level(const std::string& logicXml, bool withBox = false) {
        if (withBox) {
            hudtest::ElementReader b("<DashboardInfoBox name='box'/>", "DashboardInfoBox");
            box.initialize(nullptr, nullptr, &graphics, b.visitor, false);
        }
        {
            // The Dashboard's own log is dropped, so log keeps only what deSerialize writes.
            kvtest::StderrCapture quiet;
            hudtest::ElementReader d(kDashboard, "Dashboard");
            dash.initialize(nullptr, nullptr, &graphics, d.visitor, false);
        }
        hudtest::ElementReader r(logicXml, "DashboardLogic");
        kvtest::StderrCapture capture;
        result = dl.deSerialize(nullptr, &graphics, &logic, r.visitor, false);
        log = capture.text();
        // Observing "*" journals every message delivered, and recording begins only once the level
        // is built.
        spy = board()->observe(String("*"), makeMessageFnCallback([this](const Message* m) {
                                   journal.push_back(std::string(m->name.c_str()) + valueText(m->value));
                               }));
    }

    MessageBoard* board() { return logic.getMessageBoard(); }
    // Delivers everything posted, echoes included.
    void settle() { logic.update(true, 0.0f); }
    // Each helper settles right after posting, so observers have run before the test checks any
    // state.
    void post(const char* name, std::initializer_list<int> words) {
        MessageValue& v = board()->post(String(name));
        for (int w : words) v.appendInt(w);
        settle();
    }
    void postFloats(const char* name, std::initializer_list<float> words) {
        MessageValue& v = board()->post(String(name));
        for (float w : words) v.appendFloat(w);
        settle();
    }
    // Brings the Dashboard through its fade-in to state 4.
    void run() {
        // Forty steps of 0.1 s give the fade-in 4 s to reach state 4, the state the drop tests
        // treat as running.
        dash.fadeIn();
        for (int i = 0; i < 40; ++i) dash.animate(0.1f);
        ASSERT_EQ(dash.state, 4);
    }
    // The journal entries whose name is one of names, then cleared.
    std::vector<std::string> take(std::initializer_list<const char*> names = {}) {
        // A name matches an entry that equals it or continues with a space, so "game:tampered"
        // matches "game:tampered 1" but no longer name. An empty list takes every entry, and
        // unmatched entries are lost as well, because the journal is cleared.
        std::vector<std::string> out;
        for (const std::string& e : journal) {
            bool wanted = names.size() == 0;
            for (const char* n : names)
                if (e.compare(0, std::strlen(n), n) == 0 && (e.size() == std::strlen(n) || e[std::strlen(n)] == ' '))
                    wanted = true;
            if (wanted) out.push_back(e);
        }
        journal.clear();
        return out;
    }

    GraphicsEngine graphics{nullptr, nullptr, ""};
    LogicEngine logic{nullptr, "KoruvantWorld"};
    DashboardInfoBox box;
    Dashboard dash;
    DashboardLogic dl;
    int result = 0;
    std::string log;
    // Holds the observation for as long as the level lives.
    RefPtr<Token> spy;
    std::vector<std::string> journal;
};

typedef std::vector<std::string> Posts;

TEST(DashboardLogic, ReadsItsElementAndPreparesTheDashboard) {
    Level level("<DashboardLogic name='dl' graphics='hud' gameoverLimit='250' screenShotMode='true'/>");
    EXPECT_EQ(level.result, 0);
    EXPECT_EQ(level.dl.getName(), "dl");
    EXPECT_EQ(level.dl.gameoverLimit, 250);
    EXPECT_EQ(level.dl.dashboard, &level.dash);
    EXPECT_TRUE(level.dash.isScreenShotMode());
    // The run is not vulnerable until a game:invincible 0 arrives.
    EXPECT_FALSE(level.dash.isVulnerable());
    EXPECT_EQ(level.dash.health, 1.0f);
    // The dashboard reads the level's clock.
    level.logic.update(true, 1.5f);
    ASSERT_TRUE(bool(level.dash.levelClock));
    EXPECT_DOUBLE_EQ(level.dash.levelClock(), level.logic.getTime());
}

TEST(DashboardLogic, FailsWithoutItsDashboard) {
    Level level("<DashboardLogic name='dl' graphics='nope'/>");
    EXPECT_EQ(level.result, -1);
    EXPECT_NE(level.log.find("dl: Cannot find Dashboard \"nope\""), std::string::npos) << level.log;
    // Nothing is observed.
    level.post("system:framedrops", {5});
    EXPECT_EQ(level.take({"game:framedrops"}), Posts());
}

TEST(DashboardLogic, LimitBelowOneReadsAsOne) {
    Level level("<DashboardLogic name='dl' graphics='hud' gameoverLimit='0'/>");
    EXPECT_EQ(level.result, 0);
    EXPECT_NE(level.log.find("dl: gameoverLimit 0 is below 1; using 1"), std::string::npos) << level.log;
    EXPECT_EQ(level.dl.gameoverLimit, 1);
    level.run();
    level.post("game:invincible", {0});
    // Three drops against a limit of 1 give a report of 3, a total of 3 and a limit of 1. The
    // total has passed the limit, so gameover follows and health drops to 0.
    level.post("system:framedrops", {3});
    EXPECT_EQ(level.take({"game:framedrops", "game:gameover"}), (Posts{"game:framedrops 3 3 1", "game:gameover"}));
    EXPECT_EQ(level.dash.health, 0.0f);
}

TEST(DashboardLogic, DropAccounting) {
    struct Step {
        const char* message;  // "drops", "kill", "invincible", "fadein"
        int value;
    };
    struct Case {
        const char* name;
        const char* attributes;
        bool running;
        std::vector<Step> steps;
        Posts posts;
        std::vector<float> health;  // after each step
        int drops;
        int state;  // the dashboard's state at the end
    };
    // Each report posts the drops, the running total and the limit. Health is 1 minus total over
    // limit, never below 0, so 400 of 1000 gives 0.6, and gameover follows every report at or over
    // the limit, taking the dashboard to state 5. Drops count only while the run is vulnerable,
    // the dashboard runs and screenshot mode is off. A kill adds 100000000 drops even while
    // invincible, a negative report is posted but lowers nothing, and the total saturates.
    const Case cases[] = {
        {"reports up to the limit",
         "",
         true,
         {{"invincible", 0}, {"drops", 400}, {"drops", 400}, {"drops", 200}},
         {"game:framedrops 400 400 1000", "game:framedrops 400 800 1000", "game:framedrops 200 1000 1000",
          "game:gameover"},
         {1.0f, 0.6f, 0.2f, 0.0f},
         1000,
         5},
        {"reports after the limit post again",
         "gameoverLimit='10'",
         true,
         {{"invincible", 0}, {"drops", 12}, {"drops", 1}},
         {"game:framedrops 12 12 10", "game:gameover", "game:framedrops 1 13 10", "game:gameover"},
         {1.0f, 0.0f, 0.0f},
         13,
         5},
        {"before the first game:invincible 0", "", true, {{"drops", 400}}, {}, {1.0f}, 0, 4},
        {"while invincible", "", true, {{"invincible", 0}, {"invincible", 1}, {"drops", 400}}, {}, {1, 1, 1}, 0, 4},
        {"before the dashboard runs", "", false, {{"invincible", 0}, {"drops", 400}, {"kill", 0}}, {}, {1, 1, 1}, 0, 0},
        {"screenshot mode",
         "screenShotMode='true'",
         true,
         {{"invincible", 0}, {"drops", 400}, {"kill", 0}},
         {},
         {1, 1, 1},
         0,
         4},
        {"a kill while invincible",
         "",
         true,
         {{"invincible", 1}, {"kill", 0}},
         {"game:framedrops 100000000 100000000 1000", "game:gameover"},
         {1.0f, 0.0f},
         100000000,
         5},
        {"a negative report lowers nothing",
         "",
         true,
         {{"invincible", 0}, {"drops", 10}, {"drops", -5}},
         {"game:framedrops 10 10 1000", "game:framedrops -5 10 1000"},
         {1.0f, 0.99f, 0.99f},
         10,
         4},
        {"repeated kills saturate",
         "gameoverLimit='2147483647'",
         true,
         std::vector<Step>(22, Step{"kill", 0}),
         {"game:framedrops 100000000 2147483647 2147483647", "game:gameover"},
         {},
         INT_MAX,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Level level(std::string("<DashboardLogic name='dl' graphics='hud' ") + c.attributes + "/>");
        ASSERT_EQ(level.result, 0);
        // Cases that are not running leave the dashboard in state 0, where drops are ignored.
        if (c.running) level.run();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            std::string m = s.message;
            if (m == "drops") level.post("system:framedrops", {s.value});
            if (m == "kill") level.post("game:kill", {});
            if (m == "invincible") level.post("game:invincible", {s.value});
            // The repeated-kill case lists no health values, so none of its steps is checked here.
            if (i < c.health.size()) {
                EXPECT_NEAR(level.dash.health, c.health[i], 1e-6f) << "step " << i;
            }
            EXPECT_TRUE(std::isfinite(level.dash.health));
        }
        Posts posts = level.take({"game:framedrops", "game:gameover"});
        if (std::string(c.name) == "repeated kills saturate") {
            // Only the last report is checked: the total stops at the
            // largest int instead of wrapping round to a negative number.
            ASSERT_FALSE(posts.empty());
            // 22 kills of 100000000 would total 2200000000, which is above 2147483647, so the
            // second-last post shows the capped total.
            EXPECT_EQ(posts[posts.size() - 2], c.posts[0]);
            EXPECT_EQ(posts.back(), c.posts[1]);
        } else {
            EXPECT_EQ(posts, c.posts);
        }
        EXPECT_EQ(level.dl.drops, c.drops);
        EXPECT_EQ(level.dash.state, c.state);
    }
}

TEST(DashboardLogic, EveryActionPostsInOrder) {
    struct Case {
        const char* action;
        int level;
        Posts posts;
        bool tampered, vulnerable, clock;
    };
    // Action names are case-sensitive, so "Pause" posts nothing. next and previous build the level
    // name as "level-" plus the level argument. Only star leaves the run invulnerable, and only
    // pause leaves the clock off.
    const Case cases[] = {
        {"pause", 0, {"ctl:enableclock 0"}, false, true, false},
        {"play", 0, {"ctl:enableclock 1"}, false, true, true},
        {"star", 0, {"game:tampered 1", "game:invincible 1"}, true, false, true},
        {"heart", 0, {"game:invincible 0"}, false, true, true},
        {"return", 0, {"ctl:enableclock 1", "game:tampered 0", "game:invincible 0", "game:reset"}, false, true, true},
        {"next",
         300,
         {"ctl:enableclock 1", "game:tampered 1", "game:request-goto-level 'level-300'", "game:reset-to-level"},
         true,
         true,
         true},
        {"previous",
         100,
         {"ctl:enableclock 1", "game:tampered 1", "game:request-goto-level 'level-100'", "game:reset-to-level"},
         true,
         true,
         true},
        {"playbackFast", 0, {"ctl:enableclock 1", "game:tampered 1", "clk:fast"}, true, true, true},
        {"playbackNormal", 0, {"ctl:enableclock 1", "clk:normal"}, false, true, true},
        {"Pause", 0, {}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Level level("<DashboardLogic name='dl' graphics='hud'/>");
        level.run();
        // Posting game:invincible 0 first makes the run vulnerable, so each action's effect on
        // that flag shows.
        level.post("game:invincible", {0});
        // Clearing the journal keeps only what the action posts.
        level.take();
        level.dl.onAction(String(c.action), c.level);
        level.settle();
        // The echo of "game:invincible" is delivered too; only posts count.
        Posts posts = level.take();
        EXPECT_EQ(posts, c.posts);
        EXPECT_EQ(level.dash.tampered, c.tampered);
        EXPECT_EQ(level.dash.isVulnerable(), c.vulnerable);
        EXPECT_EQ(level.dl.clockEnabled, c.clock);
    }
}

TEST(DashboardLogic, FastPlaybackRestoresTheClockItFound) {
    Level level("<DashboardLogic name='dl' graphics='hud'/>");
    // In order: pause turns the clock off, playbackFast turns it on and remembers off, and
    // playbackNormal restores off. play turns it on, and the second playbackFast posts on and
    // remembers on, so its playbackNormal posts on.
    for (const char* a : {"pause", "playbackFast", "playbackNormal", "play", "playbackFast", "playbackNormal"})
        level.dl.onAction(String(a), 0);
    level.settle();
    EXPECT_EQ(level.take({"ctl:enableclock"}), (Posts{"ctl:enableclock 0", "ctl:enableclock 1", "ctl:enableclock 0",
                                                      "ctl:enableclock 1", "ctl:enableclock 1", "ctl:enableclock 1"}));
}

TEST(DashboardLogic, ForwardsTheLevelsStatusAndIgnoresShortValues) {
    // withBox builds the info box, which showMessage and the glare messages reach through the
    // Dashboard.
    Level level("<DashboardLogic name='dl' graphics='hud'/>", true);
    level.postFloats("system:framerate", {42.5f});
    EXPECT_FLOAT_EQ(level.dash.shownFramerate, 42.5f);
    level.post("system:gamelevel", {203});
    EXPECT_EQ(level.dash.getLevel(), 203);
    level.post("dashboard:fadein", {});
    EXPECT_EQ(level.dash.state, 1);
    // game:goto-level marks the run tampered without posting game:tampered.
    level.post("game:goto-level", {});
    EXPECT_TRUE(level.dash.tampered);
    EXPECT_EQ(level.take({"game:tampered"}), Posts());
    level.board()->post(String("dashboard:showMessage")).setString(String("one\ntwo"));
    level.settle();
    EXPECT_EQ(level.box.messageLines.size(), 2u);
    // Bloom uses follow the glare switch.
    level.post("Glare:Bloom", {});
    // Each Glare:Bloom adds a use of built-in feature 0 and each Glare:Off removes one, so two
    // Blooms and one Off leave one use, and the second Off leaves none.
    EXPECT_TRUE(level.box.isFeatureInUse(0));
    level.post("Glare:Bloom", {});
    level.post("Glare:Off", {});
    EXPECT_TRUE(level.box.isFeatureInUse(0));
    level.post("Glare:Off", {});
    EXPECT_FALSE(level.box.isFeatureInUse(0));

    // Values without the words an observer reads change nothing.
    level.post("game:invincible", {0});
    level.run();
    ASSERT_TRUE(level.dash.isVulnerable());
    level.post("game:invincible", {});
    level.post("system:gamelevel", {});
    level.post("system:framerate", {});
    level.post("system:framedrops", {});
    level.post("input:touch", {1, 0, 0});
    // This touch has seven words but, like the shorter posts, changes nothing.
    level.post("input:touch", {1, 0, 0, 0, 600 * 4096, 0, 0});
    EXPECT_TRUE(level.dash.isVulnerable());
    EXPECT_EQ(level.dash.getLevel(), 203);
    EXPECT_FLOAT_EQ(level.dash.shownFramerate, 42.5f);
    EXPECT_EQ(level.dl.drops, 0);
    EXPECT_EQ(level.dash.scaleIndex, 0);
}

// A level made again after a skip is told the level it starts at; the dial
// shows that level's first sub-level until the script posts one. A name
// that is not a level's leaves the dial as it was, and says so.
TEST(DashboardLogic, TheLevelASkipNamesIsShownUntilTheScriptPostsOne) {
    const struct {
        const char* name;
        const char* value;  // null: no value
        int shown;
        bool logged;
    } cases[] = {
        {"level 3", "level-300", 300, false},   {"level 6", "level-600", 600, false},
        {"no value", nullptr, 0, false},        {"no number", "level-", 0, true},
        {"trailing text", "level-3x", 0, true}, {"a sign", "level--300", 0, true},
        {"zero", "level-0", 0, true},           {"too large", "level-100000", 0, true},
        {"other name", "stage-300", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Level level("<DashboardLogic name='dl' graphics='hud'/>");
        kvtest::StderrCapture capture;
        // The value is set only when the case has one, so the "no value" case posts an empty value
        // and logs nothing.
        MessageValue& v = level.board()->post(String("game:goto-level"));
        if (c.value) v.setString(String(c.value));
        level.settle();
        std::string log = capture.text();
        EXPECT_TRUE(level.dash.tampered);
        // A well-formed level-N shows N; any rejected name leaves 0 and logs the game:goto-level
        // line.
        EXPECT_EQ(level.dash.getLevel(), c.shown);
        EXPECT_EQ(c.logged, log.find("dl: game:goto-level") != std::string::npos) << log;
        // The script's first sub-level takes over.
        level.post("system:gamelevel", {400});
        EXPECT_EQ(level.dash.getLevel(), 400);
    }
    // A dashboard that has a level keeps it.
    Level level("<DashboardLogic name='dl' graphics='hud'/>");
    level.post("system:gamelevel", {102});
    // The skip's level applies only to a dashboard that has no level yet.
    level.board()->post(String("game:goto-level")).setString(String("level-300"));
    level.settle();
    EXPECT_EQ(level.dash.getLevel(), 102);
}

TEST(DashboardLogic, TouchesReachThePlayerAndTheScaleCorner) {
    Level level("<DashboardLogic name='dl' graphics='hud'/>");
    const int W = 800, H = 600;
    RenderInfo info;
    info.setScreen(W, H, 1);
    {
        kvtest::StderrCapture quiet;
        // The player's buttons are placed for an 800 by 600 screen, and layout's log is dropped.
        level.dash.layout(info);
    }
    level.run();
    ASSERT_EQ(level.dash.player->buttons.size(), 1u);
    const DashPlayer::Button& b = *level.dash.player->buttons[0];
    // The button's centre in the universe's touch units: pixels, y from the
    // top.
    float nx = b.x + b.w / 2, ny = b.y + b.h / 2;
    // The centre goes from the -1..1 range to pixels with y flipped, so a centre at (0, 0) would
    // land at (400, 300).
    float px = (nx + 1.0f) / 2.0f * W, py = H - (ny + 1.0f) / 2.0f * H;
    // A touch is posted as the phase, then x, y, width and height as floats, then two ints, and is
    // settled at once.
    auto touch = [&](int phase, float x, float y) {
        MessageValue& v = level.board()->post(String("input:touch"));
        v.appendInt(phase);
        for (float f : {x, y, float(W), float(H)}) v.appendFloat(f);
        v.appendInt(1);
        v.appendInt(0);
        level.settle();
    };
    // Phase 0, a press, posts nothing; phase 1, the release, runs the button's pause action.
    touch(0, px, py);
    EXPECT_EQ(level.take({"ctl:enableclock"}), Posts());
    touch(1, px, py);
    EXPECT_EQ(level.take({"ctl:enableclock"}), Posts{"ctl:enableclock 0"});

    // A release in the upper-left quarter toggles the scale, at most once
    // per 0.35 s; a press there does not.
    touch(0, 100, 100);
    EXPECT_EQ(level.dash.scaleIndex, 0);
    touch(1, 100, 100);
    EXPECT_EQ(level.dash.scaleIndex, 1);
    // A second release straight away falls within 0.35 s and is ignored.
    touch(1, 100, 100);
    EXPECT_EQ(level.dash.scaleIndex, 1);
    level.dash.animate(0.4f);
    // After 0.4 s the gap has passed, but (700, 100) is in the upper-right quarter, so nothing
    // toggles.
    touch(1, 700, 100);
    EXPECT_EQ(level.dash.scaleIndex, 1);
    touch(1, 100, 100);
    EXPECT_EQ(level.dash.scaleIndex, 0);
    // The top-right corner restarts the logo's letters.
    level.dash.animate(1.0f);
    // Unlike the scale corner, a press at (790, 10) is enough here, and it sets the logo start
    // time to the dashboard's clock.
    touch(0, 790, 10);
    EXPECT_FLOAT_EQ(level.dash.logoStartTime, float(level.dash.clock));
}

}  // namespace
