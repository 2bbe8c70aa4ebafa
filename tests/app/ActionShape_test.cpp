// The animated character without a real GL: the shape file reader and its
// refusals, curve sampling, blending and fades, stopping and restarting
// actions, skinning matrices, the armature's sub-steps, walking, headings,
// the transporter transitions, the logic twin's messages and the graphics
// action bridge.
#include <gtest/gtest.h>

#include <pthread.h>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeferredTestObjects.h"
#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/ActionShape.h"
#include "Graphics/ActionShapeLogic.h"
#include "Graphics/Armature.h"
#include "Graphics/GraphicsAction.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/CubeMap.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

// Builds a MeshGraphics element over cube.bin with 24 interleaved vertices, position, normal and
// texcoord at byte offsets 0, 12 and 24, and 36 indices. Its name is what Mesh and MeshSlave
// elements refer to.
std::string meshElement(const char* name) {
    return std::string("<MeshGraphics name=\"") + name +
           "\" type=\"IndexArray\" shader=\"lit\"><VertexArray binary=\"cube.bin\" vertex_count=\"24\" "
           "interleaved=\"true\" render_type=\"4\" vertex_offset=\"0\" normal_offset=\"12\" texcoord_offset=\"24\"/>"
           "<IndexArray binary=\"true\" index_count=\"36\"/></MeshGraphics>";
}

// A null loc or quat omits that child element, so tests can check the defaults a bone gets without
// it. extra is pasted in raw as further attributes.
std::string bone(const char* name, const char* parent, const char* loc, const char* quat, const char* extra = "") {
    std::string s = std::string("<Bone name=\"") + name + "\" parent=\"" + parent + "\" " + extra + ">";
    if (loc) s += std::string("<decompLoc value=\"") + loc + "\"/>";
    if (quat) s += std::string("<decompQuat value=\"") + quat + "\"/>";
    return s + "</Bone>";
}

// The data path names the bone inside pose.bones["..."], with the quotes escaped as &quot; because
// the path sits inside an attribute. std::to_string writes each key with six decimals.
std::string curve(const char* boneName, const char* property, int index,
                  const std::vector<std::pair<float, float>>& keys) {
    std::string s = std::string("<Fcurve data_path=\"pose.bones[&quot;") + boneName + "&quot;]." + property +
                    "\" data_path_index=\"" + std::to_string(index) + "\">";
    for (const auto& k : keys)
        s += "<KeyFrame x=\"" + std::to_string(k.first) + "\" y=\"" + std::to_string(k.second) + "\"/>";
    return s + "</Fcurve>";
}

// An armature of n bones, each the child of the one before.
std::string chainOfBones(int n) {
    std::string s = "<Armature>";
    for (int i = 0; i < n; ++i)
        s += bone(("B" + std::to_string(i)).c_str(), i ? ("B" + std::to_string(i - 1)).c_str() : "", "0 0 0", "1 0 0 0",
                  "length=\"1\"");
    return s + "</Armature>";
}

// cos 45° ≈ 0.7071 is both the first and the last component of the quarter-turn quaternion about
// z. With "1 0 0 0" as identity, the first component is w, so "Turn" sets indices 0 and 3.
const float kC45 = float(std::cos(M_PI / 4.0));

// Root at the origin, length 1; Arm hanging from Root's head one unit up y,
// length 0.5. "Turn" holds Arm a quarter turn about z; "Lift" moves Root up
// z from 0 to 4 over 4 s; "Odd" has curves that cannot be evaluated.
std::string shapeFile(const std::string& body = "") {
    const std::string armature = "<Armature>" + bone("Root", "", "0 0 0", "1 0 0 0", "length=\"1\"") +
                                 bone("Arm", "Root", "0 1 0", "1 0 0 0", "length=\"0.5\"") + "</Armature>";
    // Keys are given in frames, and the first test reads frame 1 as time 0 and frame 41 as time 4.
    // In "Odd", index 1 has no keys, index 2 has one key at time 0, indices 4 of the quaternion
    // and 3 of the location are out of range, and "Nobody" is not a bone.
    const std::string actions =
        "<Actions><Action name=\"Turn\" type=\"pose\">" +
        curve("Arm", "rotation_quaternion", 0, {{1, kC45}, {11, kC45}}) +
        curve("Arm", "rotation_quaternion", 3, {{1, kC45}, {11, kC45}}) + "</Action><Action name=\"Lift\">" +
        curve("Root", "location", 2, {{1, 0}, {41, 4}}) + "</Action><Action name=\"Odd\">" +
        curve("Arm", "rotation_quaternion", 1, {}) + curve("Arm", "rotation_quaternion", 2, {{1, 5}}) +
        curve("Arm", "rotation_quaternion", 4, {{1, 0}, {3, 1}}) + curve("Arm", "location", 3, {{1, 0}, {3, 1}}) +
        curve("Nobody", "location", 0, {{1, 0}, {3, 1}}) + "</Action></Actions>";
    // A non-empty body replaces the whole default content, armature and meshes included.
    if (!body.empty()) return "<ActionShape>" + body + "</ActionShape>";
    return "<ActionShape>" + armature + actions + "<Mesh value=\"Body\"/><MeshSlave bone=\"Arm\" value=\"Helmet\"/>" +
           meshElement("Body") + meshElement("Helmet") + "</ActionShape>";
}

// The visitor is positioned on the named element before fn sees it, and lives only for the call.
void visit(const std::string& xml, const char* element, const std::function<void(TreeVisitor&)>& fn) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter(element);
    fn(v);
}

// Every shader the shape may ask for is a stub the fake GL accepts, and the transporter texture is
// empty. The cube map is named "Refl" so the shape's cube_map attribute finds it in the engine.
class ActionShapeFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL::install().version = "3.3 fake";
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        system.pushPackage("main");
        system.addMain("meshes/cube.bin");
        for (const char* p : {"lit", "dull", "color", "bones", "transporter", "white", "SkinnedBlank"}) {
            system.add((std::string("shaders/") + p + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + p + ".frag").c_str(), "void main() {}\n");
        }
        system.add("textures/transporter.png", "");
        system.add("scenes/dude_test.xml", shapeFile().c_str());
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
        cube.name = "Refl";
        engine->addGraphics(&infoBox);
        engine->addGraphics(&cube);
    }
    void TearDown() override {
        // Observation tokens are released before the logic engine, and the twin, the action and
        // the shape before the engines they were initialized with. The borrowed graphics are
        // removed before the graphics engine goes.
        watched.clear();
        twin.reset();
        action.reset();
        shape.reset();
        engine->removeGraphics(&infoBox);
        engine->removeGraphics(&cube);
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    // Returns initialize's code: 0 when the shape loaded, and 1 for the refused files below.
    int make(const std::string& xml =
                 "<ActionShape name=\"Dude\" file=\"dude_test.xml\" cube_map=\"Refl\" "
                 "dashboardInfoBox=\"DashInfoBox\" color=\"0 0 1\"/>") {
        shape.reset(new ActionShape());
        int r = -1;
        visit(xml, "ActionShape",
              [&](TreeVisitor& v) { r = shape->initialize(&system, context.get(), engine.get(), v, false); });
        return r;
    }
    int makeTwin(const std::string& xml) {
        twin.reset(new ActionShapeLogic());
        int r = -1;
        visit(xml, "ActionShapeLogic",
              [&](TreeVisitor& v) { r = twin->deSerialize(&system, engine.get(), logic.get(), v, false); });
        return r;
    }
    // Dispatching right after posting delivers the message before the next assertion.
    void post(const char* name, const char* value = nullptr) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        if (value) v.setString(String(value));
        logic->getMessageBoard()->dispatch();
    }
    // Counts the posts of a name.
    int* watch(const char* name) {
        // Each counter lives in its own allocation, so the pointer the callback captured stays
        // valid as the vector grows. The token is kept in watched until TearDown.
        counters.push_back(std::make_unique<int>(0));
        int* n = counters.back().get();
        watched.push_back(
            logic->getMessageBoard()->observe(String(name), makeMessageFnCallback([n](const Message*) { ++*n; })));
        return n;
    }
    // The lookup result is dereferenced unchecked, so the name must exist.
    Bone& boneNamed(const char* n) { return *shape->armature->boneMap.get(String(n)); }
    RefPtr<Action> actionNamed(const char* n) {
        for (RefPtr<Action>& a : shape->actions)
            if (a->name == n) return a;
        // A null pointer when no action has that name.
        return RefPtr<Action>();
    }
    // True only when the engine's lookup of "Dude" yields this very shape.
    bool engineHolds() { return engine->findGraphics(String("Dude")) == shape.get(); }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    kvtest::InfoBoxDouble infoBox;
    CubeMap cube;
    std::unique_ptr<ActionShape> shape;
    std::unique_ptr<ActionShapeLogic> twin;
    std::unique_ptr<GraphicsAction> action;
    std::vector<std::unique_ptr<int>> counters;
    std::vector<RefPtr<Token>> watched;
};

void expectIdentity(const Mat4f& m) {
    // Indices 0, 5, 10 and 15 (i % 5 == 0) are the diagonal, which makes the check independent of
    // row or column order.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;
}

Vec3f apply(const Mat4f& m, const Vec3f& p) {
    // w = 1, so the matrix's translation applies to the point.
    const Vec4f r = m * Vec4f(p.x, p.y, p.z, 1.0f);
    return Vec3f(r.x, r.y, r.z);
}

TEST_F(ActionShapeFake, ReadsBonesActionsMeshesAndRestsAtIdentity) {
    ASSERT_EQ(make(), 0);
    Armature& a = *shape->armature;
    ASSERT_EQ(a.bones.size(), 2u);
    ASSERT_EQ(a.roots.size(), 1u);
    EXPECT_EQ(boneNamed("Arm").parent.get(), &boneNamed("Root"));
    // Arm's head is one unit up y and its length is 0.5, so its tail is at y = 1.5.
    EXPECT_NEAR(boneNamed("Arm").tail.y, 1.5f, 1e-6f);
    EXPECT_EQ(shape->actions.size(), 3u);
    const RefPtr<Fcurve> lift = actionNamed("Lift")->fcurves[0];
    EXPECT_EQ(lift->keyFrames[0]->time(), 0.0f);
    EXPECT_NEAR(lift->keyFrames[1]->time(), 4.0f, 1e-6f);
    EXPECT_EQ(lift->action, actionNamed("Lift").get());
    ASSERT_TRUE(shape->mesh);
    EXPECT_EQ(String(shape->mesh->getName()), "Body");
    ASSERT_EQ(shape->slaves.size(), 1u);
    EXPECT_EQ(String(shape->slaves[0]->mesh->getName()), "Helmet");
    // The test expects 1.75 on the slave mesh although the file sets no contrast.
    EXPECT_EQ(shape->slaves[0]->mesh->contrast, 1.75f);
    EXPECT_EQ(shape->mesh->dynamicCubemapName, "Refl");
    // The body mesh reads the armature's skinning matrices in place, with no copy to keep in step.
    EXPECT_EQ(shape->mesh->bones, &a.boneMatrices);
    a.update(0.1f);
    // With no action running, every skinning matrix is the identity.
    for (const Mat4f& m : a.boneMatrices) expectIdentity(m);
    EXPECT_TRUE(engineHolds());
}

TEST_F(ActionShapeFake, ShapeFileEdgeCases) {
    const std::string root = bone("Root", "", "0 0 0", "1 0 0 0", "length=\"1\"");
    const std::string meshes = "<Mesh value=\"Body\"/>" + meshElement("Body");
    system.add("scenes/edges.xml",
               ("<ActionShape position=\"1 2 3\"><Armature>" + root + "</Armature><Armature location=\"0 0 2\">" +
                bone("Child", "Late", "0 1 0", "1 0 0 0", "length=\"1\"") + root +
                bone("Late", "Root", "0 0 0", nullptr, "use_connect=\"1\"") +
                "<Bone name=\"Ik\" parent=\"Root\" length=\"1\"><IKTargets value=\"Root,,Late\"/></Bone>"
                "</Armature>" +
                meshes + "<MeshSlave bone=\"Root\" value=\"Pack\"/><MeshSlave bone=\"Late\" value=\"Pack\"/>" +
                meshElement("Pack") + "</ActionShape>")
                   .c_str());
    // The element's position 9 9 9 and scale 2 apply alongside the file's own position.
    ASSERT_EQ(make("<ActionShape name=\"Dude\" file=\"edges.xml\" position=\"9 9 9\" scale=\"2\"/>"), 0);
    Armature& a = *shape->armature;
    // The second armature replaces the first; the bone before its parent
    // stays a root.
    ASSERT_EQ(a.bones.size(), 4u);
    // The roots are Root and Child: Child names Late, which is added after it, so the link is
    // never made.
    EXPECT_EQ(a.roots.size(), 2u);
    EXPECT_FALSE(boneNamed("Child").parent);
    EXPECT_EQ(boneNamed("Late").parent.get(), &boneNamed("Root"));
    // No "decompQuat": the all-zero quaternion; no "length": 0.
    const Quatf q = boneNamed("Late").restRotation;
    // Summing the components is zero only for the all-zero quaternion among those the file could
    // give.
    EXPECT_EQ(q.x + q.y + q.z + q.w, 0.0f);
    EXPECT_EQ(boneNamed("Late").length, 0.0f);
    EXPECT_TRUE(boneNamed("Late").useConnect);
    EXPECT_FALSE(boneNamed("Root").useConnect);
    const Bone& ik = boneNamed("Ik");
    // The list "Root,,Late" keeps three slots, and the empty middle name gives a null target.
    ASSERT_EQ(ik.ikTargets.size(), 3u);
    EXPECT_EQ(ik.ikTargets[0].get(), &boneNamed("Root"));
    EXPECT_FALSE(ik.ikTargets[1]);
    EXPECT_EQ(ik.ikTargets[2].get(), &boneNamed("Late"));
    // The file's position wins over the element's; the armature copies it
    // and the scale.
    EXPECT_EQ(shape->position.x, 1.0f);
    EXPECT_EQ(a.position.z, 3.0f);
    EXPECT_EQ(a.scale.y, 2.0f);
    // The second armature's location 0 0 2 lifts Root's head to z = 2.
    EXPECT_NEAR(boneNamed("Root").head.z, 2.0f, 1e-6f);
    // Two slaves naming one mesh share it.
    ASSERT_EQ(shape->slaves.size(), 2u);
    EXPECT_EQ(shape->slaves[0]->mesh, shape->slaves[1]->mesh);
}

TEST_F(ActionShapeFake, IncompleteShapeFilesAreRefused) {
    const std::string root = "<Armature>" + bone("Root", "", "0 0 0", "1 0 0 0", "length=\"1\"") + "</Armature>";
    const struct {
        const char* name;
        std::string xml;
        const char* log;
    } cases[] = {
        {"missing", "", "Unable to resolve resource: scenes/refused_missing.xml"},
        {"no armature", "<ActionShape><Mesh value=\"Body\"/>" + meshElement("Body") + "</ActionShape>",
         "has no \"Armature\""},
        {"mesh before its name", "<ActionShape>" + root + meshElement("Body") + "<Mesh value=\"Body\"/></ActionShape>",
         "has no main mesh"},
        {"slave without mesh",
         "<ActionShape>" + root + "<Mesh value=\"Body\"/>" + meshElement("Body") +
             "<MeshSlave bone=\"Root\" value=\"Pack\"/></ActionShape>",
         "a \"MeshSlave\" without its mesh"},
        {"more bones than the shaders take",
         "<ActionShape>" + chainOfBones(65) + "<Mesh value=\"Body\"/>" + meshElement("Body") + "</ActionShape>",
         "more bones than the 64 the skinning shaders take"},
    };
    // Each case writes its own file name, "refused_missing" or the case index, so cases don't see
    // each other's files. The missing case adds no file at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = std::string("refused_") + (c.xml.empty() ? "missing" : std::to_string(&c - cases)) + ".xml";
        if (!c.xml.empty()) system.add(("scenes/" + file).c_str(), c.xml.c_str());
        StderrCapture err;
        // Every refusal returns 1 and logs its reason. The shape then holds no mesh and is not in
        // the engine.
        EXPECT_EQ(make("<ActionShape name=\"Dude\" file=\"" + file + "\"/>"), 1);
        EXPECT_NE(err.text().find(c.log), std::string::npos) << err.text();
        EXPECT_FALSE(shape->mesh);
        EXPECT_FALSE(engineHolds());
        // A refused shape must still take animate and render calls.
        shape->animate(0.1f);
        RenderInfo ri;
        ri.setGLContext(context.get());
        shape->render(ri);
    }
}

// One curve from 0 to 8 over four seconds: the value at 1 s is 2.
TEST(Armature, CurveSamplingLoopsAndHoldsASingleKey) {
    RefPtr<Fcurve> f(new Fcurve());
    for (const auto& k : {std::make_pair(0.0f, 0.0f), std::make_pair(40.0f, 8.0f)}) {
        RefPtr<KeyFrame> key(new KeyFrame());
        key->x = k.first;
        key->y = k.second;
        f->keyFrames.push_back(key);
    }
    const struct {
        float playTime, value, stored;
    } cases[] = {
        {0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, {5.0f, 2.0f, 1.0f}, {4.0f, 0.0f, 0.0f}, {1e6f + 1.0f, 2.0f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playTime);
        CurveChannel ch;
        ch.curve = f;
        ch.playTime = c.playTime;
        EXPECT_NEAR(ch.evaluate(), c.value, 0.1f);
        if (c.stored >= 0.0f) {
            EXPECT_NEAR(ch.playTime, c.stored, 1e-5f);
        }
        // After evaluation, the play time is always wrapped into [0, 4).
        EXPECT_LT(ch.playTime, 4.0f);
    }
    // One key later than 0: its value everywhere.
    f->keyFrames.removeAt(0);
    for (float t : {0.0f, 1.0f, 3.99f, 9.0f}) {
        CurveChannel ch;
        ch.curve = f;
        ch.playTime = t;
        EXPECT_EQ(ch.evaluate(), 8.0f) << t;
    }
}

// A channel sampled frame after frame (its key search resuming where the
// last one stopped) gives what a new channel gives at the same play time,
// over several wraps, also with keys out of order.
TEST(Armature, SteppedSamplingMatchesFreshSampling) {
    for (bool ordered : {true, false}) {
        SCOPED_TRACE(ordered);
        RefPtr<Fcurve> f(new Fcurve());
        // With ordered false, the keys 7 and 12 are swapped. The values x² − 9x make a curve that
        // falls and rises, so a wrong key pair shows as a wrong value.
        const float frames[] = {0.0f, 3.0f, ordered ? 7.0f : 12.0f, ordered ? 12.0f : 7.0f, 20.0f};
        for (float x : frames) {
            RefPtr<KeyFrame> key(new KeyFrame());
            key->x = x;
            key->y = x * x - 9.0f * x;
            f->keyFrames.push_back(key);
        }
        CurveChannel stepped;
        stepped.curve = f;
        // 400 steps of 0.0167 s, about 6.7 s in all.
        for (int i = 0; i < 400; ++i) {
            stepped.playTime += 0.0167f;
            const float value = stepped.evaluate();
            CurveChannel fresh;
            fresh.curve = f;
            fresh.playTime = stepped.playTime;
            // Exact equality: resuming the search must pick the same keys as a fresh search.
            ASSERT_EQ(value, fresh.evaluate()) << i;
        }
    }
}

// The pose is walked without recursion: a chain far deeper than the call
// stack of a small thread poses and inverts in full. A bone that names
// itself as its parent hangs from nothing.
TEST(Armature, DeepChainsPoseWithoutRecursionAndASelfParentIsARoot) {
    // Each bone's location is one unit up y from its parent's head, so heads run 0 to 19999 and
    // the last tail, one length further, lands at 20000.
    const int kBones = 20000;
    Armature a(nullptr, nullptr);
    {
        StderrCapture quiet;  // no bones program without a context
        for (int i = 0; i < kBones; ++i) {
            RefPtr<Bone> b(new Bone());
            b->name = String::format("B%d", i);
            if (i) b->parentName = String::format("B%d", i - 1);
            b->restRotation = Quatf(0.0f, 0.0f, 0.0f, 1.0f);
            b->rotation = b->restRotation;
            // Each head one unit above its parent's: the last tail at kBones.
            b->location = Vec3f(0.0f, i ? 1.0f : 0.0f, 0.0f);
            b->length = 1.0f;
            a.addBone(b);
        }
    }
    // A 256 KiB stack: a walk that recursed once per bone would overflow it.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB is the stack size of the worker thread.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      static_cast<Armature*>(arg)->computeRest();
                      return nullptr;
                  },
                  &a),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_NEAR(a.bones.last()->tail.y, float(kBones), 1e-2f);
    // At rest, the world tail matrix times the inverse rest matrix is the identity, even at the
    // end of the chain.
    const Mat4f rest = a.bones.last()->worldTailMatrix * a.bones.last()->inverseRest;
    expectIdentity(rest);

    // A bone whose parent name is its own is not linked to itself: it has no parent and no
    // children and is the only root.
    Armature selfish(nullptr, nullptr);
    RefPtr<Bone> self(new Bone());
    self->name = "Self";
    self->parentName = "Self";
    StderrCapture quiet;
    selfish.addBone(self);
    EXPECT_FALSE(self->parent);
    EXPECT_TRUE(self->children.empty());
    ASSERT_EQ(selfish.roots.size(), 1u);
    EXPECT_EQ(selfish.roots[0], self);
}

TEST(Armature, BlendFadesInAndAverages) {
    ChannelBlend none(0.5f);
    // With no channels, the result is the base value.
    EXPECT_EQ(none.result(), 0.5f);
    RefPtr<Fcurve> f(new Fcurve());
    for (float x : {0.0f, 10.0f}) {
        RefPtr<KeyFrame> key(new KeyFrame());
        key->x = x;
        key->y = 4.0f;
        f->keyFrames.push_back(key);
    }
    CurveChannel a;
    a.curve = f;
    a.fade = 0.25f;
    ChannelBlend quarter(0.0f);
    // A constant curve of 4 at fade 0.25 over base 0 gives 0 + 0.25 × (4 − 0) = 1.
    quarter.add(a);
    EXPECT_FLOAT_EQ(quarter.result(), 1.0f);
    a.fade = 1.0f;
    CurveChannel b = a;
    // b gets its own copy of the curve and the keys, so setting its values to 2 leaves a's curve
    // at 4.
    b.curve = RefPtr<Fcurve>(new Fcurve(*f));
    b.curve->keyFrames[0] = RefPtr<KeyFrame>(new KeyFrame(*f->keyFrames[0]));
    b.curve->keyFrames[1] = RefPtr<KeyFrame>(new KeyFrame(*f->keyFrames[1]));
    b.curve->keyFrames[0]->y = b.curve->keyFrames[1]->y = 2.0f;
    ChannelBlend both(9.0f);
    both.add(a);
    both.add(b);
    // At full fade the two channels average, (4 + 2) / 2 = 3, and the base 9 drops out.
    EXPECT_FLOAT_EQ(both.result(), 3.0f);
}

TEST_F(ActionShapeFake, ActionsFadeInPoseTheSkeletonAndFreezeOnStop) {
    ASSERT_EQ(make(), 0);
    Armature& a = *shape->armature;
    Bone& arm = boneNamed("Arm");
    a.startAction(actionNamed("Turn"));
    a.update(0.1f);
    // 0.04 after 0.1 s is (0.1 / 0.5)². The Lift check below, 0.25 × 0.25 after 0.25 s, is the
    // curve value 0.25 at fade (0.25 / 0.5)².
    EXPECT_NEAR(arm.quatChannels[3][0]->fade, 0.04f, 1e-5f);
    EXPECT_NEAR(arm.quatValue[2], 0.04f * kC45, 1e-5f);
    a.update(0.4f);
    // At 0.5 s the fade is complete.
    EXPECT_EQ(arm.quatChannels[3][0]->fade, 1.0f);
    // A quarter turn about z: the arm's tail swings from (0, 1.5, 0) to
    // (-0.5, 1, 0), and its skinning matrix carries the rest tail there.
    EXPECT_NEAR(arm.tail.x, -0.5f, 1e-5f);
    EXPECT_NEAR(arm.tail.y, 1.0f, 1e-5f);
    // The rest tail, carried through Arm's skinning matrix, lands on the posed tail. Root's matrix
    // stays the identity because nothing moves Root.
    const Vec3f moved = apply(a.boneMatrices[1], Vec3f(0.0f, 1.5f, 0.0f));
    EXPECT_NEAR(moved.x, -0.5f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-5f);
    expectIdentity(a.boneMatrices[0]);
    // Stop: the pose stays.
    a.stopAction(actionNamed("Turn"));
    // Stopping removes the running action and its channels but keeps the last pose.
    EXPECT_TRUE(a.runningActions.empty());
    EXPECT_TRUE(arm.quatChannels[3].empty());
    a.update(0.1f);
    EXPECT_NEAR(arm.tail.x, -0.5f, 1e-5f);
    // Lift from the frozen pose: the root fades from its base into the curve.
    a.startAction(actionNamed("Lift"));
    a.update(0.25f);
    Bone& root = boneNamed("Root");
    EXPECT_NEAR(root.locValue[2], 0.25f * 0.25f, 1e-5f);
    // Past the four-second curve, play time 4.25 wraps to 0.25, and the curve value there is 0.25.
    a.update(4.0f);  // play time 4.25 wraps to 0.25
    EXPECT_NEAR(root.locValue[2], 0.25f, 1e-4f);
    a.stopAction(actionNamed("Lift"));
    a.startAction(actionNamed("Lift"));
    // A restart followed by a zero step keeps 0.25: the new channel starts at fade 0 from the held
    // value, so the root does not jump.
    a.update(0.0f);
    EXPECT_NEAR(root.locValue[2], 0.25f, 1e-4f);
}

TEST_F(ActionShapeFake, CurvesThatCannotBeEvaluatedAreSkipped) {
    ASSERT_EQ(make(), 0);
    StderrCapture err;
    // Evaluating such a curve never ends: the start and a step run on a
    // thread of their own and fail in seconds.
    kvtest::finishWithin(kvtest::kQuickWorkSeconds, "starting action Odd",
                         [&] { shape->armature->startAction(actionNamed("Odd")); });
    const std::string log = err.text();
    EXPECT_NE(log.find("it has no key"), std::string::npos) << log;
    EXPECT_NE(log.find("its last key is not after time 0"), std::string::npos) << log;
    EXPECT_NE(log.find("rotation_quaternion[4] of action Odd skipped: its index is out of range"), std::string::npos)
        << log;
    EXPECT_NE(log.find("location[3] of action Odd skipped"), std::string::npos) << log;
    Bone& arm = boneNamed("Arm");
    // No channel of the skipped curves reaches the bone.
    for (const ChannelList& l : arm.quatChannels) EXPECT_TRUE(l.empty());
    for (const ChannelList& l : arm.locChannels) EXPECT_TRUE(l.empty());
    // A step with only skipped curves must also finish.
    kvtest::finishWithin(kvtest::kQuickWorkSeconds, "a step of action Odd", [&] { shape->armature->update(0.1f); });
    shape->armature->stopAction(actionNamed("Odd"));
}

TEST_F(ActionShapeFake, AnimateAdvancesTheArmatureInFixedSubSteps) {
    ASSERT_EQ(make(), 0);
    const struct {
        float dt, age;
    } cases[] = {{1.0f / 30.0f, 2 * 0.0166667f}, {0.04f, 3 * 0.0166667f}, {0.01f, 0.01f}, {0.001f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        shape->stopAction(String("Turn"));
        shape->armature->startAction(actionNamed("Turn"));
        shape->animate(c.dt);
        EXPECT_NEAR(boneNamed("Arm").quatChannels[3][0]->age, c.age, 1e-6f);
    }
    {
        StderrCapture err;
        // An unknown action name is logged and nothing starts.
        shape->startAction(String("Dance"));
        EXPECT_NE(err.text().find("ActionShape Dude unable to start action Dance"), std::string::npos);
    }
    StderrCapture err;
    bool called = false;
    // ActionShape only warns here and never calls the result callback.
    shape->startActionForResult(String("Turn"), [&](const String&) { called = true; });
    EXPECT_NE(err.text().find("WARNING: startActionForResult is not implemented by ActionShape"), std::string::npos);
    EXPECT_FALSE(called);
}

TEST_F(ActionShapeFake, WalkEndsOnItsTargetAndReportsAFrameLater) {
    ASSERT_EQ(make(), 0);
    shape->position = Vec3f(0.0f, 0.0f, 7.0f);
    int arrivals = 0;
    shape->goTo(Vec2f(0.0f, 1.0f), nullptr, [&](const String& s) {
        EXPECT_EQ(s, "Arrived");
        ++arrivals;
    });
    // Twenty 0.1-second steps reach the target one unit away.
    for (int i = 0; i < 20; ++i) shape->animate(0.1f);
    EXPECT_EQ(shape->position.x, 0.0f);
    EXPECT_EQ(shape->position.y, 1.0f);
    EXPECT_EQ(shape->position.z, 7.0f);  // no terrain: the height stays
    // Arrival is reported on the first animate after the shape stands on the target, not on the
    // step that got it there.
    EXPECT_EQ(arrivals, 0);
    EXPECT_TRUE(shape->moving);
    // Facing +y gives heading 180, and the mesh carries the heading as its rotation's w.
    EXPECT_NEAR(shape->heading, 180.0f, 1e-4f);
    EXPECT_EQ(shape->mesh->rotation.w, shape->heading);
    shape->animate(0.1f);
    EXPECT_EQ(arrivals, 1);
    EXPECT_FALSE(shape->moving);
    shape->animate(0.1f);
    // The arrival is reported once.
    EXPECT_EQ(arrivals, 1);
}

TEST(ActionShape, HeadingsFaceTheDirection) {
    // +x faces 90, +y 180, −x 270 and −y 0. The direction's z of 5 has no effect on the heading.
    const struct { float x, y, heading; } cases[] = {{1, 0, 90}, {0, 1, 180}, {-1, 0, 270}, {0, -1, 0}};
    for (const auto& c : cases) {
        ActionShape s;
        s.setDirection(Vec3f(c.x, c.y, 5.0f));
        // Adding 360 before fmod folds a negative heading into [0, 360).
        EXPECT_NEAR(std::fmod(s.heading + 360.0f, 360.0f), c.heading, 1e-4f) << c.x << "," << c.y;
    }
}

TEST_F(ActionShapeFake, TransitionsFadeTheMeshesUnderTheBeamAndCountTheCubeMap) {
    ASSERT_EQ(make(), 0);
    RenderInfo ri;
    ri.setGLContext(context.get());
    EXPECT_FALSE(shape->isVisible());
    shape->setVisible(true);
    // The repeated call counts once: the reflection feature has one use, not two.
    shape->setVisible(true);
    EXPECT_EQ(shape->state, ActionShape::Appearing);
    EXPECT_TRUE(shape->info.transparent);
    EXPECT_TRUE(engineHolds());
    EXPECT_TRUE(cube.isVisible());
    EXPECT_EQ(infoBox.uses[IFeatureInfoBox::kFeatureReflections], 1);
    for (int i = 0; i < 15; ++i) shape->animate(0.1f);
    // A hide request during the appearance leaves the state unchanged.
    shape->setVisible(false);  // ignored while appearing
    EXPECT_EQ(shape->state, ActionShape::Appearing);
    fake().clearCalls();
    shape->render(ri);
    // After 1.5 s of appearing, the meshes are drawn at half alpha.
    EXPECT_NEAR(shape->mesh->alpha, 0.5f, 1e-4f);
    EXPECT_EQ(shape->mesh->color.z, 1.0f);
    EXPECT_EQ(shape->mesh->shadowTransparent, 0);
    EXPECT_FALSE(fake().callsStartingWith("glDrawElements").empty());
    for (int i = 0; i < 10; ++i) shape->animate(0.1f);
    // The beam offset is −0.5 after 2.5 s and −0.8 once Shown, at 3.1 s.
    EXPECT_NEAR(shape->beam->offset, -0.5f, 1e-4f);
    for (int i = 0; i < 6; ++i) shape->animate(0.1f);
    EXPECT_EQ(shape->state, ActionShape::Shown);
    EXPECT_NEAR(shape->beam->offset, -0.8f, 1e-4f);
    EXPECT_FALSE(shape->info.transparent);
    // Hiding turns the beam's direction to 0, hides the cube map and gives up the reflection use.
    shape->setVisible(false);
    EXPECT_EQ(shape->state, ActionShape::Disappearing);
    EXPECT_EQ(shape->beam->direction, 0.0f);
    EXPECT_FALSE(cube.isVisible());
    EXPECT_EQ(infoBox.uses[IFeatureInfoBox::kFeatureReflections], 0);
    for (int i = 0; i < 31; ++i) shape->animate(0.1f);
    EXPECT_EQ(shape->state, ActionShape::Hidden);
    EXPECT_TRUE(shape->info.transparent);
    // Super-reflective shows the cube map again with 0 frames per side.
    shape->setSuperReflective(true);
    EXPECT_TRUE(cube.isVisible());
    EXPECT_EQ(cube.framesPerSide, 0u);
}

TEST_F(ActionShapeFake, ObjectsOfOtherKindsCountAsMissing) {
    StderrCapture err;
    // The names are swapped, so each finds an object of the other kind, which counts as not found.
    ASSERT_EQ(make("<ActionShape name=\"Dude\" file=\"dude_test.xml\" cube_map=\"DashInfoBox\" "
                   "dashboardInfoBox=\"Refl\"/>"),
              0);
    EXPECT_EQ(shape->cubeMap, nullptr);
    EXPECT_EQ(shape->infoBox, nullptr);
    EXPECT_NE(err.text().find("ActionShape is unable to find DashboardInfoBox: Refl"), std::string::npos);
    // With both pointers null, these calls must still work.
    shape->setVisible(true);
    shape->setSuperReflective(true);
}

TEST_F(ActionShapeFake, LogicTurnsMessagesIntoCalls) {
    ASSERT_EQ(make(), 0);
    ASSERT_EQ(makeTwin("<ActionShapeLogic name=\"HeroTwin\" target=\"Dude\" prefix=\"Hero\" terrain=\"None\"/>"), 0);
    int* arrived = watch("Hero:Arrived");
    shape->position.z = 2.0f;
    // "x y" sets x and y and keeps z.
    post("Hero:SetPosition", "3.5 -1");
    EXPECT_EQ(shape->position.x, 3.5f);
    EXPECT_EQ(shape->position.z, 2.0f);
    post("Hero:Goto", "3.5 -2");
    EXPECT_TRUE(shape->moving);
    // Each step is followed by a dispatch, so the shape's posted Arrived reaches the counter.
    for (int i = 0; i < 25; ++i) {
        shape->animate(0.1f);
        logic->getMessageBoard()->dispatch();
    }
    EXPECT_EQ(*arrived, 1);
    post("Hero:SetDirection", "1 0");
    EXPECT_NEAR(shape->heading, 90.0f, 1e-4f);
    post("Hero:Action", "Turn");
    EXPECT_EQ(shape->armature->runningActions.size(), 1u);
    post("Hero:StopAction", "Turn");
    EXPECT_TRUE(shape->armature->runningActions.empty());
    post("Hero:Show");
    EXPECT_EQ(shape->state, ActionShape::Appearing);
    post("Hero:Hide");
    // Hide is ignored while appearing, as in the transition test.
    EXPECT_EQ(shape->state, ActionShape::Appearing);
    post("Hero:SuperReflective");
    EXPECT_EQ(cube.framesPerSide, 0u);
    const struct {
        const char* name;
        const char* value;
        const char* log;
    } bad[] = {{"Hero:SetPosition", "7", "HeroTwin is unable to parse position from 7"},
               {"Hero:Goto", "x y", "HeroTwin is unable to parse position from x y"},
               {"Hero:SetDirection", "", "HeroTwin is unable to parse direction from "}};
    // Each bad value is logged under the twin's name and leaves the position where Goto put it.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        StderrCapture err;
        post(b.name, b.value);
        EXPECT_NE(err.text().find(b.log), std::string::npos) << err.text();
        EXPECT_NEAR(shape->position.x, 3.5f, 1e-5f);
        EXPECT_NEAR(shape->position.y, -2.0f, 1e-5f);
    }
}

TEST_F(ActionShapeFake, LogicStandsTheShapeOnTheTerrain) {
    ASSERT_EQ(make(), 0);
    Terrain ground;
    visit("<Terrain name=\"FractalTerrain\"/>", "Terrain",
          [&](TreeVisitor& v) { ASSERT_EQ(ground.initialize(&system, nullptr, engine.get(), v, false), 0); });
    // Without a prefix the names start with the colon.
    ASSERT_EQ(makeTwin("<ActionShapeLogic name=\"t\" target=\"Dude\" terrain=\"FractalTerrain\"/>"), 0);
    shape->position = Vec3f(1.0f, 2.0f, 9.0f);
    post("FractalTerrain:AtNewLevel");
    // With a terrain named, the twin stands the shape at the terrain's height on its level change
    // and on SetPosition.
    EXPECT_EQ(shape->position.z, ground.heightAt(1.0f, 2.0f));
    post(":SetPosition", "4 5");
    EXPECT_EQ(shape->position.x, 4.0f);
    EXPECT_EQ(shape->position.z, ground.heightAt(4.0f, 5.0f));
    post(":Goto", "4 6");
    EXPECT_EQ(shape->terrain, &ground);
    // The twin goes first, then walking stops and the ground leaves the engine, all before the
    // local Terrain is destroyed.
    twin.reset();
    shape->moving = false;
    engine->removeGraphics(&ground);
}

TEST_F(ActionShapeFake, LogicTargetMustBeAnActionShape) {
    ASSERT_EQ(make(), 0);
    for (const char* target : {"Nothing", "Refl"}) {
        StderrCapture err;
        // A missing target and one of another kind both fail with 1, leaving no message
        // subscriptions.
        EXPECT_EQ(makeTwin(std::string("<ActionShapeLogic name=\"x\" target=\"") + target + "\"/>"), 1);
        EXPECT_NE(err.text().find(std::string("Unable to find ActionShape ") + target), std::string::npos);
        EXPECT_TRUE(twin->tokens.empty());
    }
}

// A performer that records what it is asked and answers results later.
class PerformerDouble : public kvtest::PlainObject, public ActionPerformer {
public:
    PerformerDouble() : PlainObject("Doer") {}
    int startAction(const String& n) override {
        started.push_back(std::string("start ") + n.c_str());
        return 0;
    }
    int startActionForResult(const String& n, std::function<void(const String&)> done) override {
        started.push_back(std::string("result ") + n.c_str());
        pending = std::move(done);
        return 0;
    }
    void stopAction(const String&) override {}
    std::vector<std::string> started;
    std::function<void(const String&)> pending;
};

TEST(GraphicsAction, ActionNamesAreTheSecondPiece) {
    const struct {
        const char* message;
        const char* action;
    } cases[] = {{"FractalTerrain:NextGeoLevel", "NextGeoLevel"},
                 {"FractalTerrain:NextGeoLevel:x", "NextGeoLevel"},
                 {"DudeAction:", ""},
                 {":Wave", "Wave"}};
    // The action is the text after the first colon, up to the next colon if there is one. Nothing
    // after the colon gives "".
    for (const auto& c : cases) EXPECT_EQ(GraphicsAction::actionOf(String(c.message)), c.action) << c.message;
}

TEST_F(ActionShapeFake, GraphicsActionStartsActionsAndPostsResults) {
    PerformerDouble doer;
    engine->addGraphics(&doer);
    action.reset(new GraphicsAction());
    int r = 0;
    visit("<GraphicsAction name=\"Acts\" eventPrefix=\"Do\" eventForResultPrefix=\"Ask\" target=\"Doer\"/>",
          "GraphicsAction",
          [&](TreeVisitor& v) { r = action->deSerialize(&system, engine.get(), logic.get(), v, false); });
    ASSERT_EQ(r, 0);
    int* done = watch("Doer:Done");
    // "Do:" starts an action, "Do:Wave:twice" still starts Wave, "Ask:" starts one for a result,
    // and another prefix is ignored.
    post("Do:Wave");
    post("Do:Wave:twice");
    post("Ask:Build");
    post("Other:Wave");
    EXPECT_EQ(doer.started, (std::vector<std::string>{"start Wave", "start Wave", "result Build"}));
    ASSERT_TRUE(doer.pending);
    // Each result call posts its name. The posts reach the counter only at the dispatch below, so
    // two calls count 2.
    doer.pending(String("Doer:Done"));
    doer.pending(String("Doer:Done"));
    logic->getMessageBoard()->dispatch();
    EXPECT_EQ(*done, 2);
    for (const char* target : {"Nobody", "Refl"}) {
        StderrCapture err;
        action.reset(new GraphicsAction());
        visit(std::string("<GraphicsAction name=\"Acts\" target=\"") + target + "\"/>", "GraphicsAction",
              [&](TreeVisitor& v) { r = action->deSerialize(&system, engine.get(), logic.get(), v, false); });
        // A target that is missing or not a performer gives −1 and leaves no subscriptions.
        EXPECT_EQ(r, -1);
        EXPECT_NE(err.text().find(std::string("Acts: Cannot find ActionPerformer \"") + target + "\""),
                  std::string::npos);
        EXPECT_TRUE(action->tokens.empty());
    }
    action.reset();
    engine->removeGraphics(&doer);
}

}  // namespace

namespace {

// The shipped character: every action, alone and after the others, keeps
// every skinning matrix close to a rigid motion (the unnormalised blend of
// nearby keys shrinks a little), so no part of the body stretches.
TEST_F(ActionShapeFake, ShippedCharacterPosesStayRigid) {
    // Loads the main package's shipped character and its meshes, with stub shaders for its
    // programs.
    system.addMain("scenes/spacedude.xml");
    for (const char* mesh : {"meshes/spacedude_body.bin", "meshes/spacedude_helmet.bin", "meshes/spacedude_pack.bin"})
        system.addMain(mesh);
    for (const char* p : {"spacedude_suit", "spacedude_part"}) {
        system.add((std::string("shaders/") + p + ".vert").c_str(), "void main() {}\n");
        system.add((std::string("shaders/") + p + ".frag").c_str(), "void main() {}\n");
    }
    ASSERT_EQ(make("<ActionShape name=\"Dude\" file=\"spacedude.xml\"/>"), 0);
    ASSERT_EQ(shape->armature->bones.size(), 16u);
    // Each pair is an action name and whether to start it (true) or stop it (false). Every step is
    // followed by four seconds of frames at 30 per second.
    const std::vector<std::vector<std::pair<const char*, bool>>> scripts = {
        {{"Walk", true}},
        {{"Walk", true}, {"Walk", false}, {"Idle", true}, {"Rest", true}},
        {{"Idle", true}, {"Rest", true}, {"Rest", false}, {"Wave", true}},
        {{"Wave", true}, {"Wave", false}, {"Rest", true}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        for (const auto& step : scripts[s]) {
            if (step.second)
                shape->startAction(String(step.first));
            else
                shape->stopAction(String(step.first));
            for (int frame = 0; frame < 120; ++frame) {
                shape->animate(1.0f / 30.0f);
                for (size_t b = 0; b < shape->armature->boneMatrices.size(); ++b) {
                    const Mat4f& m = shape->armature->boneMatrices[b];
                    for (int c = 0; c < 3; ++c) {
                        // The length of each of the first three 4-float groups of the matrix. A
                        // rigid motion keeps it at 1, and the tolerance of 0.1 allows the small
                        // shrink of the blend.
                        const float len =
                            std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
                        ASSERT_NEAR(len, 1.0f, 0.1f) << "script " << s << " " << step.first << " frame " << frame
                                                     << " bone " << shape->armature->bones[b]->name.c_str();
                    }
                }
            }
        }
        // Stopping every action ends each script, so the next one starts with nothing running.
        for (const char* a : {"Walk", "Idle", "Wave", "Rest"}) shape->stopAction(String(a));
    }
}

}  // namespace
