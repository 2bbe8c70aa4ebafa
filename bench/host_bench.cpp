// The host's own share of a frame, around an idle universe that does
// nothing and a screen that presents nothing, so that only the host is
// measured: its event handling, the main queue's drain, the frame clock and
// the controller's step. Figures:
//   BM_HostFrame       time of one frame of the host, free running, with
//                      one window event dispatched (goal: under 0.1 ms);
//                      allocs_per_frame in steady state (must be 0; not
//                      counted in sanitizer builds);
//   BM_HostPacing60Hz  the process's CPU time while the timer paces 60
//                      frames a second, as a share of one core
//                      (cpu_percent; goal: under 2%, no busy wait).
#include <SDL_events.h>
#include <benchmark/benchmark.h>

#include <ctime>

#include "AllocationCounter.h"
#include "KoruvantUniverse.h"
#include "core/TaskQueue.h"
#include "platform/linux/FramePacer.h"
#include "platform/linux/HostController.h"
#include "platform/linux/HostSurface.h"
#include "platform/linux/LinuxHost.h"

namespace {

class IdleUniverse : public KoruvantUniverse {
public:
    void loadInterface(const char*) override {}
    void loadWorld(const char*) override {}
    void update(float dt) override { total += dt; }
    void resize(int, int, float) override {}
    void render() override {}
    void reportFrameDrops(int) override {}
    void touch(int, int, int, float, float) override {}
    void key(bool, const char*) override {}
    void postEvent(const char*, bool) override {}
    void setResultListener(ResultListener) override {}
    float total = 0.0f;
};

class NullSurface : public HostSurface {
public:
    bool setSwapInterval(int) override { return true; }
    double refreshRateHz() override { return 0.0; }
    void bindScreen() override {}
    void present() override {}
    void drawableSize(int& w, int& h) override { w = h = 1; }
    float scale() override { return 1.0f; }
    Profile profile() const override { return Legacy; }
};

double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The host's frame parts around the idle universe, paced in one mode.
struct IdleHost {
    explicit IdleHost(SyncMode mode) {
        controller.setUniverse(new IdleUniverse());
        pacer.setMode(mode);
    }
    void frame() { runHostFrame(pacer, surface, controller); }

    MonotonicClock clock;
    NullSurface surface;
    FramePacer pacer{clock, surface};
    HostController controller{false};
};

void BM_HostFrame(benchmark::State& state) {
    IdleHost host(SyncMode::Off);
    SDL_Event drag = {};
    drag.type = SDL_MOUSEMOTION;
    drag.motion.x = 10;
    drag.motion.y = 10;
    ScreenGeometry geometry{640, 480, 640, 480};
    bool closed = false, resized = false;
    for (int i = 0; i < 100; ++i) host.frame();
    long before = kvbench::allocations.load();
    for (auto _ : state) {
        dispatchHostEvent(drag, host.controller, geometry, closed, resized);
        host.frame();
    }
    if (KV_COUNT_ALLOCATIONS)
        state.counters["allocs_per_frame"] = double(kvbench::allocations.load() - before) / double(state.iterations());
}
BENCHMARK(BM_HostFrame);

void BM_HostPacing60Hz(benchmark::State& state) {
    IdleHost host(SyncMode::Timer);
    double cpu = 0.0, wall = 0.0;
    for (auto _ : state) {
        double c0 = cpuSeconds(), w0 = wallSeconds();
        for (int i = 0; i < 60; ++i) host.frame();
        cpu += cpuSeconds() - c0;
        wall += wallSeconds() - w0;
    }
    state.counters["cpu_percent"] = wall > 0.0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_HostPacing60Hz)->Iterations(2)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
