// The forest's instanced path on the recording fake GL, without meshes, so
// that what is measured is the forest's own work: culling every plant
// against the pass's view, building its two 208-byte records and uploading
// both buffers. Figures:
//   time_per_plant_pass  CPU time of one pass divided by the plant count
//                      (FlowersDeLuxe: 40,000 flowers);
//   allocs_per_frame   heap allocations of a frame in steady state; the run
//                      stops with an error when it is not 0 (not counted in
//                      sanitizer builds).
// The burst's particle system loads its program and sprite from the main
// package's folders. The frame is nine passes: normal, six shadow faces, glare and obstructor.
// The fake's buffer calls are silenced so that the recorder's own text does
// not count as the forest's allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "AllocationCounter.h"
#include "FakeGL.h"
#include "Graphics/Forest.h"
#include "MainFolderSystem.h"
#include "core/Random.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

using kvbench::allocations;

namespace {

void APIENTRY silentBindBuffer(GLenum, GLuint) {}
void APIENTRY silentBufferData(GLenum, GLsizeiptr, const void*, GLenum) {}

struct Rig {
    Rig() : fake(kvtest::FakeGL::install()), context(true), engine(&system, &context, "world") {
        gl.BindBuffer = &silentBindBuffer;
        gl.BufferData = &silentBufferData;
        info.setGLContext(&context);
        info.setScreen(1280, 720, 1.0f);
        // Above the forest, looking down at it from the side: most plants
        // in view.
        info.setCamera(Vec3f(0, -90, 60), Vec3f(0, 0.8f, -0.6f), Vec3f(0, 0, 1), 1.0f, 400.0f, 60.0f, 16.0f / 9.0f);
        context.setShaderPath(String("shaders/"));
        context.setTexturePath(String("textures/"));
        forest.system = &system;
        forest.engine = &engine;
        forest.instancing = true;
        seedRandom(1);
    }
    void plant(Forest::ForestType type) {
        forest.startType(type);
        forest.animate(3.0f);
    }
    void frame() {
        forest.render(info);
        for (int face = 0; face < 6; ++face) forest.renderShadow(info);
        forest.renderGlare(info);
        forest.renderObstructor(info);
    }
    kvtest::FakeGL& fake;
    kvbench::MainFolderSystem system;
    GLStateImpl context;
    GraphicsEngine engine;
    RenderInfo info;
    Forest forest;
};

void BM_FlowersDeLuxePass(benchmark::State& state) {
    Rig rig;
    rig.plant(Forest::FlowersDeLuxe);
    rig.forest.render(rig.info);
    for (auto _ : state) rig.forest.render(rig.info);
    const double plants = double(rig.forest.trees.size());
    state.counters["time_per_plant_pass"] =
        benchmark::Counter(plants, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["records"] = double(rig.forest.trunkInstances->records.size());
}
BENCHMARK(BM_FlowersDeLuxePass)->Unit(benchmark::kMillisecond);

void frameBench(benchmark::State& state, Forest::ForestType type) {
    Rig rig;
    rig.plant(type);
    rig.frame();
    const long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        rig.frame();
        ++frames;
    }
    const double perFrame = double(allocations.load() - before) / double(frames ? frames : 1);
    state.counters["allocs_per_frame"] = perFrame;
    state.counters["time_per_plant_pass"] =
        benchmark::Counter(double(rig.forest.trees.size()) * 9.0,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (KV_COUNT_ALLOCATIONS && perFrame != 0.0) state.SkipWithError("a warm frame allocates");
}

void BM_FlowersDeLuxeFrame(benchmark::State& state) { frameBench(state, Forest::FlowersDeLuxe); }
BENCHMARK(BM_FlowersDeLuxeFrame)->Unit(benchmark::kMillisecond);

void BM_BillionsOfTreesFrame(benchmark::State& state) { frameBench(state, Forest::BillionsOfTrees); }
BENCHMARK(BM_BillionsOfTreesFrame)->Unit(benchmark::kMillisecond);

}  // namespace
