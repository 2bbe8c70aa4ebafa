// GlareManager on a real Mesa context, through the engine's frame: a bright
// generator glows one texel around itself (whenever its buffer was made),
// the buffer is made only when the glare is used, an obstructor in front of
// it hides it, afterglow leaves a trail behind a moving generator, and a
// manager that was never resized, or whose buffer is inactive, draws
// nothing.
#include "graphics/GlareManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "SquareMesh.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderProgram.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/RenderInfo.h"

namespace {

const char* kSquareVertex =
    "attribute vec3 a_vertex;\n"
    "uniform vec3 u_offset;\n"
    "uniform float u_scale;\n"
    "void main(void)\n"
    "{\n"
    "    gl_Position = vec4(a_vertex * u_scale + u_offset, 1.0);\n"
    "}\n";
const char* kSquareFragment =
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);\n"
    "}\n";

// A white square of half-width extent around centre (normalised device
// coordinates), drawn only as glare or as an obstructor.
class GlowSquare : public GraphicsBase, public IGlareRenderer, public IGlareObstructor {
public:
    GlowSquare(GLStateImpl* context, ShaderProgram* program, const char* name, Vec3f centre, float extent)
        : context(context), program(program), objectName(name), centre(centre), extent(extent), square(context, 1) {}

    void draw() {
        program->use();
        gl.Uniform3f(gl.GetUniformLocation(program->glName(), "u_offset"), centre.x, centre.y, centre.z);
        gl.Uniform1f(gl.GetUniformLocation(program->glName(), "u_scale"), extent);
        square.draw(program);
    }

    void render(RenderInfo&) override {}
    String getName() override { return objectName; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &objectInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &centre; }
    void renderGlare(RenderInfo&) override { draw(); }
    void setGlareColor(const Vec3f&) override {}
    const Vec3f* getGlareColor() override { return &centre; }
    void renderObstructor(RenderInfo&) override { draw(); }

    GLStateImpl* context;
    ShaderProgram* program;
    String objectName;
    Vec3f centre;
    float extent;
    kvtest::SquareMesh square;
    GraphicsInfo objectInfo;
};

class GlareOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file : {"shaders/fader.vert", "shaders/fader.frag"}) system.addMain(file);
        program.reset(new ShaderProgram());
        ShaderProgram::create(&system, context.get(), String(kSquareVertex), String(kSquareFragment), program.get());
        ASSERT_NE(program->glName(), 0u);
        info.setGLContext(context.get());
        info.setScreen(Width, Height, 1.0f);
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        // The lamp: pixels 6 to 9 on both axes, at depth 0.
        lamp.reset(new GlowSquare(context.get(), program.get(), "lamp", Vec3f(0, 0, 0), 0.25f));
        engine->addGraphics(lamp.get());
    }
    void TearDown() override {
        manager.reset();
        if (wall) engine->removeGraphics(wall.get());
        engine->removeGraphics(lamp.get());
        wall.reset();
        lamp.reset();
        engine.reset();
        program.reset();
        kvtest::GLContextFixture::TearDown();
    }

    void makeManager(const std::string& xml) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("GlareManager");
        manager.reset(new GlareManager());
        ASSERT_EQ(manager->initialize(&system, context.get(), engine.get(), v, false), 0);
    }

    void frame() {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        engine->animate(1.0f / 60.0f);
    }

    // The red channel of a pixel.
    int red(int x, int y) { return int(pixel(x, y) >> 24); }

    std::unique_ptr<ShaderProgram> program;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<GlowSquare> lamp;
    std::unique_ptr<GlowSquare> wall;
    std::unique_ptr<GlareManager> manager;
    RenderInfo info;
};

const char* kBloomLamp =
    "<GlareManager name=\"glare\" bufferSize=\"16\" bloomGaussKernel=\"2\" afterGlowGaussKernel=\"2\""
    " afterGlowNrBuffers=\"4\" afterGlowNrFramesDelay=\"1\" afterGlowStrength=\"0.5\">"
    "<GlareGenerator name=\"lamps\" objects=\"lamp\"/><GlareObstructor objects=\"wall\"/></GlareManager>";

// The same glow whether the buffer was made by the switch-on, made ahead
// over frames, or finished by a switch-on halfway through.
TEST_F(GlareOnContext, ABrightGeneratorGlowsAroundItself) {
    const struct {
        const char* name;
        int preparedFrames;  // frames drawn after prepare, before the switch-on; -1: no prepare
    } cases[] = {{"made by the switch-on", -1}, {"made ahead over frames", 20}, {"finished by the switch-on", 2}};
    std::vector<uint8_t> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(kBloomLamp);
        engine->notifyResize(info);
        if (c.preparedFrames >= 0) manager->prepare();
        // Off: nothing is drawn.
        for (int i = 0; i < (c.preparedFrames > 0 ? c.preparedFrames : 1); ++i) {
            frame();
            ASSERT_EQ(red(8, 8), 0);
        }
        EXPECT_EQ(manager->built, c.preparedFrames >= 20);

        manager->setMode(GlareManager::kBloom, true);
        ASSERT_TRUE(manager->built);
        ASSERT_TRUE(manager->buffer);
        ASSERT_TRUE(manager->buffer->active);
        EXPECT_EQ(manager->buffer->size, 16);
        EXPECT_EQ(manager->buffer->ring.size(), 4u);
        engine->animate(1.0f);
        ASSERT_EQ(manager->state, GlareManager::kOn);
        frame();
        // The square is saturated, the blur of a kernel of 2 reaches one
        // texel beyond it (0.4 x 1.6 in each pass, rounded by the 5-6-5
        // target), and nothing further.
        EXPECT_EQ(red(7, 7), 255);
        EXPECT_GT(red(5, 7), 100);
        EXPECT_LT(red(5, 7), 200);
        EXPECT_GT(red(7, 10), 80);
        EXPECT_EQ(red(4, 7), 0);
        EXPECT_EQ(red(7, 12), 0);
        EXPECT_EQ(red(0, 0), 0);
        // The glare adds to the frame and leaves the frame's alpha alone.
        EXPECT_EQ(pixel(0, 0) & 0xff, 0xffu);
        // The capture left the frame's framebuffer bound.
        GLint bound = 0;
        gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), framebuffer);
        if (first.empty())
            first = readPixels();
        else
            EXPECT_EQ(readPixels(), first);

        // Half strength halves the glow.
        manager->setStrength(0.5f);
        engine->animate(1.0f);
        frame();
        EXPECT_NEAR(red(7, 7), 128, 3);
        manager.reset();
    }
}

// The resize only resolves the names: a manager is given GL objects when it
// is first switched on, or a piece a frame after prepare, and one that is
// never switched on has none.
TEST_F(GlareOnContext, TheBufferIsMadeWhenUsedNotAtTheResize) {
    makeManager(kBloomLamp);
    engine->notifyResize(info);
    EXPECT_EQ(manager->generators[0]->renderers.size(), 1u);
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(manager->buffer.isNull());
    EXPECT_FALSE(manager->built);

    manager->prepare();
    frame();
    // The first frame makes the targets; the programs wait for later ones.
    ASSERT_TRUE(manager->buffer);
    EXPECT_TRUE(manager->buffer->result.framebuffer);
    EXPECT_FALSE(manager->buffer->fader);
    EXPECT_FALSE(manager->buffer->bloomHorizontal);
    int frames = 1;
    while (!manager->built && frames < 100) {
        frame();
        ++frames;
    }
    ASSERT_TRUE(manager->built);
    EXPECT_GT(frames, 3) << "made in a few frames only";
    EXPECT_TRUE(manager->buffer->active);
    EXPECT_TRUE(manager->buffer->afterglowVertical);
    EXPECT_EQ(manager->buffer->ring.size(), 4u);
    EXPECT_TRUE(manager->buffer->accumulation.framebuffer);
    // Nothing is shown until it is switched on.
    EXPECT_EQ(red(7, 7), 0);
}

TEST_F(GlareOnContext, AnObstructorInFrontHidesTheGlare) {
    const struct {
        const char* name;
        float depth;
        bool hidden;
    } cases[] = {{"in front", -0.5f, true}, {"behind", 0.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wall.reset(new GlowSquare(context.get(), program.get(), "wall", Vec3f(0, 0, c.depth), 0.5f));
        engine->addGraphics(wall.get());
        makeManager(kBloomLamp);
        engine->notifyResize(info);
        ASSERT_EQ(manager->obstructors[0]->obstructors.size(), 1u);
        manager->setMode(GlareManager::kBloom, true);
        engine->animate(1.0f);
        frame();
        // The wall is drawn into depth only: it never glows itself.
        EXPECT_EQ(red(3, 3), 0);
        EXPECT_EQ(red(7, 7), c.hidden ? 0 : 255);
        // Colour writes are back on for the rest of the frame.
        GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        gl.GetBooleanv(GL_COLOR_WRITEMASK, mask);
        EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
        manager.reset();
        engine->removeGraphics(wall.get());
        wall.reset();
    }
}

TEST_F(GlareOnContext, AfterglowLeavesATrailBehindAMovingGenerator) {
    const struct {
        const char* name;
        bool afterglow;
    } cases[] = {{"bloom", false}, {"afterglow", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager(kBloomLamp);
        engine->notifyResize(info);
        manager->setMode(c.afterglow ? GlareManager::kAfterglow : GlareManager::kBloom, true);
        EXPECT_EQ(manager->buffer->mode, c.afterglow ? FxBuffer::kAfterglow : FxBuffer::kBloom);
        engine->animate(1.0f);
        // Four frames on the left, then one on the right.
        lamp->centre = Vec3f(-0.5f, 0.0f, 0.0f);
        for (int i = 0; i < 4; ++i) frame();
        EXPECT_GT(red(3, 7), 0);
        lamp->centre = Vec3f(0.5f, 0.0f, 0.0f);
        frame();
        EXPECT_GT(red(12, 7), 0);
        if (c.afterglow) {
            EXPECT_GT(red(3, 7), 0) << "the old place still glows";
            // Once the ring has gone round, the trail is gone.
            for (int i = 0; i < 4; ++i) frame();
            EXPECT_EQ(red(3, 7), 0);
            EXPECT_GT(red(12, 7), 0);
        } else {
            EXPECT_EQ(red(3, 7), 0);
        }
        lamp->centre = Vec3f(0.0f, 0.0f, 0.0f);
        manager.reset();
    }
}

TEST_F(GlareOnContext, AManagerNeverResizedDrawsNothing) {
    makeManager(kBloomLamp);
    manager->setMode(GlareManager::kBloom, true);
    engine->animate(1.0f);
    ASSERT_EQ(manager->state, GlareManager::kOn);
    frame();
    EXPECT_TRUE(manager->buffer.isNull());
    EXPECT_EQ(red(7, 7), 0);
    EXPECT_TRUE(manager->generators[0]->renderers.empty());
}

// A buffer that could not be made captures nothing: the generators are not
// drawn at all, rather than onto the frame itself, unblurred.
TEST_F(GlareOnContext, AnInactiveBufferDrawsNothing) {
    makeManager(kBloomLamp);
    engine->notifyResize(info);
    manager->setMode(GlareManager::kBloom, true);
    ASSERT_TRUE(manager->buffer);
    manager->buffer->active = false;
    engine->animate(1.0f);
    ASSERT_EQ(manager->state, GlareManager::kOn);
    frame();
    EXPECT_EQ(red(7, 7), 0);
    EXPECT_EQ(red(5, 7), 0);
}

TEST_F(GlareOnContext, AfterglowOnABloomBufferIsReported) {
    makeManager(kBloomLamp);
    engine->notifyResize(info);
    manager->setMode(GlareManager::kAfterglow, true);
    engine->animate(1.0f);
    // Someone put the buffer back into bloom: the frame is still blurred and
    // composited, without the ring.
    manager->buffer->mode = FxBuffer::kBloom;
    kvtest::StderrCapture log;
    frame();
    EXPECT_NE(log.text().find("You need to enable afterglow to use it!"), std::string::npos);
    EXPECT_EQ(red(7, 7), 255);
}

}  // namespace
