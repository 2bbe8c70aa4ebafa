// The universe's own work per frame: update and render of the main
// package's level on a headless context (Mesa surfaceless EGL), drawing
// into a small framebuffer object. Level 1's cubes are not filed for
// drawing, so a frame's GL work is the level's clear; what is measured is
// the universe: both boards' messages (frame rate, last frame, the
// bridge), both logic and graphics engines, the frame clock and the GL
// command log that render switches on. Figures:
//   cpu_per_frame      CPU time of one render and one update (goal: under
//                      0.2 ms, about 1% of a 60 Hz frame);
//   allocs_per_frame   heap allocations of a frame in steady state, once
//                      the run has played to its end; the run stops with an
//                      error when it is not 0 (not counted in sanitizer
//                      builds).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "AllocationCounter.h"
#include "KoruvantUniverseImpl.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const float kStep = 1.0f / 60.0f;
// The main package's run ends after about 16 s; past it the frame is in
// steady state.
const int kWarmUpFrames = 1200;

void BM_UniverseFrame(benchmark::State& state) {
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, 64, 64)) {
        state.SkipWithError("no headless GL context");
        return;
    }

    char folder[] = "/tmp/kv_bench_universeXXXXXX";
    LinuxSystemSources sources;
    if (mkdtemp(folder)) sources.settingsPath = (std::string(folder) + "/settings").c_str();
    {
        KoruvantUniverseImpl universe(new LinuxSystem(sources));
        universe.loadInterface(KV_MAIN_PACKAGE);
        universe.loadWorld(KV_MAIN_PACKAGE);
        universe.resize(64, 64, 1.0f);
        // The interface waits at its menu until the trigger the host posts
        // when it runs unattended.
        universe.postEvent("ui:run-trigger", false);
        for (int i = 0; i < kWarmUpFrames; ++i) {
            universe.render();
            universe.update(kStep);
        }
        long before = kvbench::allocations.load();
        long frames = 0;
        for (auto _ : state) {
            universe.render();
            universe.update(kStep);
            ++frames;
        }
        long allocated = kvbench::allocations.load() - before;
        state.counters["cpu_per_frame"] =
            benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        if (KV_COUNT_ALLOCATIONS) {
            state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
            if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
        }
    }
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    host.destroy();
}
BENCHMARK(BM_UniverseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
