// The meadow on real Mesa contexts with the main package's grass programs
// and textures: meadow level 0 seen from the ground of a flat terrain (z 0)
// rises above the ground line and never below it, with both programs; the
// clumps' cut-out edges blend with what lies behind; and the clumps grow
// taller through the fade-in.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "GLContextFixture.h"
#include "Graphics/Meadow.h"
#include "Graphics/MeadowLogic.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

const int kSide = 64;
// The ground line: the eye stands on the ground and looks level, so z 0
// projects onto the middle of the picture (between rows 31 and 32).
const int kHorizon = kSide / 2;

class MeadowDraw : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(kSide, kSide);
        system.pushPackage("main");
        for (const char* p : {"Grass", "GrassShadow"})
            for (const char* stage : {".vert", ".frag"}) system.addMain((std::string("shaders/") + p + stage).c_str());
        system.addMain("textures/grass_atlas.png");
        system.addMain("textures/grass_noise.png");
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        // The shipped element without its shadow map (none in this test).
        const std::string xml =
            "<Meadow name=\"Meadow\" size=\"0.5\" grassTexture=\"grass_atlas.png\" "
            "grassNoiseTexture=\"grass_noise.png\" grassTextureDim=\"4\"/>";
        meadow.reset(new Meadow());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("Meadow");
        ASSERT_EQ(meadow->initialize(&system, context.get(), engine.get(), v, false), 0);
        ASSERT_TRUE(meadow->grassProgram && meadow->shadowProgram);
        info.setGLContext(context.get());
        info.setScreen(kSide, kSide, 1);
        info.setLightPos(Vec3f(0, -20, 30));
        info.setLightColor(Vec3f(1, 1, 0.9f));
        info.setAmbientColor(Vec3f(0.4f, 0.45f, 0.5f));
        info.setCamera(Vec3f(0, -30, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 0.5f, 200.0f, 45.0f, 1.0f);
    }
    void TearDown() override {
        meadow.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }
    // Meadow level 0, generated and uploaded; the fade-in has just begun.
    void startLevelZero(bool shadowProgram) {
        const MeadowLogic::Level& l = MeadowLogic::kLevelTable[0];
        meadow->start(nullptr, l.clumps, nullptr, Vec3f(0.2f, 0.3f, 0.25f), shadowProgram, l.extent);
        kvtest::WallClock clock;
        while (meadow->jobWord.load() == -1 && clock.seconds() < kvtest::kWorkerWaitSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(meadow->jobWord.load(), -1) << "the meadow's job did not end in time";
        meadow->animate(0.0f);
        ASSERT_EQ(meadow->fadeState, Meadow::FadingIn);
    }
    void clearAndDraw(float r, float g, float b) {
        gl.ClearColor(r, g, b, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        meadow->render(info);
    }
    // Grass: more green than red and blue over the clear colour.
    static bool grassy(uint32_t p) {
        const int r = int(p >> 24), g = int((p >> 16) & 0xff), b = int((p >> 8) & 0xff);
        return g > 24 && g > r && g > b / 2;
    }
    // Grass pixels in rows from y0 to y1 - 1 (row 0 at the bottom).
    int grassIn(int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < kSide; ++x) n += grassy(pixel(x, y));
        return n;
    }
    int topGrassRow() {
        for (int y = kSide - 1; y >= 0; --y)
            for (int x = 0; x < kSide; ++x)
                if (grassy(pixel(x, y))) return y;
        return -1;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<Meadow> meadow;
    RenderInfo info;
};

TEST_F(MeadowDraw, LevelZeroStandsAboveTheGroundLineWithBothPrograms) {
    for (bool shadow : {false, true}) {
        SCOPED_TRACE(shadow ? "GrassShadow" : "Grass");
        if (shadow) {
            meadow->teardown();
            meadow->animate(1.5f);
            ASSERT_EQ(meadow->fadeState, Meadow::Hidden);
        }
        startLevelZero(shadow);
        meadow->animate(2.5f);
        ASSERT_EQ(meadow->fadeState, Meadow::Shown);
        clearAndDraw(0, 0, 0);
        EXPECT_GT(grassIn(kHorizon + 1, kSide), 60) << "grass stands on the ground";
        EXPECT_EQ(grassIn(0, kHorizon - 1), 0) << "nothing below the ground line";
    }
}

TEST_F(MeadowDraw, ClumpEdgesBlendWithWhatLiesBehind) {
    startLevelZero(false);
    meadow->animate(2.5f);
    clearAndDraw(0, 0, 1);
    int opaque = 0, blended = 0;
    for (int y = kHorizon + 1; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint32_t p = pixel(x, y);
            const int g = int((p >> 16) & 0xff), b = int((p >> 8) & 0xff);
            if (g > 24 && b < 96) ++opaque;
            if (g > 24 && b >= 96 && b < 232) ++blended;
        }
    }
    EXPECT_GT(opaque, 20) << "blade cores cover most of the background";
    EXPECT_GT(blended, 5) << "blade edges let the background through in part";
}

TEST_F(MeadowDraw, ClumpsGrowTallerThroughTheFadeIn) {
    startLevelZero(false);
    int last = kHorizon - 1;
    for (float step : {0.5f, 0.5f, 1.1f}) {
        meadow->animate(step);
        clearAndDraw(0, 0, 0);
        const int top = topGrassRow();
        EXPECT_GT(top, last) << "at " << meadow->timeInState << " s of fade " << meadow->fadeState;
        last = top;
    }
    EXPECT_EQ(meadow->fadeState, Meadow::Shown);
}

}  // namespace
