/*
 * Runs each real-GL test on a headless surface. SetUp applies the process's GL variant environment
 * once, then creates a surface of the profile the environment asks for, and fails fatally if none
 * is made or it comes back with another profile. TearDown reports pending GL errors as failures,
 * then destroys the surface and calls gl.reset(). The pixel readers and program builders go
 * through the gl entry table on that context, so they only make sense between SetUp and TearDown.
 */
#include "EglFixture.h"

#include <cstdlib>
#include <utility>

#include "GLVariant.h"
#include "gl/GLFunctions.h"

namespace kvtest {

std::string EglFixture::variant() {
    const char* v = std::getenv("KV_GL_VARIANT");
    // An unset variable answers "", the same as a run by hand.
    return v ? v : "";
}

HeadlessGLContext::Profile EglFixture::profile() {
    const char* v = std::getenv("MESA_GL_VERSION_OVERRIDE");
    // Only the first two characters are tested: "2.1" or "1.5" give the legacy profile, while
    // "3.3", "10.0" (second character not '.') or an empty value give core.
    return v && v[0] >= '0' && v[0] < '3' && v[1] == '.' ? HeadlessGLContext::LegacyProfile
                                                         : HeadlessGLContext::CoreProfile;
}

void EglFixture::SetUp() {
    // The function-local flag applies the variant's environment only on the first SetUp of the
    // process, before any surface has started EGL; later tests reuse it.
    static bool environmentSet = false;
    if (!environmentSet) {
        environmentSet = true;
        applyGLVariantEnvironment(variant());
    }
    HostSurface::Profile wanted =
        profile() == HeadlessGLContext::LegacyProfile ? HostSurface::Legacy : HostSurface::Core32;
    // A fatal assert returns from SetUp, and the test then fails without running its body;
    // TearDown still runs, which is why it checks isValid().
    ASSERT_TRUE(surface.create(wanted, Width, Height)) << "no headless GL context";
    // The surface can come back with a profile other than the one asked for, and such a test would
    // run under the wrong context.
    ASSERT_EQ(surface.profile(), wanted) << "the variant's context was refused";
    framebuffer = surface.framebufferName();
}

void EglFixture::TearDown() {
    if (surface.isValid()) {
        // Every real-GL test ends without a GL error pending: a call the
        // code under test got wrong shows here even when the pixels agree.
        for (int i = 0; i < 16; ++i) {
            // At most 16 errors are reported, so a context that keeps answering errors cannot hold
            // the tear-down in a loop.
            GLenum error = gl.GetError();
            if (error == GL_NO_ERROR) break;
            ADD_FAILURE() << "GL error " << glErrorName(error) << " (0x" << std::hex << error << std::dec
                          << ") pending at the end of the test";
        }
    }
    surface.destroy();
    framebuffer = 0;
    gl.reset();
}

void EglFixture::resizeFramebuffer(int width, int height) { surface.resize(width, height); }

const char* glErrorName(GLenum error) {
    switch (error) {
        case GL_NO_ERROR:
            return "GL_NO_ERROR";
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return "unknown";
    }
}

std::vector<uint8_t> EglFixture::readPixels() { return readPixels(Width, Height); }

std::vector<uint8_t> EglFixture::readPixels(int width, int height) {
    // Four bytes per pixel: the fixed 16 x 16 size gives 1024 bytes, bottom row first as GL reads
    // them.
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    // Packing alignment 1 leaves no padding between rows whatever the width, so the buffer size
    // above is exact.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

uint32_t EglFixture::pixel(int x, int y) {
    uint8_t p[4] = {0, 0, 0, 0};
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // Red goes to the top byte: opaque red reads as 0xFF0000FF. The coordinates count from the
    // bottom-left corner.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

GLuint EglFixture::linkProgram(const char* vertex, const char* fragment) {
    GLuint program = gl.CreateProgram();
    const std::pair<GLenum, const char*> stages[] = {{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}};
    for (const auto& stage : stages) {
        GLuint shader = gl.CreateShader(stage.first);
        gl.ShaderSource(shader, 1, &stage.second, nullptr);
        gl.CompileShader(shader);
        GLint ok = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        // EXPECT rather than ASSERT, so the program is still linked and returned; the message
        // prints the stage's source.
        EXPECT_TRUE(ok) << stage.second;
        gl.AttachShader(program, shader);
        // The attached shader stays in use until the program is deleted, so deleting it here
        // leaves only the program for the caller to free.
        gl.DeleteShader(shader);
    }
    // Attribute bindings take effect at link time, so this must precede LinkProgram.
    gl.BindAttribLocation(program, 0, "a_vertex");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_TRUE(linked);
    return program;
}

GLuint EglFixture::makeFlatProgram() {
    // The same environment test as SetUp, so the GLSL dialect matches the context: 120 for legacy,
    // 150 for core.
    if (profile() == HeadlessGLContext::LegacyProfile)
        return linkProgram(
            "#version 120\nattribute vec2 a_vertex;\n"
            "void main() { gl_Position = vec4(a_vertex, 0.0, 1.0); }\n",
            "#version 120\nuniform vec4 u_color;\nvoid main() { gl_FragColor = u_color; }\n");
    return linkProgram("#version 150\nin vec2 a_vertex;\nvoid main() { gl_Position = vec4(a_vertex, 0.0, 1.0); }\n",
                       "#version 150\nuniform vec4 u_color;\nout vec4 fragColor;\n"
                       "void main() { fragColor = u_color; }\n");
}

}  // namespace kvtest
