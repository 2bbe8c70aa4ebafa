// DeferredEngine on a real Mesa context, drawn through its graphics engine:
// the G-buffer's size, formats and framebuffers (one with multiple render
// targets, four without), the channels each renderer is asked for, the
// channel grid's fades and the composite's zoom read back at chosen
// clocks, the lit composite with its cube shadow maps, the shadow-map pool,
// and the preparation driven by DeferredEngineLogic.
#include "graphics/DeferredEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeferredTestObjects.h"
#include "EffectWorldFixture.h"
#include "GLVariant.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLStateImpl.h"
#include "graphics/DeferredEngineLogic.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/ShadowMap.h"

namespace {

using kvtest::BoxCaster;
using kvtest::ChannelPainter;
using kvtest::InfoBoxDouble;
using kvtest::PlainObject;
using kvtest::StderrCapture;

typedef void(APIENTRY* TexLevelParameterProc)(GLenum, GLint, GLenum, GLint*);
typedef GLboolean(APIENTRY* IsObjectProc)(GLuint);

const float kBox[6] = {2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};

struct Rgba {
    int r, g, b, a;
};

// The screen is the fixture's framebuffer at 48 x 32: each grid cell is 16 x 16
// pixels, the G-buffer 36 x 24.
class DeferredOnContext : public kvtest::EffectWorldFixture {
protected:
    static const int kWidth = 48;
    static const int kHeight = 32;

    void SetUp() override {
        kvtest::EffectWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* base : {"deferred_channel", "deferred_compositor", "deferred_compositor_shadows"})
            addProgramFiles(base);
        useScreen(kWidth, kHeight);
    }
    void TearDown() override {
        deferred.reset();
        kvtest::EffectWorldFixture::TearDown();
    }

    // The engine read from its element; the objects it names must exist.
    DeferredEngine* make(const std::string& children) {
        std::string xml = "<DeferredEngine name=\"deferred\">" + children + "</DeferredEngine>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("DeferredEngine");
        deferred.reset(new DeferredEngine());
        EXPECT_EQ(deferred->initialize(&system, context.get(), engine.get(), v, false), 0);
        return deferred.get();
    }

    // One frame of the graphics engine: passes 0 to 2, then dt seconds.
    void frame(float dt) {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        engine->animate(dt);
    }

    // Prepares the engine and brings it to display mode m at clock offset
    // `at` seconds into the mode (the G-buffer is filled in the frame
    // that draws).
    void prepareAndShow(int m, float at) {
        std::string result = "none";
        deferred->prepareForResult([&result](const String& text) { result = text.c_str(); });
        frame(0.0f);
        ASSERT_EQ(result, "");
        ASSERT_EQ(deferred->preparation, DeferredEngine::kReady);
        deferred->setMode(m);
        deferred->clock += at;
    }

    Rgba rgba(int x, int y) {
        uint32_t p = pixel(x, y);
        return Rgba{int(p >> 24), int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
    }
    void expectPixel(int x, int y, Rgba want, int tolerance = 3) {
        Rgba got = rgba(x, y);
        EXPECT_NEAR(got.r, want.r, tolerance) << "red at " << x << "," << y;
        EXPECT_NEAR(got.g, want.g, tolerance) << "green at " << x << "," << y;
        EXPECT_NEAR(got.b, want.b, tolerance) << "blue at " << x << "," << y;
    }
    // The centre pixel of grid cell n.
    static int cellX(int n) { return (n % 3) * 16 + 8; }
    static int cellY(int n) { return (n / 3) * 16 + 8; }

    // A parameter of level 0 of a 2D texture.
    GLint texLevel(GLuint texture, GLenum name) {
        auto query =
            reinterpret_cast<TexLevelParameterProc>(HeadlessGLContext::procAddress("glGetTexLevelParameteriv"));
        GLint v = 0;
        gl.BindTexture(GL_TEXTURE_2D, texture);
        if (query) query(GL_TEXTURE_2D, 0, name, &v);
        gl.BindTexture(GL_TEXTURE_2D, context->getTextureBinding(GL_TEXTURE_2D, context->getActiveTexture()));
        return v;
    }
    // One texel of a G-buffer texture, as floats.
    std::vector<float> texel(const RefPtr<GBufferTarget>& target, int x, int y) {
        GLint previous = integer(GL_FRAMEBUFFER_BINDING);
        GLuint fb = 0;
        gl.GenFramebuffers(1, &fb);
        gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture->glName(), 0);
        std::vector<float> out(4, -1.0f);
        gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, out.data());
        gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        gl.DeleteFramebuffers(1, &fb);
        return out;
    }

    std::unique_ptr<DeferredEngine> deferred;
    std::vector<std::string> journal;
};

TEST_F(DeferredOnContext, GBufferFollowsTheViewWithItsFormatsAndFramebuffers) {
    add(new InfoBoxDouble());
    make("");
    EXPECT_EQ(deferred->pool.size(), 8u);
    EXPECT_EQ(deferred->size->width, -1);
    prepareAndShow(DeferredEngine::kFadingInChannels, 0.0f);
    EXPECT_EQ(deferred->size->width, 36);
    EXPECT_EQ(deferred->size->height, 24);
    struct Format {
        int target;
        GLenum componentType;
        int redBits;
    } formats[] = {{DeferredEngine::kColors, GL_UNSIGNED_NORMALIZED, 8},
                   {DeferredEngine::kNormals, GL_FLOAT, 16},
                   {DeferredEngine::kPositions, GL_FLOAT, 16},
                   {DeferredEngine::kMaterial, GL_UNSIGNED_NORMALIZED, 8}};
    for (const Format& f : formats) {
        SCOPED_TRACE(DeferredEngine::kTargetNames[f.target]);
        const RefPtr<GBufferTarget>& t = deferred->targets[f.target];
        EXPECT_EQ(t->name, DeferredEngine::kTargetNames[f.target]);
        EXPECT_EQ(texLevel(t->texture->glName(), GL_TEXTURE_WIDTH), 36);
        EXPECT_EQ(texLevel(t->texture->glName(), GL_TEXTURE_HEIGHT), 24);
        EXPECT_EQ(texLevel(t->texture->glName(), GL_TEXTURE_RED_SIZE), f.redBits);
        EXPECT_EQ(GLenum(texLevel(t->texture->glName(), GL_TEXTURE_RED_TYPE)), f.componentType);
    }
    EXPECT_GT(texLevel(deferred->targets[DeferredEngine::kDepth]->texture->glName(), GL_TEXTURE_DEPTH_SIZE), 0);

    const kvtest::GLVariantExpectation* expected = kvtest::expectedCapabilities(variant());
    if (expected) {
        EXPECT_EQ(deferred->multipleRenderTargets, expected->multipleRenderTargets);
    }
    std::vector<GLuint> framebuffers;
    if (deferred->multipleRenderTargets) {
        framebuffers.push_back(deferred->mrtFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, deferred->mrtFramebuffer);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(GLenum(integer(GLenum(GL_DRAW_BUFFER0 + i))), GLenum(GL_COLOR_ATTACHMENT0 + i));
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else {
        for (GLuint f : deferred->channelFramebuffers) {
            ASSERT_NE(f, 0u);
            framebuffers.push_back(f);
            gl.BindFramebuffer(GL_FRAMEBUFFER, f);
            EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    }

    // A new view size makes every texture and framebuffer again at the next
    // fill; the old framebuffers go.
    GLuint oldColors = deferred->targets[DeferredEngine::kColors]->texture->glName();
    info.setScreen(40, 20, 1.0f);
    frame(0.0f);
    EXPECT_EQ(deferred->size->width, 30);
    EXPECT_EQ(deferred->size->height, 15);
    for (int t = 0; t < DeferredEngine::kTargetCount; ++t)
        EXPECT_EQ(texLevel(deferred->targets[t]->texture->glName(), GL_TEXTURE_WIDTH), 30) << t;
    EXPECT_NE(deferred->targets[DeferredEngine::kColors]->texture->glName(), oldColors);
    auto isFramebuffer = reinterpret_cast<IsObjectProc>(HeadlessGLContext::procAddress("glIsFramebuffer"));
    ASSERT_TRUE(isFramebuffer);
    for (GLuint f : framebuffers) {
        bool reused = f == deferred->mrtFramebuffer;
        for (GLuint g : deferred->channelFramebuffers) reused = reused || f == g;
        if (!reused) {
            EXPECT_FALSE(isFramebuffer(f)) << f;
        }
    }
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), GLint(framebuffer));
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kWidth, kHeight}));
}

TEST_F(DeferredOnContext, RenderersFillEveryChannelIntoAFreshlyClearedBuffer) {
    ChannelPainter* painter = add(new ChannelPainter("painter", &journal));
    painter->values[0] = Vec4f(1.0f, 0.5f, 0.25f, 1.0f);
    painter->values[1] = Vec4f(0.0f, 0.0f, 1.0f, 0.0f);
    painter->values[2] = Vec4f(10.0f, -10.0f, 2.5f, 1.0f);
    painter->values[3] = Vec4f(0.5f, 0.25f, 0.0f, 1.0f);
    painter->rect[2] = 18;
    ChannelPainter* second = add(new ChannelPainter("second", &journal));
    second->rect[2] = second->rect[3] = 0;
    add(new PlainObject("plain"));
    {
        StderrCapture capture;
        make("<IDeferredRenderers objects=\"painter,missing,plain,second\"/><Other objects=\"painter\"/>");
        std::string log = capture.text();
        EXPECT_NE(log.find("DeferredEngine unable to find infobox..."), std::string::npos) << log;
        EXPECT_NE(log.find("Deferred engine unable to find object missing"), std::string::npos) << log;
        EXPECT_NE(log.find("Unable to promote graphicsbase to IDeferredRenderer plain"), std::string::npos) << log;
    }
    ASSERT_EQ(deferred->renderers.size(), 2u);
    EXPECT_EQ(deferred->renderers[1], second);
    // Mode 0 after the preparation fills nothing.
    prepareAndShow(DeferredEngine::kNone, 0.0f);
    frame(0.0f);
    EXPECT_TRUE(journal.empty());
    deferred->setMode(DeferredEngine::kFadingInChannels);
    frame(0.0f);
    if (deferred->multipleRenderTargets) {
        EXPECT_EQ(journal, (std::vector<std::string>{"all", "all"}));
    } else {
        EXPECT_EQ(journal, (std::vector<std::string>{"1", "1", "0", "0", "2", "2", "3", "3"}));
    }
    struct Case {
        int target;
        std::vector<float> inside;
    } cases[] = {{DeferredEngine::kColors, {1.0f, 0.5f, 0.25f, 1.0f}},
                 {DeferredEngine::kNormals, {0.0f, 0.0f, 1.0f, 0.0f}},
                 {DeferredEngine::kPositions, {10.0f, -10.0f, 2.5f, 1.0f}},
                 {DeferredEngine::kMaterial, {0.5f, 0.25f, 0.0f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(DeferredEngine::kTargetNames[c.target]);
        std::vector<float> in = texel(deferred->targets[c.target], 5, 5);
        std::vector<float> out = texel(deferred->targets[c.target], 30, 5);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(in[size_t(i)], c.inside[size_t(i)], 0.01f) << i;
            EXPECT_EQ(out[size_t(i)], 0.0f) << i;
        }
    }
}

TEST_F(DeferredOnContext, ChannelGridFadesInCellByCellWithItsLabels) {
    InfoBoxDouble* box = add(new InfoBoxDouble());
    ChannelPainter* painter = add(new ChannelPainter("painter", &journal));
    painter->values[0] = Vec4f(1.0f, 0.5f, 0.25f, 1.0f);
    painter->values[1] = Vec4f(1.0f, 0.0f, 0.0f, 0.0f);
    painter->values[2] = Vec4f(10.0f, -10.0f, 0.0f, 1.0f);
    make("<IDeferredRenderers objects=\"painter\"/>");
    prepareAndShow(DeferredEngine::kFadingInChannels, 0.6f);
    ASSERT_EQ(box->quads.size(), 6u);
    for (auto* q : box->quads) EXPECT_EQ(q->aligned, 0);
    EXPECT_EQ(box->quads[5]->text, "Composite");
    frame(0.0f);
    // Cells 0 and 1 in full, cell 2 at smoothStep(2, 3, 2.4) = 0.352 over
    // the black screen, cells 3 to 5 absent.
    expectPixel(cellX(0), cellY(0), Rgba{255, 128, 64, 255});
    expectPixel(cellX(1), cellY(1), Rgba{255, 128, 128, 255});
    expectPixel(cellX(2), cellY(2), Rgba{67, 22, 45, 255});
    for (int n = 3; n < 6; ++n) expectPixel(cellX(n), cellY(n), Rgba{0, 0, 0, 255});
    EXPECT_EQ(box->draws, (std::vector<std::string>{"Colors@-1.000,-1.000 0.500", "Normals@-0.333,-1.000 0.500",
                                                    "Positions@0.333,-1.000 0.176"}));

    // Past the fade: the grid is the engine's own display in place of the
    // opaque objects, and the composite cell is drawn.
    frame(1.0f);
    box->draws.clear();
    EXPECT_EQ(deferred->mode, DeferredEngine::kChannelsShown);
    EXPECT_EQ(engine->deferredEngine, deferred.get());
    EXPECT_EQ(box->events, deferred->multipleRenderTargets ? std::vector<std::string>{"+MultipleRenderTargets"}
                                                           : std::vector<std::string>{});
    frame(0.0f);
    // Depth 0.5 is raised to the 16th power: black.
    expectPixel(cellX(4), cellY(4), Rgba{0, 0, 0, 255});
    expectPixel(cellX(3), cellY(3), Rgba{0, 0, 0, 255});
    // Without lights or sky the composite shows the colour times nothing.
    expectPixel(cellX(5), cellY(5), Rgba{0, 0, 0, 255});
    EXPECT_EQ(box->draws.size(), 6u);
    EXPECT_EQ(box->draws[0], "Composite@0.333,0.000 0.500");

    // A new mode withdraws the engine at once and restarts the fade.
    deferred->setMode(DeferredEngine::kFadingInChannels);
    EXPECT_EQ(engine->deferredEngine, nullptr);
    EXPECT_EQ(deferred->modeStart, deferred->clock);
}

TEST_F(DeferredOnContext, CompositeGrowsFromItsCellToTheScreen) {
    ChannelPainter* painter = add(new ChannelPainter("painter", &journal));
    painter->values[0] = Vec4f(1.0f, 0.5f, 0.25f, 1.0f);
    painter->values[1] = Vec4f(0.0f, 0.0f, 1.0f, 0.0f);
    painter->values[2] = Vec4f(0.0f, 0.0f, 0.0f, 1.0f);
    // The sky colour is the compositor's ambient factor: half the colour.
    info.setSkyColor(Vec3f(0.5f, 0.0f, 0.0f));
    // More lights than the compositor's arrays hold: the extra ones are left
    // out (these light nothing).
    for (int i = 0; i < 40; ++i) info.addLight(RefPtr<Light>(new Light()), false);
    {
        StderrCapture capture;
        make("<IDeferredRenderers objects=\"painter\"/>");
    }
    prepareAndShow(DeferredEngine::kFadingInComposite, 0.0f);
    frame(0.0f);
    // t = 0: the composite covers exactly cell 5, x from 32 and y from 16.
    const Rgba composite{128, 64, 32, 255};
    expectPixel(32, 16, composite);
    expectPixel(47, 31, composite);
    expectPixel(31, 24, Rgba{0, 0, 0, 255});
    // Below it, cell 2 shows the positions (all 0: grey).
    expectPixel(40, 15, Rgba{128, 128, 128, 255});
    expectPixel(cellX(0), cellY(0), Rgba{255, 128, 64, 255});
    // Half-way in time, smoothStep gives 0.5: the composite's lower-left
    // corner is half-way from cell 5's to the screen's.
    deferred->clock = deferred->modeStart + 0.375f;
    frame(0.0f);
    expectPixel(16, 8, composite);
    expectPixel(15, 8, Rgba{255, 128, 64, 255});
    frame(0.5f);
    EXPECT_EQ(deferred->mode, DeferredEngine::kCompositeShown);
    frame(0.0f);
    expectPixel(0, 0, composite);
    expectPixel(cellX(0), cellY(0), composite);

    // Destroyed while it is the engine's deferred engine, it withdraws.
    EXPECT_EQ(engine->deferredEngine, deferred.get());
    engine->removeGraphics(deferred.get());
    deferred.reset();
    EXPECT_EQ(engine->deferredEngine, nullptr);
    frame(0.0f);
}

// Four quarters of the G-buffer hold points lit by one shadow-casting light
// at the centre of a box of caster sides: two inside the box (lit), two
// outside it (in shadow), towards +X and towards -Z.
TEST_F(DeferredOnContext, CompositeShadowsPointsBehindTheCasters) {
    Vec3f light(1.0f, 2.0f, 3.0f);
    add(new BoxCaster("box", context.get(), casterProgram, light, kBox));
    struct Quarter {
        Vec3f offset, normal;
        int x, y;
        bool lit;
    } quarters[] = {{Vec3f(1.5f, 0, 0), Vec3f(-1, 0, 0), 0, 0, true},
                    {Vec3f(2.5f, 0, 0), Vec3f(-1, 0, 0), 18, 0, false},
                    {Vec3f(0, 0, -6.5f), Vec3f(0, 0, 1), 0, 12, true},
                    {Vec3f(0, 0, -7.5f), Vec3f(0, 0, 1), 18, 12, false}};
    std::string names;
    for (const Quarter& q : quarters) {
        std::string name = "q" + std::to_string(q.x) + "_" + std::to_string(q.y);
        ChannelPainter* p = add(new ChannelPainter(name.c_str(), &journal));
        p->rect[0] = q.x;
        p->rect[1] = q.y;
        p->rect[2] = 18;
        p->rect[3] = 12;
        Vec3f at = light + q.offset;
        p->values[0] = Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
        p->values[1] = Vec4f(q.normal.x, q.normal.y, q.normal.z, 0.0f);
        p->values[2] = Vec4f(at.x, at.y, at.z, 1.0f);
        names += (names.empty() ? "" : ",") + name;
    }
    RefPtr<Light> lamp(new Light());
    lamp->position = light;
    lamp->color = Vec3f(1.0f, 1.0f, 1.0f);
    lamp->strength = 1000.0f;
    info.addLight(lamp, true);
    {
        StderrCapture capture;
        make("<IDeferredRenderers objects=\"" + names + "\"/><IShadowCasters objects=\"box\"/>");
    }
    prepareAndShow(DeferredEngine::kFadingInComposite, 1.0f);
    frame(0.0f);
    ASSERT_EQ(deferred->mode, DeferredEngine::kCompositeShown);
    frame(0.0f);
    for (const Quarter& q : quarters) {
        SCOPED_TRACE(q.x + q.y);
        // The quarter's centre on screen (the G-buffer is 3/4 of it).
        Rgba got = rgba(int((q.x + 9) / 0.75f), int((q.y + 6) / 0.75f));
        if (q.lit) {
            EXPECT_GT(got.r, 200);
        } else {
            EXPECT_EQ(got.r, 0);
        }
    }
    // The cube of the one light sits on unit 5 for the compositor.
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE5), deferred->pool[0]->currentTexture());
}

// The pool's cubes are storage the driver clears on the CPU: none is made
// at load; the preparation makes all eight, each with its framebuffer.
TEST_F(DeferredOnContext, ShadowPoolCubesAreMadeWithTheBuffersNotAtLoad) {
    add(new InfoBoxDouble());
    make("");
    ASSERT_EQ(deferred->pool.size(), 8u);
    for (const RefPtr<ShadowMap>& map : deferred->pool) {
        EXPECT_EQ(map->currentTexture(), 0u);
        EXPECT_EQ(map->framebuffer, 0u);
    }
    prepareAndShow(DeferredEngine::kFadingInChannels, 0.0f);
    for (const RefPtr<ShadowMap>& map : deferred->pool) {
        EXPECT_NE(map->currentTexture(), 0u);
        EXPECT_NE(map->framebuffer, 0u);
    }
}

TEST_F(DeferredOnContext, ShadowLightsTakePoolMapsInTheOrderTheyFirstAppear) {
    BoxCaster* box = add(new BoxCaster("box", context.get(), casterProgram, Vec3f(), kBox));
    add(new InfoBoxDouble());
    make("<IShadowCasters objects=\"box\"/>");
    std::vector<RefPtr<Light>> lights;
    for (int i = 0; i < 10; ++i) lights.emplace_back(new Light());
    info.addLight(lights[3], true);
    frame(0.0f);
    EXPECT_EQ(box->calls, 6);
    EXPECT_EQ(info.lightPos().y, -1000.0f);
    info.lights(true).clear();
    info.addLight(lights[1], true);
    info.addLight(lights[3], true);
    frame(0.0f);
    EXPECT_EQ(deferred->lightMap.get(lights[3]), deferred->pool[0]);
    EXPECT_EQ(deferred->lightMap.get(lights[1]), deferred->pool[1]);
    // A light that left the list keeps its map and is still drawn.
    info.lights(true).clear();
    box->calls = 0;
    frame(0.0f);
    EXPECT_EQ(box->calls, 12);
    // Only eight maps: the ninth and tenth lights stay without, logged once.
    for (const RefPtr<Light>& l : lights) info.addLight(l, true);
    StderrCapture capture;
    frame(0.0f);
    frame(0.0f);
    EXPECT_EQ(deferred->nextPoolIndex, 8);
    EXPECT_EQ(deferred->lightMap.size(), 8u);
    std::string log = capture.text();
    EXPECT_NE(log.find("shadow maps are taken"), std::string::npos) << log;
    EXPECT_EQ(log.find("shadow maps are taken"), log.rfind("shadow maps are taken")) << log;
}

// "None" takes the engine out of the graphics engine for good: the opaque
// list draws again and no shadow maps are rendered until a later mode.
TEST_F(DeferredOnContext, SetModeNoneHandsTheOpaqueListBackAndStopsTheShadowMaps) {
    struct Counting : PlainObject {
        using PlainObject::PlainObject;
        void render(RenderInfo&) override { ++renders; }
        int renders = 0;
    };
    BoxCaster* box = add(new BoxCaster("box", context.get(), casterProgram, Vec3f(), kBox));
    add(new InfoBoxDouble());
    Counting* opaque = add(new Counting("opaque"));
    make("<IShadowCasters objects=\"box\"/>");
    LogicEngine logic(nullptr, "world");
    std::string xml = "<DeferredEngineLogic name=\"Deferred\" target=\"deferred\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("DeferredEngineLogic");
    DeferredEngineLogic twin;
    ASSERT_EQ(twin.deSerialize(&system, nullptr, engine.get(), nullptr, &logic, v, false), 0);
    auto send = [&](const char* text) {
        logic.getMessageBoard()->post(String("Deferred:SetMode")).setString(String(text));
        logic.getMessageBoard()->dispatch();
    };
    RefPtr<Light> light(new Light());
    info.addLight(light, true);
    prepareAndShow(DeferredEngine::kFadingInComposite, 1.0f);
    frame(0.0f);
    ASSERT_EQ(engine->deferredEngine, deferred.get());
    opaque->renders = 0;
    box->calls = 0;
    frame(0.0f);
    EXPECT_EQ(opaque->renders, 0);
    EXPECT_EQ(box->calls, 6);

    send("None");
    EXPECT_EQ(deferred->mode, DeferredEngine::kNone);
    EXPECT_EQ(engine->deferredEngine, nullptr);
    box->calls = 0;
    frame(1.0f);
    frame(1.0f);
    EXPECT_GT(opaque->renders, 0);
    EXPECT_EQ(box->calls, 0);
    EXPECT_EQ(engine->deferredEngine, nullptr);

    send("FadingInChannels");
    frame(0.0f);
    EXPECT_EQ(box->calls, 6);
}

TEST_F(DeferredOnContext, ChannelsAloneBindNoShadowMaps) {
    add(new InfoBoxDouble());
    RefPtr<Light> lamp(new Light());
    info.addLight(lamp, true);
    make("");
    prepareAndShow(DeferredEngine::kFadingInChannels, 0.1f);
    frame(0.0f);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_CUBE_MAP, GLenum(GL_TEXTURE5 + i)), 0u);
    EXPECT_NE(context->getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0), 0u);
}

// Without its programs the engine still prepares its buffers, names what
// is missing and draws nothing.
TEST_F(DeferredOnContext, MissingProgramsDrawNothing) {
    for (const char* base : {"deferred_channel", "deferred_compositor_shadows"}) {
        system.remove((std::string("shaders/") + base + ".vert").c_str());
        system.remove((std::string("shaders/") + base + ".frag").c_str());
    }
    ChannelPainter* painter = add(new ChannelPainter("painter", &journal));
    painter->values[0] = Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
    add(new InfoBoxDouble());
    make("<IDeferredRenderers objects=\"painter\"/>");
    StderrCapture capture;
    prepareAndShow(DeferredEngine::kFadingInComposite, 1.0f);
    frame(0.0f);
    frame(0.0f);
    EXPECT_EQ(deferred->mode, DeferredEngine::kCompositeShown);
    std::string log = capture.text();
    EXPECT_NE(log.find("DeferredEngine: no program deferred_channel"), std::string::npos) << log;
    EXPECT_NE(log.find("DeferredEngine: no program deferred_compositor_shadows"), std::string::npos) << log;
    for (int n = 0; n < 6; ++n) expectPixel(cellX(n), cellY(n), Rgba{0, 0, 0, 255});
}

TEST_F(DeferredOnContext, LogicTwinPreparesAndSetsTheMode) {
    add(new InfoBoxDouble());
    make("");
    LogicEngine logic(nullptr, "world");
    auto read = [&](const char* target, int expected) {
        std::string xml = std::string("<DeferredEngineLogic name=\"Deferred\" target=\"") + target + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("DeferredEngineLogic");
        std::unique_ptr<DeferredEngineLogic> l(new DeferredEngineLogic());
        EXPECT_EQ(l->deSerialize(&system, nullptr, engine.get(), nullptr, &logic, v, false), expected) << target;
        return l;
    };
    add(new PlainObject("plain"));
    {
        StderrCapture capture;
        read("plain", 1);
        read("nothing", 1);
        EXPECT_NE(capture.text().find("DeferredEngineLogic is unable to find its target: plain"), std::string::npos);
        EXPECT_NE(capture.text().find("DeferredEngineLogic is unable to find its target: nothing"), std::string::npos);
    }
    std::unique_ptr<DeferredEngineLogic> twin = read("deferred", 0);
    MessageBoard* board = logic.getMessageBoard();
    auto send = [&](const char* name, const char* text) {
        board->post(String(name)).setString(String(text));
        board->dispatch();
    };
    {
        kvtest::DebugLog debug;
        StderrCapture capture;
        send("Deferred:PrepareForResult", "Ready");
        send("Deferred:PrepareForResult", "Again");
        EXPECT_NE(capture.text().find("PrepareForResult"), std::string::npos);
    }
    EXPECT_EQ(board->peek(String("Deferred:Ready")), nullptr);
    frame(0.0f);
    EXPECT_NE(board->peek(String("Deferred:Ready")), nullptr);
    EXPECT_EQ(board->peek(String("Deferred:Again")), nullptr);
    board->dispatch();
    frame(0.0f);
    EXPECT_EQ(board->peek(String("Deferred:Again")), nullptr);

    struct Case {
        const char* text;
        int mode;
    } cases[] = {{"FadingInChannels", 1}, {"fadingInChannels", 1}, {"FadingInComposite", 3}, {"Other", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        deferred->clock += 1.0f;
        float before = deferred->modeStart;
        send("Deferred:SetMode", c.text);
        EXPECT_EQ(deferred->mode, c.mode);
        EXPECT_EQ(deferred->modeStart == deferred->clock, deferred->modeStart != before);
    }
    deferred->clock += 1.0f;
    send("Deferred:SetMode", "FadingInComposite");
    EXPECT_EQ(deferred->modeStart, deferred->clock);

    QuickXmlDocument doc;
    QuickXmlTreeBuilder builder(doc);
    twin->serialize(builder);
    QuickXmlTreeVisitor back(doc, nullptr, nullptr);
    String name, target;
    ASSERT_TRUE(back.enter("DeferredRendererLogic"));
    back.attr("name", &name).attr("target", &target);
    EXPECT_EQ(name, "Deferred");
    EXPECT_EQ(target, "deferred");
}

}  // namespace
