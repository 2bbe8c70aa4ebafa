// The night sky. Figures:
//   BM_SpaceCubeMap256    the space sphere's cube map at an edge of 256:
//                         393,216 fractal-noise evaluations of 8 octaves on
//                         one core, lookups by masks and shifts, without the
//                         upload. Goal: under 0.2 s.
//   BM_StarFieldRebuild   the work of a resize: the three star systems
//                         (65,536 + 2,000 + 131,072 stars) generated and
//                         uploaded on the headless Mesa context, waited for
//                         with glFinish. Goal: under 50 ms.
//   BM_NightSkyFrame      one frame of the Twinkling level (dome, deep-sky
//                         meshes, supernovae, stars, twinkling stars, and
//                         the glare pass) at 640 x 360 with its animate.
//                         allocs_per_frame: heap allocations of a frame in
//                         steady state (the run stops with an error when it
//                         is not 0; not counted in sanitizer builds);
//                         star_draws_per_system: the most draws one star
//                         system made in a pass (at most eight).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "AllocationCounter.h"
#include "Graphics/DadozuRedez.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/SpaceSphere.h"
#include "Graphics/StarParticleSystem.h"
#include "MainFolderSystem.h"
#include "core/PropertyTable.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/HeadlessSurface.h"
#include "system/PNGDecoder.h"
#include "system/Profiler.h"
#include "system/System.h"
#include "system/ZlibDecoder.h"

using kvbench::allocations;

using kvbench::MainFolderSystem;

namespace {

void BM_SpaceCubeMap256(benchmark::State& state) {
    RefPtr<PlanetParams> params(new PlanetParams());
    params->noiseFrequency = 2.0f / params->noiseSize;
    for (auto _ : state) {
        RefPtr<SpaceCubeMap> map = SpaceCubeMap::create(nullptr, params, 256);
        benchmark::DoNotOptimize(map.get());
    }
}
BENCHMARK(BM_SpaceCubeMap256)->Unit(benchmark::kMillisecond);

// The sky of the main package on a headless context with a 640 x 360
// screen, resized once.
struct SkyWorld {
    HeadlessSurface host;
    MainFolderSystem system;
    std::unique_ptr<GLStateImpl> context;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<DadozuRedez> sky;
    RenderInfo info;

    bool create() {
        if (!host.create(HostSurface::Core32, 640, 360)) return false;
        context.reset(new GLStateImpl(true));
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        static const char xml[] = "<DadozuRedez name=\"NightSky\" moonGlowColor=\"0.9 0.85 0.7\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), sizeof xml - 1, nullptr, nullptr);
        v.enter("DadozuRedez");
        sky.reset(new DadozuRedez());
        if (sky->initialize(&system, context.get(), engine.get(), v, false) != 0) return false;
        info.setGLContext(context.get());
        info.setScreen(640, 360, 1.0f);
        info.setCamera(Vec3f(0, 0, 0), Vec3f(1, 0.2f, 0.3f), Vec3f(0, 0, 1), 1.0f, 1000.0f, 60.0f, 640.0f / 360.0f);
        sky->resizeCallback(info);
        return true;
    }
    ~SkyWorld() {
        sky.reset();
        engine.reset();
        context.reset();
    }
};

void BM_StarFieldRebuild(benchmark::State& state) {
    SkyWorld world;
    if (!world.create()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state) {
        world.sky->resizeCallback(world.info);
        gl.Finish();
    }
}
BENCHMARK(BM_StarFieldRebuild)->Unit(benchmark::kMillisecond);

void BM_NightSkyFrame(benchmark::State& state) {
    SkyWorld world;
    if (!world.create()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    DadozuRedez& sky = *world.sky;
    sky.setLevel(DadozuRedez::Twinkling);
    sky.moonrise(20.0f, 0.0f, 30.0f, 10.0f);
    auto frame = [&]() {
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sky.renderCallback(0, world.info);
        sky.render(world.info);
        sky.renderGlare(world.info);
        sky.animate(1.0f / 60.0f);
    };
    // Warm up: every program meets its buckets once.
    for (int i = 0; i < 10; ++i) frame();
    gl.Finish();
    long frames = 0;
    long before = allocations.load();
    for (auto _ : state) {
        frame();
        gl.Finish();
        ++frames;
    }
    long perFrame = frames ? (allocations.load() - before) / frames : 0;
    // One more frame with the draws counted per label (the counting itself
    // allocates): the star systems are drawn three times, the supernovae
    // and the stars in the first pass and the stars in the glare pass.
    world.context->enableLog();
    world.context->setCountDrawsPerName(true);
    GLStateImpl::drawsPerName().clear();
    frame();
    int starDraws = GLStateImpl::drawsPerName().get("StarParticleSystem");
    state.counters["allocs_per_frame"] = double(perFrame);
    state.counters["star_draws_per_system"] = double(starDraws) / 3.0;
    world.context->setCountDrawsPerName(false);
    GLStateImpl::drawsPerName().clear();
    if (KV_COUNT_ALLOCATIONS && perFrame != 0) state.SkipWithError("the frame allocates");
}
BENCHMARK(BM_NightSkyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
