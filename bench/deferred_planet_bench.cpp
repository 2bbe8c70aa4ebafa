// The deferred planet level (level 3) with 0, 8 and 32 orb lights. Figures:
//   BM_PlanetObjectsCpu      the oak's, its electric mesh's and the orbs'
//                            own CPU time of a frame (their animation, the
//                            orbs' pass-0 callback, the G-buffer channels,
//                            the oak's six shadow-map faces for one light,
//                            the square and the glare pass) with every GL
//                            entry a no-op, so GL time is excluded; the oak
//                            draws the main package's tree. Goal: under
//                            0.2 ms with 32 orbs. allocs_per_frame: heap
//                            allocations of a frame in steady state; the
//                            run stops with an error when it is not 0 (not
//                            counted in sanitizer builds).
//   BM_DeferredPlanetFrameLlvmpipe  a whole frame of the level on the
//                            headless Mesa context (llvmpipe, 3.2 core, no
//                            multiple render targets) at 640 x 360, the
//                            universe entered at level 3 and played until
//                            the composite shows; then the orbs are set to
//                            a ring of that many simple lights (and the
//                            frame's light lists to them alone), waited
//                            for with glFinish.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "AllocationCounter.h"
#include "BenchAudioSystem.h"
#include "FakeGL.h"
#include "Graphics/ElectricMesh.h"
#include "Graphics/LightOrbs.h"
#include "Graphics/Oak.h"
#include "Graphics/Planet.h"
#include "KoruvantUniverseImpl.h"
#include "KoruvantWorld.h"
#include "MainFolderSystem.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/DeferredEngine.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/HeadlessSurface.h"
#include "platform/linux/LinuxSystem.h"

using kvbench::allocations;

namespace {

const float kStep = 1.0f / 60.0f;

void APIENTRY builtStatus(GLuint, GLenum pname, GLint* value) { *value = pname == GL_INFO_LOG_LENGTH ? 0 : GL_TRUE; }

// The limits a pipeline state asks for: 16 texture units and attributes.
void APIENTRY limits(GLenum pname, GLint* value) {
    *value = pname == GL_MAX_TEXTURE_IMAGE_UNITS || pname == GL_MAX_VERTEX_ATTRIBS ? 16 : 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every GL entry answers nothing but the limits.
void installNoOpGL() {
#define KV_NOOP(R, name, type, params, args) gl.name = [] params -> R { return static_cast<R>(0); };
    KV_GL_FUNCTIONS(KV_NOOP)
#undef KV_NOOP
    gl.GetIntegerv = &limits;
}
#pragma GCC diagnostic pop

template <class T>
void load(T& object, kvbench::MainFolderSystem& system, GLContext* context, GraphicsEngine& engine,
          const std::string& xml, const char* element) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter(element);
    object.initialize(&system, context, &engine, v, false);
}

// The three objects on the fake GL: the tree placed and past its beam, the
// orbs in a ring of `count` around it, every orb released and landed.
struct Objects {
    explicit Objects(int count) : context(true), engine(&system, &context, "world") {
        kvtest::FakeGL::install();
        gl.GetShaderiv = &builtStatus;
        gl.GetProgramiv = &builtStatus;
        context.setShaderPath(String("shaders/"));
        context.setTexturePath(String("textures/"));
        info.setGLContext(&context);
        info.setScreen(640, 360, 1.0f);
        info.setCamera(Vec3f(0, -9, 3), Vec3f(0, 1, -0.3f), Vec3f(0, 0, 1), 0.1f, 100.0f, 60.0f, 640.0f / 360.0f);
        load(mesh, system, &context, engine, "<ElectricMesh name=\"beam\"/>", "ElectricMesh");
        load(oak, system, &context, engine,
             "<Oak name=\"oak\" file=\"oak.xml\" texture=\"oak_bark.png\" electricMesh=\"beam\" scale=\"0.8\"/>",
             "Oak");
        load(orbs, system, &context, engine, "<LightOrbs name=\"orbs\"/>", "LightOrbs");
        oak.setLocation(Vec3f(0, 0, 0), Vec3f(0, 0, 1));
        orbs.setup(Vec3f(0, 0, 0), Vec3f(0, 0, 1), LightOrbs::kCircle, count, false, 4.0f);
        // 20 s: the beam has finished and every orb has landed.
        for (int i = 0; i < 200; ++i) {
            mesh.animate(0.1f);
            oak.animate(0.1f);
            orbs.animate(0.1f);
        }
        frame();
    }
    void frame() {
        mesh.animate(kStep);
        oak.animate(kStep);
        orbs.animate(kStep);
        orbs.renderCallback(0, info);
        for (int channel = 0; channel < 4; ++channel) {
            oak.renderDeferredChannel(info, channel);
            orbs.renderDeferredChannel(info, channel);
        }
        for (int face = 0; face < 6; ++face) oak.renderShadow(info);
        mesh.render(info);
        mesh.renderGlare(info);
        oak.renderGlare(info);
        orbs.renderGlare(info);
    }

    kvbench::MainFolderSystem system;
    GLStateImpl context;
    GraphicsEngine engine;
    RenderInfo info;
    ElectricMesh mesh;
    Oak oak;
    LightOrbs orbs;
};

void BM_PlanetObjectsCpu(benchmark::State& state) {
    Objects objects(int(state.range(0)));
    if (objects.oak.meshes.size() != 1 || !objects.oak.channelProgram || !objects.orbs.colorProgram) {
        state.SkipWithError("the tree's mesh or the programs did not load");
        return;
    }
    if (int(objects.orbs.orbs.size()) != state.range(0)) {
        state.SkipWithError("the orbs are not all out");
        return;
    }
    installNoOpGL();
    for (int i = 0; i < 3; ++i) objects.frame();
    long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        objects.frame();
        ++frames;
    }
    kvbench::reportSteadyAllocations(state, before, frames);
    kvtest::FakeGL::install();
}
BENCHMARK(BM_PlanetObjectsCpu)->Arg(0)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

using kvbench::BenchSystem;

void BM_DeferredPlanetFrameLlvmpipe(benchmark::State& state) {
    HeadlessSurface host;
    if (!host.create(HostSurface::Core32, 640, 360)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    char folder[] = "/tmp/kv_bench_deferred_planetXXXXXX";
    LinuxSystemSources sources;
    if (mkdtemp(folder)) sources.settingsPath = (std::string(folder) + "/settings").c_str();
    {
        KoruvantUniverseImpl universe(new BenchSystem(sources));
        universe.loadInterface(KV_MAIN_PACKAGE);
        universe.requestedLevel = String("level-300");
        universe.loadWorld(KV_MAIN_PACKAGE);
        universe.resize(640, 360, 1.0f);
        universe.postEvent("ui:run-trigger", false);
        universe.postEvent("game:invincible,1", true);
        DeferredEngine* deferred = nullptr;
        LightOrbs* orbs = nullptr;
        // At most three minutes of the level.
        for (int frame = 0; frame < 10800; ++frame) {
            universe.render();
            universe.update(kStep);
            if (!universe.world) continue;
            GraphicsEngine* graphics = universe.world->graphics;
            deferred = dynamic_cast<DeferredEngine*>(graphics->findGraphics(String("Deferred")));
            orbs = dynamic_cast<LightOrbs*>(graphics->findGraphics(String("LightOrbs")));
            if (deferred && deferred->mode == DeferredEngine::kCompositeShown) break;
        }
        if (!deferred || !orbs || deferred->mode != DeferredEngine::kCompositeShown) {
            state.SkipWithError("the level's composite did not show");
        } else {
            // The orbs become a landed ring of that many simple lights, the
            // only lights of the frame.
            RenderInfo& info = universe.world->renderInfo;
            info.lights(false).clear();
            info.lights(true).clear();
            orbs->current = RefPtr<LightOrbs::Setup>();
            orbs->next = RefPtr<LightOrbs::Setup>();
            orbs->orbs.clear();
            int count = int(state.range(0));
            Oak* oak = dynamic_cast<Oak*>(universe.world->graphics->findGraphics(String("Oak")));
            Vec3f centre = oak ? oak->location : Vec3f();
            orbs->setup(centre, oak ? normalize(oak->normal) : Vec3f(0, 0, 1), LightOrbs::kCircle, count, false, 4.0f);
            LightOrbs::Setup* ring = orbs->current.get();
            for (int i = 0; i < count; ++i) ring->timers[size_t(i)] = 10.0f;
            ring->released = count;
            ring->nextRelease = 1e9f;
            universe.render();
            universe.update(kStep);
            universe.render();
            gl.Finish();
            state.counters["lights"] = double(info.lights(false).size());
            Planet* planet = dynamic_cast<Planet*>(universe.world->graphics->findGraphics(String("Planet")));
            state.counters["planet_ready"] = planet && planet->ready ? 1.0 : 0.0;
            for (auto _ : state) {
                universe.render();
                universe.update(kStep);
                gl.Finish();
            }
        }
    }
    unlink(sources.settingsPath.c_str());
    rmdir(folder);
    host.destroy();
}
BENCHMARK(BM_DeferredPlanetFrameLlvmpipe)
    ->Arg(0)
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(60);

}  // namespace
