// The engine's GL calls on the recording fake GL: the set-up at
// construction, clearing only when enabled, the GL error messages of each
// stage and the stages that the context's named entries switch on.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "FakeGL.h"
#include "RecordingObjects.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

namespace {

using kvtest::FakeGL;
using kvtest::glCall;
typedef std::vector<std::string> Calls;

// Errors that glGetError reports, oldest first.
std::deque<GLenum> pendingErrors;
// Stands in for glGetError. Each call hands back the oldest queued error and drops it, so every
// queued error is seen by exactly one check; with the queue empty it reports GL_NO_ERROR.
GLenum APIENTRY nextError() {
    if (pendingErrors.empty()) return GL_NO_ERROR;
    GLenum e = pendingErrors.front();
    pendingErrors.pop_front();
    return e;
}

class EngineGLTest : public ::testing::Test {
protected:
    // The error queue is global and outlives a test, so it is emptied first. gl.GetError is
    // redirected before the context is built, and the recorded calls are cleared last so tests see
    // only what the engine itself issues.
    void SetUp() override {
        fake = &FakeGL::install();
        pendingErrors.clear();
        gl.GetError = &nextError;
        context.reset(new GLStateImpl(true));
        fake->clearCalls();
    }
    // Emptied again so errors a test left queued cannot surface in the next one.
    void TearDown() override { pendingErrors.clear(); }

    // The fixture's vector owns each object, so it stays alive while the engine holds it. The
    // caller's setter shapes its info before the object is handed to the engine, and the raw
    // pointer returned stays owned here.
    RecordingObject* add(GraphicsEngine& engine, const char* name, std::function<void(GraphicsInfo&)> set) {
        objects.emplace_back(new RecordingObject(&journal, name));
        set(objects.back()->info);
        engine.addGraphics(objects.back().get());
        return objects.back().get();
    }

    FakeGL* fake = nullptr;
    std::unique_ptr<GLStateImpl> context;
    Journal journal;
    std::vector<std::unique_ptr<RecordingObject>> objects;
};

TEST_F(EngineGLTest, ConstructionSetsUnpackAlignmentOffsetClearColourAndDefaultState) {
    GraphicsEngine engine(nullptr, context.get(), "");
    // Only the first three calls are pinned in order; later ones are left free.
    Calls calls = fake->calls;
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3),
              (Calls{glCall("glPixelStorei", GL_UNPACK_ALIGNMENT, 1), glCall("glPolygonOffset", -1.0f, -1.0f),
                     glCall("glClearColor", 0.0f, 0.0f, 0.0f, 1.0f)}));
    // The default state is read from the context's own record rather than from the GL calls.
    const GLPipelineState& applied = context->currentState();
    EXPECT_EQ(applied.depthTest, 1);
    EXPECT_EQ(applied.blend, 0);
    EXPECT_EQ(applied.cullFace, 1);
}

TEST_F(EngineGLTest, PendingErrorAtConstructionLogsOops) {
    // The queued error is consumed by a check inside the engine's constructor, which writes a line
    // containing "oops" to stderr.
    pendingErrors.push_back(GL_INVALID_ENUM);
    kvtest::StderrCapture capture;
    GraphicsEngine engine(nullptr, context.get(), "");
    EXPECT_NE(capture.text().find("oops"), std::string::npos);
}

TEST_F(EngineGLTest, ClearsOnlyWhenEnabled) {
    GraphicsEngine level(nullptr, context.get(), "");
    GraphicsEngine ui(nullptr, context.get(), "");
    ui.setClearColor(false, 0, 0, 0, 1);
    level.setClearColor(true, 0.25f, 0.5f, 0.75f, 1.0f);
    RenderInfo info;
    info.setGLContext(context.get());

    // Leave GL in a state that differs from the default record.
    GLPipelineState blended;
    blended.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).setDepthTest(false);
    context->applyState(blended);

    // Dropping the calls made while applying the blended state leaves only what the two render
    // calls issue.
    fake->clearCalls();
    ui.renderGraphics(1, info);
    EXPECT_EQ(fake->calls, Calls{}) << "the interface's engine neither applies a state nor clears";

    level.renderGraphics(1, info);
    // The "glClear" prefix also matches glClearColor, hence two expected entries, colour first.
    Calls clears = fake->callsStartingWith("glClear");
    EXPECT_EQ(clears, (Calls{glCall("glClearColor", 0.25f, 0.5f, 0.75f, 1.0f),
                             glCall("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)}));
    // The clearing engine put back its default state over the blended one: blending off, depth
    // test on.
    EXPECT_EQ(context->currentState().blend, 0);
    EXPECT_EQ(context->currentState().depthTest, 1);
}

TEST_F(EngineGLTest, SetClearColorClearsTheStencilValue) {
    GraphicsEngine engine(nullptr, context.get(), "");
    fake->clearCalls();
    // With clearing off, setClearColor still issues glClearStencil(0) and nothing else.
    engine.setClearColor(false, 1, 0, 0, 1);
    EXPECT_EQ(fake->calls, Calls{glCall("glClearStencil", 0)});
}

TEST_F(EngineGLTest, ErrorsAreReportedWithTheStageAndTheObjectDrawnLast) {
    GraphicsEngine engine(nullptr, context.get(), "");
    engine.setClearColor(false, 0, 0, 0, 1);
    struct Case {
        const char* object;
        std::function<void(GraphicsInfo&)> set;
        const char* message;
    } cases[] = {
        {"rock", [](GraphicsInfo&) {},
         "GraphicsEngine::renderGraphics() GL Errors detected rendering GraphicsOpaque: rock"},
        {"smoke", [](GraphicsInfo& i) { i.transparent = true; },
         "GraphicsEngine::renderGraphics() GL Errors detected rendering Graphics: smoke"},
        {"sky", [](GraphicsInfo& i) { i.background = true; },
         "GraphicsEngine::renderGraphics() GL Errors detected rendering Graphics: sky"},
        {"glare", [](GraphicsInfo& i) { i.afterEffect = true; },
         "GraphicsEngine::renderGraphics() GL Errors detected rendering AfterEffects: glare"},
        {"hud", [](GraphicsInfo& i) { i.overlay = true; },
         "GraphicsEngine::renderGraphics() GL Errors detected rendering Overlay: hud"},
        {"quad", [](GraphicsInfo& i) { i.type = 2; },
         "GraphicsEngine::render() GL Errors detected rendering Screenspace: quad"},
    };
    RenderInfo info;
    // Each case adds one object whose draw queues an error, then removes it, so every message
    // names that single object and the stage its flags chose; type 2 is reported from render() as
    // Screenspace rather than from renderGraphics().
    for (const Case& c : cases) {
        RecordingObject* o = add(engine, c.object, c.set);
        o->onRender = []() { pendingErrors.push_back(GL_INVALID_OPERATION); };
        kvtest::StderrCapture capture;
        engine.renderGraphics(1, info);
        std::string log = capture.text();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        engine.removeGraphics(o);
    }
}

TEST_F(EngineGLTest, OneErrorCheckPerObjectAndUncheckedStagesLeaveErrorsPending) {
    GraphicsEngine engine(nullptr, context.get(), "");
    engine.setClearColor(false, 0, 0, 0, 1);
    // Objects of sub-type 3 get no check of their own, so the error queued while drawing lamp is
    // still pending when a is checked.
    RecordingObject* lamp = add(engine, "lamp", [](GraphicsInfo& i) { i.subType = 3; });
    RecordingObject* a = add(engine, "a", [](GraphicsInfo& i) { i.shaderName = "a"; });
    add(engine, "b", [](GraphicsInfo& i) { i.shaderName = "b"; });
    lamp->onRender = []() { pendingErrors.push_back(GL_INVALID_VALUE); };
    a->onRender = []() { pendingErrors.push_back(GL_INVALID_ENUM); };
    RenderInfo info;
    kvtest::StderrCapture capture;
    engine.renderGraphics(1, info);
    std::string log = capture.text();
    // The light's error surfaces at a's check, a's own at b's.
    EXPECT_NE(log.find("rendering GraphicsOpaque: a"), std::string::npos) << log;
    EXPECT_NE(log.find("rendering GraphicsOpaque: b"), std::string::npos) << log;
    EXPECT_EQ(log.find("lamp"), std::string::npos) << log;
    // Both queued errors were consumed by a's and b's checks, so none is left over.
    EXPECT_TRUE(pendingErrors.empty());
}

TEST_F(EngineGLTest, ErrorPendingBeforeTheObjectsIsReported) {
    GraphicsEngine engine(nullptr, context.get(), "");
    engine.setClearColor(false, 0, 0, 0, 1);
    // Queued before any object is drawn, the error is caught by the check run ahead of the object
    // stages.
    pendingErrors.push_back(GL_INVALID_OPERATION);
    RenderInfo info;
    kvtest::StderrCapture capture;
    engine.renderGraphics(1, info);
    EXPECT_NE(capture.text().find("GraphicsEngine::render() GL Errors detected before rendering of objects"),
              std::string::npos);
}

// The named entries of the context switch the mirrored stage and the mesh
// preparation; this system's contexts leave them empty, so both stay off.
TEST_F(EngineGLTest, NamedEntriesSwitchMirroredObjectsAndMeshPreparation) {
    GraphicsEngine engine(nullptr, context.get(), "");
    engine.setClearColor(false, 0, 0, 0, 1);
    add(engine, "mirrored", [](GraphicsInfo& i) { i.subType = 1; });
    add(engine, "light", [](GraphicsInfo& i) { i.subType = 3; });
    PreparingMesh mesh(&journal);
    engine.addPreRenderMesh(&mesh);
    RenderInfo info;
    // Clears the journal, runs passes 0 and 1, and returns a copy of what they recorded.
    auto frame = [&]() {
        journal.clear();
        engine.renderGraphics(0, info);
        engine.renderGraphics(1, info);
        return journal;
    };
    // With no named entries only the light draws; the mirrored object and the mesh preparation are
    // both skipped.
    EXPECT_EQ(frame(), (Journal{"light"}));

    // capabilities() is read-only, so a const_cast is used to flip the switches in place.
    GLCapabilities& caps = const_cast<GLCapabilities&>(context->capabilities());
    caps.namedEntries.push_back(GLCapabilities::NamedEntry());
    caps.namedEntries.push_back(GLCapabilities::NamedEntry());
    // A non-zero first member of the second entry turns the mirrored stage on.
    caps.namedEntries[1].first = 1;
    caps.counter = 5;
    caps.namedEntries[0].second = 3;  // not above counter - 2
    EXPECT_EQ(frame(), (Journal{"mirrored", "light"}));
    caps.namedEntries[0].second = 4;
    // 4 is above counter - 2 = 3, so the mesh preparation now runs, ahead of both objects.
    EXPECT_EQ(frame(), (Journal{"prepare", "mirrored", "light"}));
    caps.counter = 0;  // counter - 2 wraps: only -1 (all bits set) is above it
    caps.namedEntries[0].second = -1;
    EXPECT_EQ(frame(), (Journal{"prepare", "mirrored", "light"}));
    caps.namedEntries.clear();
}

}  // namespace
