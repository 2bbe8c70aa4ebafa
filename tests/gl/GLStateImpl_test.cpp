/*
 * Tests GLStateImpl, which remembers what it has applied to GL and issues only the calls needed to
 * turn that into the GLPipelineState passed to applyState. Buffer, texture and vertex-array
 * bindings are kept in records that skip repeated binds, are forgotten when an object is deleted
 * or a vertex array changes, and need the cache switched on. GLVertexArray objects are prepared
 * once, reused by later draws, and the context waits to bind the default vertex array again until
 * something needs it. The fake records each GL call as a string, and the version string decides
 * the features. Draw statistics and the command log are checked last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "gl/GLBuffer.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/Texture.h"

namespace {

using kvtest::FakeGL;
using kvtest::glCall;
// Call strings as built by glCall, compared in order, so both the order and the arguments of
// issued calls matter.
typedef std::vector<std::string> Calls;

// A context on the fake: 4.1 core unless the test scripts another version.
class StateTest : public ::testing::Test {
protected:
    void SetUp() override { fake = &FakeGL::install(); }

    // The version is set before the context is built so that the constructor sees it; the calls
    // made while building are cleared so that no test counts them.
    GLStateImpl& makeContext(const char* version = "4.1 fake") {
        fake->version = version;
        // true switches on the binding records; a context built with false keeps none, as
        // RecordsNeedTheCacheAndKeepOnlyThirtyTwoUnits shows.
        context.reset(new GLStateImpl(true));
        fake->clearCalls();
        return *context;
    }

    // The calls made by f.
    template <class F>
    Calls callsOf(F f) {
        // Clearing on both sides keeps setup calls out of the result and keeps f's calls out of
        // the next capture.
        fake->clearCalls();
        f();
        Calls out = fake->calls;
        fake->clearCalls();
        return out;
    }

    FakeGL* fake = nullptr;
    std::unique_ptr<GLStateImpl> context;
};

TEST_F(StateTest, FirstDefaultRecordSetsEverySwitchThatHasNoFreshValue) {
    struct Case {
        const char* version;
        Calls expected;
    };
    // 2.1 also turns on point sprites, while ES issues no program-point-size enable at all; every
    // other listed call is the same for all three versions.
    const Case cases[] = {
        {"4.1 fake",
         {glCall("glEnable", GL_DEPTH_TEST), glCall("glDisable", GL_STENCIL_TEST), glCall("glDisable", GL_BLEND),
          glCall("glDisable", GL_POLYGON_OFFSET_FILL), glCall("glEnable", GL_CULL_FACE), glCall("glFrontFace", GL_CCW),
          glCall("glDepthMask", GL_TRUE), glCall("glLineWidth", 1.0f), glCall("glEnable", GL_PROGRAM_POINT_SIZE)}},
        {"2.1 fake",
         {glCall("glEnable", GL_DEPTH_TEST), glCall("glDisable", GL_STENCIL_TEST), glCall("glDisable", GL_BLEND),
          glCall("glDisable", GL_POLYGON_OFFSET_FILL), glCall("glEnable", GL_CULL_FACE), glCall("glFrontFace", GL_CCW),
          glCall("glDepthMask", GL_TRUE), glCall("glLineWidth", 1.0f), glCall("glEnable", GL_POINT_SPRITE),
          glCall("glEnable", GL_PROGRAM_POINT_SIZE)}},
        {"OpenGL ES 3.0 fake",
         {glCall("glEnable", GL_DEPTH_TEST), glCall("glDisable", GL_STENCIL_TEST), glCall("glDisable", GL_BLEND),
          glCall("glDisable", GL_POLYGON_OFFSET_FILL), glCall("glEnable", GL_CULL_FACE), glCall("glFrontFace", GL_CCW),
          glCall("glDepthMask", GL_TRUE), glCall("glLineWidth", 1.0f)}},
    };
    for (const Case& c : cases) {
        GLStateImpl& ctx = makeContext(c.version);
        GLPipelineState s;
        // The first apply issues only the switches listed; depth func, blend factors, color mask
        // and stencil values are absent because the default record asks for what a fresh context
        // already has.
        EXPECT_EQ(callsOf([&] { ctx.applyState(s); }), c.expected) << c.version;
        // The same values a second time issue nothing: the cache now matches.
        EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState()); }), Calls()) << c.version;
    }
}

TEST_F(StateTest, OnlyChangedFieldsAreIssued) {
    GLStateImpl& ctx = makeContext();
    // Brings the cache to the default record, so only the fields changed below can produce calls.
    ctx.applyState(GLPipelineState());
    GLPipelineState s;
    s.setDepthTest(false).setDepthFunc(GL_LEQUAL).setCullFace(false);
    s.colorMask[3] = false;
    s.setBlendColor(0.5f, 0, 0, 1);
    s.stencilRef = 3;
    s.stencilDepthPass = GL_REPLACE;
    s.stencilWriteMask = 0xff;
    s.lineWidth = 2.0f;
    // Changing only the stencil ref still issues glStencilFunc with the unchanged func GL_ALWAYS
    // and mask ~0u, since the three go out in one call; the same holds for glStencilOp.
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }),
              (Calls{glCall("glDisable", GL_DEPTH_TEST), glCall("glDisable", GL_CULL_FACE),
                     glCall("glDepthFunc", GL_LEQUAL), glCall("glLineWidth", 2.0f), glCall("glColorMask", 1, 1, 1, 0),
                     glCall("glBlendColor", 0.5f, 0.0f, 0.0f, 1.0f), glCall("glStencilFunc", GL_ALWAYS, 3, ~0u),
                     glCall("glStencilOp", GL_KEEP, GL_KEEP, GL_REPLACE), glCall("glStencilMask", 0xffu)}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }), Calls());
}

TEST_F(StateTest, LeaveAsIsSwitchesAndNaNLineWidth) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    GLPipelineState s;
    s.depthTest = -1;
    s.blend = -1;
    s.frontFace = -1;
    s.lineWidth = std::nanf("");
    // -1 leaves the switch alone; a NaN width never equals what was applied.
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }), (Calls{glCall("glLineWidth", std::nanf(""))}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }), (Calls{glCall("glLineWidth", std::nanf(""))}));
}

TEST_F(StateTest, BlendFactorsOfZeroKeepTheAppliedOnes) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState().setBlendFunc(GL_ONE, GL_ONE));
    // Blend is already on from the first record, so only the factors change.
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState().setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)); }),
              (Calls{glCall("glBlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)}));
    // setBlend(true) leaves both factors at 0, which means keep the applied ones: nothing is
    // issued.
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState().setBlend(true)); }), Calls());
    // A source of 0 keeps the applied GL_SRC_ALPHA and sends it with the new GL_ONE; on the next
    // line a destination of 0 keeps GL_ONE.
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState().setBlendFunc(0, GL_ONE)); }),
              (Calls{glCall("glBlendFunc", GL_SRC_ALPHA, GL_ONE)}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState().setBlendFunc(GL_DST_COLOR, 0)); }),
              (Calls{glCall("glBlendFunc", GL_DST_COLOR, GL_ONE)}));
}

TEST_F(StateTest, ProgramPointSizeIsSwitchedOnAtEveryChangeAndNeverOff) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState().enableProgramPointSize());
    // The default record asks for 0, yet the change is issued as glEnable, never as glDisable.
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState()); }), (Calls{glCall("glEnable", GL_PROGRAM_POINT_SIZE)}));
}

TEST_F(StateTest, CubeMapReplacesA2DTextureOnItsUnit) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    GLPipelineState flat;
    flat.setTexture(GL_TEXTURE_2D, 5, GL_TEXTURE0);
    EXPECT_EQ(callsOf([&] { ctx.applyState(flat); }),
              (Calls{glCall("glActiveTexture", GL_TEXTURE0), glCall("glBindTexture", GL_TEXTURE_2D, 5)}));
    GLPipelineState cube;
    cube.setTexture(GL_TEXTURE_CUBE_MAP, 6, GL_TEXTURE0);
    // The 2D texture is unbound before the cube map is bound, so the unit ends with a single
    // target bound.
    EXPECT_EQ(callsOf([&] { ctx.applyState(cube); }),
              (Calls{glCall("glBindTexture", GL_TEXTURE_2D, 0), glCall("glBindTexture", GL_TEXTURE_CUBE_MAP, 6)}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(cube); }), Calls());
    EXPECT_EQ(ctx.getTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE0), 6u);
    EXPECT_EQ(ctx.getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0), 0u);
}

TEST_F(StateTest, UnknownTargetUnbindsTheRecordedTargetsAndBindsNothing) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    // Records three targets on unit 1 so that each of them is unbound below.
    ctx.setTextureBinding(GL_TEXTURE_2D, GL_TEXTURE1, 3);
    ctx.setTextureBinding(GL_TEXTURE_CUBE_MAP, GL_TEXTURE1, 4);
    ctx.setTextureBinding(GL_TEXTURE_3D, GL_TEXTURE1, 5);
    GLPipelineState s;
    s.setTexture(GL_TEXTURE_2D_ARRAY, 9, GL_TEXTURE1);
    // GL_TEXTURE_2D_ARRAY is not among the targets these calls use: every recorded target on the
    // unit is unbound, and texture 9 is never bound.
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }),
              (Calls{glCall("glActiveTexture", GL_TEXTURE1), glCall("glBindTexture", GL_TEXTURE_2D, 0),
                     glCall("glBindTexture", GL_TEXTURE_CUBE_MAP, 0), glCall("glBindTexture", GL_TEXTURE_3D, 0)}));
}

TEST_F(StateTest, EmptyUnitIsCleared) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    GLPipelineState s;
    s.setTexture(GL_TEXTURE_2D, 5, GL_TEXTURE1);
    ctx.applyState(s);
    // A slot the record leaves empty is cleared with a bind of 0 on its last target; after that
    // nothing is left to issue.
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState()); }),
              (Calls{glCall("glActiveTexture", GL_TEXTURE1), glCall("glBindTexture", GL_TEXTURE_2D, 0)}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(GLPipelineState()); }), Calls());
}

TEST_F(StateTest, RecordWithoutTextureSlotsForgetsTheAppliedSlotsWithoutGLCalls) {
    GLStateImpl& ctx = makeContext();
    GLPipelineState textured;
    textured.setTexture(GL_TEXTURE_2D, 5, GL_TEXTURE0);
    ctx.applyState(textured);
    GLPipelineState bare;
    // An empty texture list makes the context drop its applied slots without any GL call, while
    // the binding table still holds 5.
    bare.textures.clear();
    EXPECT_EQ(callsOf([&] { ctx.applyState(bare); }), Calls());
    // The binding table still names 5: nothing to issue.
    EXPECT_EQ(callsOf([&] { ctx.applyState(textured); }), Calls());
    // Once the texture is forgotten (deleted), it is bound again.
    ctx.applyState(bare);
    // forgetTexture removes name 5 from the binding table, so the next apply binds it again; unit
    // 0 is still active, so no glActiveTexture is issued.
    ctx.forgetTexture(5);
    EXPECT_EQ(callsOf([&] { ctx.applyState(textured); }), (Calls{glCall("glBindTexture", GL_TEXTURE_2D, 5)}));
}

TEST_F(StateTest, TextureBindsAreLoggedWhileLogging) {
    GLStateImpl& ctx = makeContext();
    ctx.enableLog();
    GLPipelineState s;
    s.setTexture(GL_TEXTURE_2D, 5, GL_TEXTURE0 + 2);
    ctx.applyState(s);
    ASSERT_EQ(ctx.getCommandLog().size(), 1u);
    // A bind is logged with a leading space, the unit index and the texture name, and the log
    // holds only that one line.
    EXPECT_STREQ(ctx.getCommandLog()[0].c_str(), " glBindTexture([unit 2] 5)");
}

TEST_F(StateTest, RecordsNeedTheCacheAndKeepOnlyThirtyTwoUnits) {
    fake->version = "4.1 fake";
    // Without the cache the setters record nothing: bindings and the program read back as 0 and
    // the active texture as GLenum(-1).
    GLStateImpl bare(false);
    bare.setTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0, 4);
    bare.setCurrentProgram(9);
    bare.setActiveTexture(GL_TEXTURE3);
    EXPECT_EQ(bare.getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0), 0u);
    EXPECT_EQ(bare.getCurrentProgram(), 0u);
    EXPECT_EQ(bare.getActiveTexture(), GLenum(-1));

    GLStateImpl& ctx = makeContext();
    // Units 0..31 are recorded; unit 32 and the unit below GL_TEXTURE0 are dropped and read back
    // as 0.
    ctx.setTextureBinding(GL_TEXTURE_3D, GL_TEXTURE0 + 31, 8);
    ctx.setTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0 + 32, 8);
    ctx.setTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0 - 1, 8);
    EXPECT_EQ(ctx.getTextureBinding(GL_TEXTURE_3D, GL_TEXTURE0 + 31), 8u);
    EXPECT_EQ(ctx.getTextureBinding(GL_TEXTURE_2D_ARRAY, GL_TEXTURE0 + 31), 8u);  // shares the "other" column
    EXPECT_EQ(ctx.getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0 + 32), 0u);
    EXPECT_EQ(ctx.getTextureBinding(GL_TEXTURE_2D, GL_TEXTURE0 - 1), 0u);
}

TEST_F(StateTest, BufferBindsAreIssuedOnlyWhenTheRecordDiffers) {
    GLStateImpl& ctx = makeContext();
    // Repeated binds collapse into one call each; setVertexBufferBinding(6) writes only the
    // record, so the bind of 6 after it is skipped.
    EXPECT_EQ(callsOf([&] {
                  ctx.bindIndexBuffer(4);
                  ctx.bindIndexBuffer(4);
                  ctx.bindVertexBuffer(4);
                  ctx.bindVertexBuffer(4);
                  ctx.setVertexBufferBinding(6);
                  ctx.bindVertexBuffer(6);
              }),
              (Calls{glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4), glCall("glBindBuffer", GL_ARRAY_BUFFER, 4)}));
}

TEST_F(StateTest, BindingAVertexArrayForgetsTheElementArrayBinding) {
    GLStateImpl& ctx = makeContext();
    ctx.bindIndexBuffer(4);
    // Binding a vertex array makes the element-array binding of the default object unknown;
    // bindDefaultVAO only marks the default object as wanted.
    ctx.bindVAO(9);
    ctx.bindDefaultVAO();
    // The default object's element binding is not known any more: issued,
    // after the deferred return to the default object.
    EXPECT_EQ(callsOf([&] { ctx.bindIndexBuffer(4); }), (Calls{glCall("glBindVertexArray", ctx.getDefaultVAO()),
                                                               glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4)}));
    EXPECT_EQ(callsOf([&] { ctx.bindIndexBuffer(4); }), Calls());
}

TEST_F(StateTest, BindVAOWithoutVertexArrayObjectsDoesNothing) {
    // Without vertex array objects bindVAO does nothing: the element record survives, and the
    // second index bind is skipped.
    GLStateImpl& ctx = makeContext("2.1 fake");
    ctx.bindIndexBuffer(4);
    EXPECT_EQ(callsOf([&] {
                  ctx.bindVAO(9);
                  ctx.bindIndexBuffer(4);
              }),
              Calls());
    EXPECT_EQ(ctx.getCurrentVAO(), 0u);
}

TEST_F(StateTest, AttributesOnTheDefaultVertexArrayAreAppliedByDifference) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    GLPipelineState s;
    s.setVertexBuffer(3).setIndexBuffer(4);
    s.vertexAttribArray(ShaderAttribute("a_vertex", 0), 3, GL_FLOAT, 12, 0);
    s.vertexAttribArray(ShaderAttribute("a_offset", 1), 2, GL_FLOAT, 8, 24)
        .vertexAttribDivisor(ShaderAttribute("a_offset", 1), 1);
    // Buffers go first, then for each slot the enable, the pointer with normalized as 0 and the
    // offset passed as a pointer, and the divisor when it is set.
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }),
              (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
                     glCall("glEnableVertexAttribArray", 0),
                     glCall("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, (const void*)0),
                     glCall("glEnableVertexAttribArray", 1),
                     glCall("glVertexAttribPointer", 1, 2, GL_FLOAT, 0, 8, (const void*)24),
                     glCall("glVertexAttribDivisor", 1, 1)}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(s); }), Calls());

    // Only the changed slot is issued; dropping the divided one resets its divisor.
    GLPipelineState t;
    t.setVertexBuffer(3).setIndexBuffer(4);
    t.vertexAttribArray(ShaderAttribute("a_vertex", 0), 3, GL_FLOAT, 16, 0);
    // Slot 0 is still enabled, so only its pointer changes for the new stride; slot 1 is gone, so
    // it is disabled and its divisor goes back to 0.
    EXPECT_EQ(callsOf([&] { ctx.applyState(t); }),
              (Calls{glCall("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 16, (const void*)0),
                     glCall("glDisableVertexAttribArray", 1), glCall("glVertexAttribDivisor", 1, 0)}));
}

TEST_F(StateTest, ExtraAppliedSlotsAreDisabled) {
    GLStateImpl& ctx = makeContext();
    GLPipelineState s;
    s.setVertexBuffer(3);
    // Location 17 grows the list beyond the 16 slots, and this record enables slot 17.
    s.vertexAttribArray(ShaderAttribute("a_late", 17), 4, GL_FLOAT, 16, 0);
    ctx.applyState(s);
    GLPipelineState t;  // 16 slots
    t.setVertexBuffer(3);
    // The new record has only 16 slots: the applied slot 17 past its end is disabled, while slot
    // 16 was never enabled and needs no call.
    EXPECT_EQ(callsOf([&] { ctx.applyState(t); }), (Calls{glCall("glDisableVertexAttribArray", 17)}));
    EXPECT_EQ(callsOf([&] { ctx.applyState(t); }), Calls());
}

TEST_F(StateTest, PreparedVertexArraySkipsBuffersAndAttributes) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    GLuint defaultName = ctx.getDefaultVAO();
    GLVertexArray vertexArray;
    // The fake hands out names counting from 40, so the generated object's name is known in
    // advance.
    fake->nextName = 40;

    GLPipelineState first;
    // The first prepare returns false after generating and binding a new object and marking the
    // record with it; the caller must then fill in buffers and attributes.
    Calls prepareCalls = callsOf([&] { EXPECT_FALSE(vertexArray.prepare(first, &ctx)); });
    EXPECT_EQ(prepareCalls, (Calls{glCall("glGenVertexArrays", 1), glCall("glBindVertexArray", 40)}));
    EXPECT_TRUE(first.vertexArraySetup);
    EXPECT_EQ(first.vertexArray, 40u);
    first.setVertexBuffer(3).setIndexBuffer(4);
    first.vertexAttribArray(ShaderAttribute("a_vertex", 0), 3, GL_FLOAT, 12, 0);
    Calls setup = callsOf([&] { ctx.applyState(first); });
    // Guards the slice below; the setup may issue more calls after these four.
    ASSERT_GE(setup.size(), 4u);
    // Both buffers are recorded into the new object unconditionally.
    EXPECT_EQ(Calls(setup.begin(), setup.begin() + 4),
              (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, 3), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
                     glCall("glEnableVertexAttribArray", 0),
                     glCall("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, (const void*)0)}));
    vertexArray.unbind(&ctx);

    // Every later draw reuses it; still bound from the setup, it needs no
    // bind, and the return to the default object waits for a need.
    GLPipelineState later;
    EXPECT_EQ(callsOf([&] {
                  // Later prepares return true, so the record carries no buffers or attributes,
                  // and applying it only adopts object 40 as current.
                  EXPECT_TRUE(vertexArray.prepare(later, &ctx));
                  ctx.applyState(later);
                  EXPECT_EQ(ctx.getCurrentVAO(), 40u);
                  vertexArray.bind(&ctx);
                  vertexArray.unbind(&ctx);
              }),
              Calls());
    // After unbind the context counts the default object as current, yet GL still has 40 bound
    // until something needs the default object.
    EXPECT_EQ(ctx.getCurrentVAO(), defaultName);
    EXPECT_EQ(ctx.boundVAO(), 40u);
}

// Draws that bind their own objects follow each other without a return to
// the default object between them; whatever depends on the default object
// (a draw state without one, an element-array bind, the next frame, a
// deleted object) gets it bound first.
TEST_F(StateTest, ReturnToTheDefaultVertexArrayWaitsForANeed) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    const GLuint d = ctx.getDefaultVAO();
    fake->nextName = 40;
    GLVertexArray a, b;
    // Prepares the object, fills attributes only when prepare asks for them, applies the record,
    // then binds, draws and unbinds.
    auto draw = [&](GLVertexArray& v) {
        GLPipelineState s;
        if (!v.prepare(s, &ctx))
            s.setVertexBuffer(3).vertexAttribArray(ShaderAttribute("a_vertex", 0), 3, GL_FLOAT, 12, 0);
        ctx.applyState(s);
        v.bind(&ctx);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        v.unbind(&ctx);
    };
    // Warm-up draws: a gets name 40 and b gets 41, so the measured sequence only reuses prepared
    // objects.
    draw(a);
    draw(b);
    // Only the vertex-array binds, the draws and the element-array binds.
    const std::string elementBind = "glBindBuffer(" + std::to_string(GL_ELEMENT_ARRAY_BUFFER) + ",";
    auto bindsAndDraws = [&](const std::function<void()>& f) {
        Calls out;
        for (const std::string& c : callsOf(f))
            if (c.rfind("glBindVertexArray", 0) == 0 || c.rfind("glDraw", 0) == 0 || c.rfind(elementBind, 0) == 0)
                out.push_back(c);
        return out;
    };
    const std::string drawCall = glCall("glDrawArrays", GL_TRIANGLES, 0, 3);
    struct Case {
        const char* name;
        std::function<void()> after;  // what follows draws of a, b and b
        Calls expected;               // the calls of the whole sequence
    };
    // The second draw of b needs no bind, since b is still bound; each case's final step forces
    // the default object back, and the element-array bind that follows is issued because binding
    // another object made it unknown.
    const Case cases[] = {
        {"draws only",
         [] {},
         {glCall("glBindVertexArray", 40), drawCall, glCall("glBindVertexArray", 41), drawCall, drawCall}},
        {"a draw on the default object",
         [&] { ctx.applyState(GLPipelineState()); },
         {glCall("glBindVertexArray", 40), drawCall, glCall("glBindVertexArray", 41), drawCall, drawCall,
          glCall("glBindVertexArray", d), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0)}},
        {"an index upload",
         [&] { ctx.bindIndexBuffer(9); },
         {glCall("glBindVertexArray", 40), drawCall, glCall("glBindVertexArray", 41), drawCall, drawCall,
          glCall("glBindVertexArray", d), glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 9)}},
        {"the next frame",
         [&] { ctx.resetFrameStatistics(); },
         {glCall("glBindVertexArray", 40), drawCall, glCall("glBindVertexArray", 41), drawCall, drawCall,
          glCall("glBindVertexArray", d)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts index buffer 0 on the default object so that each case starts from the same
        // bindings; these calls are not captured.
        ctx.bindIndexBuffer(0);  // from the default object
        EXPECT_EQ(bindsAndDraws([&] {
                      draw(a);
                      draw(b);
                      draw(b);
                      c.after();
                  }),
                  c.expected);
        EXPECT_EQ(ctx.getCurrentVAO(), d);
    }

    // Deleted while still bound: the default object is bound before GL would
    // fall back to object 0.
    draw(b);
    // b is still bound from the draw, so the default object is bound before the delete, and GL
    // never falls back to object 0.
    EXPECT_EQ(callsOf([&] { b.release(&ctx); }),
              (Calls{glCall("glBindVertexArray", d), glCall("glDeleteVertexArrays", 1, 41)}));
    EXPECT_EQ(ctx.boundVAO(), d);
}

TEST_F(StateTest, PreparedVertexArrayIsDeletedWithItsOwner) {
    struct Case {
        const char* version;
        const char* extension;
        const char* gen;
        const char* del;
    };
    // On 2.1 the APPLE extension gives vertex arrays through its own entry points.
    const Case cases[] = {
        {"4.1 fake", "", "glGenVertexArrays", "glDeleteVertexArrays"},
        {"2.1 fake", "GL_APPLE_vertex_array_object", "glGenVertexArraysAPPLE", "glDeleteVertexArraysAPPLE"}};
    for (const Case& c : cases) {
        fake->extensions = {c.extension};
        GLStateImpl& ctx = makeContext(c.version);
        fake->nextName = 50;
        // vertexArray is destroyed at the end of the lambda, so deleting its object is the last
        // call captured.
        Calls calls = callsOf([&] {
            GLVertexArray vertexArray;
            GLPipelineState s;
            vertexArray.prepare(s, &ctx);
        });
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), glCall(c.gen, 1)) << c.version;
        EXPECT_EQ(calls.back(), glCall(c.del, 1, 50)) << c.version;
    }
}

TEST_F(StateTest, PrepareWithoutVertexArrayObjectsAlwaysAsksForAttributes) {
    GLStateImpl& ctx = makeContext("2.1 fake");
    GLVertexArray vertexArray;
    for (int i = 0; i < 2; ++i) {
        GLPipelineState s;
        // Without vertex array support, prepare returns false every time, never marks the record
        // and makes no GL call.
        EXPECT_FALSE(vertexArray.prepare(s, &ctx));
        EXPECT_EQ(s.vertexArray, 0u);
        EXPECT_FALSE(s.vertexArraySetup);
    }
    EXPECT_EQ(fake->calls, Calls());
}

TEST_F(StateTest, ReleaseDeletesAtOnce) {
    GLStateImpl& ctx = makeContext();
    fake->nextName = 60;
    GLVertexArray vertexArray;
    GLPipelineState s;
    vertexArray.prepare(s, &ctx);
    // release deletes the object at once and sets vao back to 0.
    EXPECT_EQ(callsOf([&] { vertexArray.release(&ctx); }), (Calls{glCall("glDeleteVertexArrays", 1, 60)}));
    EXPECT_EQ(vertexArray.vao, 0u);
}

// GL unbinds a deleted object and hands its name out again: the object that
// gets the name next must be bound for real, not taken for the one bound.
TEST_F(StateTest, ObjectGivenADeletedNameIsBoundForReal) {
    const GLuint reused = 70;
    const ShaderAttribute position("a_vertex", 0);
    struct Case {
        const char* name;
        // Binds an object named reused, or the state that uses it.
        std::function<void(GLStateImpl&)> use;
        // Makes the object named reused and returns its deleter.
        std::function<std::function<void()>()> make;
        Calls expected;
    };
    auto buffer = []() -> std::function<void()> {
        auto* b = new GLBuffer();
        b->create();
        return [b] { delete b; };
    };
    GLPipelineState attributes;
    attributes.setVertexBuffer(reused).vertexAttribArray(position, 3, GL_FLOAT, 12, 0);
    GLPipelineState textured;
    textured.setTexture(GL_TEXTURE_2D, reused, GL_TEXTURE0);
    const Case cases[] = {
        {"vertex buffer",
         [&](GLStateImpl& c) { c.bindVertexBuffer(reused); },
         buffer,
         {glCall("glBindBuffer", GL_ARRAY_BUFFER, reused)}},
        {"index buffer",
         [&](GLStateImpl& c) { c.bindIndexBuffer(reused); },
         buffer,
         {glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, reused)}},
        {"attribute buffer",
         [&](GLStateImpl& c) { c.applyState(attributes); },
         buffer,
         {glCall("glBindBuffer", GL_ARRAY_BUFFER, reused),
          glCall("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 12, (const void*)0)}},
        {"texture",
         [&](GLStateImpl& c) { c.applyState(textured); },
         [&]() -> std::function<void()> {
             // A new Texture takes the next name from the fake, here the reused one.
             auto* t = new Texture(context.get(), GL_TEXTURE_2D);
             return [t] { delete t; };
         },
         {glCall("glBindTexture", GL_TEXTURE_2D, reused)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GLStateImpl& ctx = makeContext();
        ctx.applyState(GLPipelineState());
        fake->nextName = reused;
        std::function<void()> dropFirst = c.make();
        c.use(ctx);
        // The record skips an object it believes is bound.
        EXPECT_EQ(callsOf([&] { c.use(ctx); }), Calls()) << "the record skips a bound object";
        // Deleting the first object must clear every record entry naming 70, or the object that
        // gets the name next would be skipped as already bound.
        dropFirst();
        fake->nextName = reused;
        std::function<void()> dropSecond = c.make();
        // In the attribute case slot 0 is still enabled, so only the buffer bind and the pointer
        // are issued.
        EXPECT_EQ(callsOf([&] { c.use(ctx); }), c.expected);
        dropSecond();
    }
}

TEST_F(StateTest, DeletedVertexArrayLeavesTheRecord) {
    GLStateImpl& ctx = makeContext();
    ctx.applyState(GLPipelineState());
    GLuint defaultName = ctx.getDefaultVAO();
    fake->nextName = 90;
    GLVertexArray vertexArray;
    GLPipelineState s;
    vertexArray.prepare(s, &ctx);
    ctx.applyState(s);
    ASSERT_EQ(ctx.getCurrentVAO(), 90u);
    // Deleted while bound: GL falls back to object 0.
    vertexArray.release(&ctx);
    EXPECT_EQ(ctx.getCurrentVAO(), 0u);
    EXPECT_EQ(ctx.getIndexBufferBinding(), GLuint(GLStateImpl::UnknownBinding));
    Calls next = callsOf([&] { ctx.applyState(GLPipelineState()); });
    ASSERT_FALSE(next.empty());
    // The next apply binds the default object first, before any other call.
    EXPECT_EQ(next.front(), glCall("glBindVertexArray", defaultName));
}

// Draw statistics and the command log.

TEST_F(StateTest, CountDrawCountsPrimitivesByMode) {
    struct Case {
        GLenum mode;
        int count;
        int primitives;
    };
    // Triangles count count / 3 rounded down (7 gives 2), strips count count - 2 but never below
    // zero (1 gives 0, 5 gives 3), and points, lines and fans count one per index here.
    const Case cases[] = {{GL_TRIANGLES, 7, 2}, {GL_TRIANGLE_STRIP, 1, 0}, {GL_TRIANGLE_STRIP, 5, 3},
                          {GL_POINTS, 5, 5},    {GL_LINES, 4, 4},          {GL_TRIANGLE_FAN, 6, 6}};
    for (const Case& c : cases) {
        GLStateImpl& ctx = makeContext();
        ctx.enableLog();
        ctx.countDraw(c.mode, c.count, "Test");
        EXPECT_EQ(ctx.primitiveCount(), c.primitives) << c.mode << " " << c.count;
        EXPECT_EQ(ctx.drawCallCount(), 1);
    }
}

TEST_F(StateTest, DrawCallsCountOnlyWhileLogging) {
    GLStateImpl& ctx = makeContext();
    // Without logging the draw call is not counted, but its primitives are: 9 / 3 = 3.
    ctx.countDraw(GL_TRIANGLES, 9, "Loading");
    EXPECT_EQ(ctx.drawCallCount(), 0);
    EXPECT_EQ(ctx.primitiveCount(), 3);
}

TEST_F(StateTest, LogPutsASummaryOfPendingDrawsBeforeTheLine) {
    GLStateImpl& ctx = makeContext();
    // Lines logged before enableLog are dropped.
    ctx.log("dropped");
    EXPECT_TRUE(ctx.getCommandLog().empty());
    ctx.enableLog();
    ctx.log("first");
    ctx.countDraw(GL_TRIANGLES, 6, "A");
    ctx.countDraw(GL_TRIANGLES, 3, "B");
    ctx.countDraw(GL_POINTS, 4, "C");
    ctx.log("second");
    ctx.log("third");
    std::vector<std::string> lines;
    for (const String& l : ctx.getCommandLog()) lines.push_back(l.c_str());
    // The three draws are summed into one line before "second": calls 3, primitives 2 + 1 + 4 = 7,
    // indices 6 + 3 + 4 = 13; "third" follows no draws and gets no summary.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "  draw [calls 3] [prims 7] [indices 13]", "second", "third"}));
    EXPECT_EQ(ctx.drawCallCount(), 3);
    EXPECT_EQ(ctx.primitiveCount(), 7);
}

// Each frame writes its lines over the last frame's, in their buffers.
TEST_F(StateTest, LogLinesReuseTheLastFramesSlots) {
    GLStateImpl& ctx = makeContext();
    // The first text is long enough to leave the string's inline storage, so reuse is checked for
    // heap buffers as well as inline ones.
    const char* texts[2] = {"a line long enough to leave the inline buffer, %d", "short %d"};
    std::vector<const char*> buffers;
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        ctx.resetFrameStatistics();
        ctx.enableLog();
        ctx.logFormat(texts[0], frame);
        ctx.countDraw(GL_TRIANGLES, 3, "A");
        ctx.log(String::format(texts[1], frame));
        const Vector<String>& log = ctx.getCommandLog();
        ASSERT_EQ(log.size(), 3u);
        EXPECT_EQ(log[0], String::format(texts[0], frame));
        EXPECT_EQ(log[1], "  draw [calls 1] [prims 1] [indices 3]");
        EXPECT_EQ(log[2], String::format(texts[1], frame));
        if (frame == 0)
            for (const String& l : log) buffers.push_back(l.c_str());
        // Every line, the draw summary included, reuses the storage it had in frame 0.
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(log[i].c_str(), buffers[i]) << "line " << i;
    }
}

TEST_F(StateTest, DrawsAfterTheLastLogLineCarryIntoTheNextFrame) {
    GLStateImpl& ctx = makeContext();
    ctx.enableLog();
    ctx.countDraw(GL_TRIANGLES, 3, "A");
    ctx.log("bind");
    ctx.countDraw(GL_TRIANGLES, 6, "B");
    // The frame reset turns logging off and empties the log; draw B came after the last line, so
    // its call, 2 primitives and 6 indices carry over.
    ctx.resetFrameStatistics();
    EXPECT_FALSE(ctx.isLogging());
    EXPECT_TRUE(ctx.getCommandLog().empty());
    EXPECT_EQ(ctx.drawCallCount(), 1);
    EXPECT_EQ(ctx.primitiveCount(), 2);
    ctx.enableLog();
    ctx.log("next");
    // The carried draws become the first line of the next frame's log.
    EXPECT_STREQ(ctx.getCommandLog()[0].c_str(), "  draw [calls 1] [prims 2] [indices 6]");
}

TEST_F(StateTest, PerNameStatisticsOnlyWhileSwitchedOn) {
    GLStateImpl& ctx = makeContext();
    ctx.enableLog();
    ctx.countDraw(GL_TRIANGLES, 3, "Off");
    // The per-name tables are static, and they stay empty while both switches are off.
    EXPECT_EQ(GLStateImpl::drawsPerName().size(), 0u);
    ctx.setCountDrawsPerName(true);
    ctx.setCountPrimitivesPerName(true);
    ctx.countDraw(GL_TRIANGLES, 6, "QuadGraphics");
    ctx.countDraw(GL_TRIANGLES, 3, "QuadGraphics");
    // A draw with an empty name is counted under "N/A".
    ctx.countDraw(GL_POINTS, 5, "");
    EXPECT_EQ(GLStateImpl::drawsPerName().get("QuadGraphics"), 2);
    EXPECT_EQ(GLStateImpl::primitivesPerName().get("QuadGraphics"), 3);
    EXPECT_EQ(GLStateImpl::drawsPerName().get("N/A"), 1);
    EXPECT_EQ(GLStateImpl::primitivesPerName().get("N/A"), 5);
    // The frame reset empties both per-name tables.
    ctx.resetFrameStatistics();
    EXPECT_EQ(GLStateImpl::drawsPerName().size(), 0u);
    EXPECT_EQ(GLStateImpl::primitivesPerName().size(), 0u);
}

}  // namespace
