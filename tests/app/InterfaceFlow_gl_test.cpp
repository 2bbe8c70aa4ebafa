// The shipped interface flow through the universe: the package's interface
// documents over a level of two sub-levels. The menu waits; one key press
// (down and up) starts one run; the result shows the score page, where
// Enter sends one submission and Left returns to the menu; a touch on the
// run button starts a run; a row's device page opens with its decimal id.
// The game over stays in view a while before the score page; the playback
// bar's skips and restart load the level again in a run, the dial showing
// the level being loaded meanwhile; through the package's own level script,
// a skip to a level that stands on the terrain starts at its first
// sub-level.
#include <gtest/gtest.h>

#include <algorithm>

#include "DashPlayer.h"
#include "Dashboard.h"
#include "InterfaceRig.h"
#include "graphics/ShadowMap.h"

using namespace kvtest;

namespace {

class InterfaceFlow : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        startInterface();
    }
    void press(const char* key) {
        universe->key(false, key);
        update();
        universe->key(true, key);
        update();
    }
    size_t count(const char* name) const { return ui.named(name).size(); }
    bool visible(const char* object) {
        QuadGraphics* g = page(object);
        return g && g->visible;
    }
    // Plays until the level's game over reaches the interface.
    void playToGameOver() {
        for (int i = 0; i < 120 && count("system:result") == 0; ++i) frames(1);
        ASSERT_EQ(count("system:result"), 1u);
    }
    // The same, then until the score page has come in after the game over.
    void playToResult() {
        playToGameOver();
        for (int i = 0; i < 600 && !visible("Scores"); ++i) frames(1);
        frames(2);
    }
    // A press and release on the level's playback bar, on its button of
    // that name.
    void pressPlayerButton(const char* name) {
        ASSERT_TRUE(universe->world);
        auto* dash = dynamic_cast<Dashboard*>(universe->world->graphics->findGraphics(String("Dashboard")));
        ASSERT_TRUE(dash && dash->player);
        const DashPlayer::Button* button = nullptr;
        for (const RefPtr<DashPlayer::Button>& b : dash->player->buttons)
            if (b->name == name) button = b.get();
        ASSERT_TRUE(button) << name;
        // The button's centre in clip units, as host pixels from the bottom.
        float x = (button->x + button->w / 2 + 1.0f) / 2.0f * float(Width);
        float y = (button->y + button->h / 2 + 1.0f) / 2.0f * float(Height);
        universe->touch(0, 1, 0, x, y);
        frames(1);
        universe->touch(1, 1, 0, x, y);
        frames(1);
    }
    // Starts a run from the menu and plays until its first sub-level.
    void startARun() {
        press("PerformAction");
        for (int i = 0; i < 120 && !ui.has("system:gamelevel=100"); ++i) frames(1);
        ASSERT_TRUE(ui.has("system:gamelevel=100"));
    }
    // The digits the level's dial draws ("0 10 4 " reads 4-0), or "" while
    // it shows none.
    std::string dialDigits() {
        auto* dash = dynamic_cast<Dashboard*>(universe->world->graphics->findGraphics(String("Dashboard")));
        if (!dash) return "no dashboard";
        if (dash->state < 3) return "";
        Dashboard::GlyphDraw g[6];
        int n = dash->levelDigitDraws(g);
        std::string shown;
        for (int k = 0; k < n; ++k)
            if (g[k].alpha > 0.0f) shown += std::to_string(g[k].glyph) + " ";
        return shown;
    }
    // The interface's messages of that name since the level was made again.
    std::vector<std::string> sinceTheReload(const std::string& name) const {
        std::vector<std::string> out;
        auto reload = std::find(ui.lines.rbegin(), ui.lines.rend(), "ui:reload-game");
        for (auto line = reload.base(); line != ui.lines.end(); ++line)
            if (line->compare(0, name.size() + 1, name + "=") == 0 || *line == name) out.push_back(*line);
        return out;
    }
    // The sub-levels the interface heard of since then (the universe's -1
    // for a new level left out).
    std::vector<std::string> subLevelsSinceTheReload() const {
        std::vector<std::string> out = sinceTheReload("system:gamelevel");
        out.erase(std::remove(out.begin(), out.end(), "system:gamelevel=-1"), out.end());
        return out;
    }
    // Presses the playback bar's buttons one after the other (each before
    // the bubble of the last fades), then plays on until the level made
    // again posts its first sub-level and half a second more. Every frame
    // from the reload (until then the old level's dial stays) reads that
    // level's "major-0" on the dial and nothing else, and the new level's
    // script posts no other sub-level before it. Returns the frames the
    // dial was drawn before the script posted it.
    int skipAndWatchTheDial(std::vector<const char*> buttons, int subLevel) {
        const std::string posted = "system:gamelevel=" + std::to_string(subLevel);
        const std::string digits = "0 10 " + std::to_string(subLevel / 100) + " ";
        ui.clear();
        for (const char* button : buttons) pressPlayerButton(button);
        int drawn = 0, after = 0;
        for (int i = 0; i < 900 && after < 30; ++i) {
            frames(1);
            if (count("ui:reload-game") == 0) continue;
            const std::vector<std::string> levels = subLevelsSinceTheReload();
            if (!levels.empty()) {
                EXPECT_EQ(levels.front(), posted) << "frame " << i;
                if (levels.front() != posted) return drawn;
                ++after;
            }
            const std::string shown = dialDigits();
            if (shown.empty()) continue;
            EXPECT_EQ(shown, digits) << "frame " << i;
            if (shown != digits) return drawn;
            if (levels.empty()) ++drawn;
        }
        EXPECT_TRUE(ui.has(posted)) << ::testing::PrintToString(ui.named("system:gamelevel"));
        return drawn;
    }
};

// A level whose script starts the sub-level the universe asks for (its
// first, 100, unless 200 is asked for) under the package's HUD, whose
// playback bar knows the package's levels.
const char* const kTwoLevelsUnderTheHud =
    "<Scene><KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
    "<State name=\"idle\"><On event=\"ui:run\" emit=\"dashboard:fadein;run:${game:goto-level}\"/>"
    "<On event=\"run:\" goto=\"one\"/><On event=\"run:level-100\" goto=\"one\"/>"
    "<On event=\"run:level-200\" goto=\"two\"/></State>"
    "<State name=\"one\"><OnEnter emit=\"system:gamelevel,100\"/></State>"
    "<State name=\"two\"><OnEnter emit=\"system:gamelevel,200\"/></State>"
    "</StateMachine>"
    "<ObjectList name=\"hud\" file=\"hud.xml\"/>"
    "<DashboardLogic name=\"DashboardLogic\" graphics=\"Dashboard\" gameoverLimit=\"1000\"/>"
    "</KoruvantLevel></Scene>";

class PlaybackBarFlow : public InterfaceFlow {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        startInterface("", kTwoLevelsUnderTheHud);
    }
};

// The same, where level 2 waits for its setup first (as the shipped
// planet's does): for seconds after the reload no sub-level is posted.
const char* const kSecondLevelWithASetup =
    "<Scene><KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
    "<State name=\"idle\"><On event=\"ui:run\" emit=\"dashboard:fadein;run:${game:goto-level}\"/>"
    "<On event=\"run:\" goto=\"one\"/><On event=\"run:level-100\" goto=\"one\"/>"
    "<On event=\"run:level-200\" goto=\"two-setup\"/></State>"
    "<State name=\"one\"><OnEnter emit=\"system:gamelevel,100\"/></State>"
    "<State name=\"two-setup\"><OnEnter goto=\"two\" delay=\"3\"/></State>"
    "<State name=\"two\"><OnEnter emit=\"system:gamelevel,200\"/></State>"
    "</StateMachine>"
    "<ObjectList name=\"hud\" file=\"hud.xml\"/>"
    "<DashboardLogic name=\"DashboardLogic\" graphics=\"Dashboard\" gameoverLimit=\"1000\"/>"
    "</KoruvantLevel></Scene>";

class LevelSetupFlow : public InterfaceFlow {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        startInterface("", kSecondLevelWithASetup);
    }
};

// The package's own level script under its HUD and banner, with stand-ins
// for the terrain (every terrain level asked for stands three seconds
// later) and for its shadow map, which the script switches.
const char* const kShippedScriptUnderTheHud =
    "<Scene><KoruvantLevel><Include file=\"levels.xml\"/>"
    "<ObjectList name=\"hud\" file=\"hud.xml\"/>"
    "<DashboardLogic name=\"DashboardLogic\" graphics=\"Dashboard\" gameoverLimit=\"1000\"/>"
    "<AnnouncerLogic name=\"Announcer\" target=\"Announcer\"/>"
    "<ObjectList name=\"TerrainGraphics\" file=\"terrain_standin.xml\"/>"
    "<ShadowLogic name=\"TerrainShadowLogic\" target=\"TerrainShadow\"/>"
    "<MsgForwarder name=\"TerrainStandIn\" rx=\"FractalTerrain:SetGeoLevelForResult\" "
    "tx=\"FractalTerrain:AtNewLevel\" delay=\"3\"/>"
    "</KoruvantLevel></Scene>";

class ShippedLevelSetupFlow : public InterfaceFlow {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        startInterface("", kShippedScriptUnderTheHud,
                       {{"scenes/terrain_standin.xml",
                         "<Graphics><ShadowMap name=\"TerrainShadow\" type=\"color\" dim=\"16\"/></Graphics>"}});
    }
    bool shadowsOn() {
        auto* map = dynamic_cast<ShadowMap*>(universe->world->graphics->findGraphics(String("TerrainShadow")));
        return map && map->isActive();
    }
};

TEST_F(InterfaceFlow, TheMenuWaitsAndOneKeyPressStartsOneRun) {
    frames(30);
    EXPECT_EQ(count("ui:load-game"), 0u);
    EXPECT_TRUE(visible("Menu"));
    EXPECT_FALSE(visible("Scores"));
    press("PerformAction");
    frames(3);
    EXPECT_EQ(count("ui:load-game"), 1u);
    EXPECT_EQ(count("ui:start-running"), 1u);
    // The menu slides out over the level, then hides.
    for (int i = 0; i < 60 && visible("Menu"); ++i) frames(1);
    EXPECT_EQ(count("ui:menu-hidden"), 1u);
    EXPECT_FALSE(visible("Menu"));
    EXPECT_FALSE(visible("MenuText"));
    playToResult();
    EXPECT_EQ(count("ui:load-game"), 1u);
    EXPECT_TRUE(ui.has("system:result=101"));
    EXPECT_TRUE(visible("Scores"));
    EXPECT_TRUE(visible("ScoresText"));
    EXPECT_FALSE(visible("Menu"));

    // Enter on the score page: one submission for the press.
    press("PerformAction");
    frames(2);
    EXPECT_EQ(http().posts.size(), 1u);
    EXPECT_EQ(count("ui:load-game"), 1u);

    // Left: back to the menu, which waits again.
    press("Left");
    frames(10);
    EXPECT_TRUE(visible("Menu"));
    EXPECT_FALSE(visible("Scores"));
    EXPECT_EQ(count("ui:load-game"), 1u);
    EXPECT_EQ(http().posts.size(), 1u);
}

// At the game over the result is stored at once, while the level's "GAME
// OVER" stays in view: the score page comes in only seconds later. Left
// during that time goes to the menu at once.
TEST_F(InterfaceFlow, TheGameOverStaysInViewBeforeTheScorePage) {
    press("PerformAction");
    playToGameOver();
    EXPECT_TRUE(ui.has("system:result=101"));
    EXPECT_EQ(count("ui:stop-running"), 1u);
    // Four seconds of frames: no page over the level.
    frames(240);
    EXPECT_EQ(count("ui:show-scores"), 0u);
    EXPECT_FALSE(visible("ScoresFrame"));
    EXPECT_FALSE(visible("Scores"));
    EXPECT_FALSE(visible("Menu"));
    // Then it comes.
    for (int i = 0; i < 180 && !visible("Scores"); ++i) frames(1);
    EXPECT_TRUE(visible("Scores"));
    EXPECT_TRUE(visible("ScoresFrame"));
    EXPECT_EQ(count("ui:show-scores"), 1u);

    press("Left");
    frames(3);
    ASSERT_TRUE(visible("Menu"));
    ui.clear();
    press("PerformAction");
    // Once the menu has slid out (the test's run is shorter than that).
    for (int i = 0; i < 120 && count("ui:menu-hidden") == 0; ++i) frames(1);
    playToGameOver();
    press("Left");
    frames(3);
    EXPECT_TRUE(visible("Menu"));
    EXPECT_EQ(count("ui:show-scores"), 0u);
    // The page's delayed entrance does not come after the menu.
    frames(400);
    EXPECT_TRUE(visible("Menu"));
    EXPECT_FALSE(visible("Scores"));
}

// The playback bar's skips and restart in a run: each loads the level again
// and the run goes on at the level asked for (the next or the previous
// whole level, or the first sub-level for a restart).
TEST_F(PlaybackBarFlow, SkipsAndRestartsTheRun) {
    ASSERT_NO_FATAL_FAILURE(startARun());
    const struct {
        const char* name;
        const char* button;
        const char* level;
        const char* init;
    } steps[] = {
        {"next from level 1", "next", "system:gamelevel=200", "game:init-level=goto-init"},
        {"previous from level 2", "previous", "system:gamelevel=100", "game:init-level=goto-init"},
        {"next again", "next", "system:gamelevel=200", "game:init-level=goto-init"},
        {"restart", "return", "system:gamelevel=100", "game:init-level=normal-init"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The bar takes touches once the HUD has faded in.
        frames(200);
        ui.clear();
        pressPlayerButton(step.button);
        for (int i = 0; i < 600 && !ui.has(step.level); ++i) frames(1);
        EXPECT_TRUE(ui.has(step.level)) << ::testing::PrintToString(ui.named("system:gamelevel"));
        EXPECT_EQ(count("ui:reload-game"), 1u);
        const Message* init = universe->world->logic->getMessageBoard()->read("game:init-level");
        EXPECT_EQ(init ? BoardRecorder::describe(init) : std::string(), step.init);
        EXPECT_TRUE(universe->run.running());
        EXPECT_EQ(count("system:result"), 0u);
    }
}

// While a level loads again after a skip or a restart, the dial shows the
// level being loaded from its first drawn frame, also through a setup that
// posts no sub-level for seconds: never the fresh dashboard's "0-0".
TEST_F(LevelSetupFlow, TheDialShowsTheLevelBeingLoaded) {
    ASSERT_NO_FATAL_FAILURE(startARun());
    const struct {
        const char* name;
        const char* button;
        int level;
    } steps[] = {
        {"next into the setup", "next", 200},
        {"previous", "previous", 100},
        {"next again", "next", 200},
        {"restart", "return", 100},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        frames(200);
        const int drawn = skipAndWatchTheDial({step.button}, step.level);
        if (HasFailure()) return;
        // The skip into the setup shows the dial for seconds before the
        // script's sub-level.
        if (step.level == 200) {
            EXPECT_GT(drawn, 60);
        }
    }
}

// A game over while the level made at a skip still sets up (its script has
// posted no sub-level yet) scores the level being loaded, the sub-level its
// dial shows: the result is stored and heard like any other.
TEST_F(LevelSetupFlow, AGameOverDuringTheSetupScoresTheLevelBeingLoaded) {
    std::vector<std::string> heard;
    universe->setResultListener([&heard](const RunResult& r) {
        std::string line = r.score.c_str();
        for (const RunResult::SubLevel& s : r.subLevels) line += std::string(" ") + s.level.c_str();
        heard.push_back(line);
    });
    ASSERT_NO_FATAL_FAILURE(startARun());
    frames(200);
    ui.clear();
    pressPlayerButton("next");
    for (int i = 0; i < 600 && (count("ui:reload-game") == 0 || dialDigits() != "0 10 2 "); ++i) frames(1);
    ASSERT_EQ(dialDigits(), "0 10 2 ");
    ASSERT_TRUE(subLevelsSinceTheReload().empty());
    // The frames the host dropped reach the game over limit.
    universe->reportFrameDrops(1000);
    // The interface's result reads the -1 of a level just made; the
    // universe posts the sub-level being loaded in its place.
    for (int i = 0; i < 120 && !ui.has("system:result=200"); ++i) frames(1);
    EXPECT_EQ(ui.named("system:result"), (std::vector<std::string>{"system:result=-1", "system:result=200"}));
    EXPECT_EQ(heard, std::vector<std::string>{"2-0 2-0"});
    EXPECT_NE(settingsFile().find("score_last=2-0"), std::string::npos) << settingsFile();
    EXPECT_EQ(dialDigits(), "0 10 2 ");
    universe->setResultListener(nullptr);
}

// The same through the package's own level script, whose levels 5 and 6
// stand on the terrain at its last level: a skip there raises the terrain
// first (a stand-in answers each terrain level three seconds after it is
// asked for) and starts the level at its first sub-level, under its own
// banner and with the terrain's shadows on, never playing the terrain
// level again nor sounding a level completed.
TEST_F(ShippedLevelSetupFlow, ASkipToALevelOnTheTerrainStartsAtItsFirstSubLevel) {
    ASSERT_NO_FATAL_FAILURE(startARun());
    const struct {
        const char* name;
        std::vector<const char*> buttons;
        int level;
        int playTo;  // the sub-level played to before the next row, or 0
    } steps[] = {
        {"next four times from 1-0", {"next", "next", "next", "next"}, 500, 501},
        {"previous from 5-1", {"previous"}, 500, 0},
        {"next into level 6", {"next"}, 600, 0},
        {"previous from 6-0", {"previous"}, 500, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        frames(200);
        const int drawn = skipAndWatchTheDial(step.buttons, step.level);
        if (HasFailure()) return;
        // The terrain's setup shows the dial for seconds first.
        EXPECT_GT(drawn, 60);
        const std::string banner = "Announcer:Show=Level " + std::to_string(step.level / 100);
        for (int i = 0; i < 60 && level.named("Announcer:Show").empty(); ++i) frames(1);
        EXPECT_EQ(level.named("Announcer:Show"), std::vector<std::string>{banner});
        // The terrain's shadows, which a played run switches on at 4-4.
        EXPECT_TRUE(shadowsOn());
        // No level was completed: the level-complete arpeggio stays silent.
        EXPECT_TRUE(sinceTheReload("sfx:levelcomplete").empty());
        const std::string next = "system:gamelevel=" + std::to_string(step.playTo);
        for (int i = 0; step.playTo && i < 1200 && !level.has(next); ++i) frames(1);
        if (step.playTo) {
            ASSERT_TRUE(level.has(next));
        }
    }
}

TEST_F(InterfaceFlow, ATouchOnTheRunButtonStartsARun) {
    // The menu takes touches once it has slid in and faded in whole.
    frames(45);
    QuadGraphics* menu = page("Menu");
    ASSERT_TRUE(menu);
    Vec2f p, s;
    ASSERT_TRUE(menu->findOutlet(String("runButton"), p, s));
    // Layout units are screen widths on both axes, y from the top; the host
    // counts pixels from the bottom.
    float x = (p.x + 0.5f * s.x) * float(Width), y = float(Height) - (p.y + 0.5f * s.y) * float(Width);
    universe->touch(0, 1, 0, x, y);
    update();
    EXPECT_EQ(count("ui:load-game"), 0u);
    universe->touch(1, 1, 0, x, y);
    frames(3);
    EXPECT_EQ(count("ui:focus-runButton"), 1u);
    EXPECT_EQ(count("ui:run-button"), 1u);
    EXPECT_EQ(count("ui:load-game"), 1u);
}

TEST_F(InterfaceFlow, ARowTouchOpensTheDevicePageWithItsDecimalId) {
    post("ui:open-device,42");
    frames(2);
    EXPECT_EQ(http().opened, (std::vector<std::string>{"https://scores.example/device/42"}));
    post("ui:open-device,-1");
    frames(2);
    EXPECT_EQ(http().opened.size(), 1u);
}

}  // namespace
