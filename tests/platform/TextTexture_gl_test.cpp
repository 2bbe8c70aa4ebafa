// Text drawn by the host into GL textures, read back: the texture text path
// through the renderer service and through the System's own drawing, and
// one line drawn into part of a texture.
#include <gtest/gtest.h>

#include <vector>

#include "EglFixture.h"
#include "TextTestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"

using kvtest::inkOf;

namespace {

// Each test gets an EGL context, a GLStateImpl on it and the main package's fonts loaded into sys;
// textTexture makes the one texture a test draws into.
class TextTexture : public kvtest::EglFixture {
protected:
    void SetUp() override {
        kvtest::EglFixture::SetUp();
        // Without a context from the base fixture, nothing below may touch GL.
        if (HasFatalFailure()) return;
        context = new GLStateImpl(true);
        kvtest::loadMainFonts(sys, KV_MAIN_PACKAGE);
        // A core profile has no alpha textures, so one-channel text is read back as GL_RED there
        // and as GL_ALPHA otherwise.
        core = context->getCapabilities().coreProfile;
    }
    void TearDown() override {
        // The texture was made on this context, so it is released while the context still exists.
        texture = RefPtr<Texture>();
        delete context;
        kvtest::EglFixture::TearDown();
    }
    Texture* textTexture(GLenum format) {
        texture = RefPtr<Texture>(new Texture(context, GL_TEXTURE_2D));
        // With the system set, the texture can draw its text through the System's own drawing.
        texture->system = &sys;
        texture->pixelFormat = format;
        return texture.get();
    }
    // The bound texture's level 0, one channel or RGBA.
    std::vector<uint8_t> read(GLenum format, int w, int h) {
        // Filled with 0xEE so any byte GetTexImage leaves unwritten fails the comparison instead
        // of passing as zero coverage.
        std::vector<uint8_t> out(size_t(w) * size_t(h) * (format == GL_RGBA ? 4 : 1), 0xEE);
        // Rows are packed with no padding to fit the tightly sized buffer; a one-channel row 21
        // wide would otherwise be padded to 24 bytes.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.GetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
    // The reference: the renderer's own coverage, one byte per pixel, drawn on the CPU.
    std::vector<uint8_t> cpuAlpha(const char* text, const TextRequest& q) {
        RefPtr<RenderedText> image = sys.textRenderer()->renderText(text, q);
        std::vector<uint8_t> out(size_t(image->width()) * size_t(image->height()));
        image->drawAlpha(out.data());
        return out;
    }

    LinuxSystem sys;
    GLStateImpl* context = nullptr;
    RefPtr<Texture> texture;
    bool core = false;
};

TEST_F(TextTexture, AlphaTextReadsBackAsTheRenderersCoverage) {
    const char* text = "<t>Score <b>1234</b></t>";
    TextRequest q;
    q.fontName = "SourceSansPro-Regular";
    q.size = 18;
    std::vector<uint8_t> expected = cpuAlpha(text, q);
    // Through the service (a font name) and through the System (none).
    for (const char* font : {"SourceSansPro-Regular", ""}) {
        SCOPED_TRACE(font);
        Texture* t = textTexture(GL_ALPHA);
        int w = 0, h = 0;
        t->renderText(text, font, 18, 0xffffffffu, nullptr, 1.0f, 0, false, &w, &h, -1, -1);
        ASSERT_GT(w, 20);
        ASSERT_GT(h, 10);
        EXPECT_EQ(t->width, w);
        std::vector<uint8_t> got = read(core ? GL_RED : GL_ALPHA, w, h);
        // The texture must hold exactly the renderer's coverage, byte for byte.
        EXPECT_EQ(got, expected);
    }
}

TEST_F(TextTexture, RgbaTextIsPremultiplied) {
    Texture* t = textTexture(GL_RGBA);
    int w = 0, h = 0;
    const float offsets[2] = {0, 0};
    t->renderText("Red", "", 24, 0x80FF0000u, offsets, 1.0f, 0, false, &w, &h, -1, -1);
    std::vector<uint8_t> px = read(GL_RGBA, w, h);
    int maxA = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        maxA = std::max(maxA, int(px[i + 3]));
        // Premultiplied red never exceeds alpha; the 1 allows for rounding.
        ASSERT_LE(px[i], px[i + 3] + 1);
        ASSERT_EQ(px[i + 1], 0);
    }
    // The colour's top byte is 0x80, so full coverage should give an alpha near 128.
    EXPECT_NEAR(maxA, 128, 2);
}

TEST_F(TextTexture, StringDrawnIntoPartOfATexture) {
    Texture* t = textTexture(GL_RGBA);
    t->bind(GL_TEXTURE0);
    // All zero, so only the drawn string leaves alpha behind.
    std::vector<uint8_t> zero(128 * 64 * 4, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 128, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    int w = 0, h = 0;
    // Drawn at x 10, y 8 with a width of 40, so the ink must stay within x 10 to 49 and below row
    // 8.
    sys.drawStringToTexture("Hi there", "SourceSansPro-Regular", 20, 0xFFFFFFFFu, 10, 8, 40, 100, &w, &h);
    EXPECT_EQ(w, 40);
    EXPECT_GT(h, 15);
    // Channel 3 is alpha, where the string's coverage ends up.
    kvtest::Ink ink = inkOf(read(GL_RGBA, 128, 64).data(), 128, 64, 4, 3);
    ASSERT_FALSE(ink.empty());
    EXPECT_GE(ink.minX, 10);
    EXPECT_LT(ink.maxX, 50);
    EXPECT_GE(ink.minY, 8);
    EXPECT_LT(ink.maxY, 8 + h);
}

}  // namespace
