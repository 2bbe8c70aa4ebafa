// The light orbs and their logic twin on the recording fake GL, around a
// fake planet of radius 40: the release schedule and fly-in, the Circle,
// Cloud and Stack positions and the blend between setups, the third setup
// dropped, colours by index, each light added once to the list its setup
// chooses, the shadow feature reported once; the twin's messages with
// malformed values, clamped counts and the classes of its targets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Graphics/LightOrbs.h"
#include "PlanetObjectFake.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeBuilder.h"

namespace {

using kvtest::StderrCapture;

void expectVec(const Vec3f& got, const Vec3f& want) { kvtest::expectVec(got, want, 1e-3f); }

class LightOrbsFake : public kvtest::PlanetObjectFake {
protected:
    void SetUp() override {
        setUpWorld({"color", "multiColorMaterial"});
        std::string xml = "<LightOrbs name=\"orbs\" infoBox=\"DashInfoBox\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("LightOrbs");
        orbs.reset(new LightOrbs());
        EXPECT_EQ(orbs->initialize(&system, context.get(), engine.get(), v, false), 0);
        EXPECT_EQ(loadTwin("orbs", "earth"), 0);
    }
    void TearDown() override {
        twin.reset();
        orbs.reset();
        tearDownWorld();
    }
    int loadTwin(const std::string& target, const std::string& planetName) {
        return PlanetObjectFake::loadTwin(twin, "LightOrbsLogic", "Orbs", target, planetName);
    }
    void post(const char* name, const char* text) { postText(name, text); }
    void postInt(const char* name, int value) {
        logic->getMessageBoard()->post(String(name)).appendInt(value);
        logic->getMessageBoard()->dispatch();
    }
    void step(float dt, int steps = 1) {
        for (int i = 0; i < steps; ++i) orbs->animate(dt);
    }
    int draws() { return drawsOf("LightOrbs"); }
    const Light& light(int i) { return *orbs->orbs[size_t(i)]->light; }

    std::unique_ptr<LightOrbs> orbs;
    std::unique_ptr<LightOrbsLogic> twin;
};

const Vec3f kCentre(0.0f, 0.0f, 40.0f);
const Vec3f kAxis(0.0f, 0.0f, 1.0f);

TEST_F(LightOrbsFake, RingReleasesOneOrbEveryHalfSecondAndFliesItIn) {
    post("Orbs:PlanetNormal", "0:0:2");
    expectVec(twin->lastNormal, kAxis);
    expectVec(twin->lastPosition, kCentre);
    postInt("Orbs:SetOrbCnt", 6);
    ASSERT_TRUE(orbs->current);
    EXPECT_EQ(orbs->current->count, 6);
    EXPECT_EQ(orbs->current->mode, LightOrbs::kCircle);
    EXPECT_FLOAT_EQ(orbs->current->radius, 3.0f);
    // x-axis cross gives the side for an axis along z.
    expectVec(orbs->current->side, Vec3f(0, 1, 0));

    step(0.1f);
    EXPECT_EQ(orbs->orbs.size(), 1u);
    // Just released: close to its start 10 units up the axis.
    EXPECT_GT(light(0).position.z, kCentre.z + 9.5f);
    step(0.5f);
    EXPECT_EQ(orbs->orbs.size(), 2u);
    step(0.1f, 24);  // 3.1 s in all: every orb is out, the first has landed
    ASSERT_EQ(orbs->orbs.size(), 6u);
    const Vec3f colours[6] = {Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1),
                              Vec3f(1, 0, 1), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
    for (int i = 0; i < 6; ++i) expectVec(light(i).color, colours[i]);
    // Landed: on the ring of radius 3, 0.4 to 0.6 above the surface.
    Vec3f p = light(0).position - kCentre;
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 3.0f, 1e-3f);
    EXPECT_GE(p.z, 0.399f);
    EXPECT_LE(p.z, 0.601f);
    EXPECT_FLOAT_EQ(light(0).strength, 0.75f);
    // Orb 1 is 60 degrees on from orb 0.
    Vec3f q = light(1).position - kCentre;
    float degrees = std::acos((p.x * q.x + p.y * q.y) / 9.0f) * 180.0f / 3.14159265f;
    EXPECT_NEAR(degrees, 60.0f, 0.05f);
    // The ring turns 45 degrees per second.
    step(1.0f);
    Vec3f r = light(0).position - kCentre;
    degrees = std::acos((p.x * r.x + p.y * r.y) / 9.0f) * 180.0f / 3.14159265f;
    EXPECT_NEAR(degrees, 45.0f, 0.05f);

    // Drawn at strength x 0.1 into the colour and material channels only.
    orbs->renderDeferredChannel(info, 0);
    EXPECT_EQ(draws(), 6);
    orbs->renderDeferredChannel(info, 1);
    orbs->renderDeferredChannel(info, 2);
    EXPECT_EQ(draws(), 6);
    orbs->renderDeferredChannel(info, 3);
    orbs->renderGlare(info);
    EXPECT_EQ(draws(), 18);
}

TEST_F(LightOrbsFake, FormationsPerType) {
    post("Orbs:PlanetNormal", "1:0:0");
    const Vec3f centre(40.0f, 0.0f, 0.0f);
    // The axis along x takes cross(axis, y) as its side.
    post("Orbs:Setup", "Count=10 Type=Stack Shadows=Yes");
    expectVec(orbs->current->side, Vec3f(0, 0, 1));
    step(0.5f, 10);
    ASSERT_EQ(orbs->orbs.size(), 10u);
    for (int i = 0; i < 10; ++i) expectVec(light(i).position, centre + Vec3f(0.25f * float(i), 0, 0));

    // A Cloud puts rings of five between 1 and 3 above the centre, their
    // radius between 0.75 and 1.25, strength 1 + 0.25 sin(time).
    LightOrbs::Setup cloud;
    cloud.center = centre;
    cloud.axis = Vec3f(1, 0, 0);
    cloud.side = Vec3f(0, 0, 1);
    cloud.mode = LightOrbs::kCloud;
    cloud.count = 5;
    for (int i = 0; i < 5; ++i) cloud.timers.push_back(0.0f);
    cloud.advance(4.0f);
    EXPECT_EQ(cloud.released, 5);
    for (int i = 0; i < 5; ++i) {
        Vec3f p;
        ASSERT_TRUE(cloud.position(i, &p));
        Vec3f d = p - centre;
        EXPECT_GE(d.x, 0.999f);
        EXPECT_LE(d.x, 3.001f);
        float radius = std::sqrt(d.y * d.y + d.z * d.z);
        EXPECT_GE(radius, 0.749f);
        EXPECT_LE(radius, 1.251f);
    }
    EXPECT_NEAR(cloud.strength(0), 1.0f + 0.25f * std::sin(4.0f), 1e-5f);
    Vec3f unused;
    EXPECT_FALSE(cloud.position(5, &unused));

    // Types are matched exactly: a lower-case circle is a column; a radius
    // that is no number is 0.
    StderrCapture capture;
    post("Orbs:Setup", "Count=3 Type=circle Param=inf");
    ASSERT_TRUE(orbs->next);
    EXPECT_EQ(orbs->next->mode, LightOrbs::kStack);
    EXPECT_EQ(orbs->next->radius, 0.0f);
    EXPECT_NE(capture.text().find("radius \"inf\" is no number"), std::string::npos) << capture.text();
}

TEST_F(LightOrbsFake, BlendsToTheNextSetupAndDropsAThird) {
    post("Orbs:PlanetNormal", "0:0:1");
    post("Orbs:Setup", "Count=2 Type=Stack");
    step(0.6f);
    ASSERT_EQ(orbs->orbs.size(), 2u);
    post("Orbs:PlanetNormal", "0:1:0");
    post("Orbs:Setup", "Count=2 Type=Stack Shadows=Yes");
    EXPECT_EQ(box.uses[IFeatureInfoBox::kFeatureShadows], 1);
    {
        StderrCapture capture;
        post("Orbs:Setup", "Count=4 Type=Stack Shadows=Yes");
        EXPECT_NE(capture.text().find("No available orb setup slots, disregarding this setup"), std::string::npos);
    }
    // Reported once, the dropped setup included.
    EXPECT_EQ(box.uses[IFeatureInfoBox::kFeatureShadows], 1);
    EXPECT_EQ(orbs->next->count, 2);
    // Half way through the blend (smoothStep(0, 3, 1.5) = 0.5): midway.
    step(1.5f);
    const Vec3f a(0, 0, 40), b(0, 40, 0);
    expectVec(light(1).position, (a + Vec3f(0, 0, 0.25f) + b + Vec3f(0, 0.25f, 0)) * 0.5f);
    step(1.6f);
    step(0.1f);
    EXPECT_FALSE(orbs->next);
    expectVec(light(1).position, b + Vec3f(0, 0.25f, 0));
}

TEST_F(LightOrbsFake, EachLightJoinsTheListItsSetupChoseOnce) {
    post("Orbs:Setup", "Count=2 Type=Stack");
    step(0.6f);
    orbs->renderCallback(0, info);
    orbs->renderCallback(0, info);
    orbs->renderCallback(1, info);
    EXPECT_EQ(info.lights(false).size(), 2u);
    EXPECT_EQ(info.lights(true).size(), 0u);
    // A shadowing next setup: its new orbs go where the current one says.
    post("Orbs:Setup", "Count=4 Type=Stack Shadows=Yes");
    step(1.0f);
    orbs->renderCallback(0, info);
    EXPECT_EQ(info.lights(false).size(), 4u);
    EXPECT_EQ(info.lights(true).size(), 0u);
    // Once it is current, later orbs cast shadows; the earlier stay.
    step(2.5f);
    step(0.1f);
    ASSERT_FALSE(orbs->next);
    post("Orbs:Setup", "Count=6 Type=Stack Shadows=Yes");
    step(1.1f);
    orbs->renderCallback(0, info);
    EXPECT_EQ(info.lights(false).size(), 4u);
    EXPECT_EQ(info.lights(true).size(), 2u);
}

TEST_F(LightOrbsFake, MalformedMessagesAreIgnoredAndCountsClamped) {
    post("Orbs:PlanetNormal", "0:0:2");
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {{"0:3:0", true},    {"1:2", false},     {"", false},    {"0:0:0", false},
                 {"nan:0:1", false}, {"inf:0:1", false}, {"x:0:1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        twin->lastNormal = Vec3f(9, 9, 9);
        StderrCapture capture;
        post("Orbs:PlanetNormal", c.text);
        if (c.taken) {
            EXPECT_NEAR(twin->lastNormal.length(), 1.0f, 1e-5f);
        } else {
            expectVec(twin->lastNormal, Vec3f(9, 9, 9));
            EXPECT_NE(capture.text().find("PlanetNormal"), std::string::npos);
        }
    }
    {
        StderrCapture capture;
        post("Orbs:SetOrbCnt", nullptr);
        post("Orbs:Setup", nullptr);
        post("Orbs:Setup", "nonsense");
        EXPECT_FALSE(orbs->current);
        EXPECT_NE(capture.text().find("SetOrbCnt without a count"), std::string::npos);
    }
    StderrCapture capture;
    postInt("Orbs:SetOrbCnt", -5);
    ASSERT_TRUE(orbs->current);
    EXPECT_EQ(orbs->current->count, 0);
    post("Orbs:Setup", "Count=100000 Type=Cloud");
    EXPECT_EQ(orbs->next->count, LightOrbs::kMaxOrbs);
    EXPECT_NE(capture.text().find("orb count -5 clamped to 0"), std::string::npos);
    EXPECT_NE(capture.text().find("orb count 100000 clamped to 256"), std::string::npos);
}

TEST_F(LightOrbsFake, SmallerSetupTakesOverOnlyTheOrbsItHas) {
    postInt("Orbs:SetOrbCnt", 6);
    step(0.5f, 8);
    ASSERT_EQ(orbs->current->released, 6);
    post("Orbs:Setup", "Count=2 Type=Stack");
    EXPECT_EQ(orbs->next->released, 2);
    step(3.5f);
    StderrCapture capture;
    Vec3f before = light(4).position;
    step(0.1f);
    // Orbs beyond both setups keep their place and say so.
    EXPECT_NE(capture.text().find("LightOrbs can't find a position for orb 4"), std::string::npos);
    expectVec(light(4).position, before);
}

TEST_F(LightOrbsFake, LogicNeedsOrbsAndAPlanet) {
    StderrCapture capture;
    EXPECT_EQ(loadTwin("plain", "earth"), 1);
    EXPECT_EQ(loadTwin("nothing", "earth"), 1);
    EXPECT_EQ(loadTwin("orbs", "plain"), 2);
    EXPECT_EQ(loadTwin("orbs", "nothing"), 2);
    EXPECT_NE(capture.text().find("LightOrbsLogic is unable to find graphics: plain"), std::string::npos);
    EXPECT_NE(capture.text().find("LightOrbsLogic is unable to find planet: Orbs"), std::string::npos);
    // No observers: the orbs get no setup.
    postInt("Orbs:SetOrbCnt", 3);
    EXPECT_FALSE(orbs->current);

    QuickXmlDocument doc;
    QuickXmlTreeBuilder builder(doc);
    twin->serialize(builder);
    QuickXmlTreeVisitor back(doc, nullptr, nullptr);
    String name, target, planetName;
    ASSERT_TRUE(back.enter("LightOrbsLogic"));
    back.attr("name", &name).attr("target", &target).attr("planet", &planetName);
    EXPECT_EQ(target, "orbs");
    EXPECT_EQ(planetName, "nothing");
}

TEST_F(LightOrbsFake, MissingInfoBoxIsLogged) {
    std::string xml = "<LightOrbs name=\"more\" infoBox=\"Nowhere\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("LightOrbs");
    LightOrbs other;
    StderrCapture capture;
    EXPECT_EQ(other.initialize(&system, context.get(), engine.get(), v, false), 0);
    EXPECT_NE(capture.text().find("LightOrbs unable to find infobox: Nowhere"), std::string::npos);
    other.setup(Vec3f(), kAxis, LightOrbs::kStack, 1, true, 0.0f);
    EXPECT_EQ(box.uses[IFeatureInfoBox::kFeatureShadows], 0);
}

}  // namespace
