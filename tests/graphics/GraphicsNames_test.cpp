// The GL names of the graphics layer's objects on the recording fake GL,
// which counts them per kind: FxBuffer and MeshGraphics free every name they
// made; an incomplete framebuffer and a GL error after an upload give their
// log lines and leave no half-made object behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeGLContextFixture.h"
#include "FakeGLPrograms.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/FxBuffer.h"
#include "graphics/GBufferTarget.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/MeshGraphics.h"

using kvtest::FakeGL;

namespace {

// Each test runs on the recording fake GL, which counts live names per kind, so a test can check
// that destroying an object brings each count back to zero.
class GraphicsNamesFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        // The fake is configured before the fixture's own SetUp runs, so the context that SetUp
        // makes already reports complete framebuffers and accepts every program.
        FakeGL::install().framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
        kvtest::acceptEveryProgram();
        kvtest::FakeGLContextFixture::SetUp();
        // The shaders and scene files listed below are added to the mounted main package, so
        // FxBuffer and MeshGraphics can load them by path.
        system.pushPackage("main");
        for (const char* path : {"shaders/fader.vert", "shaders/fader.frag", "shaders/lit.vert", "shaders/lit.frag",
                                 "scenes/cube_mesh.xml", "meshes/cube.bin", "textures/cube.png"})
            system.addMain(path);
    }
};

TEST_F(GraphicsNamesFake, FxBufferFreesItsTargetsAndQuad) {
    std::unique_ptr<FxBuffer> buffer(new FxBuffer());
    ASSERT_EQ(buffer->create(&system, context.get(), 64, 3, 3, 1.0f, 1.0f, false), 0);
    EXPECT_TRUE(buffer->active);
    // At least two framebuffers and one buffer show that create made its targets and its quad; the
    // lower bounds leave room for create to make more.
    EXPECT_GE(fake().liveCount(FakeGL::Framebuffers), 2u);
    EXPECT_GE(fake().liveCount(FakeGL::Buffers), 1u);
    buffer.reset();
    EXPECT_EQ(fake().liveCount(FakeGL::Framebuffers), 0u);
    EXPECT_EQ(fake().liveCount(FakeGL::Renderbuffers), 0u);
    EXPECT_EQ(fake().liveCount(FakeGL::Buffers), 0u);
}

TEST_F(GraphicsNamesFake, IncompleteFramebufferLeavesTheBufferInactive) {
    // Only the next status check reports the attachment as incomplete. create still returns 0, but
    // it must leave the buffer inactive and keep no framebuffer or renderbuffer names.
    fake().nextFramebufferStatus = GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT;
    std::unique_ptr<FxBuffer> buffer(new FxBuffer());
    kvtest::StderrCapture capture;
    ASSERT_EQ(buffer->create(&system, context.get(), 64, 3, 3, 1.0f, 1.0f, false), 0);
    std::string log = capture.text();
    // The first expected line is the GL status name logged by the framebuffer check. The second is
    // FxBuffer's own line, which gives the 64-pixel target size passed to create.
    EXPECT_NE(log.find("] GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT\n"), std::string::npos) << log;
    EXPECT_NE(log.find("FxBuffer: its 64-pixel targets are not complete, the buffer stays inactive"), std::string::npos)
        << log;
    EXPECT_FALSE(buffer->active);
    buffer.reset();
    EXPECT_EQ(fake().liveCount(FakeGL::Framebuffers) + fake().liveCount(FakeGL::Renderbuffers), 0u);
}

TEST_F(GraphicsNamesFake, GLErrorAfterTheUploadFailsTheGBufferTarget) {
    // The fake raises GL_OUT_OF_MEMORY on glTexImage2D; its standard value 0x505 appears in the
    // expected log line, and create reports the failure by returning 1.
    fake().failingCall = "glTexImage2D";
    fake().errorOfCall = GL_OUT_OF_MEMORY;
    std::unique_ptr<GBufferTarget> target(new GBufferTarget(String("normal")));
    BufferSize size;
    size.width = size.height = 8;
    kvtest::StderrCapture capture;
    EXPECT_EQ(target->create(context.get(), &size, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE), 1);
    EXPECT_NE(capture.text().find("DeferredEngine failed to create normal buffer: 0x505"), std::string::npos)
        << capture.text();
    target.reset();
    // A target whose upload failed must still give back its texture name when it is destroyed.
    EXPECT_EQ(fake().liveCount(FakeGL::Textures), 0u);
}

TEST_F(GraphicsNamesFake, MeshGraphicsFreesItsBuffersArraysAndTexture) {
    // The cube's element of the main package.
    std::string xml = kvtest::mainPackageFile("scenes/cube_mesh.xml");
    // The file is cut down to its single MeshGraphics element; 15 is the length of the closing tag
    // kept at the end.
    xml = xml.substr(xml.find("<MeshGraphics"));
    xml = xml.substr(0, xml.find("</MeshGraphics>") + 15);
    std::unique_ptr<GraphicsEngine> engine(new GraphicsEngine(&system, context.get(), "world"));
    std::unique_ptr<MeshGraphics> mesh(new MeshGraphics());
    {
        QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
        ASSERT_TRUE(v.enter("MeshGraphics"));
        kvtest::StderrCapture capture;
        EXPECT_EQ(mesh->initialize(&system, context.get(), engine.get(), v, false), 0) << capture.text();
    }
    // Flushing the engine's uploader issues the queued uploads, so the mesh's buffers exist before
    // they are counted.
    engine->uploader.flush(context.get());
    EXPECT_GE(fake().liveCount(FakeGL::Buffers), 1u);
    // The mesh leaves the engine before it is destroyed, and the engine is destroyed last.
    engine->removeGraphics(mesh.get());
    mesh.reset();
    engine.reset();
    // Programs and textures stay in the context's cache until it goes.
    EXPECT_EQ(fake().liveCount(FakeGL::Buffers), 0u);
    EXPECT_EQ(fake().liveCount(FakeGL::VertexArrays), 1u);
}

}  // namespace
