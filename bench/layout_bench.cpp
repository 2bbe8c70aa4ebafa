// The layout manager and touch dispatch, on objects read without a GL
// context (neither path makes a GL call). Figures:
//   BM_BuildLayout   cpu_per_quad: buildLayout of 1,000 quads in 5 targets,
//                    each quad referring to the one before it (chains across
//                    the targets); the goal is 5 us.
//   BM_LayoutPass    cpu_per_quad: one frame's pass 0 (the targets' own
//                    pass, then the manager's) over 500 managed quads of a
//                    static layout; the goal is 0.5 us. allocs_per_pass and
//                    callbacks_per_pass must be 0: the run stops with an
//                    error otherwise (allocations are not counted in
//                    sanitizer builds).
//   BM_HandleTouch   a press and a release on an object of 200 interactive
//                    quads whose handler declines everything (every quad
//                    is a candidate); allocs_per_touch must be 0 once the
//                    candidate list has grown.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Logic/LogicEngine.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/LayoutManager.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

// Objects "t0" ... holding quads "q0" ... placed in rows of a grid, each
// quad after the first aligned below or to the right of the one before.
struct Scene {
    GraphicsEngine engine{nullptr, nullptr, "bench"};
    LogicEngine logic{nullptr, "bench"};
    std::vector<std::unique_ptr<QuadGraphics>> objects;
    LayoutManager manager;
    RenderInfo info;

    Scene(int targets, int quadsPerTarget) {
        std::string names;
        int n = 0;
        for (int t = 0; t < targets; ++t) {
            objects.emplace_back(new QuadGraphics());
            QuadGraphics& g = *objects.back();
            g.name = String::format("t%d", t);
            for (int i = 0; i < quadsPerTarget; ++i, ++n) {
                RefPtr<QuadGraphics::Quad> q(new QuadGraphics::Quad());
                q->name = String::format("q%d", n);
                q->width = 0.01f;
                q->aspect = 1.0f;
                if (n == 0) {
                    q->appendRules(String("Left"), false);
                    q->appendRules(String("Top"), true);
                } else if (n % 50 == 0) {
                    q->appendRules(String::format("LeftBorder:q%d", n - 50), false);
                    q->appendRules(String::format("Below:q%d", n - 50), true);
                } else {
                    q->appendRules(String::format("RightOf:q%d", n - 1), false);
                    q->appendRules(String::format("TopBorder:q%d", n - 1), true);
                }
                g.quads.push_back(q);
            }
            engine.addGraphics(&g);
            names += (t ? "," : "") + std::string(g.name.c_str());
        }
        manager.name = "bench";
        manager.targets = names.c_str();
        manager.graphicsEngine = &engine;
        info.setScreen(1280, 720, 1.0f);
    }
    ~Scene() {
        for (auto& g : objects) engine.removeGraphics(g.get());
    }
    void pass() {
        for (auto& g : objects) g->renderCallback(0, info);
        manager.renderCallback(0, info);
    }
};

void BM_BuildLayout(benchmark::State& state) {
    Scene scene(5, 200);
    for (auto _ : state) scene.manager.buildLayout(LayoutManager::Completion());
    if (scene.manager.layoutTargets.size() != 1000) state.SkipWithError("not every quad is placed");
    state.counters["cpu_per_quad"] =
        benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildLayout)->Unit(benchmark::kMicrosecond);

void BM_LayoutPass(benchmark::State& state) {
    Scene scene(5, 100);
    scene.manager.buildLayout(LayoutManager::Completion());
    long callbacks = 0;
    std::vector<RefPtr<Token>> tokens;
    for (int i = 0; i < 500; i += 7)
        tokens.push_back(
            scene.manager.addLayoutCallback(String::format("q%d", i), [&callbacks](Vec2f, Vec2f) { ++callbacks; }));
    for (int i = 0; i < 3; ++i) scene.pass();  // warm up: rectangles, outlets
    callbacks = 0;
    long before = kvbench::allocations.load();
    long passes = 0;
    for (auto _ : state) {
        scene.pass();
        ++passes;
    }
    long allocated = kvbench::allocations.load() - before;
    state.counters["cpu_per_quad"] =
        benchmark::Counter(500.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["callbacks_per_pass"] = passes ? double(callbacks) / double(passes) : 0.0;
    if (callbacks != 0) state.SkipWithError("a static layout calls layout callbacks");
    if (KV_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_pass"] = passes ? double(allocated) / double(passes) : 0.0;
        if (allocated != 0) state.SkipWithError("the pass allocates while the layout is static");
    }
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

class Declining : public ScreenGraphicsHandler {
public:
    int handleTouch(int, int, int, const Vec2f*, const String*, float, float, int, int) override {
        ++calls;
        return NotHandled;
    }
    long calls = 0;
};

void BM_HandleTouch(benchmark::State& state) {
    Scene scene(1, 200);
    for (RefPtr<QuadGraphics::Quad>& q : scene.objects[0]->quads) q->interactive = 1;
    for (int i = 0; i < 2; ++i) scene.pass();
    QuadGraphics& g = *scene.objects[0];
    Declining handler;
    RefPtr<Token> token = g.addScreenGraphicsHandler(&handler);
    const String router;
    const Vec2f screen(1.0f, 0.5625f);
    auto touch = [&](int phase) { g.handleTouch(phase, 0, 1, &screen, &router, 0.2f, 0.01f, 1, 0); };
    touch(0);  // grows the candidate list
    long before = kvbench::allocations.load();
    long touches = 0;
    for (auto _ : state) {
        touch(0);
        touch(1);
        touches += 2;
    }
    long allocated = kvbench::allocations.load() - before;
    if (handler.calls == 0) state.SkipWithError("no quad is hit");
    if (KV_COUNT_ALLOCATIONS) {
        state.counters["allocs_per_touch"] = touches ? double(allocated) / double(touches) : 0.0;
        if (allocated != 0) state.SkipWithError("a touch allocates");
    }
}
BENCHMARK(BM_HandleTouch)->Unit(benchmark::kMicrosecond);

}  // namespace
