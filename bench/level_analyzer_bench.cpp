// The level analyzer's replay, which the heads-up display runs while it
// loads. Figures:
//   BM_AnalyzeEndless   one analysis of a script that never reaches game
//                       over: the whole budget of 99,999 logic steps at
//                       1/60 s; target under 0.25 s on one core. Arg 0: a
//                       state machine waiting for a message that never
//                       comes; arg 1: one that changes state every second;
//   BM_AnalyzeShipped   one analysis of the main package's level script,
//                       started where the interface starts it (skipped
//                       while the package names none);
//   allocs_per_step     heap allocations per logic step beyond those of
//                       loading (not counted in sanitizer builds). The
//                       waiting script's run stops with an error when the
//                       whole replay allocates more than the budget's one
//                       log line; the changing script's figure is the state
//                       machine's delay timers (a timer entry and its
//                       registration per change, every 60 steps).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AllocationCounter.h"
#include "KoruvantLevelAnalyzer.h"
#include "LevelScript.h"
#include "platform/linux/LinuxSystem.h"

namespace {

// A folder of scripts that start in state "a". endless.xml changes state
// every second and never ends. idle.xml and kill.xml are the same document
// but for one word: on "ui:run" (the analyzer's answer to "Camera:Setup")
// the first posts a message nobody reads and waits forever, the second
// posts "game:kill" and so ends at once.
class ScriptFolder {
public:
    ScriptFolder() {
        char tmpl[] = "/tmp/kv_analyzer_bench_XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
        mkdir((dir + "/scenes").c_str(), 0700);
        write("scenes/endless.xml",
              "<KoruvantLevel><StateMachine name=\"Levels\" start=\"idle\"><State name=\"idle\"/>"
              "<State name=\"a\"><OnEnter emit=\"level:tick,1\"/><OnEnter goto=\"b\" delay=\"1\"/></State>"
              "<State name=\"b\"><OnEnter emit=\"level:tick,2\"/><OnEnter goto=\"a\" delay=\"1\"/></State>"
              "</StateMachine></KoruvantLevel>");
        for (const char* last : {"idle", "kill"})
            write(std::string("scenes/") + last + ".xml",
                  "<KoruvantLevel><StateMachine name=\"Levels\" start=\"idle\"><State name=\"idle\"/>"
                  "<State name=\"a\"><OnEnter emit=\"Camera:Setup\"/><On event=\"ui:run\" emit=\"game:" +
                      std::string(last) + "\"/></State></StateMachine></KoruvantLevel>");
    }
    ~ScriptFolder() {
        for (const char* f : {"endless", "idle", "kill"}) unlink((dir + "/scenes/" + f + ".xml").c_str());
        rmdir((dir + "/scenes").c_str());
        rmdir(dir.c_str());
    }
    void write(const std::string& path, const std::string& text) {
        FILE* f = fopen((dir + "/" + path).c_str(), "wb");
        if (!f) return;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    std::string dir;
};

long allocationsOf(KoruvantLevelAnalyzer& analyzer, const char* file) {
    KoruvantLevelAnalyzer::Report report;
    long before = kvbench::allocations.load();
    analyzer.analyze(file, "Levels", "a", report);
    return kvbench::allocations.load() - before;
}

void BM_AnalyzeEndless(benchmark::State& state) {
    ScriptFolder folder;
    LinuxSystem system;
    system.addResourcePackage("world", folder.dir.c_str());
    KoruvantLevelAnalyzer analyzer(&system);
    const char* script = state.range(0) ? "world:scenes/endless.xml" : "world:scenes/idle.xml";
    // The budget's log line, once per analysis, goes nowhere.
    if (!freopen("/dev/null", "w", stderr)) state.SkipWithError("cannot silence the log");
    for (auto _ : state) {
        KoruvantLevelAnalyzer::Report report;
        analyzer.analyze(script, "Levels", "a", report);
        benchmark::DoNotOptimize(report.entryCount);
    }
    if (KV_COUNT_ALLOCATIONS) {
        long endless = allocationsOf(analyzer, script);
        long once = allocationsOf(analyzer, "world:scenes/kill.xml");
        // kill.xml ends on its first step.
        double perStep = double(endless - once) / double(KoruvantLevelAnalyzer::kStepBudget - 2);
        state.counters["allocs_per_step"] = perStep;
        // One allocation is the budget's log line, written once.
        if (state.range(0) == 0 && endless - once > 1) state.SkipWithError("the waiting replay allocates per step");
    }
    state.counters["steps"] = double(KoruvantLevelAnalyzer::kStepBudget - 1);
}
BENCHMARK(BM_AnalyzeEndless)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AnalyzeShipped(benchmark::State& state) {
    LinuxSystem system;
    system.addResourcePackage("world", KV_MAIN_PACKAGE);
    kvtest::LevelScript script;
    if (!kvtest::findLevelScript(&system, script)) {
        state.SkipWithError("the main package names no level script");
        return;
    }
    KoruvantLevelAnalyzer analyzer(&system);
    for (auto _ : state) {
        KoruvantLevelAnalyzer::Report report;
        analyzer.analyze(script.file.c_str(), script.object.c_str(), script.state.c_str(), report);
        benchmark::DoNotOptimize(report.entryCount);
    }
}
BENCHMARK(BM_AnalyzeShipped)->Unit(benchmark::kMillisecond);

}  // namespace
