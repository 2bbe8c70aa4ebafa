// Shader programs, uniform and attribute handles on the recording fake GL:
// which GL calls are made, and which are saved by the caches.
#include "gl/ShaderProgram.h"

#include <gtest/gtest.h>

#include <string>

#include "FakeGL.h"
#include "FakeGLContextFixture.h"
#include "ScriptedGL.h"
#include "TestSupport.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

using kvtest::FakeGL;

namespace {

// Uniform and attribute locations come from the scripted GL's tables. A name not listed resolves
// to -1, as a_none does in the attribute test.
class ShaderProgramFake : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        FakeGL& fake = kvtest::ScriptedGL::install();
        kvtest::ScriptedGL::instance().uniformLocations = {{"u_int", 1}, {"u_mat", 2}, {"u_planes", 3}};
        kvtest::ScriptedGL::instance().attributeLocations = {{"a_vertex", 0}};
        kvtest::FakeGLContextFixture::SetUp();
        system.add("shaders/a.vert", "void main() {}");
        system.add("shaders/a.frag", "void main() { gl_FragColor = vec4(1.0); }");
        // bad.vert is a source the scripted GL does not compile, which drives the failure paths.
        system.add("shaders/bad.vert", "#error\nvoid main() {}");
        system.add("shaders/a.tcs", "void main() {}");
        system.add("shaders/a.ges", "void main() {}");
        // Calls made while setting up are cleared, so each test counts only its own calls.
        fake.clearCalls();
    }

    // The optional stages default to empty names, which means that stage is absent.
    void build(ShaderProgram& p, const char* vertex, const char* fragment, const char* control = "",
               const char* evaluation = "", const char* geometry = "") {
        ShaderProgram::create(&system, context.get(), String(vertex), String(fragment), String(control),
                              String(evaluation), String(geometry), &p);
    }
    std::vector<std::string> calls(const char* prefix) { return FakeGL::instance().callsStartingWith(prefix); }
};

TEST_F(ShaderProgramFake, StagesAttachedAsTheyArePresent) {
    RefPtr<ShaderProgram> held(new ShaderProgram());
    ShaderProgram& p = *held;
    // A control stage without its evaluation stage compiles but is not
    // attached; a geometry stage is attached alone.
    build(p, "shaders/a.vert", "shaders/a.frag", "shaders/a.tcs", "", "shaders/a.ges");
    ASSERT_NE(p.glName(), 0u);
    // Four shaders are compiled, including the lone control stage, but only three are attached.
    EXPECT_EQ(calls("glCreateShader").size(), 4u);
    EXPECT_EQ(calls("glAttachShader").size(), 3u);
    EXPECT_EQ(p.tessEvaluationShader, ShaderProgram::NoShader);
    EXPECT_GT(p.tessControlShader, 0);
    EXPECT_GT(p.geometryShader, 0);
    EXPECT_EQ(system.profiler[22].count, 4);
    EXPECT_EQ(system.profiler[23].count, 1);
    // Destruction deletes every object it made.
    FakeGL::instance().clearCalls();
    GLuint name = p.glName();
    // Dropping the last reference runs the destructor, whose GL calls are recorded from here on.
    held.reset();
    EXPECT_EQ(calls("glDeleteShader").size(), 4u);
    EXPECT_EQ(calls("glDeleteProgram"), std::vector<std::string>{kvtest::glCall("glDeleteProgram", name)});
}

TEST_F(ShaderProgramFake, FailedStageDeletesWhatWasMade) {
    kvtest::StderrCapture capture;
    ShaderProgram p;
    build(p, "shaders/bad.vert", "shaders/a.frag");
    // The vertex stage fails first and no program is created, so the fragment shader's name is the
    // last one handed out, nextName - 1.
    std::string fragmentName = std::to_string(FakeGL::instance().nextName - 1);
    EXPECT_NE(capture.text().find("ShaderProgram::create unable to load [vertex shaders/bad.vert -1] [fragment "
                                  "shaders/a.frag " +
                                  fragmentName + "]"),
              std::string::npos)
        << capture.text();
    EXPECT_EQ(p.glName(), 0u);
    // No program object is created once a stage has failed.
    EXPECT_TRUE(calls("glCreateProgram").empty());
    // The failed vertex shader and the compiled fragment shader are gone.
    EXPECT_EQ(calls("glDeleteShader").size(), 2u);
    FakeGL::instance().clearCalls();
    {
        // Scoped so that the destructor runs before the check below. Calls made while building are
        // cleared inside the scope, so only the destructor's calls could remain.
        ShaderProgram failed;
        build(failed, "shaders/a.vert", "shaders/none.frag");
        EXPECT_EQ(failed.glName(), 0u);
        FakeGL::instance().clearCalls();
    }
    EXPECT_TRUE(FakeGL::instance().calls.empty());  // a failed program deletes nothing more
}

TEST_F(ShaderProgramFake, LinkFailureLogsBothPaths) {
    // The scripted GL is told to fail the link step, so both stages compile and then the link
    // fails.
    kvtest::ScriptedGL::instance().linkFails = true;
    kvtest::StderrCapture capture;
    ShaderProgram p;
    build(p, "shaders/a.vert", "shaders/a.frag");
    EXPECT_NE(capture.text().find("ShaderProgram::create unable to link shaders/a.vert / shaders/a.frag"),
              std::string::npos);
    EXPECT_EQ(p.glName(), 0u);
    // After the failed link, the program and both shaders are deleted.
    EXPECT_EQ(calls("glDeleteProgram").size(), 1u);
    EXPECT_EQ(calls("glDeleteShader").size(), 2u);
}

TEST_F(ShaderProgramFake, UseGoesThroughTheContext) {
    RefPtr<ShaderProgram> held(new ShaderProgram());
    ShaderProgram& p = *held;
    build(p, "shaders/a.vert", "shaders/a.frag");
    context->enableLog();
    FakeGL::instance().clearCalls();
    p.use();
    // The context already records this program as current, so the second use makes no GL call.
    p.use();
    EXPECT_EQ(calls("glUseProgram").size(), 1u);
    ASSERT_EQ(context->getCommandLog().size(), 1u);
    EXPECT_STREQ(context->getCommandLog()[0].c_str(),
                 ("glUseProgram(" + std::to_string(p.glName()) + " [shaders/a.vert shaders/a.frag])").c_str());
    // A deleted program leaves the record, so a new program that GL gives
    // the same name is bound again.
    held.reset();
    // Destroying the program clears the context's current program back to 0.
    EXPECT_EQ(context->getCurrentProgram(), 0u);
}

TEST_F(ShaderProgramFake, UniformValuesAreSentOnlyWhenChanged) {
    ShaderProgram p;
    build(p, "shaders/a.vert", "shaders/a.frag");
    p.use();
    Uniform<int> a, b, missing, missingAgain, empty;
    Uniform<Mat4f> m;
    Uniform<Vec4f[6]> planes;
    p.lookupUniform(String("u_int"), a);
    // A second lookup of the same name shares the first handle's record, so a and b act on the
    // same cached value.
    p.lookupUniform(String("u_int"), b);
    p.lookupUniform(String("u_mat"), m);
    p.lookupUniform(String("u_planes"), planes);
    p.lookupUniform(String("u_none"), missing);
    p.lookupUniform(String("u_none"), missingAgain);
    // Four lookups reach GL: u_int, u_mat, u_planes and u_none. The repeated u_int and u_none
    // lookups are answered from the cache, misses included.
    EXPECT_EQ(calls("glGetUniformLocation").size(), 4u);  // u_none asked once
    // empty was never looked up, so it is as invalid as a name GL does not know.
    EXPECT_FALSE(missing.isValid() || missingAgain.isValid() || empty.isValid());
    FakeGL::instance().clearCalls();

    a.set(7);
    a.set(7);
    b.set(7);  // the same record: already sent
    b.set(8);
    // Setting an invalid handle sends nothing.
    empty.set(1);
    missing.set(1);
    EXPECT_EQ(calls("glUniform1i"),
              (std::vector<std::string>{kvtest::glCall("glUniform1i", 1, 7), kvtest::glCall("glUniform1i", 1, 8)}));

    Mat4f matrix;
    matrix.identity();
    m.set(matrix);
    m.set(matrix);
    // Changing a single element makes the next set send again, so the matrix goes out twice in
    // all.
    matrix.m[7] = 3;
    m.set(matrix);
    m.set(matrix);
    EXPECT_EQ(calls("glUniformMatrix4fv").size(), 2u);

    Vec4f plane(1, 2, 3, 4);
    planes.set(plane, plane, plane, plane, plane, plane);
    // The array of planes is sent both times even though the values are the same.
    planes.set(plane, plane, plane, plane, plane, plane);
    EXPECT_EQ(calls("glUniform4fv"), (std::vector<std::string>(2, "glUniform4fv(3, 6, ptr)")));
}

TEST_F(ShaderProgramFake, AttributeLookups) {
    ShaderProgram p;
    build(p, "shaders/a.vert", "shaders/a.frag");
    ShaderAttribute vertex, missing;
    // The repeated a_vertex lookup asks GL only once, but a_none is asked both times, so a missing
    // attribute is not cached.
    p.lookupAttribute<Vec3f>(String("a_vertex"), vertex);
    p.lookupAttribute<Vec3f>(String("a_vertex"), vertex);
    p.lookupAttribute<Vec3f>(String("a_none"), missing);
    p.lookupAttribute<Vec3f>(String("a_none"), missing);
    EXPECT_EQ(calls("glGetAttribLocation"),
              (std::vector<std::string>{kvtest::glCall("glGetAttribLocation", p.glName(), "a_vertex"),
                                        kvtest::glCall("glGetAttribLocation", p.glName(), "a_none"),
                                        kvtest::glCall("glGetAttribLocation", p.glName(), "a_none")}));
    EXPECT_EQ(vertex.location(), 0);
    EXPECT_EQ(vertex.program, &p);
    EXPECT_EQ(missing.location(), -1);
}

TEST_F(ShaderProgramFake, SettingAUniformOfAProgramNotInUseStops) {
#ifdef NDEBUG
    // The check exists only in debug builds, so the test is skipped in release builds.
    GTEST_SKIP() << "the check is a debug assertion";
#endif
    ShaderProgram first, second;
    build(first, "shaders/a.vert", "shaders/a.frag");
    build(second, "shaders/a.vert", "shaders/a.frag");
    Uniform<int> u;
    first.lookupUniform(String("u_int"), u);
    second.use();
    // EXPECT_DEATH runs the set in a child process, so this process's record of the uniform is
    // unchanged afterwards.
    EXPECT_DEATH(u.set(3), "uniform set while another program is in use");
    first.use();
    // With its own program in use, the same set goes through and sends exactly one call.
    u.set(3);
    EXPECT_EQ(calls("glUniform1i").size(), 1u);
}

}  // namespace
