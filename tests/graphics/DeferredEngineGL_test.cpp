// The deferred engine and the shadow map on the recording fake GL: a
// texture that cannot be made fails the preparation (reported through the
// logic twin as "<name>:Error") and leaves the engine drawing nothing; the
// framebuffer-check log lines with their labels.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "DeferredTestObjects.h"
#include "FakeGL.h"
#include "GLTestSystem.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/DeferredEngine.h"
#include "graphics/DeferredEngineLogic.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/ShadowMap.h"

namespace {

using kvtest::FakeGL;
using kvtest::StderrCapture;

// What glGetError reports, oldest first, and what glCheckFramebufferStatus
// answers.
std::deque<GLenum> pendingErrors;
GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
// Hands out the queued errors oldest first, then GL_NO_ERROR, so code that calls glGetError until
// there is no error stops.
GLenum APIENTRY nextError() {
    if (pendingErrors.empty()) return GL_NO_ERROR;
    GLenum e = pendingErrors.front();
    pendingErrors.pop_front();
    return e;
}
// Every target gets the same status, set by the test.
GLenum APIENTRY currentStatus(GLenum) { return framebufferStatus; }

class DeferredFakeGL : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake is installed first, then glGetError and glCheckFramebufferStatus are pointed at
        // the queue and status above. A test that installs the fake again must point them again.
        fake = &FakeGL::install();
        pendingErrors.clear();
        framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
        gl.GetError = &nextError;
        gl.CheckFramebufferStatus = &currentStatus;
        context.reset(new GLStateImpl(true));
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        info.setGLContext(context.get());
        // A 40×20 screen at scale 1 gives the deferred targets a size to allocate.
        info.setScreen(40, 20, 1.0f);
    }
    void TearDown() override {
        // Errors still queued would otherwise be reported to the next test.
        pendingErrors.clear();
        objects.clear();
        engine.reset();
        context.reset();
    }

    template <class T>
    T* add(T* object) {
        // The fixture owns the object, and the engine only gets it registered.
        objects.emplace_back(object);
        engine->addGraphics(object);
        return object;
    }

    void frame() {
        // A frame is render passes 0, 1 and 2, then animation by 0.5, so preparation and drawing
        // both get their chance.
        for (int pass = 0; pass < 3; ++pass) engine->renderGraphics(pass, info);
        engine->animate(0.5f);
    }

    FakeGL* fake = nullptr;
    kvtest::GLTestSystem system;
    std::unique_ptr<GLStateImpl> context;
    std::unique_ptr<GraphicsEngine> engine;
    std::vector<std::unique_ptr<GraphicsBase>> objects;
    RenderInfo info;
};

TEST_F(DeferredFakeGL, TextureThatCannotBeMadeFailsThePreparation) {
    std::vector<std::string> journal;
    add(new kvtest::InfoBoxDouble());
    add(new kvtest::ChannelPainter("painter", &journal));
    std::string xml = "<DeferredEngine name=\"deferred\"><IDeferredRenderers objects=\"painter\"/></DeferredEngine>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("DeferredEngine");
    DeferredEngine deferred;
    ASSERT_EQ(deferred.initialize(&system, context.get(), engine.get(), v, false), 0);

    LogicEngine logic(nullptr, "world");
    std::string twinXml = "<DeferredEngineLogic name=\"Deferred\" target=\"deferred\"/>";
    QuickXmlTreeVisitor tv(reinterpret_cast<const uint8_t*>(twinXml.data()), twinXml.size(), nullptr, nullptr);
    tv.enter("DeferredEngineLogic");
    DeferredEngineLogic twin;
    // The logic twin is bound to the "deferred" element by its target attribute, and it takes
    // messages named "Deferred".
    ASSERT_EQ(twin.deSerialize(&system, nullptr, engine.get(), nullptr, &logic, tv, false), 0);
    MessageBoard* board = logic.getMessageBoard();
    StderrCapture capture;
    // The preparation is requested with "Ready" as its result. The checks below show that on
    // failure the board gets "Deferred:Error" instead.
    board->post(String("Deferred:PrepareForResult")).setString(String("Ready"));
    board->dispatch();

    // An error left from earlier work, then the first texture ("Positions")
    // reports one after its allocation.
    pendingErrors = {GL_INVALID_VALUE, GL_OUT_OF_MEMORY};
    fake->clearCalls();
    frame();
    std::string log = capture.text();
    EXPECT_NE(log.find("Existing GL error when entering normal buffer setup: 0x501"), std::string::npos) << log;
    EXPECT_NE(log.find("DeferredEngine failed to create Positions buffer: 0x505"), std::string::npos) << log;
    EXPECT_NE(log.find("Deferred Engine failed to prepare..."), std::string::npos) << log;
    EXPECT_EQ(deferred.preparation, DeferredEngine::kFailed);
    // The rest of the preparation is not done: one texture, no framebuffer.
    EXPECT_EQ(fake->callsStartingWith("glTexImage2D").size(), 1u);
    EXPECT_TRUE(fake->callsStartingWith("glGenFramebuffers").empty());
    EXPECT_NE(board->peek(String("Deferred:Error")), nullptr);
    EXPECT_EQ(board->peek(String("Deferred:Ready")), nullptr);

    // A failed engine fills and draws nothing, whatever the mode.
    deferred.setMode(DeferredEngine::kFadingInChannels);
    fake->clearCalls();
    frame();
    frame();
    frame();
    frame();
    // The painter's journal stays empty: the IDeferredRenderers object is never asked to fill a
    // channel.
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(fake->callsStartingWith("glDrawArrays").empty());
    EXPECT_EQ(deferred.preparation, DeferredEngine::kFailed);
    // deferred lives on the stack, so it is taken out of the engine before it goes out of scope.
    engine->removeGraphics(&deferred);
}

TEST_F(DeferredFakeGL, ShadowFramebufferChecksLogWithTheirLabels) {
    struct Case {
        const char* name;
        GLenum status, error;
        const char* line;
    } cases[] = {
        {"complete", GL_FRAMEBUFFER_COMPLETE, GL_NO_ERROR, ""},
        {"incomplete", GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, GL_NO_ERROR,
         "[20] FB: 0x8CD6 / GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT\n"},
        {"unsupported with an error", GL_FRAMEBUFFER_UNSUPPORTED, GL_INVALID_OPERATION,
         "[20] FB: 0x8CDD / GL_FRAMEBUFFER_UNSUPPORTED, GL: 0x502 / glError\n"},
        {"unknown status", 0x1234, GL_NO_ERROR, "[20] FB: 0x1234 / ShadowMap: Unknown FBO error: 0x1234\n"},
        {"invalid enum", GL_FRAMEBUFFER_COMPLETE, GL_INVALID_ENUM, "[20] GL: 0x500 / GL_INVALID_ENUM\n"},
        {"other error", GL_FRAMEBUFFER_COMPLETE, GL_OUT_OF_MEMORY, "[20] GL: 0x505 / Unknown GL error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        framebufferStatus = c.status;
        // One error is queued for each case, so each check reads a single error.
        pendingErrors = {c.error};
        StderrCapture capture;
        ShadowMap::checkShadowFramebuffer("20");
        std::string log = capture.text();
        // Drops everything up to the first ']' and the character after it, leaving the text from
        // the label on. A check that logs nothing gives "".
        std::string line = log.empty() ? "" : log.substr(log.find(']') + 2);
        EXPECT_EQ(line, c.line) << log;
    }
}

TEST_F(DeferredFakeGL, PoolSetUpChecksEveryStepWithItsLabel) {
    // Every framebuffer check during the pool setup sees this incomplete status.
    framebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
    ShadowMap map;
    StderrCapture capture;
    map.initPool(&system, engine.get());
    std::string log = capture.text();
    // Each step of the pool setup is checked under its own label, through the six cube faces to
    // the end.
    for (const char* label : {"[initCubeDepth Texture Init]", "[initCubeDepth Texture 0]", "[initCubeDepth Texture 1]",
                              "[initCubeDepth Texture 2]", "[initCubeDepth Texture CUBE 0]",
                              "[initCubeDepth Texture CUBE 5]", "[initCubeDepth Texture End]", "[7]"})
        EXPECT_NE(log.find(std::string(label) + " FB: 0x8CD7 / GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT"),
                  std::string::npos)
            << label << "\n"
            << log;
    // Six allocations, one for each face of a depth cube.
    EXPECT_EQ(fake->callsStartingWith("glTexImage2D").size(), 6u);
    // The first is +X at level 0: 512×512 depth with unsigned-short texels and no data, so it only
    // allocates storage.
    EXPECT_EQ(fake->callsStartingWith("glTexImage2D")[0],
              kvtest::glCall("glTexImage2D", GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_DEPTH_COMPONENT, 512, 512, 0,
                             GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, static_cast<const void*>(nullptr)));
}

// The framebuffers of the G-buffer on the fake, with and without multiple
// render targets: the attachment order, the clears and the draw buffers;
// a framebuffer that is not complete is logged by its status and the
// preparation goes on.
TEST_F(DeferredFakeGL, FramebuffersAttachTheChannelsInTheirOrder) {
    using kvtest::glCall;
    struct Case {
        const char* name;
        int colorAttachments;
        GLenum status;
        const char* line;
        std::vector<std::string> calls;
    } cases[] = {
        {"multiple render targets",
         8,
         GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER,
         "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER",
         {"glBindFramebuffer(36160, F)", "glFramebufferTexture2D(36160, 36096, 3553, T4, 0)",
          "glFramebufferTexture2D(36160, 36067, 3553, T3, 0)", "glFramebufferTexture2D(36160, 36066, 3553, T2, 0)",
          "glFramebufferTexture2D(36160, 36065, 3553, T1, 0)", "glFramebufferTexture2D(36160, 36064, 3553, T0, 0)",
          "glClear(16640)", "glDrawBuffers(4, ptr)"}},
        {"one channel at a time",
         2,
         0x1234,
         "DeferredEngine: framebuffer status 0x1234",
         {"glBindFramebuffer(36160, F)", "glFramebufferTexture2D(36160, 36096, 3553, T4, 0)",
          "glFramebufferTexture2D(36160, 36064, 3553, T3, 0)", "glClear(16640)", "glBindFramebuffer(36160, F)",
          "glFramebufferTexture2D(36160, 36096, 3553, T4, 0)", "glFramebufferTexture2D(36160, 36064, 3553, T2, 0)",
          "glClear(16640)", "glBindFramebuffer(36160, F)", "glFramebufferTexture2D(36160, 36096, 3553, T4, 0)",
          "glFramebufferTexture2D(36160, 36064, 3553, T1, 0)", "glClear(16640)", "glBindFramebuffer(36160, F)",
          "glFramebufferTexture2D(36160, 36096, 3553, T4, 0)", "glFramebufferTexture2D(36160, 36064, 3553, T0, 0)",
          "glClear(16640)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case clears the recorded calls and integers.
        // GL_MAX_COLOR_ATTACHMENTS chooses between the two paths, and the error and status entries
        // are pointed at the test's queue again.
        fake = &FakeGL::install();
        fake->integers[GL_MAX_COLOR_ATTACHMENTS] = c.colorAttachments;
        gl.GetError = &nextError;
        gl.CheckFramebufferStatus = &currentStatus;
        framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
        objects.clear();
        engine.reset();
        // The context and engine are rebuilt after the fake's answers are set.
        context.reset(new GLStateImpl(true));
        engine.reset(new GraphicsEngine(&system, context.get(), "world"));
        info.setGLContext(context.get());
        add(new kvtest::InfoBoxDouble());
        std::string xml = "<DeferredEngine name=\"deferred\"/>";
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        v.enter("DeferredEngine");
        DeferredEngine deferred;
        deferred.initialize(&system, context.get(), engine.get(), v, false);
        std::string result = "none";
        // The callback replaces "none", so a changed value shows the preparation reported during
        // the render below.
        deferred.prepareForResult([&result](const String& text) { result = text.c_str(); });
        // The shadow pool's cubes, which the preparation makes too, are
        // made first: the calls below are the G-buffer's.
        for (const RefPtr<ShadowMap>& map : deferred.pool) map->makePoolCube();
        // Set after the pool cubes, so only the G-buffer's framebuffer checks see the case's
        // status.
        framebufferStatus = c.status;
        fake->clearCalls();
        StderrCapture capture;
        engine->renderGraphics(0, info);
        EXPECT_EQ(result, "");
        EXPECT_NE(capture.text().find(c.line), std::string::npos) << capture.text();
        // Names of the channel textures (T0 "Colors" ... T4 "Depth") and of
        // framebuffers written as letters.
        std::vector<std::string> seen;
        for (const std::string& call : fake->calls) {
            // rfind from position 0 tests for a prefix. Any bind of a non-zero framebuffer is
            // reduced to F, because framebuffer names change between runs.
            if (call.rfind("glBindFramebuffer(36160, ", 0) == 0 && call != "glBindFramebuffer(36160, 0)") {
                seen.push_back("glBindFramebuffer(36160, F)");
            } else if (call.rfind("glFramebufferTexture2D(36160, ", 0) == 0 &&
                       call.find(", 3553, ") != std::string::npos) {
                std::string named = call;
                for (int t = 0; t < DeferredEngine::kTargetCount; ++t) {
                    // Each 2D texture's GL name is replaced by T and its index in targets, so the
                    // order can be compared without knowing the names the fake hands out.
                    std::string name = ", " + std::to_string(deferred.targets[t]->texture->glName()) + ", 0)";
                    size_t at = named.find(name);
                    if (at != std::string::npos) named.replace(at, name.size(), ", T" + std::to_string(t) + ", 0)");
                }
                seen.push_back(named);
            } else if (call.rfind("glClear(", 0) == 0 || call.rfind("glDrawBuffers", 0) == 0) {
                seen.push_back(call);
            }
        }
        EXPECT_EQ(seen, c.calls);
        // deferred goes out of scope at the end of the iteration, so it leaves the engine first.
        engine->removeGraphics(&deferred);
    }
}

}  // namespace
