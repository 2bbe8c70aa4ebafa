// Start-up: the time, the CPU and the resident memory from the start of a
// fresh process to its first frames, on a headless context (Mesa
// surfaceless EGL) at 1280x720, with the main package. Each iteration
// starts this program again with --first-frames (a process whose heap,
// caches and GL driver start cold, as a player's start does; Mesa's on-disk
// shader cache stays as it is: clear it to measure a first start ever), and
// the child does what the host does on a headless start: the context, the
// interface, the level, the unattended run, and frames of a fixed step
// until the first sub-level (100) has been drawn once. Figures (means over
// the iterations):
//   menu_wall_s        wall time to the first frame drawn after the
//                      interface loaded (the menu a window shows first);
//   first_wall_s       wall time to the end of the first sub-level frame
//                      (the manual time of the benchmark; goal: 1.5 s on an
//                      idle machine);
//   first_cpu_s        CPU time of all the process's threads by then (goal:
//                      1.0 s);
//   first_rss_MB       resident memory then;
//   frames             frames drawn up to it.
//
//   build/release/bench/bench_startup --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "BenchAudioSystem.h"
#include "KoruvantUniverseImpl.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const int kWidth = 1280;
const int kHeight = 720;
const float kStep = 1.0f / 60.0f;
const int kFirstLevel = 100;
// A child that has not reached the sub-level after this many frames gives up.
const int kMostFrames = 3600;

double wallSeconds() {
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double cpuSeconds() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double residentMB() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1.0;
    char line[256];
    double kb = -1.0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(status);
    return kb / 1024.0;
}

// The child: prints "menu_wall first_wall first_cpu rss frames" and leaves
// without tearing down (teardown is not part of a start).
int firstFrames(double start) {
    HeadlessSurface host;
    if (!host.create(HostSurface::Legacy, kWidth, kHeight)) return 1;
    char folder[] = "/tmp/kv_bench_startupXXXXXX";
    LinuxSystemSources sources;
    if (mkdtemp(folder)) sources.settingsPath = (std::string(folder) + "/settings").c_str();
    KoruvantUniverseImpl* universe = new KoruvantUniverseImpl(new kvbench::BenchSystem(sources));
    universe->loadInterface(KV_MAIN_PACKAGE);
    universe->loadWorld(KV_MAIN_PACKAGE);
    universe->resize(kWidth, kHeight, 1.0f);
    universe->render();
    gl.Finish();
    double menu = wallSeconds() - start;
    universe->postEvent("ui:run-trigger", false);
    int level = -1;
    RefPtr<Token> watch =
        universe->uiBoard()->observe("system:gamelevel", makeMessageFnCallback([&level](const Message* m) {
                                         if (!m->value.empty()) level = int(m->value.words[0]);
                                     }));
    int frames = 1;
    while (level != kFirstLevel && frames < kMostFrames) {
        universe->update(kStep);
        universe->render();
        gl.Finish();
        ++frames;
    }
    if (level != kFirstLevel) return 1;
    // The sub-level's first frame: its script has started, now it is drawn.
    universe->update(kStep);
    universe->render();
    gl.Finish();
    ++frames;
    double first = wallSeconds() - start;
    std::printf("%f %f %f %f %d\n", menu, first, cpuSeconds(), residentMB(), frames);
    std::fflush(stdout);
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    _exit(0);
}

void BM_StartupToFirstFrame(benchmark::State& state) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        state.SkipWithError("no program path");
        return;
    }
    self[n] = 0;
    std::string command = std::string("'") + self + "' --first-frames 2>/dev/null";
    double menu = 0, cpu = 0, rss = 0, frames = 0;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        double m = 0, first = 0, c = 0, r = 0;
        int f = 0;
        bool ok = child && std::fscanf(child, "%lf %lf %lf %lf %d", &m, &first, &c, &r, &f) == 5;
        if (child && pclose(child) != 0) ok = false;
        if (!ok) {
            state.SkipWithError("the child did not reach the first sub-level");
            return;
        }
        state.SetIterationTime(first);
        menu += m;
        cpu += c;
        rss += r;
        frames += f;
    }
    double count = double(state.iterations());
    state.counters["menu_wall_s"] = menu / count;
    state.counters["first_cpu_s"] = cpu / count;
    state.counters["first_rss_MB"] = rss / count;
    state.counters["frames"] = frames / count;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--first-frames") == 0) return firstFrames(wallSeconds());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
