// FxBuffer on a real Mesa context: the targets it makes, the bindings that
// begin and end save and restore, the blur of a single bright pixel, the
// compositing draw, the afterglow ring, the fallbacks of a buffer without
// its compositing program or with incomplete targets, and the GL objects
// that go with the buffer.
#include "graphics/FxBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "GLContextFixture.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

// Pointer type for glIsFramebuffer, glIsRenderbuffer and glIsProgram, looked up at run time
// through the headless context, so the destruction test can ask whether a name still exists.
typedef GLboolean(APIENTRY* IsObjectProc)(GLuint);
// Pointer type for glGetTexLevelParameteriv, looked up at run time to read a target's width and
// channel bit depths.
typedef void(APIENTRY* TexLevelParameterProc)(GLenum, GLint, GLenum, GLint*);

// One pixel split into 0 to 255 channels, as rgba() unpacks it.
struct Rgba {
    int r, g, b, a;
};

// Each test gets a fresh context. SetUp registers the fader shaders so that create finds its
// compositing program, and gives the context to the RenderInfo that blur and draw receive.
class FxBufferOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        // A fatal failure in the base setup leaves no usable context, so nothing more is
        // registered.
        if (HasFatalFailure()) return;
        // Removing either file, as WithoutTheFaderProgramTheBufferTouchesNothing does, makes
        // create log the missing program and leave the buffer inactive.
        for (const char* file : {"shaders/fader.vert", "shaders/fader.frag"}) system.addMain(file);
        info.setGLContext(context.get());
    }

    // Builds a buffer with the same kernel and factor for both blur directions. The return of 0 is
    // expected even when the buffer ends up unusable (no fader program, zero size), so failure
    // shows only in `active` and in the log.
    std::unique_ptr<FxBuffer> make(unsigned size, int kernel, float factor, bool alpha) {
        std::unique_ptr<FxBuffer> b(new FxBuffer());
        EXPECT_EQ(b->create(&system, context.get(), size, kernel, kernel, factor, factor, alpha), 0);
        return b;
    }

    // Reads one integer of GL state, such as a binding.
    GLint integer(GLenum name) {
        GLint v = 0;
        gl.GetIntegerv(name, &v);
        return v;
    }

    // pixel() packs red in the top byte: 0xFF804020 becomes r 255, g 128, b 64, a 32.
    Rgba rgba(int x, int y) {
        uint32_t p = pixel(x, y);
        return Rgba{int(p >> 24), int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    }

    // Checks alpha as well as colour, because FxBuffer's targets carry alpha through the blur and
    // the composite. The default tolerance of 2 absorbs rounding of normalized channels.
    void expectNear(int x, int y, Rgba want, int tolerance = 2) {
        Rgba got = rgba(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << "blue at " << x << "," << y;
        EXPECT_NEAR(got.a, want.a, tolerance) << "alpha at " << x << "," << y;
    }

    // Paints one pixel of the bound framebuffer.
    void paintPixel(int x, int y, float r, float g, float b, float a) {
        // A scissored clear writes just this pixel without needing any program. The scissor is
        // switched off afterwards so later clears cover the whole target.
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(x, y, 1, 1);
        gl.ClearColor(r, g, b, a);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Disable(GL_SCISSOR_TEST);
    }
    void fill(float r, float g, float b, float a) {
        gl.ClearColor(r, g, b, a);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }

    // Passed to blur and draw; it holds the test's context from SetUp.
    RenderInfo info;
};

TEST_F(FxBufferOnContext, CreateMakesSquarePowerOfTwoTargetsInTheRequestedFormat) {
    auto texLevel = reinterpret_cast<TexLevelParameterProc>(HeadlessGLContext::procAddress("glGetTexLevelParameteriv"));
    ASSERT_TRUE(texLevel);
    struct Case {
        unsigned requested;
        bool alpha;
        int size;
        int redBits, alphaBits;
    } cases[] = {{1000, false, 512, 5, 0}, {128, true, 128, 8, 8}, {16, false, 16, 5, 0}};
    for (const Case& c : cases) {
        auto b = make(c.requested, 1, 0.25f, c.alpha);
        EXPECT_TRUE(b->active);
        EXPECT_EQ(b->mode, FxBuffer::kBloom);
        EXPECT_EQ(b->size, c.size);
        for (FxTarget* t : {&b->scratch, &b->result}) {
            EXPECT_EQ(t->size, c.size);
            EXPECT_TRUE(t->complete);
            ASSERT_TRUE(t->texture);
            gl.BindTexture(GL_TEXTURE_2D, t->texture->glName());
            GLint w = 0, red = 0, alphaBits = 0;
            texLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
            texLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
            texLevel(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
            EXPECT_EQ(w, c.size);
            EXPECT_EQ(red, c.redBits) << c.requested;
            EXPECT_EQ(alphaBits, c.alphaBits) << c.requested;
        }
        // The raw BindTexture calls above bypassed the context's record, so both the record and
        // the GL binding of unit 0 are put back to 0.
        context->setTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0, 0);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        // create may bind the targets' framebuffers while making them, but it must put the
        // fixture's framebuffer back.
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer)) << "create leaves the bound framebuffer";
    }
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FxBufferOnContext, BeginCapturesIntoAClearedTargetAndEndRestoresTheBindings) {
    auto b = make(16, 1, 0.25f, true);
    ASSERT_TRUE(b->active);
    // A non-default renderbuffer binding and viewport, so that end's restoring of them can be
    // seen.
    GLuint renderbuffer = 0;
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.Viewport(1, 2, 10, 11);
    // Left over from an earlier capture.
    gl.BindFramebuffer(GL_FRAMEBUFFER, b->result.framebuffer);
    // Whiting out the result target first proves that begin clears it, rather than just binding
    // it.
    fill(1, 1, 1, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    b->begin();
    // In the default bloom mode begin captures into the result target, sets the viewport to its 16
    // x 16 size and clears it to transparent black. That is why pixel 5,5 is checked with zero
    // tolerance.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(b->result.framebuffer));
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 16);
    expectNear(5, 5, Rgba{0, 0, 0, 0}, 0);
    b->end();

    // end brings back everything begin replaced: the framebuffer, the renderbuffer and the
    // viewport 1, 2, 10, 11.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING), GLint(renderbuffer));
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[1], 2);
    EXPECT_EQ(viewport[2], 10);
    EXPECT_EQ(viewport[3], 11);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.DeleteRenderbuffers(1, &renderbuffer);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Kernel 2, factor 1: each pass weighs distance 0 with 0.8, distance 1 with
// 0.4 and distance 2 with 0, so the two passes spread one white pixel into
// the products of those weights, the same on every side.
TEST_F(FxBufferOnContext, BlurSpreadsOneBrightPixelSymmetricallyToItsNeighbours) {
    auto b = make(16, 2, 1.0f, true);
    ASSERT_TRUE(b->active);
    b->begin();
    paintPixel(8, 8, 1, 1, 1, 1);
    b->blur(info);
    // The blur's output is read from the result target, which stays bound until end.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(b->result.framebuffer)) << "blur leaves the result bound";
    // Converts a fraction to a rounded 0 to 255 value in all four channels: 0.64 gives 163, 0.32
    // gives 82, 0.16 gives 41.
    auto grey = [](double v) {
        return Rgba{int(v * 255 + 0.5), int(v * 255 + 0.5), int(v * 255 + 0.5), int(v * 255 + 0.5)};
    };
    expectNear(8, 8, grey(0.64));
    for (int d : {-1, 1}) {
        expectNear(8 + d, 8, grey(0.32));
        expectNear(8, 8 + d, grey(0.32));
        expectNear(8 + d, 8 + d, grey(0.16));
        expectNear(8 + d, 8 - d, grey(0.16));
        // Distance 2 has weight 0 in each pass, so pixels two away receive nothing.
        expectNear(8 + 2 * d, 8, grey(0));
        expectNear(8, 8 + 2 * d, grey(0));
    }
    expectNear(0, 0, grey(0));
    b->end();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FxBufferOnContext, DrawCompositesTheResultScaledByTheStrength) {
    auto b = make(16, 1, 0.25f, true);
    ASSERT_TRUE(b->active);
    b->begin();
    // The captured colour; at strength 0.5 it becomes 0.4, 0.2, 0.5, 0.5, which is 102, 51, 128,
    // 128 in the opaque case.
    fill(0.8f, 0.4f, 1.0f, 1.0f);
    b->end();

    Mat4f identity;
    identity.identity();
    struct Case {
        bool opaque;
        float scale;
        Rgba centre, corner;
    } cases[] = {
        // Opaque: the result times the strength replaces the frame.
        {true, 1.0f, {102, 51, 128, 128}, {102, 51, 128, 128}},
        // Additive: added to the frame's grey (alpha saturates).
        {false, 1.0f, {153, 102, 179, 255}, {153, 102, 179, 255}},
        // A quad scaled to half the screen leaves the corners alone.
        {false, 0.5f, {153, 102, 179, 255}, {51, 51, 51, 255}},
    };
    for (const Case& c : cases) {
        // A grey of 0.2 (51) under each case, so the additive cases read 51 + 102 = 153 in red,
        // and so on. An alpha of 1 + 0.5 saturates at 255.
        fill(0.2f, 0.2f, 0.2f, 1.0f);
        // Scale 1 spans the whole screen. Scale 0.5 spans only the middle, so the corner pixels
        // keep the grey.
        Mat4f m = Mat4f::scaling(Vec3f(c.scale, c.scale, 1.0f));
        // The arguments are the quad's matrix, no depth test, opaque or additive, and strength
        // 0.5.
        b->draw(info, m, false, c.opaque, 0.5f);
        expectNear(8, 8, c.centre);
        expectNear(0, 0, c.corner);
        expectNear(15, 15, c.corner);
    }
    // frameCount counts the three draws above.
    EXPECT_EQ(b->frameCount, 3);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// The quad lies at depth 0.5. With the depth test a nearer frame hides it;
// without, it is drawn; either way it writes no depth.
TEST_F(FxBufferOnContext, DrawTestsDepthOnlyWhenAskedAndNeverWritesIt) {
    auto b = make(16, 1, 0.25f, true);
    ASSERT_TRUE(b->active);
    b->begin();
    fill(1, 1, 1, 1);
    b->end();
    Mat4f identity;
    identity.identity();
    for (bool depthTest : {true, false}) {
        fill(0, 0, 0, 1);
        gl.DepthMask(GL_TRUE);
        // Depth 0.25 is nearer than the quad's 0.5, so with the depth test on, the quad fails and
        // the black frame stays.
        gl.ClearDepth(0.25);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.ClearDepth(1.0);
        // Each draw starts from the context's default pipeline state, whatever the previous
        // iteration left.
        context->applyState(GLPipelineState());
        b->draw(info, identity, depthTest, true, 1.0f);
        expectNear(8, 8, depthTest ? Rgba{0, 0, 0, 255} : Rgba{255, 255, 255, 255}, 1);
    }
    // Two additive halves at the same depth both land: the first wrote no
    // depth that would fail the second.
    fill(0, 0, 0, 1);
    gl.DepthMask(GL_TRUE);
    gl.Clear(GL_DEPTH_BUFFER_BIT);
    gl.DepthMask(GL_FALSE);  // as the context's record has it after a draw
    // Two additive draws of the white result at half strength sum to full white, but only if the
    // first draw left the depth at the cleared value.
    b->draw(info, identity, true, false, 0.5f);
    b->draw(info, identity, true, false, 0.5f);
    expectNear(8, 8, Rgba{255, 255, 255, 255}, 2);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FxBufferOnContext, AfterglowCapturesIntoTheRingAndBlursTheAccumulation) {
    auto b = make(16, 1, 1.0f, true);
    ASSERT_TRUE(b->active);
    // A hand-built ring of two targets plus an accumulation target. The ring index is set to 1 so
    // that begin's choice of ring entry is visible.
    b->ring.resize(2);
    for (FxTarget& t : b->ring) FxBuffer::initTarget(t, context.get(), 16, true);
    FxBuffer::initTarget(b->accumulation, context.get(), 16, true);
    b->mode = FxBuffer::kAfterglow;
    b->nrBuffers = 2;
    b->ringIndex = 1;

    b->begin();
    // In afterglow mode begin captures into ring[ringIndex] instead of into the result target.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(b->ring[1].framebuffer));
    fill(1, 0, 0, 1);
    b->end();
    // The accumulation target holds a single green pixel on transparent black; the red capture
    // stays in the ring.
    gl.BindFramebuffer(GL_FRAMEBUFFER, b->accumulation.framebuffer);
    fill(0, 0, 0, 0);
    paintPixel(4, 4, 0, 1, 0, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);

    // Kernel 1, factor 1: the centre weighs 2/3 per pass, the neighbours 0.
    b->begin();
    b->blur(info);
    // The blur works on the accumulation target: the weights give 2/3 x 2/3 = 0.444, times 255 is
    // 113 in green and alpha, and red stays 0.
    expectNear(4, 4, Rgba{0, 113, 0, 113});
    expectNear(5, 4, Rgba{0, 0, 0, 0});
    b->end();

    gl.BindFramebuffer(GL_FRAMEBUFFER, b->ring[1].framebuffer);
    fill(1, 0, 0, 1);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // An odd viewport, so that clearRing's restoring of the bindings it changes can be checked.
    gl.Viewport(3, 3, 5, 5);
    b->clearRing();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[2], 5);
    gl.BindFramebuffer(GL_FRAMEBUFFER, b->ring[1].framebuffer);
    // clearRing has emptied ring[1] to transparent black, replacing the red fill.
    expectNear(7, 7, Rgba{0, 0, 0, 0}, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    // Puts back the full-screen viewport the test changed.
    gl.Viewport(0, 0, Width, Height);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Guards for what an owner may get wrong: afterglow mode without a ring
// entry captures into the result target (with a log line) instead of
// stopping, and a ring clock with a divisor below 1 stays still.
TEST_F(FxBufferOnContext, AfterglowWithoutARingCapturesIntoTheResult) {
    auto b = make(16, 1, 0.25f, true);
    ASSERT_TRUE(b->active);
    b->mode = FxBuffer::kAfterglow;
    std::string log;
    {
        StderrCapture capture;
        b->begin();
        log = capture.text();
    }
    EXPECT_NE(log.find("FxBuffer: afterglow ring has no entry 0, capturing into the result target"), std::string::npos)
        << log;
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(b->result.framebuffer));
    b->end();
    Mat4f identity;
    identity.identity();
    // framesDelay 0 and then nrBuffers 0 each reach the ring clock. Both draws are still counted,
    // and the ring index does not move.
    b->framesDelay = 0;
    b->draw(info, identity, false, false, 0.0f);
    b->framesDelay = 1;
    b->nrBuffers = 0;
    b->draw(info, identity, false, false, 0.0f);
    EXPECT_EQ(b->ringIndex, 0);
    EXPECT_EQ(b->frameCount, 2);
}

// With the buffer's own settings, the index advances on every second draw and wraps after 8. For
// example, draw 17 gives (17 / 2) % 8 = 0, and draw 5 gives 2.
TEST_F(FxBufferOnContext, TheRingAdvancesEveryFramesDelayDraws) {
    auto b = make(16, 1, 0.25f, false);
    ASSERT_TRUE(b->active);
    Mat4f identity;
    identity.identity();
    for (int n = 1; n <= 20; ++n) {
        b->draw(info, identity, false, false, 0.0f);
        EXPECT_EQ(b->ringIndex, (n / 2) % 8) << n;
    }
}

TEST_F(FxBufferOnContext, WithoutTheFaderProgramTheBufferTouchesNothing) {
    system.remove("shaders/fader.frag");
    std::unique_ptr<FxBuffer> b;
    std::string log;
    {
        StderrCapture capture;
        b = make(16, 1, 0.25f, true);
        log = capture.text();
    }
    EXPECT_NE(log.find("FxBuffer: no program common:fader"), std::string::npos) << log;
    EXPECT_FALSE(b->active);

    fill(0.2f, 0.2f, 0.2f, 1.0f);
    // An inactive buffer's begin leaves the fixture's framebuffer bound, so the painted red pixel
    // goes straight to the screen.
    b->begin();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    // The caller's drawing lands in the framebuffer bound before.
    paintPixel(3, 3, 1, 0, 0, 1);
    b->blur(info);
    b->end();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer)) << "blur must not leave its target bound";
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], int(Width));
    Mat4f identity;
    identity.identity();
    // draw composites nothing here: the red pixel and the grey of 51 around it stay exactly as
    // they were, and frameCount stays 0.
    b->draw(info, identity, false, true, 1.0f);
    expectNear(3, 3, Rgba{255, 0, 0, 255}, 0);
    expectNear(8, 8, Rgba{51, 51, 51, 255}, 0);
    EXPECT_EQ(b->frameCount, 0);
}

TEST_F(FxBufferOnContext, IncompleteTargetsAreLoggedAndLeaveTheBufferInactive) {
    std::unique_ptr<FxBuffer> b;
    std::string log;
    {
        StderrCapture capture;
        // Size 0 makes zero-pixel targets whose framebuffers report incomplete. The GL status is
        // logged, followed by FxBuffer's own line.
        b = make(0, 1, 0.25f, false);
        log = capture.text();
    }
    EXPECT_NE(log.find("] GL_FRAMEBUFFER_INCOMPLETE_"), std::string::npos) << log;
    EXPECT_NE(log.find("FxBuffer: its 0-pixel targets are not complete"), std::string::npos) << log;
    EXPECT_FALSE(b->result.complete);
    EXPECT_FALSE(b->active);
    b->begin();
    b->blur(info);
    // Neither begin nor blur rebinds anything on an inactive buffer.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    b->end();
    gl.GetError();  // the zero-sized storage may have raised one
}

TEST_F(FxBufferOnContext, DestructionDeletesEveryGLObjectOfTheBuffer) {
    auto isFramebuffer = reinterpret_cast<IsObjectProc>(HeadlessGLContext::procAddress("glIsFramebuffer"));
    auto isRenderbuffer = reinterpret_cast<IsObjectProc>(HeadlessGLContext::procAddress("glIsRenderbuffer"));
    ASSERT_TRUE(isFramebuffer && isRenderbuffer);
    auto b = make(16, 1, 0.25f, false);
    ASSERT_TRUE(b->active);
    // An extra ring entry and an accumulation target, so that their GL objects are also checked
    // for deletion.
    b->ring.resize(1);
    FxBuffer::initTarget(b->ring[0], context.get(), 16, false);
    FxBuffer::initTarget(b->accumulation, context.get(), 16, false);
    Mat4f identity;
    identity.identity();
    b->draw(info, identity, false, true, 1.0f);  // makes the vertex-array object

    // The names are collected before reset, because the buffer is gone afterwards.
    std::vector<GLuint> framebuffers, renderbuffers, textures;
    for (FxTarget* t : {&b->ring[0], &b->accumulation, &b->scratch, &b->result}) {
        framebuffers.push_back(t->framebuffer);
        renderbuffers.push_back(t->depthRenderbuffer);
        textures.push_back(t->texture->glName());
    }
    GLuint quad = b->quadBuffer.name();
    GLuint vao = b->vertexArray.vao;
    GLuint blurProgram = b->bloomHorizontal->program->glName();
    auto isProgram = reinterpret_cast<IsObjectProc>(HeadlessGLContext::procAddress("glIsProgram"));
    ASSERT_TRUE(isProgram);
    EXPECT_TRUE(gl.IsBuffer(quad));
    EXPECT_TRUE(isProgram(blurProgram));
    b.reset();

    for (GLuint f : framebuffers) EXPECT_FALSE(isFramebuffer(f)) << f;
    for (GLuint r : renderbuffers) EXPECT_FALSE(isRenderbuffer(r)) << r;
    for (GLuint t : textures) EXPECT_FALSE(gl.IsTexture(t)) << t;
    EXPECT_FALSE(gl.IsBuffer(quad));
    EXPECT_FALSE(isProgram(blurProgram));
    // The vertex-array object is checked only on contexts whose capabilities report vertex array
    // objects.
    if (context->capabilities().vertexArrayObjects) {
        EXPECT_NE(vao, 0u);
        EXPECT_FALSE(gl.IsVertexArray(vao));
    }
    // After destruction the context's record shows no vertex buffer bound.
    EXPECT_EQ(context->getVertexBufferBinding(), 0u);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
