// The Dashboard on real Mesa contexts with the main package's atlas and
// game-over image, in a framebuffer of HUD size: nothing in state 0, the
// ring segments lit up to the frame rate and the health segments up to the
// health in state 4, the game-over image in state 6. Each state's frame is
// saved as "dashboard_state<N>" for a person to look at (FrameForAPerson.h).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Announcer.h"
#include "Dashboard.h"
#include "DashboardLogic.h"
#include "EglFixture.h"
#include "EngineObjectLoaders.h"
#include "FrameForAPerson.h"
#include "GLTestSystem.h"
#include "HudGLFixture.h"
#include "HudTestSupport.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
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

// The package's HUD composed at 1280 x 720 and probed where a player looks:
// the frame-rate ring's lit segments lie inside the dial's rim and share its
// centre, the digits' ink stays inside the segments' band, the frame rate's
// point shows between its ones and its tenths, and no meter bar covers its
// label. Places follow the dial's layout numbers, moved by the margin.
TEST_F(DashboardDraw, PackageHudInkStaysInItsPlaces) {
    const int SW = 1280, SH = 720;
    const float a = float(SW) / float(SH);
    resizeFramebuffer(SW, SH);
    info.setScreen(SW, SH, 1);
    GraphicsEngine engine(&system, context, "world");
    LogicEngine logic(&system, "KoruvantWorld");
    system.pushPackage("world");
    system.add("scenes/level.xml",
               hudtest::ElementReader::swapQuotes("<KoruvantLevel><ObjectList name='hud' file='hud.xml'/>"
                                                  "<DashboardLogic name='DashboardLogic' graphics='Dashboard'/>"
                                                  "</KoruvantLevel>"));
    for (const char* s : kHudShaders)
        for (const char* ext : {".vert", ".frag"}) system.addMain((std::string("shaders/") + s + ext).c_str());
    kvtest::StderrCapture log;
    EngineObjectLoader<LogicBase> loader(&system, &engine, &logic);
    ASSERT_EQ(loader.load("world", "scenes/level.xml", "KoruvantLevel"), 0) << log.text();
    Dashboard* hud = dynamic_cast<Dashboard*>(engine.findGraphics(String("Dashboard")));
    ASSERT_TRUE(hud) << log.text();
    MessageBoard* board = logic.getMessageBoard();
    auto frame = [&](float dt) {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        engine.animate(dt);
        logic.update(true, dt);
    };
    // Pixel column and row (from the bottom) of a clip point of the layout.
    auto px = [&](float x) { return (x + 8.0f / float(SW) + 1.0f) / 2.0f * float(SW); };
    auto py = [&](float y) { return (y - 8.0f / float(SH) + 1.0f) / 2.0f * float(SH); };
    frame(0.1f);
    board->post(String("dashboard:fadein"));
    board->post(String("game:invincible")).appendInt(0);
    // A level without an analysed entry: the progress bar keeps what it is given.
    board->post(String("system:gamelevel")).appendInt(905);
    board->post(String("system:framerate")).appendFloat(60.0f);
    for (int i = 0; i < 40; ++i) frame(0.1f);
    ASSERT_EQ(hud->state, 4);
    std::vector<uint8_t> lit = readPixels(SW, SH);
    board->post(String("system:framerate")).appendFloat(0.0f);
    for (int i = 0; i < 20; ++i) frame(0.1f);
    std::vector<uint8_t> dark = readPixels(SW, SH);
    kvtest::saveFrameForAPerson("dashboard_probes", SW, SH, dark);
    auto at = [&](std::vector<uint8_t>& f, int x, int y) { return &f[(size_t(y) * size_t(SW) + size_t(x)) * 4]; };

    // The ring's centre and radius in pixels; the quarter from the left to
    // the top is the dial.
    const float cx = px(-0.659f), cy = py(1.0f - 0.349f * a), radius = 0.302f * float(SW) / 2.0f;
    int arc = 0, arcOut = 0, rim = 0, rimOut = 0, ink = 0, inkOut = 0;
    float rimMin = 2.0f, inkMax = 0.0f;
    for (int y = int(cy); y < SH; ++y)
        for (int x = 0; x <= int(cx) + 2; ++x) {
            float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / radius;
            if (d > 1.3f) continue;
            const uint8_t* on = at(lit, x, y);
            const uint8_t* off = at(dark, x, y);
            if (std::abs(on[0] - off[0]) + std::abs(on[1] - off[1]) + std::abs(on[2] - off[2]) > 90) {
                ++arc;
                if (d < 0.8f || d > 1.0f) ++arcOut;
            }
            const int r = off[0], g = off[1], b = off[2];
            if (float(y) > cy + 8 && b > 150 && g > 120 && r < 110 && b > g) {
                ++rim;
                rimMin = std::min(rimMin, d);
                if (d < 0.95f || d > 1.05f) ++rimOut;
            }
            if (r > 90 && std::abs(r - g) < 25 && b + 8 < r) {
                ++ink;
                inkMax = std::max(inkMax, d);
                if (d > 0.84f) ++inkOut;
            }
        }
    EXPECT_GT(arc, 2000);
    EXPECT_LE(arcOut, arc / 100) << "lit segments outside the dial's band";
    EXPECT_GT(rim, 300);
    EXPECT_LE(rimOut, rim / 50) << "the dial's rim is not about the ring's centre";
    EXPECT_GT(ink, 300);
    EXPECT_EQ(inkOut, 0);
    EXPECT_LT(inkMax, rimMin) << "digits over the rim's ticks";

    // The frame rate's point: rate digits at (-0.744, 1 - 0.191 a), advance
    // 0.424 of the level digits' 0.0557377, glyphs 0.4 of 0.068 by
    // 0.1145 a; the gap between the ones' ink and the tenths' ink, low on
    // the line.
    const float rateX = -0.744f, rateY = 1.0f - 0.191f * a, rateH = 0.4f * 0.11452872f * a;
    int point = 0;
    for (int y = int(py(rateY + 0.05f * rateH)); y < int(py(rateY + 0.3f * rateH)); ++y)
        for (int x = int(std::ceil(px(rateX + 0.049f))); x < int(px(rateX + 0.0552f)); ++x) {
            const uint8_t* p = at(dark, x, y);
            if (p[0] > 90 && std::abs(p[0] - p[1]) < 25 && p[2] + 8 < p[0]) ++point;
        }
    EXPECT_GE(point, 3) << "no decimal point between the ones and the tenths";

    // The status labels, in the panel at atlas pixel 680 (0.43 of the screen
    // per 1024 atlas pixels): their ink with the meters empty and full.
    const float s = 0.43f * float(SW) / 1024.0f;
    auto panelShot = [&](float value) {
        hud->geoValue = hud->batchValue = hud->lightsValue = value;
        hud->progress = hud->lastProgress = value;
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        hud->render(info);
        return readPixels(SW, SH);
    };
    std::vector<uint8_t> empty = panelShot(0.0f), full = panelShot(1.0f);
    const char* labels[] = {"GEO", "BATCH", "LIGHTS", "LEVEL"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(labels[i]);
        int label = 0, covered = 0;
        for (int top = int(4 + (4 + 22 * i) * s); top < int(4 + (24 + 22 * i) * s); ++top)
            for (int x = int(4 + 688 * s); x < int(4 + 754 * s); ++x) {
                const uint8_t* e = at(empty, x, SH - 1 - top);
                const uint8_t* f = at(full, x, SH - 1 - top);
                if (!(e[2] > 110 && e[2] > e[0] + 40)) continue;
                ++label;
                if (std::abs(e[0] - f[0]) + std::abs(e[1] - f[1]) + std::abs(e[2] - f[2]) > 60) ++covered;
            }
        EXPECT_GT(label, 10);
        EXPECT_LE(covered, label / 20) << "the bar covers its label";
    }
}

// The package's level script under the package's HUD: a run killed in the
// night sky's second sub-level stops its script there, so the game-over
// frames seconds later still show that sub-level, the one the interface
// stores as the result (its last "system:gamelevel"), digit for digit.
TEST_F(DashboardDraw, GameOverFramesKeepTheLevelOfTheResult) {
    GraphicsEngine engine(&system, context, "world");
    LogicEngine logic(&system, "KoruvantWorld");
    system.pushPackage("world");
    system.add("scenes/levels.xml", kvtest::mainPackageFile("scenes/levels.xml"));
    system.add("scenes/level.xml",
               hudtest::ElementReader::swapQuotes("<KoruvantLevel><Include file='levels.xml'/>"
                                                  "<ObjectList name='hud' file='hud.xml'/>"
                                                  "<DashboardLogic name='DashboardLogic' graphics='Dashboard'/>"
                                                  "</KoruvantLevel>"));
    for (const char* s : kHudShaders)
        for (const char* ext : {".vert", ".frag"}) system.addMain((std::string("shaders/") + s + ext).c_str());
    std::vector<int> levels;
    RefPtr<Token> spy = logic.getMessageBoard()->observe(
        String("system:gamelevel"),
        makeMessageFnCallback([&](const Message* m) { levels.push_back(m->value.words.data[0]); }));
    kvtest::StderrCapture log;
    EngineObjectLoader<LogicBase> loader(&system, &engine, &logic);
    ASSERT_EQ(loader.load("world", "scenes/level.xml", "KoruvantLevel"), 0) << log.text();
    Dashboard* hud = dynamic_cast<Dashboard*>(engine.findGraphics(String("Dashboard")));
    ASSERT_TRUE(hud) << log.text();
    MessageBoard* board = logic.getMessageBoard();
    auto frame = [&](float dt) {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        for (int pass = 0; pass < 3; ++pass) engine.renderGraphics(pass, info);
        engine.animate(dt);
        logic.update(true, dt);
    };
    // The level digits' box, moved by the 8-pixel margin.
    const float a = float(W) / float(H);
    const int x0 = int((0.16f + 16.0f / W) / 2 * W) - 2, x1 = int((0.34f + 16.0f / W) / 2 * W) + 2;
    const int y0 = int((2 - 0.335f * a - 16.0f / H) / 2 * H) - 2, y1 = int((2 - 0.2205f * a - 16.0f / H) / 2 * H) + 2;
    auto digits = [&]() {
        std::vector<uint8_t> rgba = readPixels(W, H), box;
        for (int y = y0; y < y1; ++y)
            box.insert(box.end(), &rgba[(size_t(y) * W + size_t(x0)) * 4], &rgba[(size_t(y) * W + size_t(x1)) * 4]);
        return box;
    };
    board->post(String("ui:run"));
    board->post(String("game:invincible")).appendInt(0);
    for (int i = 0; i < 55; ++i) frame(0.1f);
    ASSERT_EQ(hud->state, 4) << log.text();
    ASSERT_EQ(hud->getLevel(), 101);
    std::vector<uint8_t> running = digits();
    board->post(String("game:kill"));
    for (int i = 0; i < 120; ++i) frame(0.1f);
    EXPECT_EQ(hud->state, 6);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), 101);
    EXPECT_EQ(hud->getLevel(), 101);
    save("dashboard_gameover_level");
    std::vector<uint8_t> over = digits();
    ASSERT_EQ(over.size(), running.size());
    int differing = 0;
    for (size_t i = 0; i < over.size(); i += 4)
        if (std::abs(int(over[i]) - int(running[i])) + std::abs(int(over[i + 1]) - int(running[i + 1])) > 48)
            ++differing;
    EXPECT_LT(differing, 8) << "the level digits changed after the game over";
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
    const Case cases[] = {{"the last glyph", 66, 6, 2},
                          {"past the end", 66, 600, 2},
                          {"beyond the batch", 72, 6, 0},
                          {"before the batch", -6, 12, 0},
                          {"nothing", 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int before = context->primitiveCount();
        dash->digitBatch->drawRange(info, c.first, c.count, m, 1.0f, &white);
        EXPECT_EQ(context->primitiveCount() - before, c.triangles);
    }
    EXPECT_GT(litPixels(-1, -1, 1, 1), 0);
}

}  // namespace
