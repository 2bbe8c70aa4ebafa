// The universe's run: its start and stop, the run trace, the result and
// the stored scores, the submission and the score server's pages.
#include "KoruvantServer.h"
#include "KoruvantUniverseImpl.h"
#include "Logic/MessageBoard.h"
#include "MessageWords.h"
#include "core/Log.h"
#include "core/PropertyTable.h"
#include "core/UrlEncode.h"
#include "gl/GLStateImpl.h"
#include "system/System.h"

namespace {

bool isWebAddress(const String& url) { return url.startsWith("http://") || url.startsWith("https://"); }

}  // namespace

// The run: its start and stop, the trace and what is traced

void KoruvantUniverseImpl::onStartRunning(const Message*) {
    resetRunTrace();
    startRun();
}

void KoruvantUniverseImpl::onStopRunning(const Message*) { stopRun(); }

void KoruvantUniverseImpl::startRun() {
    run.start(now());
    system->notifyRunState(true);
}

void KoruvantUniverseImpl::stopRun() {
    run.stop(now());
    system->notifyRunState(false);
}

RunStamp KoruvantUniverseImpl::now() const {
    RunStamp stamp;
    stamp.time = frames.realClock;
    stamp.frameTime = smoothedDt;
    return stamp;
}

void KoruvantUniverseImpl::resetRunTrace() {
    run.restart();
    smoothedDt = 0.0f;
    frames.reset();
    traceResize(false);
}

void KoruvantUniverseImpl::addTrace(const char* name, const String& value) { run.add(name, value, now()); }

void KoruvantUniverseImpl::traceResize(bool withDirty) {
    run.resize(String::format("%d %d", uiRenderInfo.screenWidth(), uiRenderInfo.screenHeight()), withDirty, now());
}

void KoruvantUniverseImpl::onTrace(const Message* m) {
    String key = m->name.substring(6, m->name.length());
    // An integer value without its word is no value to trace.
    if (isIntType(m->value) && !hasFirstWord(m)) return;
    run.traceValue(key, isIntType(m->value) ? String::format("%d", firstWord(m)) : m->value.toString(0), now());
}

void KoruvantUniverseImpl::onFrameDrops(const Message* m) {
    // The level's report carries three words: dropped now, total, limit.
    if (m->value.size() != 3) return;
    run.traceDrops(firstWord(m), now());
}

void KoruvantUniverseImpl::onGameLevel(const Message* m) {
    if (!hasFirstWord(m) || firstWord(m) <= 0) return;
    loadingLevel = 0;
    run.enterLevel(firstWord(m), now());
    if (levelListener) levelListener(firstWord(m), LevelFault::None);
}

void KoruvantUniverseImpl::onUiGameOver(const Message*) { run.gameOver(now()); }

// The result and the stored scores

void KoruvantUniverseImpl::onResult(const Message* m) {
    if (!hasFirstWord(m)) return;
    int result = firstWord(m);
    if (result < 0 && loadingLevel > 0) {
        // The interface read the -1 of a level still setting up after a
        // skip: the result is the sub-level being loaded. It is posted in
        // the interface's place, so that a submission reads it too.
        MessageValue reached;
        reached.appendInt(loadingLevel);
        loadingLevel = 0;
        postToUi("system:result", reached);
        return;
    }
    ScoreValue score(result);
    if (result < 0) {
        // A negative result is no level reached: nothing to store.
        logError("Ignoring result %d: not a score", result);
        if (levelListener) levelListener(-1, LevelFault::NoScore);
        return;
    }
    logDebug("Final Koruvant3 score: %s", score.toString().c_str());
    // The best is weighed against the store as it is when written: another
    // instance may have stored a better one since this one read the store.
    const String candidate = score.toString();
    String best = candidate;
    if (settings)
        best = settings->setUnless("score_best", candidate, [&score](const String& stored) {
            const int before = ScoreValue::parse(stored).toInt();
            return before != 0 && before >= score.toInt();
        });
    system->getVariables()->get("score_best")->set(ScoreValue::parse(best).toString());
    postTextToUi("setting:score_best", best);
    storeSetting("score_last", score.toString());
    if (resultListener) resultListener(run.result(score));
}

void KoruvantUniverseImpl::storeSetting(const char* key, const String& value) {
    system->getVariables()->get(key)->set(value);
    if (settings) settings->set(key, value);
    postTextToUi((String("setting:") + key).c_str(), value);
}

void KoruvantUniverseImpl::publishSetting(const char* key) {
    String value = settings ? settings->get(key) : String();
    if (value.isEmpty()) return;
    String published = String(key).startsWith("score_") ? ScoreValue::parse(value).toString() : value;
    system->getVariables()->get(key)->set(published);
    postTextToUi((String("setting:") + key).c_str(), value);
}
// The submission and the score server's pages

void KoruvantUniverseImpl::onSubmit(const Message* m) {
    if (!hasFirstWord(m)) return;
    int word = firstWord(m);
    submitScore(word >= 0 ? word : ScoreValue(-1).toInt());
}

void KoruvantUniverseImpl::submitScore(int score) {
    addTrace("submit", String::format("%d", score));
    run.cutLongTrace();
    SubmissionFacts facts;
    facts.score = score;
    facts.events = run.traceText();
    facts.screenWidth = uiRenderInfo.screenWidth();
    facts.screenHeight = uiRenderInfo.screenHeight();
    facts.screenScale = uiRenderInfo.screenScale();
    const GLCapabilities& caps = glContext->capabilities();
    facts.instancing = caps.hasFeature(GLCapabilities::FeatureInstancing);
    facts.tessellation = caps.hasFeature(GLCapabilities::FeatureTessellation);
    ::submitScore(system, *server, *this, facts);
}

void KoruvantUniverseImpl::onOpenOnWeb(const Message*) {
    openOnWeb(settings ? settings->get("last_submit_id") : String());
}

void KoruvantUniverseImpl::onOpenUrl(const Message* m) { openWebAddress(m->value.toString(0)); }

void KoruvantUniverseImpl::onOpenDevice(const Message* m) {
    // The score list names a device by its number; read as text, an int
    // would become control characters and open a wrong page.
    const MessageValue& v = m->value;
    if ((v.type == MessageValue::Int || v.type == MessageValue::UInt) && !v.empty()) {
        if (v.words[0] < 0) {
            logError("Invalid device id: %d", v.words[0]);
            return;
        }
        openDevicePage(String::format("%d", v.words[0]));
        return;
    }
    openDevicePage(v.toString(0));
}

void KoruvantUniverseImpl::openWebAddress(const String& url) {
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
    long at = pattern.find("%s");
    if (at < 0) return pattern;
    return pattern.substring(0, size_t(at)) + urlComponentEncode(id) +
           pattern.substring(size_t(at) + 2, pattern.length());
}

void KoruvantUniverseImpl::openOnWeb(const String& submitId) {
    if (!system->getHttpClient()) return;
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
