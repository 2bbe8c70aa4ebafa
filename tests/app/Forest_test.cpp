// The forest without a real GL: planting patterns and sizes, plant states,
// the burst when a pulse ends, the fades, standing on a terrain, the logic
// twin's messages, and the draws of both paths on the recording fake GL
// (instance records, culling per pass, shader overrides, fractions), and the
// forest and its proxy leaving the engine when destroyed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "DeferredTestObjects.h"
#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/Forest.h"
#include "Graphics/ForestLogic.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "SizedAllocations.h"
#include "TestSupport.h"
#include "core/Easing.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/Random.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"
#include "graphics/RenderProxy.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

// Five tree sets over three mesh names; only Lonely gives a colour, and Spooky alone takes the
// "Leaves" mesh. The file attribute names the scene that SetUp adds under "scenes/", and through
// its Include that scene pulls in the three cube meshes.
const char* const kForestXml =
    "<Forest name=\"Forest\" file=\"forest_test.xml\" position=\"1 2 3\">"
    "<Set name=\"Lonely\" trunk=\"Trunk\" leaves=\"Crown\" color=\"0.5 0.25 0.125\"/>"
    "<Set name=\"Spooky\" trunk=\"Trunk\" leaves=\"Leaves\"/>"
    "<Set name=\"Nice\" trunk=\"Trunk\" leaves=\"Crown\"/>"
    "<Set name=\"Big\" trunk=\"Trunk\" leaves=\"Crown\"/>"
    "<Set name=\"Flower\" trunk=\"Trunk\" leaves=\"Crown\"/>"
    "</Forest>";

// Builds one indexed cube mesh from cube.bin: 24 interleaved vertices with position, normal and
// texcoord at byte offsets 0, 12 and 24, and 36 indices drawn as GL triangles (render type 4). The
// 36 shows up again in the recorded draw strings, and the 18 seen there is half of it.
std::string meshElement(const char* name) {
    return std::string("<MeshGraphics name=\"") + name +
           "\" type=\"IndexArray\" shader=\"lit\"><VertexArray binary=\"cube.bin\" vertex_count=\"24\" "
           "interleaved=\"true\" render_type=\"4\" vertex_offset=\"0\" normal_offset=\"12\" texcoord_offset=\"24\"/>"
           "<IndexArray binary=\"true\" index_count=\"36\"/></MeshGraphics>";
}

class ForestFake : public kvtest::FakeGLContextFixture {
protected:
    // The fake GL's version string must be set before the base SetUp runs; ForestOneByOneFake
    // clears instancedGL before calling this, so that it gets "2.1 fake" and a forest without
    // instancing.
    void SetUp() override {
        FakeGL::install().version = instancedGL ? "3.3 fake" : "2.1 fake";
        // Every program links on the fake, so the one-line stub shaders that addProgram writes are
        // enough for each pass.
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        system.pushPackage("main");
        system.addMain("meshes/cube.bin");
        const std::string meshes =
            "<Graphics>" + meshElement("Trunk") + meshElement("Crown") + meshElement("Leaves") + "</Graphics>";
        system.add("scenes/forest_test_meshes.xml", meshes.c_str());
        // kForestXml's file attribute points here, and the Include brings in the Trunk, Crown and
        // Leaves meshes.
        system.add("scenes/forest_test.xml", "<Graphics><Include file=\"forest_test_meshes.xml\"/></Graphics>");
        const char* programs[] = {"lit",
                                  "dull",
                                  "color",
                                  "LightDistanceToColor",
                                  "flowers_glow",
                                  "LightDistanceToColor_instanced",
                                  "flowers_glow_instanced",
                                  "particle_tree"};
        for (const char* p : programs) addProgram(p);
        // Adds the trunk and leaf programs of five families, plain and instanced: 5 × 2 × 2 = 20
        // names such as "forest_flat_leaf" or "flowers_smooth_trunk_instanced".
        for (const char* p : {"tree_flat", "forest_flat", "forest_smooth", "forest_punch", "flowers_smooth"})
            for (const char* part : {"_trunk", "_leaf"})
                for (const char* suffix : {"", "_instanced"}) addProgram((std::string(p) + part + suffix).c_str());
        system.add("textures/ember.png", "");
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
        // The info box double sits in the engine under its own name, so the forest can find it and
        // record "+InstancedRendering" and "-InstancedRendering" on it.
        engine->addGraphics(&infoBox);
        // A fixed seed for the global generator keeps places, rotations and colours the same from
        // run to run; tests that check exact places seed again themselves.
        seedRandom(7);
    }
    // Teardown runs in reverse order of dependence: the twin, which targets the forest, goes
    // first, then the forest. The info box is taken out of the engine before the engine is
    // destroyed, because the box is a fixture member.
    void TearDown() override {
        twin.reset();
        forest.reset();
        engine->removeGraphics(&infoBox);
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    void addProgram(const char* name) {
        system.add((std::string("shaders/") + name + ".vert").c_str(), "void main() {}\n");
        system.add((std::string("shaders/") + name + ".frag").c_str(), "void main() {}\n");
    }
    // Parses the XML, enters its Forest element and initialises the forest; 0 means success. The
    // flush pushes the queued mesh uploads into the fake GL before any test draws.
    void make(const char* xml = kForestXml) {
        forest.reset(new Forest());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), strlen(xml), nullptr, nullptr);
        v.enter("Forest");
        ASSERT_EQ(forest->initialize(&system, context.get(), engine.get(), v, false), 0);
        engine->uploader.flush(context.get());
    }
    // Returns deSerialize's status: the tests expect 0 when the target forest is found and 1 when
    // it is not.
    int makeTwin(const char* xml) {
        twin.reset(new ForestLogic());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml), strlen(xml), nullptr, nullptr);
        v.enter("ForestLogic");
        return twin->deSerialize(&system, engine.get(), logic.get(), v, false);
    }
    // Posts the message, with a string value if one is given, and dispatches it at once, so the
    // forest has reacted before the next line of the test.
    void post(const char* name, const char* value = nullptr) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        if (value) v.setString(String(value));
        logic->getMessageBoard()->dispatch();
    }
    // A camera above the origin looking down, seeing x and y within `half`.
    RenderInfo viewFromAbove(float half = 100.0f) {
        RenderInfo info;
        info.setGLContext(context.get());
        info.setScreen(64, 64, 1.0f);
        // A 45 degree field of view has a half angle of pi/8, so from this height the ground is
        // seen within ±half. For half 100 the height is about 241.4, and the far plane at twice
        // that leaves depth to spare.
        const float height = half / std::tan(float(M_PI) / 8.0f);
        info.setCamera(Vec3f(0, 0, height), Vec3f(0, 0, -1), Vec3f(0, 1, 0), 1.0f, height * 2.0f, 45.0f, 1.0f);
        return info;
    }
    // Keeps only the recorded calls whose names start with "glDraw"; rfind at position 0 works as
    // a prefix test.
    std::vector<std::string> draws() {
        std::vector<std::string> out;
        for (const std::string& c : fake().calls)
            if (c.rfind("glDraw", 0) == 0) out.push_back(c);
        return out;
    }

    // Defaults to an instancing-capable context; the one-by-one fixture turns this off before
    // SetUp.
    bool instancedGL = true;
    kvtest::InfoBoxDouble infoBox;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<Forest> forest;
    std::unique_ptr<ForestLogic> twin;
};

class ForestOneByOneFake : public ForestFake {
protected:
    void SetUp() override {
        instancedGL = false;
        ForestFake::SetUp();
    }
};

// The plants' sizes in plant order, so that two plantings can be compared as a whole.
std::vector<float> sizesOf(const Forest& f) {
    std::vector<float> out;
    for (const RefPtr<Forest::Tree>& t : f.trees) out.push_back(t->size);
    return out;
}

// ---------------------------------------------------------------------------
// Planting

TEST_F(ForestFake, PlantsEachTypesPatternWithinItsRadii) {
    make();
    struct Case {
        Forest::ForestType type;
        size_t plants;
        float inner, outer;
        int growMode;
        int perTree;
    };
    // For each type: the number of plants, the ring of radii they must fall within, the grow mode,
    // and the particles each tree emits. Lonely's 0..0 ring puts its single tree at the origin.
    const Case cases[] = {
        {Forest::Lonely, 1, 0.0f, 0.0f, 1, 1000},
        {Forest::Spooky, 10, 3.0f, 3.0f, 1, 1000},
        {Forest::SomeTrees, 10, 5.0f, 8.0f, 4, 2000},
        {Forest::LotsOfTrees, 31, 5.5f, 17.0f, 4, 8000},
        {Forest::BillionsOfTrees, 1001, 5.5f, 70.0f, 4, 1000},
        {Forest::SomeFlowers, 100, 1.5f, 8.0f, 0, 0},
        {Forest::Flowers, 800, 1.5f, 16.0f, 0, 0},
        {Forest::LotsOfFlowers, 10000, 1.5f, 35.0f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        // Each startType replaces the plants of the previous case, so the size check sees only
        // this type's plants.
        forest->startType(c.type);
        ASSERT_EQ(forest->trees.size(), c.plants);
        EXPECT_EQ(forest->growMode, c.growMode);
        EXPECT_EQ(forest->particlesPerTree, c.perTree);
        for (const RefPtr<Forest::Tree>& t : forest->trees) {
            const float r = std::hypot(t->base.x, t->base.y);
            EXPECT_GE(r, c.inner - 1e-4f);
            EXPECT_LE(r, c.outer + 1e-4f);
            EXPECT_EQ(t->base.z, 0.0f);
            EXPECT_EQ(t->state, Forest::Sprouting);
            EXPECT_GE(t->rotation, 0.0f);
            EXPECT_LE(t->rotation, 360.0f);
            // With no terrain, every plant's top stands three sizes above its base at z 0.
            EXPECT_FLOAT_EQ(t->top.z, 3.0f * t->size);
        }
    }
    // Spooky: ten trees 36 degrees apart on radius 3 from the x axis.
    forest->startType(Forest::Spooky);
    // Spooky's tree i stands at 36·i degrees on a radius of 3; for example tree 1 is at (3cos36°,
    // 3sin36°) ≈ (2.427, 1.763).
    for (size_t i = 0; i < 10; ++i) {
        const float a = float(i) * 36.0f * float(M_PI) / 180.0f;
        EXPECT_NEAR(forest->trees[i]->base.x, 3.0f * std::cos(a), 1e-4f) << i;
        EXPECT_NEAR(forest->trees[i]->base.y, 3.0f * std::sin(a), 1e-4f) << i;
    }
    // LotsOfTrees: three turns, the radius growing along the spiral.
    forest->startType(Forest::LotsOfTrees);
    // Along the 31-tree spiral, t = i/31 takes the radius from 5.5 toward 17 (5.5 + 11.5t) and the
    // angle through three turns (6πt). For tree 5, t ≈ 0.1613, so the radius is about 7.355 and
    // the angle about 3.04 rad.
    const float t5 = 5.0f / 31.0f;
    EXPECT_NEAR(forest->trees[5]->base.x, (5.5f + 11.5f * t5) * std::cos(6.0f * float(M_PI) * t5), 1e-4f);
}

TEST_F(ForestFake, LonelyTreeStandsAtTheOriginWithItsSetsColour) {
    make();
    forest->startType(Forest::Lonely);
    ASSERT_EQ(forest->trees.size(), 1u);
    const Forest::Tree& t = *forest->trees[0];
    EXPECT_EQ(t.base.x, 0.0f);
    EXPECT_EQ(t.base.y, 0.0f);
    // The lonely tree's size is fixed at 10; the terrain test relies on this for its 40-unit top.
    EXPECT_EQ(t.size, 10.0f);
    EXPECT_EQ(t.trunkColor.x, 0.5f);
    EXPECT_EQ(t.trunkColor.y, 0.25f);
    EXPECT_EQ(t.trunkColor.z, 0.125f);
    EXPECT_EQ(t.trunkColor.w, 1.0f);
    EXPECT_EQ(t.leafColor.y, 0.85f);
    // Without the set: the default trunk colour and one line.
    forest->sets = HashMap<String, RefPtr<Forest::TreeSet>>();
    StderrCapture capture;
    forest->startType(Forest::Lonely);
    EXPECT_EQ(forest->trees[0]->trunkColor.x, 0.25f);
    EXPECT_NE(capture.text().find("Forest: Unable to find tree setup Lonely"), std::string::npos);
    EXPECT_EQ(forest->trunkMeshes.size(), 0u);
}

TEST_F(ForestFake, SizesRepeatEveryPlantingWithAFloorAtHalfTheMean) {
    make();
    // The same sequence a fresh minimal-standard generator gives.
    std::minstd_rand generator(1);
    std::normal_distribution<float> normal(0.25f, 0.1f);
    std::vector<float> expected;
    for (int i = 0; i < 800; ++i) {
        const float s = normal(generator);
        expected.push_back(s > 0.125f ? s : 0.125f);
    }
    forest->startType(Forest::Flowers);
    const std::vector<float> first = sizesOf(*forest);
    const Vec3f firstBase = forest->trees[0]->base;
    const float firstRotation = forest->trees[0]->rotation;
    EXPECT_EQ(first, expected);
    EXPECT_EQ(*std::min_element(first.begin(), first.end()), 0.125f) << "some sample falls below the floor";
    forest->startType(Forest::Flowers);
    // Sizes come out the same on every planting, while the base and rotation of the first plant
    // change. So places and turns are drawn from the global generator, which moves on between
    // plantings.
    EXPECT_EQ(sizesOf(*forest), first);
    EXPECT_NE(forest->trees[0]->base.x, firstBase.x);
    EXPECT_NE(forest->trees[0]->rotation, firstRotation);
    // Flowers take one of the five palette colours at 0.4/255 a byte,
    // the fourth component included.
    for (const RefPtr<Forest::Tree>& t : forest->trees) {
        EXPECT_FLOAT_EQ(t->leafColor.w, 0.4f / 255.0f);
        EXPECT_EQ(t->trunkColor.x, 0.25f);
    }
}

// The global generator's draws for each scattered plant go in a fixed
// order (leaf colour, place, rotation; the trunk keeps its default colour):
// from one seed the first flowers always stand at the same places with the
// same colours and turns.
TEST_F(ForestFake, ScatteredFlowersTakeColourThenPlaceThenTurnFromTheGenerator) {
    // Expected places, palette entries and rotations for the first three flowers after seeding the
    // global generator with 1.
    make();
    const struct {
        const char* name;
        size_t index;
        float x, y;
        int palette;
        float rotation;
    } cases[] = {
        {"flower 0", 0, -4.53935f, -1.00065f, 2, 341.14688f},
        {"flower 1", 1, -7.53214f, 0.24779f, 0, 44.89151f},
        {"flower 2", 2, -3.94173f, 4.30177f, 0, 354.04523f},
    };
    // Five RGB byte triples, each scaled by 0.4/255 in the checks. For example, entry 2 = (131, 0,
    // 255) gives x ≈ 0.2055, y = 0 and z = 0.4.
    const float palette[5][3] = {{255, 0, 111}, {211, 0, 232}, {131, 0, 255}, {37, 12, 232}, {0, 69, 255}};
    // Reseeds over the fixture's seed of 7, because these expectations belong to seed 1.
    seedRandom(1);
    forest->startType(Forest::SomeFlowers);
    ASSERT_EQ(forest->trees.size(), 100u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Forest::Tree& t = *forest->trees[c.index];
        EXPECT_NEAR(t.base.x, c.x, 1e-4f);
        EXPECT_NEAR(t.base.y, c.y, 1e-4f);
        EXPECT_NEAR(t.rotation, c.rotation, 1e-3f);
        EXPECT_FLOAT_EQ(t.leafColor.x, palette[c.palette][0] * 0.4f / 255.0f);
        EXPECT_FLOAT_EQ(t.leafColor.y, palette[c.palette][1] * 0.4f / 255.0f);
        EXPECT_FLOAT_EQ(t.leafColor.z, palette[c.palette][2] * 0.4f / 255.0f);
        EXPECT_EQ(t.trunkColor.x, Forest::kDefaultTrunkColor.x);
    }
}

// ---------------------------------------------------------------------------
// States, pulse, fades

TEST_F(ForestFake, TreesCrossSeveralStatesInOneStepAndEmitWhenThePulseEnds) {
    make();
    forest->startType(Forest::Spooky);
    ParticleSystem* particles = forest->particles.get();
    ASSERT_TRUE(particles);
    // The pool holds 10,000 particles: Spooky's 10 trees at 1,000 each.
    EXPECT_EQ(particles->maxParticles, 10000u);
    // One half-second step carries the tree out of Sprouting and half a second into Growing, so a
    // single step can cross a state boundary.
    forest->animate(0.5f);  // Sprouting -> Growing, half a second in
    EXPECT_EQ(forest->trees[0]->state, Forest::Growing);
    EXPECT_FLOAT_EQ(forest->trees[0]->timeInState, 0.5f);
    {
        // A pulse while growing only logs, once per tree.
        StderrCapture capture;
        forest->pulse();
        const std::string log = capture.text();
        size_t lines = 0;
        // The first search needs the full message with state 2; after that, every line with the
        // shorter prefix is counted, one for each of the ten trees.
        for (size_t p = log.find("Tree is unable to pulse, currently at state 2"); p != std::string::npos;
             p = log.find("Tree is unable to pulse", p + 1))
            ++lines;
        EXPECT_EQ(lines, 10u);
    }
    forest->animate(0.6f);
    EXPECT_EQ(forest->trees[0]->state, Forest::Grown);
    forest->pulse();
    EXPECT_EQ(forest->trees[0]->state, Forest::Pulsing);
    // Pulsing alone emits nothing; the burst comes only when a step crosses the end of the pulse.
    EXPECT_EQ(particles->count, 0u);
    // One step across the end of Pulsing: Pulsed, and the burst is born
    // between base and top.
    forest->animate(1.5f);
    EXPECT_EQ(forest->trees[0]->state, Forest::Pulsed);
    EXPECT_EQ(particles->count, 10000u);
    const Particle& p = particles->geometry->particles[0];
    const Forest::Tree& first = *forest->trees[0];
    // Each particle starts on the vertical line through its tree's base, at a height between base
    // and top.
    EXPECT_NEAR(std::hypot(p.startPos.x - first.base.x, p.startPos.y - first.base.y), 0.0f, 1e-3f);
    EXPECT_GE(p.startPos.z, first.base.z - 1e-4f);
    EXPECT_LE(p.startPos.z, first.top.z + 1e-4f);
    // Withering goes to Hidden after a second, whatever the step.
    forest->teardown();
    forest->animate(5.0f);
    EXPECT_EQ(forest->trees[0]->state, Forest::Hidden);
}

// Lonely planted after Spooky reuses Spooky's 10,000-particle system, and its single tree emits
// its own 1,000 particles into it.
TEST_F(ForestFake, LonelyAfterSpookyKeepsTheBurstAndFlowersEmitNothing) {
    make();
    forest->startType(Forest::Spooky);
    ParticleSystem* spooky = forest->particles.get();
    forest->startType(Forest::Lonely);
    EXPECT_EQ(forest->particles.get(), spooky);
    EXPECT_EQ(forest->trees[0]->particleCount, 1000);
    forest->animate(1.5f);
    forest->pulse();
    forest->animate(1.5f);
    EXPECT_EQ(spooky->count, 1000u);
    // Flowers emit nothing, and the burst before goes with its plants.
    forest->startType(Forest::SomeFlowers);
    // Planting flowers drops the system, and no flower holds particles or a particle count.
    EXPECT_EQ(forest->particles.get(), nullptr);
    EXPECT_EQ(forest->trees[0]->particleCount, 0);
    EXPECT_FALSE(forest->trees[0]->particles);
}

// The burst's pool (32 bytes a particle in a list and in a GL buffer: 32 MB
// each for BillionsOfTrees) goes as soon as nothing can show it: when another
// type replaces the plants, or after a teardown with its last particle. The
// lonely tree keeps the burst it emits into, and builds one for itself when
// that was released.
TEST_F(ForestFake, TheBurstIsReleasedWhenNothingShowsItAndBuiltAgainWhenNeeded) {
    make();
    ASSERT_EQ(makeTwin("<ForestLogic name=\"Forest\" target=\"Forest\"/>"), 0);
    // This is a reference to the fake's set of live buffer names, so it shows later frees without
    // being fetched again.
    const std::set<GLuint>& buffers = fake().live[FakeGL::Buffers];
    const struct {
        const char* name;
        float afterTeardown;  // seconds animated after "Forest:Teardown"
        const char* next;     // the "Forest:StartType" that follows, if any
        bool released;
        uint32_t lonelyPool;  // the pool a lonely tree planted next emits into
    } cases[] = {
        // Born at 1.5 s on the forest's clock and living 10 s: still flying.
        {"the teardown, the burst still flying", 5.0f, nullptr, false, 10000},
        {"the burst's last particle dead after the teardown", 10.0f, nullptr, true, 1000},
        {"flowers replace the trees", 0.5f, "SomeFlowers", true, 0},
        {"trees replace the trees", 0.5f, "SomeTrees", true, 20000},
        {"the lonely tree emits into it", 0.5f, "Lonely", false, 10000},
    };
    // Every row starts alike: Spooky, 1.5 s of growth, a pulse, and 1.5 s more, which gives a full
    // burst of 10,000. The rows differ only in what follows the teardown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        post("Forest:StartType", "Spooky");
        forest->animate(1.5f);
        post("Forest:Pulse");
        forest->animate(1.5f);
        ASSERT_TRUE(forest->particles);
        ASSERT_EQ(forest->particles->count, 10000u);
        // The fake never hands a name out twice: the buffer names the burst.
        const GLuint buffer = forest->particles->geometry->vertexBuffer.name();
        ASSERT_EQ(buffers.count(buffer), 1u);
        post("Forest:Teardown");
        forest->animate(c.afterTeardown);
        if (c.next) post("Forest:StartType", c.next);
        // True only while the forest still holds the very system, identified by its buffer name,
        // that was built for this row's burst.
        const auto holdsTheBurst = [this, buffer] {
            return forest->particles && forest->particles->geometry->vertexBuffer.name() == buffer;
        };
        EXPECT_EQ(holdsTheBurst(), !c.released);
        EXPECT_EQ(buffers.count(buffer), c.released ? 0u : 1u) << "the burst's GL buffer, freed with its last holder";
        // A lonely tree planted next, and its pulse.
        post("Forest:StartType", "Lonely");
        // Examples: 10,000 means the lonely tree reuses the surviving Spooky pool; 20,000 is
        // SomeTrees' 10 plants at 2,000 each; 1,000 is a pool built for the lonely tree alone; 0
        // means it has no pool.
        EXPECT_EQ(forest->particles ? forest->particles->maxParticles : 0u, c.lonelyPool);
        // Only a pool built new for the lonely tree is checked further; a reused burst or an
        // absent pool ends the row here.
        if (!forest->particles || holdsTheBurst()) continue;
        forest->animate(1.5f);
        post("Forest:Pulse");
        forest->animate(1.5f);
        EXPECT_EQ(forest->particles->count, uint32_t(forest->particlesPerTree)) << "the lonely tree's burst";
    }
}

TEST_F(ForestFake, FadesInAfterStartAndOutAfterTeardown) {
    make();
    forest->startType(Forest::SomeTrees);
    for (float t : {0.5f, 1.25f, 2.5f, 3.0f}) {
        // Each step is the difference to the target, so the clock lands exactly on t for the fade
        // check.
        forest->animate(t - forest->clock);
        EXPECT_NEAR(forest->fade, smoothStep(0.0f, 2.5f, t), 1e-5f) << t;
    }
    forest->teardown();
    // The teardown records the forest clock at that moment, 3.0 s, as the start of the fade-out.
    EXPECT_EQ(forest->teardownStart, 3.0f);
    for (float t : {3.5f, 4.25f, 5.5f, 6.0f}) {
        forest->animate(t - forest->clock);
        // The fade-out mirrors the fade-in over 2.5 s: at 4.25 s the fade is 1 − smoothStep(3,
        // 5.5, 4.25) = 0.5.
        EXPECT_NEAR(forest->fade, 1.0f - smoothStep(3.0f, 5.5f, t), 1e-5f) << t;
    }
    EXPECT_EQ(forest->fade, 0.0f);
    // A new type during a teardown starts from 0 with new plants.
    forest->startType(Forest::Spooky);
    // A new type resets the clock to 0 and puts teardownStart back at FLT_MAX, the value that
    // means no teardown is running.
    EXPECT_EQ(forest->clock, 0.0f);
    EXPECT_EQ(forest->teardownStart, FLT_MAX);
    forest->animate(0.25f);
    EXPECT_NEAR(forest->fade, smoothStep(0.0f, 2.5f, 0.25f), 1e-6f);
    // The pulse value rises over two seconds from the pulse.
    EXPECT_EQ(forest->pulseValue(), 0.0f);
    // The pulse start is set by hand, at clock 0.25, without any trees pulsing.
    forest->pulseStart = 0.25f;
    forest->animate(1.0f);
    // One more second puts the clock at 1.25 s, the midpoint of the pulse's two-second rise, so
    // the pulse value is 10 × 0.5 = 5.
    EXPECT_NEAR(forest->pulseValue(), 10.0f * smoothStep(0.25f, 2.25f, 1.25f), 1e-5f);
}

// ---------------------------------------------------------------------------
// Terrain and the logic twin

class FakeHeightTerrain : public Terrain {
public:
    // Named so that the twin's terrain attribute finds it; everything else it does comes from
    // Terrain.
    FakeHeightTerrain() { name = String("FractalTerrain"); }
};

TEST_F(ForestFake, TwinFindsItsForestByKindAndTurnsMessagesIntoCalls) {
    make();
    {
        // A target of another kind is no forest.
        StderrCapture capture;
        // "DashInfoBox" names the info box double, which is not a Forest, so the twin fails with
        // status 1 and logs.
        EXPECT_EQ(makeTwin("<ForestLogic name=\"Forest\" target=\"DashInfoBox\"/>"), 1);
        EXPECT_NE(capture.text().find("Unable to find Forest DashInfoBox"), std::string::npos);
        EXPECT_EQ(makeTwin("<ForestLogic name=\"Forest\" target=\"Nowhere\"/>"), 1);
    }
    // A terrain name of another kind counts as no terrain: plants stay at 0.
    ASSERT_EQ(makeTwin("<ForestLogic name=\"trees\" target=\"Forest\" terrain=\"DashInfoBox\"/>"), 0);
    post("Forest:StartType", "Spooky");
    EXPECT_EQ(forest->type, Forest::None) << "messages follow the twin's own name";
    post("trees:StartType", "Spooky");
    EXPECT_EQ(forest->type, Forest::Spooky);
    EXPECT_EQ(forest->trees[0]->base.z, 0.0f);
    struct Case {
        const char* value;
        const char* log;
    };
    // Each bad value logs a line and leaves the type and the plants' states untouched. The
    // lowercase "lonely" fails, so type names are matched with case.
    const Case cases[] = {
        {"Teardown", "Did you mean to call teardown directly?"},
        {"Oak", "ForestLogic trees: unknown forest type \"Oak\""},
        {"", "ForestLogic trees: unknown forest type \"\""},
        {"lonely", "unknown forest type \"lonely\""},
    };
    for (const Case& c : cases) {
        StderrCapture capture;
        post("trees:StartType", c.value);
        EXPECT_NE(capture.text().find(c.log), std::string::npos) << c.value << ": " << capture.text();
        EXPECT_EQ(forest->type, Forest::Spooky);
        EXPECT_EQ(forest->trees[0]->state, Forest::Sprouting);
    }
    const char* names[] = {"Lonely",      "Spooky",  "SomeTrees",     "LotsOfTrees",  "BillionsOfTrees",
                           "SomeFlowers", "Flowers", "LotsOfFlowers", "FlowersDeLuxe"};
    // The nine type names map to 1 to 9 in this order.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(ForestLogic::typeOf(String(names[i])), i + 1);
    forest->startType(Forest::Spooky);
    forest->animate(1.5f);
    post("trees:Pulse");
    EXPECT_EQ(forest->trees[0]->state, Forest::Pulsing);
    post("trees:Teardown");
    EXPECT_EQ(forest->trees[0]->state, Forest::Withering);
    // The Teardown message sets teardownStart to the current clock, the same as calling teardown
    // directly.
    EXPECT_EQ(forest->teardownStart, forest->clock);
}

TEST_F(ForestFake, PlacingOnATerrainTakesItsHeightsAndNullChangesNothing) {
    make();
    forest->startType(Forest::Spooky);
    // Null leaves the heights as they were: bases at 0 and tops three sizes up.
    forest->placeOnTerrain(nullptr);
    for (const RefPtr<Forest::Tree>& t : forest->trees) {
        EXPECT_EQ(t->base.z, 0.0f);
        EXPECT_FLOAT_EQ(t->top.z, 3.0f * t->size);
    }
    // A terrain with no level shown stands everything at 0, top at 4 sizes.
    FakeHeightTerrain terrain;
    engine->addGraphics(&terrain);
    ASSERT_EQ(makeTwin("<ForestLogic name=\"Forest\" target=\"Forest\" terrain=\"FractalTerrain\"/>"), 0);
    post("Forest:StartType", "Lonely");
    // On a terrain, the lonely tree's base takes the terrain's height at the origin, and its top
    // rises 40 units above it, four times its size of 10.
    EXPECT_EQ(forest->trees[0]->base.z, terrain.heightAt(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(forest->trees[0]->top.z, forest->trees[0]->base.z + 40.0f);
    // The top is spoiled on purpose, so that the terrain's AtNewLevel message is seen to recompute
    // it.
    forest->trees[0]->top.z = -1.0f;
    post("FractalTerrain:AtNewLevel");
    EXPECT_FLOAT_EQ(forest->trees[0]->top.z, forest->trees[0]->base.z + 40.0f);
    // The twin is dropped before the terrain leaves the engine.
    twin.reset();
    engine->removeGraphics(&terrain);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(ForestFake, InstancedRecordsFollowThePlantsCulledPerPass) {
    make();
    ASSERT_TRUE(forest->instancing);
    forest->startType(Forest::LotsOfTrees);
    // Instanced types show the instanced-rendering feature on the info box as soon as they are
    // planted.
    EXPECT_EQ(infoBox.events, (std::vector<std::string>{"+InstancedRendering"}));
    forest->animate(1.0f);
    // A pulse start at 0 gives a positive pulse value at clock 1, which the trunk records then
    // carry.
    forest->pulseStart = 0.0f;
    RenderInfo wide = viewFromAbove(100.0f);
    fake().clearCalls();
    forest->render(wide);
    // One instanced draw per mesh: trunk, then crown, all plants.
    std::vector<std::string> d = draws();
    ASSERT_EQ(d.size(), 2u);
    for (const std::string& call : d) EXPECT_EQ(call.rfind("glDrawElementsInstanced(", 0), 0u) << call;
    // The last argument of the recorded instanced draw is the instance count: all 31 plants.
    EXPECT_NE(d[0].find(", 31)"), std::string::npos) << d[0];
    ASSERT_EQ(forest->trunkInstances->records.size(), 31u);
    const float f = forest->fade;
    for (size_t i = 0; i < 31; ++i) {
        const Forest::Tree& t = *forest->trees[i];
        const InstanceData& r = forest->trunkInstances->records[i];
        // Each record's model is translate · rotate · uniform scale by fade × size; its second
        // matrix is the same transform without the scale.
        const Mat4f unscaled = Mat4f::translation(t.base) * Mat4f::rotation(Vec3f(0, 0, 1), t.rotation);
        const Mat4f model = unscaled * Mat4f::scaling(Vec3f(f, f, f) * t.size);
        for (int k = 0; k < 16; ++k) {
            EXPECT_FLOAT_EQ(r.model.m[k], model.m[k]);
            EXPECT_FLOAT_EQ(r.secondMatrix.m[k], unscaled.m[k]);
        }
        EXPECT_EQ(r.extra[0], t.trunkColor.x);
        EXPECT_EQ(r.extra[3], t.trunkColor.w);
        EXPECT_EQ(forest->leafInstances->records[i].extra[1], t.leafColor.y);
    }
    EXPECT_FLOAT_EQ(forest->trunkInstances->param.x, forest->pulseValue());
    EXPECT_GT(forest->pulseValue(), 0.0f);
    EXPECT_EQ(forest->trunkInstances->drawFraction, 1.0f);
    // A narrow view keeps only the plants near the origin, in plant order.
    RenderInfo narrow = viewFromAbove(7.0f);
    forest->render(narrow);
    const size_t kept = forest->trunkInstances->records.size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 31u);
    EXPECT_EQ(forest->trunkInstances->records[0].model.m[12], forest->trees[0]->base.x);
    // A view with no plant draws nothing.
    RenderInfo away;
    away.setGLContext(context.get());
    away.setScreen(64, 64, 1.0f);
    // From z 500 looking up, away from the plants, the culling leaves every pass empty.
    away.setCamera(Vec3f(0, 0, 500), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 100.0f, 45.0f, 1.0f);
    fake().clearCalls();
    forest->render(away);
    EXPECT_TRUE(draws().empty());
    forest->teardown();
    // The teardown hides the feature again.
    EXPECT_EQ(infoBox.events, (std::vector<std::string>{"+InstancedRendering", "-InstancedRendering"}));
}

TEST_F(ForestFake, InstancedPassesUseTheirShadersAndTheRecordsKeepTheirStorage) {
    make();
    forest->startType(Forest::Flowers);
    RenderInfo info = viewFromAbove(100.0f);
    // Fade 0: only the shadow pass draws.
    fake().clearCalls();
    forest->render(info);
    forest->renderGlare(info);
    forest->renderObstructor(info);
    EXPECT_TRUE(draws().empty());
    forest->renderShadow(info);
    EXPECT_EQ(draws().size(), 2u);
    // After the shadow pass the trunk mesh names its own instanced shader again.
    EXPECT_STREQ(forest->trunkMeshes[0]->shaderName(), "flowers_smooth_trunk_instanced");
    forest->animate(1.0f);
    forest->renderGlare(info);
    forest->renderObstructor(info);
    // Warm: a further pass reuses the records' storage: no allocation of
    // its size (new[] of a record, trivially destroyed, adds no count in
    // front).
    static_assert(std::is_trivially_destructible<InstanceData>::value, "records need no count in front");
    const Vector<InstanceData, 10>& records = forest->trunkInstances->records;
    // More than ten records means the storage has left the vector's inline space for the heap.
    ASSERT_GT(records.cap, 10u) << "the records live on the heap";
    const InstanceData* storage = records.data;
    {
        // Counts allocations of exactly the storage's size while the two passes run; a warm pass
        // should take none.
        kvtest::SizedAllocations taken(size_t(records.cap) * sizeof(InstanceData));
        forest->render(info);
        forest->renderShadow(info);
        EXPECT_EQ(taken.count(), 0) << "the records' storage was given back and taken again";
    }
    EXPECT_EQ(records.data, storage);
    // Flowers glow; SomeFlowers has no glare drawing.
    forest->startType(Forest::SomeFlowers);
    forest->animate(1.0f);
    fake().clearCalls();
    forest->renderGlare(info);
    EXPECT_TRUE(draws().empty());
    // SomeFlowers culls with a radius of 2.
    EXPECT_EQ(forest->cullRadius(), 2.0f);
}

TEST_F(ForestOneByOneFake, DrawsEveryMeshPerPlantWithFractionsAndOverrides) {
    make();
    ASSERT_FALSE(forest->instancing);
    forest->startType(Forest::Spooky);
    // Without instancing, no feature is shown on the info box.
    EXPECT_TRUE(infoBox.events.empty()) << "no instancing, no feature shown";
    ASSERT_EQ(forest->leafMeshes.size(), 1u);
    EXPECT_STREQ(forest->leafMeshes[0]->shaderName(), "forest_flat_leaf");
    RenderInfo info = viewFromAbove(100.0f);
    // Shadow at fade 0: Sprouting plants are skipped.
    fake().clearCalls();
    // At fade 0 every plant is Sprouting, so even the shadow pass skips them all.
    forest->renderShadow(info);
    EXPECT_TRUE(draws().empty());
    forest->animate(1.25f);  // fade 0.5, every plant growing
    fake().clearCalls();
    forest->render(info);
    // Trunks only ("Leaves" is skipped for Spooky), half the indices.
    std::vector<std::string> d = draws();
    ASSERT_EQ(d.size(), 10u);
    // At fade 0.5 each trunk draws half of its 36 indices: 18 triangle indices as unsigned shorts.
    EXPECT_EQ(d[0].rfind("glDrawElements(4, 18, 5123,", 0), 0u) << d[0];
    const MeshGraphics& trunk = *forest->trunkMeshes[0];
    // The one trunk mesh is posed once per plant, so after the pass it holds the last plant's
    // pose.
    EXPECT_EQ(trunk.position.x, forest->trees[9]->base.x);
    EXPECT_EQ(trunk.rotation.w, forest->trees[9]->rotation);
    // The shadow pass draws with the light-distance shader, whole meshes.
    fake().clearCalls();
    forest->renderShadow(info);
    EXPECT_EQ(draws().size(), 10u);
    // The shadow pass draws whole meshes; afterwards the trunk names its own shader again.
    EXPECT_EQ(draws()[0].rfind("glDrawElements(4, 36, 5123,", 0), 0u);
    EXPECT_STREQ(trunk.shaderName(), "forest_flat_trunk");
    // Flowers: both meshes per plant in the glare pass, spun and flattened.
    forest->startType(Forest::Flowers);
    forest->animate(1.25f);
    fake().clearCalls();
    forest->renderGlare(info);
    size_t visible = 0;
    for (const RefPtr<Forest::Tree>& t : forest->trees)
        if (info.sphereInFrustum(t->base, 1.0f)) ++visible;
    EXPECT_EQ(draws().size(), 2 * visible);
    const Forest::Tree& last = *forest->trees.last();
    // At fade 0.5 a flower has turned 720 degrees past its planted rotation, and its petals are
    // squeezed to half their size along x while z keeps the full size.
    EXPECT_FLOAT_EQ(forest->leafMeshes[0]->rotation.w, last.rotation + 1440.0f * forest->fade);
    EXPECT_FLOAT_EQ(forest->leafMeshes[0]->scale.x, forest->fade * last.size);
    EXPECT_FLOAT_EQ(forest->leafMeshes[0]->scale.z, last.size);
}

TEST_F(ForestFake, AnInfoBoxNameOfAnotherKindShowsNoFeature) {
    // An ordinary object takes the info box's name, so the lookup by name finds something of the
    // wrong kind.
    engine->removeGraphics(&infoBox);
    kvtest::PlainObject impostor("DashInfoBox");
    engine->addGraphics(&impostor);
    make();
    forest->startType(Forest::SomeTrees);
    EXPECT_EQ(forest->infoBox, nullptr);
    EXPECT_FALSE(forest->featureActive);
    forest->teardown();
    engine->removeGraphics(&impostor);
    engine->addGraphics(&infoBox);
    // The real box, added back only after the teardown, saw neither a show nor a hide.
    EXPECT_TRUE(infoBox.events.empty());
}

// Lonely draws one by one with the tree shader even on an instancing context, and shows no
// feature.
TEST_F(ForestFake, LonelyDrawsOneByOneEvenWithInstancing) {
    make();
    forest->startType(Forest::Lonely);
    EXPECT_TRUE(infoBox.events.empty());
    EXPECT_STREQ(forest->trunkMeshes[0]->shaderName(), "tree_flat_trunk");
    forest->animate(2.5f);
    RenderInfo info = viewFromAbove(100.0f);
    fake().clearCalls();
    forest->render(info);
    std::vector<std::string> d = draws();
    ASSERT_EQ(d.size(), 2u);
    // Two plain glDrawElements calls: trunk and crown.
    EXPECT_EQ(d[0].rfind("glDrawElements(", 0), 0u);
}

TEST_F(ForestFake, LeavesTheEngineWithItsProxyWhenDestroyed) {
    make();
    RenderProxy* proxy = forest->proxy.get();
    ASSERT_TRUE(proxy);
    // The forest is registered in the engine under its own name, and its proxy is registered too.
    EXPECT_EQ(engine->findGraphics(String("Forest")), forest.get());
    proxy->setName(String("ForestProxy"));
    EXPECT_EQ(engine->findGraphics(String("ForestProxy")), proxy);
    forest.reset();
    EXPECT_EQ(engine->findGraphics(String("Forest")), nullptr);
    // Destroying the forest takes both out of the engine, under whatever name the proxy carries.
    EXPECT_EQ(engine->findGraphics(String("ForestProxy")), nullptr);
}

TEST_F(ForestFake, SetChildrenOddElementsAndAMissingFile) {
    StderrCapture capture;
    // An unsupported Tree child, a file that is not there, and two sets named Big.
    make(
        "<Forest name=\"Forest\" file=\"gone.xml\"><Set name=\"Big\" trunk=\"Trunk\"/><Tree/>"
        "<Set name=\"Big\" trunk=\"Other\"/></Forest>");
    const std::string log = capture.text();
    EXPECT_NE(log.find("deSerialize do not support Tree"), std::string::npos) << log;
    EXPECT_NE(log.find("scenes/gone.xml"), std::string::npos) << log;
    ASSERT_EQ(forest->sets.size(), 1u);
    // Of the two Big sets only one is kept, the later one with trunk "Other".
    EXPECT_EQ(forest->sets.get(String("Big"))->trunk, "Other");
    forest->startType(Forest::BillionsOfTrees);
    forest->animate(3.0f);
    RenderInfo info = viewFromAbove(100.0f);
    fake().clearCalls();
    forest->render(info);
    // With this setup, BillionsOfTrees issues no draw at all.
    EXPECT_TRUE(draws().empty());
}

}  // namespace
