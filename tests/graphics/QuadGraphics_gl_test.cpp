// Screen quads on real Mesa contexts, drawn by the graphics engine's screen
// list with the main package's quad shaders into a 64 x 48 framebuffer (one
// layout unit is 64 pixels): colours, opacity, blend factors and layer
// order, atlas sprites, the checkerboard of a missing texture, the border
// frame, and text in alpha and RGBA textures.
#include "graphics/QuadGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "GLTestSystem.h"
#include "ScriptedText.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "system/PNGEncoder.h"

namespace {

const int kWidth = 64;
const int kHeight = 48;

std::string quoted(std::string xml) {
    std::replace(xml.begin(), xml.end(), '\'', '"');
    return xml;
}

// A PNG of columns of colours (0xRRGGBBAA), each cellWidth pixels wide and
// height pixels high.
std::string columnsPng(const std::vector<uint32_t>& colours, int cellWidth, int height) {
    int width = int(colours.size()) * cellWidth;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colours[size_t(x / cellWidth)];
            for (int shift = 24; shift >= 0; shift -= 8) pixels.push_back(uint8_t(c >> shift));
        }
    }
    Vector<uint8_t> bytes;
    encodePNG(width, height, pixels.data(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

bool near(uint32_t a, uint32_t b) {
    for (int shift = 8; shift < 32; shift += 8) {
        int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d > 3 || d < -3) return false;
    }
    return true;
}

class QuadsOnContext : public kvtest::EglFixture {
protected:
    void SetUp() override {
        kvtest::EglFixture::SetUp();
        if (HasFatalFailure()) return;
        // A larger framebuffer than the fixture's, so that rectangles of a
        // few pixels can be told apart.
        resizeFramebuffer(kWidth, kHeight);

        context = new GLStateImpl(true);
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        system.pushPackage("main");
        for (const char* f : {"quad_tex.vert", "quad_tex.frag", "tex_op.vert", "tex_op.frag", "color_op.vert",
                              "color_op.frag", "quad_image.vert", "quad_image.frag", "quad_text.frag"}) {
            std::string path = std::string("shaders/") + f;
            system.addMain(path.c_str());
        }
        system.registerService(String("coretext"), &kvtest::makeScriptedTextService);
        kvtest::textScript() = kvtest::TextServiceScript();
        engine = new GraphicsEngine(&system, context, "");
        engine->setClearColor(true, 0, 0, 0, 1);
        info.setGLContext(context);
        info.setScreen(kWidth, kHeight, 1.0f);
    }
    void TearDown() override {
        objects.clear();
        delete engine;
        delete context;
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        kvtest::EglFixture::TearDown();
    }

    QuadGraphics* load(const std::string& xml) {
        objects.emplace_back(new QuadGraphics());
        QuadGraphics* q = objects.back().get();
        std::string text = quoted(xml);
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, engine->variables());
        EXPECT_TRUE(v.enter("QuadGraphics"));
        EXPECT_EQ(q->initialize(&system, context, engine, v, false), 0);
        return q;
    }

    void frame() {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    }

    // The pixel at (x, y) counted from the top-left corner, 0xRRGGBBAA.
    uint32_t at(int x, int y) { return pixel(x, kHeight - 1 - y); }

    struct Probe {
        const char* what;
        int x, y;
        uint32_t colour;
    };
    void expectPixels(const std::vector<Probe>& probes) {
        for (const Probe& p : probes) {
            uint32_t got = at(p.x, p.y);
            EXPECT_TRUE(near(got, p.colour))
                << p.what << " at " << p.x << "," << p.y << ": " << hex(got) << " expected " << hex(p.colour);
        }
    }

    kvtest::GLTestSystem system;
    GLStateImpl* context = nullptr;
    GraphicsEngine* engine = nullptr;
    RenderInfo info;
    std::vector<std::unique_ptr<QuadGraphics>> objects;
};

// Pixel rectangles below: a quad at x, y (layout units) of width w covers
// the pixels from 64x to 64(x + w), rows likewise from the top.
TEST_F(QuadsOnContext, ColoursOpacityBlendFactorsAndLayerOrder) {
    // Added first, drawn last: its layer is higher.
    load(
        "<QuadGraphics name='front' layer='2'>"
        "<Quad name='half' color='#FF00FF00' opacity='0.5' halign='Left' valign='Top' offsetX='0.125' "
        "width='0.25' aspect='0.5'/>"
        "<Quad name='add' color='#FFFF0000' blendsrc='one' blenddst='one' halign='Left' valign='Below:half' "
        "offsetX='0.5' width='0.25' aspect='0.5'/></QuadGraphics>");
    QuadGraphics* back = load(
        "<QuadGraphics name='back' layer='1'><Quad name='sky' color='#0000FF' width='1' height='1'/>"
        "</QuadGraphics>");
    frame();
    expectPixels({
        {"green at half opacity over blue", 16, 4, 0x008080ffu},
        {"added red", 40, 12, 0xff00ffffu},
        {"blue elsewhere", 60, 40, 0x0000ffffu},
        {"the added quad sits below the half one", 40, 4, 0x0000ffffu},
    });
    // The back object's opacity reaches every quad; hidden objects draw nothing.
    back->opacity = 0.5f;
    back->opacityChanged = true;
    objects[0]->visible = false;
    frame();
    expectPixels({{"blue at half opacity", 16, 4, 0x000080ffu}});
}

TEST_F(QuadsOnContext, AtlasSpritesTexturesAndTheMissingTextureCheckerboard) {
    // The atlas names its image with the mount the atlas came from.
    system.add("test:textures/ui/pair.png", columnsPng({0xff0000ffu, 0x00ff00ffu}, 4, 4));
    system.add("textures/ui/pair.xml",
               quoted("<TextureAtlas imagePath='pair.png'><s n='left.png' x='0' y='0' w='4' h='4'/>"
                      "<s n='right.png' x='4' y='0' w='4' h='4'/></TextureAtlas>"));
    system.add("textures/stripes.png", columnsPng({0xffff00ffu, 0x00ffffffu}, 8, 8));
    QuadGraphics* q = load(
        "<QuadGraphics name='ui' textureAtlas='ui/pair.xml'>"
        "<Quad name='left' halign='Left' valign='Top' width='0.25'/>"
        "<Quad name='right' halign='Left' valign='Top' offsetX='0.25' width='0.25'/>"
        "<Quad name='stripes' texture='stripes.png' texX='8' texWidth='8' halign='Left' valign='Top' offsetX='0.5' "
        "width='0.25'/>"
        "<Quad name='gone' texture='missing.png' halign='Right' valign='Bottom' width='0.25' height='0.25'/>"
        "</QuadGraphics>");
    EXPECT_TRUE(q->allOpaque);
    frame();
    expectPixels({
        {"left sprite", 8, 8, 0xff0000ffu},
        {"right sprite", 24, 8, 0x00ff00ffu},
        {"right half of the stripes texture", 40, 4, 0x00ffffffu},
        {"nothing below the sprites", 8, 20, 0x000000ffu},
    });
    // The 64 x 64 checkerboard: blue and green, never red, never empty.
    uint32_t checker = at(56, 44);
    EXPECT_EQ(checker >> 24, 0u) << hex(checker);
    EXPECT_NE(checker & 0x00ffff00u, 0u) << hex(checker);
}

TEST_F(QuadsOnContext, BorderFrameSurroundsEachUntexturedQuad) {
    // Frame thickness 0.125 of the quad's width on every side.
    load(
        "<QuadGraphics name='frame'><Quad name='box' border='0.125' color='#FFFFFF' halign='Left' valign='Top' "
        "offsetUnit='minSide' offsetX='0.25' offsetY='0.125' width='0.5' aspect='0.5'/></QuadGraphics>");
    frame();
    // The box covers x 16..48 and y 8..24; the frame 4 pixels around it.
    expectPixels({
        {"left band", 14, 16, 0xffffffffu},
        {"right band", 50, 16, 0xffffffffu},
        {"top band", 32, 6, 0xffffffffu},
        {"bottom band", 32, 26, 0xffffffffu},
        {"inside is left open", 32, 16, 0x000000ffu},
        {"outside the frame", 10, 16, 0x000000ffu},
    });
}

TEST_F(QuadsOnContext, TextTakesItsColourInAlphaOrRgbaTextures) {
    kvtest::textScript().width = 16;
    kvtest::textScript().height = 8;
    QuadGraphics* q = load(
        "<QuadGraphics name='hud' shaderNames='quad_tex|quad_text'>"
        "<Quad name='label' text='Score' font='Sans' color='#FFFF8000' halign='Left' valign='Top' "
        "offsetX='0.25' offsetY='0.125'/></QuadGraphics>");
    frame();
    const QuadGraphics::Quad& label = *q->quads[0];
    ASSERT_TRUE(label.texture);
    // Legacy contexts keep coverage in GL_ALPHA; a core profile has none.
    const bool core = context->capabilities().coreProfile;
    EXPECT_EQ(label.texture->pixelFormat, GLenum(core ? GL_RGBA : GL_ALPHA));
    EXPECT_EQ(label.texture->width, 16);
    // 16 x 8 points at scale 1 on a 64-pixel screen: x 16..32, y 8..16.
    expectPixels({
        {"text", 24, 12, 0xff8000ffu},
        {"beside the text", 40, 12, 0x000000ffu},
    });
}

// The image program pair of the main package: a quad cut to the rectangle
// of another quad (u_screenClip) and a quad whose texture is turned by
// 180 degrees (u_texMatrix).
TEST_F(QuadsOnContext, ImagePairClipsToAnOutletAndTurnsTheTexture) {
    system.add("textures/pair.png", columnsPng({0xff0000ffu, 0x00ff00ffu}, 4, 4));
    QuadGraphics* q = load(
        "<QuadGraphics name='images' shaderNames='quad_image quad_image'>"
        "<Quad name='window' color='#FF000000' halign='Left' valign='Top' offsetX='0.25' width='0.25' aspect='1'/>"
        "<Quad name='clipped' texture='pair.png' clippedBy='window' halign='Left' valign='Top' width='0.75'/>"
        "<Quad name='turned' texture='pair.png' texRot='180' halign='Left' valign='Top' offsetUnit='minSide' "
        "offsetY='0.5' width='0.25'/></QuadGraphics>");
    ASSERT_TRUE(q->quadTexProgram.u_screenClip.isValid());
    frame();
    // The clipped quad spans x 0..48 and y 0..24, red then green; only the
    // window (x 16..32, y 0..16) shows it.
    expectPixels({
        {"red inside the window", 17, 8, 0xff0000ffu},
        {"green inside the window", 28, 8, 0x00ff00ffu},
        {"cut left of the window", 8, 8, 0x000000ffu},
        {"cut right of the window", 40, 8, 0x000000ffu},
        {"cut below the window", 20, 20, 0x000000ffu},
        {"turned: green on the left", 4, 36, 0x00ff00ffu},
        {"turned: red on the right", 12, 36, 0xff0000ffu},
    });
}

}  // namespace
