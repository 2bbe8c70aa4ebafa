// The GL names of the GL layer's objects on the recording fake GL, which
// counts them per kind: the context's default vertex array, shader programs,
// textures and the caches free every name they made, and each injected
// fault (a failed compile, a GL error) gives its log line and no half-made
// object.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeGLContextFixture.h"
#include "ScriptedGL.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"

using kvtest::FakeGL;

namespace {

// The scripted GL is installed before the base fixture's SetUp runs. Four trivial shader sources
// and a small PNG are added to the in-memory file system.
class GLNamesFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        kvtest::ScriptedGL::install();
        kvtest::FakeGLContextFixture::SetUp();
        for (const char* f : {"a.vert", "a.frag", "b.vert", "b.frag"})
            system.add((std::string("shaders/") + f).c_str(), "void main() {}");
        system.add("textures/snow.png", kvtest::readFile(kvtest::dataPath("textures/rgb3x2.png")));
    }
};

TEST_F(GLNamesFake, ContextKeepsOnlyItsDefaultVertexArray) {
    // Only the context's default vertex array is alive. Resetting the context frees it, leaving no
    // names.
    EXPECT_EQ(fake().liveNames(), "vertex arrays 1");
    context.reset();
    EXPECT_EQ(fake().liveNames(), "");
}

TEST_F(GLNamesFake, ProgramsAndTexturesFreeTheirNames) {
    {
        RefPtr<ShaderProgram> program(new ShaderProgram());
        ShaderProgram::create(&system, context.get(), String("shaders/a.vert"), String("shaders/a.frag"), String(),
                              String(), String(), program.get());
        ASSERT_NE(program->glName(), 0u);
        RefPtr<Texture> texture(new Texture(context.get(), GL_TEXTURE_2D));
        // The texture is bound to unit 0 before loading. createFromFile is expected to return 0
        // here.
        texture->bind(GL_TEXTURE0);
        EXPECT_EQ(Texture::createFromFile(&system, context.get(), texture.get(), GL_TEXTURE_2D,
                                          String("textures/snow.png"), 0),
                  0);
        EXPECT_EQ(fake().liveCount(FakeGL::Programs), 1u);
        EXPECT_EQ(fake().liveCount(FakeGL::Textures), 1u);
    }
    // Dropping both references frees the program and texture names, leaving only the default
    // vertex array.
    EXPECT_EQ(fake().liveNames(), "vertex arrays 1");
}

TEST_F(GLNamesFake, CachedObjectsGoWithTheContext) {
    // Short names resolved through the context's cache against the files added in SetUp.
    RefPtr<ShaderProgram> a = context->getProgram(&system, String("a"));
    RefPtr<ShaderProgram> b = context->getProgram(&system, String("b"));
    RefPtr<Texture> snow = context->loadTexture(&system, String("snow.png"), 0, String());
    ASSERT_TRUE(a && b && snow);
    EXPECT_EQ(fake().liveCount(FakeGL::Programs), 2u);
    EXPECT_EQ(fake().liveCount(FakeGL::Textures), 1u);
    // Dropping these references frees nothing, since the cache keeps its own.
    a.reset();
    b.reset();
    snow.reset();
    // The cache holds them until the context goes (checked in TearDown).
}

TEST_F(GLNamesFake, FailedCompileLogsAndKeepsNoName) {
    const struct {
        const char* name;
        bool fromFiles;
        const char* line;
    } cases[] = {
        {"files", true, "ShaderProgram::create unable to load [vertex shaders/a.vert -1] [fragment shaders/a.frag "},
        {"sources", false, "ShaderProgram::create unable to load anonymous buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is set again on each pass. Both creation paths must log their line and leave
        // neither a program name nor any shader alive.
        fake().failNextCompile = true;
        RefPtr<ShaderProgram> program(new ShaderProgram());
        kvtest::StderrCapture capture;
        if (c.fromFiles)
            ShaderProgram::create(&system, context.get(), String("shaders/a.vert"), String("shaders/a.frag"), String(),
                                  String(), String(), program.get());
        else
            ShaderProgram::create(&system, context.get(), String("void main() {}"), String("void main() {}"),
                                  program.get());
        EXPECT_NE(capture.text().find(c.line), std::string::npos) << capture.text();
        EXPECT_EQ(program->glName(), 0u);
        EXPECT_EQ(fake().liveCount(FakeGL::Programs), 0u);
        EXPECT_EQ(fake().liveCount(FakeGL::Shaders), 0u);
    }
}

TEST_F(GLNamesFake, FailedCompileInTheCacheIsTriedAgain) {
    fake().failNextCompile = true;
    {
        kvtest::StderrCapture capture;
        // The failed compile is logged and getProgram gives an empty result.
        EXPECT_FALSE(context->getProgram(&system, String("a")));
        EXPECT_NE(capture.text().find("ShaderProgram::create unable to load [vertex shaders/a.vert"),
                  std::string::npos);
    }
    EXPECT_EQ(fake().liveCount(FakeGL::Shaders) + fake().liveCount(FakeGL::Programs), 0u);
    // The failure was not cached: the second request compiles again and succeeds.
    EXPECT_TRUE(context->getProgram(&system, String("a")));
}

}  // namespace
