// Instance records on a real Mesa context: the bytes that reach the GL
// buffer, the empty store, the binding path and the growth of the records.
#include "graphics/InstanceBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "GLContextFixture.h"
#include "gl/GLFunctions.h"
#include "gl/GLStateImpl.h"
#include "graphics/RenderInfo.h"

namespace {

// SetUp returns early when the base fixture failed fatally, because there is then no context to
// set on the render info.
class InstanceBufferOnContext : public kvtest::GLContextFixture {
protected:
    void SetUp() override {
        kvtest::GLContextFixture::SetUp();
        if (HasFatalFailure()) return;
        info.setGLContext(context.get());
        // A camera away from the origin gives a view-projection that is not the identity, so the
        // stored product can tell P x model apart from model x P.
        info.setCamera(Vec3f(2, -5, 3), Vec3f(-0.3f, 1, -0.4f), Vec3f(0, 0, 1), 0.5f, 100.0f, 60.0f, 1.5f);
    }
    // The store of the buffer as GL holds it.
    std::vector<unsigned char> store(const InstanceBuffer& b) {
        gl.BindBuffer(GL_ARRAY_BUFFER, b.buffer->name());
        GLint size = -1;
        gl.GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        // A size GL left unset or reported as negative yields an empty vector instead of a huge
        // allocation.
        std::vector<unsigned char> bytes(size_t(size > 0 ? size : 0));
        if (size > 0) gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, size, bytes.data());
        // The direct bind above bypassed the context, so the context's record of the bound vertex
        // buffer is set to match what GL now holds.
        context->setVertexBufferBinding(b.buffer->name());
        return bytes;
    }
    static Mat4f translated(float x) {
        Mat4f m;
        m.identity();
        // Element 12 of the column-major matrix is the x translation, so the record of
        // translated(x) carries x at byte 12 x 4 = 48.
        m.m[12] = x;
        return m;
    }

    RenderInfo info;
};

TEST_F(InstanceBufferOnContext, RecordBytesCarryTheMatricesAndZeroFloats) {
    InstanceBuffer b;
    // 208 bytes per record: two 64-byte matrices, the 64-byte product at offset 128, and 16 bytes
    // of zero floats at offset 192.
    EXPECT_EQ(b.stride, 208);
    EXPECT_EQ(b.mvpOffset, 128);
    EXPECT_EQ(b.drawFraction, 1.0f);
    Mat4f identity;
    identity.identity();
    Mat4f second = Mat4f::rotation(Vec3f(0, 0, 1), 30.0f);
    b.add(identity, second).add(translated(4.0f), identity);
    b.upload(info);
    // upload binds its buffer through the context, so the context's recorded binding names it.
    EXPECT_EQ(context->getVertexBufferBinding(), b.buffer->name());

    std::vector<unsigned char> bytes = store(b);
    ASSERT_EQ(bytes.size(), 2u * 208u);
    const Mat4f& p = info.viewProj();
    const float zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 0, identity.m, 64), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 64, second.m, 64), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 128, p.m, 64), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 192, zero, 16), 0);
    // The second record's product is P x model, not model x P.
    Mat4f mvp = p * translated(4.0f);
    EXPECT_EQ(std::memcmp(bytes.data() + 208 + 128, mvp.m, 64), 0);
}

TEST_F(InstanceBufferOnContext, EmptyUploadLeavesAnEmptyStore) {
    InstanceBuffer b;
    EXPECT_FALSE(b.hasInstances());
    Mat4f identity;
    identity.identity();
    b.add(identity, identity);
    EXPECT_TRUE(b.hasInstances());
    b.upload(info);
    EXPECT_EQ(store(b).size(), 208u);
    b.clear();
    EXPECT_FALSE(b.hasInstances());
    // Uploading with no records shrinks the GL store to zero bytes instead of keeping the earlier
    // 208-byte record.
    b.upload(info);
    EXPECT_EQ(store(b).size(), 0u);
}

TEST_F(InstanceBufferOnContext, UploadWithoutAContextBindsDirectly) {
    InstanceBuffer b;
    Mat4f identity;
    identity.identity();
    b.add(identity, identity);
    RenderInfo bare;
    // Unbinding first means the binding read afterwards can only come from upload; the bare info
    // has no GL context, so upload binds through GL itself.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    b.upload(bare);
    GLint bound = 0;
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), b.buffer->name());
    EXPECT_EQ(store(b).size(), 208u);
}

TEST_F(InstanceBufferOnContext, RecordsMoveToTheHeapAndClearReturnsInline) {
    InstanceBuffer b;
    Mat4f identity;
    identity.identity();
    for (int i = 0; i < 9; ++i) b.add(translated(float(i)), identity);
    // Nine records still fit the inline storage; the tenth moves them to the heap with capacity
    // 20.
    EXPECT_EQ(b.records.data, b.records.fixedData);
    b.add(translated(9.0f), identity);
    EXPECT_NE(b.records.data, b.records.fixedData);
    EXPECT_EQ(b.records.cap, 20u);
    for (int i = 10; i < 25; ++i) b.add(translated(float(i)), identity);
    b.upload(info);
    std::vector<unsigned char> bytes = store(b);
    ASSERT_EQ(bytes.size(), 25u * 208u);
    for (int i = 0; i < 25; ++i) {
        float x = -1.0f;
        // Record i's x translation sits at byte i x 208 + 48, so each record's value proves the
        // order survived the move to the heap.
        std::memcpy(&x, bytes.data() + i * 208 + 12 * 4, 4);
        EXPECT_EQ(x, float(i)) << i;
    }
    b.clear();
    EXPECT_FALSE(b.hasInstances());
    // clear returns the records to the inline storage and its capacity of 10.
    EXPECT_EQ(b.records.data, b.records.fixedData);
    EXPECT_EQ(b.records.cap, 10u);
}

}  // namespace
