// The run's record: the sub-levels a run played with the frames dropped in
// each, the result made from them, and the trace kept beside them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "RunRecord.h"

namespace {

// Plays steps written as words on a record: "start", "stop", "restart",
// "cut", "level:N" (a sub-level by its integer form), "d:N" (frames seen
// dropped and reported by the level), "dN:M" (N such reports of M frames),
// "seen:N" (frames seen dropped that the level does not count, as in an
// invincible run), "kill" (the level's report of the script's end of the
// run, no frame seen dropped) and "trace:KEY=TEXT".
void play(RunRecord& record, const std::string& steps) {
    std::istringstream words(steps);
    std::string word;
    RunStamp now;
    while (words >> word) {
        now.time += 0.5f;
        const size_t colon = word.find(':');
        const std::string head = word.substr(0, colon);
        const std::string arg = colon == std::string::npos ? "" : word.substr(colon + 1);
        if (head == "start") {
            record.start(now);
        } else if (head == "stop") {
            record.stop(now);
        } else if (head == "restart") {
            record.restart();
        } else if (head == "cut") {
            record.cutLongTrace();
        } else if (head == "level") {
            record.enterLevel(std::stoi(arg), now);
        } else if (head == "d") {
            record.addDrops(std::stoi(arg));
            record.traceDrops(std::stoi(arg), now);
        } else if (head[0] == 'd') {
            for (int i = std::stoi(head.substr(1)); i > 0; --i) {
                record.addDrops(std::stoi(arg));
                record.traceDrops(std::stoi(arg), now);
            }
        } else if (head == "seen") {
            record.addDrops(std::stoi(arg));
        } else if (head == "kill") {
            record.traceDrops(100000000, now);
        } else if (head == "trace") {
            const size_t eq = arg.find('=');
            record.traceValue(arg.substr(0, eq).c_str(), arg.substr(eq + 1).c_str(), now);
        } else {
            FAIL() << "unknown step " << word;
        }
    }
}

// "score sub=drops sub=drops ..." as a host prints it.
std::string heard(const RunResult& result) {
    std::string line = result.score.c_str();
    for (const RunResult::SubLevel& level : result.subLevels)
        line += std::string(" ") + level.level.c_str() + "=" + std::to_string(level.droppedFrames);
    return line;
}

TEST(RunRecord, TheResultHoldsTheDropsOfEachSubLevelInTheOrderPlayed) {
    const struct {
        const char* name;
        const char* steps;
        int score;
        const char* result;
    } cases[] = {
        {"the empty run", "restart start stop", 0, "0-0"},
        {"nothing recorded at all", "", 104, "1-4"},
        {"sub-levels in order", "restart start level:100 level:101 level:102 stop", 102, "1-2 1-0=0 1-1=0 1-2=0"},
        {"drops counted per sub-level", "restart start level:100 d:3 d:4 level:101 d:2 stop", 101, "1-1 1-0=7 1-1=2"},
        {"drops before the first sub-level count nowhere", "restart start d:9 level:100 d:1 stop", 100, "1-0 1-0=1"},
        {"a level gone back to comes again", "restart start level:100 d:1 level:101 d:2 level:100 d:5 stop", 100,
         "1-0 1-0=1 1-1=2 1-0=5"},
        {"drops outside a run are not counted", "restart level:100 d:4 start d:1 stop d:6", 100, "1-0 1-0=1"},
        {"a new run forgets the last one's sub-levels", "restart start level:100 d:3 stop restart start level:200 d:1",
         200, "2-0 2-0=1"},
        {"a traced value is no sub-level and no drop", "restart start level:100 trace:level=5 trace:d=7 d:2 stop", 100,
         "1-0 1-0=2"},
        {"the script's end of the run is traced, not counted", "restart start level:604 d:2 kill stop", 604,
         "6-4 6-4=2"},
        {"frames seen dropped count though the level does not", "restart start level:100 seen:3 d:1 seen:2 stop", 100,
         "1-0 1-0=6"},
        {"a count saturates", "restart start level:100 seen:2147483000 seen:2147483000 stop", 100,
         "1-0 1-0=2147483647"},
        {"cutting a long trace keeps the counts", "restart start level:300 d120:1 level:301 d:2 stop cut", 301,
         "3-1 3-0=120 3-1=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord record;
        play(record, c.steps);
        EXPECT_EQ(heard(record.result(ScoreValue(c.score))), c.result);
    }
}

std::string names(const RunTrace& trace) {
    std::string text;
    for (const RunTraceEvent& entry : trace) text += std::string(text.empty() ? "" : " ") + entry.name.c_str();
    return text;
}

// The trace: a run's starts from the header of traced values; a long one
// is cut to its ends around a "cut" entry, and travels as text.
TEST(RunRecord, TheTraceStartsFromTheHeaderAndIsCutToItsEnds) {
    RunRecord record;
    play(record, "trace:gpu=A trace:cores=8 trace:gpu=B restart start level:100");
    EXPECT_EQ(names(record.header()), "cores gpu");
    EXPECT_EQ(names(record.trace()), "cores gpu start level");
    EXPECT_EQ(record.traceText(), "[{cores,1.000,0.0,8},{gpu,1.500,0.0,B},{start,2.500,0.0},{level,3.000,0.0,100}]");

    play(record, "d95:1");
    record.cutLongTrace();
    EXPECT_EQ(record.trace().size(), RunRecord::kTraceLimit - 1);
    play(record, "d:1 d:1");
    record.cutLongTrace();
    EXPECT_EQ(names(record.trace()), "cores gpu start level d cut d d d d d");
    EXPECT_EQ(record.trace()[5].time, 0.0f);
    EXPECT_EQ(heard(record.result(ScoreValue(100))), "1-0 1-0=97");
}

}  // namespace
