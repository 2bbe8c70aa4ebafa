// The universe's run: its start and stop, the run trace, the result and
// the stored scores, the submission and the score server's pages.
#include <cstdlib>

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
    addTrace("start", String());
    running = true;
    system->notifyRunState(true);
}

void KoruvantUniverseImpl::stopRun() {
    addTrace("stop", String());
    running = false;
    system->notifyRunState(false);
}

void KoruvantUniverseImpl::resetRunTrace() {
    runTrace.clear();
    for (const RunTraceEvent& entry : traceHeader) runTrace.push_back(entry);
    smoothedDt = 0.0f;
    frames.reset();
    traceResize(false);
}

void KoruvantUniverseImpl::addTrace(const char* name, const String& value) {
    RunTraceEvent entry;
    entry.name = name;
    entry.time = frames.realClock;
    entry.frameTime = smoothedDt;
    entry.value = value;
    runTrace.push_back(entry);
}

void KoruvantUniverseImpl::traceResize(bool withDirty) {
    String size = String::format("%d %d", uiRenderInfo.screenWidth(), uiRenderInfo.screenHeight());
    if (runTrace.empty() || runTrace.last().name != "resize") {
        if (withDirty) addTrace("dirty", "resize");
        addTrace("resize", size);
    } else {
        runTrace.last().value = size;
    }
}

void KoruvantUniverseImpl::onTrace(const Message* m) {
    String key = m->name.substring(6, m->name.length());
    // An integer value without its word is no value to trace.
    if (isIntType(m->value) && !hasFirstWord(m)) return;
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
    if (running) runTrace.push_back(entry);
}

void KoruvantUniverseImpl::onFrameDrops(const Message* m) {
    // The level's report carries three words: dropped now, total, limit.
    if (!running || m->value.size() != 3) return;
    addTrace("d", String::format("%d", firstWord(m)));
}

void KoruvantUniverseImpl::onGameLevel(const Message* m) {
    if (!hasFirstWord(m) || firstWord(m) <= 0) return;
    addTrace("level", String::format("%d", firstWord(m)));
    if (levelListener) levelListener(firstWord(m), true);
}

void KoruvantUniverseImpl::onUiGameOver(const Message*) {
    if (running) addTrace("gameover", String());
}

// The result and the stored scores

void KoruvantUniverseImpl::onResult(const Message* m) {
    if (!hasFirstWord(m)) return;
    int result = firstWord(m);
    ScoreValue score(result);
    if (result < 0) {
        // A negative result is no level reached: nothing to store.
        logError("Ignoring result %d: not a score", result);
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
    if (resultListener) resultListener(runResult(score));
}

RunResult KoruvantUniverseImpl::runResult(const ScoreValue& score) const {
    RunResult result;
    result.score = score.toString();
    // The trace holds each sub-level entered ("level") and each report of
    // dropped frames ("d", the frames dropped since the last report).
    for (const RunTraceEvent& entry : runTrace) {
        if (entry.name == "level") {
            RunResult::SubLevel level;
            level.level = ScoreValue(std::atoi(entry.value.c_str())).toString();
            result.subLevels.push_back(level);
        } else if (entry.name == "d" && !result.subLevels.empty()) {
            result.subLevels.back().droppedFrames += std::atoi(entry.value.c_str());
        }
    }
    return result;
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
    // A long trace travels as its first and last five entries around a
    // "cut" mark; the universe keeps the cut trace.
    const size_t kTraceLimit = 100;
    const size_t kTraceEnds = 5;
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
    facts.events = "[";
    for (size_t i = 0; i < runTrace.size(); ++i) {
        if (i) facts.events += ',';
        facts.events += runTrace[i].toString();
    }
    facts.events += "]";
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
    return pattern.substring(0, size_t(at)) + urlComponentEncode(id) + pattern.substring(size_t(at) + 2, pattern.length());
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
