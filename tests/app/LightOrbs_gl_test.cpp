// The light orbs on a real Mesa context with the main package's programs:
// an orb's light brightens the deferred composite of a surface next to it,
// in every variant (all channels at once or one at a time).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DeferredTestObjects.h"
#include "EffectWorldFixture.h"
#include "Graphics/LightOrbs.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "graphics/DeferredEngine.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::ChannelPainter;
using kvtest::InfoBoxDouble;
using kvtest::StderrCapture;

class LightOrbsOnContext : public kvtest::EffectWorldFixture {
protected:
    void SetUp() override {
        kvtest::EffectWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* base :
             {"deferred_channel", "deferred_compositor", "deferred_compositor_shadows", "color", "multiColorMaterial"})
            addProgramFiles(base);
        info.setCamera(Vec3f(0, 0, 5), Vec3f(0, 0, -1), Vec3f(0, 1, 0), 1.0f, 100.0f, 60.0f, 1.0f);
    }
    void TearDown() override {
        deferred.reset();
        orbs.reset();
        kvtest::EffectWorldFixture::TearDown();
    }
    void frame(float dt) {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        engine->animate(dt);
    }
    int red(int x, int y) { return int(pixel(x, y) >> 24); }

    std::unique_ptr<LightOrbs> orbs;
    std::unique_ptr<DeferredEngine> deferred;
    std::vector<std::string> journal;
};

TEST_F(LightOrbsOnContext, CompositeBrightensNextToAnOrb) {
    add(new InfoBoxDouble());
    ChannelPainter* ground = add(new ChannelPainter("ground", &journal));
    ground->values[0] = Vec4f(0.5f, 0.5f, 0.5f, 1.0f);
    ground->values[1] = Vec4f(0.0f, 0.0f, 1.0f, 0.0f);
    ground->values[2] = Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    orbs = makeObject<LightOrbs>("<LightOrbs name=\"orbs\" infoBox=\"DashInfoBox\"/>", "LightOrbs");
    deferred = makeObject<DeferredEngine>(
        "<DeferredEngine name=\"deferred\"><IDeferredRenderers objects=\"ground,orbs\"/></DeferredEngine>",
        "DeferredEngine");
    ASSERT_EQ(deferred->renderers.size(), 2u);
    std::string answer = "none";
    deferred->prepareForResult([&answer](const String& text) { answer = text.c_str(); });
    frame(0.0f);
    ASSERT_EQ(answer, "");
    deferred->setMode(DeferredEngine::kFadingInComposite);
    frame(1.0f);
    ASSERT_EQ(deferred->mode, DeferredEngine::kCompositeShown);
    frame(0.0f);
    // Without sky or lights the grey surface stays black.
    int dark = red(1, 1);
    EXPECT_LE(dark, 2);

    // One orb 0.3 above the surface: its red light (strength 0.75, reach
    // 3) falls on it.
    orbs->setup(Vec3f(0, 0, 0.3f), Vec3f(0, 0, 1), LightOrbs::kStack, 1, false, 0.0f);
    frame(0.1f);
    frame(0.0f);
    ASSERT_EQ(orbs->orbs.size(), 1u);
    EXPECT_EQ(info.lights(false).size(), 1u);
    // 0.5 x falloff (1 - 0.3 / 3)^2 = 0.405 of full red.
    EXPECT_NEAR(red(1, 1), 103, 6);
    EXPECT_LE(int(pixel(1, 1) >> 16 & 0xff), 2);
}

}  // namespace
