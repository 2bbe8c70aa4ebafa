#pragma once
// The shared fixture of the tests that need real GL: the host's headless
// surface (a surfaceless EGL context with the GL entry table loaded from it,
// and a small framebuffer object with colour, depth and stencil standing in
// for the screen).
//
// The kind of context follows the test program's environment, so that one
// program runs under every context the registration asks for:
// KV_GL_VARIANT names the variant ("core45", "core32", "legacy21",
// "notess"), whose Mesa overrides (GLVariant.h) the first SetUp of the
// process sets before EGL starts. Overrides set by hand work as well. A
// legacy context is requested when MESA_GL_VERSION_OVERRIDE asks for a
// version below 3.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl/GLDefs.h"
#include "platform/linux/HeadlessSurface.h"

namespace kvtest {

// The GL name of an error code ("GL_INVALID_ENUM"), "unknown" otherwise.
const char* glErrorName(GLenum error);

class EglFixture : public ::testing::Test {
public:
    static const int Width = 16;
    static const int Height = 16;

    // The variant name of this process ("" when run by hand).
    static std::string variant();
    // The profile this process's variant asks for.
    static HeadlessGLContext::Profile profile();

protected:
    void SetUp() override;
    // Fails the test when a GL error is pending, then frees the framebuffer
    // and the context. Fixtures that add GL objects free them first.
    void TearDown() override;

    // Gives the framebuffer's colour and depth buffers a new size and sets
    // the viewport to it; pixel() and readPixels() keep the fixed size.
    void resizeFramebuffer(int width, int height);

    // The colour of one pixel of the framebuffer as 0xRRGGBBAA.
    uint32_t pixel(int x, int y);
    // The whole framebuffer, RGBA bytes, bottom row first.
    std::vector<uint8_t> readPixels();

    // Compiles and links a program with "a_vertex" bound to location 0; a
    // stage that does not compile or a link that fails fails the test.
    GLuint linkProgram(const char* vertex, const char* fragment);
    // A flat colour ("u_color") over 2D positions ("a_vertex"), in the
    // GLSL dialect of this process's context.
    GLuint makeFlatProgram();

    HeadlessSurface surface;
    // The surface's framebuffer.
    GLuint framebuffer = 0;
};

}  // namespace kvtest
