// Level 6's first sub-level on a real Mesa context with the main package's
// camp-fire meshes and programs and the meadow's grass: the cold log pile
// ("Inactive", 6-0) in a small shadowed meadow, drawn into a frame whose
// light is the daylight the terrain levels leave there (never set, so
// white, and placed high above by the planet camera's fallback) under the
// night sky's ambient colour of level 6. From the fire's first state the
// meadow is lit as the night, no brighter than beside the glowing logs of
// 6-1, and the cold logs are not black against it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GLContextFixture.h"
#include "Graphics/CampFire.h"
#include "Graphics/Meadow.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

const int kSide = 96;

// The mean colour of a set of pixels.
struct Mean {
    double r = 0, g = 0, b = 0;
    int count = 0;
    double brightest() const { return std::max(r, std::max(g, b)); }
};

class CampFireNight : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file : {"scenes/campfire_meshes.xml",
                                 "scenes/campfire_logs.xml",
                                 "scenes/campfire_stones.xml",
                                 "meshes/campfire_log0.bin",
                                 "meshes/campfire_log1.bin",
                                 "meshes/campfire_log2.bin",
                                 "meshes/campfire_log3.bin",
                                 "meshes/campfire_log4.bin",
                                 "meshes/campfire_stones.bin",
                                 "shaders/CampfireLog.vert",
                                 "shaders/CampfireLog.frag",
                                 "shaders/CampfireLogGlow.vert",
                                 "shaders/CampfireLogGlow.frag",
                                 "shaders/CampfireStone.frag",
                                 "shaders/Flames.vert",
                                 "shaders/Flames.frag",
                                 "textures/flame_sequence.png",
                                 "shaders/Grass.vert",
                                 "shaders/Grass.frag",
                                 "shaders/GrassShadow.vert",
                                 "shaders/GrassShadow.frag",
                                 "textures/grass_atlas.png",
                                 "textures/grass_noise.png",
                                 "shaders/dull.vert",
                                 "shaders/dull.frag",
                                 "shaders/color.vert",
                                 "shaders/color.frag"}) {
            system.addMain(file);
            ASSERT_FALSE(system.files.get(String(file)).empty()) << file;
        }
        resizeFramebuffer(kSide, kSide);
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        fire.reset(make<CampFire>("<CampFire name=\"Campfire\" file=\"campfire_meshes.xml\"/>", "CampFire"));
        ASSERT_EQ(fire->meshes.size(), 6u) << "five logs and the stones";
        meadow.reset(
            make<Meadow>("<Meadow name=\"Meadow\" size=\"0.5\" grassTexture=\"grass_atlas.png\" "
                         "grassNoiseTexture=\"grass_noise.png\" grassTextureDim=\"4\"/>",
                         "Meadow"));
        ASSERT_TRUE(meadow->shadowProgram);
        // The meshes' lists wait in the engine's staging blocks until flushed.
        engine->pendingBuffers()->flush(context.get());
        fire->setPosition(Vec3f(0, 0, 0));
        // A small meadow with level 6's program (the shadowed one, here
        // without a shadow map) and the meadow logic's ambient offset.
        meadow->start(nullptr, 10000, nullptr, Vec3f(0.2f, 0.3f, 0.25f), true, 8.0f);
        kvtest::WallClock clock;
        while (meadow->jobWord.load() == -1 && clock.seconds() < kvtest::kWorkerWaitSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_NE(meadow->jobWord.load(), -1) << "the meadow's job did not end in time";
        meadow->animate(0.0f);
        meadow->animate(2.5f);
        ASSERT_EQ(meadow->fadeState, Meadow::Shown);

        info.setGLContext(context.get());
        info.setScreen(kSide, kSide, 1);
        // The frame as the terrain levels leave it, and the sky at 6-0.
        ASSERT_EQ(info.lightColor().x, 1.0f) << "RenderInfo's light starts white";
        info.setLightPos(Vec3f(0, 0, 1000));
        info.setLightFactors(Vec3f(0.15f, 0.7f, 0.0f));
        info.setAmbientColor(Vec3f(0.03f, 0.035f, 0.06f));
        // Above and in front of the pile, looking down onto it.
        info.setCamera(Vec3f(0, -4, 4.5f), normalize(Vec3f(0, 4, -4.2f)), Vec3f(0, 0, 1), 0.1f, 100.0f, 45.0f, 1.0f);
    }
    void TearDown() override {
        fire.reset();
        meadow.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }
    template <class T>
    T* make(const std::string& xml, const char* element) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter(element);
        T* made = new T();
        kvtest::StderrCapture quiet;
        EXPECT_EQ(made->initialize(&system, context.get(), engine.get(), v, false), 0) << quiet.text();
        return made;
    }
    // The fire in a state, its meshes built up whole, its light at rest,
    // and the frame's light as the fire's callback leaves it.
    void light(int state) {
        fire->setState(state);
        fire->stateTime = fire->fadeInDuration;
        fire->flicker.offset = Vec3f(0, 0, 0);
        fire->renderCallback(0, info);
    }
    // The fire's meshes or the meadow alone over magenta.
    std::vector<uint8_t> draw(bool pile) {
        // The default state first: a depth mask left off would keep the
        // depth buffer from being cleared.
        context->applyState(GLPipelineState());
        gl.ClearColor(1, 0, 1, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (pile)
            fire->render(info);
        else
            meadow->render(info);
        return readPixels(kSide, kSide);
    }
    static bool drawn(const std::vector<uint8_t>& frame, size_t i) {
        return !(frame[i] == 255 && frame[i + 1] == 0 && frame[i + 2] == 255);
    }
    // The mean colour of the pixels drawn in `frame` and not in `except`.
    static Mean meanOf(const std::vector<uint8_t>& frame, const std::vector<uint8_t>* except) {
        Mean m;
        for (size_t i = 0; i < frame.size(); i += 4) {
            if (!drawn(frame, i) || (except && drawn(*except, i))) continue;
            m.r += frame[i];
            m.g += frame[i + 1];
            m.b += frame[i + 2];
            ++m.count;
        }
        if (m.count > 0) {
            m.r /= m.count;
            m.g /= m.count;
            m.b /= m.count;
        }
        return m;
    }

    RenderInfo info;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<CampFire> fire;
    std::unique_ptr<Meadow> meadow;
};

TEST_F(CampFireNight, TheColdPileOpensTheLevelAtNight) {
    light(CampFire::Inactive);  // 6-0
    const std::vector<uint8_t> pile = draw(true);
    const Mean logs = meanOf(pile, nullptr);
    const Mean cold = meanOf(draw(false), &pile);
    light(CampFire::SimpleGlow);  // 6-1
    const Mean glowing = meanOf(draw(false), &pile);
    ASSERT_GT(logs.count, 60) << "the pile in view";
    ASSERT_GT(cold.count, 2000) << "the meadow round it in view";
    const std::string seen =
        "logs " + std::to_string(logs.r) + " " + std::to_string(logs.g) + " " + std::to_string(logs.b) +
        ", meadow at 6-0 " + std::to_string(cold.r) + " " + std::to_string(cold.g) + " " + std::to_string(cold.b) +
        ", at 6-1 " + std::to_string(glowing.r) + " " + std::to_string(glowing.g) + " " + std::to_string(glowing.b);
    // The meadow at night: not lit by the day's white light before the fire
    // glows.
    EXPECT_LE(cold.r, glowing.r + 1.0) << seen;
    EXPECT_LE(cold.g, glowing.g + 1.0) << seen;
    EXPECT_LE(cold.b, glowing.b + 1.0) << seen;
    // The cold logs (with the stones, as dark at 6-1) show against the
    // meadow: without the night's light on them they are black (about 4).
    EXPECT_GT(logs.brightest(), 12.0) << seen;
    EXPECT_GT(logs.brightest(), cold.brightest() / 3.0) << seen;
}

}  // namespace
