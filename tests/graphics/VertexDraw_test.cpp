// The scene objects' one draw sequence on the recording fake GL: the layout
// goes into a new vertex-array object once and is skipped by every later
// draw, is described on every draw without vertex-array objects, and each
// kind of draw (elements, arrays, instanced, patches) issues its call and
// counts what it drew.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "graphics/VertexDraw.h"

namespace {

using kvtest::FakeGL;
using kvtest::glCall;
typedef std::vector<std::string> Calls;

class VertexDrawTest : public ::testing::Test {
protected:
    void SetUp() override { fake = &FakeGL::install(); }
    void TearDown() override {
        context.reset();
        gl.reset();
    }

    GLStateImpl& makeContext(const char* version) {
        fake->version = version;
        context.reset(new GLStateImpl(true));
        context->enableLog();
        // The first record sets every switch; the draws below then issue
        // only their buffers, attributes and draw calls.
        context->applyState(GLPipelineState());
        fake->clearCalls();
        return *context;
    }

    // The buffer, attribute, vertex-array, depth-mask, patch and draw calls
    // made by f, in order.
    template <class F>
    Calls drawCallsOf(F f) {
        fake->clearCalls();
        f();
        Calls out;
        for (const std::string& c : fake->calls)
            for (const char* prefix :
                 {"glBindBuffer", "glEnableVertexAttribArray", "glVertexAttrib", "glBindVertexArray",
                  "glGenVertexArrays", "glDepthMask", "glPatchParameteri", "glDraw"})
                if (c.rfind(prefix, 0) == 0) out.push_back(c);
        fake->clearCalls();
        return out;
    }

    FakeGL* fake = nullptr;
    std::unique_ptr<GLStateImpl> context;
};

const ShaderAttribute kVertex("a_vertex", 0), kTexCoord("a_texCoord", 1), kMissing("a_missing", -1),
    kMatrix("a_matrix", 2);

std::string pointer(int location, int size, int stride, uintptr_t offset) {
    return glCall("glVertexAttribPointer", location, size, GL_FLOAT, 0, stride, (const void*)offset);
}

// Two textured quads' worth of indices from a 20-byte vertex: the first
// draw fills a new object with both buffers and both attributes (the one
// the program lacks and the null one are skipped); the second only draws.
TEST_F(VertexDrawTest, LayoutGoesIntoANewVertexArrayOnceAndLaterDrawsOnlyDraw) {
    GLStateImpl& ctx = makeContext("4.1 fake");
    fake->nextName = 40;
    GLVertexArray vertexArray;
    auto draw = [&] {
        GLPipelineState state;
        VertexDraw(3, 4, 20)
            .attribute(kVertex, 3, 0)
            .attribute(kMissing, 2, 12)
            .attribute(nullptr, 1, 16)
            .attribute(&kTexCoord, 2, 12)
            .elements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, 24)
            .draw(&ctx, vertexArray, state, "Quads");
    };
    const std::string drawCall = glCall("glDrawElements", GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, (const void*)24);
    EXPECT_EQ(drawCallsOf(draw),
              (Calls{glCall("glGenVertexArrays", 1), glCall("glBindVertexArray", 40),
                     glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
                     glCall("glEnableVertexAttribArray", 0), pointer(0, 3, 20, 0),
                     glCall("glEnableVertexAttribArray", 1), pointer(1, 2, 20, 12), drawCall}));
    EXPECT_EQ(drawCallsOf(draw), (Calls{drawCall}));
    EXPECT_EQ(ctx.primitiveCount(), 8);
    EXPECT_EQ(ctx.drawCallCount(), 2);
}

// Without vertex-array objects every draw describes its layout to the
// default object, where the context issues only what differs from the last.
TEST_F(VertexDrawTest, WithoutVertexArraysEveryDrawDescribesItsLayout) {
    fake->extensions = {};
    GLStateImpl& ctx = makeContext("2.1 fake");
    ASSERT_FALSE(ctx.capabilities().vertexArrayObjects);
    GLVertexArray vertexArray;
    auto draw = [&](GLuint buffer) {
        GLPipelineState state;
        VertexDraw(buffer, 0, 16)
            .attribute(kVertex, 3, 0)
            .arrays(GL_POINTS, 2, 5)
            .draw(&ctx, vertexArray, state, "Points");
    };
    const std::string drawCall = glCall("glDrawArrays", GL_POINTS, 2, 5);
    EXPECT_EQ(drawCallsOf([&] { draw(7); }),
              (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, 7), glCall("glEnableVertexAttribArray", 0),
                     pointer(0, 3, 16, 0), drawCall}));
    EXPECT_EQ(drawCallsOf([&] { draw(7); }), (Calls{drawCall}));
    EXPECT_EQ(drawCallsOf([&] { draw(8); }),
              (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, 8), pointer(0, 3, 16, 0), drawCall}));
    EXPECT_EQ(vertexArray.vao, 0u);
}

// A draw that keeps no vertex array of its own describes its layout to the
// context's default object on every draw, also where vertex-array objects
// exist: none is made or bound, and the context issues only what differs.
TEST_F(VertexDrawTest, ADrawWithoutAVertexArrayOfItsOwnUsesTheDefaultObject) {
    GLStateImpl& ctx = makeContext("4.1 fake");
    ASSERT_TRUE(ctx.capabilities().vertexArrayObjects);
    auto draw = [&](GLuint buffer) {
        GLPipelineState state;
        VertexDraw(buffer, 4, 20)
            .attribute(kVertex, 3, 0)
            .elements(GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT)
            .draw(&ctx, state, "Quads");
    };
    const std::string drawCall = glCall("glDrawElements", GL_TRIANGLE_STRIP, 4, GL_UNSIGNED_SHORT, (const void*)0);
    EXPECT_EQ(drawCallsOf([&] { draw(7); }),
              (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, 7), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
                     glCall("glEnableVertexAttribArray", 0), pointer(0, 3, 20, 0), drawCall}));
    EXPECT_EQ(drawCallsOf([&] { draw(7); }), (Calls{drawCall}));
    EXPECT_EQ(drawCallsOf([&] { draw(8); }),
              (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, 8), pointer(0, 3, 20, 0), drawCall}));
    EXPECT_EQ(ctx.drawCallCount(), 3);
}

// What each kind of draw issues after the layout, and what it counts.
TEST_F(VertexDrawTest, EachKindOfDrawIssuesItsCallAndCountsWhatItDrew) {
    struct Case {
        const char* name;
        VertexDraw draw;
        const char* countedAs;
        Calls expected;  // the calls after the object is filled
        int primitives;
        int drawCalls;
    };
    const Case cases[] = {
        {"instanced matrices from a second buffer",
         VertexDraw(3, 4, 12)
             .attribute(kVertex, 3, 0)
             .perInstance(5, 128, 1)
             .attribute(kMatrix, 16, 0)
             .elements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT)
             .instanced(10),
         "Instances",
         {glCall("glBindBuffer", GL_ARRAY_BUFFER, 5), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
          glCall("glEnableVertexAttribArray", 0), glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), pointer(0, 3, 12, 0),
          glCall("glEnableVertexAttribArray", 2), glCall("glBindBuffer", GL_ARRAY_BUFFER, 5), pointer(2, 4, 128, 0),
          glCall("glVertexAttribDivisor", 2, 1), glCall("glEnableVertexAttribArray", 3), pointer(3, 4, 128, 16),
          glCall("glVertexAttribDivisor", 3, 1), glCall("glEnableVertexAttribArray", 4), pointer(4, 4, 128, 32),
          glCall("glVertexAttribDivisor", 4, 1), glCall("glEnableVertexAttribArray", 5), pointer(5, 4, 128, 48),
          glCall("glVertexAttribDivisor", 5, 1),
          glCall("glDrawElementsInstanced", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, (const void*)0, 10)},
         20,
         1},
        {"no instances draw none, still instanced",
         VertexDraw(3, 4, 12).attribute(kVertex, 3, 0).elements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT).instanced(0),
         "Instances",
         {glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
          glCall("glEnableVertexAttribArray", 0), pointer(0, 3, 12, 0),
          glCall("glDrawElementsInstanced", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, (const void*)0, 0)},
         0,
         1},
        {"triangle patches",
         VertexDraw(3, 4, 12).attribute(kVertex, 3, 0).elements(GL_PATCHES, 9, GL_UNSIGNED_INT),
         "Patches",
         {glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
          glCall("glEnableVertexAttribArray", 0), pointer(0, 3, 12, 0),
          glCall("glPatchParameteri", GL_PATCH_VERTICES, 3),
          glCall("glDrawElements", GL_PATCHES, 9, GL_UNSIGNED_INT, (const void*)0)},
         9,
         1},
        {"a call after the state, uncounted",
         VertexDraw(3, 0, 16).attribute(kVertex, 3, 0).arrays(GL_POINTS, 0, 4).afterState([] {
             gl.DepthMask(GL_FALSE);
         }),
         nullptr,
         {glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
          glCall("glEnableVertexAttribArray", 0), pointer(0, 3, 16, 0), glCall("glDepthMask", GL_FALSE),
          glCall("glDrawArrays", GL_POINTS, 0, 4)},
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLStateImpl& ctx = makeContext("4.1 fake");
        fake->nextName = 40;
        GLVertexArray vertexArray;
        GLPipelineState state;
        Calls calls = drawCallsOf([&] { c.draw.draw(&ctx, vertexArray, state, c.countedAs); });
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], glCall("glGenVertexArrays", 1));
        EXPECT_EQ(calls[1], glCall("glBindVertexArray", 40));
        EXPECT_EQ(Calls(calls.begin() + 2, calls.end()), c.expected);
        EXPECT_EQ(ctx.primitiveCount(), c.primitives);
        EXPECT_EQ(ctx.drawCallCount(), c.drawCalls);
    }
}

TEST_F(VertexDrawTest, NothingHappensWithoutAContext) {
    makeContext("4.1 fake");
    GLVertexArray vertexArray;
    GLPipelineState state;
    EXPECT_EQ(drawCallsOf([&] {
                  VertexDraw(3, 4, 12)
                      .attribute(kVertex, 3, 0)
                      .arrays(GL_POINTS, 0, 1)
                      .draw(nullptr, vertexArray, state, "None");
              }),
              Calls());
    EXPECT_EQ(vertexArray.vao, 0u);
}

}  // namespace
