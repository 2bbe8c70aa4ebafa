/*
 * These tests cover CameraLogic: it reads its name and a target from XML, accepts the target only
 * if it is a registered Camera, and then observes camera messages on the logic engine's message
 * board. World holds the graphics engine with two cameras and a planet. makeLogic runs deSerialize
 * on a one-element document, and send posts a string message and dispatches it. A parameterised
 * table pairs each message text with checks on the target camera and an optional expected log
 * line. Separate tests cover planet tracking, the end of observations when the logic is destroyed,
 * and two logics sharing one camera.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakePlanet.h"
#include "FakePlanetCamera.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "graphics/Camera.h"
#include "graphics/CameraLogic.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IPlanet.h"

namespace {

// Compares each component within tol, so small float differences from parsing and normalising
// still pass.
void expectVec(const Vec3f& a, const Vec3f& b, float tol = 1e-6f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// An engine holding the camera "cam", a second camera "other" and the
// planet "earth", a logic engine, and camera logic objects read from XML.
struct World {
    GraphicsEngine engine{nullptr, nullptr, ""};
    LogicEngine logic{nullptr, "world"};
    Camera camera;
    Camera other;
    FakePlanet planet;

    World() {
        camera.name = "cam";
        other.name = "other";
        engine.addGraphics(&camera);
        engine.addGraphics(&other);
        engine.addGraphics(&planet);
        // The base setup is fovy 60, near 1, far 1000. The table shows which messages keep these
        // values and which overwrite them.
        camera.setup(60, 1, 1000);
    }
    // Unregistering in the destructor body happens while the engine member still exists, because
    // members are destroyed only after the body, in reverse order.
    ~World() {
        engine.removeGraphics(&camera);
        engine.removeGraphics(&other);
        engine.removeGraphics(&planet);
    }

    // A camera logic for the target; its deSerialize result in *result.
    std::unique_ptr<CameraLogic> makeLogic(const std::string& target, int* result = nullptr) {
        // The target is pasted into the attribute unescaped, so a target containing a double quote
        // would break the XML.
        std::string xml = "<CameraLogic name=\"cl\" target=\"" + target + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("CameraLogic");
        std::unique_ptr<CameraLogic> cl(new CameraLogic());
        // deSerialize returns 0 on success and 1 for a refused target. The logic is returned in
        // both cases, so a test can inspect its tokens.
        int r = cl->deSerialize(nullptr, &engine, &logic, v, false);
        if (result) *result = r;
        return cl;
    }

    // Observers run inside dispatch, so a check made right after send already sees the camera
    // change.
    void send(const char* name, const char* value) {
        logic.getMessageBoard()->post(name).setString(value);
        logic.getMessageBoard()->dispatch();
    }
};

TEST(CameraLogic, ReadsNameAndTargetAndObservesSixMessages) {
    World w;
    int result = -1;
    std::unique_ptr<CameraLogic> cl = w.makeLogic("cam", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cl->getName(), "cl");
    EXPECT_EQ(cl->target, "cam");
    // Six tokens are held; the six message names the table drives are Setup, FovNearFar,
    // CircleAround, Steady, TrackPlanetCam and CirclePlanetSurface.
    EXPECT_EQ(cl->tokens.size(), 6u);
}

// A target that is missing, or names something other than a camera, is
// refused: no observers.
TEST(CameraLogic, RefusesTargetsThatAreNoCamera) {
    // "nocam" is not registered, while "earth" is registered but is a planet. A fresh World for
    // each target keeps the engines and the log capture separate.
    for (const char* target : {"nocam", "earth"}) {
        World w;
        kvtest::StderrCapture cap;
        int result = 0;
        std::unique_ptr<CameraLogic> cl = w.makeLogic(target, &result);
        EXPECT_EQ(result, 1);
        EXPECT_NE(cap.text().find(std::string("Unable to find camera graphics ") + target), std::string::npos);
        EXPECT_EQ(cl->tokens.size(), 0u);
    }
}

// One row of the message table: the message name and string value, a check run on the target
// camera, and an optional log fragment.
struct MessageCase {
    const char* name;
    const char* value;
    void (*check)(const Camera&);
    const char* log;  // a line the message must log, or null
};

class CameraMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CameraMessages, DriveTheCamera) {
    const MessageCase& c = GetParam();
    World w;
    std::unique_ptr<CameraLogic> cl = w.makeLogic("cam");
    // Capture starts after makeLogic, so only lines logged while the message is handled are
    // searched.
    kvtest::StderrCapture cap;
    w.send(c.name, c.value);
    std::string log = cap.text();
    c.check(w.camera);
    if (c.log) {
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CameraMessages,
    ::testing::Values(MessageCase{"Camera:Setup", "Fovy=45 Near=1",
                                  [](const Camera& c) {
                                      // Setup writes only the base setup and fills no slot. A Far
                                      // that is not given becomes 0 rather than keeping the
                                      // earlier 1000.
                                      EXPECT_EQ(c.baseSetup.fovy, 45.0f);
                                      EXPECT_EQ(c.baseSetup.near, 1.0f);
                                      EXPECT_EQ(c.baseSetup.far, 0.0f);
                                      EXPECT_TRUE(c.fromSetup.isNull());
                                  },
                                  nullptr},
                      // A piece without '=' is skipped with a log line; the rest is read.
                      MessageCase{"Camera:Setup", "Fovy=45 stray Far=300",
                                  [](const Camera& c) {
                                      // "stray" has no '=' and is skipped with a log line.
                                      // Far=300, which follows it, is still read.
                                      EXPECT_EQ(c.baseSetup.fovy, 45.0f);
                                      EXPECT_EQ(c.baseSetup.far, 300.0f);
                                  },
                                  "stray"},
                      MessageCase{"Camera:FovNearFar", "Fovy=30 Near=2 Far=90",
                                  [](const Camera& c) {
                                      // FovNearFar does two things: it starts a setup with fovy 30
                                      // in a slot, and it writes near and far into the base setup,
                                      // whose fovy stays 60.
                                      ASSERT_FALSE(c.fromSetup.isNull());
                                      EXPECT_EQ(c.fromSetup->fovy, 30.0f);
                                      EXPECT_EQ(c.baseSetup.near, 2.0f);
                                      EXPECT_EQ(c.baseSetup.far, 90.0f);
                                      EXPECT_EQ(c.baseSetup.fovy, 60.0f);
                                  },
                                  nullptr},
                      MessageCase{"Camera:CircleAround", "Point=1:2:3 Distance=10 Altitude=20 Speed=0.5",
                                  [](const Camera& c) {
                                      ASSERT_FALSE(c.fromSetup.isNull());
                                      const CameraSetup& s = *c.fromSetup;
                                      // Point values are colon-separated. The axis defaults to
                                      // 0:0:1 and the fovy to the base 60. In the next two rows,
                                      // Fovy=0 also gives 60 and Fovy=35 gives 35.
                                      EXPECT_EQ(s.mode, CameraSetup::Circling);
                                      expectVec(s.baseTarget, Vec3f(1, 2, 3));
                                      expectVec(s.axis, Vec3f(0, 0, 1));
                                      EXPECT_EQ(s.radius, 10.0f);
                                      EXPECT_EQ(s.altitude, 20.0f);
                                      EXPECT_EQ(s.angularSpeed, 0.5f);
                                      EXPECT_EQ(s.fovy, 60.0f);
                                  },
                                  nullptr},
                      MessageCase{"Camera:CircleAround", "Point=0:0:0 Distance=10 Fovy=0",
                                  [](const Camera& c) { EXPECT_EQ(c.fromSetup->fovy, 60.0f); }, nullptr},
                      MessageCase{"Camera:CircleAround", "Point=0:0:0 Distance=10 Fovy=35",
                                  [](const Camera& c) { EXPECT_EQ(c.fromSetup->fovy, 35.0f); }, nullptr},
                      MessageCase{"Camera:Steady", "Pos=1:2:3 Target=4:5:6",
                                  [](const Camera& c) {
                                      ASSERT_FALSE(c.fromSetup.isNull());
                                      expectVec(c.fromSetup->position, Vec3f(1, 2, 3));
                                      expectVec(c.fromSetup->baseTarget, Vec3f(4, 5, 6));
                                      // Steady gives the setup an up vector of 0,0,1.
                                      expectVec(c.fromSetup->up, Vec3f(0, 0, 1));
                                  },
                                  nullptr},
                      // Missing vector parts read as 0; parts beyond three are ignored.
                      MessageCase{"Camera:Steady", "Pos=1:2 Target=7",
                                  [](const Camera& c) {
                                      // Pos=1:2 gets z = 0, and Target=7 becomes 7,0,0.
                                      expectVec(c.fromSetup->position, Vec3f(1, 2, 0));
                                      expectVec(c.fromSetup->baseTarget, Vec3f(7, 0, 0));
                                  },
                                  nullptr},
                      MessageCase{"Camera:Steady", "Pos=1:2:3:9 Target=",
                                  [](const Camera& c) {
                                      // The fourth part, 9, is dropped, and an empty value reads
                                      // as the zero vector.
                                      expectVec(c.fromSetup->position, Vec3f(1, 2, 3));
                                      expectVec(c.fromSetup->baseTarget, Vec3f(0, 0, 0));
                                  },
                                  nullptr},
                      MessageCase{"Camera:TrackPlanetCam", "nowhere",
                                  [](const Camera& c) { EXPECT_TRUE(c.fromSetup.isNull()); },
                                  "Camera is unable to find planet named \"nowhere\""},
                      MessageCase{"Camera:TrackPlanetCam", "other",
                                  [](const Camera& c) { EXPECT_TRUE(c.fromSetup.isNull()); },
                                  "Camera is unable to cast \"other\" to Planet"},
                      MessageCase{"Camera:CirclePlanetSurface", "Normal=0:0:1 Planet=other Distance=5",
                                  [](const Camera& c) { EXPECT_TRUE(c.fromSetup.isNull()); },
                                  "Camera is unable to cast \"other\" to Planet"}));

// "earth" resolves to the planet, and its camera is switched off. The target camera follows that
// same planet camera object and takes its position 0,0,100. Unknown names and non-planets such as
// "other" are refused with the log lines in the table.
TEST(CameraLogic, TrackPlanetCamSwitchesThePlanetCameraOffAndFollowsIt) {
    World w;
    std::unique_ptr<CameraLogic> cl = w.makeLogic("cam");
    w.send("Camera:TrackPlanetCam", "earth");
    EXPECT_FALSE(w.planet.camera->enabled);
    ASSERT_FALSE(w.camera.fromSetup.isNull());
    EXPECT_EQ(w.camera.fromSetup->mode, CameraSetup::FollowPlanet);
    EXPECT_EQ(w.camera.fromSetup->planetCamera.get(), w.planet.camera.get());
    expectVec(w.camera.fromSetup->position, Vec3f(0, 0, 100));
}

TEST(CameraLogic, CirclePlanetSurfaceCirclesTheSurfacePointAndIsFollowed) {
    World w;
    std::unique_ptr<CameraLogic> cl = w.makeLogic("cam");
    // The normal 0:0:2 is normalised to the axis 0,0,1, and the circle centre lies along it at
    // 0,0,40 on this planet. Radius, altitude, speed and fovy come straight from the message, and
    // the planet camera records this camera as the one it follows.
    w.send("Camera:CirclePlanetSurface", "Normal=0:0:2 Planet=earth Distance=5 Altitude=10 Speed=1 Fovy=25");
    ASSERT_FALSE(w.camera.fromSetup.isNull());
    const CameraSetup& s = *w.camera.fromSetup;
    EXPECT_EQ(s.mode, CameraSetup::Circling);
    expectVec(s.baseTarget, Vec3f(0, 0, 40));
    expectVec(s.axis, Vec3f(0, 0, 1));
    EXPECT_EQ(s.radius, 5.0f);
    EXPECT_EQ(s.altitude, 10.0f);
    EXPECT_EQ(s.angularSpeed, 1.0f);
    EXPECT_EQ(s.fovy, 25.0f);
    EXPECT_EQ(w.planet.camera->followed, &w.camera);
}

TEST(CameraLogic, DestroyingTheLogicEndsItsObservations) {
    World w;
    std::unique_ptr<CameraLogic> cl = w.makeLogic("cam");
    // Destroying the logic before sending leaves fromSetup null, so the message reached no
    // observer.
    cl.reset();
    w.send("Camera:Steady", "Pos=1:2:3 Target=0:0:0");
    EXPECT_TRUE(w.camera.fromSetup.isNull());
}

// A second logic for the same camera hears every message too: the second
// setup of a message takes the free slot or, while both are busy, is dropped.
TEST(CameraLogic, TwoLogicsForOneCameraBothReact) {
    // The first Steady fills both slots, because each logic applies it once. A second Steady then
    // finds both slots busy, and its setups are dropped with the log line.
    World w;
    std::unique_ptr<CameraLogic> first = w.makeLogic("cam");
    std::unique_ptr<CameraLogic> second = w.makeLogic("cam");
    w.send("Camera:Steady", "Pos=1:0:0 Target=0:0:0");
    EXPECT_FALSE(w.camera.fromSetup.isNull());
    EXPECT_FALSE(w.camera.toSetup.isNull());
    kvtest::StderrCapture cap;
    w.send("Camera:Steady", "Pos=2:0:0 Target=0:0:0");
    EXPECT_NE(cap.text().find("No available camera slots, disregarding this setup"), std::string::npos);
}

}  // namespace
