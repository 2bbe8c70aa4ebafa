#pragma once
// RunRecord: the bookkeeping of benchmark runs. It keeps the run trace that
// travels with a submitted result, the header of traced values every run's
// trace starts with, and the frames dropped in each sub-level the run
// played, counted as numbers when they are reported; the run's result is
// made from these counts.
//
// The record only records: the universe decides when (a run starts, the
// screen changes, the level reports) and stamps every entry with its clocks.
#include "KoruvantUniverse.h"
#include "RunTrace.h"
#include "ScoreValue.h"
#include "String"
#include "Vector"

// When an entry is made: seconds of measured time since the run started,
// and the smoothed frame time in seconds.
struct RunStamp {
    float time = 0.0f;
    float frameTime = 0.0f;
};

class RunRecord {
public:
    // A trace of more than kTraceLimit entries is sent as its first and last
    // kTraceEnds entries around a "cut" entry.
    static constexpr size_t kTraceLimit = 100;
    static constexpr size_t kTraceEnds = 5;

    // A new run's record: the trace restarts as a copy of the header and
    // the sub-levels of the last run are forgotten.
    void restart();
    // The run starts or stops: a "start" or "stop" entry.
    void start(RunStamp now);
    void stop(RunStamp now);
    // From start to stop.
    bool running() const { return mRunning; }

    // Appends an entry to the trace.
    void add(const char* name, const String& value, RunStamp now);
    // The screen's size as "W H": a "resize" entry (after a "dirty" one
    // when withDirty) unless the last entry is a "resize", whose size is
    // replaced instead. A burst of resizes leaves one entry.
    void resize(const String& size, bool withDirty, RunStamp now);
    // During a run, a touch marks the trace ("dirty", "touch") once for a
    // burst of touches.
    void touch(RunStamp now);
    // A value traced under key: the header keeps the latest per key, at its
    // end; during a run the trace gets it too.
    void traceValue(const String& key, const String& text, RunStamp now);
    // The level started a sub-level (its integer form): a "level" entry,
    // and the sub-level whose dropped frames are counted from now on.
    void enterLevel(int level, RunStamp now);
    // During a run, the level's report of frames it counted as dropped: a
    // "d" entry. The report also carries what the level adds on its own (the
    // script's end of the run adds enough to end it), so it is traced only.
    void traceDrops(int count, RunStamp now);
    // During a run, frames the frame clock or the host's pacer saw dropped,
    // counted to the current sub-level (before the first one they count
    // nowhere), whether or not the level counts them against the run.
    void addDrops(int count);
    // During a run, the game is over: a "gameover" entry.
    void gameOver(RunStamp now);

    // Cuts a trace of more than kTraceLimit entries to its ends around a
    // "cut" entry; the record keeps the cut trace.
    void cutLongTrace();
    // The trace as sent: "[" + the entries' text forms joined by "," + "]".
    String traceText() const;
    // The result a host hears: the score and the frames dropped in each
    // sub-level of the run, in the order played (a sub-level gone back to
    // comes again).
    RunResult result(const ScoreValue& score) const;

    const RunTrace& trace() const { return mTrace; }
    const RunTrace& header() const { return mHeader; }

private:
    struct SubLevelDrops {
        int level = 0;
        int droppedFrames = 0;
    };

    RunTrace mHeader;
    RunTrace mTrace;
    Vector<SubLevelDrops, 16> mSubLevels;
    bool mRunning = false;
};
