// The main package's layout demo on real Mesa contexts: its two
// QuadGraphics and its LayoutManager read from the package's documents and
// drawn by the graphics engine into a 1280 x 720 framebuffer (one layout
// unit is 1280 pixels, one point one pixel). The panel of one object hangs below the title bar
// of the other, and the panel's frame opens into a notch around the start
// button.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "Logic/LogicEngine.h"
#include "ScriptedText.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/LayoutManager.h"
#include "graphics/RenderInfo.h"

namespace {

const int kWidth = 1280;
const int kHeight = 720;

class LayoutDemo : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(kWidth, kHeight);
        for (const char* f : {"shaders/quad_tex.vert", "shaders/quad_tex.frag", "shaders/tex_op.vert",
                              "shaders/tex_op.frag", "shaders/color_op.vert", "shaders/color_op.frag",
                              "shaders/quad_image.vert", "shaders/quad_text_clip.frag", "textures/ui/menu.xml"})
            system.addMain(f);
        // The atlas names its image with the mount the atlas came from.
        system.add("test:textures/ui/menu.png", kvtest::mainPackageFile("textures/ui/menu.png"));
        system.registerService(String("coretext"), &kvtest::makeScriptedTextService);
        kvtest::textScript() = kvtest::TextServiceScript();
        engine.reset(new GraphicsEngine(&system, context.get(), ""));
        engine->setClearColor(true, 0, 0, 0, 1);
        logic.reset(new LogicEngine(&system, "world"));
        info.setGLContext(context.get());
        info.setScreen(kWidth, kHeight, 1.0f);
    }
    void TearDown() override {
        manager.reset();
        objects.clear();
        logic.reset();
        engine.reset();
        kvtest::GLContextFixture::TearDown();
    }

    void loadGraphics() {
        graphicsText = kvtest::mainPackageFile("scenes/layout_demo.xml");
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(graphicsText.data()), graphicsText.size(), nullptr,
                              engine->variables());
        ASSERT_TRUE(v.enter("Graphics"));
        ASSERT_TRUE(v.enterFirstChild());
        while (v.next()) {
            objects.emplace_back(new QuadGraphics());
            ASSERT_EQ(objects.back()->initialize(&system, context.get(), engine.get(), v, false), 0);
        }
        v.leave();
    }
    void loadManager() {
        logicText = kvtest::mainPackageFile("scenes/layout_demo_logic.xml");
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(logicText.data()), logicText.size(), nullptr, nullptr);
        ASSERT_TRUE(v.enter("Logic"));
        ASSERT_TRUE(v.enter("LayoutManager"));
        manager.reset(new LayoutManager());
        ASSERT_EQ(manager->deSerialize(&system, engine.get(), logic.get(), v, false), 0);
    }
    void frame() {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    }
    // The pixel at (x, y) from the top-left corner, 0xRRGGBBAA.
    uint32_t at(int x, int y) {
        uint8_t p[4] = {0, 0, 0, 0};
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    static bool black(uint32_t c) { return (c >> 8) == 0; }
    // The frame's light rim (200, 210, 235).
    static bool rim(uint32_t c) { return (c >> 24) > 150 && ((c >> 8) & 0xff) > 180; }
    // Neither black nor rim: the panel, the bar or a button.
    static bool filled(uint32_t c) { return !black(c) && !rim(c); }
    QuadGraphics::Quad& quad(const char* object, const char* name) {
        for (auto& o : objects)
            if (o->name == object)
                for (RefPtr<QuadGraphics::Quad>& q : o->quads)
                    if (q->name == name) return *q;
        ADD_FAILURE() << object << "/" << name;
        return *objects[0]->quads[0];
    }
    // A rectangle in pixels, rounded.
    std::string pixels(const char* object, const char* name) {
        const Rect& r = quad(object, name).layoutResult.rect;
        char text[80];
        std::snprintf(text, sizeof text, "%.0f %.0f %.0f %.0f", double(r.position.x * kWidth),
                      double(r.position.y * kWidth), double(r.size.x * kWidth), double(r.size.y * kWidth));
        return text;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<LayoutManager> manager;
    std::vector<std::unique_ptr<QuadGraphics>> objects;
    std::string graphicsText, logicText;
    RenderInfo info;
};

TEST_F(LayoutDemo, PanelHangsBelowTheOtherObjectsBar) {
    loadGraphics();
    loadManager();
    frame();
    EXPECT_EQ(pixels("DemoTitle", "titleBar"), "77 43 1126 86");
    EXPECT_EQ(pixels("DemoPanel", "panel"), "77 202 538 432");
    // The bar, the black gap between the bar's frame and the panel's, the
    // panel, and the black left of the panel's frame.
    EXPECT_TRUE(filled(at(300, 60))) << std::hex << at(300, 60);
    EXPECT_TRUE(black(at(300, 165))) << std::hex << at(300, 165);
    EXPECT_TRUE(filled(at(300, 300))) << std::hex << at(300, 300);
    EXPECT_TRUE(filled(at(80, 300))) << std::hex << at(80, 300);
    EXPECT_TRUE(black(at(60, 300))) << std::hex << at(60, 300);
}

TEST_F(LayoutDemo, NotchedFrameOpensAroundTheButton) {
    loadGraphics();
    loadManager();
    frame();
    EXPECT_EQ(pixels("DemoPanel", "start"), "614 259 166 62");
    // The frame's right column: rim above the notch and below it, the
    // button where the column stops.
    EXPECT_TRUE(rim(at(621, 230))) << std::hex << at(621, 230);
    EXPECT_TRUE(rim(at(621, 400))) << std::hex << at(621, 400);
    EXPECT_FALSE(rim(at(621, 290))) << std::hex << at(621, 290);
    EXPECT_TRUE(filled(at(700, 290))) << std::hex << at(700, 290);
    // The rails along the button's top and bottom, out to its far edge.
    EXPECT_TRUE(rim(at(700, 252))) << std::hex << at(700, 252);
    EXPECT_TRUE(rim(at(700, 328))) << std::hex << at(700, 328);
    EXPECT_TRUE(black(at(795, 252))) << std::hex << at(795, 252);
}

TEST_F(LayoutDemo, WithoutTheManagerThePanelHasNothingToHangFrom) {
    loadGraphics();
    frame();
    EXPECT_EQ(pixels("DemoPanel", "panel"), "0 72 538 432");
}

}  // namespace
