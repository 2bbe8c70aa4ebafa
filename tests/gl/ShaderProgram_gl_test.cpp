// Shader programs built from the fixture shaders (GLSL 1.20 style, rewritten
// for each context) on real Mesa contexts: 4.5 core, 3.2 core with GLSL
// 1.50, 2.1 legacy with GLSL 1.20. Uniforms are checked by drawing.
#include <gtest/gtest.h>

#include <string>

#include "GLContextFixture.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"

namespace {

// Runs on a real GL context. If the fixture's SetUp fails fatally, no shader sources are
// registered and the test body does not run.
class ShaderProgramOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        // broken.frag is the one fixture that is expected not to compile, as the failure test
        // shows.
        for (const char* file : {"flat.vert", "flat.frag", "textured.vert", "textured.frag", "cube.vert", "cube.frag",
                                 "uniforms.vert", "uniforms.frag", "alpha.frag", "broken.frag"}) {
            std::string path = std::string("shaders/") + file;
            system.addData(path.c_str(), path.c_str());
        }
    }

    // Empty control, evaluation and geometry names mean only the vertex and fragment stages are
    // built.
    void build(ShaderProgram& p, const char* vertex, const char* fragment) {
        ShaderProgram::create(&system, context.get(), String(vertex), String(fragment), String(), String(), String(),
                              &p);
    }

    // Draws a quad over the whole framebuffer with the program in use.
    void drawQuad(ShaderProgram& p) {
        // Four corners drawn as a triangle strip cover the whole clip square, so any pixel in the
        // framebuffer shows the program's output.
        static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        ShaderAttribute vertex;
        // Looked up as Vec2f to match the two floats per vertex in the quad.
        p.lookupAttribute<Vec2f>(String("a_vertex"), vertex);
        ASSERT_GE(vertex.location(), 0);
        GLuint buffer = 0;
        gl.GenBuffers(1, &buffer);
        // Binding goes through the context so its record of the bound buffer matches GL. Binding 0
        // afterwards leaves no buffer bound for the next draw.
        context->bindVertexBuffer(buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(GLuint(vertex.location()));
        gl.VertexAttribPointer(GLuint(vertex.location()), 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.DisableVertexAttribArray(GLuint(vertex.location()));
        context->bindVertexBuffer(0);
        gl.DeleteBuffers(1, &buffer);
    }

    // Clears to opaque black, so reading 0x000000ff means the quad left that pixel black.
    void clear() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
};

// Each pair must link, and the program's name is the two paths joined by a space.
TEST_F(ShaderProgramOnContext, EveryFixtureCompilesAndLinks) {
    const char* pairs[][2] = {
        {"shaders/flat.vert", "shaders/flat.frag"},      {"shaders/textured.vert", "shaders/textured.frag"},
        {"shaders/cube.vert", "shaders/cube.frag"},      {"shaders/uniforms.vert", "shaders/uniforms.frag"},
        {"shaders/textured.vert", "shaders/alpha.frag"},
    };
    for (const auto& pair : pairs) {
        ShaderProgram p;
        build(p, pair[0], pair[1]);
        // On failure the message includes the program's failure log, to show why the pair did not
        // build.
        EXPECT_NE(p.glName(), 0u) << pair[0] << " " << pair[1] << ": " << p.getFailureLog().c_str();
        EXPECT_EQ(std::string(p.getName().c_str()), std::string(pair[0]) + " " + pair[1]);
        EXPECT_EQ(p.tessControlShader, ShaderProgram::NoShader);
        EXPECT_EQ(p.geometryShader, ShaderProgram::NoShader);
    }
}

TEST_F(ShaderProgramOnContext, UniformsReachTheDraw) {
    ShaderProgram p;
    build(p, "shaders/uniforms.vert", "shaders/uniforms.frag");
    ASSERT_NE(p.glName(), 0u) << p.getFailureLog().c_str();
    Uniform<Mat4f> transform;
    Uniform<Vec4f[6]> planes;
    Uniform<float> scale;
    Uniform<Vec2f> offset;
    Uniform<Vec3f> tint;
    Uniform<int> mode;
    Uniform<bool> enabled;
    p.lookupUniform(String("u_transform"), transform);
    p.lookupUniform(String("u_planes"), planes);
    p.lookupUniform(String("u_scale"), scale);
    p.lookupUniform(String("u_offset"), offset);
    p.lookupUniform(String("u_tint"), tint);
    p.lookupUniform(String("u_mode"), mode);
    p.lookupUniform(String("u_enabled"), enabled);
    // All seven handles, including the array of six planes, must resolve on this program.
    for (const UniformHandle* h :
         std::initializer_list<const UniformHandle*>{&transform, &planes, &scale, &offset, &tint, &mode, &enabled})
        EXPECT_TRUE(h->isValid());

    // The program is made current before any uniform is set.
    p.use();
    transform.set(Mat4f().identity());
    Vec4f zero(0, 0, 0, 0);
    planes.set(zero, zero, zero, zero, zero, Vec4f(0.5f, 0.25f, 0, 0.5f));
    scale.set(2.0f);
    offset.set(Vec2f(0, 0));
    mode.set(0);
    enabled.set(false);
    clear();
    drawQuad(p);
    // Pixels read as red, green, blue and alpha bytes, as the pure green tint giving 0x00ff00ff
    // below confirms.
    EXPECT_EQ(pixel(8, 8), 0xff8000ffu);

    tint.set(Vec3f(0, 1, 0));
    mode.set(1);
    enabled.set(true);
    clear();
    drawQuad(p);
    EXPECT_EQ(pixel(8, 8), 0x00ff00ffu);

    // A transform that moves the quad out of view; the scale of 0 would
    // leave it black too, so the tint shows it was drawn at all before.
    Mat4f moved = Mat4f().identity();
    moved.m[12] = 4.0f;
    transform.set(moved);
    clear();
    drawQuad(p);
    EXPECT_EQ(pixel(8, 8), 0x000000ffu);
}

// In the failure line each stage shows its path and then its GL shader name, or -1 for the stage
// that failed.
TEST_F(ShaderProgramOnContext, FailuresLogOneLineAndLeaveNoProgram) {
    {
        kvtest::StderrCapture capture;
        ShaderProgram p;
        build(p, "shaders/flat.vert", "shaders/broken.frag");
        std::string log = capture.text();
        EXPECT_EQ(p.glName(), 0u);
        EXPECT_NE(log.find("ShaderProgram::create unable to load [vertex shaders/flat.vert "), std::string::npos);
        EXPECT_NE(log.find("] [fragment shaders/broken.frag -1]"), std::string::npos) << log;
        EXPECT_FALSE(p.getFailureLog().isEmpty());
    }
    {
        kvtest::StderrCapture capture;
        ShaderProgram p;
        // When both files are missing, both stages report -1.
        build(p, "shaders/missing.vert", "shaders/missing.frag");
        EXPECT_NE(capture.text().find("ShaderProgram::create unable to load [vertex shaders/missing.vert -1] "
                                      "[fragment shaders/missing.frag -1]"),
                  std::string::npos);
        EXPECT_EQ(p.glName(), 0u);
    }
}

// The overload that takes source texts instead of paths names the program Anonymous followed by
// its GL name.
TEST_F(ShaderProgramOnContext, ProgramFromSourceTexts) {
    ShaderProgram p;
    ShaderProgram::create(&system, context.get(),
                          String(kvtest::readFile(kvtest::dataPath("shaders/flat.vert")).c_str()),
                          String(kvtest::readFile(kvtest::dataPath("shaders/flat.frag")).c_str()), &p);
    ASSERT_NE(p.glName(), 0u);
    EXPECT_EQ(std::string(p.getName().c_str()), "Anonymous" + std::to_string(p.glName()));
    Uniform<Vec4f> color;
    Uniform<Mat4f> transform;
    p.lookupUniform(String("u_color"), color);
    p.lookupUniform(String("u_transform"), transform);
    p.use();
    color.set(Vec4f(0, 0, 1, 1));
    transform.set(Mat4f().identity());
    clear();
    drawQuad(p);
    // Any pixel works here, because the quad covers the whole framebuffer.
    EXPECT_EQ(pixel(3, 12), 0x0000ffffu);
    EXPECT_EQ(system.profiler[22].count, 2);
    EXPECT_EQ(system.profiler[23].count, 1);
}

}  // namespace
