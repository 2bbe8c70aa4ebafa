// GlareManager and GlareLogic without GL: the element's attributes and
// children, the fades over animate steps, the name resolution at the first
// resize (which builds nothing), and the messages of the logic twin.
#include "graphics/GlareManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlDocument.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GlareLogic.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

// A named object that may glow, obstruct, both or neither.
class Glower : public GraphicsBase, public IGlareRenderer {
public:
    // Only the name matters to resolution. The glare calls do nothing, and getGlareColor hands
    // back the position so it returns a stable non-null pointer.
    explicit Glower(const char* n) : objectName(n) {}
    void render(RenderInfo&) override {}
    String getName() override { return objectName; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &objectInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }
    void renderGlare(RenderInfo&) override {}
    void setGlareColor(const Vec3f&) override {}
    const Vec3f* getGlareColor() override { return &position; }

    String objectName;
    GraphicsInfo objectInfo;
    Vec3f position;
};

// Implements both interfaces, so a name resolves to it as a generator and as an obstructor.
class Blocker : public Glower, public IGlareObstructor {
public:
    explicit Blocker(const char* n) : Glower(n) {}
    void renderObstructor(RenderInfo&) override {}
};

// A renderer that is not an obstructor: naming it in a GlareObstructor fails.
class Plain : public Glower {
public:
    explicit Plain(const char* n) : Glower(n) {}
};

// A plain object that is neither renderer nor obstructor.
class Dull : public GraphicsBase {
public:
    void render(RenderInfo&) override {}
    // Always named "dull". It implements neither glare interface, so a lookup finds it but
    // resolution rejects it.
    String getName() override { return "dull"; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &objectInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }
    GraphicsInfo objectInfo;
    Vec3f position;
};

// Parses the snippet and initialises with a null system and context. EXPECT rather than ASSERT,
// because gtest's ASSERT macros cannot return from a function that returns a value.
std::unique_ptr<GlareManager> makeManager(GraphicsEngine* engine, const std::string& xml) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("GlareManager");
    std::unique_ptr<GlareManager> m(new GlareManager());
    EXPECT_EQ(m->initialize(nullptr, nullptr, engine, v, false), 0);
    return m;
}

TEST(GlareManager, ReadsItsElementWithDefaultsAndMendedRing) {
    GraphicsEngine engine(nullptr, nullptr, "");
    {
        std::unique_ptr<GlareManager> m = makeManager(&engine, "<GlareManager name=\"g\"/>");
        // An element with only a name gives these defaults. bufferSize 0 means no size was given.
        EXPECT_EQ(m->strength, 1.0f);
        EXPECT_EQ(m->bufferSize, 0);
        EXPECT_EQ(m->afterGlowNrBuffers, 8);
        EXPECT_EQ(m->afterGlowNrFramesDelay, 2);
        EXPECT_FLOAT_EQ(m->afterGlowStrength, 0.3f);
        EXPECT_EQ(m->fadeTime, 1.0f);
        EXPECT_FALSE(m->solo);
        // The manager draws nothing itself and is flagged as an after effect.
        EXPECT_FALSE(m->isVisible());
        EXPECT_TRUE(m->getInfo()->afterEffect);
        // Filed among the after effects, advanced and told of resizes.
        EXPECT_EQ(engine.findGraphics("g"), m.get());
        // initialize files the manager by name and registers it once as an animatable and once for
        // render callbacks.
        EXPECT_EQ(engine.animatables.size(), 1u);
        EXPECT_EQ(engine.renderCallbacks.size(), 1u);
    }
    // The manager takes its registrations with it.
    EXPECT_EQ(engine.findGraphics("g"), nullptr);
    EXPECT_TRUE(engine.animatables.empty());
    EXPECT_TRUE(engine.renderCallbacks.empty());

    StderrCapture log;
    // Out-of-range ring values are raised to 1, each with its own log line. The unknown child
    // Sparkle is logged and skipped. constantColor "1 2 3" is read as a vector, so z is 3.
    std::unique_ptr<GlareManager> m = makeManager(
        &engine,
        "<GlareManager name=\"g\" strength=\"0.5\" bufferSize=\"256\" solo=\"true\" afterGlowNrBuffers=\"0\""
        " afterGlowNrFramesDelay=\"-3\" fadeTime=\"2\">"
        "<GlareGenerator name=\"gen\" objects=\"a;b\" constantColor=\"1 2 3\" scale=\"4\"/>"
        "<Sparkle/>"
        "<GlareObstructor objects=\"c\"/>"
        "</GlareManager>");
    EXPECT_EQ(m->strength, 0.5f);
    EXPECT_EQ(m->bufferSize, 256);
    EXPECT_TRUE(m->solo);
    EXPECT_EQ(m->fadeTime, 2.0f);
    EXPECT_EQ(m->afterGlowNrBuffers, 1);
    EXPECT_EQ(m->afterGlowNrFramesDelay, 1);
    ASSERT_EQ(m->generators.size(), 1u);
    EXPECT_STREQ(m->generators[0]->name.c_str(), "gen");
    EXPECT_STREQ(m->generators[0]->objects.c_str(), "a;b");
    EXPECT_EQ(m->generators[0]->constantColor.z, 3.0f);
    EXPECT_EQ(m->generators[0]->scale, 4.0f);
    ASSERT_EQ(m->obstructors.size(), 1u);
    EXPECT_STREQ(m->obstructors[0]->objects.c_str(), "c");
    std::string text = log.text();
    EXPECT_NE(text.find("deSerialize do not support Sparkle"), std::string::npos) << text;
    EXPECT_NE(text.find("GlareManager g: afterGlowNrBuffers 0 raised to 1"), std::string::npos) << text;
    EXPECT_NE(text.find("GlareManager g: afterGlowNrFramesDelay -3 raised to 1"), std::string::npos) << text;
}

// Round trip: serialize into a document, then deSerialize into a fresh manager. solo="1" reads
// back as true. Only the manager's own attributes survive; generators do not.
TEST(GlareManager, SerializesItsAttributes) {
    GraphicsEngine engine(nullptr, nullptr, "");
    std::unique_ptr<GlareManager> m =
        makeManager(&engine,
                    "<GlareManager name=\"g\" strength=\"0.75\" bufferSize=\"128\" bloomGaussKernel=\"3\" solo=\"1\""
                    " afterGlowStrength=\"0.5\"><GlareGenerator objects=\"x\"/></GlareManager>");
    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    EXPECT_EQ(m->serialize(b), 0);
    QuickXmlTreeVisitor v(doc, nullptr, nullptr);
    ASSERT_TRUE(v.enter("GlareManager"));
    GlareManager copy;
    copy.deSerialize(v, false);
    EXPECT_STREQ(copy.name.c_str(), "g");
    EXPECT_EQ(copy.strength, 0.75f);
    EXPECT_EQ(copy.bufferSize, 128);
    EXPECT_EQ(copy.bloomGaussKernel, 3);
    EXPECT_TRUE(copy.solo);
    EXPECT_EQ(copy.afterGlowStrength, 0.5f);
    // Generators are not written.
    EXPECT_TRUE(copy.generators.empty());
}

// One step of a fade script: an operation, then the expected state.
struct FadeStep {
    // value is the animate step in seconds or the new strength. state is the expected state (0
    // off, 1 fading in, 2 on, 3 fading out, as the scripts show). current is the expected
    // currentStrength.
    enum Op { Animate, Bloom, Afterglow, Off, Strength } op;
    float value;
    int state;
    float current;
};

TEST(GlareManager, FadesOverAnimateSteps) {
    typedef FadeStep S;
    const struct {
        const char* name;
        float strength;
        float fadeTime;
        // Fades follow smoothstep 3t² − 2t³ of elapsed / fadeTime. At t = 0.5 that is 0.5, so 0.8
        // gives 0.4. At t = 0.75 it is 0.84375, and at 0.25 it is 0.15625. Switching off mid-fade
        // restarts from the attribute 0.8, not from the current 0.125. Half a second in, the value
        // is 0.8 × 0.5 = 0.4.
        std::vector<FadeStep> steps;
    } cases[] = {
        {"bloom fades in along a smoothstep",
         0.8f,
         1.0f,
         {{S::Bloom, 0, 1, 0.0f},
          {S::Animate, 0.5f, 1, 0.4f},
          {S::Animate, 0.25f, 1, 0.8f * 0.84375f},
          {S::Animate, 0.25f, 2, 0.8f},
          {S::Animate, 1.0f, 2, 0.8f}}},
        {"off while off does nothing", 0.8f, 1.0f, {{S::Off, 0, 0, 0.0f}, {S::Animate, 1.0f, 0, 0.0f}}},
        {"off while fading in fades from the attribute",
         0.8f,
         1.0f,
         {{S::Bloom, 0, 1, 0.0f},
          {S::Animate, 0.25f, 1, 0.8f * 0.15625f},
          {S::Off, 0, 3, 0.8f * 0.15625f},
          {S::Animate, 0.5f, 3, 0.4f},
          {S::Animate, 0.5f, 0, 0.0f}}},
        {"strength equal to the attribute does nothing, even while off",
         0.8f,
         1.0f,
         {{S::Strength, 0.8f, 0, 0.0f}, {S::Animate, 1.0f, 0, 0.0f}}},
        {"a new strength fades from the attribute",
         0.8f,
         1.0f,
         {{S::Strength, 0.4f, 1, 0.0f},
          {S::Animate, 0.5f, 1, 0.6f},
          {S::Animate, 0.5f, 2, 0.4f},
          // A switch-on fades from the current value back to the attribute.
          {S::Afterglow, 0, 1, 0.4f},
          {S::Animate, 0.5f, 1, 0.6f},
          {S::Animate, 0.5f, 2, 0.8f}}},
        {"strength 0 fades out, only when on",
         0.8f,
         1.0f,
         {{S::Strength, 0.0f, 0, 0.0f},
          {S::Bloom, 0, 1, 0.0f},
          {S::Animate, 1.0f, 2, 0.8f},
          {S::Strength, 0.0f, 3, 0.8f},
          {S::Animate, 0.5f, 3, 0.4f},
          {S::Animate, 0.5f, 0, 0.0f}}},
        {"fade time 0 completes on the next animate",
         0.5f,
         0.0f,
         {{S::Bloom, 0, 1, 0.0f}, {S::Animate, 0.0f, 2, 0.5f}, {S::Off, 0, 3, 0.5f}, {S::Animate, 0.0f, 0, 0.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlareManager m;
        m.strength = c.strength;
        m.fadeTime = c.fadeTime;
        int index = 0;
        for (const FadeStep& s : c.steps) {
            SCOPED_TRACE(index++);
            switch (s.op) {
                case S::Animate:
                    m.animate(s.value);
                    break;
                case S::Bloom:
                    m.setMode(GlareManager::kBloom, true);
                    break;
                case S::Afterglow:
                    m.setMode(GlareManager::kAfterglow, true);
                    break;
                case S::Off:
                    m.setMode(GlareManager::kBloom, false);
                    break;
                case S::Strength:
                    m.setStrength(s.value);
                    break;
            }
            // Checked after every step, so a script pins the intermediate values as well as the
            // end.
            EXPECT_EQ(m.state, s.state);
            EXPECT_NEAR(m.currentStrength, s.current, 1e-5f);
        }
        // setStrength never overwrites the strength attribute; its target is held apart (fadeTo).
        EXPECT_EQ(m.strength, c.strength);
    }
}

// An engine with meshes "LampA", "LampB", "Post" on its pre-render list (in
// that order) and the objects "sun" (renderer and obstructor), "moon"
// (renderer only) and "dull" (neither) filed.
struct Scene {
    // Declared first, so the engine outlives the objects filed in it. The destructor removes each
    // one before the members are destroyed.
    GraphicsEngine engine{nullptr, nullptr, ""};
    MeshGraphics meshes[3];
    Blocker sun{"sun"};
    Plain moon{"moon"};
    Dull dull;
    RenderInfo info;

    Scene() {
        const char* names[3] = {"LampA", "LampB", "Post"};
        for (int i = 0; i < 3; ++i) {
            meshes[i].nameRef() = names[i];
            // Pre-render meshes are what the "Lamp*" and "Post*" wildcards can match.
            engine.addPreRenderMesh(&meshes[i]);
        }
        engine.addGraphics(&sun);
        engine.addGraphics(&moon);
        engine.addGraphics(&dull);
    }
    ~Scene() {
        engine.removeGraphics(&sun);
        engine.removeGraphics(&moon);
        engine.removeGraphics(&dull);
        for (MeshGraphics& mesh : meshes) engine.removeGraphics(&mesh);
    }
};

TEST(GlareManager, ResolvesNamesAtTheFirstResizeAndBuildsWhenSwitchedOn) {
    Scene s;
    std::unique_ptr<GlareManager> m =
        makeManager(&s.engine,
                    "<GlareManager name=\"g\">"
                    "<GlareGenerator name=\"lamps\" objects=\"Lamp*;sun\"/>"
                    "<GlareGenerator name=\"gaps\" objects=\"moon;;dull;Street*;nothing\"/>"
                    "<GlareObstructor objects=\"sun;moon;Post*;\"/>"
                    "</GlareManager>");
    // initialize only reads the names; resolution waits for the engine's first resize.
    EXPECT_TRUE(m->generators[0]->renderers.empty()) << "names wait for the first resize";

    StderrCapture log;
    s.engine.notifyResize(s.info);
    std::string text = log.text();
    EXPECT_TRUE(m->resolved);
    // The resize builds nothing: a manager not yet switched on has no
    // buffer, and the lack of a context is not its concern yet.
    EXPECT_FALSE(m->built);
    EXPECT_TRUE(m->buffer.isNull());
    EXPECT_EQ(text.find("no GL context"), std::string::npos) << text;

    // "Lamp*" expands to LampA and LampB in pre-render list order, but not Post. "sun" follows, so
    // the renderers keep the order of the attribute's names.
    const Vector<IGlareRenderer*, 10>& lamps = m->generators[0]->renderers;
    ASSERT_EQ(lamps.size(), 3u);
    EXPECT_EQ(lamps[0], static_cast<IGlareRenderer*>(&s.meshes[0]));
    EXPECT_EQ(lamps[1], static_cast<IGlareRenderer*>(&s.meshes[1]));
    EXPECT_EQ(lamps[2], static_cast<IGlareRenderer*>(&s.sun));
    // Of "moon;;dull;Street*;nothing" only moon resolves. The empty name, dull (no glare
    // interface), the unmatched wildcard and nothing are all reported below.
    const Vector<IGlareRenderer*, 10>& gaps = m->generators[1]->renderers;
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0], static_cast<IGlareRenderer*>(&s.moon));
    // Only sun survives as an obstructor. moon is not an obstructor, Post* is taken literally, and
    // the trailing ";" yields an empty name.
    const Vector<IGlareObstructor*, 10>& blockers = m->obstructors[0]->obstructors;
    ASSERT_EQ(blockers.size(), 1u);
    EXPECT_EQ(blockers[0], static_cast<IGlareObstructor*>(&s.sun));

    const char* lines[] = {
        "GlareGenerator gaps didn't find \n",
        "GlareGenerator gaps didn't find dull\n",
        "GlareGenerator gaps didn't find any objects from moon;;dull;Street*;nothing\n",
        "GlareGenerator gaps didn't find nothing\n",
        "Failed to find GlareObstructor: moon\n",
        // Obstructor names take no wildcard.
        "Failed to find GlareObstructor: Post*\n",
        "Failed to find GlareObstructor: \n",
    };
    for (const char* line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;

    // Later resizes change nothing.
    {
        StderrCapture again;
        s.engine.notifyResize(s.info);
        EXPECT_EQ(again.text(), "");
        EXPECT_EQ(m->generators[0]->renderers.size(), 3u);
        EXPECT_FALSE(m->built);
    }

    // The first switch-on builds. No GL context: no buffer, and a line that
    // says so, once.
    StderrCapture on;
    // Switching on twice builds once. With no context the buffer stays null, but built is still
    // set, so the second call does not retry.
    m->setMode(GlareManager::kBloom, true);
    m->setMode(GlareManager::kAfterglow, true);
    EXPECT_TRUE(m->built);
    EXPECT_TRUE(m->buffer.isNull());
    const std::string onText = on.text();
    const std::string line = "GlareManager g: no GL context, no glare is drawn\n";
    size_t at = onText.find(line);
    EXPECT_NE(at, std::string::npos) << onText;
    // Searching again past the first hit checks that the line appears exactly once.
    EXPECT_EQ(onText.find(line, at + 1), std::string::npos) << onText;
    EXPECT_EQ(m->generators[0]->renderers.size(), 3u);
}

// A level's boards with a manager "glare" and a second object "dull" of
// another class.
struct LogicWorld {
    // Members are destroyed in reverse order: dull leaves first (after its removal in the
    // destructor), then the manager, while the engine still exists.
    GraphicsEngine engine{nullptr, nullptr, ""};
    LogicEngine logic{nullptr, "world"};
    std::unique_ptr<GlareManager> manager;
    Dull dull;

    LogicWorld() {
        manager = makeManager(&engine, "<GlareManager name=\"glare\" strength=\"0.8\"/>");
        engine.addGraphics(&dull);
    }
    ~LogicWorld() { engine.removeGraphics(&dull); }

    // The logic object is returned even when deSerialize fails, so callers can check that it holds
    // no tokens. The result comes back through the pointer.
    std::unique_ptr<GlareLogic> makeLogic(const char* target, int* result) {
        std::string xml = std::string("<GlareLogic name=\"Glare\" target=\"") + target + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("GlareLogic");
        std::unique_ptr<GlareLogic> gl(new GlareLogic());
        *result = gl->deSerialize(nullptr, &engine, &logic, v, false);
        return gl;
    }
    // Returns the posted value so a caller can append arguments before dispatch.
    MessageValue& post(const char* name) { return logic.getMessageBoard()->post(name); }
    void dispatch() { logic.getMessageBoard()->dispatch(); }
};

TEST(GlareLogic, DrivesItsManagerThroughMessages) {
    LogicWorld w;
    int result = -1;
    std::unique_ptr<GlareLogic> logic = w.makeLogic("glare", &result);
    ASSERT_EQ(result, 0);
    EXPECT_STREQ(logic->getName().c_str(), "Glare");
    // Five message tokens are held here; the refused targets below hold none.
    EXPECT_EQ(logic->tokens.size(), 5u);
    GlareManager& m = *w.manager;

    // Preparing asks for the buffer over the coming frames and switches
    // nothing on.
    w.post("Glare:Prepare");
    w.dispatch();
    EXPECT_TRUE(m.preparing);
    EXPECT_EQ(m.state, GlareManager::kOff);

    w.post("Glare:Afterglow");
    w.dispatch();
    EXPECT_EQ(m.state, GlareManager::kFadingIn);
    EXPECT_EQ(m.mode, GlareManager::kAfterglow);

    w.post("Glare:Bloom");
    w.dispatch();
    EXPECT_EQ(m.mode, GlareManager::kBloom);
    m.animate(1.0f);
    EXPECT_EQ(m.state, GlareManager::kOn);

    // Without a value the message is ignored; with one it fades there.
    w.post("Glare:SetStrength");
    w.dispatch();
    EXPECT_EQ(m.state, GlareManager::kOn);
    // With a float argument the manager fades from its current state toward 0.25.
    w.post("Glare:SetStrength").appendFloat(0.25f);
    w.dispatch();
    EXPECT_EQ(m.state, GlareManager::kFadingIn);
    EXPECT_FLOAT_EQ(m.fadeTo, 0.25f);

    w.post("Glare:Off");
    w.dispatch();
    EXPECT_EQ(m.state, GlareManager::kFadingOut);

    // The subscriptions go with the logic object.
    logic.reset();
    // Completes the fade-out first, so kOff below shows that Bloom went unheard rather than that a
    // fade was still running.
    m.animate(1.0f);
    w.post("Glare:Bloom");
    w.dispatch();
    EXPECT_EQ(m.state, GlareManager::kOff);
}

// A name that is missing, one that belongs to another class, and an empty name are refused alike:
// result 1, no subscriptions, and exactly one log line.
TEST(GlareLogic, RefusesATargetThatIsNoGlareManager) {
    const struct {
        const char* name;
        const char* target;
    } cases[] = {{"missing", "nowhere"}, {"another class", "dull"}, {"empty", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogicWorld w;
        StderrCapture log;
        int result = 0;
        std::unique_ptr<GlareLogic> logic = w.makeLogic(c.target, &result);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(logic->tokens.empty());
        std::string text = log.text();
        EXPECT_NE(text.find(std::string("] Unable to find GlareManager ") + c.target + "\n"), std::string::npos)
            << text;
        // Counting newlines ensures the refusal is the only line printed.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

}  // namespace

// A hostile document must not size the glare's targets or blur shaders
// beyond what the machine holds: each attribute above its limit is lowered
// with a log line naming it, and a large buffer gets a shorter ring.
TEST(GlareManager, LowersAttributesThatSizeItsBuffers) {
    // One engine serves every case. Each manager unregisters when its pointer goes out of scope,
    // so the name "g" can be used again.
    GraphicsEngine engine(nullptr, nullptr, "");
    const struct {
        const char* name;
        const char* attributes;
        int bufferSize, bloomKernel, afterglowKernel, nrBuffers, framesDelay;
        // bufferSize 0 and kernels of 1 are the values when the attribute is absent.
        const char* logged;
    } cases[] = {
        {"shipped", "bufferSize=\"256\" afterGlowNrBuffers=\"8\"", 256, 1, 1, 8, 2, nullptr},
        {"many buffers", "bufferSize=\"256\" afterGlowNrBuffers=\"20000\"", 256, 1, 1, 32, 2,
         "GlareManager g: afterGlowNrBuffers 20000 lowered to 32"},
        {"huge buffer", "bufferSize=\"16384\"", 2048, 1, 1, 8, 2, "GlareManager g: bufferSize 16384 lowered to 2048"},
        {"ring over budget", "bufferSize=\"2048\" afterGlowNrBuffers=\"32\"", 2048, 1, 1, 8, 2,
         "GlareManager g: afterGlowNrBuffers 32 lowered to 8 for a bufferSize of 2048"},
        {"wide kernels", "bloomGaussKernel=\"200000\" afterGlowGaussKernel=\"1500000000\"", 0, 256, 256, 8, 2,
         "GlareManager g: afterGlowGaussKernel 1500000000 lowered to 256"},
        {"long delay", "afterGlowNrFramesDelay=\"2000000000\"", 0, 1, 1, 8, 600,
         "GlareManager g: afterGlowNrFramesDelay 2000000000 lowered to 600"},
    };
    // The ring's cap depends on the buffer size: 32 buffers pass at 256 but are lowered to 8 at
    // 2048. The 20000 buffers of the second case are capped at 32.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StderrCapture log;
        std::unique_ptr<GlareManager> m =
            makeManager(&engine, std::string("<GlareManager name=\"g\" ") + c.attributes + "/>");
        EXPECT_EQ(m->bufferSize, c.bufferSize);
        EXPECT_EQ(m->bloomGaussKernel, c.bloomKernel);
        EXPECT_EQ(m->afterGlowGaussKernel, c.afterglowKernel);
        EXPECT_EQ(m->afterGlowNrBuffers, c.nrBuffers);
        EXPECT_EQ(m->afterGlowNrFramesDelay, c.framesDelay);
        if (c.logged) {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        } else {
            // Nothing needed lowering, so "lowered" must not appear anywhere in the log.
            EXPECT_EQ(log.text().find("lowered"), std::string::npos) << log.text();
        }
    }
}
