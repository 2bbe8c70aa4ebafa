// Text quads drawn with the host's text renderer: a graphics document laid
// out and drawn through a Linux system that has loaded the main package's
// faces the way the benchmark does, its pixels read back. The text must
// land inside the solved rectangle of its quad, in the quad's colour, and
// look like a string of several glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "TextTestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

const int kWidth = 160;
const int kHeight = 96;

class QuadText : public kvtest::EglFixture {
protected:
    void SetUp() override {
        kvtest::EglFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(kWidth, kHeight);

        // The quad shaders from the package mounted as "main", the faces
        // from the same package mounted as "common".
        sys.addResourcePackage("main", KV_MAIN_PACKAGE);
        sys.pushPackage("main");
        kvtest::loadMainFonts(sys, KV_MAIN_PACKAGE);
        glState = new GLStateImpl(true);
        glState->setShaderPath(String("shaders/"));
        engine = new GraphicsEngine(&sys, glState, "");
        engine->setClearColor(true, 0, 0, 0, 1);
        info.setGLContext(glState);
        info.setScreen(kWidth, kHeight, 1.0f);
    }
    void TearDown() override {
        object.reset();
        delete engine;
        delete glState;
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        kvtest::EglFixture::TearDown();
    }

    QuadGraphics* load(std::string xml) {
        std::replace(xml.begin(), xml.end(), '\'', '"');
        object.reset(new QuadGraphics());
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, engine->variables());
        EXPECT_TRUE(v.enter("QuadGraphics"));
        EXPECT_EQ(object->initialize(&sys, glState, engine, v, false), 0);
        return object.get();
    }

    // The frame, RGBA bytes, top row first.
    std::vector<uint8_t> frame() {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        std::vector<uint8_t> rows = readPixels(kWidth, kHeight);
        std::vector<uint8_t> top(rows.size());
        const size_t row = size_t(kWidth) * 4;
        for (int y = 0; y < kHeight; ++y) std::copy_n(&rows[size_t(kHeight - 1 - y) * row], row, &top[size_t(y) * row]);
        return top;
    }

    LinuxSystem sys;
    GLStateImpl* glState = nullptr;
    GraphicsEngine* engine = nullptr;
    RenderInfo info;
    std::unique_ptr<QuadGraphics> object;
};

// Columns holding strong ink, counted as runs: one glyph or more each.
int inkedColumnRuns(const std::vector<uint8_t>& px, int channel, const kvtest::Ink& ink) {
    int runs = 0;
    bool previous = false;
    for (int x = ink.minX; x <= ink.maxX; ++x) {
        bool any = false;
        for (int y = ink.minY; y <= ink.maxY && !any; ++y)
            any = px[(size_t(y) * kWidth + size_t(x)) * 4 + size_t(channel)] > 128;
        if (any && !previous) ++runs;
        previous = any;
    }
    return runs;
}

TEST_F(QuadText, RealStringsStayInsideTheirQuads) {
    // One label sized from its height (the automatic font size), one with
    // a font size, in the red and the green channel.
    QuadGraphics* q = load(
        "<QuadGraphics name='labels' shaderNames='quad_tex|quad_text'>"
        "<Quad name='title' text='Koruvant' font='SourceSansPro-Bold' color='#FFFF0000' halign='Center' "
        "valign='Top' offsetY='0.05' height='0.3'/>"
        "<Quad name='note' text='Hello world' font='SourceSansPro-Regular' fontSize='14' color='#FF00FF00' "
        "halign='Left' valign='Bottom' offsetX='0.05' offsetY='0.05'/></QuadGraphics>");
    std::vector<uint8_t> px = frame();
    const bool core = glState->capabilities().coreProfile;
    const struct {
        const char* name;
        int channel;
        int minRuns;
    } cases[] = {{"title", 0, 6}, {"note", 1, 8}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QuadGraphics::Quad& quad = *q->quads[i];
        ASSERT_TRUE(quad.texture);
        EXPECT_EQ(quad.texture->pixelFormat, GLenum(core ? GL_RGBA : GL_ALPHA));
        const Rect& r = quad.layoutResult.rect;
        const float left = r.position.x * kWidth, top = r.position.y * kWidth;
        const float right = left + r.size.x * kWidth, bottom = top + r.size.y * kWidth;
        ASSERT_GT(r.size.x * kWidth, 20.0f);

        kvtest::Ink ink = kvtest::inkOf(px.data(), kWidth, kHeight, 4, cases[i].channel);
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.minX, int(left) - 1);
        EXPECT_LE(ink.maxX, int(right) + 1);
        EXPECT_GE(ink.minY, int(top) - 1);
        EXPECT_LE(ink.maxY, int(bottom) + 1);
        // The string fills most of its quad's width and is made of glyphs
        // with gaps between them, not one block.
        EXPECT_GT(ink.width(), int((right - left) * 0.6f));
        EXPECT_GT(ink.height(), int((bottom - top) * 0.3f));
        EXPECT_GE(inkedColumnRuns(px, cases[i].channel, ink), cases[i].minRuns);
        // Full coverage somewhere, in the quad's own colour.
        uint8_t brightest = 0;
        for (size_t p = 0; p < px.size(); p += 4) brightest = std::max(brightest, px[p + size_t(cases[i].channel)]);
        EXPECT_GE(brightest, 240);
    }
    // Neither label's colour mixed into the other's.
    for (size_t p = 0; p < px.size(); p += 4) ASSERT_LT(std::min(px[p], px[p + 1]), 40) << "pixel " << p / 4;
}

}  // namespace
