// The universe's own work per frame: update and render of the main
// package's level on a headless context (Mesa surfaceless EGL), drawing
// into a small framebuffer object. Level 1's cubes are not filed for
// drawing, so a frame's GL work is the level's clear; what is measured is
// the universe: both boards' messages (frame rate, last frame, the
// bridge), both logic and graphics engines, the frame clock and the GL
// command log that render switches on. Figures:
//   cpu_per_frame      CPU time of one render and one update, over 300
//                      frames (goal: under 0.2 ms, about 1% of a 60 Hz
//                      frame);
//   allocs_per_frame   heap allocations of a frame in steady state, once
//                      the run has played to its result (and a second
//                      more); the run stops with an error when it is not 0
//                      (not counted in sanitizer builds). The interface's
//                      sound objects are loaded with every track and sound
//                      (a back end whose sounds load and play silently),
//                      and the measured frames begin inside a fade of the
//                      music, so its fade steps are counted too;
//   warmup_frames      the frames played until then;
//   vertex_array_binds_per_frame, draws_per_frame
//                      glBindVertexArray calls and draw calls of a
//                      measured frame (a draw binds its own vertex array;
//                      the return to the default one waits for a need).
#include <benchmark/benchmark.h>
#include <unistd.h>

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
// The warm-up plays until the run posts its result, then a second more for
// whatever the result starts in the interface; it gives up after ten
// minutes of frames.
const int kFramesAfterResult = 60;
const int kMostWarmUpFrames = 36000;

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
        bool result = false;
        RefPtr<Token> watch = universe.uiBoard()->observe(
            "system:result", makeMessageFnCallback([&result](const Message*) { result = true; }));
        int warmUp = 0;
        for (int after = 0; after < kFramesAfterResult && warmUp < kMostWarmUpFrames; ++warmUp) {
            universe.render();
            universe.update(kStep);
            if (result) ++after;
        }
        watch.reset();
        if (result) {
            state.counters["warmup_frames"] = double(warmUp);
            // The menu's music fades to half its level: starting the fade
            // registers its timer here, its steps run in the measured frames.
            universe.uiBoard()->post("music:menu:fadeto").appendFloat(0.5f);
            universe.render();
            universe.update(kStep);
            long before = kvbench::allocations.load();
            long bindsBefore = vertexArrayBinds, drawsBefore = drawCalls;
            long frames = 0;
            for (auto _ : state) {
                universe.render();
                universe.update(kStep);
                ++frames;
            }
            long allocated = kvbench::allocations.load() - before;
            state.counters["vertex_array_binds_per_frame"] =
                frames ? double(vertexArrayBinds - bindsBefore) / double(frames) : 0.0;
            state.counters["draws_per_frame"] = frames ? double(drawCalls - drawsBefore) / double(frames) : 0.0;
            state.counters["cpu_per_frame"] =
                benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
            if (KV_COUNT_ALLOCATIONS) {
                state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
                if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
            }
        } else {
            state.SkipWithError("the run posted no result");
        }
    }
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    host.destroy();
}
// A fixed count of measured frames: left to the harness, frames would run
// until 0.5 s of main-thread CPU, which on llvmpipe under load takes longer
// than the warm-up itself.
BENCHMARK(BM_UniverseFrame)->Iterations(300)->Unit(benchmark::kMicrosecond);

}  // namespace
