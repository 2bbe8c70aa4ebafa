// Mesh material shaders on real Mesa contexts: which stage files a name asks
// for, the fallback to the base-name form with its one log line, handles of
// names a program lacks, and two records over one cached program.
#include "graphics/MeshShader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GLContextFixture.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

namespace {

// The vertex stage used by most programs here. It gives every such program the a_vertex and
// u_viewProj handles drawQuad needs.
const char* kPositionVert =
    "attribute vec3 a_vertex;\n"
    "uniform mat4 u_viewProj;\n"
    "void main() { gl_Position = u_viewProj * vec4(a_vertex, 1.0); }\n";
const char* kColorFrag =
    "uniform vec4 u_color;\n"
    "void main() { gl_FragColor = u_color; }\n";
// Each fixed-colour fragment stage marks which file was linked, read back from the framebuffer
// after drawQuad.
const char* kGreenFrag = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
const char* kBlueFrag = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
const char* kYellowFrag = "void main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }\n";
// Every kind of handle: per-instance matrices and floats, an array uniform.
const char* kInstancedVert =
    "attribute vec3 a_vertex;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute mat4 a_matrixViewProj;\n"
    "attribute vec4 a_params;\n"
    "uniform mat4 u_bones[4];\n"
    "varying vec4 v_params;\n"
    "void main() {\n"
    "    v_params = a_params + vec4(a_texCoord, 0.0, 0.0);\n"
    "    gl_Position = a_matrixViewProj * u_bones[3] * vec4(a_vertex, 1.0);\n"
    "}\n";
const char* kParamsFrag =
    "varying vec4 v_params;\n"
    "void main() { gl_FragColor = v_params; }\n";

class MeshShaderOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        // Without a context from the base fixture, there is nothing to add files for.
        if (HasFatalFailure()) return;
        add("plain.vert", kPositionVert);
        add("plain.frag", kColorFrag);
        add("other.frag", kGreenFrag);
        // A file whose own name has a bar, reached only when the name splits at its first bar.
        add("B|C.frag", kBlueFrag);
        // Serves "|plain", whose vertex part is empty.
        add(".vert", kPositionVert);
        // Only the whole-name pair exists for "fallback|base", so the split form fails and the
        // fallback finds these.
        add("fallback|base.vert", kPositionVert);
        add("fallback|base.frag", kYellowFrag);
        add("instanced.vert", kInstancedVert);
        add("instanced.frag", kParamsFrag);
    }
    // Every stage file lives under "shaders/", the prefix the lookups expect.
    void add(const char* file, const char* source) { system.add((std::string("shaders/") + file).c_str(), source); }

    // Fills the framebuffer with a quad through the shader's handles.
    void drawQuad(MeshShader& shader) {
        // A triangle strip of four clip-space corners. With the identity viewProj it covers the
        // whole framebuffer.
        static const float quad[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        // These ASSERTs return from drawQuad only, leaving the calling test to carry on.
        ASSERT_TRUE(shader.program);
        ASSERT_GE(shader.aVertex.location(), 0);
        shader.program->use();
        shader.uViewProj.set(Mat4f().identity());
        // Red matters only for plain.frag; the fixed-colour stages ignore u_color.
        shader.uColor.set(Vec4f(1, 0, 0, 1));
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        GLuint buffer = 0;
        gl.GenBuffers(1, &buffer);
        context->bindVertexBuffer(buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
        GLuint location = GLuint(shader.aVertex.location());
        gl.EnableVertexAttribArray(location);
        gl.VertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The attribute array, buffer binding and buffer are undone, so the next case in the same
        // context starts clean.
        gl.DisableVertexAttribArray(location);
        context->bindVertexBuffer(0);
        gl.DeleteBuffers(1, &buffer);
    }
};

TEST_F(MeshShaderOnContext, NameSplitsAtTheFirstBar) {
    struct Case {
        const char* name;
        const char* vertexFile;
        const char* fragmentFile;
        uint32_t pixel;
    };
    const Case cases[] = {
        {"plain", "shaders/plain.vert", "shaders/plain.frag", 0xff0000ffu},
        {"plain|other", "shaders/plain.vert", "shaders/other.frag", 0x00ff00ffu},
        {"plain|B|C", "shaders/plain.vert", "shaders/B|C.frag", 0x0000ffffu},
        {"|plain", "shaders/.vert", "shaders/plain.frag", 0xff0000ffu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookups are cleared per case, so the comparison sees only this shader's two
        // requests.
        system.lookups.clear();
        kvtest::StderrCapture capture;
        MeshShader shader(&system, context.get(), String("box"), String(c.name));
        EXPECT_EQ(capture.text(), "");
        EXPECT_STREQ(shader.name.c_str(), c.name);
        ASSERT_TRUE(shader.program);
        EXPECT_EQ(system.lookups, (std::vector<std::string>{c.vertexFile, c.fragmentFile}));
        drawQuad(shader);
        // Red for plain.frag, green and blue for the fixed stages. "|plain" draws red because its
        // fragment part is plain.
        EXPECT_EQ(pixel(8, 8), c.pixel);
    }
}

TEST_F(MeshShaderOnContext, FailedPairLogsOnceThenTriesTheWholeName) {
    {
        // Neither "fallback.vert" nor "base.frag" exists; the whole name does.
        kvtest::StderrCapture capture;
        // The split pair, fallback.vert and base.frag, is tried and fails before the whole name is
        // used for both stages.
        MeshShader shader(&system, context.get(), String("box"), String("fallback|base"));
        std::string log = capture.text();
        const std::string line = "MeshShader[box]: Failed to create \"fallback|base\"";
        size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << log;
        // Searching again from past the first match shows that the failure is logged only once.
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
        ASSERT_TRUE(shader.program);
        EXPECT_STREQ(shader.program->getName().c_str(), "shaders/fallback|base.vert shaders/fallback|base.frag");
        drawQuad(shader);
        EXPECT_EQ(pixel(8, 8), 0xffff00ffu);
    }
    {
        // Nothing at all: an empty program and empty handles.
        kvtest::StderrCapture capture;
        // Neither form exists, so the program is empty while the record keeps the requested name.
        MeshShader shader(&system, context.get(), String("crate"), String("missing"));
        std::string log = capture.text();
        EXPECT_NE(log.find("MeshShader[crate]: Failed to create \"missing\""), std::string::npos) << log;
        EXPECT_FALSE(shader.program);
        EXPECT_STREQ(shader.name.c_str(), "missing");
        EXPECT_EQ(shader.aVertex.location(), -1);
        EXPECT_FALSE(shader.uColor.isValid());
        EXPECT_FALSE(shader.uViewProj.record);
    }
}

TEST_F(MeshShaderOnContext, NamesTheProgramLacksLeaveEmptyHandles) {
    kvtest::StderrCapture capture;
    // "plain" declares only a_vertex, u_viewProj and u_color, so these three are the only present
    // handles.
    MeshShader plain(&system, context.get(), String("box"), String("plain"));
    ASSERT_TRUE(plain.program);
    EXPECT_TRUE(plain.uViewProj.isValid());
    EXPECT_TRUE(plain.uColor.isValid());
    EXPECT_GE(plain.aVertex.location(), 0);
    // The draw bakes the translation in when this handle is empty.
    EXPECT_FALSE(plain.uObjectPos.isValid());
    EXPECT_FALSE(plain.uSampler.isValid());
    EXPECT_FALSE(plain.uBones.isValid());
    EXPECT_EQ(plain.aNormal.location(), -1);
    EXPECT_EQ(plain.aMatrixModel.location(), -1);

    // Every handle kvInstancedVert declares is present here; u_color is absent because kParamsFrag
    // does not declare it.
    MeshShader instanced(&system, context.get(), String("tree"), String("instanced"));
    ASSERT_TRUE(instanced.program);
    EXPECT_GE(instanced.aMatrixViewProj.location(), 0);
    EXPECT_GE(instanced.aParams.location(), 0);
    EXPECT_GE(instanced.aTexCoord.location(), 0);
    EXPECT_EQ(instanced.aMatrixModel.location(), -1);
    EXPECT_TRUE(instanced.uBones.isValid());
    EXPECT_FALSE(instanced.uColor.isValid());
    // Lookups of absent names are silent.
    EXPECT_EQ(capture.text(), "");
}

TEST_F(MeshShaderOnContext, TwoRecordsShareTheCachedProgram) {
    MeshShader first(&system, context.get(), String("box"), String("plain"));
    MeshShader second(&system, context.get(), String("crate"), String("plain"));
    ASSERT_TRUE(first.program);
    // The differing mesh names "box" and "crate" still share one program, so the program cache
    // does not depend on the mesh name.
    EXPECT_EQ(first.program, second.program);
    // The handles share the program's uniform records and value caches.
    EXPECT_EQ(first.uColor.record, second.uColor.record);
    EXPECT_EQ(first.aVertex.location(), second.aVertex.location());
    // A bar name is a program of its own.
    MeshShader mixed(&system, context.get(), String("box"), String("plain|other"));
    ASSERT_TRUE(mixed.program);
    // "plain|other" links a different fragment stage, so its program is not the one "plain"
    // cached.
    EXPECT_NE(mixed.program, first.program);
}

}  // namespace
