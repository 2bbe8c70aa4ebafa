// The planet. Figures:
//   BM_PlanetGenerate     the classic renderer's three meshes at their full
//                         sizes (surface 8 subdivisions, about 1.3 million
//                         triangles; ocean and obstructor 6), as the
//                         planet's worker builds them, on one core.
//                         maxrss_MB: the process's peak resident size
//                         after the generation. Goal: under 3 s and 200 MB.
//   BM_PlanetUploadStep   the main thread's stepped upload of those meshes
//                         on the headless Mesa context, one step of at most
//                         1 MiB a frame, each waited for with glFinish.
//                         longest_step_ms: the longest step; steps: the
//                         number of steps. Goal: every step under 2 ms.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>

#include "Graphics/PlanetClassic.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "MainFolderSystem.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "platform/linux/HeadlessGLContext.h"

using kvbench::MainFolderSystem;

namespace {

// The shared data as the planet fills it, without GL: the same noise bytes
// (seed 42) and settings.
RefPtr<PlanetParams> planetParams() {
    RefPtr<PlanetParams> params(new PlanetParams());
    params->noiseTexture = PlanetNoiseTexture3d::createDataOnly(int(params->noiseSize), 42);
    params->noiseFrequency = 2.0f / params->noiseSize;
    return params;
}

double maxResidentMB() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_PlanetGenerate(benchmark::State& state) {
    RefPtr<PlanetParams> params = planetParams();
    for (auto _ : state) {
        PlanetClassic classic;
        classic.params = params;
        classic.generate(nullptr);
        benchmark::DoNotOptimize(classic.surfaceMesh.get());
        state.counters["triangles"] = double(classic.surfaceMesh->totalIndices() / 3);
    }
    state.counters["maxrss_MB"] = maxResidentMB();
}
BENCHMARK(BM_PlanetGenerate)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PlanetUploadStep(benchmark::State& state) {
    HeadlessGLContext host;
    if (!host.create(HeadlessGLContext::CoreProfile, 3, 2) || !gl.load(&HeadlessGLContext::procAddress)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    MainFolderSystem system;
    std::unique_ptr<GLStateImpl> context(new GLStateImpl(true));
    context->setShaderPath(String("shaders/"));
    {
        GraphicsEngine engine(&system, context.get(), "world");
        RefPtr<PlanetParams> params = planetParams();
        double longest = 0.0;
        int steps = 0;
        for (auto _ : state) {
            state.PauseTiming();
            std::unique_ptr<PlanetClassic> classic(new PlanetClassic());
            classic->initialize(&system, context.get(), &engine, params);
            classic->generate(nullptr);
            state.ResumeTiming();
            steps = 0;
            bool done = false;
            while (!done) {
                auto start = std::chrono::steady_clock::now();
                done = classic->uploadStep();
                gl.Finish();
                double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                if (ms > longest) longest = ms;
                ++steps;
            }
            state.PauseTiming();
            classic.reset();
            state.ResumeTiming();
        }
        state.counters["longest_step_ms"] = longest;
        state.counters["steps"] = double(steps);
    }
    context.reset();
}
BENCHMARK(BM_PlanetUploadStep)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
