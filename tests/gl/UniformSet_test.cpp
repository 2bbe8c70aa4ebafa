// The name-keyed uniform set on the scripted recording GL: which names are
// kept, which values reach GL and how attributes are found.
#include "gl/UniformSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeGL.h"
#include "FakeGLContextFixture.h"
#include "ScriptedGL.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"

namespace {

using kvtest::FakeGL;
using kvtest::glCall;
typedef std::vector<std::string> Calls;

// The fixture loads the scripted GL with uniform and attribute locations before the base fixture's
// SetUp runs. Names missing from these tables, such as u_color and a_normal, stand for names the
// linked program lacks.
class UniformSetTest : public kvtest::FakeGLContextFixture {
protected:
    void SetUp() override {
        fake = &kvtest::ScriptedGL::install();
        kvtest::ScriptedGL& s = kvtest::ScriptedGL::instance();
        s.uniformLocations = {{"u_transform", 1}, {"u_sampler", 2}, {"u_alpha", 3}};
        s.attributeLocations = {{"a_vertex", 0}, {"a_texcoord", 1}};
        kvtest::FakeGLContextFixture::SetUp();
        // Shader sources for "flat" are added under the "ui" package. There are no files for
        // "missing", so the last test gets a null program.
        system.pushPackage("ui");
        system.add("shaders/flat.vert", "void main() {}");
        system.add("shaders/flat.frag", "void main() {}");
    }
    // Only glUniform* calls are kept, so attribute and program calls in the recording never reach
    // the comparisons.
    Calls uniformCalls() { return fake->callsStartingWith("glUniform"); }

    FakeGL* fake = nullptr;
};

// The true or false second argument does not decide what is kept. u_color and a_normal are dropped
// even with true, because the scripted GL gives them no location.
TEST_F(UniformSetTest, KeepsOnlyTheNamesTheProgramHas) {
    UniformSet set(&system, context.get(), "flat");
    ASSERT_FALSE(set.program.isNull());
    set.addMat4UniformByName("u_transform", false)
        .addIntUniformByName("u_sampler", false)
        .addVec4UniformByName("u_color", true)
        .addFloatUniformByName("u_alpha", true)
        .addAttributeByName("a_vertex", false)
        .addTexCoordAttributeByName("a_texcoord", false)
        .addAttributeByName("a_normal", true);
    EXPECT_EQ(set.mat4Uniforms.size(), 1u);
    EXPECT_EQ(set.intUniforms.size(), 1u);
    EXPECT_EQ(set.vec4Uniforms.size(), 0u);
    EXPECT_EQ(set.floatUniforms.size(), 1u);
    // addAttributeByName fills the three-component map and addTexCoordAttributeByName fills the
    // two-component map, so each map holds one entry here.
    EXPECT_EQ(set.attributes3.size(), 1u);
    EXPECT_EQ(set.attributes2.size(), 1u);

    set.use();
    // The calls made by use() are cleared first, so the comparison sees only what setUniform
    // sends, and u_color sends nothing.
    fake->clearCalls();
    Vec4f red(1, 0, 0, 1);
    set.setUniform("u_color", red);
    EXPECT_EQ(uniformCalls(), Calls{});
}

// A value whose type has no uniform of that name is ignored without a GL call. Repeating 0.5f for
// u_alpha sends one call, so only two calls remain: glUniform1f at location 3 and glUniform1i at
// location 2.
TEST_F(UniformSetTest, TheValuesTypeChoosesTheMapAndEqualValuesAreSentOnce) {
    UniformSet set(&system, context.get(), "flat");
    set.addFloatUniformByName("u_alpha", false).addIntUniformByName("u_sampler", false);
    set.use();
    fake->clearCalls();
    set.setUniform("u_alpha", 1);       // an int: u_alpha is only a float uniform
    set.setUniform("u_sampler", 0.5f);  // a float: u_sampler is only an int uniform
    set.setUniform("u_alpha", 0.5f);
    set.setUniform("u_alpha", 0.5f);
    set.setUniform("u_sampler", 3);
    EXPECT_EQ(uniformCalls(), (Calls{glCall("glUniform1f", 3, 0.5f), glCall("glUniform1i", 2, 3)}));
}

// Adding a second handle under the same name replaces the first. The first handle's use count
// drops back to 1, which shows the set no longer holds a reference to it.
TEST_F(UniformSetTest, DirectRegistrationReplacesTheHandleUnderTheName) {
    UniformSet set(&system, context.get(), "flat");
    RefPtr<Uniform<Vec3f>> first(new Uniform<Vec3f>()), second(new Uniform<Vec3f>());
    set.addUniform("u_tint", first);
    set.addUniform("u_tint", second);
    EXPECT_EQ(set.vec3Uniforms.size(), 1u);
    EXPECT_EQ(set.vec3Uniforms.get("u_tint"), second);
    EXPECT_EQ(first.useCount(), 1);
}

// a_vertex registered as a tex coord lands in the two-component map at location 0, so the
// three-component lookup does not find it.
TEST_F(UniformSetTest, AttributesAreFoundInTheMapOfTheirComponentCount) {
    UniformSet set(&system, context.get(), "flat");
    set.addTexCoordAttributeByName("a_vertex", false);
    ShaderAttribute* flat = set.findTexCoordAttribute("a_vertex");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->location(), 0);
    EXPECT_EQ(set.findAttribute("a_vertex"), nullptr);

    set.addAttributeByName("a_vertex", false);
    RefPtr<Attribute<Vec3f>> out;
    EXPECT_EQ(set.getAttribute("a_vertex", out), 0);
    EXPECT_FALSE(out.isNull());
    // getAttribute returns 0 both for a name it finds and for one it misses; only the null state
    // of out tells the two cases apart.
    EXPECT_EQ(set.getAttribute("a_missing", out), 0);
    EXPECT_TRUE(out.isNull());
}

// The error logged for the failed program build is captured and not checked. With no program,
// additions are dropped, and use and setUniform send no GL call of any kind: the whole call list
// stays empty.
TEST_F(UniformSetTest, WithoutAProgramEverythingIsEmptyAndHarmless) {
    kvtest::StderrCapture capture;
    UniformSet set(&system, context.get(), "missing");
    capture.text();
    EXPECT_TRUE(set.program.isNull());
    set.addMat4UniformByName("u_transform", false).addAttributeByName("a_vertex", false);
    EXPECT_EQ(set.mat4Uniforms.size(), 0u);
    EXPECT_EQ(set.attributes3.size(), 0u);
    fake->clearCalls();
    set.use();
    Mat4f m;
    m.identity();
    set.setUniform("u_transform", m);
    EXPECT_EQ(fake->calls, Calls{});
}

}  // namespace
