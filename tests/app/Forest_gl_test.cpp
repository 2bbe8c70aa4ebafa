// The forest on real Mesa contexts with the main package's meshes and
// programs, seen from above at a slant: SomeTrees drawn instanced and one by
// one give the same picture; legacy contexts have no instancing; flowers
// open out as they fade in; only the flower types from Flowers on draw in
// the glare pass; a particle burst ends with its planting and shows from
// where the forest level's camera circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "Graphics/Forest.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/Random.h"
#include "gl/GLFunctions.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/RenderProxy.h"

namespace {

const int kSide = 96;

class ForestDraw : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(kSide, kSide);
        system.pushPackage("main");
        for (const char* doc : {"scenes/forest_meshes.xml", "scenes/forest/lonely.xml", "scenes/forest/spooky.xml",
                                "scenes/forest/nice.xml", "scenes/forest/big.xml", "scenes/forest/flower.xml"})
            system.addMain(doc);
        for (const char* mesh : {"tree_trunk", "tree_crown", "bare_twigs", "flower_stem", "flower_petals"})
            system.addMain((std::string("meshes/") + mesh + ".bin").c_str());
        const char* programs[] = {"forest_smooth_trunk",
                                  "forest_smooth_leaf",
                                  "flowers_smooth_trunk",
                                  "flowers_smooth_leaf",
                                  "tree_flat_trunk",
                                  "tree_flat_leaf",
                                  "forest_flat_trunk",
                                  "forest_flat_leaf",
                                  "forest_punch_trunk",
                                  "forest_punch_leaf",
                                  "flowers_glow",
                                  "LightDistanceToColor",
                                  "particle_tree",
                                  "dull",
                                  "color"};
        for (const char* p : programs) {
            for (const char* stage : {".vert", ".frag"}) {
                system.addMain((std::string("shaders/") + p + stage).c_str());
                if (std::string(p).find("forest_") == 0 || std::string(p).find("flowers_") == 0 ||
                    std::string(p) == "LightDistanceToColor")
                    system.addMain((std::string("shaders/") + p + "_instanced" + stage).c_str());
            }
        }
        system.addMain("textures/ember.png");
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        const std::string xml = kvtest::mainPackageFile("scenes/terrain.xml");
        const std::string forestXml =
            xml.substr(xml.find("<Forest "), xml.find("</Forest>") + 9 - xml.find("<Forest "));
        forest.reset(new Forest());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(forestXml.data()), forestXml.size(), nullptr, nullptr);
        v.enter("Forest");
        ASSERT_EQ(forest->initialize(&system, context.get(), engine.get(), v, false), 0);
        engine->uploader.flush(context.get());
        info.setGLContext(context.get());
        info.setScreen(kSide, kSide, 1);
        info.setLightPos(Vec3f(0, -100, 100));
        info.setAmbientColor(Vec3f(0.3f, 0.3f, 0.3f));
    }
    void TearDown() override {
        forest.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }
    void look(float distance, float height) {
        info.setCamera(Vec3f(0, -distance, height), normalize(Vec3f(0, distance, -height)), Vec3f(0, 0, 1), 0.5f,
                       500.0f, 50.0f, 1.0f);
    }
    void clearAndDraw(bool glare = false) {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (glare)
            forest->renderGlare(info);
        else
            forest->render(info);
    }
    std::vector<uint32_t> image() {
        std::vector<uint32_t> out;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) out.push_back(pixel(x, y));
        return out;
    }
    static int channelSum(uint32_t p) { return int(p >> 24) + int((p >> 16) & 0xff) + int((p >> 8) & 0xff); }
    static int litPixels(const std::vector<uint32_t>& img) {
        int n = 0;
        for (uint32_t p : img) n += channelSum(p) > 12;
        return n;
    }
    // The lit pixels of the particle burst alone.
    int drawBurst() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        forest->proxy->render(info);
        return litPixels(image());
    }
    // Plants at the given fade, the clock moved so that animate keeps it.
    void plantAt(Forest::ForestType type, float seconds) {
        seedRandom(3);
        forest->startType(type);
        forest->animate(seconds);
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<Forest> forest;
    RenderInfo info;
};

TEST_F(ForestDraw, SomeTreesLookTheSameInstancedAndOneByOne) {
    const bool legacy = kvtest::EglFixture::variant() == "legacy21";
    EXPECT_EQ(forest->instancing, !legacy) << "legacy contexts have no instancing";
    look(20.0f, 10.0f);
    plantAt(Forest::SomeTrees, 3.0f);
    clearAndDraw();
    const std::vector<uint32_t> first = image();
    EXPECT_GT(litPixels(first), 40) << "the trees cover part of the view";
    if (legacy) return;
    forest->instancing = false;
    seedRandom(3);
    forest->startType(Forest::SomeTrees);
    forest->animate(3.0f);
    clearAndDraw();
    const std::vector<uint32_t> second = image();
    int differing = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        int worst = 0;
        for (int shift = 8; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int((first[i] >> shift) & 0xff) - int((second[i] >> shift) & 0xff)));
        differing += worst > 24;
    }
    EXPECT_LE(differing, int(first.size()) / 100) << "pixels that differ between the two paths";
}

TEST_F(ForestDraw, FlowersOpenOutAndSpinAsTheyFadeIn) {
    look(6.0f, 4.0f);
    // Half the fade: the petals are squeezed to half their width.
    plantAt(Forest::SomeFlowers, 1.25f);
    ASSERT_NEAR(forest->fade, 0.5f, 1e-5f);
    clearAndDraw();
    const int half = litPixels(image());
    plantAt(Forest::SomeFlowers, 2.5f);
    ASSERT_EQ(forest->fade, 1.0f);
    clearAndDraw();
    const int full = litPixels(image());
    EXPECT_GT(half, 0);
    EXPECT_GT(full, half + half / 4) << "open flowers cover more than half-open ones";
    // At fade 1 a flower stands at its planted rotation plus four turns.
    const Forest::Tree& last = *forest->trees.last();
    EXPECT_FLOAT_EQ(forest->spin(), 1440.0f);
    EXPECT_FLOAT_EQ(forest->treeScale(last).x, last.size);
}

TEST_F(ForestDraw, OnlyFlowersFromFlowersOnDrawInTheGlarePass) {
    look(20.0f, 12.0f);
    struct Case {
        Forest::ForestType type;
        bool glows;
    };
    const Case cases[] = {{Forest::Lonely, false},
                          {Forest::SomeTrees, false},
                          {Forest::SomeFlowers, false},
                          {Forest::Flowers, true},
                          {Forest::LotsOfFlowers, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        plantAt(c.type, 3.0f);
        clearAndDraw(true);
        EXPECT_EQ(litPixels(image()) > 0, c.glows);
    }
}

// The burst seen from close by: it flies on through its teardown, and a
// flower planting after it never shows it again. Kept with the flowers, the
// old particles came back once the new clock reached their birth, rising
// where the trees had stood.
TEST_F(ForestDraw, ABurstFliesThroughItsTeardownAndNeverRisesAgainAmongFlowers) {
    look(4.0f, 3.0f);
    plantAt(Forest::Spooky, 1.5f);
    forest->pulse();
    forest->animate(1.5f);  // the pulse ends: born at 1.5 s, living 10 s
    ASSERT_TRUE(forest->particles);
    EXPECT_GT(drawBurst(), 20) << "the burst after the pulse";
    forest->teardown();
    forest->animate(2.0f);
    EXPECT_GT(drawBurst(), 20) << "the burst during the teardown";
    forest->startType(Forest::SomeFlowers);
    forest->animate(3.0f);
    EXPECT_EQ(drawBurst(), 0) << "the old burst, 1.5 s past its birth on the new clock";
}

// The burst seen from where the forest level's camera circles (30 units
// out, 20 degrees up): the sparks fade with their own depth from the eye.
// Faded by the eye's distance from the origin, they were gone from 10 units
// out, and a million of them were drawn unseen.
TEST_F(ForestDraw, ABurstShowsFromTheForestLevelsCircle) {
    look(28.2f, 10.3f);
    plantAt(Forest::SomeTrees, 1.5f);
    forest->pulse();
    forest->animate(2.0f);  // the pulse ends: the burst is born
    ASSERT_TRUE(forest->particles);
    EXPECT_GT(drawBurst(), 20);
}

}  // namespace
