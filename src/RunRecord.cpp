/*
 * Records benchmark runs. restart seeds the trace from the header, start and stop bracket the run
 * and set mRunning, which gates most other entries. enterLevel opens a sub-level that addDrops
 * counts into, and result turns the sub-level list into the reported result. One helper stamps
 * each entry with the caller's clocks.
 */
#include "RunRecord.h"

#include <cstdint>

namespace {

RunTraceEvent stamped(const String& name, const String& value, RunStamp now) {
    RunTraceEvent entry;
    entry.name = name;
    entry.time = now.time;
    entry.frameTime = now.frameTime;
    entry.value = value;
    return entry;
}

}  // namespace

void RunRecord::restart() {
    mTrace.clear();
    for (const RunTraceEvent& entry : mHeader) mTrace.push_back(entry);
    // Drop counts from the previous run are cleared; mRunning is left as it was.
    mSubLevels.clear();
}

void RunRecord::start(RunStamp now) {
    add("start", String(), now);
    mRunning = true;
}

void RunRecord::stop(RunStamp now) {
    add("stop", String(), now);
    mRunning = false;
}

void RunRecord::add(const char* name, const String& value, RunStamp now) {
    mTrace.push_back(stamped(name, value, now));
}

void RunRecord::resize(const String& size, bool withDirty, RunStamp now) {
    // Worked example: three resizes in a row leave one "resize" entry holding the last size. With
    // withDirty, only the first gets a "dirty" entry, because the later ones take this branch.
    if (!mTrace.empty() && mTrace.last().name == "resize") {
        mTrace.last().value = size;
        return;
    }
    if (withDirty) add("dirty", "resize", now);
    add("resize", size, now);
}

void RunRecord::touch(RunStamp now) {
    if (!mRunning) return;
    // A touch right after a touch mark adds nothing; once any other entry intervenes, the next
    // touch marks again.
    if (!mTrace.empty() && mTrace.last().name == "dirty" && mTrace.last().value == "touch") return;
    add("dirty", "touch", now);
}

void RunRecord::traceValue(const String& key, const String& text, RunStamp now) {
    // Only the first entry with this key is removed; since at most one exists per key, the new
    // entry ends up last in the header.
    for (size_t i = 0; i < mHeader.size(); ++i) {
        if (mHeader[i].name == key) {
            mHeader.removeAt(i);
            break;
        }
    }
    RunTraceEvent entry = stamped(key, text, now);
    mHeader.push_back(entry);
    // Outside a run the value reaches only the header, and the next restart copies it into the
    // trace.
    if (mRunning) mTrace.push_back(entry);
}

void RunRecord::enterLevel(int level, RunStamp now) {
    add("level", String::format("%d", level), now);
    SubLevelDrops entered;
    entered.level = level;
    // Every call adds a new record, even for a level seen before, so a level that is returned to
    // is counted separately.
    mSubLevels.push_back(entered);
}

void RunRecord::traceDrops(int count, RunStamp now) {
    if (mRunning) add("d", String::format("%d", count), now);
}

void RunRecord::addDrops(int count) {
    // Counts reported before any enterLevel, or outside a run, are dropped.
    if (!mRunning || mSubLevels.empty() || count <= 0) return;
    // Saturates instead of wrapping round.
    int& dropped = mSubLevels.last().droppedFrames;
    // Worked example: with dropped at INT32_MAX - 2 and count 5, 5 > 2, so the total stays at
    // INT32_MAX.
    dropped = count > INT32_MAX - dropped ? INT32_MAX : dropped + count;
}

void RunRecord::gameOver(RunStamp now) {
    if (mRunning) add("gameover", String(), now);
}

void RunRecord::cutLongTrace() {
    if (mTrace.size() <= kTraceLimit) return;
    RunTrace cut;
    for (size_t i = 0; i < kTraceEnds; ++i) cut.push_back(mTrace[i]);
    RunTraceEvent mark;
    mark.name = "cut";
    cut.push_back(mark);
    // Worked example: 120 entries become entries 0 to 4, a "cut" entry with an empty value and
    // zero times, then entries 115 to 119, for eleven in all.
    for (size_t i = mTrace.size() - kTraceEnds; i < mTrace.size(); ++i) cut.push_back(mTrace[i]);
    mTrace = cut;
}

String RunRecord::traceText() const {
    String text = "[";
    for (size_t i = 0; i < mTrace.size(); ++i) {
        if (i) text += ',';
        text += mTrace[i].toString();
    }
    text += "]";
    return text;
}

RunResult RunRecord::result(const ScoreValue& score) const {
    RunResult result;
    result.score = score.toString();
    for (const SubLevelDrops& played : mSubLevels) {
        RunResult::SubLevel level;
        // The level number is sent in its ScoreValue text form.
        level.level = ScoreValue(played.level).toString();
        level.droppedFrames = played.droppedFrames;
        result.subLevels.push_back(level);
    }
    return result;
}
