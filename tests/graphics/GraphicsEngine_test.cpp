// The engine's registry and frame without GL: filing, ordering, lookup,
// removal, registration tokens and the stage order of a frame, recorded by
// small test objects.
#include "graphics/GraphicsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "RecordingObjects.h"
#include "TestSupport.h"
#include "graphics/DeferredEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

namespace {

// Collects each object's name in list order, so a single EXPECT_EQ compares a list's whole order
// as a vector of strings.
std::vector<std::string> names(const GraphicsEngine::ObjectList& list) {
    std::vector<std::string> out;
    for (GraphicsBase* o : list) out.push_back(o->getName().c_str());
    return out;
}

// Every place of the engine that holds the object, joined with "+".
std::string placesOf(GraphicsEngine& e, GraphicsBase* o) {
    // Yields an empty string when the engine holds the object nowhere, which the removal tests
    // rely on.
    std::string out;
    // The first label goes in bare and each later one gets a "+" in front, e.g. "mirrored" then
    // "reflectorBlobs" gives "mirrored+reflectorBlobs".
    auto add = [&](const char* label) { out += out.empty() ? label : std::string("+") + label; };
    // The mirror plane is a single slot rather than a list, so it is checked on its own and always
    // leads the string.
    if (e.mirrorPlane == o) add("mirrorPlane");
    struct Named {
        const char* label;
        GraphicsEngine::ObjectList* list;
    } lists[] = {{"dynamicReflectors", &e.dynamicReflectors},
                 {"mirrored", &e.mirrored},
                 {"lights", &e.lights},
                 {"zWriters", &e.zWriters},
                 {"opaque", &e.opaque},
                 {"last", &e.last},
                 {"graphics", &e.graphics},
                 {"screen", &e.screen},
                 {"afterEffects", &e.afterEffects},
                 {"uiOverlays", &e.uiOverlays},
                 {"reflectorBlobs", &e.reflectorBlobs}};
    // Every occurrence is added, so an object filed twice into one list would show up twice, e.g.
    // "opaque+opaque".
    for (const Named& n : lists)
        for (GraphicsBase* x : *n.list)
            if (x == o) add(n.label);
    return out;
}

TEST(GraphicsEngine, FilesObjectsByTheirDescriptor) {
    // Each case sets a descriptor, often with two flags that compete, and names the one place the
    // engine is expected to file it. For example, type 2 with transparent set gives only "screen",
    // and glowing adds reflectorBlobs next to the object's other place.
    struct Case {
        const char* what;
        // Mutates the object's descriptor before it is filed.
        std::function<void(GraphicsInfo&)> set;
        const char* places;
    } cases[] = {
        {"defaults", [](GraphicsInfo&) {}, "opaque"},
        {"screen", [](GraphicsInfo& i) { i.type = 2; }, "screen"},
        {"screen wins over transparent", [](GraphicsInfo& i) { i.type = 2, i.transparent = true; }, "screen"},
        {"type 0 is a world object", [](GraphicsInfo& i) { i.type = 0; }, "opaque"},
        {"dynamic reflector", [](GraphicsInfo& i) { i.dynamicReflector = true, i.subType = 1; }, "dynamicReflectors"},
        {"mirrored", [](GraphicsInfo& i) { i.subType = 1, i.transparent = true; }, "mirrored"},
        {"light", [](GraphicsInfo& i) { i.subType = 3, i.background = true; }, "lights"},
        {"mirror plane", [](GraphicsInfo& i) { i.subType = 2, i.transparent = true; }, "mirrorPlane"},
        {"transparent and z-writer", [](GraphicsInfo& i) { i.transparent = true, i.zWriter = true; }, "graphics"},
        {"background", [](GraphicsInfo& i) { i.background = true, i.afterEffect = true; }, "last"},
        {"after effect", [](GraphicsInfo& i) { i.afterEffect = true, i.overlay = true; }, "afterEffects"},
        {"overlay", [](GraphicsInfo& i) { i.overlay = true, i.zWriter = true; }, "uiOverlays"},
        {"glowing alone", [](GraphicsInfo& i) { i.glowing = true, i.zWriter = true; }, "reflectorBlobs"},
        {"glowing mirrored", [](GraphicsInfo& i) { i.glowing = true, i.subType = 1; }, "mirrored+reflectorBlobs"},
        {"glowing on screen", [](GraphicsInfo& i) { i.glowing = true, i.type = 2; }, "screen+reflectorBlobs"},
        {"z-writer", [](GraphicsInfo& i) { i.zWriter = true; }, "zWriters"},
        {"sub type 4 acts as 0", [](GraphicsInfo& i) { i.subType = 4; }, "opaque"},
    };
    // A fresh engine and object for each case, so no earlier filing can leak into a later result.
    for (const Case& c : cases) {
        // Null system and GL context: filing into the lists needs neither.
        GraphicsEngine engine(nullptr, nullptr, "");
        RecordingObject o(nullptr, "o");
        c.set(o.info);
        engine.addGraphics(&o);
        // The case's description is attached to the failure message to identify which row broke.
        EXPECT_EQ(placesOf(engine, &o), c.places) << c.what;
    }
}

// The descriptor is read only when addGraphics runs. Setting transparent afterwards leaves the
// object in opaque and does not refile it.
TEST(GraphicsEngine, ChangingTheDescriptorLaterDoesNotMoveTheObject) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject o(nullptr, "o");
    engine.addGraphics(&o);
    o.info.transparent = true;
    EXPECT_EQ(placesOf(engine, &o), "opaque");
}

TEST(GraphicsEngine, DepthListsAscendByZAndKeepTiesInFilingOrder) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject a(nullptr, "a", 5), b(nullptr, "b", 1), c(nullptr, "c", 5);
    for (RecordingObject* o : {&a, &b, &c}) {
        o->info.transparent = true;
        engine.addGraphics(o);
    }
    // b (z 1) comes first, and a and c (both z 5) keep the order they were filed in.
    EXPECT_EQ(names(engine.graphics), (std::vector<std::string>{"b", "a", "c"}));

    // Many objects over few depths: the result is the stable sort by z.
    std::mt19937 rng(7);
    std::vector<std::unique_ptr<RecordingObject>> objects;
    // rng() % 6 - 2 spreads 60 objects over depths -2..3, so there are many ties.
    for (int i = 0; i < 60; ++i) {
        objects.emplace_back(new RecordingObject(nullptr, ("s" + std::to_string(i)).c_str(), float(rng() % 6) - 2));
        // Type 2 files these into screen, a separate list that follows the same z ordering as
        // graphics.
        objects.back()->info.type = 2;
        engine.addGraphics(objects.back().get());
    }
    std::vector<RecordingObject*> expected;
    for (auto& o : objects) expected.push_back(o.get());
    // The oracle is std::stable_sort by z, which keeps equal depths in filing order exactly as the
    // engine is expected to.
    std::stable_sort(expected.begin(), expected.end(),
                     [](RecordingObject* x, RecordingObject* y) { return x->position.z < y->position.z; });
    std::vector<std::string> expectedNames;
    for (RecordingObject* o : expected) expectedNames.push_back(o->objectName);
    EXPECT_EQ(names(engine.screen), expectedNames);
}

TEST(GraphicsEngine, OpaqueListGroupsByShaderThenMaterialThenDepth) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject b(nullptr, "b"), a1(nullptr, "a1"), a2(nullptr, "a2");
    b.info.shaderName = "b";
    a1.info.shaderName = "a";
    a2.info.shaderName = "a";
    for (RecordingObject* o : {&b, &a1, &a2}) engine.addGraphics(o);
    // a1 and a2 share shader "a" and so come before b even though b was filed first. a1 precedes
    // a2 because they tie on material and z.
    EXPECT_EQ(names(engine.opaque), (std::vector<std::string>{"a1", "a2", "b"}));

    GraphicsEngine sorted(nullptr, nullptr, "");
    // Empty shader and material names are included. strcmp orders them before any non-empty name.
    const char* shaders[] = {"mesh", "dull", "mesh_bump", ""};
    const char* materials[] = {"rock.png", "", "grass.png"};
    std::mt19937 rng(11);
    std::vector<std::unique_ptr<RecordingObject>> objects;
    // 80 objects at depths 0..3, each with a random shader and material, filed in creation order.
    for (int i = 0; i < 80; ++i) {
        objects.emplace_back(new RecordingObject(nullptr, ("o" + std::to_string(i)).c_str(), float(rng() % 4)));
        objects.back()->info.shaderName = shaders[rng() % 4];
        objects.back()->info.materialName = materials[rng() % 3];
        sorted.addGraphics(objects.back().get());
    }
    std::vector<RecordingObject*> expected;
    for (auto& o : objects) expected.push_back(o.get());
    // Orders by shader name, then material name (both by strcmp), then ascending z. Because the
    // sort is stable, full ties stay in filing order.
    std::stable_sort(expected.begin(), expected.end(), [](RecordingObject* x, RecordingObject* y) {
        int c = strcmp(x->info.shaderName.c_str(), y->info.shaderName.c_str());
        if (c == 0) c = strcmp(x->info.materialName.c_str(), y->info.materialName.c_str());
        if (c != 0) return c < 0;
        return x->position.z < y->position.z;
    });
    std::vector<std::string> expectedNames;
    for (RecordingObject* o : expected) expectedNames.push_back(o->objectName);
    EXPECT_EQ(names(sorted.opaque), expectedNames);
}

// Logic objects reach an engine's render callbacks through its host, found
// by the engine's pointer while the engine lives.
TEST(GraphicsEngine, IsTheRenderCallbackHostOfItsPointerWhileItLives) {
    // Heap-allocated so the first engine can be destroyed in the middle of the test while the
    // second lives on.
    std::unique_ptr<GraphicsEngine> first(new GraphicsEngine(nullptr, nullptr, "first"));
    std::unique_ptr<GraphicsEngine> second(new GraphicsEngine(nullptr, nullptr, "second"));
    EXPECT_EQ(RenderCallbackHost::of(first.get()), static_cast<RenderCallbackHost*>(first.get()));
    EXPECT_EQ(RenderCallbackHost::of(second.get()), static_cast<RenderCallbackHost*>(second.get()));
    // A null engine pointer yields no host.
    EXPECT_EQ(RenderCallbackHost::of(nullptr), nullptr);
    GraphicsEngine* gone = first.get();
    first.reset();
    // Once the engine is destroyed, the lookup for its old address returns null, and the other
    // engine's entry is unaffected.
    EXPECT_EQ(RenderCallbackHost::of(gone), nullptr);
    EXPECT_EQ(RenderCallbackHost::of(second.get()), static_cast<RenderCallbackHost*>(second.get()));
}

// "twin" names both an opaque object and the mirror plane. The plane is found even though it was
// filed second, so the mirror-plane slot is searched before the opaque list.
TEST(GraphicsEngine, FindsByNameInSearchOrder) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject plane(nullptr, "twin"), opaque(nullptr, "twin"), glow(nullptr, "glow"), zw(nullptr, "zw"),
        unnamed(nullptr, "");
    plane.info.subType = 2;
    glow.info.glowing = true;
    zw.info.zWriter = true;
    for (RecordingObject* o : {&opaque, &plane, &glow, &zw, &unnamed}) engine.addGraphics(o);

    EXPECT_EQ(engine.findGraphics("twin"), &plane);
    EXPECT_EQ(engine.findGraphics("glow"), &glow);
    // A z-writer is not found by name, so the zWriters list is not searched.
    EXPECT_EQ(engine.findGraphics("zw"), nullptr);
    EXPECT_EQ(engine.findGraphics(""), nullptr);
    EXPECT_EQ(engine.findGraphics("missing"), nullptr);
    // Matching is by whole name: the prefix "twi" and the empty name both fail.
    EXPECT_EQ(engine.findGraphics("twi"), nullptr);
}

// o is filed twice, so it appears twice in opaque.
TEST(GraphicsEngine, RemovalTakesOneOccurrencePerList) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject o(nullptr, "o"), other(nullptr, "other"), stranger(nullptr, "stranger");
    engine.addGraphics(&o);
    engine.addGraphics(&other);
    engine.addGraphics(&o);
    EXPECT_EQ(names(engine.opaque), (std::vector<std::string>{"o", "other", "o"}));
    engine.removeGraphics(&o);
    // One removal takes out only the first occurrence, and the later one stays.
    EXPECT_EQ(names(engine.opaque), (std::vector<std::string>{"other", "o"}));
    engine.removeGraphics(&stranger);
    // Removing an object that was never filed leaves the list as it was.
    EXPECT_EQ(names(engine.opaque), (std::vector<std::string>{"other", "o"}));
}

// Removal leaves no pointer behind: the mirror-plane slot, the reflector
// blobs and the pre-render meshes let go of the object too.
TEST(GraphicsEngine, RemovalClearsMirrorPlaneBlobsAndPreRenderMeshes) {
    GraphicsEngine engine(nullptr, nullptr, "");
    Journal journal;
    RecordingObject plane(nullptr, "plane");
    plane.info.subType = 2;
    engine.addGraphics(&plane);
    engine.removeGraphics(&plane);
    // Removing the plane empties the mirror-plane slot, and findGraphics no longer reaches it.
    EXPECT_EQ(engine.mirrorPlane, nullptr);
    EXPECT_EQ(engine.findGraphics("plane"), nullptr);

    PreparingMesh mesh(&journal);
    mesh.info.glowing = true;
    mesh.info.subType = 1;
    // Glowing with sub type 1 files the mesh into mirrored and reflectorBlobs. addPreRenderMesh
    // adds a third holder.
    engine.addGraphics(&mesh);
    engine.addPreRenderMesh(&mesh);
    engine.removeGraphics(&mesh);
    // After one removal the object is in no list, and the pre-render list is empty as well.
    EXPECT_EQ(placesOf(engine, &mesh), "");
    EXPECT_TRUE(engine.preRenderMeshes.empty());
}

TEST(GraphicsEngine, SecondMirrorPlaneReplacesTheFirstWithAWarning) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject first(nullptr, "first"), second(nullptr, "second");
    first.info.subType = second.info.subType = 2;
    engine.addGraphics(&first);
    // Capture starts after the first plane is filed, so the log holds only the warning caused by
    // the second.
    kvtest::StderrCapture capture;
    engine.addGraphics(&second);
    std::string log = capture.text();
    EXPECT_NE(log.find("GraphicsEngine::addGraphics WARNING! Overwriting previous mirror plane (first) with (second)"),
              std::string::npos)
        << log;
    EXPECT_EQ(engine.mirrorPlane, &second);
    // The displaced first plane is left in no place at all, not moved into some list.
    EXPECT_EQ(placesOf(engine, &first), "");
}

// Writes "deferred" into the journal when drawn, so its position in the journal shows which stage
// it takes over.
class RecordingDeferred : public DeferredEngine {
public:
    explicit RecordingDeferred(Journal* j) : journal(j) {}
    void render(RenderInfo&) override { journal->push_back("deferred"); }
    String getName() override { return "deferred"; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &info; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }
    void renderCallback(int, RenderInfo&) override {}
    void animate(float) override {}

    Journal* journal;
    GraphicsInfo info;
    Vec3f position;
};

// One object in every list, callbacks and an animatable: a whole frame in
// one journal.
struct FrameFixture {
    // Every recorded object, the callback ("cb:<pass>") and the animatable ("anim:<dt>") write
    // into this one journal.
    Journal journal;
    GraphicsEngine engine{nullptr, nullptr, ""};
    std::vector<std::unique_ptr<RecordingObject>> objects;
    RecordingCallback callback{&journal, "cb"};
    RecordingAnimatable animatable{&journal, "anim"};
    // Held for the fixture's lifetime; releasing a token takes its registration out, as the token
    // tests show.
    RefPtr<Token> callbackToken, animatableToken;

    // Creates a journaling object, applies the descriptor setter to it, files it, and keeps
    // ownership in objects.
    RecordingObject* add(const char* name, std::function<void(GraphicsInfo&)> set) {
        objects.emplace_back(new RecordingObject(&journal, name));
        set(objects.back()->info);
        engine.addGraphics(objects.back().get());
        return objects.back().get();
    }

    // The filing order here deliberately differs from the expected journal, so any match proves
    // the engine's stage order and not insertion order.
    FrameFixture() {
        // Filed in an order unlike the drawing order.
        add("screen", [](GraphicsInfo& i) { i.type = 2; });
        add("overlay", [](GraphicsInfo& i) { i.overlay = true; });
        add("after", [](GraphicsInfo& i) { i.afterEffect = true; });
        add("last", [](GraphicsInfo& i) { i.background = true; });
        add("graphics", [](GraphicsInfo& i) { i.transparent = true; });
        add("opaque", [](GraphicsInfo&) {});
        add("dynamic", [](GraphicsInfo& i) { i.dynamicReflector = true; });
        add("zwriter", [](GraphicsInfo& i) { i.zWriter = true; });
        add("light", [](GraphicsInfo& i) { i.subType = 3; });
        add("mirrored", [](GraphicsInfo& i) { i.subType = 1; });
        add("plane", [](GraphicsInfo& i) { i.subType = 2; });
        add("glowing", [](GraphicsInfo& i) { i.glowing = true; });
        callbackToken = engine.addRenderCallback(&callback);
        animatableToken = engine.addAnimatable(&animatable);
    }

    // One frame is passes 0, 1 and 2 followed by a single animate step of 0.5.
    void frame(RenderInfo& info) {
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        engine.animate(0.5f);
    }
};

TEST(GraphicsEngineFrame, StagesRunInTheirFixedOrder) {
    FrameFixture f;
    RenderInfo info;
    f.frame(info);
    // Mirrored objects and reflector blobs are switched off without a GL
    // context that turns them on.
    EXPECT_EQ(f.journal, (Journal{"cb:0", "plane", "light", "zwriter", "dynamic", "opaque", "graphics", "last", "after",
                                  "overlay", "cb:1", "screen", "cb:2", "anim:0.500000"}));
}

TEST(GraphicsEngineFrame, DeferredEngineReplacesOnlyTheOpaqueStage) {
    FrameFixture f;
    RecordingDeferred deferred(&f.journal);
    f.engine.setDeferredEngine(&deferred);
    RenderInfo info;
    // Only pass 1 runs, so no cb:0 or cb:2 appears.
    f.engine.renderGraphics(1, info);
    EXPECT_EQ(f.journal, (Journal{"plane", "light", "zwriter", "dynamic", "deferred", "graphics", "last", "after",
                                  "overlay", "cb:1", "screen"}));
    f.journal.clear();
    f.engine.clearDeferredEngine();
    f.engine.renderGraphics(1, info);
    // Index 4 follows plane, light, zwriter and dynamic. That is the opaque stage's slot, which
    // the deferred engine had filled.
    EXPECT_EQ(f.journal[4], "opaque");
}

TEST(GraphicsEngineFrame, OtherPassNumbersDoNothing) {
    FrameFixture f;
    RenderInfo info;
    // A marker in the view matrix: pass 0 would reset it, so its surviving value shows that
    // nothing ran.
    info.view.m[12] = 3.0f;
    // Only passes 0..2 do work. Negative and larger numbers are ignored entirely.
    for (int pass : {-1, 3, 100}) f.engine.renderGraphics(pass, info);
    EXPECT_TRUE(f.journal.empty());
    EXPECT_EQ(info.view.m[12], 3.0f);
}

TEST(GraphicsEngineFrame, PreRenderResetsViewToTheBareProjection) {
    GraphicsEngine engine(nullptr, nullptr, "");
    RenderInfo info;
    info.setCamera(Vec3f(1, 2, 3), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1, 100, 60, 1.5f);
    engine.renderGraphics(0, info);
    for (int i = 0; i < 16; ++i) {
        // i % 5 == 0 picks indices 0, 5, 10 and 15, the diagonal, so the view must be the
        // identity. viewProj then equals the projection alone.
        EXPECT_EQ(info.view.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
        EXPECT_EQ(info.viewProj().m[i], info.projection.m[i]) << i;
    }
}

TEST(GraphicsEngineFrame, CallbackRegisteredDuringRenderIsCalledInPost) {
    FrameFixture f;
    RecordingCallback late(&f.journal, "late");
    RefPtr<Token> lateToken;
    f.callback.onCall = [&](int pass) {
        // The !lateToken guard registers the late callback only once, during pass 1.
        if (pass == 1 && !lateToken) lateToken = f.engine.addRenderCallback(&late);
    };
    RenderInfo info;
    f.frame(info);
    // The callback added in pass 1 is called in pass 2.
    EXPECT_NE(std::find(f.journal.begin(), f.journal.end(), "late:2"), f.journal.end());
}

// A token released inside a callback takes its callback out mid-loop; the
// loop goes on with the next one and never reads past the list.
TEST(GraphicsEngineFrame, TokensReleasedInsideCallbacksAreSafe) {
    Journal journal;
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingCallback a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
    RefPtr<Token> ta = engine.addRenderCallback(&a);
    RefPtr<Token> tb = engine.addRenderCallback(&b);
    RefPtr<Token> tc = engine.addRenderCallback(&c);
    // a drops itself in pass 0; b drops c (the last) in pass 1.
    a.onCall = [&](int pass) {
        if (pass == 0) ta.reset();
    };
    b.onCall = [&](int pass) {
        if (pass == 1) tc.reset();
    };
    RenderInfo info;
    for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
    // a is still called in pass 0 before it drops out. c is removed by b in pass 1 before its
    // turn, so it never runs in pass 1 or 2, and a never runs again.
    EXPECT_EQ(journal, (Journal{"a:0", "b:0", "c:0", "b:1", "b:2"}));

    Journal animJournal;
    RecordingAnimatable x(&animJournal, "x"), y(&animJournal, "y");
    RefPtr<Token> tx = engine.addAnimatable(&x);
    RefPtr<Token> ty = engine.addAnimatable(&y);
    // x releases its own token while being animated. y still gets the same step, and on the next
    // step only y runs.
    x.onAnimate = [&]() { tx.reset(); };
    engine.animate(1.0f);
    engine.animate(2.0f);
    EXPECT_EQ(animJournal, (Journal{"x:1.000000", "y:1.000000", "y:2.000000"}));
}

TEST(GraphicsEngineFrame, ObjectsRemovedWhileDrawingAreSafe) {
    Journal journal;
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingObject a(&journal, "a"), b(&journal, "b"), c(&journal, "c");
    for (RecordingObject* o : {&a, &b, &c}) {
        o->info.afterEffect = true;
        engine.addGraphics(o);
    }
    // All three sit in afterEffects. a removes itself while being drawn, and b removes c before
    // c's turn, so c is never drawn.
    a.onRender = [&]() { engine.removeGraphics(&a); };
    b.onRender = [&]() { engine.removeGraphics(&c); };
    RenderInfo info;
    engine.renderGraphics(1, info);
    EXPECT_EQ(journal, (Journal{"a", "b"}));
}

TEST(GraphicsEngine, AnimatableReleasedBeforeTheFrameIsNotAnimated) {
    Journal journal;
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingAnimatable x(&journal, "x");
    { RefPtr<Token> t = engine.addAnimatable(&x); }
    engine.animate(1.0f);
    EXPECT_TRUE(journal.empty());
    // The released entry is gone from the list, not merely skipped.
    EXPECT_TRUE(engine.animatables.empty());
}

TEST(GraphicsEngine, NotifyResizeReachesEveryCallbackInOrder) {
    Journal journal;
    GraphicsEngine engine(nullptr, nullptr, "");
    RecordingCallback a(&journal, "a"), b(&journal, "b");
    RefPtr<Token> ta = engine.addRenderCallback(&a);
    RefPtr<Token> tb = engine.addRenderCallback(&b);
    RenderInfo info;
    info.setScreen(640, 480, 1.0f);
    engine.notifyResize(info);
    // Resize reaches callbacks in registration order and records "name:resize".
    EXPECT_EQ(journal, (Journal{"a:resize", "b:resize"}));
}

TEST(GraphicsEngine, DestructorTakesEveryObjectOutAndDestroysNone) {
    Journal journal;
    RecordingObject plane(&journal, "plane"), o(&journal, "o");
    plane.info.subType = 2;
    {
        GraphicsEngine engine(nullptr, nullptr, "");
        engine.addGraphics(&plane);
        engine.addGraphics(&o);
    }
    // Still alive and usable after the engine went.
    RenderInfo info;
    plane.render(info);
    o.render(info);
    EXPECT_EQ(journal, (Journal{"plane", "o"}));
}

TEST(GraphicsEngine, MeshCacheAndDefaults) {
    GraphicsEngine engine(nullptr, nullptr, "level");
    EXPECT_TRUE(engine.clearEnabled);
    EXPECT_EQ(engine.clearColor[3], 1.0f);
    // Default values of a new engine; the constructor's third argument becomes its name.
    EXPECT_EQ(engine.currentFileBit, 0x100000);
    EXPECT_EQ(engine.name, "level");

    EXPECT_TRUE(engine.getCachedMesh("a.bin").isNull());
    // A lookup for a missing file returns null yet leaves an entry under that key in the cache.
    EXPECT_TRUE(engine.meshCache.contains("a.bin"));
    RefPtr<MeshData> data(new MeshData());
    engine.setCachedMesh("a.bin", data);
    EXPECT_EQ(engine.getCachedMesh("a.bin"), data);
    engine.setCachedMesh("a.bin", RefPtr<MeshData>());
    // Storing a null pointer drops the cache's reference, so only the test's own data handle
    // remains.
    EXPECT_EQ(data.useCount(), 1);
}

// A System whose only working part is a profiler; resource and variable members are stubs.
class TimedSystem : public System {
public:
    Profiler profiler{this};
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String&) override { return RefPtr<Resource>(); }
    using System::getResource;
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
};

TEST(GraphicsEngineFrame, FrameTimesItsSectionsInTheSystemsCounters) {
    TimedSystem system;
    GraphicsEngine engine(&system, nullptr, "");
    RenderInfo info;
    for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
    engine.animate(0.1f);
    // One frame opens each of these counters once and closes it again, so depth returns to 0.
    // Counter 3 is never entered.
    for (int counter : {2, 4, 5, 8, 10, 11}) {
        EXPECT_EQ(system.profiler[counter].count, 1) << counter;
        EXPECT_EQ(system.profiler[counter].depth, 0) << counter;
    }
    EXPECT_EQ(system.profiler[3].count, 0);
}

TEST(GraphicsEngine, HandsOutItsVariableRegistry) {
    GraphicsEngine engine(nullptr, nullptr, "");
    VariableRegistry* registry = engine.variables();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->size(), 0u);
    // A new registry is empty and has 17 buckets.
    EXPECT_EQ(registry->bucketCount(), 17u);

    float target = 1.0f;
    RefPtr<VariableBinding> binding(new VariableBinding());
    binding->target = &target;
    RefPtr<Variable> variable(new Variable());
    Variable::ElementMap elements;
    elements.set("Scale", binding);
    variable->bindings.set("x", elements);
    // The chain runs registry "box" to variable, whose bindings map "x" to an element map whose
    // "Scale" entry points at target.
    registry->set("box", variable);

    // The lookup takes the name, the element, then the binding key, following that chain to the
    // binding on target.
    RefPtr<VariableAccessor> accessor = GraphicsEngine::getVariableAccessor(registry, "box", "Scale", "x");
    ASSERT_FALSE(accessor.isNull());
    EXPECT_TRUE(accessor->claim());
    // After a successful claim, a write goes through the binding to target.
    accessor->write(4.0f);
    EXPECT_EQ(target, 4.0f);
    // An unknown binding key gives a null accessor instead of failing.
    EXPECT_TRUE(GraphicsEngine::getVariableAccessor(registry, "box", "Scale", "y").isNull());
}

}  // namespace
