// The menu's moving parts on real Mesa contexts: a QuadGraphics drawn with
// the package's "outline_reveal" program, its notched sprite-only border
// traced by an OutlineAnimation and its panel slid in by an Animation, both
// on a real logic engine. A 128 x 96 framebuffer: one layout unit is 128
// pixels. Frames are saved for a person below the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "FrameForAPerson.h"
#include "GLTestSystem.h"
#include "Logic/LogicEngine.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/PNGEncoder.h"
#include "ui/Animation.h"
#include "ui/OutlineAnimation.h"

namespace {

const int kWidth = 128;
const int kHeight = 96;

std::string quoted(std::string xml) {
    std::replace(xml.begin(), xml.end(), '\'', '"');
    return xml;
}

// An 8 x 8 white cell, a blue one and a red one side by side.
std::string atlasPng() {
    const uint32_t cells[3] = {0xffffffffu, 0x2040c0ffu, 0xff2020ffu};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            for (int shift = 24; shift >= 0; shift -= 8) pixels.push_back(uint8_t(cells[x / 8] >> shift));
    Vector<uint8_t> bytes;
    encodePNG(24, 8, pixels.data(), bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Every frame and notch piece white, the fill blue, the notch's anchor red.
std::string atlasXml() {
    std::string xml = "<TextureAtlas imagePath='o.png'>";
    for (const char* piece : {"tl", "top", "tr", "right", "br", "bottom", "bl", "left"}) {
        xml += std::string("<s n='p_") + piece + ".png' x='0' y='0' w='8' h='8'/>";
        xml += std::string("<s n='n_") + piece + ".png' x='0' y='0' w='8' h='8'/>";
    }
    xml += "<s n='p_mid.png' x='8' y='0' w='8' h='8'/><s n='a.png' x='16' y='0' w='8' h='8'/></TextureAtlas>";
    return quoted(xml);
}

class OutlineTrace : public kvtest::EglFixture {
protected:
    void SetUp() override {
        kvtest::EglFixture::SetUp();
        if (HasFatalFailure()) return;
        resizeFramebuffer(kWidth, kHeight);
        context = new GLStateImpl(true);
        context->setShaderPath(String("shaders/"));
        context->setTexturePath(String("textures/"));
        system.pushPackage("main");
        for (const char* f : {"outline_reveal.vert", "outline_reveal.frag", "color_op.vert", "color_op.frag"})
            system.addMain((std::string("shaders/") + f).c_str());
        system.add("test:textures/ui/o.png", atlasPng());
        system.add("textures/ui/o.xml", atlasXml());
        engine = new GraphicsEngine(&system, context, "");
        engine->setClearColor(true, 0, 0, 0, 1);
        info.setGLContext(context);
        info.setScreen(kWidth, kHeight, 1.0f);
        logic.reset(new LogicEngine(&system, "ui"));

        // The panel 64 x 48 pixels at (32, 26); the frame 8 pixels around
        // it, the notch reaching out to the anchor left of its middle.
        std::string xml = quoted(
            "<QuadGraphics name='outlines' opacity='1' textureAtlas='ui/o.xml' shaderNames='outline_reveal'>"
            "<Quad name='panel' placeholder='1' opacity='0' sprite='p_mid' halign='Left' valign='Top' "
            "offsetUnit='minSide' offsetX='0.25' offsetY='0.2' width='0.5' height='0.5'/>"
            "<Quad name='anchor' sprite='a' halign='LeftOf:panel' valign='CenterIn:panel' offsetUnit='pixels' "
            "offsetX='8' width='0.0625'/>"
            "<Border name='f' target='panel' prefix='p_' outlet='left:anchor:n_:0'/></QuadGraphics>");
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, engine->variables());
        ASSERT_TRUE(v.enter("QuadGraphics"));
        quads.reset(new QuadGraphics());
        ASSERT_EQ(quads->initialize(&system, context, engine, v, false), 0);
    }
    void TearDown() override {
        objects.clear();
        logic.reset();
        if (quads) engine->removeGraphics(quads.get());
        quads.reset();
        delete engine;
        delete context;
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
        kvtest::EglFixture::TearDown();
    }

    template <class T>
    T* load(const char* xml, const char* element) {
        std::string text = quoted(xml);
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, nullptr);
        EXPECT_TRUE(v.enter(element));
        T* object = new T();
        EXPECT_EQ(
            static_cast<LogicBase*>(object)->deSerialize(&system, nullptr, engine, nullptr, logic.get(), v, false), 0);
        objects.emplace_back(object);
        return object;
    }
    void post(const char* name) {
        logic->getMessageBoard()->post(String(name));
        logic->update(true, 0.0f);
    }
    // One update of dt, then a frame.
    void step(float dt) {
        logic->update(true, dt);
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
    }
    // The pixel at (x, y) from the top-left corner, 0xRRGGBBAA.
    uint32_t at(int x, int y) { return pixel(x, kHeight - 1 - y); }
    void save(const std::string& name) {
        kvtest::saveFrameForAPerson("OutlineTrace_" + name, kWidth, kHeight, readPixels(kWidth, kHeight));
    }
    float fx(const char* piece) {
        for (RefPtr<QuadGraphics::Quad>& q : quads->quads)
            if (q->name == piece) return q->fxValue;
        ADD_FAILURE() << "no piece " << piece;
        return -1.0f;
    }

    kvtest::GLTestSystem system;
    GLStateImpl* context = nullptr;
    GraphicsEngine* engine = nullptr;
    RenderInfo info;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<QuadGraphics> quads;
    std::vector<std::unique_ptr<LogicBase>> objects;
};

bool lit(uint32_t rgba) { return (rgba >> 24) > 0xc0 && ((rgba >> 16) & 0xff) > 0xc0 && ((rgba >> 8) & 0xff) > 0xc0; }

// The border is hidden until traced; halfway through a run the pieces the
// pen passed are lit and those ahead of it are not; at the end all are.
TEST_F(OutlineTrace, TracedPiecesAreLitUntracedAreNot) {
    load<OutlineAnimation>(
        "<OutlineAnimation segmentPrefix='outlines:f_' duration='1' lineOffset='0.5' "
        "rxShow='show'/>",
        "OutlineAnimation");
    step(0.0f);
    const int topX = 64, topY = 22, bottomY = 78, rightX = 100, rightY = 40;
    EXPECT_FALSE(lit(at(topX, topY)));
    EXPECT_EQ(at(64, 50) >> 8, 0x2040c0u) << "the fill is not traced";
    post("show");
    int updates = 0;
    while (fx("f_top") > 0.0f && updates++ < 120) step(1.0f / 60.0f);
    ASSERT_EQ(fx("f_top"), 0.0f);
    EXPECT_EQ(fx("f_bottom"), 1.0f);
    save("half");
    EXPECT_TRUE(lit(at(topX, topY)));
    EXPECT_FALSE(lit(at(topX, bottomY)));
    EXPECT_FALSE(lit(at(rightX, rightY)));
    for (int i = 0; i < 90; ++i) step(1.0f / 60.0f);
    save("whole");
    EXPECT_TRUE(lit(at(topX, bottomY)));
    EXPECT_TRUE(lit(at(rightX, rightY)));
}

// A page transition: the panel slides in from the right edge while its
// object fades in.
TEST_F(OutlineTrace, PageTransitionSlidesAndFades) {
    load<Animation>(
        "<Animation event='in' duration='1' ease='linear'><Anim target='outlines:panel' "
        "attribute='offsetX' from='1' to='0.25'/><Anim target='outlines' attribute='opacity' from='0.5' "
        "to='1'/></Animation>",
        "Animation");
    post("in");
    step(0.0f);
    step(0.5f);
    save("sliding");
    // The panel stands at x 80..144: its fill at half opacity and above,
    // nothing yet where it will end.
    uint32_t fill = at(100, 50);
    EXPECT_GT((fill >> 8) & 0xff, 0x30u);
    EXPECT_LT((fill >> 8) & 0xff, 0xc0u);
    EXPECT_EQ(at(50, 50), 0x000000ffu);
    step(0.6f);
    save("arrived");
    EXPECT_EQ(at(50, 50) >> 8, 0x2040c0u);
}

}  // namespace
