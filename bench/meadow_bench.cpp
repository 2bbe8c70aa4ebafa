// The meadow on the recording fake GL (no textures or programs: what is
// measured is the meadow's own work). Figures:
//   BM_Generate/<clumps>     wall time of the job on the meadow's worker,
//                            clumps_per_s (goal: at least 3 M/s on one
//                            core) and peak_rss_mib of the process;
//   BM_GenerateOnThisThread  the job's body called directly: clumps_per_s
//                            of CPU time;
//   BM_PollWhileGenerating   the main thread's animate while a 10 M-clump
//                            job runs: a poll of the job word (goal: at
//                            most 1 us);
//   BM_PollAllocations       allocs_per_poll with the job held (must be 0;
//                            not counted in sanitizer builds);
//   BM_Upload/<level>        the one upload step of each meadow level of
//                            the logic's table (one long frame by design).
// The fake's buffer calls are silenced so that the recorder's own text does
// not count as the meadow's work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AllocationCounter.h"
#include "FakeGL.h"
#include "Graphics/Meadow.h"
#include "Graphics/MeadowLogic.h"
#include "core/Job.h"
#include "core/WorkerThread.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

using kvbench::allocations;

namespace {

void APIENTRY silentBindBuffer(GLenum, GLuint) {}
void APIENTRY silentBufferData(GLenum, GLsizeiptr, const void*, GLenum) {}

struct Rig {
    Rig() : fake(kvtest::FakeGL::install()), context(true) {
        gl.BindBuffer = &silentBindBuffer;
        gl.BufferData = &silentBufferData;
        meadow.context = &context;
        meadow.grassTextureDim = 4;
    }
    void waitForJob() {
        while (meadow.jobWord.load() == -1) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A meadow of clumps over extent, generated, uploaded and torn down.
    void cycle(int clumps, float extent) {
        meadow.start(nullptr, clumps, nullptr, Vec3f(), false, extent);
        waitForJob();
        meadow.animate(0.0f);
        meadow.animate(2.5f);
        meadow.teardown();
        meadow.animate(1.5f);
    }

    kvtest::FakeGL& fake;
    GLStateImpl context;
    Meadow meadow;
};

double peakRssMib() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_Generate(benchmark::State& state) {
    Rig rig;
    const int clumps = int(state.range(0));
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        rig.meadow.start(nullptr, clumps, nullptr, Vec3f(), false, 100.0f);
        rig.waitForJob();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        state.PauseTiming();
        rig.meadow.animate(0.0f);
        rig.meadow.animate(2.5f);
        rig.meadow.teardown();
        rig.meadow.animate(1.5f);
        state.ResumeTiming();
    }
    state.counters["clumps_per_s"] =
        benchmark::Counter(double(clumps) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_mib"] = peakRssMib();
}
BENCHMARK(BM_Generate)->Arg(1000000)->Arg(10000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The job's body on this thread: CPU time per clump, free of the waits of
// a loaded machine.
void BM_GenerateOnThisThread(benchmark::State& state) {
    Rig rig;
    Meadow& m = rig.meadow;
    const int clumps = int(state.range(0));
    m.patchesPerSide = Meadow::patchesPerSideFor(clumps);
    m.extent = 100.0f;
    m.patchSize = m.extent / float(m.patchesPerSide);
    m.clumps = clumps;
    for (auto _ : state) {
        state.PauseTiming();
        m.patches.clear();
        for (int i = 0; i < m.patchesPerSide * m.patchesPerSide; ++i)
            m.patches.push_back(RefPtr<GrassPatch>(new GrassPatch()));
        state.ResumeTiming();
        m.generatePatches(nullptr, nullptr);
    }
    state.counters["clumps_per_s"] =
        benchmark::Counter(double(clumps) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GenerateOnThisThread)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PollWhileGenerating(benchmark::State& state) {
    Rig rig;
    rig.meadow.start(nullptr, 10000000, nullptr, Vec3f(), false, 100.0f);
    for (auto _ : state) rig.meadow.animate(0.016f);
    if (rig.meadow.fadeState != Meadow::Preparing)
        state.SkipWithError("the job ended during the polls: the last one uploaded");
}
BENCHMARK(BM_PollWhileGenerating)->Iterations(200000);

// The same poll with the job held behind another on the worker, so that
// only the main thread allocates (the job's lists would count too).
void BM_PollAllocations(benchmark::State& state) {
    Rig rig;
    std::atomic<bool> open{false};
    rig.meadow.worker->post(mkJob([&open]() {
        while (!open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    rig.meadow.start(nullptr, 10000, nullptr, Vec3f(), false, 20.0f);
    const long before = allocations.load();
    for (auto _ : state) rig.meadow.animate(0.016f);
    const long made = allocations.load() - before;
    state.counters["allocs_per_poll"] = double(made) / double(state.iterations());
#if KV_COUNT_ALLOCATIONS
    if (made != 0) state.SkipWithError("a poll allocated");
#endif
    open = true;
    rig.waitForJob();
}
BENCHMARK(BM_PollAllocations)->Iterations(100000);

void BM_Upload(benchmark::State& state) {
    Rig rig;
    const MeadowLogic::Level& level = MeadowLogic::kLevelTable[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        rig.meadow.start(nullptr, level.clumps, nullptr, Vec3f(), true, level.extent);
        rig.waitForJob();
        state.ResumeTiming();
        rig.meadow.animate(0.0f);
        state.PauseTiming();
        rig.meadow.animate(2.5f);
        rig.meadow.teardown();
        rig.meadow.animate(1.5f);
        state.ResumeTiming();
    }
    state.counters["clumps"] = level.clumps;
}
BENCHMARK(BM_Upload)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
