// The universe on a real context: construction and loading, the level's
// life, every handler of the bridge between the two boards, the frame's
// clocks and speed factors, the run trace, the stored scores, the host's
// input, and the score server's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"
#include "UniverseRig.h"
#include "core/PropertyTable.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "platform/linux/LinuxSystemSettings.h"

namespace {

using kvtest::HostServices;
using kvtest::StderrCapture;

std::string property(System* system, const char* name) { return propertyValue(*system->getVariables(), name).c_str(); }

// The current message of name on a board, described; "" when none came.
std::string current(MessageBoard* board, const char* name) {
    const Message* m = board->read(name);
    return m ? kvtest::BoardRecorder::describe(m) : std::string();
}

std::vector<std::string> traceNames(const RunTrace& trace) {
    std::vector<std::string> out;
    for (const RunTraceEvent& e : trace) out.push_back(std::string(e.name.c_str()) + ":" + e.value.c_str());
    return out;
}

class Universe : public kvtest::UniverseRig {
protected:
    // A level loaded and its first frame done.
    void startWithLevel(const HostServices& services = HostServices()) {
        start(services);
        post("ui:load-game");
        update();
    }
    void startRun() {
        post("ui:start-running");
        update();
    }
};

TEST_F(Universe, ConstructionPublishesGLFactsAndStoredSettings) {
    settings = "score_best=4512\nscore_last=\nlast_submit_id=run 7\n";
    HostServices services;
    services.audio = true;
    start(services);
    EXPECT_EQ(property(system, "device.gl.simple_version").compare(0, 7, "OpenGL "), 0);
    EXPECT_FALSE(property(system, "device.gl.version").empty());
    EXPECT_EQ(property(system, "device_gpu"), property(system, "device.gl.renderer"));
    // A stored score is published in the score form, messages carry the
    // stored text; an empty one is not published.
    EXPECT_EQ(property(system, "score_best"), "45-12");
    EXPECT_EQ(property(system, "last_submit_id"), "run 7");
    update();
    EXPECT_EQ(ui.named("setting:score_best"), std::vector<std::string>({"setting:score_best=4512"}));
    EXPECT_EQ(ui.named("setting:last_submit_id"), std::vector<std::string>({"setting:last_submit_id=run 7"}));
    EXPECT_TRUE(ui.named("setting:score_last").empty());
    auto* audio = static_cast<kvtest::RecordingAudio*>(system->audio.get());
    EXPECT_EQ(audio->calls(), std::vector<std::string>({"start"}));
    EXPECT_EQ(audio->updates, 1);
    RefPtr<AudioSystem> keep = system->audio;
    universe.reset();
    EXPECT_EQ(audio->calls(), std::vector<std::string>({"start", "stop"}));
}

TEST_F(Universe, MainPackageGivesBuildPropertiesAndEmptyServerAddresses) {
    startOnMainPackage();
    EXPECT_FALSE(property(system, "version").empty());
    EXPECT_FALSE(property(system, "build.tag").empty());
    EXPECT_EQ(property(system, "build.fingerprint").compare(0, 15, "koruvant/linux/"), 0);
    EXPECT_EQ(property(system, "device.display_model"), property(system, "device.pretty_model"));
    // The four addresses are there, empty unless a deployment build set
    // them.
    StderrCapture log;
    for (const char* key : {"url_koruvant_submit", "url_koruvant_run", "url_koruvant", "url_koruvant_device"})
        EXPECT_EQ(std::string(system->getString(key).c_str()).find('{'), std::string::npos) << key;
    EXPECT_EQ(log.text(), "");
}

TEST_F(Universe, MainPackageRunsToItsResultThenSubmitsOrRunsAgain) {
    startOnMainPackage();
    // The interface waits at its menu for the trigger an unattended host
    // posts.
    post("ui:run-trigger");
    // Invincible, at coarse steps: the level plays its script to the end,
    // where game:kill ends the run through the dashboard's logic. The
    // planet's setup wait passes by its fallback. The terrain's jobs run on
    // its worker while frames go on; frames here are cheap, so the bound is
    // in frames enough for the slowest build.
    int frames = 0;
    while (!universe->world && frames < 100) {
        update(0.25f);
        ++frames;
    }
    postFromLevel("game:invincible,1");
    // The planet's, the terrain's and the meadow's jobs run on their workers
    // in wall time while frames go on: on a fast build frames are many per
    // job, so the wait is bounded by wall time, not frames. Each frame is a
    // millisecond apart, which gives the workers the machine, and only the
    // lines a frame added are looked at.
    kvtest::WallClock clock;
    bool result = false;
    for (size_t seen = 0; !result && clock.seconds() < kvtest::kWholeRunSeconds; ++frames) {
        update(1.0f);
        for (; seen < ui.lines.size() && !result; ++seen) result = ui.lines[seen] == "system:result=604";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(result) << frames << " frames, " << clock.seconds() << " s\n"
                        << ::testing::PrintToString(ui.named("system:gamelevel"));
    std::vector<std::string> levels = {"system:gamelevel=-1"};
    for (int level = 100; level <= 109; ++level) levels.push_back("system:gamelevel=" + std::to_string(level));
    for (int level = 200; level <= 205; ++level) levels.push_back("system:gamelevel=" + std::to_string(level));
    for (int level = 300; level <= 304; ++level) levels.push_back("system:gamelevel=" + std::to_string(level));
    for (int level = 400; level <= 405; ++level) levels.push_back("system:gamelevel=" + std::to_string(level));
    for (int level = 500; level <= 508; ++level) levels.push_back("system:gamelevel=" + std::to_string(level));
    for (int level = 600; level <= 604; ++level) levels.push_back("system:gamelevel=" + std::to_string(level));
    EXPECT_EQ(ui.named("system:gamelevel"), levels);
    EXPECT_TRUE(ui.has("sfx:levelcomplete"));
    EXPECT_TRUE(ui.has("sfx:gameover"));
    EXPECT_FALSE(universe->run.running());
    EXPECT_EQ(universe->settings->get("score_last"), "6-4");

    // The score page comes in a few seconds after the game over.
    for (int i = 0; i < 30 && !ui.has("ui:show-scores"); ++i) update(1.0f);
    ASSERT_TRUE(ui.has("ui:show-scores"));
    universe->key(false, "PerformAction");
    update();
    EXPECT_TRUE(ui.has("system:submit=604"));
    EXPECT_EQ(universe->run.trace().last().name, "submit");
    EXPECT_EQ(universe->run.trace().last().value, "604");

    // Back to the menu, then the trigger again: a new level replaces the
    // old one and a new run starts. A mark left on the finished level's
    // board is gone from the new one, and the new level starts from its
    // first messages.
    postFromLevel("test:finished-level");
    update();
    ASSERT_TRUE(levelBoard()->peek("test:finished-level"));
    ui.clear();
    universe->key(false, "Left");
    update();
    // At the menu the finished level stays loaded.
    EXPECT_TRUE(levelBoard()->peek("test:finished-level"));
    post("ui:run-trigger");
    update();
    update();
    ASSERT_TRUE(levelBoard());
    EXPECT_FALSE(levelBoard()->peek("test:finished-level"));
    EXPECT_EQ(current(levelBoard(), "game:init-level"), "game:init-level=normal-init");
    // The rig's level recorder follows the new board.
    EXPECT_FALSE(level.lines.empty());
    EXPECT_FALSE(level.has("test:finished-level"));
    EXPECT_TRUE(ui.has("ui:load-game"));
    EXPECT_TRUE(ui.has("ui:game-loaded"));
    EXPECT_TRUE(universe->run.running());
    std::vector<std::string> trace = traceNames(universe->run.trace());
    EXPECT_NE(std::find(trace.begin(), trace.end(), "start:"), trace.end());
    EXPECT_EQ(std::find(trace.begin(), trace.end(), "submit:604"), trace.end());
}

// A requested level reloads the level with game:goto-level; the script's
// idle state then starts that level's first state, whose setup comes first.
TEST_F(Universe, MainPackageStartsTheRequestedLevel) {
    if (kvtest::EglFixture::variant() != "core45") GTEST_SKIP() << "played on core45 only";
    startOnMainPackage();
    // The interface waits at its menu for the trigger an unattended host
    // posts.
    post("ui:run-trigger");
    int frames = 0;
    while (!universe->world && frames < 100) {
        update(0.25f);
        ++frames;
    }
    // The run ends; back at the menu, the next run loads the level again.
    postFromLevel("game:request-goto-level,'level-200'");
    postFromLevel("game:gameover");
    update();
    update();
    ui.clear();
    post("ui:menu");
    update();
    post("ui:run-trigger");
    update();
    update();
    ASSERT_TRUE(ui.has("ui:game-loaded-skip-intro"));
    postFromLevel("game:invincible,1");
    while (!ui.has("system:gamelevel=200") && frames < 400) {
        update(0.25f);
        ++frames;
    }
    ASSERT_TRUE(ui.has("system:gamelevel=200")) << ::testing::PrintToString(ui.named("system:gamelevel"));
    EXPECT_EQ(ui.named("system:gamelevel"), std::vector<std::string>({"system:gamelevel=-1", "system:gamelevel=200"}));
}

TEST_F(Universe, WithoutAudioFromTheSystemItMakesItsOwn) {
    start();
    EXPECT_TRUE(universe->audio);
    EXPECT_FALSE(system->audio);
    // The host's door makes the same universe.
    LinuxSystemSources sources;
    sources.settingsPath = (dir.path() + "/other").c_str();
    std::unique_ptr<KoruvantUniverse> made(KoruvantUniverse::create(new LinuxSystem(sources)));
    auto* impl = dynamic_cast<KoruvantUniverseImpl*>(made.get());
    ASSERT_TRUE(impl);
    EXPECT_TRUE(impl->audio);
    made->update(0.01f);
}

TEST_F(Universe, InterfaceLoadsFontsThroughTheTextServiceAndItsThreeDocuments) {
    defaultFiles();
    files[1].second = "<Logic><StateMachine name=\"menu\"/></Logic>";
    HostServices services;
    services.text = true;
    start(services);
    EXPECT_EQ(kvtest::RigSystem::fontsLoaded,
              std::vector<std::string>({"common:res/tovi.ttf", "common:res/SourceSansPro-Regular.otf",
                                        "common:res/SourceSansPro-Bold.otf", "common:res/SourceSansPro-It.otf"}));
    ASSERT_EQ(universe->logicLoader->files.size(), 1u);
    EXPECT_EQ(universe->logicLoader->files[0]->objects.size(), 1u);
    EXPECT_EQ(universe->graphicsLoader->files.size(), 1u);
    EXPECT_EQ(universe->soundLoader->files.size(), 1u);
    EXPECT_TRUE(universe->fxBuffer->active);

    // Without a text service: one log line, the documents still load.
    universe.reset();
    StderrCapture log;
    start();
    std::string text = log.text();
    EXPECT_NE(text.find("Cannot load fonts! No renderer registered..."), std::string::npos) << text;
    EXPECT_EQ(text.find("Cannot load fonts", text.find("Cannot load fonts") + 1), std::string::npos);
    EXPECT_EQ(universe->logicLoader->files.size(), 1u);
}

TEST_F(Universe, LoadGameMakesTheLevelAndTellsBothSides) {
    startWithLevel();
    ASSERT_TRUE(universe->world);
    EXPECT_EQ(current(levelBoard(), "game:invincible"), "game:invincible=0");
    EXPECT_EQ(levelBoard()->read("game:invincible")->value.type, uint32_t(MessageValue::UInt));
    EXPECT_EQ(current(levelBoard(), "game:init-level"), "game:init-level=normal-init");
    EXPECT_TRUE(ui.has("system:gamelevel=-1"));
    EXPECT_TRUE(ui.has("ui:game-loaded"));
    // The level's "game:invincible" reaches the interface twice, a frame later.
    EXPECT_TRUE(ui.named("game:invincible").empty());
    update();
    EXPECT_EQ(ui.named("game:invincible"), std::vector<std::string>({"game:invincible=0", "game:invincible=0"}));
    // "system:gamelevel" -1 traces nothing.
    EXPECT_TRUE(universe->run.trace().size() == 2u);
}

TEST_F(Universe, RequestedLevelIsUsedByTheNextReloadOnly) {
    startWithLevel();
    postFromLevel("game:request-goto-level,'level-3'");
    update();
    EXPECT_EQ(universe->requestedLevel, "level-3");
    ui.clear();
    post("ui:reload-game");
    update();
    EXPECT_EQ(current(levelBoard(), "game:goto-level"), "game:goto-level=level-3");
    EXPECT_EQ(current(levelBoard(), "game:init-level"), "game:init-level=goto-init");
    EXPECT_TRUE(ui.has("ui:game-loaded-skip-intro"));
    EXPECT_TRUE(universe->requestedLevel.isEmpty());
    ui.clear();
    post("ui:reload-game");
    update();
    EXPECT_EQ(current(levelBoard(), "game:init-level"), "game:init-level=normal-init");
    EXPECT_EQ(levelBoard()->read("game:goto-level"), nullptr);
    EXPECT_TRUE(ui.has("ui:game-loaded"));
}

// Events posted for the level before one exists (the host's switches are
// posted at start, before the run loads the level) reach the first level
// made, after its own first messages, so that they override them; a later
// level does not get them again.
TEST_F(Universe, EventsPostedBeforeTheLevelReachTheFirstLevelMade) {
    start();
    universe->postEvent("game:invincible,1", true);
    universe->postEvent("test:mark,7", true);
    post("ui:load-game");
    update();
    ASSERT_TRUE(universe->world);
    EXPECT_EQ(current(levelBoard(), "game:invincible"), "game:invincible=1");
    EXPECT_EQ(current(levelBoard(), "test:mark"), "test:mark=7");
    update();
    // The interface's copy of the posted event; then from the level the
    // universe's own value first and the posted one after it, each relayed.
    EXPECT_EQ(ui.named("game:invincible"),
              std::vector<std::string>({"game:invincible=1", "game:invincible=0", "game:invincible=0",
                                        "game:invincible=1", "game:invincible=1"}));
    EXPECT_TRUE(universe->invincible);
    post("ui:reload-game");
    update();
    EXPECT_EQ(levelBoard()->read("test:mark"), nullptr);
}

// A level whose first sub-level lasts one second of the level's time.
const char* const kOneSecondOfFirstSubLevel =
    "<Scene><KoruvantLevel><StateMachine name=\"levels\" start=\"idle\">"
    "<State name=\"idle\"><On event=\"ui:run\" goto=\"first\"/></State>"
    "<State name=\"first\"><OnEnter emit=\"system:gamelevel,100\"/><OnEnter goto=\"second\" delay=\"1\"/></State>"
    "<State name=\"second\"><OnEnter emit=\"system:gamelevel,101\"/></State>"
    "</StateMachine></KoruvantLevel></Scene>";

// The frame after the one that made the level measured the making (seconds
// on a slow machine): it steps no time, so the level's first sub-level keeps
// all its seconds.
TEST_F(Universe, TheFrameAfterALevelIsMadeStepsNoTime) {
    defaultFiles();
    files[3].second = kOneSecondOfFirstSubLevel;
    start();
    // As the interface does: the run starts in the frame that made the level.
    post("ui:load-game");
    post("ui:run");
    update();
    ASSERT_TRUE(universe->world);
    update(4.0f);
    update(0.5f);
    update();
    EXPECT_TRUE(ui.has("system:gamelevel=100"));
    EXPECT_FALSE(ui.has("system:gamelevel=101"));
    update(0.6f);
    update();
    update();
    EXPECT_TRUE(ui.has("system:gamelevel=101"));
}

// A level is made during a frame whose step measured the level before it
// (seconds when that one is heavy), and its first drawing makes its
// shaders, textures and meshes (seconds on a software renderer): neither
// that step nor the ones that measured the making and the first drawing
// are played, and the frames the host saw dropped meanwhile are not the
// level's. From the next frame on, time and drops count.
TEST_F(Universe, TheFramesThatMadeAndFirstDrewALevelAreNotPlayed) {
    defaultFiles();
    files[3].second = kOneSecondOfFirstSubLevel;
    start();
    post("ui:start-running");
    post("ui:load-game");
    post("ui:run");
    // The frame that makes the level, after a long frame of the level
    // before; the host saw it take long too.
    universe->render();
    update(3.0f);
    ASSERT_TRUE(universe->world);
    universe->reportFrameDrops(200);
    // The frame that draws it first, measured the making; the next one
    // measured that drawing.
    universe->render();
    update(4.0f);
    universe->reportFrameDrops(200);
    universe->render();
    update(4.0f);
    universe->render();
    update();
    EXPECT_TRUE(ui.has("system:gamelevel=100"));
    EXPECT_FALSE(ui.has("system:gamelevel=101"));
    EXPECT_TRUE(level.named("system:framedrops").empty());
    // Played frames count: a second of them reaches 1-1.
    universe->reportFrameDrops(3);
    for (int i = 0; i < 62; ++i) {
        universe->render();
        update();
    }
    EXPECT_TRUE(ui.has("system:gamelevel=101"));
    EXPECT_EQ(level.named("system:framedrops"), std::vector<std::string>({"system:framedrops=3"}));
}

// A requested level that the level script does not have is not left idle
// at the start of the run: the log names it and the run starts at the
// first level.
TEST_F(Universe, ARequestedLevelThatDoesNotExistStartsTheFirstLevel) {
    const struct {
        const char* name;
        const char* request;
        const char* level;
        bool logged;
    } cases[] = {
        {"a level the script has", "level-200", "system:gamelevel=200", false},
        {"no level asked", nullptr, "system:gamelevel=100", false},
        {"a level it does not have", "level-900", "system:gamelevel=100", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        universe.reset();
        defaultFiles();
        for (auto& f : files)
            if (f.first == "scenes/testlevel.xml")
                f.second =
                    "<KoruvantLevel><StateMachine name=\"levels\" start=\"idle\"><State name=\"idle\">"
                    "<On event=\"ui:run\" emit=\"run:${game:goto-level}\"/>"
                    "<On event=\"run:\" goto=\"first\"/><On event=\"run:level-200\" goto=\"second\"/></State>"
                    "<State name=\"first\"><OnEnter emit=\"system:gamelevel,100\"/></State>"
                    "<State name=\"second\"><OnEnter emit=\"system:gamelevel,200\"/></State>"
                    "</StateMachine></KoruvantLevel>";
        startWithLevel();
        if (c.request) {
            postFromLevel((std::string("game:request-goto-level,'") + c.request + "'").c_str());
            update();
            post("ui:reload-game");
            update();
        }
        ui.clear();
        StderrCapture log;
        post("ui:run");
        for (int i = 0; i < 4; ++i) update();
        const std::string text = log.text();
        EXPECT_TRUE(ui.has(c.level)) << ::testing::PrintToString(ui.named("system:gamelevel"));
        EXPECT_EQ(ui.named("system:gamelevel").size(), 1u) << ::testing::PrintToString(ui.named("system:gamelevel"));
        EXPECT_EQ(text.find("there is no level \"level-900\" to go to") != std::string::npos, c.logged) << text;
    }
}

TEST_F(Universe, ReloadWithoutALevelMakesOne) {
    start();
    post("ui:reload-game");
    update();
    EXPECT_TRUE(universe->world);
    EXPECT_TRUE(ui.has("ui:game-loaded"));
}

TEST_F(Universe, LevelMessagesCrossToTheInterface) {
    startWithLevel();
    const struct {
        const char* name;
        const char* fromLevel;
        std::vector<std::string> atInterface;
    } cases[] = {
        {"drops relayed", "game:framedrops,2,5,100", {"game:framedrops=2,5,100"}},
        {"level number relayed", "system:gamelevel,203", {"system:gamelevel=203"}},
        {"tampered relayed", "game:tampered", {"game:tampered"}},
        {"reset relayed", "game:reset,1", {"game:reset=1"}},
        {"reset to level becomes reset", "game:reset-to-level", {"game:reset"}},
        {"level complete sounds", "game:levelcomplete", {"sfx:levelcomplete"}},
        {"game over relayed and sounded", "game:gameover", {"game:gameover", "sfx:gameover"}},
        {"invincible twice", "game:invincible,1", {"game:invincible=1", "game:invincible=1"}},
        {"clock stopped", "ctl:enableclock,0", {"game:suspended"}},
        {"clock running", "ctl:enableclock,1", {"game:resumed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        postFromLevel(c.fromLevel);
        update();
        ui.clear();
        update();
        std::vector<std::string> got;
        for (const std::string& line : ui.lines)
            if (line.compare(0, 7, "system:") != 0 || line.compare(0, 16, "system:gamelevel") == 0) got.push_back(line);
        EXPECT_EQ(got, c.atInterface);
    }
}

TEST_F(Universe, LevelSwitchesTheUniversesClockAndFlags) {
    startWithLevel();
    postFromLevel("clk:fast");
    postFromLevel("game:invincible,1");
    update();
    EXPECT_TRUE(universe->fastClock);
    EXPECT_TRUE(universe->invincible);
    postFromLevel("clk:normal");
    update();
    EXPECT_FALSE(universe->fastClock);
    // Game over clears both, even outside a run; only a run traces it.
    postFromLevel("clk:fast");
    update();
    postFromLevel("game:gameover");
    update();
    update();
    EXPECT_FALSE(universe->fastClock);
    EXPECT_FALSE(universe->invincible);
    EXPECT_TRUE(traceNames(universe->run.trace()) == std::vector<std::string>({"dirty:resize", "resize:16 16"}));
    // The next level starts with the last invincible value.
    postFromLevel("game:invincible,1");
    update();
    post("ui:reload-game");
    update();
    EXPECT_EQ(current(levelBoard(), "game:invincible"), "game:invincible=1");
    // A stopped clock outlives its level.
    postFromLevel("ctl:enableclock,0");
    update();
    post("ui:reload-game");
    update();
    EXPECT_FALSE(universe->clockEnabled);
}

TEST_F(Universe, InterfaceHandlersAndTheirValues) {
    start();
    // Without a level, forwarded events and debug game over go nowhere.
    {
        StderrCapture log;
        post("ui:run");
        post("debug:gameover");
        update();
        EXPECT_NE(log.text().find("KoruvantUniverse::forwardEvent failed, no world to forward to! [event ui:run]"),
                  std::string::npos);
    }
    post("ui:load-game");
    update();
    post("ui:run,2");
    post("ui:anim-fader,0.5");
    post("debug:gameover");
    update();
    EXPECT_TRUE(level.has("ui:run=2"));
    EXPECT_TRUE(level.has("ui:anim-fader=0.5"));
    EXPECT_TRUE(level.has("game:gameover"));

    post("debug:relspeed,-2.5f");
    post("ui:fxenabled,1");
    update();
    EXPECT_FLOAT_EQ(universe->relativeSpeed, -2.5f);
    EXPECT_TRUE(universe->fxEnabled);
    // An integer speed is read as fixed point.
    post("debug:relspeed,2");
    update();
    EXPECT_FLOAT_EQ(universe->relativeSpeed, 2.0f / 4096.0f);
    // Messages without the word a handler reads are ignored.
    post("debug:relspeed");
    post("ui:fxenabled");
    post("system:result");
    post("system:gamelevel");
    postFromLevel("ctl:enableclock");
    postFromLevel("game:invincible");
    update();
    update();
    EXPECT_FLOAT_EQ(universe->relativeSpeed, 2.0f / 4096.0f);
    EXPECT_TRUE(universe->fxEnabled);
    EXPECT_TRUE(universe->clockEnabled);
    EXPECT_TRUE(settingsFile().empty());
}

TEST_F(Universe, SpeedFactorsScaleTheStepButNotTheDrops) {
    startWithLevel();
    const struct {
        const char* name;
        const char* events;
        bool fast;
        double factor;
    } cases[] = {
        {"slowed by four", "debug:relspeed,-4.0", false, 0.25},
        {"doubled and fast", "debug:relspeed,2.0", true, 16.0},
        {"off", "debug:relspeed,0.0", false, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post(c.events);
        update();
        universe->fastClock = c.fast;
        double ui0 = universe->uiLogic->getTime(), level0 = universe->world->logic->getTime();
        update(0.01f);
        EXPECT_NEAR(universe->uiLogic->getTime() - ui0, 0.01 * c.factor, 1e-5);
        EXPECT_NEAR(universe->world->logic->getTime() - level0, 0.01 * c.factor, 1e-5);
        universe->fastClock = false;
    }
}

TEST_F(Universe, StoppedClockRunsTheInterfaceAndGivesTheLevelNoTime) {
    startWithLevel();
    postFromLevel("ctl:enableclock,0");
    update();
    update();
    ASSERT_FALSE(universe->clockEnabled);
    level.clear();
    float smoothed = universe->smoothedDt;
    double ui0 = universe->uiLogic->getTime(), level0 = universe->world->logic->getTime();
    update(0.5f);
    EXPECT_NEAR(universe->uiLogic->getTime() - ui0, 0.5, 1e-6);
    EXPECT_EQ(universe->world->logic->getTime(), level0);
    EXPECT_TRUE(level.named("system:framerate").empty());
    EXPECT_EQ(universe->smoothedDt, smoothed);
}

TEST_F(Universe, DroppedFramesReachTheLevelOnlyDuringARun) {
    startWithLevel();
    universe->reportFrameDrops(3);
    update(0.25f);
    update();
    EXPECT_TRUE(level.named("system:framedrops").empty());
    startRun();
    level.clear();
    universe->reportFrameDrops(3);
    update();
    EXPECT_EQ(level.named("system:framedrops"), std::vector<std::string>({"system:framedrops=3"}));
    EXPECT_EQ(levelBoard()->read("system:framedrops")->value.type, uint32_t(MessageValue::UInt));
    // Steady 30 Hz from the run's start: the tenth update drops one.
    level.clear();
    std::vector<int> drops;
    for (int i = 0; i < 11; ++i) {
        size_t before = level.named("system:framedrops").size();
        update(1.0f / 30.0f);
        drops.push_back(int(level.named("system:framedrops").size() - before));
    }
    EXPECT_EQ(drops, std::vector<int>({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(level.named("system:framerate").size(), 11u);
    EXPECT_EQ(level.named("system:lastframe").back(),
              "system:lastframe=" +
                  std::string(String::format("%g", double(MessageValue::toFixed(1.0f / 30.0f)) / 4096.0).c_str()));
}

TEST_F(Universe, OverlongStepIsClampedAndTraced) {
    startWithLevel();
    startRun();
    level.clear();
    update(12.0f);
    const RunTraceEvent& clamp = universe->run.trace()[universe->run.trace().size() - 1];
    EXPECT_EQ(clamp.name, "clampdt");
    EXPECT_EQ(clamp.value, "12.000000");
    update();
    EXPECT_EQ(level.named("system:framedrops"), std::vector<std::string>({"system:framedrops=590"}));
    // Steps that are no time count as none.
    double level0 = universe->world->logic->getTime();
    update(-1.0f);
    update(NAN);
    EXPECT_EQ(universe->world->logic->getTime(), level0);
}

// The stepped time that a headless host measures its stall bound on: a
// process stopped for minutes shows as one clamped step, and a level whose
// clock is stopped or slowed still counts its frames, so that a run that
// cannot go on still ends.
TEST_F(Universe, SteppedTimeCountsEachStepUpToTheClamp) {
    startWithLevel();
    startRun();
    const struct {
        const char* name;
        const char* event;  // posted from the level first, when given
        float step;
        double counted;
    } cases[] = {
        {"a frame", nullptr, 0.5f, 0.5},
        {"a stopped process", nullptr, 300.0f, 10.0},
        {"the level's clock stopped", "ctl:enableclock,0", 0.5f, 0.5},
        {"the level's clock stopped, a stopped process", "ctl:enableclock,0", 300.0f, 10.0},
        {"slowed by four", "debug:relspeed,-4.0", 1.0f, 1.0},
        {"fast playback", "clk:fast", 1.0f, 1.0},
        {"a step back", nullptr, -1.0f, 0.0},
        {"no number", nullptr, NAN, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.event) {
            if (std::string(c.event).compare(0, 6, "debug:") == 0)
                post(c.event);
            else
                postFromLevel(c.event);
            update(0.0f);
            update(0.0f);
        }
        double before = universe->steppedSeconds();
        update(c.step);
        EXPECT_DOUBLE_EQ(universe->steppedSeconds() - before, c.counted);
        postFromLevel("ctl:enableclock,1");
        postFromLevel("clk:normal");
        post("debug:relspeed,0.0");
        update(0.0f);
        update(0.0f);
    }
}

TEST_F(Universe, RunTraceFollowsTheRun) {
    startWithLevel();
    post("trace:gpu,'A'");
    post("trace:cores,8");
    update();
    post("trace:gpu,'B'");
    update();
    ASSERT_EQ(universe->run.header().size(), 2u);
    EXPECT_EQ(universe->run.header()[1].name, "gpu");
    EXPECT_EQ(universe->run.header()[1].value, "B");
    EXPECT_EQ(universe->run.header()[0].value, "8");

    update(0.1f);
    post("ui:start-running");
    update();
    EXPECT_EQ(traceNames(universe->run.trace()),
              std::vector<std::string>({"cores:8", "gpu:B", "resize:16 16", "start:"}));
    EXPECT_EQ(universe->run.trace()[2].time, 0.0f);
    EXPECT_EQ(system->runStates, std::vector<bool>({true}));

    universe->touch(0, 1, 0, 4, 4);
    universe->touch(2, 1, 0, 5, 4);
    universe->resize(32, 16, 1.0f);
    universe->resize(40, 16, 1.0f);
    universe->resize(48, 24, 1.0f);
    postFromLevel("system:gamelevel,101");
    postFromLevel("game:framedrops,4,4,1000");
    postFromLevel("game:framedrops,4");
    post("trace:gpu,'C'");
    update();
    update();
    postFromLevel("game:gameover");
    update();
    update();
    post("ui:stop-running");
    update();
    EXPECT_EQ(traceNames(universe->run.trace()),
              std::vector<std::string>({"cores:8", "gpu:B", "resize:16 16", "start:", "dirty:touch", "dirty:resize",
                                        "resize:48 24", "gpu:C", "level:101", "d:4", "gameover:", "stop:"}));
    EXPECT_EQ(system->runStates, std::vector<bool>({true, false}));
    // Between runs a touch traces nothing.
    universe->touch(0, 1, 0, 4, 4);
    EXPECT_EQ(universe->run.trace().last().name, "stop");
    post("system:submit,-5");
    update();
    EXPECT_EQ(universe->run.trace().last().value, "-101");
}

TEST_F(Universe, ResultIsStoredAsBestAndLast) {
    const struct {
        const char* name;
        const char* stored;
        std::vector<int> results;
        const char* best;
        const char* last;
        // What another instance stores after this one started; null: nothing.
        const char* meanwhile = nullptr;
    } cases[] = {
        {"higher replaces the best", "score_best=45-12\n", {4513}, "45-13", "45-13"},
        {"equal keeps the best", "score_best=45-12\n", {4512}, "45-12", "45-12"},
        {"lower keeps the best", "score_best=45-12\n", {103}, "45-12", "1-3"},
        {"first result becomes best", "", {0}, "0-0", "0-0"},
        {"a best of zero is always replaced", "", {0, 0}, "0-0", "0-0"},
        {"a negative result is no score", "score_best=1-2\nscore_last=1-1\n", {-1}, "1-2", "1-1"},
        {"a better best stored by another instance meanwhile stays",
         "score_best=1-2\n",
         {700},
         "10-9",
         "7-0",
         "score_best=10-9\n"},
        {"a lower best stored meanwhile is replaced", "score_best=45-12\n", {700}, "7-0", "7-0", "score_best=1-0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        universe.reset();
        settings = c.stored;
        dir.write("settings", c.stored);
        start();
        if (c.meanwhile) dir.write("settings", c.meanwhile);
        ui.clear();
        kvtest::DebugLog debug;
        StderrCapture log;
        for (int r : c.results) post(("system:result," + std::to_string(r)).c_str());
        update();
        std::string text = log.text();
        LinuxSystemSettings stored((dir.path() + "/settings").c_str());
        EXPECT_EQ(stored.get("score_best"), c.best);
        EXPECT_EQ(stored.get("score_last"), c.last);
        if (c.results[0] >= 0) {
            EXPECT_EQ(property(system, "score_best"), c.best);
            EXPECT_NE(text.find(std::string("Final Koruvant3 score: ") + c.last), std::string::npos) << text;
            EXPECT_EQ(property(system, "score_last"), c.last);
            EXPECT_TRUE(ui.has(std::string("setting:score_last=") + c.last));
        } else {
            EXPECT_EQ(text.find("Final Koruvant3 score"), std::string::npos) << text;
            // Only the stored value, published at construction.
            EXPECT_EQ(ui.named("setting:score_last"), std::vector<std::string>({"setting:score_last=1-1"}));
        }
    }
}

// The host hears of each stored result once, with the frames seen dropped
// in each sub-level of the run, whether or not the level counted them; the
// level's own report (the script's end of the run tops its total up to its
// limit) is not a frame dropped. A negative result is not heard.
TEST_F(Universe, TheResultListenerHearsTheScoreAndTheDropsOfEachSubLevel) {
    startWithLevel();
    std::vector<std::string> heard;
    universe->setResultListener([&heard](const RunResult& r) {
        std::string line = r.score.c_str();
        for (const RunResult::SubLevel& level : r.subLevels)
            line += std::string(" ") + level.level.c_str() + "=" + std::to_string(level.droppedFrames);
        heard.push_back(line);
    });
    startRun();
    universe->reportFrameDrops(9);  // before any sub-level: counted nowhere
    update();
    postFromLevel("system:gamelevel,100");
    update();
    update();  // the level's news reaches the interface a frame later
    postFromLevel("system:gamelevel,101");
    update();
    update();  // the level's news reaches the interface a frame later
    universe->reportFrameDrops(3);
    update();
    universe->reportFrameDrops(4);
    update();
    postFromLevel("system:gamelevel,102");
    update();
    update();  // the level's news reaches the interface a frame later
    universe->reportFrameDrops(5);
    postFromLevel("game:framedrops,100000000,100000005,1000");
    update();
    post("system:result,-1");
    update();
    EXPECT_TRUE(heard.empty());
    post("system:result,102");
    update();
    EXPECT_EQ(heard, std::vector<std::string>({"1-2 1-0=0 1-1=7 1-2=5"}));
    universe->setResultListener(nullptr);
    post("system:result,102");
    update();
    EXPECT_EQ(heard.size(), 1u);
}

// A System without a settings store: nothing is read or stored, the result
// is still published to the interface and the site itself opens.
TEST_F(Universe, WithoutASettingsStoreNothingIsReadOrStored) {
    settings = "score_best=45-12\nlast_submit_id=s-1\n";
    HostServices services;
    services.http = true;
    services.settings = false;
    start(services);
    EXPECT_FALSE(universe->settings);
    EXPECT_TRUE(ui.named("setting:score_best").empty());
    auto* http = static_cast<kvtest::RecordingHttpClient*>(system->http.get());
    kvtest::DebugLog debug;
    StderrCapture log;
    post("system:result,103");
    post("system:open-on-web");
    update();
    EXPECT_NE(log.text().find("Final Koruvant3 score: 1-3"), std::string::npos) << log.text();
    EXPECT_EQ(property(system, "score_best"), "1-3");
    EXPECT_TRUE(ui.has("setting:score_last=1-3"));
    EXPECT_EQ(http->opened, std::vector<std::string>({"https://scores.example/"}));
    EXPECT_EQ(settingsFile(), settings);
}

TEST_F(Universe, InputBecomesInterfaceMessages) {
    start();
    universe.reset();
    // A touch before the first resize is dropped.
    {
        LinuxSystemSources sources;
        sources.settingsPath = (dir.path() + "/settings").c_str();
        universe.reset(new KoruvantUniverseImpl(new LinuxSystem(sources)));
        ui.attach(universe->uiBoard());
        universe->touch(0, 1, 0, 10, 10);
        universe->update(0.01f);
        EXPECT_TRUE(ui.named("input:touch").empty());
        EXPECT_TRUE(ui.named("system:dirty").empty());
    }
    universe->resize(800, 600, 1.0f);
    EXPECT_EQ(property(universe->system, "device_res"), "800x600");
    ui.clear();
    universe->update(0.01f);
    EXPECT_EQ(ui.lines, std::vector<std::string>({"system:dirty=resize"}));

    ui.clear();
    universe->touch(1, 7, 3, 400, 300);
    universe->update(0.01f);
    ASSERT_EQ(ui.named("input:touch").size(), 1u);
    const Message* t = universe->uiBoard()->read("input:touch");
    EXPECT_EQ(t->value.type, uint32_t(MessageValue::Mixed));
    ASSERT_EQ(t->value.size(), 7u);
    Vec4f centre = universe->uiRenderInfo.screenMatrix().inverse() * Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(t->value.words[0], 1);
    EXPECT_NEAR(t->value.getFloat(1), centre.x, 1.0f / 4096.0f);
    EXPECT_NEAR(t->value.getFloat(2), centre.y, 1.0f / 4096.0f);
    EXPECT_NEAR(t->value.getFloat(3), 1.0f, 1e-3f);
    EXPECT_NEAR(t->value.getFloat(4), 0.75f, 1e-3f);
    EXPECT_EQ(t->value.words[5], 7);
    EXPECT_EQ(t->value.words[6], 3);
    EXPECT_TRUE(ui.has("system:dirty=touch"));

    const struct {
        const char* name;
        bool up;
        const char* key;
        std::vector<std::string> posted;
    } keys[] = {
        {"action down", false, "PerformAction", {"ui:run-trigger", "ui:submit"}},
        {"action up", true, "PerformAction", {"ui:run-trigger", "ui:submit"}},
        {"left down", false, "Left", {"ui:menu", "ui:submit-cancel"}},
        {"other down", false, "Back", {"input::key-down=Back"}},
        {"other up", true, "Back", {"input:key-up=Back"}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        ui.clear();
        universe->key(k.up, k.key);
        universe->update(0.01f);
        EXPECT_EQ(ui.lines, k.posted);
    }

    // Events: on the interface only, or also on the level when asked and
    // one exists; without a level nothing is printed.
    ui.clear();
    StderrCapture log;
    universe->postEvent("ui:fxenabled,1", false);
    universe->postEvent("game:ping,'x'", true);
    universe->update(0.01f);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(ui.lines, std::vector<std::string>({"ui:fxenabled=1", "game:ping=x"}));
    EXPECT_EQ(universe->uiBoard()->read("ui:fxenabled")->value.type, uint32_t(MessageValue::Int));
}

TEST_F(Universe, ServerPagesOpenOnlyWebAddressesWithTheIdEncoded) {
    settings = "last_submit_id=a b&c/%s\n";
    HostServices services;
    services.http = true;
    start(services);
    auto* http = static_cast<kvtest::RecordingHttpClient*>(system->http.get());
    StderrCapture log;
    post("system:open-on-web");
    post("system:open-device,'dev%n42'");
    post("system:open-device,''");
    post("system:openurl,'https://example.org/a'");
    post("system:openurl,'http://example.org/b'");
    post("system:openurl,'file:///etc/passwd'");
    post("system:openurl,'javascript:alert(1)'");
    update();
    EXPECT_EQ(http->opened, std::vector<std::string>({"https://scores.example/run/a%20b%26c%2F%25s?x=%d",
                                                      "https://scores.example/device/dev%25n42",
                                                      "https://example.org/a", "http://example.org/b"}));
    std::string text = log.text();
    EXPECT_NE(text.find("Invalid device id: "), std::string::npos) << text;
    EXPECT_NE(text.find("file:///etc/passwd"), std::string::npos) << text;

    // Without a stored submission the site itself opens.
    universe->settings->set("last_submit_id", "");
    http->opened.clear();
    post("system:open-on-web");
    update();
    EXPECT_EQ(http->opened, std::vector<std::string>({"https://scores.example/"}));
}

TEST_F(Universe, WithoutAnHttpClientNoPageOpens) {
    start();
    EXPECT_FALSE(system->getHttpClient());
    size_t tokens = universe->uiTokens.size();
    post("system:open-on-web");
    post("system:openurl,'https://example.org/'");
    update();
    // Neither page handler was subscribed.
    EXPECT_EQ(universe->uiTokens.size(), tokens);
    EXPECT_EQ(tokens, 16u);
}

}  // namespace
