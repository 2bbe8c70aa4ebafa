// The GL context on real Mesa contexts: one program, run once per variant
// (4.5 core, 3.2 core, 2.1 legacy, 3.3 without tessellation).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EglFixture.h"
#include "GLVariant.h"
#include "gl/GLBuffer.h"
#include "gl/GLBufferUploader.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"

namespace {

// Fixture on a real EGL context. gl is the loaded entry table, and the pixel expectations read
// colours packed as 0xRRGGBBAA, so 0xff0000ffu is opaque red.
class RealContext : public kvtest::EglFixture {
protected:
    // Depth is cleared too, so depth written by an earlier frame cannot hide the next full-screen
    // triangle.
    void clear() {
        gl.ClearColor(0, 0, 0, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // One triangle of 2D positions at offset in buffer, drawn in flat colour
    // through the draw protocol up to the draw itself: prepare, applyState,
    // bind. The caller unbinds.
    void drawFlat(GLStateImpl& context, GLVertexArray& array, GLuint buffer, uint64_t offset, GLPipelineState state,
                  float r, float g) {
        // The flat program and its colour location are made once per test on first use and reused
        // by every later draw.
        if (!flatProgram) {
            flatProgram = makeFlatProgram();
            flatColor = gl.GetUniformLocation(flatProgram, "u_color");
        }
        // prepare returns false for an array with nothing recorded yet, and only then are the
        // vertex buffer and the attribute layout written into state. The layout is attribute 0,
        // two floats, an 8-byte stride, starting at offset. Later frames rely on what the array
        // recorded.
        if (!array.prepare(state, &context)) {
            state.setVertexBuffer(buffer);
            state.vertexAttribArray(ShaderAttribute("a_vertex", 0), 2, GL_FLOAT, 8, offset);
        }
        // State is applied before the array is bound, in the order the protocol lists.
        context.applyState(state);
        array.bind(&context);
        gl.UseProgram(flatProgram);
        gl.Uniform4f(flatColor, r, g, 0, 1);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
    }

    // The program is deleted while the fixture's context is still alive, before the base TearDown
    // runs.
    void TearDown() override {
        if (flatProgram) gl.DeleteProgram(flatProgram);
        EglFixture::TearDown();
    }

    GLuint flatProgram = 0;
    GLint flatColor = -1;
};

TEST_F(RealContext, CapabilitiesAreWhatTheVariantOffers) {
    const kvtest::GLVariantExpectation* e = kvtest::expectedCapabilities(variant());
    // Variants without an expectation entry are skipped, not failed.
    if (!e) GTEST_SKIP() << "no expectations for GL variant \"" << variant() << "\"";
    GLStateImpl context(true);
    const GLCapabilities& c = context.capabilities();
    EXPECT_EQ(c.majorVersion, e->major);
    EXPECT_EQ(c.minorVersion, e->minor);
    EXPECT_EQ(c.glslVersion, e->glsl);
    EXPECT_EQ(c.coreProfile, e->coreProfile);
    EXPECT_EQ(c.vertexArrayObjects, e->vertexArrayObjects);
    EXPECT_EQ(c.instancing, e->instancing);
    EXPECT_EQ(c.tessellation, e->tessellation);
    EXPECT_EQ(c.multipleRenderTargets, e->multipleRenderTargets);
    EXPECT_EQ(c.anisotropicFiltering, e->anisotropicFiltering);
    // Every variant listed for this program is a desktop context.
    EXPECT_TRUE(c.desktopGL && !c.openGLES);
    // Desktop Mesa offers S3TC but none of the mobile formats.
    EXPECT_TRUE(c.dxt1);
    EXPECT_FALSE(c.pvrtc || c.etc1 || c.atc);
    // A default vertex array exists exactly when the variant is a core profile.
    EXPECT_EQ(context.getDefaultVAO() != 0, e->coreProfile);
}

TEST_F(RealContext, CapabilitiesAgreeWithTheContextsOwnAnswers) {
    GLStateImpl context(true);
    const GLCapabilities& c = context.capabilities();
    EXPECT_STREQ(c.renderer.c_str(), reinterpret_cast<const char*>(gl.GetString(GL_RENDERER)));
    GLint attachments = 0;
    gl.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    EXPECT_EQ(c.maxColorAttachments, attachments);
    // From GL 3 on, the indexed list must match GL_NUM_EXTENSIONS exactly. On 2.1 the split string
    // is only checked to be more than ten names.
    if (c.majorVersion >= 3) {
        GLint count = 0;
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
        EXPECT_EQ(c.extensions.size(), size_t(count));
    } else {
        EXPECT_GT(c.extensions.size(), 10u);
    }
    // Detection must leave no GL error behind.
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RealContext, AppliedStateReachesGL) {
    GLStateImpl context(true);
    // A default-constructed state is expected to enable depth test and face culling and to leave
    // blending off.
    context.applyState(GLPipelineState());
    EXPECT_TRUE(gl.IsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(gl.IsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(gl.IsEnabled(GL_BLEND));
    GLPipelineState s;
    // Setters return the state, so the calls chain. Setting a blend function is expected to turn
    // blending on.
    s.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).setCullFace(false).setDepthFunc(GL_LEQUAL);
    context.applyState(s);
    GLint src = 0, dst = 0, func = 0;
    gl.GetIntegerv(GL_BLEND_SRC_RGB, &src);
    gl.GetIntegerv(GL_BLEND_DST_RGB, &dst);
    gl.GetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    EXPECT_FALSE(gl.IsEnabled(GL_CULL_FACE));
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(func, GL_LEQUAL);

    GLuint textures[2];
    gl.GenTextures(2, textures);
    GLPipelineState t;
    // Texture 0 goes to unit 1 as 2D and texture 1 to unit 2 as a cube map. The unit set last,
    // GL_TEXTURE2, is expected to stay active.
    t.setTexture(GL_TEXTURE_2D, textures[0], GL_TEXTURE1).setTexture(GL_TEXTURE_CUBE_MAP, textures[1], GL_TEXTURE2);
    context.applyState(t);
    GLint active = 0, cube = 0, flat = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    gl.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &cube);
    // Unit 1 is made active only to read back its 2D binding.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &flat);
    EXPECT_EQ(GLenum(active), GLenum(GL_TEXTURE2));
    EXPECT_EQ(GLuint(cube), textures[1]);
    EXPECT_EQ(GLuint(flat), textures[0]);
    gl.DeleteTextures(2, textures);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// The whole draw protocol: uploader, prepare, applyState, bind, draw,
// unbind, on two frames, with culling and additive blending.
TEST_F(RealContext, DrawsThroughTheProtocol) {
    GLStateImpl context(true);

    // One triangle covering the framebuffer, and the same one wound clockwise.
    const float front[] = {-1, -1, 3, -1, -1, 3};
    // The same three corners as front, listed in reverse order. Culling, on by default, drops this
    // triangle.
    const float back[] = {-1, -1, -1, 3, 3, -1};
    GLBufferUploader uploader;
    GLBufferSlice frontSlice, backSlice;
    // Both slices come from one uploader. Their bytes are written at data plus offset, and flush
    // uploads them before any draw.
    ASSERT_TRUE(uploader.allocate(frontSlice, GL_ARRAY_BUFFER, sizeof front));
    ASSERT_TRUE(uploader.allocate(backSlice, GL_ARRAY_BUFFER, sizeof back));
    std::memcpy(frontSlice.data + frontSlice.offset, front, sizeof front);
    std::memcpy(backSlice.data + backSlice.offset, back, sizeof back);
    uploader.flush(&context);

    GLVertexArray frontArray, backArray;
    // Each draw unbinds its array and counts one three-vertex triangle draw.
    auto draw = [&](GLVertexArray& array, const GLBufferSlice& slice, GLPipelineState state, float r, float g) {
        drawFlat(context, array, slice.buffer.name(), slice.offset, state, r, g);
        array.unbind(&context);
        context.countDraw(GL_TRIANGLES, 3, "RealContext");
    };

    for (int frame = 0; frame < 2; ++frame) {
        context.resetFrameStatistics();
        context.enableLog();
        clear();
        draw(frontArray, frontSlice, GLPipelineState(), 1, 0);
        // First draw: red over the whole framebuffer. The culled back draw must leave it red.
        EXPECT_EQ(pixel(8, 8), 0xff0000ffu) << "frame " << frame;
        draw(backArray, backSlice, GLPipelineState(), 0, 1);  // culled
        EXPECT_EQ(pixel(8, 8), 0xff0000ffu) << "frame " << frame;
        GLPipelineState add;
        add.setBlendFunc(GL_ONE, GL_ONE).setDepthTest(false);
        // Additive blend of green over red gives yellow 0xffff00ff. The depth test is off, so the
        // depth left by the first draw has no say.
        draw(frontArray, frontSlice, add, 0, 1);
        EXPECT_EQ(pixel(3, 12), 0xffff00ffu) << "frame " << frame;
        // No bind was logged, so the draws stay pending and carry over.
        EXPECT_EQ(context.drawCallCount(), 3 * (frame + 1));
    }
    // Two frames of three single-triangle draws give 6, carried over like the draw count.
    EXPECT_EQ(context.primitiveCount(), 6);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// Binding a vertex-array object forgets the element-array binding, so an
// index upload through the records lands in the buffer it names, not in the
// one the default vertex-array object happens to hold.
TEST_F(RealContext, IndexUploadLandsInItsOwnBuffer) {
    GLStateImpl context(true);
    if (!context.capabilities().vertexArrayObjects) GTEST_SKIP() << "no vertex-array objects";
    // Applying the default state first puts the context in a known state before the index buffer
    // is bound through it.
    context.applyState(GLPipelineState());

    GLIndexBuffer held;
    held.create();
    const unsigned short zeros[8] = {};
    context.bindIndexBuffer(held.name());
    // held gets eight zeros while the default vertex array is bound, so it must still read as
    // zeros at the end.
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof zeros, zeros, GL_STATIC_DRAW);

    GLBufferUploader uploader;
    GLBufferSlice indices;
    ASSERT_TRUE(uploader.allocate(indices, GL_ELEMENT_ARRAY_BUFFER, sizeof zeros));
    GLVertexBuffer vertices;
    vertices.create();

    // A mesh's vertex-array object records the new index buffer.
    GLVertexArray mesh;
    GLPipelineState s;
    // A fresh array has nothing recorded, so prepare returns false and the state below must be
    // filled in by hand.
    ASSERT_FALSE(mesh.prepare(s, &context));
    s.setVertexBuffer(vertices.name()).setIndexBuffer(indices.buffer.name());
    s.vertexAttribArray(ShaderAttribute("a_vertex", 0), 2, GL_FLOAT, 8, 0);
    context.applyState(s);
    mesh.unbind(&context);

    const unsigned short pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(indices.data + indices.offset, pattern, sizeof pattern);
    uploader.flush(&context);

    unsigned short got[8] = {};
    // GL_COPY_READ_BUFFER is used for readback, so the element-array binding the test examines is
    // left alone.
    gl.BindBuffer(GL_COPY_READ_BUFFER, indices.buffer.name());
    gl.GetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof got, got);
    EXPECT_EQ(std::vector<unsigned short>(got, got + 8), std::vector<unsigned short>(pattern, pattern + 8));
    gl.BindBuffer(GL_COPY_READ_BUFFER, held.name());
    gl.GetBufferSubData(GL_COPY_READ_BUFFER, 0, sizeof got, got);
    EXPECT_EQ(std::vector<unsigned short>(got, got + 8), std::vector<unsigned short>(8, 0));
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// GL hands a deleted buffer's name out again; the buffer that gets it is
// bound through the records for real, so its data lands in it.
TEST_F(RealContext, BufferGivenADeletedNameTakesItsOwnData) {
    GLStateImpl context(true);
    context.applyState(GLPipelineState());
    const struct {
        const char* name;
        GLenum target;
    } cases[] = {{"vertex buffer", GL_ARRAY_BUFFER}, {"index buffer", GL_ELEMENT_ARRAY_BUFFER}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A distinctive stale pattern, so leftover data from the first buffer would show in the
        // comparison.
        const unsigned char stale[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        GLBuffer first;
        first.create().bindAs(c.target, &context);
        gl.BufferData(c.target, sizeof stale, stale, GL_STATIC_DRAW);
        GLuint name = first.name();
        first.release();

        GLBuffer second;
        second.create();
        // If the driver does not reuse the name, the case stops here instead of passing without
        // testing anything.
        ASSERT_EQ(second.name(), name) << "GL did not hand the name out again";
        std::vector<unsigned char> fresh(16);
        for (size_t i = 0; i < fresh.size(); ++i) fresh[i] = (unsigned char)(i + 1);
        // The record may still list this name as bound from first, and the bind must reach GL
        // anyway or the data below would miss.
        second.bindAs(c.target, &context);
        gl.BufferData(c.target, GLsizeiptr(fresh.size()), fresh.data(), GL_STATIC_DRAW);
        EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));

        std::vector<unsigned char> got(16);
        gl.BindBuffer(GL_COPY_READ_BUFFER, second.name());
        gl.GetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(got.size()), got.data());
        gl.BindBuffer(GL_COPY_READ_BUFFER, 0);
        EXPECT_EQ(got, fresh);
    }
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

// A vertex array and its buffer deleted while bound, the buffer's name handed
// to the next buffer: the draw through the new pair shows its own triangle.
// (Mesa never hands vertex-array names out again; the fake GL shows that
// case.)
TEST_F(RealContext, VertexArrayGivenADeletedNameDrawsItsOwnBuffer) {
    GLStateImpl context(true);
    // The left half, and the whole framebuffer.
    const float left[] = {-1, -1, 0, -1, -1, 3};
    const float whole[] = {-1, -1, 3, -1, -1, 3};
    auto draw = [&](GLVertexArray& array, GLVertexBuffer& buffer, float r, float g) {
        drawFlat(context, array, buffer.name(), 0, GLPipelineState(), r, g);
    };
    auto fill = [&](GLVertexBuffer& buffer, const float* data, size_t bytes) {
        buffer.create().bind(&context);
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    };

    clear();
    GLuint bufferName = 0;
    {
        GLVertexArray array;
        GLVertexBuffer buffer;
        fill(buffer, left, sizeof left);
        draw(array, buffer, 1, 0);
        EXPECT_EQ(pixel(2, 8), 0xff0000ffu);
        bufferName = buffer.name();
        // Deleted while still bound.
        array.release(&context);
        buffer.release();
    }
    GLint bound = 0;
    if (context.capabilities().vertexArrayObjects) {
        gl.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(context.getCurrentVAO(), GLuint(bound)) << "the record follows GL";
    }

    clear();
    GLVertexArray array;
    GLVertexBuffer buffer;
    fill(buffer, whole, sizeof whole);
    // The driver is expected to reuse the deleted buffer's name for this buffer.
    EXPECT_EQ(buffer.name(), bufferName);
    // Frame 0 goes through prepare's recording path and frame 1 through the recorded one; both
    // must show green on both halves.
    for (int frame = 0; frame < 2; ++frame) {
        draw(array, buffer, 0, 1);
        array.unbind(&context);
        EXPECT_EQ(pixel(2, 8), 0x00ff00ffu) << "frame " << frame;
        EXPECT_EQ(pixel(13, 3), 0x00ff00ffu) << "frame " << frame;
    }
    array.release(&context);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RealContext, GLObjectsAreDeletedWithTheirOwners) {
    GLuint bufferName = 0, meshArray = 0, defaultArray = 0;
    {
        GLStateImpl context(true);
        defaultArray = context.getDefaultVAO();
        GLVertexBuffer buffer;
        buffer.create();
        buffer.bind(&context);
        bufferName = buffer.name();
        {
            // A copy shares the name, so releasing the original must not delete the GL buffer
            // while the copy lives.
            GLVertexBuffer other(buffer);
            buffer.release();
            EXPECT_TRUE(gl.IsBuffer(bufferName));
        }
        // The last holder is gone, so the name is deleted.
        EXPECT_FALSE(gl.IsBuffer(bufferName));
        if (context.capabilities().vertexArrayObjects) {
            GLVertexArray mesh;
            GLPipelineState s;
            mesh.prepare(s, &context);
            meshArray = mesh.vao;
            EXPECT_TRUE(gl.IsVertexArray(meshArray));
            // The mesh's own vertex array is deleted when mesh leaves scope, while the default one
            // lives until the context goes.
            mesh.unbind(&context);
        }
        if (meshArray) {
            EXPECT_FALSE(gl.IsVertexArray(meshArray));
        }
        if (defaultArray) {
            EXPECT_TRUE(gl.IsVertexArray(defaultArray));
        }
    }
    if (defaultArray) {
        EXPECT_FALSE(gl.IsVertexArray(defaultArray));
    }
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
