// The camp fire without a real GL: the flame sheet's quads, frame wrapping
// and facing, the fire's states, light and fades, the flicker on a seeded
// generator, the end of a teardown inside the engine's own loops, and the
// logic twin's messages and placement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/CampFire.h"
#include "Graphics/Flames.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "TestSupport.h"
#include "core/Easing.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/Random.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "system/PNGDecoder.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

// ---------------------------------------------------------------------------
// Flames

TEST(Flames, FramesSitOnTheirGridCellsTopAtTheSmallerV) {
    FlamesGeometry g;
    g.build(6);
    // Each of the 36 frames of a 6 by 6 grid has four vertices of five floats (x, y, z, u, v) at 4
    // bytes each, so 80 bytes a frame; its two triangles take 6 indices, so 216 in all.
    ASSERT_EQ(g.vertexBytes, 36 * 80);
    ASSERT_EQ(g.indexCount, 216);
    // Frame numbers run along a row first: 7 / 6 = 1 gives row 1 and 7 % 6 = 1 gives column 1, so
    // u spans 1/6 to 2/6 and v spans 1/6 to 2/6.
    const float* v = g.vertices + 7 * 20;  // frame 7: column 1, row 1
    // The top edge (z = 1) takes the smaller v, 1/6, and the bottom edge (z = 0) the larger, 2/6;
    // both edges run from x = -0.5 to 0.5 with y = 0.
    const float expected[20] = {-0.5f, 0, 1, 1 / 6.f, 1 / 6.f, 0.5f, 0, 1, 2 / 6.f, 1 / 6.f,
                                -0.5f, 0, 0, 1 / 6.f, 2 / 6.f, 0.5f, 0, 0, 2 / 6.f, 2 / 6.f};
    for (int k = 0; k < 20; ++k) EXPECT_FLOAT_EQ(v[k], expected[k]) << k;
    const uint16_t* i = g.indices + 7 * 6;
    // Frame 7's vertices start at 7 * 4 = 28, so its two triangles are 28-29-31 and 28-31-30 over
    // the corners top-left, top-right, bottom-left and bottom-right.
    EXPECT_EQ(std::vector<int>(i, i + 6), (std::vector<int>{28, 29, 31, 28, 31, 30}));
    // Building again frees and rebuilds.
    g.build(2);
    // A 2 by 2 grid has 4 frames of 6 indices, so 24; the earlier buffers must not leak into the
    // new counts.
    EXPECT_EQ(g.indexCount, 24);
}

// The sheet's cells are drawn with linear filtering and repeat: a lit row
// on a cell's top or bottom edge bleeds as a bright line along the top of
// the frame drawn from the cell below it (or, through the repeat, from the
// first row). Every cell keeps black edge rows.
TEST(Flames, SheetCellsKeepBlackTopAndBottomRows) {
    const std::string bytes = kvtest::mainPackageFile("textures/flame_sequence.png");
    ASSERT_FALSE(bytes.empty());
    PNGDecoder decoder(RefPtr<Resource>(new kvtest::BytesResource(String("flame_sequence.png"), bytes)));
    int first = 0, width = 0, height = 0, bits = 0;
    ASSERT_EQ(decoder.getInfo(&first, &width, &height, &bits), 0);
    // The channel count comes from the decoder's bit depth, so the pixel stride below works for
    // RGB and for RGBA sheets alike.
    const int channels = bits / 8;
    ASSERT_GE(channels, 3);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(decoder.getImageData(&data, &size), 0);
    const uint8_t* rgba = static_cast<const uint8_t*>(data);
    // The sheet is six cells high, so each cell spans height / 6 rows; its first and last rows are
    // the ones that linear filtering bleeds into neighbouring frames.
    const int cell = height / 6;
    int lit = 0;
    for (int row = 0; row < 6; ++row)
        for (int y : {row * cell, row * cell + cell - 1})
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * size_t(channels);
                // A threshold of 2 lets near-black noise through, while any visibly lit pixel on
                // an edge row counts.
                if (p[0] > 2 || p[1] > 2 || p[2] > 2) ++lit;
            }
    EXPECT_EQ(lit, 0);
}

// Layer time is speed times elapsed seconds; the frame is that time wrapped into the 36 frames of
// the 6 by 6 grid.
TEST(Flames, AdvanceWrapsFramesAlsoBackwardsAndKeepsTime) {
    Flames f;
    f.gridSize = 6;
    f.addLayer(false, 50.0f, 1.0f);
    f.addLayer(true, -10.0f, 1.0f);
    f.advance(0.5f);
    // 50 frames a second for 0.5 s gives a time of 25 and so frame 25.
    EXPECT_EQ(f.layers[0]->time, 25.0f);
    EXPECT_EQ(f.layers[0]->frame, 25);
    // -10 * 0.5 = -5, which wraps to 36 - 5 = 31 rather than going negative.
    EXPECT_EQ(f.layers[1]->frame, 31);  // -5 wraps to 31
    f.advance(0.5f);
    EXPECT_EQ(f.layers[0]->time, 50.0f);
    // The time stays unwrapped at 50, while the frame wraps: 50 - 36 = 14.
    EXPECT_EQ(f.layers[0]->frame, 14);
    EXPECT_EQ(f.layers[1]->time, -10.0f);
    // -10 wraps to 36 - 10 = 26.
    EXPECT_EQ(f.layers[1]->frame, 26);
    // A new layer starts at frame 0; older ones stay.
    f.addLayer(false, 1.0f, 1.0f);
    ASSERT_EQ(f.layers.size(), 3u);
    EXPECT_EQ(f.layers[2]->frame, 0);
}

TEST(Flames, FacingAnglesAndMirroredSize) {
    const struct {
        Vec3f eye;
        float angle;
    } cases[] = {
        {Vec3f(0, 0, 5), -90.0f},    // straight above
        {Vec3f(0, -10, 2), 0.0f},    // looking along +y
        {Vec3f(-10, 0, 2), -90.0f},  // looking along +x
        {Vec3f(10, 0, 2), 90.0f},    // looking along -x
    };
    // The expected angles are in degrees, measured from a view along +y; a view from straight
    // above falls into the same case as one along +x.
    for (const auto& c : cases) EXPECT_NEAR(Flames::facingAngle(Vec3f(0, 0, 0), c.eye), c.angle, 1e-4f);
    FlameLayer a, b;
    a.scale = b.scale = 2.0f;
    b.mirrored = true;
    a.time = b.time = 100.0f;
    float ax, as, bx, bs;
    Flames::layerSize(a, ax, as);
    Flames::layerSize(b, bx, bs);
    // At a time of 100 the size is the scale plus a 0.25 swell by sin(1.0), so 2 + 0.25 * sin(1)
    // for both layers.
    EXPECT_FLOAT_EQ(as, 2.0f + 0.25f * std::sin(1.0f));
    EXPECT_EQ(ax, as);
    // A mirrored layer keeps the same size but has its x scale negated, which flips the quad
    // horizontally.
    EXPECT_EQ(bx, -bs);
}

class FlamesFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        // The fake GL reports version 3.3 and accepts every program, so the one-line shader
        // sources below are enough to link.
        FakeGL::install().version = "3.3 fake";
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        system.add("shaders/Flames.vert", "void main() {}\n");
        system.add("shaders/Flames.frag", "void main() {}\n");
    }
};

TEST_F(FlamesFake, OneDrawPerLayerAtTheFramesIndexOffset) {
    Flames f;
    // The texture file is absent; the draw calls must still follow the layers, whatever becomes of
    // the texture.
    f.init(&system, context.get(), String("missing.png"), 6, Vec3f(0, 0, 0));
    RenderInfo ri;
    ri.setGLContext(context.get());
    fake().clearCalls();
    f.render(ri);
    // With no layers yet, render issues no draw at all.
    EXPECT_TRUE(fake().callsStartingWith("glDrawElements").empty());
    f.addLayer(false, 50.0f, 1.9f);
    f.addLayer(true, 37.0f, 2.2f);
    // 50 * 0.5 = 25 and 37 * 0.5 = 18.5, which truncates to frame 18.
    f.advance(0.5f);  // frames 25 and 18
    f.render(ri);
    EXPECT_EQ(fake().callsStartingWith("glDrawElements"),
              (std::vector<std::string>{"glDrawElements(4, 6, 5123, 300)", "glDrawElements(4, 6, 5123, 216)"}));
}

TEST_F(FlamesFake, GridSizesOutsideTheIndexRangeDrawNothing) {
    // Zero and negative sizes give no frames, and 129 * 129 frames of 4 vertices each exceed the
    // 65536 vertices that 16-bit indices can address; each of the three must be reported and must
    // draw nothing.
    for (int n : {0, -3, 129}) {
        SCOPED_TRACE(n);
        StderrCapture err;
        Flames f;
        f.init(&system, context.get(), String("missing.png"), n, Vec3f(0, 0, 0));
        f.addLayer(false, 50.0f, 1.0f);
        f.advance(0.5f);
        RenderInfo ri;
        ri.setGLContext(context.get());
        fake().clearCalls();
        f.render(ri);
        EXPECT_TRUE(fake().callsStartingWith("glDrawElements").empty());
        EXPECT_NE(err.text().find("grid size"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// CampFire

class CampFireFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL::install().version = "3.3 fake";
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        system.add("shaders/Flames.vert", "void main() {}\n");
        system.add("shaders/Flames.frag", "void main() {}\n");
        // The engine gets no GL context; the fire alone receives the fake one through initialize.
        engine.reset(new GraphicsEngine(&system, nullptr, "world"));
        logic.reset(new LogicEngine(&system, "world"));
    }
    void TearDown() override {
        // The twin and the fire go before the embers, which are taken out of the engine before
        // being freed, and the engines go last of all.
        twin.reset();
        fire.reset();
        if (embers) engine->removeGraphics(embers.get());
        embers.reset();
        logic.reset();
        engine.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    static void visit(const std::string& xml, const char* element, const std::function<void(TreeVisitor&)>& fn) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter(element);
        fn(v);
    }
    void makeFire(const std::string& xml = "<CampFire name=\"Campfire\" particles=\"Embers\"/>") {
        // The ember system is built once per fixture and reused when makeFire runs again, so a
        // second fire finds the same "Embers" by name.
        if (!embers) {
            embers.reset(new ParticleSystem());
            visit("<ParticleSystem name=\"Embers\"/>", "ParticleSystem",
                  [&](TreeVisitor& v) { ASSERT_EQ(embers->initialize(&system, nullptr, engine.get(), v, false), 0); });
        }
        fire.reset(new CampFire());
        visit(xml, "CampFire",
              [&](TreeVisitor& v) { ASSERT_EQ(fire->initialize(&system, context.get(), engine.get(), v, false), 0); });
    }
    int makeTwin(const std::string& xml) {
        twin.reset(new CampFireLogic());
        int r = -1;
        visit(xml, "CampFireLogic",
              [&](TreeVisitor& v) { r = twin->deSerialize(&system, engine.get(), logic.get(), v, false); });
        return r;
    }
    void post(const char* name, const char* value) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        // A null value posts the message with no value attached, as used for the terrain's level
        // notice.
        if (value) v.setString(String(value));
        logic->getMessageBoard()->dispatch();
    }
    // Looks the object up by its own name and compares pointers, so a different object under the
    // same name does not count.
    bool engineHolds(GraphicsBase* g) { return engine->findGraphics(g->getName()) == g; }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<ParticleSystem> embers;
    std::unique_ptr<CampFire> fire;
    std::unique_ptr<CampFireLogic> twin;
};

TEST_F(CampFireFake, StatesSetLayersParticlesAndLight) {
    makeFire();
    ASSERT_EQ(fire->particles, embers.get());
    EXPECT_TRUE(fire->getInfo()->transparent);
    EXPECT_FALSE(fire->isVisible());
    {
        // Off, before level 6: the frame's light is left as it is.
        RenderInfo ri;
        ri.setLightColor(Vec3f(9, 9, 9));
        fire->renderCallback(0, ri);
        // In the Off state the callback leaves the frame's light colour alone: the 9 set
        // beforehand survives.
        EXPECT_EQ(ri.lightColor().x, 9.0f);
        EXPECT_EQ(ri.lightFactors().z, 0.0f);
    }
    const struct {
        int state;
        size_t layers;
        bool embersOn;
        Vec3f factors;
        float base;  // light intensity at flicker x = 0
    } steps[] = {
        // The cold pile sets the frame's light too, to none: the white
        // light the frame held before (the terrain levels' daylight) goes.
        {CampFire::Inactive, 0, false, Vec3f(0.15f, 0.7f, 0.7f), 0.0f},
        {CampFire::SimpleGlow, 0, false, Vec3f(0.15f, 0.7f, 0.7f), 0.2f},
        {CampFire::SimpleFlames, 1, false, Vec3f(0.15f, 0.7f, 0.7f), 0.5f},
        {CampFire::SimpleFlames, 1, false, Vec3f(0.15f, 0.7f, 0.7f), 0.5f},  // repeated: no new layer
        {CampFire::SimpleFlamesWithEmbers, 2, true, Vec3f(0.15f, 0.7f, 0.7f), 0.5f},
        {CampFire::FlamesDeLuxe, 5, true, Vec3f(0.15f, 0.7f, 0.7f), 0.5f},
        {CampFire::Teardown, 5, false, Vec3f(0.15f, 0.7f, 0.7f), 0.5f},
    };
    // Each step changes state on the same fire, so the layer counts accumulate: a repeated
    // SimpleFlames adds nothing, and Teardown keeps the five layers of FlamesDeLuxe.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.state);
        fire->setState(s.state);
        EXPECT_TRUE(fire->isVisible());
        EXPECT_EQ(fire->flames->layers.size(), s.layers);
        EXPECT_EQ(embers->active, s.embersOn);
        // With the flicker offset at zero, the light colour is the state's base intensity, red at
        // the base and green at half of it.
        fire->flicker.offset = Vec3f(0, 0, 0);
        RenderInfo ri;
        ri.setLightColor(Vec3f(9, 9, 9));
        fire->renderCallback(0, ri);
        EXPECT_EQ(ri.lightFactors().z, s.factors.z);
        EXPECT_EQ(ri.lightFactors().x, 0.15f);
        EXPECT_FLOAT_EQ(ri.lightColor().x, s.base);
        EXPECT_FLOAT_EQ(ri.lightColor().y, s.base * 0.5f);
        EXPECT_FLOAT_EQ(ri.lightPos().z, fire->lightPosition.z);
    }
    // The teardown's light is out after 0.45 s, the meshes still fading.
    fire->stateTime = 0.45f;
    RenderInfo ri;
    fire->renderCallback(0, ri);
    // The teardown light fades over 0.45 s: at 0.45 it reaches 0 while fadeFraction, which runs
    // over 1.5 s, is still above zero.
    EXPECT_NEAR(ri.lightColor().x, 0.0f, 1e-6f);
    fire->stateTime = 0.225f;
    fire->renderCallback(0, ri);
    // Halfway through, at 0.225 s, the light is 0.5 scaled by one minus the eased step at that
    // time.
    EXPECT_NEAR(ri.lightColor().x, 0.5f * (1.0f - squaredStep(0.0f, 0.45f, 0.225f)), 1e-6f);
    EXPECT_LT(ri.lightColor().x, 0.5f);
    EXPECT_GT(fire->fadeFraction(), 0.0f);
    // The layer mirroring of the five.
    const bool mirrored[5] = {false, true, true, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fire->flames->layers[size_t(i)]->mirrored, mirrored[i]);
}

// Loading the fire makes no ember pool: the first "Campfire:SetState" has
// the embers fill it over the following frames, and the state that switches
// them on finds it full, also when it comes at once.
TEST_F(CampFireFake, TheEmbersPoolIsFilledFromTheFirstStateNotAtLoad) {
    const struct {
        const char* name;
        int frames;  // frames between the first state and the embers' state
    } cases[] = {{"filled over the frames between", 100}, {"switched on at once", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeFire();
        ASSERT_EQ(makeTwin("<CampFireLogic name=\"Campfire\" target=\"Campfire\"/>"), 0);
        engine->animate(0.1f);
        // After loading and one animate, the pool is still owed and empty: loading alone fills
        // nothing.
        EXPECT_TRUE(embers->poolOwed());
        EXPECT_TRUE(embers->geometry->particles.empty());

        post("Campfire:SetState", "Inactive");
        // The loop stops early once the pool is filled; with 0 frames it never runs, so the pool
        // is still owed when the embers are switched on.
        for (int i = 0; i < c.frames && embers->poolOwed(); ++i) {
            engine->animate(1.0f / 60.0f);
            if (i == 0) {
                // A pool filled within the first frame would show here as all 100000 particles at
                // once.
                EXPECT_LT(embers->geometry->particles.size(), 100000u) << "filled in one frame";
            }
        }
        EXPECT_EQ(embers->poolOwed(), c.frames == 0);
        EXPECT_FALSE(embers->active);
        post("Campfire:SetState", "SimpleFlamesWithEmbers");
        EXPECT_TRUE(embers->active);
        EXPECT_FALSE(embers->poolOwed());
        // Whether filled over frames or at the switch itself, the pool ends at 100000 particles,
        // all counted.
        EXPECT_EQ(embers->geometry->particles.size(), 100000u);
        EXPECT_EQ(embers->count, 100000u);
        // Each case builds a new fire and embers, so the old ones are taken down in the same order
        // as in TearDown.
        twin.reset();
        fire.reset();
        engine->removeGraphics(embers.get());
        embers.reset();
    }
}

TEST_F(CampFireFake, FadeFractionsBuildUpAndTearDown) {
    makeFire("<CampFire name=\"Campfire\"/>");
    const struct {
        int state;
        float time;
        float fraction;
    } cases[] = {{CampFire::Inactive, 0.0f, 0.0f},     {CampFire::SimpleGlow, 0.75f, 0.5f},
                 {CampFire::SimpleFlames, 1.5f, 1.0f}, {CampFire::Teardown, 0.0f, 1.0f},
                 {CampFire::Teardown, 0.75f, 0.5f},    {CampFire::Teardown, 1.5f, 0.0f}};
    for (const auto& c : cases) {
        fire->setState(c.state);
        fire->stateTime = c.time;
        EXPECT_FLOAT_EQ(fire->fadeFraction(), c.fraction) << c.state << " at " << c.time;
    }
}

TEST(FireFlicker, FirstPeriodIsOneSecondThenSeededDraws) {
    FireFlicker f;
    // The first period is one second, so at 0.5 s the offset is (0, 0.3, 1) before any random
    // draw.
    f.update(0.5f);
    EXPECT_NEAR(f.offset.x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.offset.y, 0.3f, 1e-6f);
    EXPECT_NEAR(f.offset.z, 1.0f, 1e-6f);
    seedRandom(42);
    // These draws give a period between 0.1 and 0.75 s and a negative amplitude between -0.5 and
    // -0.25.
    const float period = randomUnit() * 0.65f + 0.1f;
    const float amplitude = -(randomUnit() * 0.25f + 0.25f);
    // Reseeding with 42 makes the flicker's own draws repeat the two just computed.
    seedRandom(42);
    // 0.5 + 0.6 passes the first one-second period, so a new period starts at time 0.
    f.update(0.6f);  // past 1 s: a new period going down
    EXPECT_FALSE(f.upward);
    EXPECT_EQ(f.time, 0.0f);
    EXPECT_EQ(f.period, period);
    EXPECT_EQ(f.amplitude, amplitude);
    // At the start of the new period, x is the amplitude times 0.3 and z is back to 0.
    EXPECT_NEAR(f.offset.x, amplitude * 0.3f, 1e-6f);
    EXPECT_EQ(f.offset.z, 0.0f);
}

TEST_F(CampFireFake, TeardownEndsOnItsDurationInsideTheEnginesLoops) {
    makeFire();
    fire->setState(CampFire::Teardown);
    ASSERT_TRUE(engineHolds(fire.get()));
    // Steps of 0.5 land exactly on 1.5 s.
    RenderInfo ri;
    // Three steps of 0.5 s reach exactly 1.5 s, the teardown's length, with a render pass before
    // each animate as in a frame.
    for (int i = 0; i < 3; ++i) {
        engine->renderGraphics(0, ri);
        engine->animate(0.5f);
    }
    EXPECT_EQ(fire->state, CampFire::Off);
    EXPECT_FALSE(fire->isVisible());
    // Once done, the fire is Off, hidden, removed from the engine and holds no tokens.
    EXPECT_FALSE(engineHolds(fire.get()));
    EXPECT_TRUE(fire->tokens.empty());
    // Nothing calls the fire any more.
    fire->stateTime = 7.0f;
    engine->animate(0.5f);
    // An unchanged stateTime shows that the engine's animate no longer calls the fire.
    EXPECT_EQ(fire->stateTime, 7.0f);
}

TEST_F(CampFireFake, AFireDestroyedWhileRegisteredLeavesTheEngine) {
    makeFire();
    ASSERT_TRUE(engineHolds(fire.get()));
    // The destructor must deregister the fire; the render and animate calls after it must not
    // reach the freed object.
    fire.reset();
    EXPECT_EQ(engine->findGraphics(String("Campfire")), nullptr);
    RenderInfo ri;
    engine->renderGraphics(0, ri);
    engine->animate(0.1f);
}

TEST_F(CampFireFake, WithoutMeshesTheLightStandsAbovePlacedPosition) {
    StderrCapture err;
    makeFire("<CampFire name=\"Campfire\"/>");
    EXPECT_NE(err.text().find("no \"file\""), std::string::npos);
    fire->setPosition(Vec3f(1, 2, 3));
    // Without meshes the flames sit 0.15 below the placed point, here 3 - 0.15.
    EXPECT_EQ(fire->flames->position.z, 3.0f - 0.15f);
    RenderInfo ri;
    fire->renderCallback(0, ri);
    EXPECT_FLOAT_EQ(fire->lightPosition.x, 1.0f);
    // The light stands 1.65 above the placed point, at the same x.
    EXPECT_FLOAT_EQ(fire->lightPosition.z, 3.0f + 1.65f);
}

TEST_F(CampFireFake, ParticlesOfAnotherKindCountAsMissing) {
    StderrCapture err;
    // The name resolves to the fire itself, which is no particle system, so it is reported and
    // left null.
    makeFire("<CampFire name=\"Campfire\" particles=\"Campfire\"/>");
    EXPECT_EQ(fire->particles, nullptr);
    EXPECT_NE(err.text().find("Campfire is unable to find particle system: Campfire"), std::string::npos);
    // Moving to a state that wants embers must then run with no particle system.
    fire->setState(CampFire::FlamesDeLuxe);
}

TEST_F(CampFireFake, LogicSetsStatesAndPlacesTheFireOnTheTerrain) {
    makeFire();
    Terrain ground;
    visit("<Terrain name=\"FractalTerrain\"/>", "Terrain",
          [&](TreeVisitor& v) { ASSERT_EQ(ground.initialize(&system, nullptr, engine.get(), v, false), 0); });
    ASSERT_EQ(makeTwin("<CampFireLogic name=\"Campfire\" target=\"Campfire\" terrain=\"FractalTerrain\"/>"), 0);
    post("Campfire:SetState", "SimpleFlames");
    EXPECT_EQ(fire->state, CampFire::SimpleFlames);
    {
        StderrCapture err;
        // State names are matched with case intact, so a lowercase name is rejected and the state
        // stays as it was.
        post("Campfire:SetState", "simpleflames");
        EXPECT_NE(err.text().find("Unknown Campfire state: simpleflames"), std::string::npos);
        EXPECT_EQ(fire->state, CampFire::SimpleFlames);
    }
    {
        // A number is no state's name: the line names the number it got.
        StderrCapture err;
        // The value is appended as an integer, not a string, and the error line must print that
        // number.
        logic->getMessageBoard()->post(String("Campfire:SetState")).appendInt(99);
        logic->getMessageBoard()->dispatch();
        EXPECT_NE(err.text().find("Unknown Campfire state: 99\n"), std::string::npos) << err.text();
        EXPECT_EQ(fire->state, CampFire::SimpleFlames);
    }
    fire->lightPosition = Vec3f(4, 5, 9);
    // The terrain's new-level message moves the ember emitter under the fire's light, onto the
    // terrain height at that x and y.
    post("FractalTerrain:AtNewLevel", nullptr);
    EXPECT_EQ(embers->emitter.x, 4.0f);
    EXPECT_EQ(embers->emitter.y, 5.0f);
    EXPECT_EQ(embers->emitter.z, ground.heightAt(4, 5));
    twin.reset();
    // The terrain lives on the stack, so it is removed from the engine before it goes out of
    // scope.
    engine->removeGraphics(&ground);
}

TEST_F(CampFireFake, LogicTargetMustBeACampFire) {
    makeFire();
    // A missing name and a name that belongs to a particle system both fail: deSerialize returns 1
    // and the twin registers nothing.
    for (const char* target : {"Nothing", "Embers"}) {
        StderrCapture err;
        EXPECT_EQ(makeTwin(std::string("<CampFireLogic name=\"x\" target=\"") + target + "\"/>"), 1);
        EXPECT_NE(err.text().find(std::string("Unable to find CampFire ") + target), std::string::npos);
        EXPECT_TRUE(twin->tokens.empty());
    }
}

}  // namespace
