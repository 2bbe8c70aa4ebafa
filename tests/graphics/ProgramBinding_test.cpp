// Fixed-slot program bindings on the scripted recording GL: which slots a
// program fills, what setCamera uploads, and which program each constructor
// asks the context for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "ScriptedGL.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/PlanetTessProgramBinding.h"
#include "graphics/RenderInfo.h"
#include "graphics/StandardProgramBinding.h"
#include "graphics/TerrainTessProgramBinding.h"

namespace {

using kvtest::FakeGL;
typedef std::vector<std::string> Calls;

// Matrix uploads with their values, in order.
struct MatrixUpload {
    GLint location;
    Mat4f value;
};
// This is a global because recordMatrix is a plain function pointer with no captures; SetUp clears
// it for each test.
std::vector<MatrixUpload> matrixUploads;
// Replaces glUniformMatrix4fv. It keeps the 16 floats and also appends the call to the fake's
// list, so callsStartingWith still sees matrix uploads.
void APIENTRY recordMatrix(GLint location, GLsizei, GLboolean, const GLfloat* v) {
    MatrixUpload u;
    u.location = location;
    for (int i = 0; i < 16; ++i) u.value.m[i] = v[i];
    matrixUploads.push_back(u);
    FakeGL::instance().calls.push_back(kvtest::glCall("glUniformMatrix4fv", location));
}

// A context that answers every program request with the program the test
// made, and notes each request.
class RequestContext : public GLStateImpl {
public:
    RequestContext() : GLStateImpl(true) {}
    // Each overload notes its request in a form that shows which overload ran: "name X" for one
    // name, otherwise one bracketed part per argument with the extra part last.
    RefPtr<ShaderProgram> getProgram(System*, const String& name) override {
        requests.push_back("name " + std::string(name.c_str()));
        return answer;
    }
    RefPtr<ShaderProgram> getProgram(System*, const String& v, const String& f, const String& extra) override {
        requests.push_back(join({v, f, extra}));
        return answer;
    }
    RefPtr<ShaderProgram> getProgram(System*, const String& v, const String& c, const String& e, const String& f,
                                     const String& extra) override {
        requests.push_back(join({v, c, e, f, extra}));
        return answer;
    }
    RefPtr<ShaderProgram> getProgram(System*, const String& v, const String& c, const String& e, const String& g,
                                     const String& f, const String& extra) override {
        requests.push_back(join({v, c, e, g, f, extra}));
        return answer;
    }
    static std::string join(std::initializer_list<String> parts) {
        std::string out;
        for (const String& p : parts) out += "[" + std::string(p.c_str()) + "]";
        return out;
    }

    // Null unless programWith has run; every binding built afterwards receives this program.
    RefPtr<ShaderProgram> answer;
    std::vector<std::string> requests;
};

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &kvtest::ScriptedGL::install();
        // This is set after the scripted GL is installed, so the install does not replace the
        // recorder.
        gl.UniformMatrix4fv = &recordMatrix;
        matrixUploads.clear();
        // A new context for each test, deleted in TearDown before the GL functions are reset.
        context = new RequestContext();
        system.pushPackage("world");
        system.add("shaders/p.vert", "void main() {}");
        system.add("shaders/p.frag", "void main() {}");
    }
    void TearDown() override {
        delete context;
        gl.reset();
    }

    // A program that declares exactly the given uniforms and attributes.
    RefPtr<ShaderProgram> programWith(std::map<std::string, GLint> uniforms, std::map<std::string, GLint> attributes) {
        // The scripted GL reports locations only for the names in these maps.
        kvtest::ScriptedGL::instance().uniformLocations = uniforms;
        kvtest::ScriptedGL::instance().attributeLocations = attributes;
        RefPtr<ShaderProgram> p(new ShaderProgram());
        // The three empty stage names give a program of just the two files added in SetUp.
        ShaderProgram::create(&system, context, "shaders/p.vert", "shaders/p.frag", "", "", "", p.get());
        EXPECT_NE(p->glName(), 0u);
        // The program is stored as the context's answer, so the next binding constructed receives
        // it.
        context->answer = p;
        return p;
    }

    FakeGL* fake = nullptr;
    kvtest::GLTestSystem system;
    RequestContext* context = nullptr;
};

template <class B>
std::vector<std::string> presentStandard(B& b) {
    std::vector<std::string> out;
    // An attribute counts as present when its location is not -1.
    for (auto a : {std::make_pair("a_vertex", &b.a_vertex), std::make_pair("a_normal", &b.a_normal),
                   std::make_pair("a_texCoord", &b.a_texCoord), std::make_pair("a_tangent", &b.a_tangent)})
        if (a.second->location() != -1) out.push_back(a.first);
    return out;
}

TEST_F(BindingTest, OnlyTheDeclaredNamesArePresent) {
    programWith({{"u_viewProj", 4}, {"u_color", 5}}, {{"a_vertex", 0}});
    StandardProgramBinding b(&system, context, "p");
    std::vector<std::string> present = presentStandard(b);
// The list macro expands once per standard uniform slot and appends the names of valid slots in
// the list's order.
#define KV_PRESENT(T, name, optional) \
    if (b.name.isValid()) present.push_back(#name);
    KV_STANDARD_UNIFORMS(KV_PRESENT)
#undef KV_PRESENT
    EXPECT_EQ(present, (std::vector<std::string>{"a_vertex", "u_viewProj", "u_color"}));

    b.use();
    fake->clearCalls();
    RenderInfo info;
    info.setCamera(Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1, 100, 60, 1);
    // Among the camera uniforms, only u_viewProj is declared, so setCamera makes one upload at
    // location 4 and leaves u_color alone.
    b.setCamera(info);
    EXPECT_EQ(fake->callsStartingWith("glUniform"), (Calls{kvtest::glCall("glUniformMatrix4fv", 4)}));
}

TEST_F(BindingTest, SetCameraUploadsViewProjTimesModelAndSkipsUnchangedValues) {
    programWith({{"u_viewProj", 1},
                 {"u_transform", 2},
                 {"u_normal", 3},
                 {"u_model", 4},
                 {"u_lightPos", 5},
                 {"u_eyePos", 6},
                 {"u_eyeUpDir", 7},
                 {"u_eyeDir", 8}},
                {});
    StandardProgramBinding b(&system, context, "p");
    b.use();
    RenderInfo info;
    info.setCamera(Vec3f(1, 2, 3), Vec3f(0, 1, 0), Vec3f(0, 0, 1), 1, 100, 60, 1.5f);
    Mat4f model = Mat4f::translation(Vec3f(10, 20, 30));
    Mat4f normal = Mat4f::scaling(Vec3f(2, 2, 2));
    fake->clearCalls();
    b.setCamera(info, model, normal);
    // Given a model matrix, both u_viewProj at location 1 and u_transform at location 2 receive
    // viewProj times model.
    Mat4f expected = info.viewProj() * model;
    ASSERT_EQ(matrixUploads.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(matrixUploads[i].location, i + 1);
        for (int k = 0; k < 16; ++k) EXPECT_EQ(matrixUploads[i].value.m[k], expected.m[k]) << i << " " << k;
    }
    // The normal upload carries the scaling (m[0] is 2), and the model upload carries the
    // translation (m[12] is 10).
    EXPECT_EQ(matrixUploads[2].value.m[0], 2.0f);
    EXPECT_EQ(matrixUploads[3].value.m[12], 10.0f);
    // Light, eye and up; u_eyeDir is the caller's to set.
    EXPECT_EQ(fake->callsStartingWith("glUniform3f").size(), 3u);

    fake->clearCalls();
    b.setCamera(info, model, normal);
    // The same camera and matrices again produce no GL calls, because the binding skips unchanged
    // values.
    EXPECT_EQ(fake->callsStartingWith("glUniform"), Calls{});

    matrixUploads.clear();
    // Without matrices, all four uploads happen again: u_viewProj gets viewProj alone, and the
    // normal and model slots get the identity. k % 5 == 0 picks indices 0, 5, 10 and 15, the
    // diagonal.
    b.setCamera(info);
    ASSERT_EQ(matrixUploads.size(), 4u);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(matrixUploads[0].value.m[k], info.viewProj().m[k]);
        EXPECT_EQ(matrixUploads[2].value.m[k], k % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(matrixUploads[3].value.m[k], k % 5 == 0 ? 1.0f : 0.0f);
    }
}

TEST_F(BindingTest, ConstructorsAskTheContextForTheirStages) {
    // With no answer, each constructor below receives a null program.
    context->answer.reset();
    StandardProgramBinding byName(&system, context, "mesh");
    StandardProgramBinding twoFiles(&system, context, "planet_classic", "planet_classic_normals");
    StandardProgramBinding four(&system, context, "t", "t", "t", "t_frag");
    PlanetTessProgramBinding planetTwo(&system, context, "planet_classic", "planet_classic_normals");
    PlanetTessProgramBinding planetFive(&system, context, "planet", "planet", "planet", "planet", "planet_normals");
    TerrainTessProgramBinding terrain(&system, context, "terrain_tess");
    // The two-name forms append ".vert" and ".frag" and pass an empty extra part; the longer forms
    // pass their names unchanged. TerrainTess and the single-name Standard form ask by name.
    EXPECT_EQ(context->requests,
              (std::vector<std::string>{"name mesh", "[planet_classic.vert][planet_classic_normals.frag][]",
                                        "[t][t][t][t_frag][]", "[planet_classic.vert][planet_classic_normals.frag][]",
                                        "[planet][planet][planet][planet][planet_normals][]", "name terrain_tess"}));
    // Without a program every slot is absent and use does nothing.
    EXPECT_FALSE(byName.u_viewProj.isValid());
    EXPECT_EQ(byName.a_vertex.location(), -1);
    fake->clearCalls();
    byName.use();
    terrain.use();
    planetFive.use();
    // use on a binding without a program makes no GL call.
    EXPECT_EQ(fake->calls, Calls{});
}

TEST_F(BindingTest, TerrainAndPlanetSlotsFollowTheProgram) {
    programWith({{"u_viewProj", 1}, {"u_samplerNoise3d", 2}, {"u_frustumPlanes", 3}}, {{"a_vertex", 0}});
    TerrainTessProgramBinding terrain(&system, context, "terrain_tess");
    EXPECT_TRUE(terrain.u_viewProj.isValid());
    EXPECT_TRUE(terrain.u_samplerNoise3d.isValid());
    EXPECT_TRUE(terrain.u_frustumPlanes.isValid());
    EXPECT_FALSE(terrain.u_samplerShadowCube.isValid());
    EXPECT_EQ(terrain.a_vertex.location(), 0);

    // With u_frustumPlanes declared, the six single-plane slots stay empty.
    PlanetTessProgramBinding whole(&system, context, "planet");
    EXPECT_TRUE(whole.u_frustumPlanes.isValid());
    EXPECT_FALSE(whole.u_frustumPlaneNear.isValid() || whole.u_frustumPlaneFar.isValid() ||
                 whole.u_frustumPlaneLeft.isValid() || whole.u_frustumPlaneRight.isValid() ||
                 whole.u_frustumPlaneTop.isValid() || whole.u_frustumPlaneBottom.isValid());

    // This replaces both the scripted locations and the answer, so only "single" sees these two
    // plane uniforms.
    programWith({{"u_frustumPlaneNear", 1}, {"u_frustumPlaneBottom", 2}}, {});
    PlanetTessProgramBinding single(&system, context, "planet");
    EXPECT_FALSE(single.u_frustumPlanes.isValid());
    EXPECT_TRUE(single.u_frustumPlaneNear.isValid() && single.u_frustumPlaneBottom.isValid());
    EXPECT_FALSE(single.u_frustumPlaneFar.isValid());
}

}  // namespace
