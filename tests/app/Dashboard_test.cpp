// The Dashboard without GL: its states over time, the faders of the ring and
// the health bar, the meters' log scales and two-frame averages, the digit
// glyphs and the frame-rate measurement, the progress meter over a small
// level report, a preset level, the validity mark and heart/star blends, the
// layout and its rebuilds, and components the document lacks.
#include "Dashboard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HudTestSupport.h"
#include "TestSupport.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

const char* const kFull =
    "<Dashboard name='hud' texture='dashboard.png' textureSize='1024 1024' opacity='0.8' margin='8' "
    "dashsize='400 400' gameoverheight='0.2' featureBoxHeight='0.3' masterScales='1 1.4'>"
    "<Components>"
    "<DashQuad name='mainDial' uvOrigin='0 0' uvArea='400 400'/>"
    "<DashQuad name='runClean' uvOrigin='592 0' uvArea='96 96' dashLocation='300 40'/>"
    "<DashQuad name='runTampered' uvOrigin='688 0' uvArea='96 96' dashLocation='300 40'/>"
    "<DashQuad name='heart' uvOrigin='400 0' uvArea='96 96' geoOrigin='Center' uvBarCore='1'/>"
    "<DashQuad name='star' uvOrigin='496 0' uvArea='96 96' geoOrigin='Center' uvBarCore='1'/>"
    "<DashQuad name='instrumentation' uvOrigin='784 96' uvArea='240 96'/>"
    "<DashQuad name='geoMeter' uvOrigin='544 96' uvArea='240 24' uvBarCore='200'/>"
    "<DashQuad name='batchMeter' uvOrigin='544 120' uvArea='240 24' uvBarCore='200'/>"
    "<DashQuad name='lightsMeter' uvOrigin='544 144' uvArea='240 24' uvBarCore='200'/>"
    "<DashQuad name='progressMeter' uvOrigin='544 168' uvArea='240 24' uvBarCore='200'/>"
    "<DashQuad name='reflections' uvOrigin='944 0' uvArea='80 80'/>"
    "<DashQuad name='shadows' uvOrigin='784 0' uvArea='80 80'/>"
    "<DashQuad name='bloom' uvOrigin='864 0' uvArea='80 80'/>"
    "<Other/>"
    "</Components>"
    "<Configuration showMainDial='true' showInstrumentation='true' showOpenGLFeatures='true'/>"
    "<Unknown/>"
    "</Dashboard>";

int occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
    return n;
}

struct Hud {
    explicit Hud(const char* xml = kFull) {
        kvtest::StderrCapture capture;
        hudtest::ElementReader r(xml, "Dashboard");
        EXPECT_EQ(dash.initialize(nullptr, nullptr, &engine, r.visitor, false), 0);
        log = capture.text();
    }
    ~Hud() { QuadBatch::setHudScale(1.0f); }
    void run(float seconds, float step = 0.05f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += step) dash.animate(step);
    }
    void layout(int w, int h) {
        RenderInfo info;
        info.setScreen(w, h, 1);
        dash.renderCallback(0, info);
    }

    GraphicsEngine engine{nullptr, nullptr, ""};
    Dashboard dash;
    std::string log;
};

TEST(Dashboard, ReadsItsElementAndRegisters) {
    Hud hud;
    Dashboard& d = hud.dash;
    EXPECT_EQ(d.getName(), "hud");
    EXPECT_EQ(d.margin, 8.0f);
    EXPECT_EQ(d.opacity, 0.8f);
    EXPECT_EQ(d.gameOverHeight, 0.2f);
    EXPECT_TRUE(d.showMainDial && d.showInstrumentation && d.showOpenGLFeatures);
    EXPECT_FALSE(d.showLogo || d.showPlayer);
    EXPECT_EQ(d.quads.size(), 13u);
    EXPECT_EQ(d.faders.size(), 13u);
    for (int i = 0; i < Dashboard::kComponentCount; ++i) EXPECT_TRUE(bool(d.parts[i])) << i;
    EXPECT_EQ(hud.engine.findGraphics(String("hud")), &d);
    EXPECT_NE(hud.log.find("Dashboard is unable find infobox: "), std::string::npos);
    EXPECT_EQ(QuadBatch::hudScale(), 1.0f);
    // No levels file: no analysis and no message about it.
    EXPECT_EQ(hud.log.find("levels file"), std::string::npos);
    EXPECT_EQ(d.levelReport.size(), 0u);
}

TEST(Dashboard, MissingComponentsAreNamedOnceAndSkipped) {
    Hud hud(
        "<Dashboard name='bare' margin='4'><Components><DashQuad name='mainDial' uvArea='10 10'/>"
        "<DashLogo name='a'/><DashLogo name='b'/></Components>"
        "<Configuration showMainDial='true' showInstrumentation='true'/></Dashboard>");
    EXPECT_EQ(occurrences(hud.log, "Dashboard bare: no component \"heart\"; it is not drawn"), 1);
    EXPECT_EQ(occurrences(hud.log, "no component"), Dashboard::kComponentCount - 1);
    EXPECT_EQ(occurrences(hud.log, "There is already one dash logo active!"), 1);
    EXPECT_EQ(hud.dash.logo->getName(), "a");
    // Drawing through every state logs nothing more.
    kvtest::StderrCapture capture;
    hud.layout(640, 480);
    hud.dash.fadeIn();
    RenderInfo info;
    info.setScreen(640, 480, 1);
    for (int i = 0; i < 100; ++i) {
        hud.dash.animate(0.05f);
        hud.dash.render(info);
    }
    EXPECT_EQ(hud.dash.state, 4);
    EXPECT_EQ(capture.text().find("no component"), std::string::npos);
}

TEST(Dashboard, StatesOverTime) {
    Hud hud;
    Dashboard& d = hud.dash;
    d.gameOver();
    EXPECT_EQ(d.state, 0);
    hud.run(1.0f);
    EXPECT_EQ(d.state, 0);
    d.fadeIn();
    EXPECT_EQ(d.state, 1);
    EXPECT_FLOAT_EQ(d.framerateSampleStart, 1.0f);
    struct Sample {
        float after;  // seconds since the previous sample
        int state;
        float opacity;
        bool running;
    };
    const Sample samples[] = {
        {0.45f, 1, 0.0f, false}, {0.1f, 2, 0.0f, false}, {0.5f, 3, 0.0f, true},
        {1.0f, 3, 0.4f, true},   {1.05f, 4, 0.8f, true},
    };
    for (const Sample& s : samples) {
        hud.run(s.after);
        SCOPED_TRACE(s.after);
        EXPECT_EQ(d.state, s.state);
        EXPECT_NEAR(d.currentOpacity, s.opacity, 0.03f);
        EXPECT_EQ(d.isRunning(), s.running);
        if (s.state == 3) {
            // A game over during the fade-in is ignored.
            d.gameOver();
            EXPECT_EQ(d.state, 3);
        }
    }
    EXPECT_NEAR(d.logoStartTime, 1.5f, 0.06f);
    d.fadeIn();
    EXPECT_EQ(d.state, 4);
    d.gameOver();
    EXPECT_EQ(d.state, 5);
    hud.run(1.0f);
    EXPECT_NEAR(d.gameOverOpacity, 0.4f, 0.03f);
    EXPECT_NEAR(d.dialFade, 0.5f, 0.03f);
    hud.run(1.05f);
    EXPECT_EQ(d.state, 6);
    EXPECT_NEAR(d.dialFade, 0.0f, 1e-6f);
    // Then it pulses with a period of about 1.05 s.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 22; ++i) {
        d.animate(0.05f);
        low = std::fmin(low, d.gameOverOpacity);
        high = std::fmax(high, d.gameOverOpacity);
    }
    EXPECT_LT(low, 0.02f);
    EXPECT_GT(high, 0.78f);
    d.fadeIn();
    d.gameOver();
    EXPECT_EQ(d.state, 6);
    // A stopped level clock (dt 0) still moves the free time.
    float free = d.freeTime;
    double clock = d.clock;
    d.animate(0.0f);
    EXPECT_EQ(d.clock, clock);
    EXPECT_NEAR(d.freeTime - free, 1.0f / 60.0f, 1e-6f);
}

TEST(Dashboard, RingAndHealthSegmentsFadeThroughTheirFaders) {
    Hud hud;
    Dashboard& d = hud.dash;
    d.animate(0.1f);  // before the first layout nothing is stepped
    EXPECT_EQ(d.ringFaders.size(), 0u);
    hud.layout(800, 600);
    ASSERT_EQ(d.ringFaders.size(), 15u);
    ASSERT_EQ(d.healthFaders.size(), 10u);
    struct Case {
        const char* name;
        float fps, health;
        int ringLit, healthLit;  // segments 0..lit are on
    };
    const Case cases[] = {
        {"full", 75.0f, 1.0f, 14, 9},       {"half", 30.0f, 0.5f, 7, 5},     {"none", 0.0f, 0.0f, -1, -1},
        {"negative", -5.0f, -1.0f, -1, -1}, {"nearly", 59.0f, 0.06f, 14, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.setFramerate(c.fps);
        d.setHealth(c.health);
        // One step moves a segment only part of the way.
        d.animate(0.05f);
        for (int k = 0; k < 15; ++k) {
            float v = d.ringFaders[size_t(k)].value;
            EXPECT_GT(v, 0.0f - 1e-6f);
            EXPECT_LT(v, 1.0f + 1e-6f);
        }
        hud.run(3.0f);
        for (int k = 0; k < 15; ++k) {
            EXPECT_EQ(d.ringFaders[size_t(k)].value, k <= c.ringLit ? 1.0f : 0.0f) << "ring " << k;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(d.ringBatch->vertex(3 * k + i)[5], d.ringFaders[size_t(k)].value);
        }
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(d.healthFaders[size_t(k)].value, k <= c.healthLit ? 1.0f : 0.0f) << "health " << k;
            for (int j = 0; j < 4; ++j) EXPECT_EQ(d.healthBatch->vertex(4 * k + j)[5], d.healthFaders[size_t(k)].value);
        }
    }
    // The fader's rate: 0.125 x speed at either end, the full speed half way.
    Dashboard::Fader f;
    f.step(0.1f);
    EXPECT_NEAR(f.value, 0.0375f, 1e-6f);
    f.value = 0.5f;
    f.on = false;
    f.step(0.1f);
    EXPECT_NEAR(f.value, 0.2f, 1e-6f);
}

TEST(Dashboard, MetersReadLogScalesOfTwoFrameAverages) {
    struct Case {
        const char* name;
        int calls[2], primitives[2], lights;
        float batch, geo, lightsValue;
    };
    const float l9 = float((std::log2(9.0) - 3.0) / 12.0);
    const float g1001 = float((std::log10(1001.0) - 3.0) / 5.0);
    const float g10 = float((std::log2(10.0) - 3.0) / 12.0);
    const Case cases[] = {
        {"thresholds", {8, 8}, {1000, 1000}, 2, 0.0f, 0.0f, 0.0f},
        {"just above", {9, 9}, {1001, 1001}, 3, l9, g1001, float((std::log2(3.0) - 1.0) / 6.0)},
        {"averaged", {0, 20}, {0, 0}, 0, g10, 0.0f, 0.0f},
        {"saturated", {32768, 900000}, {100000000, 2000000000}, 128, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hud hud;
        Dashboard& d = hud.dash;
        d.lightCount = c.lights;
        d.updateMeters(0.0f, c.calls[0], c.primitives[0]);
        for (int i = 0; i < 40; ++i) {
            d.updateMeters(0.0f, c.calls[1], c.primitives[1]);
            d.updateMeters(1.0f, c.calls[0], c.primitives[0]);
        }
        EXPECT_NEAR(d.batchValue, c.batch, 1e-5f);
        EXPECT_NEAR(d.geoValue, c.geo, 1e-5f);
        EXPECT_NEAR(d.lightsValue, c.lightsValue, 1e-5f);
    }
    // The approach: at most |d| / 0.2 of the step per second, capped at 1.
    Hud hud;
    hud.dash.updateMeters(0.0f, 32768, 0);
    hud.dash.updateMeters(0.1f, 32768, 0);
    EXPECT_NEAR(hud.dash.batchValue, 0.1f, 1e-6f);
    hud.dash.updateMeters(0.1f, 32768, 0);
    EXPECT_NEAR(hud.dash.batchValue, 0.2f, 1e-6f);
    // The first frame without draws still averages half the old count.
    hud.dash.updateMeters(0.1f, 0, 0);
    EXPECT_NEAR(hud.dash.batchValue, 0.3f, 1e-6f);
    hud.dash.updateMeters(0.1f, 0, 0);
    EXPECT_NEAR(hud.dash.batchValue, 0.2f, 1e-6f);
}

TEST(Dashboard, DigitGlyphs) {
    struct Level {
        int value;
        int glyphs[3];
    };
    const Level levels[] = {{203, {3, 10, 2}}, {1213, {3, 10, 2}}, {0, {0, 10, 0}}, {-5, {0, 10, 0}}};
    for (const Level& l : levels)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Dashboard::levelGlyph(l.value, i), l.glyphs[i]) << l.value << " " << i;
    struct Rate {
        float rate;
        int glyphs[4];
    };
    const Rate rates[] = {{59.96f, {5, 9, 11, 9}}, {60.0f, {6, 0, 11, 0}}, {7.25f, {0, 7, 11, 3}},
                          {-1.0f, {0, 0, 11, 0}},  {NAN, {0, 0, 11, 0}},   {1e9f, {9, 9, 11, 9}}};
    for (const Rate& r : rates) {
        int g[4];
        Dashboard::rateGlyphs(r.rate, g);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g[i], r.glyphs[i]) << r.rate << " " << i;
    }
}

TEST(Dashboard, FramerateDigitsChangeAfterTenDisagreeingFrames) {
    Hud hud;
    Dashboard& d = hud.dash;
    d.animate(0.5f);
    d.fadeIn();
    d.animate(1.0f);
    RenderInfo info;
    for (int i = 0; i < 30; ++i) d.render(info);  // 30 frames in 1 s
    for (int i = 0; i < 9; ++i) d.measureFramerate();
    EXPECT_EQ(d.shownDigits, 60.0f);
    d.measureFramerate();
    EXPECT_FLOAT_EQ(d.shownDigits, 30.0f);
    EXPECT_EQ(d.previousDigits, 60.0f);
    EXPECT_FLOAT_EQ(d.digitChangeTime, 1.5f);
    EXPECT_EQ(d.digitChangeCount, 0);
    // In the game-over states nothing is measured.
    d.state = 5;
    d.animate(1.0f);
    for (int i = 0; i < 20; ++i) d.measureFramerate();
    EXPECT_FLOAT_EQ(d.shownDigits, 30.0f);
}

TEST(Dashboard, ProgressFollowsTheReportAndTheLevelClock) {
    Hud hud;
    Dashboard& d = hud.dash;
    double levelTime = 0.0;
    float pulse = 0.0f, fade = 0.0f;
    // Without a clock there is no data.
    d.setLevel(0);
    d.stepProgress(pulse, fade);
    EXPECT_EQ(d.progress, 0.0);

    Dashboard::LevelEntry e;
    Dashboard::LevelRecord first, second;
    e.start = 0.0;
    e.end = 10.0;
    first.entries.push_back(e);
    e.start = 10.0;
    e.end = 20.0;
    second.entries.push_back(e);
    e.start = 20.0;
    e.end = 20.0;  // no duration: no data
    second.entries.push_back(e);
    d.levelReport.push_back(first);
    d.levelReport.push_back(second);
    d.setClock([&levelTime]() { return levelTime; });

    levelTime = 10.0;
    d.setLevel(100);
    EXPECT_EQ(d.levelStartClock, 10.0);
    levelTime = 15.0;
    d.stepProgress(pulse, fade);
    EXPECT_DOUBLE_EQ(d.progress, 0.5);
    EXPECT_EQ(pulse, 1.0f);
    // Longer than its analysed length: a full bar pulsing between 0.5 and 1.
    levelTime = 40.0;
    d.animate(0.3f);
    d.stepProgress(pulse, fade);
    EXPECT_EQ(d.progress, 1.0);
    EXPECT_NEAR(pulse, 0.75f + 0.25f * std::sin(5.0f * 0.3f), 1e-5f);
    // The next stage has no length: the bar keeps its value without a
    // pulse, then drops to the start of a level with data and fades the old
    // full bar out over 0.3 s.
    d.setLevel(101);
    d.stepProgress(pulse, fade);
    EXPECT_EQ(d.progress, 1.0);
    EXPECT_EQ(pulse, 1.0f);
    d.setLevel(0);
    levelTime = 41.0;
    d.stepProgress(pulse, fade);
    EXPECT_DOUBLE_EQ(d.progress, 0.1);
    EXPECT_EQ(fade, 0.0f);
    EXPECT_EQ(pulse, 0.0f);
    d.animate(0.15f);
    d.stepProgress(pulse, fade);
    EXPECT_NEAR(fade, 0.5f, 1e-5f);
    EXPECT_NEAR(pulse, 0.5f, 1e-5f);
    // Levels outside the report, negative ones included, keep the value.
    for (int level : {205, 9900, -300, 199}) {
        d.setLevel(level);
        levelTime += 1.0;
        d.stepProgress(pulse, fade);
        EXPECT_DOUBLE_EQ(d.progress, 0.1) << level;
    }
}

// The level a reload starts at, preset before the script posts one: it
// reads at once, without a cross-fade from the fresh dashboard's 0, and the
// progress meter measures nothing until the script's sub-level starts.
TEST(Dashboard, APresetLevelReadsAtOnceAndWaitsForTheScript) {
    Hud hud;
    Dashboard& d = hud.dash;
    hud.layout(800, 600);
    d.currentOpacity = 1.0f;
    double levelTime = 0.0;
    d.setClock([&levelTime]() { return levelTime; });
    Dashboard::LevelRecord record;
    Dashboard::LevelEntry e;
    e.end = 10.0;
    record.entries.push_back(e);
    for (int i = 0; i < 4; ++i) d.levelReport.push_back(record);
    d.animate(1.0f);
    Dashboard::GlyphDraw g[6];
    auto glyphs = [&]() {
        std::string out;
        for (int i = 0, n = d.levelDigitDraws(g); i < n; ++i)
            out += std::to_string(g[i].glyph) + "@" + std::to_string(int(std::lround(g[i].alpha * 100))) + " ";
        return out;
    };
    float pulse = 0.0f, fade = 0.0f;

    for (int value : {0, -300}) d.presetLevel(value);
    EXPECT_EQ(d.getLevel(), 0);
    d.presetLevel(300);
    d.presetLevel(200);
    EXPECT_EQ(d.getLevel(), 300);
    d.animate(0.05f);
    EXPECT_EQ(glyphs(), "0@100 10@100 3@100 ");
    levelTime = 5.0;
    d.stepProgress(pulse, fade);
    EXPECT_EQ(d.progress, 0.0);

    // The script's own post starts the level's clock; its digits stay.
    levelTime = 6.0;
    d.setLevel(300);
    levelTime = 11.0;
    d.stepProgress(pulse, fade);
    EXPECT_DOUBLE_EQ(d.progress, 0.5);
    EXPECT_EQ(glyphs(), "0@100 10@100 3@100 ");
    // Once it has a level, a preset changes nothing.
    d.presetLevel(100);
    EXPECT_EQ(d.getLevel(), 300);
}

TEST(Dashboard, ValidityMarkAndHeartStarBlends) {
    Hud hud;
    Dashboard& d = hud.dash;
    d.animate(1.0f);
    // A clean run told it is clean stays clean.
    d.setTampered(false);
    d.animate(1.0f);
    EXPECT_EQ(d.validityBlend(), 0.0f);
    d.setTampered(true);
    EXPECT_EQ(d.validityBlend(), 0.0f);
    d.animate(0.15f);
    EXPECT_NEAR(d.validityBlend(), 0.5f, 1e-4f);
    d.animate(0.2f);
    EXPECT_EQ(d.validityBlend(), 1.0f);
    // The mark keeps the first stamp.
    float stamp = d.tamperTime;
    d.setTampered(true);
    EXPECT_EQ(d.tamperTime, stamp);
    // A fade of no length is a step: complete on its very start.
    {
        Hud instant;
        instant.dash.fadeTime = 0.0f;
        instant.dash.animate(1.0f);
        instant.dash.setTampered(true);
        EXPECT_EQ(double(instant.dash.tamperTime), instant.dash.clock);
        EXPECT_EQ(instant.dash.validityBlend(), 1.0f);
    }

    d.setVulnerable(true);
    EXPECT_NEAR(d.vulnerableBlend(), 0.0f, 1e-6f);
    d.animate(0.3f);
    EXPECT_EQ(d.vulnerableBlend(), 1.0f);
    // The same value again restarts the cross-fade.
    d.setVulnerable(true);
    EXPECT_NEAR(d.vulnerableBlend(), 0.0f, 1e-6f);

    // The heart beats harder as health falls.
    d.freeTime = 1.2f;
    d.setHealth(1.0f);
    float calm = d.heartPulse();
    d.setHealth(0.0f);
    float weak = d.heartPulse();
    float beat = std::fabs(std::pow(std::sin(1.8f), 11.0f) + std::pow(std::sin(0.8f), 11.0f));
    EXPECT_NEAR(calm, 0.1f * beat + 0.9f, 1e-5f);
    EXPECT_NEAR(weak, 0.4f * beat + 0.9f, 1e-5f);

    // Screenshot mode fixes the values it shows.
    d.setScreenShotMode(true);
    d.setFramerate(12.0f);
    d.setHealth(0.1f);
    EXPECT_EQ(d.shownFramerate, 60.0f);
    EXPECT_EQ(d.health, 1.0f);
    Hud fresh;
    fresh.dash.setScreenShotMode(true);
    fresh.dash.setTampered(true);
    EXPECT_FALSE(fresh.dash.tampered);
}

TEST(Dashboard, LayoutOnSizeChangesOnly) {
    Hud hud;
    Dashboard& d = hud.dash;
    hud.layout(800, 400);
    const float a = 2.0f;
    EXPECT_NEAR(d.hudOffset.x, 0.01f, 1e-6f);
    EXPECT_NEAR(d.hudOffset.y, 0.02f, 1e-6f);
    ASSERT_EQ(d.ringBatch->vertexCount(), 45);
    float c = 1.0f - 0.349f * a;
    EXPECT_NEAR(d.ringBatch->vertex(0)[0], -0.659f, 1e-6f);
    EXPECT_NEAR(d.ringBatch->vertex(0)[1], c, 1e-6f);
    EXPECT_NEAR(d.ringBatch->vertex(1)[0], -0.961f, 1e-5f);
    EXPECT_NEAR(d.ringBatch->vertex(1)[3], 46.0f / 1024.0f, 1e-6f);
    // The last rim point is at 90 degrees, straight above the centre.
    EXPECT_NEAR(d.ringBatch->vertex(44)[0], -0.659f, 1e-5f);
    EXPECT_NEAR(d.ringBatch->vertex(44)[1], c + 0.302f * a, 1e-5f);
    EXPECT_NEAR(d.ringBatch->vertex(44)[4], 464.0f / 1024.0f, 1e-5f);
    EXPECT_EQ(d.ringBatch->indices[1], 2);
    ASSERT_EQ(d.healthBatch->vertexCount(), 40);
    EXPECT_EQ(d.healthBatch->indexCount, 60);
    EXPECT_NEAR(d.healthBatch->vertex(39)[1], 1.0f - 0.346f * a + 10.0f * 3.775f * 0.0667f * a / 10.0f, 1e-5f);
    EXPECT_NEAR(d.healthBatch->vertex(39)[4], 527.0f / 1024.0f, 1e-5f);
    EXPECT_EQ(d.digitBatch->indexCount, 72);
    EXPECT_NEAR(d.digitBatch->vertex(47)[3], 7.0f / 1024.0f + 12.0f * 0.08257243f, 1e-5f);
    EXPECT_NEAR(d.rateDigitSize.y, 0.4f * 0.11452872f * a, 1e-6f);
    // The game-over image keeps its 1024 x 122 proportions on screen.
    EXPECT_NEAR(d.gameOverBatch->vertex(3)[0] - d.gameOverBatch->vertex(0)[0], 0.2f * 1024.0f / 122.0f / a, 1e-5f);
    EXPECT_NEAR(d.gameOverBatch->vertex(3)[1] - d.gameOverBatch->vertex(0)[1], 0.2f, 1e-6f);
    EXPECT_NEAR(d.frameBatch->vertex(7)[1], 1.0f - 0.36f * a - 0.3f * a + (0.03397028f - 0.12340426f) * 0.395f * a,
                1e-5f);

    QuadBatch* ring = d.ringBatch.get();
    DashQuad* dial = d.parts[Dashboard::kMainDial].get();
    QuadBatch* dialMesh = dial->mesh.get();
    hud.layout(800, 400);
    EXPECT_EQ(d.ringBatch.get(), ring);
    EXPECT_EQ(dial->mesh.get(), dialMesh);
    hud.layout(640, 480);
    EXPECT_NE(d.ringBatch.get(), ring);
    EXPECT_NE(dial->mesh.get(), dialMesh);
    EXPECT_EQ(d.layoutWidth, 640);
    EXPECT_EQ(d.ringFaders.size(), 15u);
}

TEST(Dashboard, ScaleToggleBlendsOverItsDuration) {
    Hud hud;
    Dashboard& d = hud.dash;
    hud.run(1.0f);
    d.toggleScale();  // before state 3: nothing
    EXPECT_EQ(d.scaleIndex, 0);
    d.fadeIn();
    hud.run(1.2f);
    ASSERT_EQ(d.state, 3);
    d.toggleScale();
    EXPECT_EQ(d.scaleIndex, 1);
    d.animate(0.175f);
    EXPECT_NEAR(QuadBatch::hudScale(), 1.2f, 1e-4f);
    d.toggleScale();  // too soon
    EXPECT_EQ(d.scaleIndex, 1);
    d.animate(0.2f);
    EXPECT_NEAR(QuadBatch::hudScale(), 1.4f, 1e-6f);
    // A tap in the top-right corner restarts the logo in any state.
    d.handleTouch(0, nullptr, 0.9f, 0.9f);
    EXPECT_EQ(d.logoStartTime, float(d.clock));
}

TEST(Dashboard, ChangedDigitsCrossFade) {
    Hud hud;
    Dashboard& d = hud.dash;
    hud.layout(800, 600);
    d.currentOpacity = 1.0f;
    d.animate(1.0f);
    d.setLevel(203);
    Dashboard::GlyphDraw g[6];
    auto glyphs = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += std::to_string(g[i].glyph) + "@" + std::to_string(int(std::lround(g[i].alpha * 100))) + " ";
        return out;
    };
    // From 0-0 to 2-3 both digits fade; the separator stays.
    d.animate(0.15f);
    EXPECT_EQ(glyphs(d.levelDigitDraws(g)), "3@50 0@50 10@100 2@50 0@50 ");
    EXPECT_FLOAT_EQ(g[0].position.x, -0.84f + 2.0f * 0.0557377f);
    EXPECT_FLOAT_EQ(g[3].position.x, -0.84f);
    d.animate(0.2f);
    EXPECT_EQ(glyphs(d.levelDigitDraws(g)), "3@100 10@100 2@100 ");
    // A new minor level fades only its own digit.
    d.setLevel(204);
    d.animate(0.075f);
    EXPECT_EQ(glyphs(d.levelDigitDraws(g)), "4@16 3@84 10@100 2@100 ");
    // Frame-rate digits: 60.0 until the measurement changes them, then the
    // tens and ones cross-fade while the point and tenths switch at once.
    EXPECT_EQ(glyphs(d.rateDigitDraws(g)), "6@100 0@100 11@100 0@100 ");
    d.previousDigits = 60.0f;
    d.shownDigits = 47.5f;
    d.digitChangeTime = float(d.clock);
    d.animate(0.15f);
    EXPECT_EQ(glyphs(d.rateDigitDraws(g)), "4@50 6@50 7@50 0@50 11@100 5@100 ");
    d.animate(0.2f);
    EXPECT_EQ(glyphs(d.rateDigitDraws(g)), "4@100 7@100 11@100 5@100 ");
}

}  // namespace
