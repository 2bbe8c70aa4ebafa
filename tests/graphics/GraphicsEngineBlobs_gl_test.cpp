// The reflector blobs of the engine's frame on a real Mesa context, with the
// context's switch for them turned on (this system's contexts leave it
// off): a glowing square is drawn once from above into the blob buffer,
// blurred, and every frame its blurred image is drawn at half strength on a
// quad 1.2 times its extent at its position.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "GLContextFixture.h"
#include "SquareMesh.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderProgram.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

// A white square of half-width extent around its position, in the plane
// z = position.z, drawn with the render state's view-projection.
class GlowingSquare : public MeshGraphics {
public:
    GlowingSquare(GLStateImpl* context, ShaderProgram* program, float extent)
        : context(context), program(program), square(context, extent) {
        squareInfo.glowing = true;
        bounds = Vec3f(extent, extent, 0.1f);
    }

    void render(RenderInfo& info) override {
        ++renders;
        program->use();
        Mat4f m = info.viewProj() * Mat4f::translation(squarePosition);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program->glName(), "u_viewProj"), 1, GL_FALSE, m.m);
        square.draw(program);
    }
    String getName() override { return "lamp"; }
    bool isVisible() override { return shown; }
    GraphicsInfo* getInfo() override { return &squareInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &squarePosition; }
    void renderGlare(RenderInfo&) override {}
    void setGlareColor(const Vec3f&) override {}
    const Vec3f* getGlareColor() override { return &squarePosition; }
    void renderObstructor(RenderInfo&) override {}
    void prepare(GLContext*, GraphicsEngine*) override {}

    GLStateImpl* context;
    ShaderProgram* program;
    kvtest::SquareMesh square;
    GraphicsInfo squareInfo;
    Vec3f squarePosition{0.0f, 0.0f, 0.0f};
    bool shown = true;
    int renders = 0;
};

const char* kSquareVertex =
    "attribute vec3 a_vertex;\n"
    "uniform mat4 u_viewProj;\n"
    "void main(void)\n"
    "{\n"
    "    gl_Position = u_viewProj * vec4(a_vertex, 1.0);\n"
    "}\n";
const char* kSquareFragment =
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);\n"
    "}\n";

class ReflectorBlobs : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* file : {"shaders/fader.vert", "shaders/fader.frag"}) system.addMain(file);
        program.reset(new ShaderProgram());
        ShaderProgram::create(&system, context.get(), String(kSquareVertex), String(kSquareFragment), program.get());
        ASSERT_NE(program->glName(), 0u);
        info.setGLContext(context.get());
    }
    void TearDown() override {
        program.reset();
        kvtest::GLContextFixture::TearDown();
    }

    void switchBlobs(bool on) {
        GLCapabilities& caps = const_cast<GLCapabilities&>(context->capabilities());
        caps.namedEntries.clear();
        if (!on) return;
        for (int i = 0; i < 3; ++i) caps.namedEntries.push_back(GLCapabilities::NamedEntry());
        caps.namedEntries[2].first = 1;
    }

    GLint integer(GLenum name) {
        GLint v = 0;
        gl.GetIntegerv(name, &v);
        return v;
    }

    void frame(GraphicsEngine& engine) {
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
    }

    std::unique_ptr<ShaderProgram> program;
    RenderInfo info;
};

// The blurred value of texel k along one axis of the 128-texel blob buffer
// for a square covering texels first to last: a tent of 128 texels to each
// side whose weights add up to 1, clamped at the edges.
double tentAt(int k, int first, int last) {
    double sum = 0.0;
    for (int d = -128; d <= 128; ++d) {
        int t = k + d;
        if (t < 0) t = 0;
        if (t > 127) t = 127;
        if (t >= first && t <= last) sum += (128.0 - std::abs(d)) / 16384.0;
    }
    return sum;
}

TEST_F(ReflectorBlobs, AGlowingSquareGetsASoftBlobAtHalfStrengthUnderIt) {
    switchBlobs(true);
    GlowingSquare lamp(context.get(), program.get(), 0.5f);
    {
        GraphicsEngine engine(&system, context.get(), "");
        engine.setClearColor(true, 0.0f, 0.0f, 0.0f, 1.0f);
        engine.addGraphics(&lamp);
        frame(engine);

        ASSERT_TRUE(engine.blobBuffer);
        EXPECT_TRUE(engine.blobBuffer->active);
        EXPECT_EQ(engine.blobBuffer->size, 128);
        ASSERT_TRUE(engine.blobTextures.contains("lamp"));
        EXPECT_FLOAT_EQ(engine.blobTextures.get("lamp").size, 0.6f);
        EXPECT_EQ(lamp.renders, 1) << "drawn from above once; a glowing object is in no draw list";

        // From above the square covers NDC +-0.5 / 0.55, texels 6 to 121 of
        // the buffer. The blob quad covers NDC +-0.6 of the 16-pixel frame,
        // pixels 3 to 12, and is minified with nearest texels.
        auto expected = [](int x, int y) {
            auto texel = [](int i) {
                double ndc = (i + 0.5) / 8.0 - 1.0;
                return int(std::floor((ndc / 0.6 + 1.0) * 0.5 * 128.0));
            };
            return 0.5 * tentAt(texel(x), 6, 121) * tentAt(texel(y), 6, 121);
        };
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < Height; ++y) {
                for (int x = 0; x < Width; ++x) {
                    uint32_t p = pixel(x, y);
                    bool inside = x >= 3 && x <= 12 && y >= 3 && y <= 12;
                    double want = inside ? expected(x, y) * 255.0 : 0.0;
                    EXPECT_NEAR(double(p >> 24), want, 6.0) << "red at " << x << "," << y;
                    EXPECT_NEAR(double(p >> 16 & 0xff), want, 6.0) << "green at " << x << "," << y;
                }
            }
            // The centre is brightest, and the blob is symmetric.
            EXPECT_GT(pixel(7, 7) >> 24, pixel(3, 7) >> 24);
            EXPECT_EQ(pixel(7, 7), pixel(8, 8));
            EXPECT_EQ(pixel(3, 5), pixel(12, 10));
            // The next frame draws the blob again without baking it again.
            frame(engine);
            EXPECT_EQ(lamp.renders, 1);
        }
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
        engine.removeGraphics(&lamp);
    }
    switchBlobs(false);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ReflectorBlobs, HiddenObjectsAndASwitchedOffStageMakeNoBlob) {
    GlowingSquare lamp(context.get(), program.get(), 0.5f);
    GraphicsEngine engine(&system, context.get(), "");
    engine.addGraphics(&lamp);
    frame(engine);
    EXPECT_FALSE(engine.blobBuffer) << "switched off on this system's contexts";
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);

    switchBlobs(true);
    lamp.shown = false;
    frame(engine);
    ASSERT_TRUE(engine.blobBuffer);
    EXPECT_EQ(engine.blobTextures.size(), 0u);
    EXPECT_EQ(lamp.renders, 0);
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    engine.removeGraphics(&lamp);
    switchBlobs(false);
}

// Without its compositing program the blob buffer captures nothing: the
// square must not be drawn from above into the frame itself, and the frame
// stays bound.
TEST_F(ReflectorBlobs, AnInactiveBlobBufferDrawsNothingIntoTheFrame) {
    system.remove("shaders/fader.vert");
    switchBlobs(true);
    GlowingSquare lamp(context.get(), program.get(), 0.5f);
    GraphicsEngine engine(&system, context.get(), "");
    engine.addGraphics(&lamp);
    {
        StderrCapture capture;
        frame(engine);
        EXPECT_NE(capture.text().find("FxBuffer: no program common:fader"), std::string::npos);
    }
    ASSERT_TRUE(engine.blobBuffer);
    EXPECT_FALSE(engine.blobBuffer->active);
    EXPECT_EQ(lamp.renders, 0);
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], int(Width));
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    engine.removeGraphics(&lamp);
    switchBlobs(false);
}

// A glowing object that draws nothing: a mirror plane, or a glowing object
// that is not a mesh.
class Plain : public GraphicsBase {
public:
    explicit Plain(const char* objectName) : objectName(objectName) {}
    void render(RenderInfo&) override { ++renders; }
    String getName() override { return objectName; }
    bool isVisible() override { return true; }
    GraphicsInfo* getInfo() override { return &plainInfo; }
    int initialize(System*, GLContext*, GraphicsEngine*, TreeVisitor&, bool) override { return 0; }
    const Vec3f* getPosition() override { return &position; }

    const char* objectName;
    GraphicsInfo plainInfo;
    Vec3f position{0.0f, 0.0f, 0.0f};
    int renders = 0;
};

// With a mirror plane the square is seen from 1.8 times as far (it covers a
// smaller part of the buffer) and its blob quad is 1.6 times as large: the
// blob reaches pixels that it leaves dark without the plane.
TEST_F(ReflectorBlobs, AMirrorPlaneWidensTheBlob) {
    switchBlobs(true);
    GlowingSquare lamp(context.get(), program.get(), 0.5f);
    Plain plane("floor");
    plane.plainInfo.subType = GraphicsInfo::kMirrorPlane;
    GraphicsEngine engine(&system, context.get(), "");
    engine.addGraphics(&plane);
    engine.addGraphics(&lamp);
    frame(engine);
    EXPECT_FLOAT_EQ(engine.blobTextures.get("lamp").size, 0.6f);
    // The quad covers NDC +-0.96, pixels 0 to 15; near its edge the blurred
    // image is faint but not black, while pixel 1 was outside without the
    // plane.
    EXPECT_GT(pixel(1, 8) >> 24, 0u);
    EXPECT_GT(pixel(8, 8) >> 24, pixel(1, 8) >> 24);
    EXPECT_EQ(plane.renders, 1);
    engine.removeGraphics(&lamp);
    switchBlobs(false);
}

TEST_F(ReflectorBlobs, AGlowingObjectThatIsNotAMeshIsReportedOnceAndGetsNoBlob) {
    switchBlobs(true);
    Plain glow("spark");
    glow.plainInfo.glowing = true;
    GraphicsEngine engine(&system, context.get(), "");
    engine.addGraphics(&glow);
    std::string log;
    {
        StderrCapture capture;
        frame(engine);
        frame(engine);
        log = capture.text();
    }
    const std::string line = "GraphicsEngine: glowing object spark is not a mesh, it gets no reflector blob";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    EXPECT_EQ(glow.renders, 0);
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    engine.removeGraphics(&glow);
    switchBlobs(false);
}

TEST_F(ReflectorBlobs, AGlowingMeshWithoutExtentIsReportedOnceAndGetsNoBlob) {
    switchBlobs(true);
    GlowingSquare lamp(context.get(), program.get(), 0.0f);
    GraphicsEngine engine(&system, context.get(), "");
    engine.addGraphics(&lamp);
    std::string log;
    {
        StderrCapture capture;
        frame(engine);
        frame(engine);
        log = capture.text();
    }
    const std::string line = "GraphicsEngine: glowing mesh lamp has no extent, it gets no reflector blob";
    size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    EXPECT_EQ(lamp.renders, 0);
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
    engine.removeGraphics(&lamp);
    switchBlobs(false);
}

}  // namespace
