// The HUD's drawing elements on real Mesa contexts, from a test atlas whose
// regions have distinct colours: a picture (rows counted from the top of the
// PNG), a stretched bar with its caps, a nine-patch frame and a text line
// with its band, probed pixel by pixel in a 512 x 384 target.
#include <gtest/gtest.h>

#include <cstdlib>

#include "DashLogo.h"
#include "DashNinePatch.h"
#include "DashPlayer.h"
#include "DashQuad.h"
#include "DashText.h"
#include "DashboardInfoBox.h"
#include "EglFixture.h"
#include "FrameForAPerson.h"
#include "GLTestSystem.h"
#include "GLVariant.h"
#include "HudGLFixture.h"
#include "HudTestSupport.h"
#include "QuadBatch.h"
#include "QuadShader.h"
#include "TestSupport.h"
#include "TransformTrack.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/UniformSet.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

const uint32_t kRed = 0xff0000ffu, kGreen = 0x00ff00ffu, kBlue = 0x0000ffffu, kWhite = 0xffffffffu,
               kYellow = 0xffff00ffu, kMagenta = 0xff00ffffu, kCyan = 0x00ffffffu, kGray = 0x808080ffu,
               kBlack = 0x000000ffu, kNavy = 0x000080ffu;

// 256 x 256: a picture red over green, a bar blue | white | yellow, a nine
// patch with magenta corners, cyan edges and a gray centre.
std::string testAtlas() {
    hudtest::Image a(256, 256);
    a.fill(0, 0, 64, 32, kRed);
    a.fill(0, 32, 64, 32, kGreen);
    a.fill(64, 0, 20, 20, kBlue);
    a.fill(84, 0, 20, 20, kWhite);
    a.fill(104, 0, 20, 20, kYellow);
    a.fill(128, 0, 30, 30, kCyan);
    for (int y : {0, 20})
        for (int x : {128, 148}) a.fill(x, y, 10, 10, kMagenta);
    a.fill(138, 10, 10, 10, kGray);
    return a.png();
}

// An 8 x 7 sheet of 8-pixel cells: 'A' red in its left half, 'B' green,
// '_' white.
std::string testGlyphs() {
    hudtest::Image g(64, 56);
    g.fill(0, 0, 4, 8, kRed);
    g.fill(8, 0, 8, 8, kGreen);
    g.fill(56, 32, 8, 8, kWhite);  // '_', the cursor
    return g.png();
}

class HudDraw : public hudtest::HudGLFixture {
protected:
    void SetUp() override {
        hudtest::HudGLFixture::SetUp();
        if (HasFatalFailure()) return;
        system.add("textures/atlas.png", testAtlas());
        system.add("textures/glyphs.png", testGlyphs());
        system.add("textures/monoalphabet.png", testGlyphs());
        atlas = context->loadTexture(&system, String("atlas.png"), 0x100F11, String());
        shader = RefPtr<QuadShader>(new QuadShader(&system, context, String("dashboard")));
        ASSERT_TRUE(shader->isUsable());
        clear(0, 0, 0);
    }
    void TearDown() override {
        shader.reset();
        atlas.reset();
        hudtest::HudGLFixture::TearDown();
    }
    // The pixel at x, counted from the left, and yTop, counted from the top.
    uint32_t at(int x, int yTop) { return pixel(x, H - 1 - yTop); }

    struct Probe {
        int x, yTop;
        uint32_t colour;
    };
    void expectProbes(std::initializer_list<Probe> probes) {
        for (const Probe& p : probes)
            EXPECT_EQ(at(p.x, p.yTop), p.colour) << std::hex << "at " << std::dec << p.x << ", " << p.yTop;
    }

    // A program set with the names text lines use: glyph programs with
    // texture coordinates, the band program with positions only.
    RefPtr<UniformSet> programSet(const char* name, bool glyphs) {
        RefPtr<UniformSet> set(new UniformSet(&system, context, String(name)));
        set->addMat4UniformByName(String("u_transform"), false).addAttributeByName(String("a_vertex"), false);
        if (glyphs)
            set->addIntUniformByName(String("u_sampler"), false)
                .addVec4UniformByName(String("u_color"), true)
                .addTexCoordAttributeByName(String("a_texcoord"), false);
        return set;
    }

    RefPtr<DashQuad> quad(const char* xml) {
        RefPtr<DashQuad> q(new DashQuad(shader, atlas));
        hudtest::ElementReader r(xml, "DashQuad");
        EXPECT_TRUE(r.entered);
        q->deSerialize(r.visitor, Vec2f(256, 256));
        q->build(info);
        return q;
    }

    RefPtr<Texture> atlas;
    RefPtr<QuadShader> shader;
};

TEST_F(HudDraw, PictureRowsFromTheTopPlacedAndScaled) {
    RefPtr<DashQuad> pic = quad("<DashQuad name='pic' uvOrigin='0 0' uvArea='64 64'/>");
    // 0.215 clip units (55 pixels) square, its top-left corner a quarter of
    // the screen right and down.
    pic->draw(info, Vec2f(0.5f, 0.5f), 1.0f);
    expectProbes({{155, 105, kRed},
                  {155, 140, kGreen},
                  {131, 98, kRed},
                  {180, 148, kGreen},
                  {120, 110, kBlack},
                  {190, 110, kBlack},
                  {155, 90, kBlack},
                  {155, 158, kBlack}});
    // Half the HUD scale pins the top-left corner of the screen.
    clear(0, 0, 0);
    QuadBatch::setHudScale(0.5f);
    pic->draw(info, Vec2f(), 1.0f);
    expectProbes({{10, 5, kRed}, {10, 20, kGreen}, {35, 10, kBlack}, {10, 35, kBlack}});
    // Form 5 stretches about its origin and ignores the HUD scale: twice
    // the size (110 pixels) from clip (-0.5, 0.5).
    clear(0, 0, 0);
    pic->drawScaled(info, Vec2f(2, 2), Vec2f(-0.5f, 0.5f), 1.0f);
    expectProbes({{180, 110, kRed}, {180, 180, kGreen}, {245, 110, kBlack}, {180, 215, kBlack}});
    // Form 1 at 0, 0 with the HUD scale 1 draws the mesh where its clip
    // coordinates say: from the centre of the screen.
    clear(0, 0, 0);
    QuadBatch::setHudScale(1.0f);
    pic->mesh->draw(info, 6, Vec2f(), 1.0f);
    expectProbes({{280, 200, kRed}, {280, 240, kGreen}, {250, 200, kBlack}, {280, 188, kBlack}});
    // Opacity blends over what is there.
    clear(0, 0, 0);
    QuadBatch::setHudScale(1.0f);
    pic->draw(info, Vec2f(), 0.5f);
    uint32_t half = at(20, 10);
    EXPECT_NEAR(int(half >> 24), 128, 2);
    EXPECT_EQ(half & 0x00ffff00u, 0u);
}

// A HUD program may leave out the per-vertex opacity: a batch that carries
// one (six floats a vertex) still draws through it, without a log line or
// a GL error.
TEST_F(HudDraw, ProgramWithoutOpacityAttributeDrawsSixFloatBatches) {
    ASSERT_EQ(shader->aOpacity.location(), -1);
    QuadBatch batch(6);
    ASSERT_TRUE(batch.allocate("test", 4, 6));
    // The whole screen, every corner sampling the red picture.
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int k = 0; k < 4; ++k) {
        const float v[6] = {corners[k][0], corners[k][1], 0, 0.1f, 0.06f, 0.5f};
        for (int f = 0; f < 6; ++f) batch.vertex(k)[f] = v[f];
    }
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (int k = 0; k < 6; ++k) batch.indices[k] = idx[k];
    batch.shader = shader;
    batch.texture = atlas;
    batch.upload(context);
    kvtest::StderrCapture log;
    Mat4f identity;
    identity.identity();
    batch.drawRange(info, 0, 6, identity, 1.0f, nullptr);
    EXPECT_EQ(log.text(), "");
    expectProbes({{10, 10, kRed}, {W - 10, H - 10, kRed}});
}

TEST_F(HudDraw, BarStretchesItsCoreBetweenTheCaps) {
    RefPtr<DashQuad> bar = quad("<DashQuad name='bar' uvOrigin='64 0' uvArea='60 20' uvBarCore='20'/>");
    ASSERT_TRUE(bar->leftCap && bar->rightCap);
    // The core (17.2 pixels a unit) three times as wide from x 128; the caps
    // keep their 17.2 pixels on either side.
    bar->drawBar(info, Vec2f(0.5f, 1.0f), Vec2f(3, 1), 1.0f);
    expectProbes({{119, 200, kBlue},
                  {135, 200, kWhite},
                  {172, 200, kWhite},
                  {188, 200, kYellow},
                  {105, 200, kBlack},
                  {202, 200, kBlack},
                  {150, 188, kBlack},
                  {150, 213, kBlack}});
    // Size 0: the caps touch.
    clear(0, 0, 0);
    bar->drawBar(info, Vec2f(0.5f, 1.0f), Vec2f(0, 1), 1.0f);
    expectProbes({{120, 200, kBlue}, {136, 200, kYellow}, {150, 200, kBlack}});
}

TEST_F(HudDraw, NinePatchKeepsItsCorners) {
    RefPtr<DashNinePatch> frame(new DashNinePatch());
    hudtest::ElementReader r("<DashNinePatch name='frame' uvOrigin='128 0' uvArea='30 30'/>", "DashNinePatch");
    ASSERT_TRUE(r.entered);
    frame->deSerialize(&system, context, nullptr, r.visitor, shader, atlas, Vec2f(256, 256));
    frame->build(info, 0.5f, 0.4f);
    // The bottom-left corner at clip (-0.5, -0.9): pixel 128, 19.2 from the
    // bottom; 128 x 76.8 pixels with corners of 3.6 pixels.
    frame->draw(info, Vec2f(-0.5f, -0.9f), 1.0f);
    struct GLProbe {
        const char* where;
        int x, y;
        uint32_t colour;
    };
    const GLProbe probes[] = {{"bottom-left corner", 129, 20, kMagenta},
                              {"top-right corner", 254, 94, kMagenta},
                              {"bottom edge", 190, 20, kCyan},
                              {"left edge", 129, 57, kCyan},
                              {"right edge", 254, 57, kCyan},
                              {"centre", 192, 57, kGray},
                              {"left of it", 126, 57, kBlack},
                              {"above it", 192, 97, kBlack}};
    for (const GLProbe& p : probes) EXPECT_EQ(pixel(p.x, p.y), p.colour) << p.where;
    // The same size again makes no new mesh.
    frame->build(info, 0.5f, 0.4f);
    EXPECT_EQ(frame->builds, 1);
}

TEST_F(HudDraw, TextLineWithBand) {
    RefPtr<Texture> glyphs = context->loadTexture(&system, String("glyphs.png"), 0x100F11, String());
    RefPtr<UniformSet> text = programSet("DashBoardInfo", true);
    RefPtr<UniformSet> band = programSet("black", false);
    Vec2f grid(8, 7);
    Vec2f viewport(info.aspectFactors()[0], info.aspectFactors()[1]);
    RefPtr<DashText> line(new DashText(glyphs, text, band, String("AB"), &grid, 0.1f, 0.0f, -1, &viewport, context));
    line->build(Vec2f(), 0, true);
    clear(0, 0, 0.5f);
    // Glyphs of 25.6 x 29.3 pixels from clip (-0.5, 0.3) up.
    line->draw(info, Vec4f(1, 1, 1, 1), Vec2f(), Vec2f(-0.5f, 0.3f), false, true);
    expectProbes({{134, 120, kRed},
                  {147, 120, kBlack},
                  {166, 120, kGreen},
                  {185, 120, kNavy},
                  {134, 100, kNavy},
                  {134, 138, kNavy}});
    // The colour multiplies the sheet; with pivot the HUD scale applies.
    clear(0, 0, 0.5f);
    QuadBatch::setHudScale(2.0f);
    line->draw(info, Vec4f(1, 1, 0, 1), Vec2f(), Vec2f(-1.0f, 0.7f), true, false);
    // From the top-left corner: twice 25.6 pixels per glyph, rising from
    // clip y 0.7 (57.6 pixels from the top) scaled about the corner.
    expectProbes({{10, 90, kRed}, {40, 90, kNavy}, {70, 90, kGreen}});
}

// The feature box's rows on this variant's context: icons red where the
// context lacks a feature, green where it offers it, blue where it is used.
TEST_F(HudDraw, InfoBoxRowsShowTheContextsFeatures) {
    HashMap<String, RefPtr<DashQuad>> sprites;
    sprites.set(String("featNA"), quad("<DashQuad uvOrigin='0 0' uvArea='32 32'/>"));
    sprites.set(String("featReady"), quad("<DashQuad uvOrigin='0 32' uvArea='32 32'/>"));
    sprites.set(String("featActive"), quad("<DashQuad uvOrigin='64 0' uvArea='20 20'/>"));
    HashMap<String, RefPtr<DashNinePatch>> patches;

    DashboardInfoBox box;
    hudtest::ElementReader r(
        "<DashboardInfoBox name='DashInfoBox' charsPerSide='8 7'><Feature name='InstancedRendering' title='A'/>"
        "<Feature name='Tessellation' title='A'/><Feature name='MultipleRenderTargets' title='A'/>"
        "</DashboardInfoBox>",
        "DashboardInfoBox");
    ASSERT_EQ(box.initialize(&system, context, nullptr, r.visitor, false), 0);
    const GLCapabilities& caps = context->capabilities();
    if (const kvtest::GLVariantExpectation* e = kvtest::expectedCapabilities(variant())) {
        EXPECT_EQ(caps.vertexArrayObjects, e->vertexArrayObjects);
        EXPECT_EQ(caps.tessellation, e->tessellation);
    }
    const bool offered[4] = {caps.vertexArrayObjects, caps.instancing, caps.tessellation, caps.multipleRenderTargets};
    ASSERT_EQ(box.features.size(), 4u);
    EXPECT_EQ(box.features[0]->useCount, caps.vertexArrayObjects ? 1 : 0);

    box.renderCallback(0, info);
    box.setLayout(Vec2f(), Vec2f(-0.9f, 0.9f), Vec2f(1, 1));
    box.setOpacity(1.0f);
    // Row i's icon hangs from clip (-0.615, 0.9 - 0.112 (i + 1) + 0.0653).
    auto iconPixel = [&](int i) {
        float top = 0.9f - 0.112f * float(i + 1) + 0.028f * 1.75f / 0.75f;
        return pixel(105, int((top + 1) / 2 * H) - 3);
    };
    box.draw(info, sprites, patches);
    for (int i = 0; i < 4; ++i) {
        uint32_t want = !offered[i] ? kRed : i == 0 ? kBlue : kGreen;
        EXPECT_EQ(iconPixel(i), want) << "row " << i;
    }
    // In use a second later: active where offered.
    box.activateFeature(String("InstancedRendering"));
    box.animate(1.0f);
    clear(0, 0, 0);
    box.draw(info, sprites, patches);
    EXPECT_EQ(iconPixel(1), offered[1] ? kBlue : kRed);
    // Transparent: nothing at all, not even the message frame.
    box.showMessage(String("A\nB"));
    box.setOpacity(0.0f);
    clear(0, 0, 0);
    box.draw(info, sprites, patches);
    std::vector<uint8_t> all = readPixels(W, H);
    for (size_t i = 0; i < all.size(); i += 4) ASSERT_EQ(all[i] | all[i + 1] | all[i + 2], 0) << i / 4;
}

// One HUD frame from the main package's own atlas and glyph sheets: each
// element shows where it was laid out, in its colours. Saved as "hud_frame"
// for a person to look at (FrameForAPerson.h).
TEST_F(HudDraw, ComposedFrameForAPerson) {
    for (const char* t : {"textures/dashboard.png", "textures/monoalphabet.png", "textures/tovialphabet.png"})
        system.addMain(t);
    RefPtr<Texture> hud = context->loadTexture(&system, String("dashboard.png"), 0x100F11, String());
    ASSERT_EQ(hud->width, 1024);
    HashMap<String, RefPtr<DashQuad>> sprites;
    HashMap<String, RefPtr<DashNinePatch>> patches;
    const char* const quads[] = {
        "<DashQuad name='mainDial' uvOrigin='0 0' uvArea='400 400' dashLocation='10 10'/>",
        "<DashQuad name='heart' uvOrigin='400 0' uvArea='96 96' geoOrigin='Center' dashLocation='210 210'/>",
        "<DashQuad name='star' uvOrigin='496 0' uvArea='96 96' geoOrigin='Center' dashLocation='420 60'/>",
        "<DashQuad name='runClean' uvOrigin='592 0' uvArea='96 96' dashLocation='520 10'/>",
        "<DashQuad name='geoMeter' uvOrigin='544 96' uvArea='240 24' uvBarCore='200' dashLocation='460 150'/>",
        "<DashQuad name='batchMeter' uvOrigin='544 120' uvArea='240 24' uvBarCore='200' dashLocation='460 180'/>",
        "<DashQuad name='featNA' uvOrigin='400 96' uvArea='48 48'/>",
        "<DashQuad name='featReady' uvOrigin='448 96' uvArea='48 48'/>",
        "<DashQuad name='featActive' uvOrigin='496 96' uvArea='48 48'/>"};
    for (const char* xml : quads) {
        RefPtr<DashQuad> q(new DashQuad(shader, hud));
        hudtest::ElementReader r(xml, "DashQuad");
        q->deSerialize(r.visitor, Vec2f(1024, 1024));
        q->build(info);
        sprites.set(q->getName(), q);
    }
    const char* const faces[] = {"btPrevious", "btPause", "btPlay", "btFast", "btNext", "btStar"};
    const int faceX[] = {400, 464, 528, 592, 656, 784};
    for (int i = 0; i < 6; ++i) {
        std::string xml = "<DashQuad name='" + std::string(faces[i]) + "' uvOrigin='" + std::to_string(faceX[i]) +
                          " 200' uvArea='64 64'/>";
        RefPtr<DashQuad> q(new DashQuad(shader, hud));
        hudtest::ElementReader r(xml, "DashQuad");
        q->deSerialize(r.visitor, Vec2f(1024, 1024));
        q->build(info);
        sprites.set(q->getName(), q);
    }
    const char* const frames[] = {"<DashNinePatch name='frame' uvOrigin='400 144' uvArea='48 48'/>",
                                  "<DashNinePatch name='playerFrame' uvOrigin='448 144' uvArea='48 48'/>",
                                  "<DashNinePatch name='playerBubble' uvOrigin='496 144' uvArea='48 48'/>"};
    for (const char* xml : frames) {
        RefPtr<DashNinePatch> p(new DashNinePatch());
        hudtest::ElementReader r(xml, "DashNinePatch");
        p->deSerialize(&system, context, nullptr, r.visitor, shader, hud, Vec2f(1024, 1024));
        patches.set(p->getName(), p);
    }
    DashLogo logo(hud, 0.45f);
    {
        hudtest::ElementReader r(
            "<DashLogo uvOrigin='400 272' uvArea='400 80' text='KORUVANT' shader='dashboard_faded'/>", "DashLogo");
        logo.deSerialize(&system, context, nullptr, r.visitor, Vec2f(1024, 1024));
    }
    logo.build(info);
    logo.animate(3.0f);

    DashboardInfoBox box;
    {
        hudtest::ElementReader r(
            "<DashboardInfoBox name='DashInfoBox' charsPerSide='8 7' charWidth='0.02'>"
            "<Feature name='InstancedRendering' title='Instancing'/><Feature name='Tessellation' title='Tessellation'/>"
            "<Feature name='MultipleRenderTargets' title='Multiple targets'/></DashboardInfoBox>",
            "DashboardInfoBox");
        box.initialize(&system, context, nullptr, r.visitor, false);
    }
    box.renderCallback(0, info);
    box.setLayout(Vec2f(), Vec2f(0.02f, 0.3f), Vec2f(1, 1));
    box.setOpacity(1.0f);
    box.activateFeature(String("InstancedRendering"));
    box.animate(1.0f);
    box.showMessage(String("Shader level 3\nAll features probed"));

    DashPlayer player;
    {
        hudtest::ElementReader r(
            "<Player ninePatch='playerFrame' infoNinePatch='playerBubble' verticalOffset='0.02' width='0.7'>"
            "<Button mode='onUp' quad='btPrevious' action='previous'/>"
            "<Button mode='onUp' quad='btPause' action='pause' msg='Paused' altQuad='btPlay' altAction='play'/>"
            "<Button mode='onDownUp' quad='btFast' action='playbackFast' altAction='playbackNormal'/>"
            "<Button mode='onUp' quad='btNext' action='next'/><Button mode='onUp' quad='btStar' action='star'/>"
            "</Player>",
            "Player");
        player.deSerialize(&system, context, nullptr, r.visitor, false);
    }
    player.layout(info, sprites, patches);
    const DashPlayer::Button& next = *player.buttons[3];
    player.handleTouch(203, 1, DashPlayer::ActionFn(), next.x + next.w / 2, next.y + next.h / 2);
    player.render(info, 1.0f);
    player.animate(1.0f);

    TransformTrack track;
    for (float t : {0.0f, 1.0f, 2.0f}) {
        TransformKey* k = new TransformKey();
        k->time = t;
        k->value = Vec4f(1.0f + 0.5f * (t == 1.0f), 1.0f + 0.5f * (t == 1.0f), 1, 0);
        k->interpolation = 1;
        track.addKey(TransformTrack::kScale, k);
    }

    clear(0.05f, 0.08f, 0.12f);
    sprites.get(String("mainDial"))->draw(info, Vec2f(), 1.0f);
    sprites.get(String("heart"))->drawBar(info, Vec2f(), Vec2f(1.1f, 1.1f), 1.0f);
    sprites.get(String("star"))->setTransform(track.sample(0.7f));
    sprites.get(String("star"))->drawBar(info, Vec2f(), Vec2f(1, 1), 1.0f);
    sprites.get(String("runClean"))->draw(info, Vec2f(), 1.0f);
    sprites.get(String("geoMeter"))->drawBar(info, Vec2f(), Vec2f(0.6f, 1), 1.0f);
    sprites.get(String("batchMeter"))->drawBar(info, Vec2f(), Vec2f(0.3f, 1), 1.0f);
    logo.draw(info, Vec2f(0.02f, 0.02f), 1.0f);
    box.draw(info, sprites, patches);
    player.render(info, 1.0f);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

    std::vector<uint8_t> frame = readPixels(W, H);
    kvtest::saveFrameForAPerson("hud_frame", W, H, frame);
    // Where each element must show, by the colour it is drawn in, in boxes
    // counted from the top left (about half of what llvmpipe draws there);
    // the clear colour stays everywhere in the empty middle.
    enum Tone { Red, Yellow, Green, Cyan, White, Lighter, Background };
    const struct {
        const char* name;
        int x0, y0, x1, y1;
        Tone tone;
        int least;
    } regions[] = {
        {"heart in the dial", 30, 30, 60, 58, Red, 100},
        {"star", 78, 0, 104, 24, Yellow, 90},
        {"run-clean mark", 110, 0, 134, 24, Green, 50},
        {"dial ring", 0, 0, 90, 90, Cyan, 120},
        {"logo text", 395, 5, 505, 25, White, 360},
        {"level banner", 165, 305, 348, 335, White, 270},
        {"player's star button", 312, 345, 345, 378, Yellow, 50},
        {"message box", 166, 225, 346, 270, Lighter, 110},
        {"feature list", 255, 138, 360, 198, Lighter, 180},
        {"empty middle", 200, 40, 380, 120, Background, 180 * 80},
    };
    for (const auto& r : regions) {
        SCOPED_TRACE(r.name);
        int matching = 0, others = 0;
        for (int yTop = r.y0; yTop < r.y1; ++yTop)
            for (int x = r.x0; x < r.x1; ++x) {
                const uint8_t* p = &frame[(size_t(H - 1 - yTop) * W + size_t(x)) * 4];
                const int red = p[0], green = p[1], blue = p[2];
                bool match = false;
                switch (r.tone) {
                    case Red:
                        match = red > 150 && green < 90 && blue < 90;
                        break;
                    case Yellow:
                        match = red > 180 && green > 150 && blue < 110;
                        break;
                    case Green:
                        match = green > 150 && red < 140 && blue < 170;
                        break;
                    case Cyan:
                        match = blue > 180 && green > 150 && red < 160;
                        break;
                    case White:
                        match = red > 200 && green > 200 && blue > 200;
                        break;
                    case Lighter:
                        match = red + green + blue > 13 + 20 + 31 + 60;
                        break;
                    case Background:
                        match = std::abs(red - 13) <= 1 && std::abs(green - 20) <= 1 && std::abs(blue - 31) <= 1;
                        break;
                }
                (match ? matching : others)++;
            }
        EXPECT_GE(matching, r.least) << others << " pixels of other colours";
    }
}

// The announcer's form: a band across the screen, the characters revealed
// so far drawn without blending, and the blinking cursor after them.
TEST_F(HudDraw, BannerRevealsItsCharactersBehindACursor) {
    RefPtr<Texture> glyphs = context->loadTexture(&system, String("glyphs.png"), 0x100F11, String());
    RefPtr<UniformSet> text = programSet("announcer", true);
    RefPtr<UniformSet> band = programSet("black", false);
    Vec2f grid(8, 7);
    Vec2f viewport(info.aspectFactors()[0], info.aspectFactors()[1]);
    DashText banner(glyphs, text, band, String("AB"), &grid, 0.1f, 0.0f, -1, &viewport, context);
    banner.setBannerY(0.5f);
    banner.buildBanner();
    // The line from clip (-0.1, -0.5): pixels 230 to 282 across, 96 to 125
    // from the bottom; the band from 94 to 127. The band halves the navy
    // behind it: the scene shows through, darkened.
    const uint32_t kBand = 0x000040ffu;
    struct Step {
        float dt;
        uint32_t leftOfA, rightOfA, b, afterB;
    };
    const Step steps[] = {{0.4f, kWhite, kWhite, kBand, kBand},   // nothing revealed, cursor at the start
                          {0.2f, kRed, kBand, kGreen, kBand},     // all revealed, cursor off
                          {0.15f, kRed, kBand, kGreen, kWhite}};  // cursor on after the line
    for (const Step& s : steps) {
        banner.animate(s.dt);
        SCOPED_TRACE(banner.elapsed);
        clear(0, 0, 0.5f);
        banner.render(info);
        EXPECT_EQ(pixel(236, 110), s.leftOfA);
        EXPECT_EQ(pixel(250, 110), s.rightOfA);
        EXPECT_EQ(pixel(268, 110), s.b);
        EXPECT_EQ(pixel(294, 110), s.afterB);
        EXPECT_EQ(pixel(10, 110), kBand);
        EXPECT_EQ(pixel(10, 140), kNavy);
        EXPECT_EQ(pixel(10, 85), kNavy);
    }
}

// Registered with a graphics engine, the box is found by name as the
// feature box, follows the engine's passes and clock, and leaves the engine
// when it goes.
TEST_F(HudDraw, InfoBoxLivesInTheEngine) {
    GraphicsEngine engine(&system, context, String("hud"));
    DashboardInfoBox* box = new DashboardInfoBox();
    hudtest::ElementReader r("<DashboardInfoBox name='DashInfoBox' charsPerSide='8 7'/>", "DashboardInfoBox");
    ASSERT_EQ(box->initialize(&system, context, &engine, r.visitor, false), 0);
    // The viewport's factors from the start.
    EXPECT_EQ(box->aspect.y, 0.75f);
    GraphicsBase* found = engine.findGraphics(String("DashInfoBox"));
    ASSERT_EQ(found, box);
    IFeatureInfoBox* features = dynamic_cast<IFeatureInfoBox*>(found);
    ASSERT_TRUE(features);
    features->addFeatureUse(IFeatureInfoBox::kFeatureShadows);
    EXPECT_TRUE(box->isFeatureInUse(2));
    EXPECT_FALSE(box->features[0]->text);
    engine.renderGraphics(0, info);
    EXPECT_TRUE(box->features[0]->text);
    engine.animate(0.5f);
    EXPECT_EQ(box->clock, 0.5f);
    delete box;
    EXPECT_EQ(engine.findGraphics(String("DashInfoBox")), nullptr);
    engine.renderGraphics(0, info);
    engine.animate(0.5f);
}

}  // namespace
