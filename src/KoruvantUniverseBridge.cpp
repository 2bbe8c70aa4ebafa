// The universe as the bridge between the interface's board and the level's:
// the handlers on both boards, the level's life, the run trace and the
// stored scores.
#include <cstdio>

#include "KoruvantServer.h"
#include "KoruvantUniverseImpl.h"
#include "KoruvantWorld.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "core/Log.h"
#include "core/PropertyTable.h"
#include "gl/GLStateImpl.h"
#include "system/System.h"

namespace {

// The messages the level posts that the interface receives unchanged.
const char* const kRelayedToUi[] = {"game:framedrops", "game:gameover", "system:gamelevel",
                                    "game:invincible", "game:tampered",  "game:reset"};

// Handlers that read the first word ignore a message that has none.
bool hasFirstWord(const Message* m) { return !m->value.empty(); }

// Reads the first word without a bounds check, so every caller first checks hasFirstWord or the
// word count.
int firstWord(const Message* m) { return m->value.words[0]; }

// Decides whether a traced value is written from its first word as a decimal number or from the
// value's text.
bool isIntType(const MessageValue& v) { return v.type == MessageValue::Int || v.type == MessageValue::UInt; }

// id with every byte outside the unreserved characters of an address
// written as %XX.
String percentEncoded(const String& id) {
    // Each escaped byte becomes "%" and two upper-case hex digits from its high and low nibble: a
    // space (0x20) gives c >> 4 = 2 and c & 15 = 0, so "a b" becomes "a%20b".
    static const char hex[] = "0123456789ABCDEF";
    String out;
    for (size_t i = 0; i < id.length(); ++i) {
        unsigned char c = static_cast<unsigned char>(id.c_str()[i]);
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Only these two scheme prefixes pass; any other text is refused by openWebAddress and logged.
bool isWebAddress(const String& url) { return url.startsWith("http://") || url.startsWith("https://"); }

}  // namespace

// Each registration's token is kept in uiTokens for as long as the universe keeps the list.
void KoruvantUniverseImpl::observeUi(const char* name, Handler handler) {
    uiTokens.push_back(uiBoard()->observe(name, new MessageMethodCallback<KoruvantUniverseImpl>(this, handler)));
}

// Needs a world. The tokens go to worldTokens, which createWorld and unloadWorld clear before
// deleting the world whose board issued them.
void KoruvantUniverseImpl::observeWorld(const char* name, Handler handler) {
    worldTokens.push_back(
        world->logic->getMessageBoard()->observe(name, new MessageMethodCallback<KoruvantUniverseImpl>(this, handler)));
}

void KoruvantUniverseImpl::forwardEvent(const char* name) { observeUi(name, &KoruvantUniverseImpl::onForward); }

// The level

void KoruvantUniverseImpl::createWorld() {
    // The new level is built before the old one is deleted, and the old one's registrations are
    // dropped before the delete.
    KoruvantWorld* made = new KoruvantWorld(system, glContext);
    if (world) {
        worldTokens.clear();
        delete world;
    }
    world = made;

    // Invincibility carries over from the previous level as an unsigned 1 or 0, posted before the
    // init message.
    world->post("game:invincible", MessageValue(uint32_t(invincible ? 1 : 0)));
    // A requested level is used once: it is cleared once posted, so the next level made without a
    // new request starts with "normal-init".
    bool gotoLevel = !requestedLevel.isEmpty();
    if (gotoLevel) {
        MessageValue level;
        level.setString(requestedLevel);
        world->post("game:goto-level", level);
        requestedLevel = String();
    }
    MessageValue init;
    init.setString(gotoLevel ? "goto-init" : "normal-init");
    world->post("game:init-level", init);
    // Tells the interface that no sub-level is running yet. onGameLevel ignores this -1, so it
    // adds nothing to the trace.
    MessageValue noLevel;
    noLevel.appendInt(-1);
    postToUi("system:gamelevel", noLevel);

    // The level's own init messages above were posted before any of these handlers were registered
    // on its board.
    for (const char* name : kRelayedToUi) observeWorld(name, &KoruvantUniverseImpl::onLevelRelay);
    observeWorld("game:invincible", &KoruvantUniverseImpl::onLevelInvincible);
    observeWorld("clk:fast", &KoruvantUniverseImpl::onClockFast);
    observeWorld("clk:normal", &KoruvantUniverseImpl::onClockNormal);
    observeWorld("ctl:enableclock", &KoruvantUniverseImpl::onEnableClock);
    observeWorld("game:reset-to-level", &KoruvantUniverseImpl::onResetToLevel);
    observeWorld("game:request-goto-level", &KoruvantUniverseImpl::onRequestGotoLevel);
    observeWorld("game:gameover", &KoruvantUniverseImpl::onLevelGameOver);
    observeWorld("game:levelcomplete", &KoruvantUniverseImpl::onLevelComplete);

    postToUi(gotoLevel ? "ui:game-loaded-skip-intro" : "ui:game-loaded");
    // The new level takes the interface's current screen size and scale at once, rather than
    // waiting for the next resize.
    world->resize(uiRenderInfo.screenWidth(), uiRenderInfo.screenHeight(), uiRenderInfo.screenScale());
}

void KoruvantUniverseImpl::unloadWorld() {
    if (!world) return;
    worldTokens.clear();
    delete world;
    world = nullptr;
    // Besides deleting the level, this unloads the "world" package, which createWorld alone leaves
    // mounted.
    glContext->unloadPackage("world");
}

// Interface board

void KoruvantUniverseImpl::onLoadGame(const Message*) { createWorld(); }

void KoruvantUniverseImpl::onReloadGame(const Message*) {
    unloadWorld();
    createWorld();
}

// The trace is rebuilt before "start" is added, so each run's trace begins with the header entries
// and a resize entry.
void KoruvantUniverseImpl::onStartRunning(const Message*) {
    resetRunTrace();
    startRun();
}

void KoruvantUniverseImpl::onStopRunning(const Message*) { stopRun(); }

// Only the first of the three words, the frames dropped now, is traced, and only during a run.
void KoruvantUniverseImpl::onFrameDrops(const Message* m) {
    // The level's report carries three words: dropped now, total, limit.
    if (!running || m->value.size() != 3) return;
    addTrace("d", String::format("%d", firstWord(m)));
}

// Sub-level values of 0 or below, such as the -1 posted when a level is made, leave no trace
// entry.
void KoruvantUniverseImpl::onGameLevel(const Message* m) {
    if (!hasFirstWord(m) || firstWord(m) <= 0) return;
    addTrace("level", String::format("%d", firstWord(m)));
}

void KoruvantUniverseImpl::onUiGameOver(const Message*) {
    if (running) addTrace("gameover", String());
}

// Any negative word is submitted as the integer form of ScoreValue(-1), so -5 and -1 send the same
// score.
void KoruvantUniverseImpl::onSubmit(const Message* m) {
    if (!hasFirstWord(m)) return;
    int word = firstWord(m);
    submitScore(word >= 0 ? word : ScoreValue(-1).toInt());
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

// Without a settings table the id is empty, and openOnWeb opens the general page instead of a run
// page.
void KoruvantUniverseImpl::onOpenOnWeb(const Message*) {
    openOnWeb(settings ? settings->get("last_submit_id") : String());
}

void KoruvantUniverseImpl::onTrace(const Message* m) {
    // The trace key is the message name without its first six characters.
    String key = m->name.substring(6, m->name.length());
    // An integer value without its word is no value to trace.
    if (isIntType(m->value) && !hasFirstWord(m)) return;
    // Each key appears at most once in traceHeader: an older entry with the same key is removed,
    // and the new one goes to the end.
    for (size_t i = 0; i < traceHeader.size(); ++i) {
        if (traceHeader[i].name == key) {
            traceHeader.removeAt(i);
            break;
        }
    }
    RunTraceEvent entry;
    entry.name = key;
    entry.time = frames.realClock;
    entry.frameTime = smoothedDt;
    entry.value = isIntType(m->value) ? String::format("%d", firstWord(m)) : m->value.toString(0);
    traceHeader.push_back(entry);
    // Header entries are always kept, but they reach runTrace directly only during a run;
    // resetRunTrace copies the header in at the next start.
    if (running) runTrace.push_back(entry);
}

void KoruvantUniverseImpl::onResult(const Message* m) {
    if (!hasFirstWord(m)) return;
    int result = firstWord(m);
    // The check below runs on the raw integer, so a negative word returns before anything is
    // stored.
    ScoreValue score(result);
    if (result < 0) {
        // A negative result is no level reached: nothing to store.
        logError("Ignoring result %d: not a score", result);
        return;
    }
    ScoreValue best = ScoreValue::parse(settings ? settings->get("score_best") : String());
    logError("Final Koruvant3 score: %s", score.toString().c_str());
    // The best score is replaced when its stored integer form is 0 or lower than this one. For
    // example, best 3 and result 5 store 5, while score_last is stored on every non-negative
    // result.
    if (best.toInt() == 0 || best.toInt() < score.toInt()) storeSetting("score_best", score.toString());
    storeSetting("score_last", score.toString());
}

void KoruvantUniverseImpl::onOpenUrl(const Message* m) { openWebAddress(m->value.toString(0)); }

void KoruvantUniverseImpl::onOpenDevice(const Message* m) { openDevicePage(m->value.toString(0)); }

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

// A game over turns off the fast clock and invincibility, so neither carries into the level made
// next.
void KoruvantUniverseImpl::onLevelGameOver(const Message*) {
    fastClock = false;
    invincible = false;
    postToUi("sfx:gameover");
}

void KoruvantUniverseImpl::onLevelComplete(const Message*) { postToUi("sfx:levelcomplete"); }

// The score server's pages

void KoruvantUniverseImpl::openWebAddress(const String& url) {
    // Without an HTTP client nothing opens and nothing is logged.
    if (!http) return;
    if (!isWebAddress(url)) {
        logError("KoruvantUniverse: not opening \"%s\", not an http or https address", url.c_str());
        return;
    }
    http->openUrl(url);
}

String KoruvantUniverseImpl::serverPage(const char* key, const String& id) {
    // The pattern is deployment text: its one "%s" is replaced as text,
    // never handed to printf.
    String pattern = system->getString(key);
    // Only the first "%s" is replaced. A pattern without one is returned as it is, and the id is
    // not used. For example, "run/%s" with id "a b" gives "run/a%20b".
    long at = pattern.find("%s");
    if (at < 0) return pattern;
    return pattern.substring(0, size_t(at)) + percentEncoded(id) + pattern.substring(size_t(at) + 2, pattern.length());
}

void KoruvantUniverseImpl::openOnWeb(const String& submitId) {
    if (!system->getHttpClient()) return;
    // An empty submit id opens the "url_koruvant" page; any other id opens its run page.
    openWebAddress(submitId.isEmpty() ? system->getString("url_koruvant") : serverPage("url_koruvant_run", submitId));
}

void KoruvantUniverseImpl::openDevicePage(const String& deviceId) {
    if (deviceId.isEmpty()) {
        logError("Invalid device id: %s", deviceId.c_str());
        return;
    }
    if (!system->getHttpClient()) return;
    openWebAddress(serverPage("url_koruvant_device", deviceId));
}

// Run trace and stored settings

void KoruvantUniverseImpl::addTrace(const char* name, const String& value) {
    // Entries take their time from the frame clock and their frame time from the smoothed step,
    // the same fields onTrace fills.
    RunTraceEvent entry;
    entry.name = name;
    entry.time = frames.realClock;
    entry.frameTime = smoothedDt;
    entry.value = value;
    runTrace.push_back(entry);
}

void KoruvantUniverseImpl::traceResize(bool withDirty) {
    String size = String::format("%d %d", uiRenderInfo.screenWidth(), uiRenderInfo.screenHeight());
    // Consecutive resizes collapse into one entry whose size is updated in place. For example, 800
    // 600 then 1024 768 with nothing traced between leaves the single entry "1024 768", and
    // "dirty" is added only before a new entry.
    if (runTrace.empty() || runTrace.last().name != "resize") {
        if (withDirty) addTrace("dirty", "resize");
        addTrace("resize", size);
    } else {
        runTrace.last().value = size;
    }
}

void KoruvantUniverseImpl::resetRunTrace() {
    runTrace.clear();
    for (const RunTraceEvent& entry : traceHeader) runTrace.push_back(entry);
    smoothedDt = 0.0f;
    // The frame clock and smoothed step are reset after the header is copied but before the resize
    // entry, so that entry is timed from the fresh clock.
    frames.reset();
    traceResize(false);
}

void KoruvantUniverseImpl::startRun() {
    addTrace("start", String());
    running = true;
    system->notifyRunState(true);
}

void KoruvantUniverseImpl::stopRun() {
    addTrace("stop", String());
    running = false;
    system->notifyRunState(false);
}

void KoruvantUniverseImpl::submitScore(int score) {
    addTrace("submit", String::format("%d", score));
    // A long trace travels as its first and last five entries around a
    // "cut" mark; the universe keeps the cut trace.
    const size_t kTraceLimit = 100;
    const size_t kTraceEnds = 5;
    // The submit entry is added before the trim, so it is among the last five kept. A trace of 101
    // or more entries becomes 5 + cut + 5 = 11 entries.
    if (runTrace.size() > kTraceLimit) {
        RunTrace cut;
        for (size_t i = 0; i < kTraceEnds; ++i) cut.push_back(runTrace[i]);
        RunTraceEvent mark;
        mark.name = "cut";
        cut.push_back(mark);
        for (size_t i = runTrace.size() - kTraceEnds; i < runTrace.size(); ++i) cut.push_back(runTrace[i]);
        runTrace = cut;
    }
    SubmissionFacts facts;
    facts.score = score;
    // The events travel as one bracketed list: each entry's text joined by commas.
    facts.events = "[";
    for (size_t i = 0; i < runTrace.size(); ++i) {
        if (i) facts.events += ',';
        facts.events += runTrace[i].toString();
    }
    facts.events += "]";
    facts.screenWidth = uiRenderInfo.screenWidth();
    facts.screenHeight = uiRenderInfo.screenHeight();
    facts.screenScale = uiRenderInfo.screenScale();
    // The submission also reports whether the GL context offers instancing and tessellation.
    const GLCapabilities& caps = glContext->capabilities();
    facts.instancing = caps.hasFeature(GLCapabilities::FeatureInstancing);
    facts.tessellation = caps.hasFeature(GLCapabilities::FeatureTessellation);
    ::submitScore(system, *server, *this, facts);
}

// A setting is written in three places: the system variable, the settings table when there is one,
// and a "setting:<key>" message to the interface.
void KoruvantUniverseImpl::storeSetting(const char* key, const String& value) {
    system->getVariables()->get(key)->set(value);
    if (settings) settings->set(key, value);
    postTextToUi((String("setting:") + key).c_str(), value);
}

void KoruvantUniverseImpl::publishSetting(const char* key) {
    String value = settings ? settings->get(key) : String();
    if (value.isEmpty()) return;
    // Keys starting with "score_" are normalized through ScoreValue for the system variable, while
    // the interface receives the stored text unchanged.
    String published = String(key).startsWith("score_") ? ScoreValue::parse(value).toString() : value;
    system->getVariables()->get(key)->set(published);
    postTextToUi((String("setting:") + key).c_str(), value);
}
