// The oak and the light orbs in the deferred engine on a real Mesa context,
// with the main package's tree mesh, textures and programs, on the
// fixture's framebuffer at 96 x 64 (grid cells of 32 x 32 pixels): a
// shadow-casting orb takes a map of the engine's pool and the oak's trunk
// shadows what lies behind it in the composite; the channel grid shows the
// tree and the orbs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DeferredTestObjects.h"
#include "EffectWorldFixture.h"
#include "Graphics/ElectricMesh.h"
#include "Graphics/LightOrbs.h"
#include "Graphics/Oak.h"
#include "Logic/RenderCallback.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "graphics/DeferredEngine.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"

namespace {

using kvtest::ChannelPainter;
using kvtest::InfoBoxDouble;
using kvtest::StderrCapture;

struct Rgb {
    int r, g, b;
};

// Sets the frame's camera in pass 0, as a level's camera does: the engine
// starts every frame from the identity view.
class FixedCamera : public RenderCallback {
public:
    void renderCallback(int pass, RenderInfo& frame) override {
        if (pass == 0) frame.setCamera(eye, direction, Vec3f(0, 0, 1), 0.3f, 100.0f, 60.0f, 1.5f);
    }
    Vec3f eye, direction;
};

class OakOnContext : public kvtest::EffectWorldFixture {
protected:
    static const int kWidth = 96;
    static const int kHeight = 64;

    void SetUp() override {
        kvtest::EffectWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* base : {"deferred_channel", "deferred_compositor", "deferred_compositor_shadows", "color",
                                 "multiColorMaterial", "oak_channel", "oak_multi", "oak_glare", "black_vec3"})
            addProgramFiles(base);
        for (const char* file : {"scenes/oak.xml", "scenes/oak_mesh.xml", "meshes/oak_tree.bin",
                                 "textures/oak_bark.png", "textures/gridsquare.png"})
            system.addMain(file);
        useScreen(kWidth, kHeight);
        add(new InfoBoxDouble());
    }
    void TearDown() override {
        deferred.reset();
        orbs.reset();
        oak.reset();
        cameraToken.reset();
        kvtest::EffectWorldFixture::TearDown();
    }
    // The camera, the tree without its electric mesh (drawn at once once
    // placed), the orbs, then the engine over the given renderers and
    // casters.
    void makeWorld(const std::string& renderers, const std::string& casters, const Vec3f& eye, const Vec3f& direction) {
        camera.eye = eye;
        camera.direction = direction;
        cameraToken = engine->addRenderCallback(&camera);
        oak = makeObject<Oak>("<Oak name=\"oak\" file=\"oak.xml\" texture=\"oak_bark.png\"/>", "Oak");
        ASSERT_EQ(oak->meshes.size(), 1u);
        // The tree's buffers, staged by its mesh list, go up at once.
        engine->uploader.flush(context.get());
        orbs = makeObject<LightOrbs>("<LightOrbs name=\"orbs\" infoBox=\"DashInfoBox\"/>", "LightOrbs");
        deferred =
            makeObject<DeferredEngine>("<DeferredEngine name=\"deferred\"><IDeferredRenderers objects=\"" + renderers +
                                           "\"/><IShadowCasters objects=\"" + casters + "\"/></DeferredEngine>",
                                       "DeferredEngine");
    }
    void frame(float dt) {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        engine->animate(dt);
    }
    void show(int mode) {
        std::string answer = "none";
        deferred->prepareForResult([&answer](const String& text) { answer = text.c_str(); });
        frame(0.0f);
        ASSERT_EQ(answer, "");
        deferred->setMode(mode);
        frame(3.0f);
        ASSERT_GE(deferred->mode, DeferredEngine::kChannelsShown);
    }
    Rgb rgb(int x, int y) {
        uint32_t p = pixel(x, y);
        return Rgb{int(p >> 24), int(p >> 16 & 0xff), int(p >> 8 & 0xff)};
    }

    FixedCamera camera;
    RefPtr<Token> cameraToken;
    std::unique_ptr<Oak> oak;
    std::unique_ptr<LightOrbs> orbs;
    std::unique_ptr<DeferredEngine> deferred;
    std::vector<std::string> journal;
};

// Two white walls facing -x beyond the tree, lit by one shadow-casting orb
// on the other side of the trunk: the wall straight behind the trunk goes
// dark once the tree stands, the one off to the side stays lit.
TEST_F(OakOnContext, ShadowCastingOrbTakesAPoolMapAndTheTrunkShadowsTheWallBehindIt) {
    const Vec3f lamp(-0.6f, 0.0f, 0.5f);
    struct Wall {
        const char* name;
        Vec3f at;
        int x;
    } walls[] = {{"behind", Vec3f(0.5f, 0.0f, 0.5f), 0}, {"aside", Vec3f(0.5f, 0.8f, 0.5f), 36}};
    for (const Wall& w : walls) {
        ChannelPainter* p = add(new ChannelPainter(w.name, &journal));
        p->rect[0] = w.x;
        p->rect[1] = 0;
        p->rect[2] = 36;
        p->rect[3] = 48;
        p->values[0] = Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
        p->values[1] = Vec4f(-1.0f, 0.0f, 0.0f, 0.0f);
        p->values[2] = Vec4f(w.at.x, w.at.y, w.at.z, 1.0f);
    }
    // The camera looks away: the tree and the orb only cast.
    makeWorld("behind,aside,oak,orbs", "oak", Vec3f(0, 0, 50), Vec3f(1, 0, 0));
    show(DeferredEngine::kFadingInComposite);
    orbs->setup(lamp, Vec3f(0, 0, 1), LightOrbs::kStack, 1, true, 0.0f);
    frame(0.1f);
    frame(0.0f);
    ASSERT_EQ(orbs->orbs.size(), 1u);
    ASSERT_EQ(info.lights(true).size(), 1u);
    EXPECT_TRUE(info.lights(false).empty());
    // The orb's light took the pool's first map, bound for the compositor.
    ASSERT_EQ(deferred->lightMap.size(), 1u);
    EXPECT_EQ(deferred->lightMap.get(info.lights(true)[0]), deferred->pool[0]);
    EXPECT_EQ(context->getTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE5), deferred->pool[0]->currentTexture());
    // Before the tree stands both walls are lit.
    int behindBare = rgb(24, 32).r;
    int asideBare = rgb(72, 32).r;
    EXPECT_GT(behindBare, 40);
    EXPECT_GT(asideBare, 20);

    oak->setLocation(Vec3f(0, 0, 0), Vec3f(0, 0, 1));
    frame(0.0f);
    EXPECT_LE(rgb(24, 32).r, 2) << "behind the trunk";
    EXPECT_NEAR(rgb(72, 32).r, asideBare, 3) << "aside";
}

// The camera level with the tree's crown, an orb just in front of it and
// above its axis:
// the colour cell shows the bark-and-leaf texture and the red orb above it,
// the normals cell the crown facing the camera, and nothing where neither
// is.
TEST_F(OakOnContext, ChannelGridShowsTheTreeAndTheOrbs) {
    makeWorld("oak,orbs", "oak", Vec3f(0, -8, 2.9f), Vec3f(0, 1, 0));
    oak->setLocation(Vec3f(0, 0, 0), Vec3f(0, 0, 1));
    orbs->setup(Vec3f(0, -7.4f, 3.15f), Vec3f(0, 0, 1), LightOrbs::kStack, 1, false, 0.0f);
    show(DeferredEngine::kFadingInChannels);
    frame(0.0f);
    ASSERT_EQ(deferred->mode, DeferredEngine::kChannelsShown);
    ASSERT_EQ(orbs->orbs.size(), 1u);
    const int column = 32;
    // Cell 0, colours: the crown at the centre, the orb above it.
    Rgb crown = rgb(16, 15);
    EXPECT_GT(crown.r + crown.g + crown.b, 60);
    // Leaves up there, not bark.
    EXPECT_GT(crown.g, crown.r);
    EXPECT_GT(crown.g, crown.b);
    Rgb orb = rgb(16, 27);
    EXPECT_GT(orb.r, 200);
    EXPECT_LT(orb.g, 40);
    EXPECT_LT(orb.b, 40);
    Rgb empty = rgb(2, 2);
    EXPECT_LT(empty.r + empty.g + empty.b, 10);
    // Cell 1, normals shown as n / 2 + 1/2: the crown faces -y.
    Rgb normal = rgb(column + 16, 15);
    EXPECT_LT(normal.g, 100);
}

// Before any deferred display, the placed tree stands in the scene's own
// frame, in its colours (leaves green at the crown, the ground around it
// the clear colour). Once the deferred display has shown it, the level's
// end (the display switched off) takes it away: it does not come back in
// the forward pass over the next level's scene. A new placement stands in
// the forward pass again.
TEST_F(OakOnContext, PlacedTreeStandsInTheFrameUntilTheDeferredDisplayTakesItOver) {
    auto centreIsBare = [this] {
        Rgb centre = rgb(kWidth / 2, kHeight / 2);
        EXPECT_LT(centre.r + centre.g + centre.b, 10);
    };
    auto centreIsLeaves = [this] {
        Rgb crown = rgb(kWidth / 2, kHeight / 2);
        EXPECT_GT(crown.r + crown.g + crown.b, 60);
        EXPECT_GT(crown.g, crown.r);
        EXPECT_GT(crown.g, crown.b);
    };
    makeWorld("oak", "oak", Vec3f(0, -8, 2.9f), Vec3f(0, 1, 0));
    frame(0.0f);
    centreIsBare();
    oak->setLocation(Vec3f(0, 0, 0), Vec3f(0, 0, 1));
    frame(0.0f);
    {
        SCOPED_TRACE("placed, no deferred display yet");
        centreIsLeaves();
        Rgb corner = rgb(2, 2);
        EXPECT_LT(corner.r + corner.g + corner.b, 10);
    }
    show(DeferredEngine::kFadingInComposite);
    deferred->setMode(DeferredEngine::kNone);
    frame(0.0f);
    frame(0.0f);
    ASSERT_EQ(deferred->mode, DeferredEngine::kNone);
    {
        SCOPED_TRACE("the deferred display switched off after it showed the tree");
        centreIsBare();
    }
    oak->setLocation(Vec3f(0, 0, 0), Vec3f(0, 0, 1));
    frame(0.0f);
    {
        SCOPED_TRACE("placed again");
        centreIsLeaves();
    }
}

// The beaming square with the main package's program over a grey scene:
// it glows while it rises, and once it has faded out (its colour black,
// phase 7, where it stays drawn) it leaves the scene as it was instead of
// a dark grid over it.
class ElectricMeshOnContext : public kvtest::EffectWorldFixture {
protected:
    void SetUp() override {
        kvtest::EffectWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        addProgramFiles("electric_mesh_color");
        addProgramFiles("electric_mesh_multi");
        system.addMain("textures/gridsquare.png");
        useScreen(kSide, kSide);
        engine->setClearColor(true, 0.5f, 0.5f, 0.5f, 1.0f);
        camera.eye = Vec3f(0, 0, 5);
        camera.direction = Vec3f(0, 0, -1);
        cameraToken = engine->addRenderCallback(&camera);
    }
    void TearDown() override {
        mesh.reset();
        cameraToken.reset();
        kvtest::EffectWorldFixture::TearDown();
    }
    // Pixels of the frame that differ from the grey background.
    int changedPixels() {
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        int changed = 0;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                uint32_t p = pixel(x, y);
                int r = int(p >> 24), g = int(p >> 16 & 0xff), b = int(p >> 8 & 0xff);
                if (std::abs(r - 128) > 4 || std::abs(g - 128) > 4 || std::abs(b - 128) > 4) ++changed;
            }
        return changed;
    }

    static const int kSide = 48;
    struct Camera : public RenderCallback {
        void renderCallback(int pass, RenderInfo& frame) override {
            if (pass == 0) frame.setCamera(eye, direction, Vec3f(0, 1, 0), 0.3f, 100.0f, 60.0f, 1.0f);
        }
        Vec3f eye, direction;
    } camera;
    RefPtr<Token> cameraToken;
    std::unique_ptr<ElectricMesh> mesh;
};

TEST_F(ElectricMeshOnContext, GlowsWhileRisingAndLeavesNothingOnceFaded) {
    mesh = makeObject<ElectricMesh>("<ElectricMesh name=\"square\"/>", "ElectricMesh");
    mesh->setTarget(Vec3f(0, 0, 0.5f));
    int risen = 0;
    mesh->setActive(true, [&risen] { ++risen; });
    engine->animate(8.0f);  // rising (phase 4)
    EXPECT_GT(changedPixels(), kSide * kSide / 10);
    engine->animate(10.0f);  // faded out and stays (phase 7)
    EXPECT_EQ(risen, 1);
    EXPECT_EQ(changedPixels(), 0);
}

}  // namespace
