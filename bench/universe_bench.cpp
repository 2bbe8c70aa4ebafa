// The universe's own work per frame: update and render of the main
// package's run on a headless context (Mesa surfaceless EGL), drawing into
// a small framebuffer object. What is measured is the universe: both
// boards' messages (frame rate, last frame, the bridge), both logic and
// graphics engines, the frame clock and the GL command log that render
// switches on, with the night sky's first sub-level (100, "FewStars") on
// screen. The run starts unattended and invincible; the measured frames
// sit inside that sub-level, once its "Level 1" banner has come in and its
// outline has run round (each outline segment starts a logic timer, 3
// allocations), and end before the script moves on to 101 at 4 s: a
// fixed, cheap point in logic time (fixed steps), reached in about a
// second of wall time. The run is not played to its result, which took
// minutes on llvmpipe and after which the interface starts the next run.
// Figures:
//   cpu_per_frame      CPU time of one render and one update, over 80
//                      frames (goal: under 0.2 ms, about 1% of a 60 Hz
//                      frame);
//   allocs_per_frame   heap allocations of a measured frame; the run stops
//                      with an error when it is not 0 (not counted in
//                      sanitizer builds). The interface's sound objects are
//                      loaded with every track and sound (a back end whose
//                      sounds load and play silently), and the measured
//                      frames begin inside a fade of the music, so its
//                      fade steps are counted too;
//   warmup_frames      the frames played before the measured ones;
//   main_thread_cpu_per_frame
//                      the same frames' CPU time on the main thread alone
//                      (the driver's rasterizer threads left out; its
//                      work on the main thread still counted);
//   own_cpu_per_frame  the universe's own CPU per frame: after the measured
//                      frames, 80 more (at 1/2400 s, still inside the
//                      sub-level) with every GL entry a no-op, on the main
//                      thread's clock (goal: under 0.2 ms);
//   vertex_array_binds_per_frame, draws_per_frame
//                      glBindVertexArray calls and draw calls of a
//                      measured frame (a draw binds its own vertex array;
//                      the return to the default one waits for a need).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "AllocationCounter.h"
#include "BenchAudioSystem.h"
#include "KoruvantUniverseImpl.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "gl/GLFunctions.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"

namespace {

const float kStep = 1.0f / 60.0f;
// The sub-level measured, the frames played in it before measuring (its
// banner shows after half a second, its outline's last segment ends near
// 2.5 s) and the frames measured: 151 + 1 + 80 frames stay inside its 4 s
// (240 frames).
const int kMeasuredLevel = 100;
const int kSettleFrames = 151;
const int kMeasuredFrames = 80;
// The step of the frames measured without the driver, which follow the
// measured ones: 80 of them make 1/30 s, still inside the sub-level.
const float kSilentStep = 1.0f / 2400.0f;
// The warm-up gives up when the sub-level has not started after this many
// frames (a minute of run).
const int kMostWarmUpFrames = 3600;

using kvbench::BenchSystem;

// The GL entries counted, each passing the call on to the driver's.
long vertexArrayBinds = 0, drawCalls = 0;
PFNGLBINDVERTEXARRAYPROC driverBindVertexArray;
PFNGLDRAWARRAYSPROC driverDrawArrays;
PFNGLDRAWELEMENTSPROC driverDrawElements;
PFNGLDRAWARRAYSINSTANCEDPROC driverDrawArraysInstanced;
PFNGLDRAWELEMENTSINSTANCEDPROC driverDrawElementsInstanced;

void countCalls() {
    driverBindVertexArray = gl.BindVertexArray;
    driverDrawArrays = gl.DrawArrays;
    driverDrawElements = gl.DrawElements;
    driverDrawArraysInstanced = gl.DrawArraysInstanced;
    driverDrawElementsInstanced = gl.DrawElementsInstanced;
    gl.BindVertexArray = [](GLuint a) {
        ++vertexArrayBinds;
        driverBindVertexArray(a);
    };
    gl.DrawArrays = [](GLenum m, GLint f, GLsizei c) {
        ++drawCalls;
        driverDrawArrays(m, f, c);
    };
    gl.DrawElements = [](GLenum m, GLsizei c, GLenum t, const void* i) {
        ++drawCalls;
        driverDrawElements(m, c, t, i);
    };
    gl.DrawArraysInstanced = [](GLenum m, GLint f, GLsizei c, GLsizei n) {
        ++drawCalls;
        driverDrawArraysInstanced(m, f, c, n);
    };
    gl.DrawElementsInstanced = [](GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n) {
        ++drawCalls;
        driverDrawElementsInstanced(m, c, t, i, n);
    };
}

// The zero of a GL entry's return type (nothing for void).
template <class T>
T zeroOf() {
    return T();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every entry of the table does nothing and answers zero: frames then cost
// only the universe's own work.
void silenceGL() {
#define KV_GL_NOOP(R, name, type, params, args) gl.name = [] params -> R { return zeroOf<R>(); };
    KV_GL_FUNCTIONS(KV_GL_NOOP)
#undef KV_GL_NOOP
}
#pragma GCC diagnostic pop

double threadCpuSeconds() {
    struct timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_UniverseFrame(benchmark::State& state) {
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, 64, 64)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    countCalls();

    char folder[] = "/tmp/kv_bench_universeXXXXXX";
    LinuxSystemSources sources;
    if (mkdtemp(folder)) sources.settingsPath = (std::string(folder) + "/settings").c_str();
    {
        KoruvantUniverseImpl universe(new BenchSystem(sources));
        universe.loadInterface(KV_MAIN_PACKAGE);
        universe.loadWorld(KV_MAIN_PACKAGE);
        universe.resize(64, 64, 1.0f);
        // The interface waits at its menu until the trigger the host posts
        // when it runs unattended.
        universe.postEvent("ui:run-trigger", false);
        // The sub-levels the run reports, relayed to the interface's board.
        int level = -1;
        RefPtr<Token> watch =
            universe.uiBoard()->observe("system:gamelevel", makeMessageFnCallback([&level](const Message* m) {
                                            if (!m->value.empty()) level = int(m->value.words[0]);
                                        }));
        int warmUp = 0;
        while (level != kMeasuredLevel && warmUp < kMostWarmUpFrames) {
            universe.render();
            universe.update(kStep);
            ++warmUp;
        }
        if (level == kMeasuredLevel) {
            // Dropped frames on a loaded llvmpipe must not end the run
            // inside the measured frames.
            universe.postEvent("game:invincible,1", true);
            for (int i = 0; i < kSettleFrames; ++i, ++warmUp) {
                universe.render();
                universe.update(kStep);
            }
            state.counters["warmup_frames"] = double(warmUp);
            // The menu's music fades to half its level: starting the fade
            // registers its timer here, its steps run in the measured frames.
            universe.uiBoard()->post("music:menu:fadeto").appendFloat(0.5f);
            universe.render();
            universe.update(kStep);
            long before = kvbench::allocations.load();
            long bindsBefore = vertexArrayBinds, drawsBefore = drawCalls;
            long frames = 0;
            double mainBefore = threadCpuSeconds();
            for (auto _ : state) {
                universe.render();
                universe.update(kStep);
                ++frames;
            }
            double mainThread = threadCpuSeconds() - mainBefore;
            long allocated = kvbench::allocations.load() - before;
            // The universe alone: the driver's entries silenced for the
            // rest of the run (its state caches then no longer match the
            // context, so nothing real is drawn after these frames).
            const GLFunctions driver = gl;
            silenceGL();
            double ownBefore = threadCpuSeconds();
            for (int i = 0; i < kMeasuredFrames; ++i) {
                universe.render();
                universe.update(kSilentStep);
            }
            double own = threadCpuSeconds() - ownBefore;
            gl = driver;
            state.counters["main_thread_cpu_per_frame"] = frames ? mainThread / double(frames) : 0.0;
            state.counters["own_cpu_per_frame"] = own / double(kMeasuredFrames);
            state.counters["vertex_array_binds_per_frame"] =
                frames ? double(vertexArrayBinds - bindsBefore) / double(frames) : 0.0;
            state.counters["draws_per_frame"] = frames ? double(drawCalls - drawsBefore) / double(frames) : 0.0;
            state.counters["cpu_per_frame"] =
                benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            if (KV_COUNT_ALLOCATIONS) {
                state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
                if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
            }
            if (level != kMeasuredLevel) state.SkipWithError("the run left the measured sub-level");
        } else {
            state.SkipWithError("the run did not reach the measured sub-level");
        }
        watch.reset();
    }
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    host.destroy();
}
// A fixed count of measured frames: left to the harness, frames would run
// until 0.5 s of main-thread CPU, past the end of the sub-level.
BENCHMARK(BM_UniverseFrame)->Iterations(kMeasuredFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
