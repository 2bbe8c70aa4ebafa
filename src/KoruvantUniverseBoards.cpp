// The universe as the bridge between the interface's board and the level's:
// the level's life, the relays between the boards and the handlers that
// steer the level, its clock and the interface's effects. The run's
// handlers are in KoruvantUniverseRun.cpp.
#include "KoruvantUniverseImpl.h"
#include "KoruvantWorld.h"
#include "LevelName.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "MessageWords.h"
#include "core/Log.h"
#include "gl/GLStateImpl.h"

namespace {

// The messages the level posts that the interface receives unchanged.
const char* const kRelayedToUi[] = {"game:framedrops", "game:gameover", "system:gamelevel",
                                    "game:invincible", "game:tampered", "game:reset"};

}  // namespace

void KoruvantUniverseImpl::observeUi(const char* name, Handler handler) {
    uiTokens.push_back(uiBoard()->observe(name, new MessageMethodCallback<KoruvantUniverseImpl>(this, handler)));
}

void KoruvantUniverseImpl::observeWorld(const char* name, Handler handler) {
    worldTokens.push_back(
        world->logic->getMessageBoard()->observe(name, new MessageMethodCallback<KoruvantUniverseImpl>(this, handler)));
}

void KoruvantUniverseImpl::forwardEvent(const char* name) { observeUi(name, &KoruvantUniverseImpl::onForward); }

// The level

void KoruvantUniverseImpl::createWorld() {
    KoruvantWorld* made = new KoruvantWorld(system, glContext);
    if (world) {
        worldTokens.clear();
        delete world;
    }
    world = made;
    gameOverSpoken = false;

    world->post("game:invincible", MessageValue(uint32_t(invincible ? 1 : 0)));
    bool gotoLevel = !requestedLevel.isEmpty();
    loadingLevel = gotoLevel ? namedLevel(requestedLevel) : 0;
    if (gotoLevel) {
        MessageValue level;
        level.setString(requestedLevel);
        world->post("game:goto-level", level);
        requestedLevel = String();
    }
    MessageValue init;
    init.setString(gotoLevel ? "goto-init" : "normal-init");
    world->post("game:init-level", init);
    // Events posted before the level existed follow its first messages, so
    // that they win over its defaults.
    for (const String& text : pendingWorldEvents) {
        String name;
        MessageValue value;
        parseMessageSpec(text, name, value);
        world->post(name.c_str(), value);
    }
    pendingWorldEvents.clear();
    MessageValue noLevel;
    noLevel.appendInt(-1);
    postToUi("system:gamelevel", noLevel);

    for (const char* name : kRelayedToUi) observeWorld(name, &KoruvantUniverseImpl::onLevelRelay);
    observeWorld("game:invincible", &KoruvantUniverseImpl::onLevelInvincible);
    observeWorld("clk:fast", &KoruvantUniverseImpl::onClockFast);
    observeWorld("clk:normal", &KoruvantUniverseImpl::onClockNormal);
    observeWorld("ctl:enableclock", &KoruvantUniverseImpl::onEnableClock);
    observeWorld("game:reset-to-level", &KoruvantUniverseImpl::onResetToLevel);
    observeWorld("game:request-goto-level", &KoruvantUniverseImpl::onRequestGotoLevel);
    observeWorld("run:*", &KoruvantUniverseImpl::onLevelRun);
    observeWorld("game:gameover", &KoruvantUniverseImpl::onLevelGameOver);
    observeWorld("game:levelcomplete", &KoruvantUniverseImpl::onLevelComplete);

    postToUi(gotoLevel ? "ui:game-loaded-skip-intro" : "ui:game-loaded");
    world->resize(uiRenderInfo.screenWidth(), uiRenderInfo.screenHeight(), uiRenderInfo.screenScale());
    loadStepNext = true;
    levelUndrawn = true;
    ++levelsMade;
    // A level document that did not load, or loaded without its script,
    // never starts a sub-level: said here, where the cause is known. One
    // that lost an element (a graphics document dropped whole) stops at
    // the first sub-level that needs it; a script whose replay at load
    // never reached a game over never ends (the analyzer said so).
    LevelFault fault = LevelFault::None;
    if (!world->scripted()) {
        logError(
            "KoruvantUniverse: the level \"scenes/testlevel.xml\" holds no script (no StateMachine): "
            "its run cannot reach a result");
        fault = LevelFault::NoScript;
    } else if (!world->failedElement.isEmpty()) {
        logError("KoruvantUniverse: the level \"scenes/testlevel.xml\" lost its element %s: it cannot play whole",
                 world->failedElement.c_str());
        fault = LevelFault::ElementFailed;
    } else if (!world->scriptEnds()) {
        fault = LevelFault::NoGameOver;
    }
    if (levelListener) levelListener(-1, fault);
}

void KoruvantUniverseImpl::unloadWorld() {
    if (!world) return;
    worldTokens.clear();
    delete world;
    world = nullptr;
    glContext->unloadPackage("world");
}

// Posting on the interface's board

void KoruvantUniverseImpl::postToUi(const char* name, const MessageValue& value) {
    MessageValue& posted = uiBoard()->post(name);
    posted.words = value.words;
    posted.type = value.type;
}

void KoruvantUniverseImpl::postToUi(const char* name) { uiBoard()->post(name); }

void KoruvantUniverseImpl::postToInterface(const char* name) { postToUi(name); }

void KoruvantUniverseImpl::postTextToUi(const char* name, const String& text) { uiBoard()->post(name).setString(text); }

// Interface board

void KoruvantUniverseImpl::onLoadGame(const Message*) { createWorld(); }

void KoruvantUniverseImpl::onReloadGame(const Message*) {
    unloadWorld();
    createWorld();
}

void KoruvantUniverseImpl::onDebugGameOver(const Message*) {
    if (world) world->post("game:gameover", MessageValue());
}

void KoruvantUniverseImpl::onRelativeSpeed(const Message* m) {
    if (hasFirstWord(m)) relativeSpeed = m->value.getFloat(0);
}

void KoruvantUniverseImpl::onFxEnabled(const Message* m) {
    if (hasFirstWord(m)) fxEnabled = firstWord(m) != 0;
}

void KoruvantUniverseImpl::onForward(const Message* m) {
    if (world)
        world->post(m->name.c_str(), m->value);
    else
        logError("KoruvantUniverse::forwardEvent failed, no world to forward to! [event %s]", m->name.c_str());
}

// Level board

void KoruvantUniverseImpl::onLevelRelay(const Message* m) { postToUi(m->name.c_str(), m->value); }

void KoruvantUniverseImpl::onLevelInvincible(const Message* m) {
    postToUi("game:invincible", m->value);
    if (hasFirstWord(m)) invincible = firstWord(m) != 0;
}

void KoruvantUniverseImpl::onClockFast(const Message*) { fastClock = true; }

void KoruvantUniverseImpl::onClockNormal(const Message*) { fastClock = false; }

void KoruvantUniverseImpl::onEnableClock(const Message* m) {
    if (!hasFirstWord(m)) return;
    clockEnabled = firstWord(m) != 0;
    postToUi(clockEnabled ? "game:resumed" : "game:suspended");
}

void KoruvantUniverseImpl::onResetToLevel(const Message*) { postToUi("game:reset"); }

void KoruvantUniverseImpl::onRequestGotoLevel(const Message* m) { requestedLevel = m->value.toString(0); }

// The level script starts a run with "run:" followed by the requested
// level's name ("run:level-200"), which a state of the script takes. A name
// that no state takes would leave the run idle at its start: it is logged
// and the run starts at the first level instead.
void KoruvantUniverseImpl::onLevelRun(const Message* m) {
    static const size_t kPrefix = 4;  // "run:"
    if (!world || m->name.length() <= kPrefix) return;
    MessageBoard* board = world->logic->getMessageBoard();
    if (board->hasExactObserver(m->name)) return;
    logError("KoruvantUniverse: there is no level \"%s\" to go to; the run starts at the first level",
             m->name.c_str() + kPrefix);
    board->post("run:");
}

void KoruvantUniverseImpl::onLevelGameOver(const Message*) {
    fastClock = false;
    invincible = false;
    if (gameOverSpoken) return;
    gameOverSpoken = true;
    // A game over before the level made at a skip posted a sub-level: the
    // run reached the sub-level being loaded, the one its dial shows. The
    // trace and the run's sub-levels name it (no "system:gamelevel" is
    // posted for it: that would sound the chime that opens the level).
    if (loadingLevel > 0) run.enterLevel(loadingLevel, now());
    postToUi("sfx:gameover");
}

void KoruvantUniverseImpl::onLevelComplete(const Message*) { postToUi("sfx:levelcomplete"); }
