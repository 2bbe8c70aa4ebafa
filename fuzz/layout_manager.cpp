// Fuzz harness of the layout manager and touch dispatch: the input is an
// XML document whose root holds "QuadGraphics" elements (quads, sprite-only
// borders with any "outlet"), "LayoutManager" elements whose "targets"
// name them, and "Touch" elements (phase, pointer, x, y and the answer of
// the handler registered with every object), then a zero byte and the bytes
// of the atlas any object may name. The objects are read and activated,
// the managers read; frames are laid out and drawn, the touches replayed
// through every object (handlers released and quads removed in between),
// layouts rebuilt with completion functions and layout callbacks, and
// everything torn down again. Any input ends in log lines and a usable
// layout, never a crash or an endless loop.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FakeGLInput.h"
#include "Logic/LogicEngine.h"
#include "RefPtr"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/LayoutManager.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

// Bounds that keep one input quick.
const size_t kMaxObjects = 8;
const size_t kMaxManagers = 3;
const size_t kMaxTouches = 64;

struct Touch {
    int phase = 0;
    int pointer = 0;
    float x = 0.0f;
    float y = 0.0f;
    int answer = 0;
};

// Answers every call with the current touch's answer; on a release it
// lets go of its own registration, as a target that closes would.
class FuzzHandler : public ScreenGraphicsHandler {
public:
    int handleTouch(int phase, int, int, const Vec2f* size, const String* name, float x, float y, int inside,
                    int captured) override {
        if (!size || !name || (inside != 0 && inside != 1) || (captured != 0 && captured != 1)) abort();
        ++calls;
        sum += x + y + size->x + size->y;
        if (phase == 1 && answer == 3) token.reset();
        return answer;
    }
    int answer = 0;
    int calls = 0;
    float sum = 0.0f;
    RefPtr<Token> token;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FakeGLInput world(data, size);
    DocumentThenFile& input = world.input;
    InputSystem& system = world.system;
    GLStateImpl* context = world.context;
    {
        GraphicsEngine engine(&system, context, String("fuzz"));
        LogicEngine logic(&system, String("fuzz"));
        std::vector<std::unique_ptr<QuadGraphics>> objects;
        std::vector<std::unique_ptr<FuzzHandler>> handlers;
        std::vector<std::unique_ptr<LayoutManager>> managers;
        std::vector<Touch> touches;
        Vector<RefPtr<Token>, 10> layoutTokens;
        int completions = 0;

        QuickXmlTreeVisitor v(input.document, input.documentSize, nullptr, engine.variables());
        if (v.enterFirstChild()) {
            while (v.next()) {
                String element = v.name();
                if (element == "QuadGraphics" && objects.size() < kMaxObjects) {
                    std::unique_ptr<QuadGraphics> q(new QuadGraphics());
                    if (q->initialize(&system, context, &engine, v, false) != 0) continue;
                    handlers.emplace_back(new FuzzHandler());
                    handlers.back()->token = q->addScreenGraphicsHandler(handlers.back().get());
                    objects.push_back(std::move(q));
                } else if (element == "LayoutManager" && managers.size() < kMaxManagers) {
                    managers.emplace_back(new LayoutManager());
                    if (managers.back()->deSerialize(&system, &engine, &logic, v, false) != 0) abort();
                } else if (element == "Touch" && touches.size() < kMaxTouches) {
                    Touch t;
                    v.attr("phase", &t.phase).attr("pointer", &t.pointer).attr("x", &t.x).attr("y", &t.y);
                    v.attr("answer", &t.answer);
                    touches.push_back(t);
                }
            }
            v.leave();
        }
        // A callback per quad name of the first object; one of them asks for
        // a rebuild while the pass runs.
        for (LayoutManager* m : {managers.empty() ? nullptr : managers[0].get()}) {
            if (!m || objects.empty()) break;
            for (RefPtr<QuadGraphics::Quad>& q : objects[0]->quads) {
                bool rebuild = layoutTokens.empty();
                layoutTokens.push_back(m->addLayoutCallback(q->name, [m, rebuild, &completions](Vec2f, Vec2f) {
                    if (rebuild) m->buildLayout([&completions] { ++completions; });
                }));
                if (layoutTokens.size() >= 20) break;
            }
        }

        RenderInfo info;
        info.setGLContext(context);
        info.setScreen(640, 480, 2.0f);
        auto frame = [&]() {
            for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        };
        frame();
        for (size_t i = 0; i < touches.size(); ++i) {
            const Touch& t = touches[i];
            for (auto& h : handlers) h->answer = t.answer;
            const String router;
            const Vec2f screen(1.0f, 0.75f);
            for (auto& o : objects)
                if (o->handleTouch(t.phase, t.pointer, 1, &screen, &router, t.x, t.y, 1, 0) != 0) break;
            // Now and then a quad goes between touches, and the layout is
            // rebuilt only every other time.
            if (t.answer == 4 && !objects.empty() && !objects[i % objects.size()]->quads.empty()) {
                QuadGraphics& o = *objects[i % objects.size()];
                o.removeQuad(o.quads.last());
                if (i % 2 == 0)
                    for (auto& m : managers) m->buildLayout(LayoutManager::Completion());
                frame();
            }
        }
        info.setScreen(800, 480, 1.0f);
        for (auto& m : managers) m->buildLayout([&completions] { ++completions; });
        frame();
        frame();
        layoutTokens.clear();
        for (auto& h : handlers) h->token.reset();
        managers.clear();
        objects.clear();
    }
    return 0;
}
