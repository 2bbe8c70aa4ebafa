// One engine frame (PreRender, Render, Post and animate) over 10,000 trivial
// graphics objects on the recording fake GL. Figures:
//   cpu_per_object        CPU time of the whole frame divided by the object
//                         count: the engine's own cost of walking the lists,
//                         checking for GL errors and timing, since the
//                         objects draw nothing;
//   allocs_per_frame      heap allocations of a frame in steady state; the
//                         run stops with an error when it is not 0 (not
//                         counted in sanitizer builds).
// The fake's glClearColor and glClear are silenced so that the recorder's
// own text does not count as the engine's allocation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "FakeGL.h"
#include "Logic/RenderCallback.h"
#include "Vec3f"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/Animatable.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

using kvbench::allocations;

namespace {

const int kObjects = 10000;

class TrivialObject : public GraphicsBase {
public:
    void render(RenderInfo&) override { ++draws; }
    String getName() override { return String(); }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    GraphicsInfo info;
    Vec3f position;
    long draws = 0;
};

class TrivialCallback : public RenderCallback, public Animatable {
public:
    void renderCallback(int, RenderInfo&) override { ++calls; }
    void animate(float) override { ++calls; }
    String getName() override { return String(); }
    long calls = 0;
};

void APIENTRY silentClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {}
void APIENTRY silentClear(GLbitfield) {}

void BM_EngineFrame(benchmark::State& state) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    gl.ClearColor = &silentClearColor;
    gl.Clear = &silentClear;
    GLStateImpl context(true);
    GraphicsEngine engine(nullptr, &context, "");
    RenderInfo info;
    info.setGLContext(&context);
    info.setScreen(1280, 720, 1.0f);

    // Mostly opaque objects over a few shaders and materials, some
    // transparent and screen objects, a few of the other lists.
    const char* shaders[] = {"mesh", "mesh_bump", "dull", "terrain"};
    const char* materials[] = {"rock.png", "grass.png", "metal.png"};
    std::vector<std::unique_ptr<TrivialObject>> objects;
    for (int i = 0; i < kObjects; ++i) {
        TrivialObject* o = new TrivialObject();
        o->position.z = float((i * 7919) % 1000);
        switch (i % 10) {
            case 0:
            case 1:
                o->info.transparent = true;
                break;
            case 2:
                o->info.type = 2;
                break;
            case 3:
                o->info.zWriter = true;
                break;
            default:
                o->info.shaderName = shaders[i % 4];
                o->info.materialName = materials[i % 3];
                break;
        }
        engine.addGraphics(o);
        objects.emplace_back(o);
    }
    TrivialCallback callbacks[8];
    std::vector<RefPtr<Token>> tokens;
    for (TrivialCallback& c : callbacks) {
        tokens.push_back(engine.addRenderCallback(&c));
        tokens.push_back(engine.addAnimatable(&c));
    }

    auto frame = [&]() {
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        engine.animate(1.0f / 60.0f);
    };
    for (int i = 0; i < 3; ++i) frame();  // warm up: first state application
    fake.clearCalls();

    long before = allocations.load();
    long frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
    }
    long allocated = allocations.load() - before;
    state.counters["cpu_per_object"] = benchmark::Counter(
        double(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (KV_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
        if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
    }
    for (auto& o : objects) engine.removeGraphics(o.get());
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
