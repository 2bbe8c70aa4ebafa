// The planet without a real GL: the shared data's grid fade, cross-fade band
// and projection hand-over; the planet camera's modes, planes, frustum
// pyramid, fade and flashers; the classic renderer's culling rule and
// stepped upload; both renderers' blending per pass during a transition;
// the planet's preparation on its worker (latched jobs, on the recording
// fake GL), star-order moves, transitions, particles, passes by complexity
// and surface points; and the logic twin's messages.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "DeferredTestObjects.h"
#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "Graphics/GeoGen.h"
#include "Graphics/ParticleSystem.h"
#include "Graphics/Planet.h"
#include "Graphics/PlanetCamera.h"
#include "Graphics/PlanetClassic.h"
#include "Graphics/PlanetLogic.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/PlanetTessellated.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageArgs.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "graphics/Camera.h"
#include "graphics/CameraLogic.h"
#include "graphics/CameraSetup.h"
#include "graphics/CameraState.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "platform/linux/LinuxSystem.h"
#include "system/Resource.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

// Passes when each component lies within the tolerance of the wanted one; the default of 1e-3
// absorbs float error in positions built from sines, square roots and normalisation.
void expectVec(const Vec3f& got, const Vec3f& want, float tolerance = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

void expectPlane(const Vec4f& got, const Vec4f& want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
    EXPECT_NEAR(got.w, want.w, 1e-3f);
}

// ---------------------------------------------------------------------------
// Shared data

TEST(PlanetParams, GridFadeStartsShownAndFadesOnlyFromSettledStates) {
    // A new PlanetParams reports full grid alpha before any call, so the grid starts out drawn.
    PlanetParams p;
    EXPECT_EQ(p.gridAlpha(), 1.0f);
    // Showing an already shown grid keeps state 2, the settled shown state, and starts no fade.
    p.setShowGrid(true);
    EXPECT_EQ(p.gridState, 2);
    p.advanceTime(5.0f);
    // Hiding at time 5 starts a fade-out measured from that clock. Alpha is still 1 until time
    // passes.
    p.setShowGrid(false);
    EXPECT_EQ(p.gridAlpha(), 1.0f);
    p.advanceTime(1.0f);
    // One second of a two-second fade-out has passed: 1 - 1/2 = 0.5.
    EXPECT_NEAR(p.gridAlpha(), 0.5f, 1e-5f);
    // Showing during the fade-out changes nothing.
    p.setShowGrid(true);
    EXPECT_EQ(p.gridState, 3);
    p.advanceTime(1.0f);
    // At exactly two seconds alpha has reached 0, but the state stays 3. It only settles to 0 once
    // the clock moves past the end of the fade.
    EXPECT_NEAR(p.gridAlpha(), 0.0f, 1e-5f);
    EXPECT_EQ(p.gridState, 3);
    p.advanceTime(0.01f);
    EXPECT_EQ(p.gridState, 0);
    EXPECT_EQ(p.gridAlpha(), 0.0f);
    // From the hidden state, showing starts a fade-in over the same two seconds. After one second
    // alpha is 0.5, and just past two seconds the state settles at 2.
    p.setShowGrid(true);
    p.advanceTime(1.0f);
    EXPECT_NEAR(p.gridAlpha(), 0.5f, 1e-5f);
    p.advanceTime(1.01f);
    EXPECT_EQ(p.gridState, 2);
}

TEST(PlanetParams, FadeBandSweepsOnlyDuringASolidTransition) {
    // One row of the table: the inputs fadeBand reads, and the band (start, end) it must return.
    struct Case {
        int complexity;
        int phase;
        float progress;
        float offsetX;
        bool solid;
        Vec2f band;
    } cases[] = {
        {1, 1, 0.5f, 0.0f, true, {-100.0f, -99.0f}},  // grid transition: fixed
        {1, 1, 0.5f, 0.0f, false, {100.0f, 110.0f}},
        {2, 2, 0.5f, 30.0f, true, {-100.0f, -99.0f}},  // settled: offset ignored
        {2, 1, 0.0f, 0.0f, true, {48.0f, 58.0f}},      // d = 1.2 x 40
        {2, 1, 0.5f, 0.0f, false, {0.0f, 10.0f}},
        {4, 1, 1.0f, -50.0f, true, {-98.0f, -88.0f}},
    };
    // Each row starts from fresh params. In the rows with a moving band, it is 10 wide and starts
    // at 48·(1 - 2·progress) + offset.x. For example, progress 1 with offset -50 gives -48 - 50 =
    // -98, and the band is (-98, -88).
    for (const Case& c : cases) {
        PlanetParams p;
        p.complexity = c.complexity;
        p.transitionPhase = c.phase;
        p.transitionProgress = c.progress;
        p.offset = Vec3f(c.offsetX, 0.0f, 0.0f);
        // The flag picks the solid or the non-solid band. In the grid transition the two differ,
        // (-100, -99) against (100, 110), and neither moves with progress.
        Vec2f band = p.fadeBand(c.solid);
        EXPECT_NEAR(band.x, c.band.x, 1e-4f) << c.complexity << " " << c.progress;
        EXPECT_NEAR(band.y, c.band.y, 1e-4f) << c.complexity << " " << c.progress;
    }
}

TEST(PlanetParams, ComplexityRestartsTheTransitionAndTheModelHasNoRotationWithoutAPeriod) {
    // Advance the clock to 3 first, so the restart can be checked for taking the current time as
    // its start.
    PlanetParams p;
    p.advanceTime(3.0f);
    p.transitionPhase = 2;
    p.transitionProgress = 1.0f;
    // Even from a finished transition (phase 2, progress 1), a new complexity goes back to phase 1
    // with progress 0, started at time 3.
    p.setComplexity(2);
    EXPECT_EQ(p.getComplexity(), 2);
    EXPECT_EQ(p.transitionPhase, 1);
    EXPECT_EQ(p.transitionStart, 3.0f);
    EXPECT_EQ(p.transitionProgress, 0.0f);

    p.offset = Vec3f(1.0f, 2.0f, 3.0f);
    // Time 1.5 is passed, yet every off-diagonal entry of the upper 3×3 block is zero. With no
    // rotation period the model is an unrotated scale of 60 plus the offset as translation.
    Mat4f m = p.modelMatrix(1.5f);
    for (int i : {1, 2, 4, 6, 8, 9}) EXPECT_EQ(m[i], 0.0f) << i;
    EXPECT_EQ(m[0], 60.0f);
    EXPECT_EQ(m[5], 60.0f);
    expectVec(Vec3f(m[12], m[13], m[14]), Vec3f(1.0f, 2.0f, 3.0f));
}

TEST(PlanetParams, ProjectionReachesTheCameraOnlyWhenItChanges) {
    // The params need a camera attached before syncProjection can pass anything on.
    PlanetParams p;
    p.camera = RefPtr<PlanetCamera>(new PlanetCamera());
    RenderInfo info;
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 100.0f, 60.0f, 1.5f);
    // The first sync copies the fov of 60 and the aspect of 1.5 into the planet camera.
    p.syncProjection(info);
    EXPECT_EQ(p.camera->fovY(), 60.0f);
    EXPECT_EQ(p.camera->aspect(), 1.5f);
    // Unchanged: the camera is not touched again.
    p.camera->setFov(20.0f);
    p.syncProjection(info);
    EXPECT_EQ(p.camera->fovY(), 20.0f);
    // Changing only the fov makes the next sync differ from the last one, so 45 replaces the
    // hand-set 20.
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 100.0f, 45.0f, 1.5f);
    p.syncProjection(info);
    EXPECT_EQ(p.camera->fovY(), 45.0f);
}

// ---------------------------------------------------------------------------
// Planet camera

TEST(PlanetCamera, OrbitAngleRemovesWholeTurnsOfFourDegreesASecond) {
    const float d = 100.0f;
    struct Case {
        float time;
        float angle;
    } cases[] = {{0.0f, 240.0f}, {30.0f, 360.0f}, {45.0f, 420.0f}, {90.0f, 240.0f}};
    for (const Case& c : cases) {
        PlanetCamera cam;
        cam.setNearFar(Vec2f(0.5f, 1000.0f));
        cam.setFov(60.0f);
        cam.setAspect(1.0f);
        // The target is the origin and the distance is 100, so the orbit circle has radius d in
        // the y–z plane.
        cam.setPlanetTarget(Vec3f(0, 0, 0), d);
        cam.time = c.time;
        cam.update();
        float a = c.angle * 3.14159265f / 180.0f;
        // A turn of a about -x takes (0, 0, d) to (0, d sin a, d cos a).
        expectVec(cam.position(), Vec3f(0.0f, d * std::sin(a), d * std::cos(a)), 1e-2f);
        // The camera's direction must stay a unit vector whatever the angle.
        EXPECT_NEAR(cam.direction.length(), 1.0f, 1e-5f);
    }
}

TEST(PlanetCamera, SwingBelowFollowParkedAndUnknownModes) {
    PlanetCamera cam;
    cam.setNearFar(Vec2f(0.5f, 1000.0f));
    cam.setFov(60.0f);
    cam.setAspect(1.0f);
    // The target (1, 2, 3) and distance 40 are set once. The modes below read them differently.
    cam.setPlanetTarget(Vec3f(1, 2, 3), 40.0f);
    cam.setMode(PlanetCamera::kSwing);
    cam.time = 1.0f;
    cam.update();
    // Swing at time 1 puts the eye on the -x axis at 15·sin(1) + 55 ≈ 67.6, with up +z. The target
    // set above does not move it.
    expectVec(cam.position(), Vec3f(-(15.0f * std::sin(1.0f) + 55.0f), 0, 0));
    expectVec(cam.up(), Vec3f(0, 0, 1));
    cam.setMode(PlanetCamera::kBelow);
    cam.update();
    // Below puts the eye 30 units under the planet target along -y, while the reported target is
    // the origin.
    expectVec(cam.position(), Vec3f(1, 2 - 30.0f, 3));
    expectVec(cam.target(), Vec3f(0, 0, 0));

    cam.setMode(PlanetCamera::kParked);
    cam.update();
    // Parked moves the eye to FLT_MAX on x, out of any reachable scene. This placement is what the
    // logging modes below keep.
    EXPECT_EQ(cam.position().x, FLT_MAX);
    expectVec(cam.target(), Vec3f(0, 0, 0));

    struct Logged {
        int mode;
        const char* line;
    } logged[] = {{PlanetCamera::kFollow, "No game camera to follow..."}, {7, "Planet camera doesnot support mode 7"}};
    for (const Logged& l : logged) {
        cam.setMode(l.mode);
        // Two updates per mode show that the line is repeated on each update rather than written
        // once.
        for (int i = 0; i < 2; ++i) {
            StderrCapture log;
            cam.update();
            // Every update logs, and the placement stays.
            EXPECT_NE(log.text().find(l.line), std::string::npos) << log.text();
            EXPECT_EQ(cam.position().x, FLT_MAX);
        }
    }
}

TEST(PlanetCamera, PlanesOfAHandComputedFrustum) {
    // Swing at time 0: eye (-55, 0, 0) looking along +x, up +z; 90 degrees,
    // square, near 1, far 11.
    PlanetCamera cam;
    cam.setMode(PlanetCamera::kSwing);
    cam.setFov(90.0f);
    cam.setAspect(1.0f);
    cam.setNearFar(Vec2f(1.0f, 11.0f));
    // Time defaults to 0 here, so swing gives 15·sin(0) + 55 = 55 and the eye sits at (-55, 0, 0).
    cam.update();
    const Vec4f* planes = cam.frustumPlanes();
    const float s = std::sqrt(0.5f);
    // Normals point into the frustum; inside points give positive values.
    expectPlane(planes[PlanetCamera::kNear], Vec4f(1, 0, 0, 54));
    expectPlane(planes[PlanetCamera::kFar], Vec4f(-1, 0, 0, -44));
    // Each side plane passes through the eye: s·(-55) + 55s = 0. The 45-degree half-angle of a
    // 90-degree square view makes their normals mix x equally with y or z.
    expectPlane(planes[PlanetCamera::kLeft], Vec4f(s, -s, 0, 55 * s));
    expectPlane(planes[PlanetCamera::kRight], Vec4f(s, s, 0, 55 * s));
    expectPlane(planes[PlanetCamera::kTop], Vec4f(s, 0, -s, 55 * s));
    expectPlane(planes[PlanetCamera::kBottom], Vec4f(s, 0, s, 55 * s));
    // The point (-50, 0, 0) lies five units ahead on the axis, between near and far. On the axis
    // only x is non-zero, so p.x·(-50) + p.w must come out positive for every plane.
    for (int i = 0; i < 6; ++i) {
        const Vec4f& p = planes[i];
        EXPECT_GT(p.x * -50.0f + p.w, 0.0f) << i;
    }
}

TEST(PlanetCamera, FrustumPyramidDepthStopsAtTen) {
    // The output holds five points of five floats each: the apex at 0, then points starting at 5,
    // 10, 15 and 20.
    float v[25];
    // With a far of 1000 the depth is capped at 10. A 90-degree fov gives a = tan(45°)·10 = 10,
    // and aspect 2 gives w = 20.
    PlanetCamera::frustumPyramid(90.0f, 2.0f, 1000.0f, v);
    // Apex, then (w, D, a) with a = tan(45) D and w = 2 a.
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[3], 1.0f);
    EXPECT_NEAR(v[5], 20.0f, 1e-4f);
    EXPECT_NEAR(v[6], 10.0f, 1e-4f);
    EXPECT_NEAR(v[7], 10.0f, 1e-4f);
    EXPECT_NEAR(v[20], -20.0f, 1e-4f);
    EXPECT_NEAR(v[22], -10.0f, 1e-4f);
    // A far of 4 lies below the cap, so the depth is 4 and a = 4.
    PlanetCamera::frustumPyramid(90.0f, 1.0f, 4.0f, v);
    EXPECT_NEAR(v[6], 4.0f, 1e-4f);
    EXPECT_NEAR(v[7], 4.0f, 1e-4f);
}

TEST(PlanetCamera, FadeRunsOnItsOwnClock) {
    PlanetCamera cam;
    cam.setMode(PlanetCamera::kParked);
    // Disabling while already hidden keeps fade state 0.
    cam.setEnabled(false);
    EXPECT_EQ(cam.fadeState, 0);
    cam.setEnabled(true);
    // Fifteen steps of 0.1 s put visibility at 0.5, so the fade-in takes three seconds of the
    // camera's own animate time.
    for (int i = 0; i < 15; ++i) cam.animate(0.1f);
    EXPECT_NEAR(cam.visibility, 0.5f, 1e-4f);
    // Another 16 steps, 3.1 s in all, pass the three-second mark despite float sums of 0.1, and
    // the state settles at 2.
    for (int i = 0; i < 16; ++i) cam.animate(0.1f);
    EXPECT_EQ(cam.fadeState, 2);
    cam.animate(0.1f);
    EXPECT_EQ(cam.visibility, 1.0f);
    // Enabling an already visible camera starts nothing and keeps state 2.
    cam.setEnabled(true);
    EXPECT_EQ(cam.fadeState, 2);
    cam.setEnabled(false);
    EXPECT_EQ(cam.fadeState, 3);
    // The fade-out takes the same three seconds, and 3.1 s of steps settle it at 0.
    for (int i = 0; i < 31; ++i) cam.animate(0.1f);
    EXPECT_EQ(cam.fadeState, 0);
}

TEST(PlanetCamera, FlashersBlinkOneAfterAnother) {
    struct Case {
        int flasher;
        float time;  // s = 2 t for t below 2.5
        float brightness;
    } cases[] = {{0, 0.25f, 1.0f}, {0, 0.5f, 1.0f},  {0, 0.75f, 1.0f}, {0, 1.0f, 0.0f}, {0, 0.0f, 0.0f},
                 {3, 1.75f, 1.0f}, {3, 2.25f, 1.0f}, {3, 1.0f, 0.0f},  {1, 1.0f, 1.0f}, {0, 2.5f + 0.5f, 1.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(PlanetCamera::flasherBrightness(c.flasher, c.time), c.brightness, 1e-5f)
            << c.flasher << " at " << c.time;
}

// ---------------------------------------------------------------------------
// Classic renderer: culling

TEST(PlanetClassic, CullingRuleAsATable) {
    RenderInfo info;
    // Looking along +z from (0, 0, -100), 60 degrees.
    info.setCamera(Vec3f(0, 0, -100), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 1000.0f, 60.0f, 1.0f);
    // Batches only need a layout to construct. The culling reads only boundCentre, hasCorners and
    // corners.
    RefPtr<VertexConfig> layout(new VertexConfig(3));
    // A row of the table: the batch's facing direction, whether corner tests apply, the corners in
    // world units, and the expected visibility.
    struct Case {
        const char* what;
        Vec3f facing;
        bool corners;
        Vec3f corner[3];
        bool drawn;
    } cases[] = {
        {"facing the viewer, no corners", {0, 0, -1}, false, {}, true},
        {"exactly 0.125", {std::sqrt(1.0f - 0.015625f), 0, 0.125f}, false, {}, true},
        {"0.126 is away even inside",
         {std::sqrt(1.0f - 0.126f * 0.126f), 0, 0.126f},
         true,
         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         false},
        {"one corner inside", {0, 0, -1}, true, {{0, 0, 0}, {50, 0, 0}, {0, 50, 0}}, true},
        {"all corners outside, interior crossing",
         {0, 0, -1},
         true,
         {{-100, -100, 0}, {100, -100, 0}, {0, 100, 0}},
         false},
    };
    // In these rows a facing whose z part exceeds 0.125, pointing away from this eye, culls the
    // batch even when its corners are in view. At 0.125 or below the corners decide, and without
    // corners the batch is drawn.
    for (const Case& c : cases) {
        GeoBuffer b(layout);
        b.boundCentre = c.facing;
        b.hasCorners = c.corners;
        // Corners are kept on the unit sphere. Dividing by 40 here and passing a radius of 40
        // below puts them back at the listed world points.
        for (int k = 0; k < 3; ++k) b.corners[k] = c.corner[k] * (1.0f / 40.0f);
        EXPECT_EQ(PlanetClassic::batchVisible(b, info, 40.0f), c.drawn) << c.what;
    }
}

// ---------------------------------------------------------------------------
// On the recording fake GL

// Blocks the worker until released.
struct Latch {
    // One mutex guards open, and the condition variable signals when open changes.
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> l(lock);
        // Waiting on the predicate handles spurious wakeups. It also returns at once if release
        // already ran, so the order of the two threads does not matter.
        changed.wait(l, [this] { return open; });
    }
    void release() {
        {
            // open is set under the lock and the notify comes after, so a waiter cannot test the
            // flag between the store and the wake-up and then miss it.
            std::lock_guard<std::mutex> l(lock);
            open = true;
        }
        changed.notify_all();
    }
};

class PlanetFake : public kvtest::FakeGLContextFixture {
protected:
    // The fake GL is installed and set to accept every program before the base fixture builds the
    // context, so the context is created on the fake.
    void SetUp() override {
        FakeGL::install();
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        // Programs that build on the fake: every name the planet loads.
        for (const char* name :
             {"planet_simple_grid", "planet_classic", "planet_classic_ocean", "planet_classic_normals",
              "planet_classic_ocean_normals", "planet_classic_colors", "planet_classic_ocean_colors",
              "planet_classic_positions", "planet_classic_ocean_positions", "planet_classic_material",
              "planet_classic_ocean_material", "planet_classic_multi", "planet_classic_ocean_multi", "black_vec3",
              "particle_planet", "camera_frustum"}) {
            // Each program gets a trivial vertex and fragment shader under shaders/ in the test
            // resource system, which is enough for the fake to link them.
            system.add((std::string("shaders/") + name + ".vert").c_str(), "void main() {}\n");
            system.add((std::string("shaders/") + name + ".frag").c_str(), "void main() {}\n");
        }
        // The engines are built only after the shaders are added, under the same "world" package
        // name the resources were added to.
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        logic.reset(new LogicEngine(&system, "world"));
        context->enableLog();
        // Counting draws per name is what lets draws() below tell the surface, ocean and grid
        // passes apart.
        context->setCountDrawsPerName(true);
        info.setGLContext(context.get());
        info.setScreen(64, 64, 1.0f);
        // The shared view looks along +z from 150 units in front of the origin on a 64×64 screen.
        info.setCamera(Vec3f(0, 0, -150), Vec3f(0, 0, 1), Vec3f(0, 1, 0), 1.0f, 1000.0f, 60.0f, 1.0f);
    }
    void TearDown() override {
        // Tokens go first so no observer remains when the board's owner is destroyed. Then the
        // twin, the planet and the engines go, all before the base fixture takes the context down.
        tokens.clear();
        twin.reset();
        planet.reset();
        logic.reset();
        engine.reset();
        context->setCountDrawsPerName(false);
        // The draw counts live outside the fixture, so they are cleared for the next test.
        GLStateImpl::drawsPerName().clear();
        kvtest::FakeGLContextFixture::TearDown();
    }

    // The planet is owned by the fixture, and the raw pointer is only a convenience. A null
    // glContext is allowed and is used to test a planet without GL.
    Planet* makePlanet(GLContext* glContext) {
        std::string xml = "<Planet name=\"Planet\"/>";
        // A one-element XML description with only a name. Entering the element positions the
        // visitor where initialize reads it.
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("Planet");
        planet.reset(new Planet());
        // Small meshes: the generation's sizes are the benchmark's concern.
        planet->surfaceSubdivisions = 2;
        planet->oceanSubdivisions = 1;
        planet->obstructorSubdivisions = 1;
        StderrCapture quiet;
        // Initialization must return 0. Its log is kept in initLog for tests that check what
        // loading reported.
        EXPECT_EQ(planet->initialize(&system, glContext, engine.get(), v, false), 0);
        initLog = quiet.text();
        return planet.get();
    }
    // Returns the twin's deSerialize result: 0 when the target resolves, and 1 in the failing
    // cases tested below.
    int loadTwin(const std::string& target = "Planet") {
        std::string xml = "<PlanetLogic name=\"Planet\" target=\"" + target + "\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("PlanetLogic");
        twin.reset(new PlanetLogic());
        return twin->deSerialize(&system, engine.get(), logic.get(), v, false);
    }
    // A null text posts the message with no value. Dispatching straight away runs observers before
    // post returns.
    void post(const char* name, const char* text) {
        MessageValue& v = logic->getMessageBoard()->post(String(name));
        if (text) v.appendString(String(text));
        logic->getMessageBoard()->dispatch();
    }
    void postInt(const char* name, int value) {
        logic->getMessageBoard()->post(String(name)).appendInt(value);
        logic->getMessageBoard()->dispatch();
    }
    // Records the messages of that name posted on the board.
    void record(const char* name) {
        // The token is kept, because the observation lasts only as long as its token. Each heard
        // entry reads "name=value", with an empty value after the "=".
        tokens.push_back(logic->getMessageBoard()->observe(
            String(name), makeMessageFnCallback([this](const Message* m) {
                heard.push_back(std::string(m->name.c_str()) + "=" + m->value.toString().c_str());
            })));
    }
    // Waits until the worker has finished (bounded by wall time).
    void waitForGeneration() {
        kvtest::WallClock clock;
        // The loop polls the planet's generated flag every 10 ms, up to kvtest::kWorkerWaitSeconds
        // of wall time. The ASSERT then fails the test if the worker never finished.
        while (!planet->generated.load(std::memory_order_acquire) && clock.seconds() < kvtest::kWorkerWaitSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(planet->generated.load(std::memory_order_acquire));
    }
    int draws(const char* label) {
        auto* e = GLStateImpl::drawsPerName().find(String(label));
        // A label that was never drawn counts as zero draws.
        return e ? e->value : 0;
    }

    std::unique_ptr<GraphicsEngine> engine;
    std::unique_ptr<LogicEngine> logic;
    std::unique_ptr<Planet> planet;
    std::unique_ptr<PlanetLogic> twin;
    Vector<RefPtr<Token>> tokens;
    // Filled by the callbacks that record() registers, in the order the board delivered the
    // messages.
    std::vector<std::string> heard;
    std::string initLog;
    RenderInfo info;
};

TEST_F(PlanetFake, StepwiseUploadMovesOnePieceAPerCallThenAnswersTrue) {
    RefPtr<PlanetParams> params(new PlanetParams());
    // A data-only noise texture of size 64 with seed 42 gives the generation heights without
    // creating a GL texture.
    params->noiseTexture = PlanetNoiseTexture3d::createDataOnly(64, 42);
    params->noiseFrequency = 2.0f / 64.0f;
    PlanetClassic classic(3, 2, 1);
    classic.initialize(&system, context.get(), engine.get(), params);
    bool called = false;
    // Here generate runs its callback before returning, so the flag can be checked straight away.
    classic.generate([&called] { called = true; });
    ASSERT_TRUE(called);
    // There must be at least 20 surface buffers, so the step count below covers many pieces.
    ASSERT_GE(classic.surfaceMesh->buffers.size(), 20u);
    int64_t bytes = 0;
    int pieces = 0;
    for (const RefPtr<Geo>* mesh : {&classic.surfaceMesh, &classic.oceanMesh, &classic.obstructorMesh})
        for (const RefPtr<GeoBuffer>& b : (*mesh)->buffers) {
            bytes += b->vertices->sizeBytes() + b->indices.bytes();
            // Each buffer's vertices and indices are cut separately into slices, rounding up. For
            // example, 2.5 slices of data count as 3 pieces.
            pieces += (b->vertices->sizeBytes() + PlanetClassic::kUploadSlice - 1) / PlanetClassic::kUploadSlice +
                      (b->indices.bytes() + PlanetClassic::kUploadSlice - 1) / PlanetClassic::kUploadSlice;
        }
    fake().clearCalls();
    int calls = 0;
    // Each call that answers false must issue exactly one glBufferSubData. The ASSERT_LT bounds
    // the loop if the upload never ends.
    while (!classic.uploadStep()) {
        ++calls;
        ASSERT_EQ(fake().callsStartingWith("glBufferSubData").size(), 1u) << "call " << calls;
        fake().clearCalls();
        ASSERT_LT(calls, 100000);
    }
    // The false answers match the piece count one for one. The answer of true itself uploads
    // nothing and leaves the renderer ready.
    EXPECT_EQ(calls, pieces);
    EXPECT_TRUE(fake().callsStartingWith("glBufferSubData").empty());
    EXPECT_TRUE(classic.ready);
    // Once ready, further calls answer true without touching GL.
    EXPECT_TRUE(classic.uploadStep());
    EXPECT_TRUE(fake().calls.empty());
    // A positive byte total shows the counts above were not taken over empty meshes.
    EXPECT_GT(bytes, 0);
}

// The blending each pass of either renderer asks for, before and during a
// complexity transition: only the forward surface and ocean passes fade
// with source alpha; the deferred channels, all channels at once, the
// obstructor and the shadow keep their own blending (a faded pass there
// would mix old values into the G-buffer, the glare or the shadow map).
enum class PlanetPass { Surface, Ocean, Normals, Colors, Positions, Material, Deferred, Obstructor, Shadow };

template <class Renderer>
void drawPass(Renderer& r, PlanetPass pass, RenderInfo& info) {
    switch (pass) {
        case PlanetPass::Surface:
            r.renderSurface(info);
            break;
        case PlanetPass::Ocean:
            r.renderOcean(info);
            break;
        case PlanetPass::Normals:
            r.renderNormals(info);
            break;
        case PlanetPass::Colors:
            r.renderColors(info);
            break;
        case PlanetPass::Positions:
            r.renderPositions(info);
            break;
        case PlanetPass::Material:
            r.renderMaterial(info);
            break;
        case PlanetPass::Deferred:
            r.renderDeferred(info);
            break;
        case PlanetPass::Obstructor:
        case PlanetPass::Shadow:
            if constexpr (std::is_same<Renderer, PlanetClassic>::value) {
                if (pass == PlanetPass::Obstructor)
                    r.renderObstructor(info);
                else
                    r.renderShadow(info);
            }
            break;
    }
}

TEST_F(PlanetFake, OnlyTheForwardPassesFadeBySourceAlphaDuringATransition) {
    // The tessellated programs need all five stages for the surface and the ocean. The channel
    // programs only need their fragment stages.
    for (const char* name : {"planet", "planet_ocean"})
        for (const char* stage : {".vert", ".tcs", ".tes", ".ges", ".frag"})
            system.add((std::string("shaders/") + name + stage).c_str(), "void main() {}\n");
    for (const char* name : {"planet_normals", "planet_colors", "planet_positions", "planet_material", "planet_multi",
                             "planet_ocean_normals", "planet_ocean_colors", "planet_ocean_positions",
                             "planet_ocean_material", "planet_ocean_multi"})
        system.add((std::string("shaders/") + name + ".frag").c_str(), "void main() {}\n");
    RefPtr<PlanetParams> params(new PlanetParams());
    params->noiseTexture = PlanetNoiseTexture3d::createDataOnly(64, 42);
    params->noiseFrequency = 2.0f / 64.0f;
    PlanetClassic classic(3, 2, 1);
    classic.initialize(&system, context.get(), engine.get(), params);
    classic.generate(nullptr);
    // Uploads step by step until ready. The empty body relies on the loop condition, and the
    // 100000 bound stops a stuck upload.
    for (int i = 0; i < 100000 && !classic.uploadStep(); ++i) {
    }
    ASSERT_TRUE(classic.ready);
    PlanetTessellated tessellated;
    {
        // The tessellated renderer's initialization log is captured to keep it out of the test
        // output.
        StderrCapture quiet;
        tessellated.initialize(&system, context.get(), engine.get(), params);
    }
    tessellated.setMaxTessellation(16);
    // The multi-target programs back the all-channels-at-once pass, and that pass is in the table
    // below.
    ASSERT_TRUE(classic.multiProgram && tessellated.multiProgram) << "the fake offers multiple render targets";

    const std::vector<std::string> none;
    // The fake logs enums as decimal numbers, so the expected calls are written exactly as they
    // appear in its log.
    const std::vector<std::string> sourceAlpha = {"glEnable(3042)", "glBlendFunc(770, 771)"};
    const std::vector<std::string> constantAlpha = {"glEnable(3042)", "glBlendFunc(32771, 32772)"};
    // Each row gives the transition phase and the blend calls the pass must issue. The blend field
    // refers to one of the three lists above. Note that the settled ocean and the fading colours
    // use constant alpha, not none.
    const struct {
        const char* name;
        PlanetPass pass;
        int phase;
        bool classicOnly;
        const std::vector<std::string>& blend;
    } cases[] = {
        {"surface, settled", PlanetPass::Surface, 2, false, none},
        {"surface, fading", PlanetPass::Surface, 1, false, sourceAlpha},
        {"ocean, settled", PlanetPass::Ocean, 2, false, constantAlpha},
        {"ocean, fading", PlanetPass::Ocean, 1, false, sourceAlpha},
        {"normals, fading", PlanetPass::Normals, 1, false, none},
        {"colours, fading", PlanetPass::Colors, 1, false, constantAlpha},
        {"positions, fading", PlanetPass::Positions, 1, false, none},
        {"material, fading", PlanetPass::Material, 1, false, none},
        {"all channels at once, fading", PlanetPass::Deferred, 1, false, constantAlpha},
        {"obstructor, fading", PlanetPass::Obstructor, 1, true, none},
        {"shadow, fading", PlanetPass::Shadow, 1, true, none},
    };
    // Blending off with the factors of no blending, so that each pass states
    // its own blending in full.
    GLPipelineState unblended;
    unblended.setBlendFunc(GL_ONE, GL_ZERO);
    unblended.setBlend(false);
    // Keeps only the calls that switch blending on or off or set its factors, so other state
    // changes in a pass do not affect the comparison.
    auto blendCalls = [this] {
        std::vector<std::string> out;
        for (const std::string& c : fake().calls)
            if (c == "glEnable(3042)" || c == "glDisable(3042)" || c.rfind("glBlendFunc", 0) == 0) out.push_back(c);
        return out;
    };
    for (const auto& c : cases) {
        for (bool tess : {false, true}) {
            // Obstructor and shadow rows run only on the classic renderer, because drawPass draws
            // nothing for them on the tessellated one.
            if (tess && c.classicOnly) continue;
            SCOPED_TRACE(std::string(c.name) + (tess ? ", tessellated" : ", classic"));
            params->transitionPhase = c.phase;
            // Re-applying the unblended state before every pass means the recorded blend calls
            // come from that pass alone. An empty list means the pass left blending as that state
            // set it.
            info.applyState(unblended);
            fake().clearCalls();
            if (tess)
                drawPass(tessellated, c.pass, info);
            else
                drawPass(classic, c.pass, info);
            // The blending check only counts when the pass really drew something.
            EXPECT_FALSE(fake().callsStartingWith("glDrawElements").empty()) << "nothing drawn";
            EXPECT_EQ(blendCalls(), c.blend);
        }
    }
}

TEST_F(PlanetFake, PreparationOverALatchedWorkerReportsEachStepOnce) {
    makePlanet(context.get());
    // Loading reports the tessellated renderer's missing infobox, but initialization still
    // succeeds.
    EXPECT_NE(initLog.find("PlanetTessellated unable to find infobox!"), std::string::npos) << initLog;
    Latch latch;
    // This job occupies the worker until the latch opens, so the planet's generation queues behind
    // it.
    planet->worker->post(mkJob([&latch] { latch.wait(); }));
    std::vector<std::string> progress;
    int done = 0;
    auto onDone = [&done] { ++done; };
    auto onProgress = [&progress](const String& t) { progress.push_back(t.c_str()); };
    // The transition particles are not made at load: the request makes them.
    EXPECT_FALSE(planet->particles);
    // The request makes the particles straight away, with room for 200000. It also reports the
    // first progress line before returning.
    planet->prepare(7, onDone, onProgress);
    ASSERT_TRUE(planet->particles);
    EXPECT_EQ(planet->particles->maxParticles, 200000u);
    EXPECT_EQ(progress, std::vector<std::string>{"Generating Planet..."});
    // A second request while the first generates is ignored; the first
    // answers.
    int secondDone = 0;
    // This second callback must never run, even after generation ends.
    planet->prepare(
        7, [&secondDone] { ++secondDone; }, onProgress);
    // While the worker is blocked, frames add no progress and the planet is not ready.
    for (int i = 0; i < 5; ++i) planet->animate(0.1f);
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_FALSE(planet->ready);
    latch.release();
    waitForGeneration();
    int frames = 0;
    // Generation ends on the worker, but the upload runs on frames. It needs more than one frame,
    // and the 1000-frame bound stops a stuck upload.
    while (!planet->ready && frames < 1000) {
        planet->animate(0.1f);
        ++frames;
    }
    ASSERT_TRUE(planet->ready);
    EXPECT_GT(frames, 1);
    EXPECT_EQ(progress, (std::vector<std::string>{"Generating Planet...", "Uploading planet..."}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(secondDone, 0);
    // By readiness, the cube map state has moved to 1.
    EXPECT_EQ(planet->cubeMapState, 1);
    // Ready: a further request answers at once and builds nothing.
    PlanetClassic* built = planet->classicRenderer.get();
    // A request on a ready planet calls onDone at once and keeps the same classic renderer.
    planet->prepare(7, onDone, onProgress);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(planet->classicRenderer.get(), built);
}

TEST_F(PlanetFake, DestroyedDuringALatchedGenerationJoinsItsWorkerFirst) {
    makePlanet(context.get());
    Latch latch;
    std::atomic<bool> ran{false};
    // The job sets ran only after the latch opens, and opening happens on another thread.
    planet->worker->post(mkJob([&latch, &ran] {
        latch.wait();
        ran = true;
    }));
    // A generation is now queued behind the latched job.
    planet->prepare(1, nullptr, nullptr);
    std::thread opener([&latch] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        latch.release();
    });
    // Reset runs while the latch is still closed. ran is true afterwards only if destruction
    // waited for the worker to finish the latched job.
    planet.reset();
    EXPECT_TRUE(ran.load());
    // The opener thread must be joined before its std::thread object is destroyed.
    opener.join();
}

TEST_F(PlanetFake, WithoutAContextItLogsOncePostsNothingAndDrawsNothing) {
    makePlanet(nullptr);
    // The missing context is reported once at load, and then no worker is created.
    EXPECT_NE(initLog.find("Planet Planet: no GL context"), std::string::npos) << initLog;
    EXPECT_FALSE(planet->worker);
    int answered = 0;
    StderrCapture log;
    // Neither callback may fire: no generation is started and no progress is reported.
    planet->prepare(
        1, [&answered] { ++answered; }, [&answered](const String&) { ++answered; });
    planet->setComplexity(Planet::kSolid);
    for (int i = 0; i < 3; ++i) planet->animate(0.1f);
    fake().clearCalls();
    planet->render(info);
    planet->renderCallback(0, info);
    // Rendering and the render callback make no GL calls. The capture shows nothing more is logged
    // after load.
    EXPECT_TRUE(fake().calls.empty());
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(planet->classicRenderer);
    EXPECT_EQ(log.text().find("no GL context"), std::string::npos);
}

// Brings the planet to readiness with no worker latch.
void makeReady(Planet& planet, const std::function<void()>& wait) {
    // Null callbacks are accepted. wait stands between queuing the generation and stepping the
    // upload.
    planet.prepare(1, nullptr, nullptr);
    wait();
    // Zero-length frames step the upload without advancing the planet's own clock. The 1000-frame
    // bound stops a stuck upload.
    for (int i = 0; i < 1000 && !planet.ready; ++i) planet.animate(0.0f);
}

TEST_F(PlanetFake, StarOrderMovesAndTransitions) {
    // The star order's lines are debug lines: written only while those are
    // on.
    {
        makePlanet(context.get());
        // With debug logging off, the star-order move still happens but writes no line.
        kvtest::DebugLog off(false);
        StderrCapture log;
        planet->animate(0.1f);
        EXPECT_EQ(log.text().find("Planet AFTER stars"), std::string::npos) << log.text();
        // Before any transition the planet stands at z = 101.
        expectVec(*planet->getPosition(), Vec3f(0, 0, 101));
    }
    kvtest::DebugLog debug;
    makePlanet(context.get());
    // The particles come with the first prepare; this planet is never
    // generated, so they are made directly.
    planet->makeParticles();
    {
        StderrCapture log;
        planet->animate(0.1f);
        EXPECT_NE(log.text().find("Planet AFTER stars"), std::string::npos);
    }
    expectVec(*planet->getPosition(), Vec3f(0, 0, 101));
    // The planet is registered with the graphics engine under its XML name.
    EXPECT_EQ(engine->findGraphics(String("Planet")), planet.get());
    {
        // Complexity 0 settles without a log.
        StderrCapture log;
        // 101 frames of 0.1 s, just over ten seconds, settle complexity 0 at phase 2 and log no
        // star-order line.
        for (int i = 0; i < 101; ++i) planet->animate(0.1f);
        EXPECT_EQ(planet->params->transitionPhase, 2);
        EXPECT_EQ(log.text().find("stars"), std::string::npos);
    }
    planet->setComplexity(Planet::kSolid);
    {
        StderrCapture log;
        planet->animate(0.1f);
        EXPECT_NE(log.text().find("Planet AFTER stars"), std::string::npos);
        // Particles stream from the cross-fade line.
        EXPECT_EQ(planet->particles->count, 100u);
    }
    {
        StderrCapture log;
        for (int i = 0; i < 101; ++i) planet->animate(0.1f);
        // Once the solid transition has run, the planet moves the other way and ends at z = -101.
        EXPECT_NE(log.text().find("Planet BEFORE stars"), std::string::npos);
    }
    expectVec(*planet->getPosition(), Vec3f(0, 0, -101));
    // A grid transition emits nothing and the particles stand still.
    planet->setComplexity(Planet::kGrid);
    // The count and the particle clock are saved before the step, to show the grid transition
    // neither emits nor advances the particles.
    uint32_t before = planet->particles->count;
    float clock = planet->particles->clock;
    planet->animate(0.1f);
    EXPECT_EQ(planet->particles->count, before);
    EXPECT_EQ(planet->particles->clock, clock);
    // A doubled solid emits from both copies and leaves the offset at -50.
    planet->setComplexity(Planet::kDoubleSolid);
    planet->animate(0.1f);
    // The doubled solid shifts this copy's offset to -50 on x.
    expectVec(planet->params->offset, Vec3f(-50, 0, 0));
    // A single planet again (the deferred level after the doubled one)
    // stands at the centre, under what stands on its surface.
    for (int level : {Planet::kSolid, Planet::kGrid}) {
        // The doubled offset is restored before each single level, so each level alone must bring
        // it back to the centre at once.
        planet->params->offset = Vec3f(-50, 0, 0);
        planet->setComplexity(level);
        expectVec(planet->params->offset, Vec3f(0, 0, 0));
    }
}

TEST_F(PlanetFake, ParticleRingStaysOnTheSphereAtEveryProgress) {
    makePlanet(context.get());
    PlanetParams& p = *planet->params;
    // The ring radius is the planet radius scaled by 1 + 1.25·noiseAmplitude, which lies beyond
    // the surface heights.
    const float r = (p.noiseAmplitude * 1.25f + 1.0f) * p.radius;
    p.offset = Vec3f(50, 0, 0);
    // The progresses include one just past 0.5, and every result must stay finite there.
    for (float t : {0.0f, 0.25f, 0.5f, 0.5000001f, 0.75f, 1.0f}) {
        p.transitionProgress = t;
        for (float rnd : {-1.0f, 0.0f, 0.3f}) {
            Vec3f pos = planet->particlePosition(rnd);
            ASSERT_TRUE(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z)) << t;
            // On the sphere of radius r around (50, 0, 0).
            EXPECT_NEAR((pos - Vec3f(50, 0, 0)).length(), r, 1e-3f) << t;
            // The ring sweeps from the +x side to the -x side as progress goes from 0 to 1. At t =
            // 0.25, x = 50 + r - r/2 = 50 + r/2, and the random value only places the point around
            // that circle.
            EXPECT_NEAR(pos.x, 50 + r - 2 * r * t, 1e-3f);
        }
    }
    // At 0.25 the velocity is 5 along z, with no x or y part.
    expectVec(Planet::particleVelocity(0.25f), Vec3f(0, 0, 5));
}

TEST_F(PlanetFake, PassesByComplexity) {
    makePlanet(context.get());
    makeReady(*planet, [this] { waitForGeneration(); });
    ASSERT_TRUE(planet->ready);
    // No grid mesh in this package: the grid passes draw nothing. A doubled
    // solid draws both copies through the one renderer that was built.
    int single[2] = {0, 0};
    // Counts are cleared before each complexity, so each holds one render's draws. Any log text
    // fails the row.
    for (int complexity : {0, 1, 2, 3, 4, 5}) {
        planet->setComplexity(complexity);
        GLStateImpl::drawsPerName().clear();
        StderrCapture log;
        planet->render(info);
        int surface = draws("PlanetSurface"), ocean = draws("PlanetOcean");
        EXPECT_EQ(draws("PlanetGrid"), 0) << complexity;
        EXPECT_EQ(log.text(), "") << complexity;
        if (complexity == 2) {
            single[0] = surface;
            single[1] = ocean;
            EXPECT_GT(surface, 0);
            EXPECT_GT(ocean, 0);
        } else if (complexity == 4) {
            // Complexity 4 draws both copies, so it must make exactly twice the complexity-2 draws
            // for each of surface and ocean.
            EXPECT_EQ(surface, 2 * single[0]);
            EXPECT_EQ(ocean, 2 * single[1]);
        } else {
            // Complexities 0, 1, 3 and 5 draw no surface or ocean.
            EXPECT_EQ(surface + ocean, 0) << complexity;
        }
    }
    // Deferred channels only in Solid; the other complexities log.
    struct Channel {
        int complexity;
        int channel;
        const char* line;
    } channels[] = {{2, 0, nullptr},
                    {2, 3, nullptr},
                    {1, 0, "Planet do not support render normals in this mode: 1"},
                    {3, 3, "Planet do not support render material in this mode: 3"},
                    {4, 2, "Planet do not support render normals in this mode: 4"},
                    {0, 1, nullptr},
                    {2, 4, nullptr}};
    for (const Channel& c : channels) {
        planet->setComplexity(c.complexity);
        GLStateImpl::drawsPerName().clear();
        StderrCapture log;
        planet->renderDeferredChannel(info, c.channel);
        std::string text = log.text();
        if (c.line)
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        else
            EXPECT_EQ(text, "");
        bool drawn = draws("PlanetSurfaceWithShader") > 0;
        // Only complexity 2 with a channel up to 3 draws. Channel 4 at complexity 2 and complexity
        // 0 draw nothing, yet they stay silent.
        EXPECT_EQ(drawn, c.complexity == 2 && c.channel <= 3) << c.complexity << " " << c.channel;
    }
    planet->setComplexity(Planet::kGrid);
    StderrCapture log;
    // The shadow pass at the grid complexity writes the same line as channel 0 does at complexity
    // 1.
    planet->renderShadow(info);
    EXPECT_NE(log.text().find("Planet do not support render normals in this mode: 1"), std::string::npos);
}

TEST_F(PlanetFake, SurfacePositionIsRadiusTimesOnePlusHeight) {
    makePlanet(context.get());
    PlanetParams& p = *planet->params;
    // An offset of 100 is set to show that surfacePosition ignores it.
    p.offset = Vec3f(100, 0, 0);
    for (Vec3f d : {Vec3f(1, 0, 0), normalize(Vec3f(0.3f, -0.5f, 0.8f))}) {
        float h = p.noiseTexture->surfaceHeight(p, d);
        // The expected point is the direction scaled by 40·(1 + h), where h is the noise height
        // along that direction.
        expectVec(planet->surfacePosition(d), d * (40.0f * (1.0f + h)));
    }
}

// The deferred level's close camera circles the oak, which stands on a
// corner of the base icosahedron. The renderer culls a face by its corners,
// taken on the undisplaced sphere (below the oak's raised ground), so the
// five faces meeting there are drawn only while that corner stays in view.
// The circle's "Altitude" is an elevation angle in degrees: a camera a few
// units from the oak looking nearly level misses the corner, and the whole
// surface around the oak is culled.
// The shipped level script's text, empty when it cannot be read.
std::string shippedLevelScript() {
    // The script is read from the main package mounted as "world", not from the test fixture's
    // resource system.
    LinuxSystem shipped;
    shipped.addResourcePackage("world", KV_MAIN_PACKAGE);
    RefPtr<Resource> r = shipped.getResource("world", "scenes/levels.xml");
    // A missing resource gives an empty string, which the callers assert against.
    if (!r) return std::string();
    return std::string(reinterpret_cast<const char*>(r->getData()), size_t(r->getSize()));
}

// The quoted argument of the first message of that name after from.
String quotedArgument(const std::string& text, const char* message, size_t from) {
    // With message "X", text "X,'a=1'" gives "a=1". If no closing quote follows, find gives npos
    // and substr takes the rest of the text.
    std::string key = std::string(message) + ",'";
    size_t at = text.find(key, from);
    if (at == std::string::npos) return String();
    at += key.size();
    return String(text.substr(at, text.find('\'', at) - at).c_str());
}

TEST_F(PlanetFake, ShippedDeferredLevelKeepsTheOaksFacesInViewAllRound) {
    std::string text = shippedLevelScript();
    ASSERT_FALSE(text.empty());
    auto argument = [&text](const char* message, size_t from) { return quotedArgument(text, message, from); };
    // The lens comes from the first Camera:Setup anywhere in the script.
    RefPtr<HashMap<String, String>> lens = parseKeyValues(argument("Camera:Setup", 0));
    size_t state = text.find("<State name=\"deferred-prepare\">");
    ASSERT_NE(state, std::string::npos);
    // The circle comes from the first Camera:CirclePlanetSurface after the state opens, so it is
    // that state's circle.
    RefPtr<HashMap<String, String>> circle = parseKeyValues(argument("Camera:CirclePlanetSurface", state));
    auto number = [](const HashMap<String, String>& args, const char* key) {
        return float(std::strtod(args.get(String(key)).c_str(), nullptr));
    };
    float fovy = number(*lens, "Fovy"), nearDist = number(*lens, "Near"), farDist = number(*lens, "Far");
    float speed = number(*circle, "Speed");
    ASSERT_GT(fovy, 0.0f);
    ASSERT_GT(speed, 0.0f);
    // The circle's normal, once normalised, is the oak's direction and is compared with
    // unit-sphere corners.
    Vec3f normal = normalize(CameraLogic::parseVector(circle->get(String("Normal"))));

    makePlanet(context.get());
    float radius = planet->params->radius;
    // The base faces meeting at the oak's corner.
    RefPtr<Geo> faces = GeoGen::mkSmoothIcos(RefPtr<VertexConfig>(new VertexConfig(3)), 1, true);
    std::vector<const GeoBuffer*> around;
    for (const RefPtr<GeoBuffer>& b : faces->buffers)
        for (const Vec3f& c : b->corners)
            if (b->hasCorners && (c - normal).length() < 1e-4f) around.push_back(b.get());
    // An icosahedron corner is shared by exactly five faces, so any other count means the normal
    // misses a corner.
    ASSERT_EQ(around.size(), 5u) << "the oak stands on no corner";

    CameraSetup s;
    s.mode = CameraSetup::Circling;
    // The circle is centred on the displaced surface point above the corner, with the normal as
    // both up and axis.
    s.target = s.baseTarget = planet->surfacePosition(normal);
    s.up = s.baseUp = s.axis = normal;
    s.radius = number(*circle, "Distance");
    s.altitude = number(*circle, "Altitude");
    s.angularSpeed = speed;
    // One whole turn (the circle turns by twice the angle) in 36 steps.
    const int steps = 36;
    // speed·dt·36 = π, which the circle doubles into one full turn.
    float dt = 3.14159265f / speed / float(steps);
    for (int i = 0; i < steps; ++i) {
        s.update(dt);
        // Both screen shapes are checked at every step, because a narrower aspect crops the sides
        // of the view.
        for (float aspect : {16.0f / 9.0f, 4.0f / 3.0f}) {
            RenderInfo view;
            view.setScreen(640, 360, 1.0f);
            view.setCamera(s.position, normalize(s.target - s.position), s.up, nearDist, farDist, fovy, aspect);
            int drawn = 0;
            // batchVisible gets the planet radius, so the unit-sphere corners are scaled to world
            // size, as the classic renderer does.
            for (const GeoBuffer* b : around) drawn += PlanetClassic::batchVisible(*b, view, radius) ? 1 : 0;
            EXPECT_EQ(drawn, 5) << "step " << i << " aspect " << aspect;
        }
    }
}

// When the doubled planets come, the view blends from the planet camera,
// whose view puts its target a unit ahead of the eye, to the shipped
// steady view. The blend mixes the two targets linearly, so the steady
// view's target must be about as near its eye for the view to turn evenly
// rather than swing off the planet in the blend's first moments.
TEST_F(PlanetFake, ShippedDoubledPlanetsViewTurnsEvenlyFromThePlanetCamera) {
    std::string text = shippedLevelScript();
    ASSERT_FALSE(text.empty());
    size_t state = text.find("<State name=\"planet204\">");
    ASSERT_NE(state, std::string::npos);
    RefPtr<HashMap<String, String>> steady = parseKeyValues(quotedArgument(text, "Camera:Steady", state));
    Vec3f pos = CameraLogic::parseVector(steady->get(String("Pos")));
    Vec3f target = CameraLogic::parseVector(steady->get(String("Target")));
    ASSERT_GT((target - pos).length(), 0.0f);
    // The doubled grid moves the planet camera with its copies: it comes
    // only once the view no longer follows that camera.
    size_t end = text.find("</State>", state);
    // The doubled grid must lie inside this state, before its closing tag.
    size_t grid = text.find("Planet:SetComplexity,'DoubleGrid'", state);
    ASSERT_LT(grid, end);
    size_t line = text.rfind("<OnEnter", grid);
    size_t delay = text.find("delay=\"", line);
    // The nearest OnEnter before the message must carry a delay inside that same element.
    ASSERT_LT(delay, text.find("/>", grid)) << "the doubled grid comes at once";
    // The seven characters of delay=" are skipped. The delay must exceed a default camera's blend
    // time.
    EXPECT_GT(std::strtod(text.c_str() + delay + 7, nullptr), Camera().blendDuration);

    const Vec3f eye(0.0f, -70.0f, 20.0f);
    const struct {
        const char* name;
        Vec3f look;
    } cases[] = {
        {"looking along the surface", Vec3f(1.0f, 0.0f, 0.0f)},
        {"looking at the centre", normalize(Vec3f() - eye)},
    };
    // Sixteen steps of 0.25 s each must turn the view by at most 25 degrees.
    const float dt = 0.25f, maxTurn = 25.0f * 3.14159265f / 180.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.steady(eye, eye + c.look);
        // One step with the steady view at the eye is taken before the shipped view is set, so the
        // blend starts from the target one unit ahead.
        camera.animate(dt);
        camera.steady(pos, target);
        CameraState view;
        camera.getCurrentSetup(view);
        Vec3f before = normalize(view.target - view.position);
        // Each step's view direction is compared with the step before. The dot product is clamped
        // into [-1, 1] before acos.
        for (int i = 0; i < 16; ++i) {
            camera.animate(dt);
            camera.getCurrentSetup(view);
            Vec3f now = normalize(view.target - view.position);
            float turn = std::acos(std::min(1.0f, std::max(-1.0f, dot(before, now))));
            EXPECT_LE(turn, maxTurn) << "step " << i;
            before = now;
        }
        // The blend ends looking at the centre between the planets.
        EXPECT_GT(dot(before, normalize(Vec3f() - pos)), 0.999f);
    }
}

// ---------------------------------------------------------------------------
// Logic twin

TEST_F(PlanetFake, LogicMessagesAsATable) {
    // No context is needed, because the twin only changes params and camera state.
    makePlanet(nullptr);
    ASSERT_EQ(loadTwin(), 0);
    PlanetParams& p = *planet->params;
    struct Case {
        const char* message;
        const char* value;
        const char* log;
        // Rows run in order, so each check sees the state left by the rows before it. The
        // lowercase "grid" is rejected and keeps the 2 set by "Solid", and the "Other:" prefix
        // leaves complexity at 0.
        std::function<bool()> holds;
    } cases[] = {
        {"Planet:SetComplexity", "Solid", nullptr, [&] { return p.complexity == 2; }},
        {"Planet:SetComplexity", "grid", "Unknown Planet complexity: grid", [&] { return p.complexity == 2; }},
        {"Planet:SetComplexity", "DoubleGrid", nullptr, [&] { return p.complexity == 3; }},
        {"Planet:SetComplexity", "Nothing", nullptr, [&] { return p.complexity == 0; }},
        {"Planet:ShowGrid", "true", nullptr, [&] { return p.gridState == 3; }},
        {"Planet:CollapseInvisible", "True", nullptr, [&] { return p.collapseInvisible; }},
        {"Planet:CollapseInvisible", "False", nullptr, [&] { return !p.collapseInvisible; }},
        {"Planet:UsePlanetCamera", "True", nullptr,
         [&] { return planet->planetCameraOn && p.camera->mode == 0 && p.camera->fadeState == 1; }},
        {"Planet:UsePlanetCamera", "yes", nullptr,
         [&] { return !planet->planetCameraOn && p.camera->mode == PlanetCamera::kParked; }},
        {"Planet:PlanetCameraToNormal", "1:0:0", nullptr, [&] { return true; }},
        {"Other:SetComplexity", "Grid", nullptr, [&] { return p.complexity == 0; }},
    };
    for (const Case& c : cases) {
        StderrCapture log;
        post(c.message, c.value);
        std::string text = log.text();
        // A row with a log line must write it. Every other row must stay silent.
        if (c.log)
            EXPECT_NE(text.find(c.log), std::string::npos) << text;
        else
            EXPECT_EQ(text, "") << c.message << " " << c.value;
        EXPECT_TRUE(c.holds()) << c.message << " " << c.value;
    }
}

TEST_F(PlanetFake, LogicNeedsAPlanetTarget) {
    kvtest::PlainObject plain("Plain");
    // A graphics object that is not a planet is registered under "Plain", so the twin has a name
    // that resolves to the wrong type.
    engine->addGraphics(&plain);
    for (const char* target : {"Nowhere", "Plain"}) {
        StderrCapture log;
        // An unknown name and a non-planet target both fail with 1 and log the target they could
        // not use.
        EXPECT_EQ(loadTwin(target), 1);
        EXPECT_NE(log.text().find(std::string("Unable to find planet graphics ") + target), std::string::npos);
    }
    // The object lives on the stack, so it is removed before the engine can outlive it.
    engine->removeGraphics(&plain);
}

TEST_F(PlanetFake, SetupAnnouncesProgressAndCompletion) {
    makePlanet(context.get());
    ASSERT_EQ(loadTwin(), 0);
    // Records the hide, show and completion messages in the order they are heard.
    for (const char* name : {"Announcer:Hide", "Announcer:ShowPermanent", "Planet:SetupComplete"}) record(name);
    // Without a value the request is ignored.
    post("Planet:SetupForResult", nullptr);
    logic->getMessageBoard()->dispatch();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(planet->classicRenderer);
    postInt("Planet:SetupForResult", 1);
    waitForGeneration();
    // Each zero-length frame may post announcements, and dispatching after each one delivers them
    // in order.
    for (int i = 0; i < 1000 && !planet->ready; ++i) {
        planet->animate(0.0f);
        logic->getMessageBoard()->dispatch();
    }
    // A last dispatch delivers messages posted in the frame that made the planet ready.
    logic->getMessageBoard()->dispatch();
    // Each progress line follows a hide. Completion comes after a final hide and names the planet.
    EXPECT_EQ(heard, (std::vector<std::string>{"Announcer:Hide=", "Announcer:ShowPermanent=Generating Planet...",
                                               "Announcer:Hide=", "Announcer:ShowPermanent=Uploading planet...",
                                               "Announcer:Hide=", "Planet:SetupComplete=Planet"}));
    heard.clear();
    // A repeat request on a ready planet answers in one dispatch with a hide and the completion,
    // and generates nothing.
    postInt("Planet:SetupForResult", 1);
    logic->getMessageBoard()->dispatch();
    EXPECT_EQ(heard, (std::vector<std::string>{"Announcer:Hide=", "Planet:SetupComplete=Planet"}));
}

}  // namespace
