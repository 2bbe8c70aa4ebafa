// The night sky without GL: the star generator's random source, the level
// fades and the frame's ambient colour, the logic twin's messages, the
// moon's rise, the deep-sky ramp, the dome's colours, the space cube map's
// colour ramp and normalisation, and which octants a camera sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DeferredTestObjects.h"
#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "GLTestSystem.h"
#include "Graphics/DadozuRedez.h"
#include "Graphics/DadozuRedezLogic.h"
#include "Graphics/Moon.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/SkySphere.h"
#include "Graphics/SpaceSphere.h"
#include "Graphics/StarParticleSystem.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::StderrCapture;

// ---------------------------------------------------------------------------
// The star generator's random source

TEST(StarRandom, MinimalStandardSequenceFromSeedOne) {
    // StarRandom starts from seed 1 and steps as the minimal standard generator with multiplier
    // 48271 modulo 2^31 − 1, the same sequence as std::minstd_rand. Traced: 1 × 48271 = 48271;
    // 48271 × 48271 = 2330089441, minus 2147483647 gives 182605794.
    StarRandom g;
    EXPECT_EQ(g.next(), 48271u);
    EXPECT_EQ(g.next(), 182605794u);
    EXPECT_EQ(g.next(), 1291394886u);
}

TEST(StarRandom, NormalDrawsHaveTheirMeanAndDeviationAndRepeat) {
    // Two generators and two distributions fed in lockstep must yield bit-identical draws, so a
    // star field rebuilt from the same seed comes out the same.
    StarRandom g, again;
    StarRandom::Normal n(4.0f, 3.0f), m(4.0f, 3.0f);
    // With 20000 draws of deviation 3 the mean's standard error is about 3 / √20000 ≈ 0.021, so
    // the 0.06 tolerance sits near three standard errors.
    const int count = 20000;
    double sum = 0, squares = 0;
    for (int i = 0; i < count; ++i) {
        float x = n(g);
        ASSERT_EQ(x, m(again));
        sum += x;
        squares += double(x) * x;
    }
    // The population variance as E[x²] − mean², summed in double so 20000 float terms do not lose
    // the low digits.
    double mean = sum / count, deviation = std::sqrt(squares / count - mean * mean);
    EXPECT_NEAR(mean, 4.0, 0.06);
    EXPECT_NEAR(deviation, 3.0, 0.06);
}

// Normal hands out its draws in pairs: the first call takes from the generator and keeps a spare,
// and the second returns that spare without stepping the generator.
TEST(StarRandom, SecondDrawOfAPairTouchesNoGeneratorAndThreeWayIsEven) {
    StarRandom g;
    StarRandom::Normal n(0.0f, 1.0f);
    n(g);
    // The copy is taken between the two draws; if the second draw had stepped g, g.next() would
    // run one step ahead of copy.next().
    StarRandom copy = g;
    n(g);
    // The spare came without a step: g and its copy still agree.
    EXPECT_EQ(g.next(), copy.next());

    StarRandom h;
    int counts[3] = {0, 0, 0};
    // threeWay must only return 0, 1 or 2; each ASSERT stops the loop before an out-of-range k
    // indexes counts.
    for (int i = 0; i < 30000; ++i) {
        int k = h.threeWay();
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
        ++counts[k];
    }
    // Each value expects 10000 of 30000 draws with a binomial deviation of √(30000 · 1/3 · 2/3) ≈
    // 82, so 400 is about five deviations.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

// ---------------------------------------------------------------------------
// Levels and fades

// Steps the sky's clock by dt until it has advanced seconds.
void run(DadozuRedez& sky, float seconds, float dt = 0.05f) {
    // The 1e-4 guard absorbs float drift in t: for 1 s at dt 0.05 the sum after 20 steps can land
    // just under 1.0, and without the guard a 21st step would run.
    for (float t = 0; t < seconds - 1e-4f; t += dt) sky.animate(dt);
}

TEST(DadozuRedez, LevelSwitchesGiveTheFadesOfTheTable) {
    // A step with level keep leaves the level as it is and only advances the clock.
    const int keep = -1;
    struct Step {
        int level;  // keep: no switch, the clock only runs on
        float after;
        float fade;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"few, some, all stars, each from the value reached",
         {{DadozuRedez::FewStars, 2.0f, 0.01f},
          {DadozuRedez::SomeStars, 1.0f, 0.105f},
          {keep, 1.0f, 0.2f},
          {DadozuRedez::Stars, 2.0f, 1.0f}}},
        {"a lower target leaves the fade", {{DadozuRedez::Stars, 2.0f, 1.0f}, {DadozuRedez::SomeStars, 2.0f, 1.0f}}},
        {"skybox and supernovae start from 0",
         {{DadozuRedez::Stars, 3.0f, 1.0f},
          {DadozuRedez::StarsWithSkybox, 1.0f, 0.5f},
          {DadozuRedez::Supernovae, 0.0f, 0.0f},
          {keep, 2.0f, 1.0f}}},
        {"deep sky and twinkling keep the fade",
         {{DadozuRedez::Supernovae, 2.0f, 1.0f},
          {DadozuRedez::DeepSky, 1.0f, 1.0f},
          {DadozuRedez::Twinkling, 1.0f, 1.0f}}},
        {"darkness fades in over 2 s", {{DadozuRedez::PrimordialDarkness, 1.0f, 0.5f}}},
        {"the star shell over 4 s", {{DadozuRedez::StarSpheres, 2.0f, 0.5f}, {keep, 2.0f, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DadozuRedez sky;
        // setLevel writes the deep-sky ramp's start into astro, as the next test shows, so each
        // fresh sky is given one.
        sky.astro = RefPtr<AstroMeshes>(new AstroMeshes());
        for (const Step& s : c.steps) {
            if (s.level != keep) sky.setLevel(DadozuRedez::Level(s.level));
            run(sky, s.after);
            // The 2e-3 tolerance covers the 0.05 s steps of run; on failure the current level's
            // name is printed.
            EXPECT_NEAR(sky.fade, s.fade, 2e-3f) << DadozuRedez::kLevelNames[sky.level];
        }
    }
}

// After 1 s of Twinkling the switch to DeepSky copies the sky's clock, 1.0, into the ramp's start
// and records the level it left.
TEST(DadozuRedez, SwitchesRecordTheLevelLeftAndRestartTheDeepSkyRamp) {
    DadozuRedez sky;
    sky.astro = RefPtr<AstroMeshes>(new AstroMeshes());
    sky.setLevel(DadozuRedez::Twinkling);
    run(sky, 1.0f);
    sky.setLevel(DadozuRedez::DeepSky);
    EXPECT_NEAR(sky.astro->start, 1.0f, 1e-4f);
    EXPECT_EQ(sky.previousLevel, DadozuRedez::Twinkling);
    sky.setLevel(DadozuRedez::PrimordialDarkness);
    // Switching to the level already set still records it as the level left, so previousLevel
    // equals the current level.
    sky.setLevel(DadozuRedez::PrimordialDarkness);
    EXPECT_EQ(sky.previousLevel, DadozuRedez::PrimordialDarkness);
    // Values outside the table switch the level and start nothing.
    sky.fade = 0.3f;
    // 12 lies past the ten names of the table (0 to 9): the level is stored as given, but no fade
    // restarts and fade keeps 0.3.
    sky.setLevel(DadozuRedez::Level(12));
    EXPECT_EQ(sky.level, 12);
    EXPECT_EQ(sky.fade, 0.3f);
}

TEST(DadozuRedez, AmbientColourByLevelAndTheStarsDimmedUnderTheSkybox) {
    // a is the colour expected for levels 1 to 3 and c for the others; the skybox level, 4, mixes
    // the two by its fade.
    const Vec3f a = Vec3f(0.42f, 0.42f, 0.48f) * 0.75f, c = Vec3f(0.51f, 0.46f, 0.55f) * 0.75f;
    DadozuRedez sky;
    RenderInfo info;
    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(DadozuRedez::kLevelNames[level]);
        sky.level = level;
        sky.fade = 0.5f;
        info.setAmbientColor(Vec3f(9, 9, 9));
        // Pass 1 must leave the ambient colour as set (9, 9, 9); only pass 0 writes it.
        sky.renderCallback(1, info);
        EXPECT_EQ(info.ambientColor().x, 9.0f);
        sky.renderCallback(0, info);
        // At fade 0.5 level 4 expects the midpoint a · 0.5 + c · 0.5.
        Vec3f expected = level >= 1 && level <= 3 ? a : level == 4 ? a * 0.5f + c * 0.5f : c;
        EXPECT_NEAR(info.ambientColor().x, expected.x, 1e-6f);
        EXPECT_NEAR(info.ambientColor().z, expected.z, 1e-6f);
    }
    // Only the skybox level touches the brightness, and it stays after it.
    EXPECT_NEAR(sky.starBrightness, 0.825f, 1e-6f);
}

// Attributes left out of the XML keep their defaults: nrOfTwinklingStars stays 10 without
// appearing in the text.
TEST(DadozuRedez, AttributesRoundTripWithTheirDefaults) {
    const std::string xml = "<DadozuRedez name=\"sky\" nrOfStars=\"1000\" moonGlowColor=\"0.5 0.25 1\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    ASSERT_TRUE(v.enter("DadozuRedez"));
    DadozuRedez sky;
    sky.deSerialize(v);
    EXPECT_EQ(sky.nrOfStars, 1000);
    EXPECT_EQ(sky.nrOfTwinklingStars, 10);
    EXPECT_EQ(sky.moonGlowColor.y, 0.25f);

    QuickXmlDocument doc;
    QuickXmlTreeBuilder b(doc);
    // Serializing writes every attribute back, so the copy read from the built document gets the
    // name, counts, colour, a zero position and visibility.
    sky.serialize(b);
    QuickXmlTreeVisitor back(doc, nullptr, nullptr);
    ASSERT_TRUE(back.enter("DadozuRedez"));
    DadozuRedez copy;
    copy.deSerialize(back);
    EXPECT_EQ(copy.getName(), "sky");
    EXPECT_EQ(copy.nrOfStars, 1000);
    EXPECT_EQ(copy.nrOfTwinklingStars, 10);
    EXPECT_EQ(copy.moonGlowColor.z, 1.0f);
    EXPECT_EQ(copy.getPosition()->x, 0.0f);
    EXPECT_TRUE(copy.isVisible());
}

// levelByName accepts only the exact, case-sensitive names; case changes, trailing spaces,
// prefixes, suffixes and the empty string all give −1.
TEST(DadozuRedez, LevelNamesMatchExactly) {
    EXPECT_EQ(DadozuRedez::levelByName(String("Nothing")), 0);
    EXPECT_EQ(DadozuRedez::levelByName(String("StarSpheres")), 9);
    for (const char* text : {"stars", "Stars ", "Star", "", "StarSpheres2"})
        EXPECT_EQ(DadozuRedez::levelByName(String(text)), -1) << text;
}

// ---------------------------------------------------------------------------
// The logic twin

class SkyLogic : public ::testing::Test {
protected:
    // The sky is registered under the name NightSky with a moon, so a twin whose target is
    // NightSky finds it and Moonrise messages have a moon to move.
    void SetUp() override {
        engine.reset(new GraphicsEngine(&system, nullptr, "world"));
        logic.reset(new LogicEngine(&system, "world"));
        sky.name = "NightSky";
        sky.moon = RefPtr<Moon>(new Moon());
        engine->addGraphics(&sky);
    }
    // The twin goes first, before the sky leaves the engine and before the logic and graphics
    // engines it was loaded with are destroyed.
    void TearDown() override {
        twin.reset();
        engine->removeGraphics(&sky);
        logic.reset();
        engine.reset();
    }

    // Returns deSerialize's result: 0 when the target was found, 1 when it was not, as
    // TargetMustBeANightSky shows.
    int load(const std::string& xml) {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("DadozuRedezLogic");
        twin.reset(new DadozuRedezLogic());
        return twin->deSerialize(&system, engine.get(), logic.get(), v, false);
    }
    // A null text posts the message with an empty value; dispatch delivers at once, so the sky can
    // be checked right after.
    void post(const char* name, const char* text) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        if (text) v.appendString(String(text));
        logic->getMessageBoard()->dispatch();
    }

    kvtest::GLTestSystem system;
    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<DadozuRedezLogic> twin;
    DadozuRedez sky;
};

// The twin listens under the fixed prefix dadozuredez:, not under its own name skylogic, and
// ignores any text that is not one of the ten names.
TEST_F(SkyLogic, SetLevelTakesOnlyTheTenNamesAndOnlyUnderTheFixedPrefix) {
    ASSERT_EQ(load("<DadozuRedezLogic name=\"skylogic\" target=\"NightSky\"/>"), 0);
    post("dadozuredez:SetLevel", "Stars");
    EXPECT_EQ(sky.level, DadozuRedez::Stars);
    post("dadozuredez:SetLevel", "Twinkling");
    EXPECT_EQ(sky.level, DadozuRedez::Twinkling);
    for (const char* odd : {"stars", "Supernovae ", "DeepSkyX", ""}) {
        post("dadozuredez:SetLevel", odd);
        EXPECT_EQ(sky.level, DadozuRedez::Twinkling) << odd;
    }
    post("skylogic:SetLevel", "Stars");
    EXPECT_EQ(sky.level, DadozuRedez::Twinkling);
}

TEST_F(SkyLogic, MoonriseAndCullingMessages) {
    ASSERT_EQ(load("<DadozuRedezLogic name=\"skylogic\" target=\"NightSky\"/>"), 0);
    // The text is read as Key=Value pairs: azimuth 90 puts the base on +y at radius 200, and end
    // is (To − From) / Speed = (30 − 0) / 10 = 3 s.
    post("dadozuredez:Moonrise", "Azimuth=90 From=0 To=30 Speed=10");
    EXPECT_TRUE(sky.moon->active);
    EXPECT_NEAR(sky.moon->base.y, 200.0f, 1e-3f);
    EXPECT_NEAR(sky.moon->end, 3.0f, 1e-5f);
    // A rise without a speed puts the moon at To at once.
    post("dadozuredez:Moonrise", "To=20 Azimuth=0");
    EXPECT_EQ(sky.moon->angle(), 20.0f);
    Vec3f p = sky.moon->currentPosition();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));

    // culling takes an int value: 1 switches it on, an empty value leaves it as it was, and 0
    // switches it off.
    MessageValue& v = logic->getMessageBoard()->post(String("dadozuredez:culling"));
    v.appendInt(1);
    logic->getMessageBoard()->dispatch();
    EXPECT_TRUE(sky.culling);
    post("dadozuredez:culling", nullptr);
    EXPECT_TRUE(sky.culling);
    MessageValue& off = logic->getMessageBoard()->post(String("dadozuredez:culling"));
    off.appendInt(0);
    logic->getMessageBoard()->dispatch();
    EXPECT_FALSE(sky.culling);
}

// The terrain's night: "SetAmbient" with the text "r g b" holds the frame's
// ambient colour whatever the level, also through the skybox's fade (whose
// star dimming goes on); no value hands it back to the level; two numbers,
// words, trailing text or plain numbers change nothing and are logged.
TEST_F(SkyLogic, SetAmbientHoldsTheColourUntilAnEmptyValue) {
    ASSERT_EQ(load("<DadozuRedezLogic name=\"skylogic\" target=\"NightSky\"/>"), 0);
    const Vec3f c = Vec3f(0.51f, 0.46f, 0.55f) * 0.75f;
    // ambient runs pass 0 of the render callback on a fresh RenderInfo and returns the colour it
    // left.
    auto ambient = [&]() {
        RenderInfo info;
        sky.renderCallback(0, info);
        return info.ambientColor();
    };
    // parseMessageSpec splits "name,value" and turns a quoted part into a text value, which is
    // copied into the posted message.
    auto postSpec = [&](const char* spec) {
        String name;
        MessageValue value;
        parseMessageSpec(String(spec), name, value);
        logic->getMessageBoard()->post(name) = value;
        logic->getMessageBoard()->dispatch();
    };
    postSpec("dadozuredez:SetAmbient,'0.05 0.1 0.25'");
    // The held colour wins at Nothing, Stars and the skybox level alike, the last one at full
    // fade.
    for (int level : {int(DadozuRedez::Nothing), int(DadozuRedez::Stars), int(DadozuRedez::StarsWithSkybox)}) {
        SCOPED_TRACE(level);
        sky.level = level;
        sky.fade = 1.0f;
        const Vec3f a = ambient();
        EXPECT_NEAR(a.x, 0.05f, 1e-3f);
        EXPECT_NEAR(a.y, 0.1f, 1e-3f);
        EXPECT_NEAR(a.z, 0.25f, 1e-3f);
    }
    // The skybox's star dimming still follows its fade (1.0 gives 0.65) while the ambient colour
    // is held.
    EXPECT_NEAR(sky.starBrightness, 0.65f, 1e-6f);
    sky.level = DadozuRedez::Nothing;
    // Two numbers, a word, trailing text, and three numbers passed as separate values rather than
    // one text each log the usage line and keep the held colour.
    for (const char* odd : {"dadozuredez:SetAmbient,'0.5 0.5'", "dadozuredez:SetAmbient,'dark'",
                            "dadozuredez:SetAmbient,'0.5 0.5 0.5 x'", "dadozuredez:SetAmbient,0.5,0.5,0.5"}) {
        SCOPED_TRACE(odd);
        kvtest::StderrCapture log;
        postSpec(odd);
        EXPECT_NE(log.text().find("SetAmbient wants the text \"r g b\""), std::string::npos) << log.text();
        EXPECT_NEAR(ambient().x, 0.05f, 1e-3f);
    }
    // A SetAmbient with no value drops the hold: level Nothing gives back its own colour c.
    postSpec("dadozuredez:SetAmbient");
    EXPECT_NEAR(ambient().x, c.x, 1e-6f);
    EXPECT_NEAR(ambient().z, c.z, 1e-6f);
}

// The engine holds an object named Plain that is not a DadozuRedez, so a twin aimed at it must
// fail just as one aimed at a missing name.
TEST_F(SkyLogic, TargetMustBeANightSky) {
    // Another class under the target's name.
    kvtest::PlainObject plain("Plain");
    engine->addGraphics(&plain);
    for (const char* target : {"Nowhere", "Plain"}) {
        SCOPED_TRACE(target);
        kvtest::StderrCapture log;
        // load returns 1 and logs the missing target's name for both cases.
        EXPECT_EQ(load(std::string("<DadozuRedezLogic name=\"l\" target=\"") + target + "\"/>"), 1);
        EXPECT_NE(log.text().find(std::string("Unable to find DadozuRedez ") + target), std::string::npos);
        // No observer was registered: the messages reach nothing.
        post("dadozuredez:SetLevel", "Stars");
        // The sky named NightSky exists but is not the target, so its level stays Nothing.
        EXPECT_EQ(sky.level, DadozuRedez::Nothing);
    }
    engine->removeGraphics(&plain);
}

// ---------------------------------------------------------------------------
// Moon, deep sky, dome

TEST(Moon, RiseArcSpinAndLight) {
    Moon moon;
    // rise takes azimuth, start angle, final angle and speed: azimuth 0 puts the base on +x at
    // radius 200, with the axis at y = −200.
    moon.rise(0.0f, 0.0f, 30.0f, 10.0f);
    EXPECT_NEAR(moon.base.x, 200.0f, 1e-4f);
    EXPECT_NEAR(moon.axis.y, -200.0f, 1e-4f);
    EXPECT_NEAR(moon.angle(), 0.0f, 1e-6f);
    // At 10 degrees a second, 1.5 s gives 15 degrees; the further 10 s is capped at the final 30.
    moon.animate(1.5f);
    EXPECT_NEAR(moon.angle(), 15.0f, 1e-4f);
    moon.animate(10.0f);
    EXPECT_NEAR(moon.angle(), 30.0f, 1e-4f);
    // At 30 degrees up the arc the moon is at 200 (cos 30, 0, sin 30).
    Vec3f p = moon.currentPosition();
    EXPECT_NEAR(p.x, 173.205f, 1e-2f);
    EXPECT_NEAR(p.z, 100.0f, 1e-2f);
    // The light stands opposite the final position, lifted along the axis.
    EXPECT_NEAR(moon.lightPos.x, -259.808f, 1e-2f);
    EXPECT_NEAR(moon.lightPos.y, -1000.0f, 1e-2f);
    EXPECT_NEAR(moon.lightPos.z, -150.0f, 1e-2f);

    Moon east;
    // Azimuth 90 turns the base onto +y; speed 0 puts the moon at its final angle, −5, at once,
    // and the final angle may lie below the start.
    east.rise(90.0f, 10.0f, -5.0f, 0.0f);
    EXPECT_NEAR(east.base.y, 200.0f, 1e-4f);
    EXPECT_NEAR(east.base.x, 0.0f, 1e-4f);
    EXPECT_EQ(east.angle(), -5.0f);
}

// A rise without a positive speed, NaN included, ends at once at its final
// angle, and the moon stands at a finite place.
TEST(Moon, RiseWithoutAPositiveSpeedEndsAtOnce) {
    // The moon's clock is run before the rise so that a rise on an already running clock is
    // checked, and a later animate must not move the angle.
    for (float speed : {0.0f, -5.0f, std::nanf("")}) {
        SCOPED_TRACE(speed);
        Moon moon;
        moon.animate(2.0f);
        moon.rise(0.0f, 10.0f, 40.0f, speed);
        EXPECT_EQ(moon.angle(), 40.0f);
        moon.animate(1.0f);
        EXPECT_EQ(moon.angle(), 40.0f);
        Vec3f p = moon.currentPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

// highlight is 0 up to and at start, then rises over 3 s to 0.5 and holds it; at 1.5 s in, 0.5 ×
// 0.25 fits 0.5 × (1.5 / 3)².
TEST(AstroMeshes, HighlightRampsInOverThreeSeconds) {
    AstroMeshes astro;
    astro.start = 2.0f;
    EXPECT_EQ(astro.highlight(1.0f), 0.0f);
    EXPECT_EQ(astro.highlight(2.0f), 0.0f);
    EXPECT_NEAR(astro.highlight(3.5f), 0.5f * 0.25f, 1e-6f);
    EXPECT_EQ(astro.highlight(5.0f), 0.5f);
    EXPECT_EQ(astro.highlight(50.0f), 0.5f);
}

TEST(SkySphere, DomeColoursByHeight) {
    // The three band colours are halved in every expectation; z is the height on the dome.
    const Vec3f horizon = SkySphere::kHorizon * 0.5f, middle = SkySphere::kMiddle * 0.5f,
                zenith = SkySphere::kZenith * 0.5f;
    struct Case {
        const char* name;
        float z;
        Vec3f colour;
    } cases[] = {
        {"below the horizon", -0.7f, horizon},
        {"horizon", 0.0f, horizon},
        {"halfway to the middle band", 0.15f, (horizon + middle) * 0.5f},
        {"middle band", 0.3f, middle},
        {"halfway to the zenith", 0.55f, (middle + zenith) * 0.5f},
        {"zenith band", 0.8f, zenith},
        {"top", 1.0f, zenith},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3f got = SkySphere::colorAt(c.z);
        EXPECT_NEAR(got.x, c.colour.x, 1e-6f);
        EXPECT_NEAR(got.y, c.colour.y, 1e-6f);
        EXPECT_NEAR(got.z, c.colour.z, 1e-6f);
    }
    // The band constants are byte values divided by 255: the zenith's blue times 255 comes back as
    // 47.
    EXPECT_NEAR(SkySphere::kZenith.z * 255.0f, 47.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// The space cube map

TEST(SpaceCubeMap, ColourRampOfTheNoiseLevel) {
    // The expected ramp: blue is level / 2 rounded down, red starts above 166 as level − 166,
    // green above 210 as level − 210. Traced at 255: 89, 45, 127.
    struct Case {
        int level;
        uint8_t r, g, b;
    } cases[] = {{0, 0, 0, 0},      {100, 0, 0, 50},   {166, 0, 0, 83},   {167, 1, 0, 83},
                 {210, 44, 0, 105}, {211, 45, 1, 105}, {255, 89, 45, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        uint8_t rgb[3];
        // The input sits at the middle of each byte step, (level + 0.5) / 255, so rounding down in
        // the ramp cannot land on a neighbour.
        SpaceCubeMap::colorOf((c.level + 0.5f) / 255.0f, rgb);
        EXPECT_EQ(rgb[0], c.r);
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
    }
}

TEST(SpaceCubeMap, FacesSpanTheUnitCubeAndValuesAreNormalised) {
    const int n = 4;
    // The corner texel of each face and the direction the table gives it.
    EXPECT_EQ(SpaceCubeMap::direction(0, 0, 0, n).y, 1.0f);
    EXPECT_EQ(SpaceCubeMap::direction(1, 0, 0, n).y, -1.0f);
    EXPECT_EQ(SpaceCubeMap::direction(2, 1, 3, n).z, 1.0f);
    EXPECT_EQ(SpaceCubeMap::direction(2, 1, 3, n).x, 0.5f);
    EXPECT_EQ(SpaceCubeMap::direction(2, 1, 3, n).y, -0.5f);
    EXPECT_EQ(SpaceCubeMap::direction(3, 1, 3, n).y, 0.5f);
    EXPECT_EQ(SpaceCubeMap::direction(4, 0, 0, n).y, 1.0f);
    EXPECT_EQ(SpaceCubeMap::direction(5, 0, 0, n).x, 1.0f);

    PlanetParams params;
    // noiseFrequency is tied to the noise texture's size so the fractal noise is sampled at a
    // scale that depends on that size.
    params.noiseFrequency = 2.0f / params.noiseSize;
    RefPtr<PlanetNoiseTexture3d> noise = PlanetNoiseTexture3d::createDataOnly(16, 63);
    std::vector<float> values(6 * n * n);
    float* faces[6];
    for (int i = 0; i < 6; ++i) faces[i] = &values[size_t(i) * n * n];
    // computeValues fills six n × n faces and normalises over all of them together, so the lowest
    // texel becomes exactly 0 and the highest exactly 1.
    SpaceCubeMap::computeValues(*noise, params, n, faces);
    float lo = 2, hi = -1;
    for (float v : values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    // Texel (1, 2) of face 3 keeps its place between the extremes.
    float raw = noise->fractalNoise(params, SpaceCubeMap::direction(3, 1, 2, n));
    std::vector<float> rawValues;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                rawValues.push_back(noise->fractalNoise(params, SpaceCubeMap::direction(i, j, k, n)));
    // The reference bounds are taken as the code under test is expected to take them: the low
    // bound no higher than 1, the high bound no lower than 0.
    float rawLo = std::min(1.0f, *std::min_element(rawValues.begin(), rawValues.end()));
    float rawHi = std::max(0.0f, *std::max_element(rawValues.begin(), rawValues.end()));
    // Texel (1, 2) is at index 1 · n + 2 in its face; its value must be the raw noise mapped
    // linearly from [rawLo, rawHi] onto [0, 1].
    EXPECT_NEAR(faces[3][1 * n + 2], (raw - rawLo) / (rawHi - rawLo), 1e-6f);
}

// ---------------------------------------------------------------------------
// Octant culling

TEST(StarParticleSystem, OctantsAndWhatACameraSees) {
    // The octant is a 3-bit index: x ≥ 0 gives 4, y ≥ 0 gives 2, z ≥ 0 gives 1, with zero counting
    // as non-negative. Traced: (5, −2, 0) gives 4 + 1 = 5.
    EXPECT_EQ(StarParticleSystem::octantOf(Vec3f(1, 1, 1)), 7);
    EXPECT_EQ(StarParticleSystem::octantOf(Vec3f(0, 0, 0)), 7);
    EXPECT_EQ(StarParticleSystem::octantOf(Vec3f(-1, 2, -3)), 2);
    EXPECT_EQ(StarParticleSystem::octantOf(Vec3f(5, -2, 0)), 5);

    struct Case {
        const char* name;
        Vec3f eye, direction, up;
        // The string's characters follow the loop order below, index a · 4 + b · 2 + k, so
        // "....####" marks the four buckets with x ≥ 0.
        const char* visible;  // one character per bucket 0..7
    } cases[] = {
        {"from the origin along +x", Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1), "....####"},
        {"from the origin along -z", Vec3f(0, 0, 0), Vec3f(0, 0, -1), Vec3f(0, 1, 0), "#.#.#.#."},
        {"from far out along +y", Vec3f(0, -500, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), "########"},
        {"from beyond the field looking away", Vec3f(600, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1), "........"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderInfo info;
        info.setCamera(c.eye, c.direction, c.up, 1.0f, 1000.0f, 60.0f, 1.0f);
        std::string seen;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < 2; ++k) seen += StarParticleSystem::isOctantVisible(info, a, b, k) ? '#' : '.';
        EXPECT_EQ(seen, c.visible);
    }
}

// One draw of the stars on the recording fake GL: the program and its
// uniforms are set once for the visible buckets' draws, every draw runs with
// depth writes off (also when an earlier draw left the context's record
// with them off, so that the bucket's state switches them on), they are on
// again afterwards, and a draw that sees no bucket makes no call.
class StarDrawFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        // The fake GL goes in and every program links before the fixture makes its context; the
        // shader sources are added before the star system that loads them is built.
        kvtest::FakeGL::install();
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        system.add("shaders/stars.vert", "void main() {}\n");
        system.add("shaders/stars.frag", "void main() {}\n");
        StderrCapture quiet;  // no texture and no material programs here
        stars.reset(new StarParticleSystem(&system, context.get(), String("stars"), String("star.png"), 0));
        // Every bucket gets one star, so each visible bucket makes exactly one glDrawArrays and
        // the draw counts equal the visible buckets.
        for (int i = 0; i < StarParticleSystem::kBuckets; ++i) {
            stars->buckets[i] = RefPtr<StarBucket>(new StarBucket());
            stars->buckets[i]->stars.push_back(StarVertex());
        }
        stars->upload(context.get());
        // Applying a default state brings the context's state record in line with the fake driver
        // before any test draws.
        context->applyState(GLPipelineState());
        info.setGLContext(context.get());
        info.setScreen(64, 64, 1.0f);
    }
    void TearDown() override {
        stars.reset();
        kvtest::FakeGLContextFixture::TearDown();
    }
    // Returns only the recorded calls whose text begins with the given prefix.
    std::vector<std::string> callsOf(const char* prefix) { return fake().callsStartingWith(prefix); }

    std::unique_ptr<StarParticleSystem> stars;
    RenderInfo info;
};

TEST_F(StarDrawFake, ProgramSetOnceAndEveryDrawWithoutDepthWrites) {
    const struct {
        const char* name;
        Vec3f eye, direction, up;
        size_t draws;
        bool depthWritesLeftOff;
    } cases[] = {
        {"every bucket", Vec3f(0, -500, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 8, false},
        {"half of them", Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1), 4, false},
        {"after a draw without depth writes", Vec3f(0, -500, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 8, true},
        {"none", Vec3f(600, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 0, 1), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        info.setCamera(c.eye, c.direction, c.up, 1.0f, 1000.0f, 60.0f, 1.0f);
        GLPipelineState before;
        // The third case leaves the context's record with depth writes off before the draw, the
        // others with them on.
        before.setDepthMask(!c.depthWritesLeftOff);
        context->applyState(before);
        // Clearing the current program makes the draw issue its glUseProgram, which is then
        // counted.
        context->setCurrentProgram(0);
        // Only the calls of this one draw stay in the log.
        fake().clearCalls();
        stars->draw(info, 1.0f, 1.0f, 1.0f);
        const std::vector<std::string>& calls = fake().calls;
        EXPECT_EQ(callsOf("glDrawArrays").size(), c.draws);
        if (c.draws == 0) {
            // The streamed first call is only evaluated when the check fails, that is when some
            // call was made.
            EXPECT_TRUE(calls.empty()) << calls.front();
            continue;
        }
        EXPECT_EQ(callsOf("glUseProgram").size(), 1u);
        EXPECT_EQ(callsOf("glUniformMatrix4fv").size(), 1u);
        // The depth mask as the driver has it at each draw, and at the end.
        std::string mask;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].rfind("glDepthMask", 0) == 0) mask = calls[i];
            if (calls[i].rfind("glDrawArrays", 0) == 0) {
                EXPECT_EQ(mask, kvtest::glCall("glDepthMask", GL_FALSE)) << "draw at " << i;
            }
        }
        // The last glDepthMask of the draw switches depth writes back on.
        EXPECT_EQ(mask, kvtest::glCall("glDepthMask", GL_TRUE));
    }
}

}  // namespace

// The star counts size two particle systems of nrOfStars and 2 x nrOfStars:
// a count outside 0 to kMaxStars is brought inside it with a log line.
TEST(DadozuRedez, StarCountsOutsideTheLimitAreBroughtInside) {
    const struct {
        const char* text;
        int stars;
        const char* logged;
    } cases[] = {
        {"65536", 65536, nullptr},
        // A million stars take a sanitizer build many seconds to make.
        {"1048576", DadozuRedez::kMaxStars, "DadozuRedez sky: nrOfStars 1048576 is outside 0 to 262144, using 262144"},
        {"400000000", DadozuRedez::kMaxStars,
         "DadozuRedez sky: nrOfStars 400000000 is outside 0 to 262144, using 262144"},
        {"-1500000000", 0, "DadozuRedez sky: nrOfStars -1500000000 is outside 0 to 262144, using 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string xml = std::string("<DadozuRedez name=\"sky\" nrOfStars=\"") + c.text + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        ASSERT_TRUE(v.enter("DadozuRedez"));
        StderrCapture log;
        DadozuRedez sky;
        sky.deSerialize(v);
        EXPECT_EQ(sky.nrOfStars, c.stars);
        if (c.logged) {
            EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
        } else {
            // A count inside the limit must log nothing at all.
            EXPECT_EQ(log.text(), "");
        }
    }
}
