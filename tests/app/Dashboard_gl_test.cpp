// The Dashboard on real Mesa contexts with the main package's atlas and
// game-over image, in a framebuffer of HUD size: nothing in state 0, the
// ring segments lit up to the frame rate and the health segments up to the
// health in state 4, the game-over image in state 6. Each state's frame is
// saved as "dashboard_state<N>" for a person to look at (FrameForAPerson.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLTestSystem.h"
#include "Announcer.h"
#include "Dashboard.h"
#include "DashboardLogic.h"
#include "EglFixture.h"
#include "FrameForAPerson.h"
#include "EngineObjectLoaders.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "HudGLFixture.h"
#include "HudTestSupport.h"
#include "QuadBatch.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

using hudtest::kHudShaders;

// The dial's instruments without pictures over them, full opacity, no
// margin.
const char* const kDashboard =
    "<Dashboard name='hud' texture='dashboard.png' textureSize='1024 1024' opacity='1' margin='0' "
    "gameoverheight='0.2'><Configuration showMainDial='true'/></Dashboard>";

class DashboardDraw : public hudtest::HudGLFixture {
protected:
    void SetUp() override {
        hudtest::HudGLFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* t : {"dashboard.png", "gameover.png", "monoalphabet.png", "tovialphabet.png"})
            system.addMain((std::string("textures/") + t).c_str());
        system.addMain("scenes/hud.xml");
        // The dashboard replays the level script for its progress meter.
        system.add("world:scenes/levels.xml", kvtest::mainPackageFile("scenes/levels.xml"));
        dash = new Dashboard();
        kvtest::StderrCapture quiet;
        hudtest::ElementReader r(kDashboard, "Dashboard");
        ASSERT_EQ(dash->initialize(&system, context, nullptr, r.visitor, false), 0);
    }
    void TearDown() override {
        delete dash;
        hudtest::HudGLFixture::TearDown();
    }

    // Frames of the universe's order: layout callback, draw, then advance.
    void frames(int n, float dt) {
        for (int i = 0; i < n; ++i) {
            gl.ClearColor(0, 0, 0, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            dash->renderCallback(0, info);
            dash->render(info);
            dash->animate(dt);
        }
        // The last advance's vertex opacities are drawn once more.
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        dash->render(info);
    }
    // The brightest channel of the pixel at a clip-space point.
    int brightness(float x, float y) {
        int px = int((x + 1.0f) / 2.0f * W), py = int((y + 1.0f) / 2.0f * H);
        uint32_t p = pixel(px, py);
        return std::max(int(p >> 24), std::max(int((p >> 16) & 0xff), int((p >> 8) & 0xff)));
    }
    // Pixels brighter than 40 in a box of clip space.
    int litPixels(float x0, float y0, float x1, float y1) {
        std::vector<uint8_t> rgba = readPixels(W, H);
        int n = 0;
        for (int y = int((y0 + 1) / 2 * H); y < int((y1 + 1) / 2 * H); ++y)
            for (int x = int((x0 + 1) / 2 * W); x < int((x1 + 1) / 2 * W); ++x) {
                const uint8_t* p = &rgba[(size_t(y) * W + size_t(x)) * 4];
                if (p[0] > 40 || p[1] > 40 || p[2] > 40) ++n;
            }
        return n;
    }
    void save(int state) { save("dashboard_state" + std::to_string(state)); }
    void save(const std::string& name) { kvtest::saveFrameForAPerson(name, W, H, readPixels(W, H)); }
    // The middle of ring segment k's artwork.
    float ringX(int k) {
        float g = (180.0f - 6.0f * float(k) - 3.0f) * 3.14159265f / 180.0f;
        return -0.659f + 0.302f * (326.0f / 360.0f) * std::cos(g);
    }
    float ringY(int k) {
        const float a = float(W) / float(H);
        float g = (180.0f - 6.0f * float(k) - 3.0f) * 3.14159265f / 180.0f;
        return 1.0f - 0.349f * a + 0.302f * (326.0f / 360.0f) * a * std::sin(g);
    }
    float healthY(int k) {
        const float a = float(W) / float(H);
        return 1.0f - 0.346f * a + (float(k) + 0.5f) * 3.775f * 0.0667f * a / 10.0f;
    }

    Dashboard* dash = nullptr;
};

TEST_F(DashboardDraw, StatesZeroFourAndSix) {
    dash->setFramerate(30.0f);
    dash->setHealth(0.5f);
    dash->setVulnerable(true);
    frames(10, 0.1f);
    EXPECT_EQ(dash->state, 0);
    EXPECT_EQ(litPixels(-1, -1, 1, 1), 0);
    save(0);

    dash->fadeIn();
    frames(40, 0.1f);
    ASSERT_EQ(dash->state, 4);
    save(4);
    // 30 fps lights ring segments 0 to 7.
    for (int k : {0, 2, 7}) EXPECT_GT(brightness(ringX(k), ringY(k)), 150) << "segment " << k;
    for (int k : {8, 12, 14}) EXPECT_LT(brightness(ringX(k), ringY(k)), 16) << "segment " << k;
    // Health 0.5 lights segments 0 to 5.
    for (int k : {0, 3, 5}) EXPECT_GT(brightness(-0.605f, healthY(k)), 150) << "health " << k;
    for (int k : {6, 9}) EXPECT_LT(brightness(-0.605f, healthY(k)), 16) << "health " << k;
    EXPECT_EQ(litPixels(-0.3f, -0.1f, 0.3f, 0.1f), 0);

    // The ring follows the frame rate: 60 lights all of it.
    dash->setFramerate(60.0f);
    frames(30, 0.1f);
    EXPECT_GT(brightness(ringX(14), ringY(14)), 150);

    dash->gameOver();
    frames(21, 0.1f);
    ASSERT_EQ(dash->state, 6);
    frames(3, 0.087f);  // the pulse near its top
    save(6);
    EXPECT_GT(litPixels(-0.3f, -0.1f, 0.3f, 0.1f), 200);
    // The heart and dial fade with the game over; the ring stays.
    EXPECT_GT(brightness(ringX(14), ringY(14)), 150);
}

// The package's HUD sub-scene pulled into a level by an ObjectList, with
// the dashboard's and the announcer's logic after it, as the level document
// names them: a run through the engine's passes fades the HUD in, shows a
// banner, and ends by dropped frames with "game:gameover", logging nothing.
TEST_F(DashboardDraw, PackageHudRunsToGameOver) {
    GraphicsEngine engine(&system, context, "world");
    LogicEngine logic(&system, "KoruvantWorld");
    system.pushPackage("world");
    system.add("scenes/level.xml",
               hudtest::ElementReader::swapQuotes("<KoruvantLevel><ObjectList name='hud' file='hud.xml'/>"
                                                  "<DashboardLogic name='DashboardLogic' graphics='Dashboard' "
                                                  "gameoverLimit='600'/>"
                                                  "<AnnouncerLogic name='Announcer' target='Announcer'/>"
                                                  "</KoruvantLevel>"));
    for (const char* s : kHudShaders)
        for (const char* ext : {".vert", ".frag"}) system.addMain((std::string("shaders/") + s + ext).c_str());
    for (const char* t : {"dashboard.png", "gameover.png", "monoalphabet.png", "tovialphabet.png"})
        system.addMain((std::string("textures/") + t).c_str());
    system.addMain("scenes/hud.xml");
    std::vector<std::string> gameOvers;
    RefPtr<Token> spy = logic.getMessageBoard()->observe(
        String("game:gameover"), makeMessageFnCallback([&](const Message*) { gameOvers.push_back("game:gameover"); }));
    kvtest::StderrCapture log;
    {
        EngineObjectLoader<LogicBase> loader(&system, &engine, &logic);
        ASSERT_EQ(loader.load("world", "scenes/level.xml", "KoruvantLevel"), 0);
        Dashboard* hud = dynamic_cast<Dashboard*>(engine.findGraphics(String("Dashboard")));
        Announcer* banner = dynamic_cast<Announcer*>(engine.findGraphics(String("Announcer")));
        ASSERT_TRUE(hud && banner) << log.text();
        MessageBoard* board = logic.getMessageBoard();
        auto frame = [&](float dt) {
            gl.ClearColor(0.1f, 0.1f, 0.2f, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
            engine.animate(dt);
            logic.update(true, dt);
        };
        frame(0.1f);
        board->post(String("dashboard:fadein"));
        board->post(String("game:invincible")).appendInt(0);
        board->post(String("system:gamelevel")).appendInt(203);
        board->post(String("Announcer:Show")).setString(String("Level 2$30"));
        for (int i = 0; i < 40; ++i) frame(0.1f);
        EXPECT_EQ(hud->state, 4);
        EXPECT_EQ(banner->banners.size(), 1u);
        save("dashboard_hud");
        // The dial was drawn over the cleared frame.
        EXPECT_GT(litPixels(-1.0f, 0.3f, -0.6f, 1.0f), 1000);
        for (int report = 0; report < 3; ++report) {
            board->post(String("system:framedrops")).appendInt(250);
            frame(0.1f);
        }
        frame(0.1f);
        EXPECT_EQ(gameOvers.size(), 1u);
        EXPECT_EQ(hud->state, 5);
        // Game over takes the banners away.
        EXPECT_EQ(banner->banners.size(), 0u);
        for (int i = 0; i < 25; ++i) frame(0.1f);
        EXPECT_EQ(hud->state, 6);
    }
    EXPECT_EQ(log.text(), "");
}

// A range of the digit batch is cut to the batch: no index beyond it is
// ever handed to GL (llvmpipe has no robust buffer access).
TEST_F(DashboardDraw, DigitRangesStayInsideTheBatch) {
    dash->renderCallback(0, info);
    ASSERT_EQ(dash->digitBatch->indexCount, 72);
    Mat4f m;
    m.identity();
    Vec4f white(1, 1, 1, 1);
    struct Case {
        const char* name;
        int first, count, triangles;
    };
    const Case cases[] = {{"the last glyph", 66, 6, 2}, {"past the end", 66, 600, 2}, {"beyond the batch", 72, 6, 0},
                          {"before the batch", -6, 12, 0}, {"nothing", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int before = context->primitiveCount();
        dash->digitBatch->drawRange(info, c.first, c.count, m, 1.0f, &white);
        EXPECT_EQ(context->primitiveCount() - before, c.triangles);
    }
    EXPECT_GT(litPixels(-1, -1, 1, 1), 0);
}

}  // namespace
