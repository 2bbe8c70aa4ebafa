/*
 * These tests cover Camera: a base setup plus two slots, fromSetup and toSetup, that animate
 * blends into currentSetup. Each call to animate adds dt to blendTime, moves every slot's own
 * motion forward (steady sway, circling, planet following) and mixes the two slots with smoothStep
 * over three seconds. On the frame after that time has passed, toSetup is promoted into fromSetup.
 * A new setup takes a free slot or is dropped when both are busy. Other tests check that render
 * pass 0 writes the view into RenderInfo, and that initialize registers the camera with the
 * graphics engine for as long as the camera lives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FakePlanetCamera.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/Camera.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

void expectVec(const Vec3f& a, const Vec3f& b, float tol = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Clamps x/3 to [0,1] and returns 3t²−2t³. For example, x=1.5 gives t=0.5 and a weight of 0.5, and
// x=0.75 gives t=0.25 and a weight of 0.15625.
float smooth3(float x) {
    float t = std::min(std::max(x / 3.0f, 0.0f), 1.0f);
    return t * t * (3 - 2 * t);
}

TEST(Camera, WithoutSetupsShowsTheBaseSetup) {
    Camera cam;
    cam.setup(45, 1, 500);
    cam.animate(0.1f);
    EXPECT_EQ(cam.currentSetup.fovy, 45.0f);
    EXPECT_EQ(cam.currentSetup.far, 500.0f);
    // With no setup, the base values pass through unchanged, including the default angular speed
    // of 0.05.
    EXPECT_EQ(cam.currentSetup.angularSpeed, 0.05f);
    expectVec(cam.currentSetup.position, Vec3f());
}

TEST(Camera, OneSetupIsCopiedEveryFrameAndSwaysItsTarget) {
    Camera cam;
    cam.setup(60, 1, 1000);
    cam.steady(Vec3f(0, -10, 0), Vec3f(0, 0, 0));
    float time = 0;
    for (int i = 0; i < 5; ++i) {
        Vec3f target = cam.fromSetup->target;
        float dist = (cam.fromSetup->position - target).length();
        time += 0.25f;
        cam.animate(0.25f);
        // Sway is 1% of the eye-to-target distance times cosines of the elapsed time. At time 0.25
        // with distance 10, it is about (0.0997, 0.0985, 0.0969) around the target at the origin,
        // and the position does not move.
        Vec3f sway = Vec3f(std::cos(0.3f * time), std::cos(0.7f * time), std::cos(time)) * (0.01f * dist);
        expectVec(cam.currentSetup.target, sway);
        expectVec(cam.currentSetup.position, Vec3f(0, -10, 0));
        EXPECT_EQ(cam.currentSetup.fovy, 60.0f);
    }
    // blendTime keeps adding dt (5 × 0.25 = 1.25) even with only one setup.
    EXPECT_FLOAT_EQ(cam.blendTime, 1.25f);
    EXPECT_TRUE(cam.toSetup.isNull());
}

// Two setups a frame apart: the view blends by smoothStep(0, 3, t) and the
// second setup takes the first slot at the frame after the blend time passes.
TEST(Camera, BlendsBetweenTwoSetupsOverThreeSeconds) {
    Camera cam;
    cam.steady(Vec3f(0, 0, 0), Vec3f(0, 10, 0));
    cam.animate(0.5f);
    cam.steady(Vec3f(30, 0, 0), Vec3f(0, 10, 0));
    ASSERT_FALSE(cam.toSetup.isNull());
    float t = 0;
    // These steps sum to 3.25, with t counted from the second steady, so the blend clock restarts
    // when that setup arrives. At t=1.5 the eye is at x = 30 × 0.5 = 15, and from t=3 onward it is
    // at x=30.
    const float steps[] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f};
    for (float dt : steps) {
        t += dt;
        cam.animate(dt);
        EXPECT_NEAR(cam.currentSetup.position.x, 30.0f * smooth3(t), 1e-4f) << "at " << t;
        EXPECT_FALSE(cam.toSetup.isNull()) << "at " << t;
    }
    // 3.25 s have passed: the next frame moves the second setup into the
    // first slot and shows it alone.
    RefPtr<CameraSetup> second = cam.toSetup;
    cam.animate(0.1f);
    EXPECT_EQ(cam.fromSetup.get(), second.get());
    EXPECT_TRUE(cam.toSetup.isNull());
    EXPECT_EQ(cam.currentSetup.position.x, 30.0f);
}

// Every pair of motions blends the same way: this frame's view is the two
// slots' own views, updated first, mixed by smoothStep(0, 3, blend time).
TEST(Camera, BlendsEachMotionIntoEachOther) {
    typedef void (*Make)(Camera&);
    struct Motion {
        const char* name;
        Make make;
    } motions[] = {
        {"steady", [](Camera& c) { c.steady(Vec3f(4, -8, 2), Vec3f(1, 1, 0)); }},
        {"circle", [](Camera& c) { c.circleAround(Vec3f(0, 0, 1), Vec3f(0, 0, 1), 12, 25, 0.4f, 55); }},
        {"planet", [](Camera& c) { c.trackPlanetCamera(RefPtr<IPlanetCamera>(new FakePlanetCamera())); }},
        {"fov", [](Camera& c) { c.fovNearFar(20, 3, 40); }},
    };
    // All 16 pairs are tested. The first motion is animated for 0.2 so that it sits in fromSetup.
    // Six steps of 0.55 reach 3.3, so the last step has w=1, and toSetup is still present because
    // promotion waits for the next frame.
    for (const Motion& from : motions) {
        for (const Motion& to : motions) {
            Camera cam;
            cam.setup(60, 1, 1000);
            from.make(cam);
            cam.animate(0.2f);
            to.make(cam);
            ASSERT_FALSE(cam.toSetup.isNull()) << from.name << " to " << to.name;
            float t = 0;
            for (int i = 0; i < 6; ++i) {
                t += 0.55f;
                cam.animate(0.55f);
                float w = smooth3(t), u = 1 - w;
                const CameraSetup &a = *cam.fromSetup, &b = *cam.toSetup, &c = cam.currentSetup;
                std::string what = std::string(from.name) + " to " + to.name;
                // a and b are read after animate, so they are the slots' views already advanced
                // this frame, and the mix uses those values.
                expectVec(c.position, a.position * u + b.position * w);
                expectVec(c.target, a.target * u + b.target * w);
                expectVec(c.up, a.up * u + b.up * w);
                EXPECT_NEAR(c.fovy, a.fovy * u + b.fovy * w, 1e-4f) << what;
                EXPECT_NEAR(c.far, a.far * u + b.far * w, 1e-3f) << what;
            }
        }
    }
}

TEST(Camera, ThirdSetupWhileBlendingIsDropped) {
    Camera cam;
    cam.steady(Vec3f(1, 0, 0), Vec3f());
    // Two setups before any frame fill both slots, so the third finds no room.
    cam.steady(Vec3f(2, 0, 0), Vec3f());
    cam.animate(1.0f);
    kvtest::StderrCapture cap;
    cam.steady(Vec3f(3, 0, 0), Vec3f());
    EXPECT_NE(cap.text().find("No available camera slots, disregarding this setup"), std::string::npos);
    EXPECT_EQ(cam.toSetup->position.x, 2.0f);
    EXPECT_EQ(cam.blendTime, 1.0f);  // not restarted by the dropped setup
}

// The circle: elevation altitude above the plane normal to the axis, and the
// angle turning at 360/pi degrees per radian (twice the plain conversion).
TEST(Camera, CirclesTheCentreAtTheAltitude) {
    Camera cam;
    cam.setup(40, 1, 100);
    // Altitude is in degrees: 30° gives a horizontal radius r ≈ 8.660 and a height h = 5. On the
    // first frame, the angle is 0.2 and az = −π/2 + 0.4 ≈ −1.171, which puts the eye at centre +
    // (3.372, −7.977, 5).
    cam.circleAround(Vec3f(5, 5, 0), Vec3f(0, 0, 1), 10, 30, 0.5f, 0);
    const float r = 10 * std::cos(float(M_PI) / 6), h = 10 * std::sin(float(M_PI) / 6);
    float angle = 0;
    for (int i = 0; i < 4; ++i) {
        // The eye circles the target as it stood before this frame's sway.
        Vec3f centre = cam.fromSetup->target;
        cam.animate(0.4f);
        angle += 0.4f * 0.5f;
        float az = -float(M_PI) / 2 + 2 * angle;
        expectVec(cam.currentSetup.position, centre + Vec3f(r * std::cos(az), r * std::sin(az), h), 1e-4f);
        EXPECT_EQ(cam.currentSetup.fovy, 40.0f);  // fovy 0 keeps the base one
        // The up vector equals the axis exactly, with tolerance 0.
        expectVec(cam.currentSetup.up, Vec3f(0, 0, 1), 0);
    }
    // The target sways about the centre.
    EXPECT_NEAR((cam.currentSetup.target - Vec3f(5, 5, 0)).length(), 0.0f, 0.2f);
}

TEST(Camera, CircleAfterSteadyStartsAtTheSteadyAzimuth) {
    Camera cam;
    cam.steady(Vec3f(3, 4, 0), Vec3f());
    cam.circleAround(Vec3f(), Vec3f(0, 0, 1), 5, 0, 1, 70);
    // The eye at (3,4,0) around the origin gives a starting angle of atan2(4,3) ≈ 0.927, so
    // circling begins where the steady eye stood.
    EXPECT_FLOAT_EQ(cam.toSetup->angle, std::atan2(4.0f, 3.0f));
    EXPECT_EQ(cam.toSetup->fovy, 70.0f);
}

TEST(Camera, FovNearFarWhileCirclingKeepsTheCircle) {
    Camera cam;
    cam.setup(40, 1, 100);
    cam.circleAround(Vec3f(1, 2, 3), Vec3f(0, 0, 1), 8, 20, 0.3f, 0);
    cam.animate(1.0f);
    // The angle reached after one second is read before fovNearFar. The new setup must copy it
    // along with the centre, axis, radius, altitude and speed, and change only the fovy, while
    // near and far go to the base setup.
    float angle = cam.fromSetup->angle;
    cam.fovNearFar(25, 2, 300);
    const CameraSetup& s = *cam.toSetup;
    EXPECT_EQ(s.mode, CameraSetup::Circling);
    expectVec(s.baseTarget, Vec3f(1, 2, 3), 0);
    expectVec(s.axis, Vec3f(0, 0, 1), 0);
    EXPECT_EQ(s.radius, 8.0f);
    EXPECT_EQ(s.altitude, 20.0f);
    EXPECT_EQ(s.angularSpeed, 0.3f);
    EXPECT_EQ(s.angle, angle);
    EXPECT_EQ(s.fovy, 25.0f);
    EXPECT_EQ(cam.baseSetup.near, 2.0f);
    EXPECT_EQ(cam.baseSetup.far, 300.0f);
    EXPECT_EQ(cam.baseSetup.fovy, 40.0f);
}

TEST(Camera, TracksAPlanetCameraAndReportsAnOrthonormalView) {
    Camera cam;
    RefPtr<FakePlanetCamera> pc(new FakePlanetCamera());
    cam.trackPlanetCamera(pc);
    cam.animate(0.1f);
    const CameraSetup& c = cam.currentSetup;
    EXPECT_EQ(c.mode, CameraSetup::FollowPlanet);
    // These view numbers are whatever FakePlanetCamera reports. The camera records the followed
    // position as basePosition as well.
    EXPECT_EQ(c.fovy, 50.0f);
    expectVec(c.position, Vec3f(0, 0, 100), 0);
    expectVec(c.target, Vec3f(0, 0, 99), 0);
    EXPECT_EQ(c.near, 0.5f);
    EXPECT_EQ(c.far, 900.0f);
    expectVec(cam.fromSetup->basePosition, Vec3f(0, 0, 100), 0);

    CameraState state;
    cam.getCurrentSetup(state);
    // getCurrentSetup reports an up vector of (0,1,0), which is perpendicular to the view
    // direction −z.
    expectVec(state.up, Vec3f(0, 1, 0));
    EXPECT_EQ(state.fovy, 50.0f);
    EXPECT_EQ(state.far, 900.0f);
}

// A field-of-view change while following a planet copies the mode but not
// the planet camera; such a setup keeps its view instead of reading through
// an empty reference.
TEST(Camera, FovNearFarWhileTrackingKeepsTheView) {
    Camera cam;
    cam.trackPlanetCamera(RefPtr<IPlanetCamera>(new FakePlanetCamera()));
    cam.animate(0.1f);
    cam.fovNearFar(30, 1, 50);
    // Forty frames of 0.1 s pass the three-second blend, so the field-of-view setup has been
    // promoted and the view still sits at 0,0,100.
    for (int i = 0; i < 40; ++i) cam.animate(0.1f);
    EXPECT_EQ(cam.currentSetup.mode, CameraSetup::FollowPlanet);
    EXPECT_EQ(cam.currentSetup.fovy, 30.0f);
    expectVec(cam.currentSetup.position, Vec3f(0, 0, 100), 0);
}

TEST(Camera, PreRenderWritesTheViewOtherPassesDoNothing) {
    Camera cam;
    cam.setup(60, 1, 100);
    cam.steady(Vec3f(0, -10, 0), Vec3f(0, 0, 0));
    cam.animate(0.0f);
    RenderInfo info;
    info.setScreen(200, 100, 1);
    info.setCamera(Vec3f(7, 7, 7), Vec3f(1, 0, 0), Vec3f(0, 0, 1), 1, 2, 30, 1);
    // Passes 1 and 2 leave the info untouched. Only pass 0 writes the eye, the direction and the
    // fovy, and it takes the aspect from the 200×100 screen (2), which is also written into
    // currentSetup.
    for (int pass : {1, 2}) {
        cam.renderCallback(pass, info);
        expectVec(info.eyePos(), Vec3f(7, 7, 7), 0);
        EXPECT_EQ(info.fov(), 30.0f);
    }
    cam.renderCallback(0, info);
    expectVec(info.eyePos(), Vec3f(0, -10, 0), 0);
    expectVec(info.viewDir(), normalize(cam.currentSetup.target - Vec3f(0, -10, 0)));
    EXPECT_EQ(info.fov(), 60.0f);
    EXPECT_FLOAT_EQ(info.aspect(), 2.0f);
    EXPECT_FLOAT_EQ(cam.currentSetup.aspect, 2.0f);
}

// initialize reads the name, registers the camera as graphics and as a render callback, and lets
// engine.animate drive it, so blendTime becomes 0.5. Leaving the inner scope destroys the camera,
// which empties the name lookup, the render callbacks and the animatables.
TEST(Camera, InitializeRegistersWithTheEngineUntilTheCameraGoes) {
    GraphicsEngine engine(nullptr, nullptr, "");
    std::string xml = "<Camera name=\"eye\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    ASSERT_TRUE(v.enter("Camera"));
    {
        Camera cam;
        ASSERT_EQ(cam.initialize(nullptr, nullptr, &engine, v, false), 0);
        EXPECT_EQ(cam.getName(), "eye");
        EXPECT_EQ(engine.findGraphics("eye"), &cam);
        EXPECT_EQ(engine.renderCallbacks.size(), 1u);
        cam.steady(Vec3f(1, 2, 3), Vec3f());
        engine.animate(0.5f);
        EXPECT_EQ(cam.blendTime, 0.5f);
        expectVec(*cam.getPosition(), Vec3f(1, 2, 3), 0);

        QuickXmlDocument doc;
        QuickXmlTreeBuilder b(doc);
        // serialize writes the name back; reading the built document finds "eye" on the Camera
        // element.
        cam.serialize(b);
        QuickXmlTreeVisitor back(doc, nullptr, nullptr);
        String name;
        ASSERT_TRUE(back.enter("Camera"));
        back.attr("name", &name);
        EXPECT_EQ(name, "eye");
    }
    EXPECT_EQ(engine.findGraphics("eye"), nullptr);
    EXPECT_EQ(engine.renderCallbacks.size(), 0u);
    EXPECT_EQ(engine.animatables.size(), 0u);
}

}  // namespace
