/*
 * Connects the logic engine's message board to the dashboard. deSerialize finds the named
 * Dashboard, attaches to the logic engine and registers one observer per message; the observers
 * turn message values into dashboard calls. Frame drops counted while the dashboard is running
 * lower its health in proportion to gameoverLimit, and reaching the limit posts "game:gameover"
 * and puts the dashboard into game over. Player buttons come back through actionFn into onAction,
 * which toggles the logic clock, marks the run tampered and posts level, reset and playback
 * messages. Observers are registered only after both the dashboard and the logic engine were
 * found.
 */
#include "DashboardLogic.h"

#include <cstdint>

#include "Dashboard.h"
#include "LevelName.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"

namespace {

// Compared against the action string that reaches onAction.
const String kPause("pause");
const String kPlay("play");
const String kStar("star");
const String kHeart("heart");
const String kReturn("return");
const String kNext("next");
const String kPrevious("previous");
const String kPlaybackFast("playbackFast");
const String kPlaybackNormal("playbackNormal");

// What "game:kill" adds to the total: enough to end a run at any sensible
// limit.
const int32_t kKillDrops = 100000000;

}  // namespace

DashboardLogic::DashboardLogic() : GraphicsLogic("DashboardLogic") {
    // The dashboard receives this function with each touch, so player actions land in onAction
    // together with the level they carry.
    actionFn = [this](const String& action, int level) { onAction(action, level); };
}

int DashboardLogic::deSerialize(System*, GraphicsEngine* graphicsEngine, LogicEngine* logic, TreeVisitor& v, bool) {
    engine = logic;
    bool screenShotMode = false;
    v.attr("name", &name)
        .attr("graphics", &graphics)
        .attr("screenShotMode", &screenShotMode)
        .attr("gameoverLimit", &gameoverLimit);
    if (gameoverLimit < 1) {
        // A limit of 0 or less would divide the health by zero.
        logError("%s: gameoverLimit %d is below 1; using 1", name.c_str(), int(gameoverLimit));
        // With a limit of 1, the first counted drop ends the run.
        gameoverLimit = 1;
    }
    // The dashboard is looked up by the "graphics" attribute; on either failure dashboard stays
    // null, which addFrameDrops checks.
    dashboard = find<Dashboard>(graphicsEngine, graphics);
    if (!dashboard) {
        logError("%s: Cannot find Dashboard \"%s\"", name.c_str(), graphics.c_str());
        return -1;
    }
    if (!logic) {
        logError("%s: no logic engine to observe messages on", name.c_str());
        dashboard = nullptr;
        return -1;
    }
    attach(logic);
    board = messageBoard();
    dashboard->setHealth(1.0f);
    // No drop counts until the level's first "game:invincible" 0.
    dashboard->setVulnerable(false);
    dashboard->setScreenShotMode(screenShotMode);

    // The fade-in and bloom observers capture the dashboard pointer itself rather than this.
    Dashboard* d = dashboard;
    observeMessage(String("game:goto-level"), [this](const Message* m) { onGotoLevel(m); });
    observeMessage(String("game:invincible"), [this](const Message* m) { onInvincible(m); });
    observeMessage(String("input:touch"), [this](const Message* m) { onTouch(m); });
    observeMessage(String("system:framedrops"), [this](const Message* m) { onFrameDrops(m); });
    observeMessage(String("game:kill"), [this](const Message*) { onKill(); });
    observeMessage(String("system:framerate"), [this](const Message* m) { onFramerate(m); });
    observeMessage(String("system:gamelevel"), [this](const Message* m) { onGameLevel(m); });
    observeMessage(String("dashboard:fadein"), [d](const Message*) { d->fadeIn(); });
    observeMessage(String("dashboard:showMessage"), [this](const Message* m) { onShowMessage(m); });
    dashboard->setClock([logic]() { return logic->getTime(); });
    observeMessage(String("Glare:Bloom"), [d](const Message*) { d->addBloomUse(); });
    observeMessage(String("Glare:Off"), [d](const Message*) { d->removeBloomUse(); });
    return 0;
}

bool DashboardLogic::addFrameDrops(int n) {
    if (dashboard && dashboard->isRunning() && !dashboard->isScreenShotMode()) {
        // The total never falls and saturates instead of wrapping round.
        int64_t total = int64_t(drops) + (n > 0 ? int64_t(n) : 0);
        drops = total > INT32_MAX ? INT32_MAX : int32_t(total);
        // Health falls linearly: with gameoverLimit 200 and 50 drops, left is 0.75; at or past the
        // limit it clamps to 0.
        float left = 1.0f - float(drops) / float(gameoverLimit);
        dashboard->setHealth(left > 0.0f ? left : 0.0f);
        MessageValue& value = board->post(String("game:framedrops"));
        value.appendInt(n);
        value.appendInt(drops);
        value.appendInt(gameoverLimit);
    }
    // The result compares the total even when this call counted nothing, for example in
    // screen-shot mode or before the run.
    return drops >= gameoverLimit;
}

void DashboardLogic::postInt(const char* message, int value) {
    if (board) board->post(String(message)).appendInt(value);
}

void DashboardLogic::postGameOver() {
    board->post(String("game:gameover"));
    dashboard->gameOver();
}

void DashboardLogic::setVulnerable(bool vulnerable) {
    dashboard->setVulnerable(vulnerable);
    postInt("game:invincible", vulnerable ? 0 : 1);
}

void DashboardLogic::setTampered(bool tampered) {
    dashboard->setTampered(tampered);
    postInt("game:tampered", tampered ? 1 : 0);
}

void DashboardLogic::enableClock(LogicEngine* logic, bool enabled) {
    clockEnabled = enabled;
    // clockEnabled is kept even without a logic engine, so playbackFast can still save it.
    if (logic) logic->getMessageBoard()->post(String("ctl:enableclock")).appendInt(enabled ? 1 : 0);
}

void DashboardLogic::onAction(const String& action, int level) {
    if (action == kPause) {
        enableClock(engine, false);
    } else if (action == kPlay) {
        enableClock(engine, true);
    } else if (action == kStar) {
        // Star marks the run tampered and makes it invulnerable; each setter also posts its game
        // message.
        setTampered(true);
        setVulnerable(false);
    } else if (action == kHeart) {
        setVulnerable(true);
    } else if (action == kReturn) {
        enableClock(engine, true);
        setTampered(false);
        setVulnerable(true);
        board->post(String("game:reset"));
    } else if (action == kNext || action == kPrevious) {
        // The level number comes from the player with the action; the request names it as
        // "level-N" and is followed by a reset to that level.
        String text = String::format("level-%d", level);
        enableClock(engine, true);
        setTampered(true);
        board->post(String("game:request-goto-level")).setString(text);
        board->post(String("game:reset-to-level"));
    } else if (action == kPlaybackFast) {
        // The clock state before fast playback is saved for playbackNormal to restore; a second
        // playbackFast overwrites it with the now-enabled clock.
        savedClock = clockEnabled;
        enableClock(engine, true);
        setTampered(true);
        board->post(String("clk:fast"));
    } else if (action == kPlaybackNormal) {
        enableClock(engine, savedClock);
        board->post(String("clk:normal"));
    }
}

// Observers. A value too short for what an observer reads is ignored.

void DashboardLogic::onInvincible(const Message* m) {
    if (m->value.empty()) return;
    // Word 0 is the invincibility flag: 0 makes the dashboard vulnerable, any other value
    // invulnerable.
    dashboard->setVulnerable(m->value.words[0] == 0);
}

void DashboardLogic::onTouch(const Message* m) {
    if (m->value.size() < 5) return;
    int phase = m->value.words[0];
    float x = m->value.getFloat(1), y = m->value.getFloat(2);
    float width = m->value.getFloat(3), height = m->value.getFloat(4);
    // A zero width or height would divide by zero, so such a touch is dropped.
    if (width == 0.0f || height == 0.0f) return;
    // Pixels become -1..1 with y flipped: at 800 x 600, a touch at (200, 150) gives (-0.5, 0.5),
    // in the upper-left quarter.
    float nx = 2.0f * (x / width) - 1.0f;
    float ny = 2.0f * ((height - y) / height) - 1.0f;
    // A release in the upper-left quarter toggles the HUD scale.
    if (phase == 1 && nx < 0.0f && ny > 0.0f) dashboard->toggleScale();
    dashboard->handleTouch(phase, actionFn, nx, ny);
}

// A level made again after a level skip starts at the level it names; its
// setup may take seconds before the script posts a sub-level, and the dial
// shows the named level meanwhile.
void DashboardLogic::onGotoLevel(const Message* m) {
    // Any level jump marks the run tampered, even when the value is empty or names no level.
    dashboard->setTampered(true);
    if (m->value.empty()) return;
    String text = m->value.toString(0);
    int value = namedLevel(text);
    // Only a level above 0 is preset, and presetLevel ignores it once the dashboard has a level.
    if (value > 0)
        dashboard->presetLevel(value);
    else
        logError("%s: game:goto-level \"%s\" names no level (\"level-N00\"); the dial waits for the script's",
                 name.c_str(), text.c_str());
}

void DashboardLogic::onFrameDrops(const Message* m) {
    // Drops count only while the dashboard is vulnerable; addFrameDrops adds its own running and
    // screen-shot checks.
    if (m->value.empty() || !dashboard->isVulnerable()) return;
    if (addFrameDrops(m->value.words[0])) postGameOver();
}

void DashboardLogic::onKill() {
    // Unlike system:framedrops, a kill ignores vulnerability, but it still counts only while the
    // dashboard is running and not in screen-shot mode.
    if (addFrameDrops(kKillDrops)) postGameOver();
}

void DashboardLogic::onFramerate(const Message* m) {
    if (m->value.empty()) return;
    // The frame rate is read as a float from the value's first slot.
    dashboard->setFramerate(m->value.getFloat(0));
}

void DashboardLogic::onGameLevel(const Message* m) {
    if (m->value.empty()) return;
    // The level is read as the first int word.
    dashboard->setLevel(m->value.words[0]);
}

void DashboardLogic::onShowMessage(const Message* m) { dashboard->showMessage(m->value.toString(0)); }
