// The shipped character on a real Mesa context with the main package's
// shape file, meshes and programs: the additive transporter beam while it
// appears, the debug bone lines over the body, and the skinned body at rest
// and with a raised arm.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "Graphics/ActionShape.h"
#include "Graphics/Armature.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

class ActionShapeOnContext : public kvtest::GLContextFixture {
protected:
    static constexpr int kSize = 64;
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file :
             {"scenes/spacedude.xml", "meshes/spacedude_body.bin", "meshes/spacedude_helmet.bin",
              "meshes/spacedude_pack.bin", "shaders/spacedude_suit.vert", "shaders/spacedude_suit.frag",
              "shaders/spacedude_part.vert", "shaders/spacedude_part.frag", "shaders/transporter.vert",
              "shaders/transporter.frag", "shaders/bones.vert", "shaders/bones.frag", "textures/transporter.png",
              "shaders/dull.vert", "shaders/dull.frag", "shaders/color.vert", "shaders/color.frag"}) {
            system.addMain(file);
            ASSERT_FALSE(system.files.get(String(file)).empty()) << file;
        }
        resizeFramebuffer(kSize, kSize);
        info.setGLContext(context.get());
        info.fileMask = 0xFFFFFFFFu;
        info.setLightPos(Vec3f(2, -4, 3));
        info.setLightColor(Vec3f(1, 1, 1));
        info.setLightFactors(Vec3f(0.5f, 0.5f, 0.5f));
        info.setAmbientColor(Vec3f(0.3f, 0.3f, 0.3f));
        // In front of the figure, which faces -y: its right arm (-x) is on
        // the left of the frame.
        info.setCamera(Vec3f(0, -5, 1), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 0.1f, 100.0f, 60.0f, 1.0f);
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        shape.reset(new ActionShape());
        const std::string xml = "<ActionShape name=\"Dude\" file=\"spacedude.xml\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("ActionShape");
        ASSERT_EQ(shape->initialize(&system, context.get(), engine.get(), v, false), 0);
        // The meshes' vertices and indices wait in the engine's staging
        // blocks until flushed, as the scene loader does after a load;
        // unflushed, every draw reads empty buffers and shows nothing.
        engine->pendingBuffers()->flush(context.get());
    }
    void TearDown() override {
        shape.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }
    std::vector<uint8_t> draw() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        shape->render(info);
        return readPixels(kSize, kSize);
    }
    // Pixels of the region (rows from the bottom) that pass the test.
    template <class F>
    static int count(const std::vector<uint8_t>& rgba, int x0, int x1, int y0, int y1, F test) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &rgba[size_t((y * kSize + x) * 4)];
                if (test(p[0], p[1], p[2])) ++n;
            }
        return n;
    }
    void showNow() {
        shape->setVisible(true);
        for (int i = 0; i < 32; ++i) shape->animate(0.1f);
        ASSERT_EQ(shape->state, ActionShape::Shown);
    }

    RenderInfo info;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<ActionShape> shape;
};

TEST_F(ActionShapeOnContext, TheBeamAddsBlueLightWhileTheFigureAppears) {
    auto blue = [](int r, int g, int b) { return b > 40 && b > r + 20 && b >= g; };
    shape->setVisible(true);
    for (int i = 0; i < 10; ++i) shape->animate(0.1f);  // the band passes the figure
    const std::vector<uint8_t> appearing = draw();
    EXPECT_GT(count(appearing, 0, kSize, 0, kSize, blue), 30);
    for (int i = 0; i < 22; ++i) shape->animate(0.1f);
    ASSERT_EQ(shape->state, ActionShape::Shown);
    const std::vector<uint8_t> shown = draw();
    EXPECT_LT(count(shown, 0, kSize, 0, kSize, blue), count(appearing, 0, kSize, 0, kSize, blue) / 3);
}

TEST_F(ActionShapeOnContext, DebugLinesDrawEveryBoneOverTheBody) {
    showNow();
    auto green = [](int r, int g, int b) { return g > 200 && r < 90 && b < 90; };
    EXPECT_EQ(count(draw(), 0, kSize, 0, kSize, green), 0);
    ASSERT_TRUE(shape->armature->hasProgram());
    shape->debug = true;
    EXPECT_GT(count(draw(), 0, kSize, 0, kSize, green), 3);
}

// The bone lines are drawn 3 pixels wide through the draw state: the state
// cache then knows GL's width, and the next draw, which asks for the usual
// width, gets it back.
TEST_F(ActionShapeOnContext, BoneLinesGiveTheLineWidthBackToTheNextDraw) {
    showNow();
    shape->debug = true;
    draw();
    GLfloat width = 0.0f;
    gl.GetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.0f);
    context->applyState(GLPipelineState());
    gl.GetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);
}

// The skinned body at rest, then with "Wave" raising its right arm: the
// bone upload moves the arm's pixels from beside the hip (left of the body
// in the frame, which faces the camera) up beside the head. The figure
// stands about 20 pixels tall, its head near row 40.
TEST_F(ActionShapeOnContext, RaisingTheArmMovesItsPixels) {
    showNow();
    auto lit = [](int r, int g, int b) { return r + g + b > 60; };
    const std::vector<uint8_t> rest = draw();
    ASSERT_GT(count(rest, 0, kSize, 0, kSize, lit), 100);
    const int restHanging = count(rest, 26, 29, 31, 36, lit), restRaised = count(rest, 22, 30, 39, 46, lit);
    EXPECT_GE(restHanging, 3);
    EXPECT_EQ(restRaised, 0);
    shape->startAction(String("Wave"));
    for (int i = 0; i < 15; ++i) shape->animate(0.1f);
    const std::vector<uint8_t> raised = draw();
    EXPECT_LE(count(raised, 26, 29, 31, 36, lit), restHanging - 3);
    EXPECT_GE(count(raised, 22, 30, 39, 46, lit), 4);
}

}  // namespace
