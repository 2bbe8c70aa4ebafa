// The fractal terrain. Figures:
//   BM_Generate/L       the heights of level L (9 to 12): diamond-square,
//                       ring and flattened centre, as the terrain's job
//                       makes them.
//   BM_XLBuild/L        the patch mesh of level L in the shaded (long)
//                       layout on one core; vertices_per_second. Goal: at
//                       least 10 M vertices/s.
//   BM_HeightAt         one Heightfield::heightAt at a random point of
//                       level 9. Goal: at most 50 ns.
//   BM_UploadStepXL     the main thread's share of one frame while a level
//                       goes up: one 1 MiB chunk of the patch mesh, on the
//                       headless Mesa context, waited for with glFinish.
//                       Goal: at most 1 ms. first_step_us: the steps
//                       that also make a patch's buffer; other_step_us:
//                       the rest.
//   BM_UploadStepTexture the same for one 16-row slice of level 9's height
//                       texture (512 x 16 texels).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "Graphics/FractalHeightfield.h"
#include "Graphics/Heightfield.h"
#include "Graphics/TerrainXL.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "platform/linux/HeadlessGLContext.h"

namespace {

void BM_Generate(benchmark::State& state) {
    for (auto _ : state) {
        FractalHeightfield f;
        if (f.buildLevel(int(state.range(0))) != 0) {
            state.SkipWithError("the heights cannot be allocated");
            return;
        }
        benchmark::DoNotOptimize(f.heightfield->heights);
    }
}
BENCHMARK(BM_Generate)->DenseRange(9, 12)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_XLBuild(benchmark::State& state) {
    FractalHeightfield f;
    f.buildLevel(int(state.range(0)));
    int64_t vertices = 0;
    for (auto _ : state) {
        TerrainXL xl(RefPtr<TerrainShaderSet>(), nullptr);
        xl.setMode(4);
        xl.flat = false;
        xl.setHeightfield(f.heightfield.get());
        xl.allocatePatches(nullptr);
        if (!xl.build()) {
            state.SkipWithError("the patch mesh cannot be allocated");
            return;
        }
        vertices += int64_t(xl.patchCount) * xl.patches[0].vertexCount;
    }
    state.counters["vertices_per_second"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XLBuild)->Arg(9)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeightAt(benchmark::State& state) {
    FractalHeightfield f;
    f.buildLevel(9);
    const Heightfield& h = *f.heightfield;
    uint32_t seed = 1;
    float sum = 0;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const float x = float((seed >> 8) & 0xFFFF) / 65535.0f * 150.0f - 75.0f;
        const float y = float((seed >> 4) & 0xFFFF) / 65535.0f * 150.0f - 75.0f;
        sum += h.heightAt(x, y);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_HeightAt);

struct HeadlessGL {
    HeadlessGLContext host;
    std::unique_ptr<GLStateImpl> context;
    bool open() {
        if (!host.create(HeadlessGLContext::CoreProfile, 3, 2) || !gl.load(&HeadlessGLContext::procAddress))
            return false;
        context.reset(new GLStateImpl(true));
        return true;
    }
};

void BM_UploadStepXL(benchmark::State& state) {
    HeadlessGL g;
    if (!g.open()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    FractalHeightfield f;
    f.buildLevel(10);
    std::unique_ptr<TerrainXL> xl;
    auto fresh = [&] {
        xl.reset(new TerrainXL(RefPtr<TerrainShaderSet>(), g.context.get()));
        xl->setMode(4);
        xl->flat = false;
        xl->setHeightfield(f.heightfield.get());
        xl->allocatePatches(g.context.get());
        xl->build();
    };
    fresh();
    // A patch's first step also makes its buffer, which the driver clears:
    // those steps and the others are reported apart.
    double firstSeconds = 0.0, otherSeconds = 0.0;
    int64_t firstSteps = 0, otherSteps = 0;
    for (auto _ : state) {
        const bool first = xl->uploadOffset == 0;
        const auto begin = std::chrono::steady_clock::now();
        const int result = xl->upload(g.context.get());
        gl.Finish();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        (first ? firstSeconds : otherSeconds) += seconds;
        ++(first ? firstSteps : otherSteps);
        if (result == 2) {
            state.PauseTiming();
            fresh();
            state.ResumeTiming();
        }
    }
    if (firstSteps) state.counters["first_step_us"] = firstSeconds / double(firstSteps) * 1e6;
    if (otherSteps) state.counters["other_step_us"] = otherSeconds / double(otherSteps) * 1e6;
    xl.reset();
}
BENCHMARK(BM_UploadStepXL)->Unit(benchmark::kMicrosecond)->Iterations(60);

void BM_UploadStepTexture(benchmark::State& state) {
    HeadlessGL g;
    if (!g.open()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    FractalHeightfield f;
    f.buildLevel(9);
    Heightfield& h = *f.heightfield;
    h.createTexture(g.context.get());
    for (auto _ : state) {
        if (h.uploadTexture(g.context.get()) == 0) {
            state.PauseTiming();
            h.createTexture(g.context.get());
            state.ResumeTiming();
        }
        gl.Finish();
    }
    h.texture = RefPtr<HeightfieldTexture>();
}
BENCHMARK(BM_UploadStepTexture)->Unit(benchmark::kMicrosecond)->Iterations(64);

}  // namespace
