/*
 * Exercises reference-counted GL buffer handles and GLBufferUploader. The uploader hands out
 * slices of staging memory, each padded to a multiple of 16. Slices come from shared vertex or
 * index blocks, or from a dedicated buffer when a request exceeds the block size. flush() uploads
 * each buffer's used bytes and empties the lists. FakeGL, installed before each test, records GL
 * calls as strings that are compared with glCall-formatted expectations. Its nextName field sets
 * the name the next created buffer receives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "TestSupport.h"
#include "gl/GLBuffer.h"
#include "gl/GLBufferUploader.h"
#include "gl/GLStateImpl.h"

namespace {

using kvtest::FakeGL;
using kvtest::glCall;
typedef std::vector<std::string> Calls;

class BufferTest : public ::testing::Test {
protected:
    // Each test gets a freshly installed fake, so recorded calls and names do not carry over
    // between tests.
    void SetUp() override { fake = &FakeGL::install(); }
    FakeGL* fake = nullptr;
};

TEST_F(BufferTest, LastHolderDeletesTheBufferOnce) {
    fake->nextName = 21;
    {
        GLVertexBuffer a;
        a.create();
        EXPECT_EQ(a.name(), 21u);
        GLVertexBuffer b(a);
        GLVertexBuffer c;
        c = b;
        EXPECT_EQ(a.useCount(), 3);
        // Assigning a handle to itself, or to another handle of the same buffer, leaves the count
        // at 3.
        c = c;  // self
        c = a;  // another handle of the same buffer
        EXPECT_EQ(a.useCount(), 3);
        c = GLVertexBuffer();  // empty: release
        EXPECT_TRUE(c.isEmpty());
        EXPECT_EQ(a.useCount(), 2);
        // Releasing b drops the count to 1 without a delete. The single glDeleteBuffers comes when
        // a leaves scope.
        b.release();
        EXPECT_EQ(fake->callsStartingWith("glDeleteBuffers"), Calls());
    }
    EXPECT_EQ(fake->callsStartingWith("glDeleteBuffers"), (Calls{glCall("glDeleteBuffers", 1, 21)}));
}

TEST_F(BufferTest, CreateReleasesWhatTheHandleHeld) {
    fake->nextName = 30;
    GLIndexBuffer a;
    a.create();
    GLIndexBuffer keep(a);
    // Creating again drops a's share and makes buffer 31. keep becomes the only holder of 30, so
    // nothing is deleted.
    a.create();
    EXPECT_EQ(a.name(), 31u);
    EXPECT_EQ(keep.useCount(), 1);
    EXPECT_EQ(fake->callsStartingWith("glDeleteBuffers"), Calls());
}

TEST_F(BufferTest, BindGoesThroughTheContextRecordsOrDirectly) {
    GLStateImpl context(true);
    GLVertexBuffer v;
    v.create();
    GLIndexBuffer i;
    i.create();
    fake->clearCalls();
    // Through the context, binding the buffer already bound to that target makes no GL call.
    // Binding with nullptr calls GL every time.
    v.bind(&context);
    v.bind(&context);
    i.bind(&context);
    i.bind(&context);
    i.bind(nullptr);
    EXPECT_EQ(fake->calls, (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, v.name()),
                                  glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, i.name()),
                                  glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, i.name())}));
}

TEST_F(BufferTest, SlicesArePaddedToTheNextMultipleOfSixteenAbove) {
    // Sizes are rounded up to the next multiple of 16 strictly above, so 0 becomes 16 and 16
    // becomes 32.
    const uint64_t cases[][2] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}, {1000000, 1000016}};
    for (const auto& c : cases) {
        GLBufferUploader uploader;
        GLBufferSlice slice;
        ASSERT_TRUE(uploader.allocate(slice, GL_ARRAY_BUFFER, c[0]));
        EXPECT_EQ(slice.size, c[1]) << c[0];
        EXPECT_EQ(uploader.vertexBlocks.last().used, c[1]);
    }
}

TEST_F(BufferTest, BlocksFillUpInOrderAndIndexDataHasItsOwn) {
    GLBufferUploader uploader;
    GLBufferSlice a, b, c, d;
    ASSERT_TRUE(uploader.allocate(a, GL_ARRAY_BUFFER, 100));
    ASSERT_TRUE(uploader.allocate(b, GL_ELEMENT_ARRAY_BUFFER, 40));
    ASSERT_TRUE(uploader.allocate(c, GL_ARRAY_BUFFER, 50));
    // a's 100 bytes pad to 112, so c starts at offset 112. data is the block's staging base,
    // shared by both slices, and the offset locates each slice within it.
    EXPECT_EQ(c.offset, 112u);
    EXPECT_EQ(c.data, a.data);
    EXPECT_EQ(c.buffer.name(), a.buffer.name());
    EXPECT_NE(b.buffer.name(), a.buffer.name());
    EXPECT_EQ(b.offset, 0u);
    EXPECT_EQ(uploader.vertexBlocks.size(), 1u);
    EXPECT_EQ(uploader.indexBlocks.size(), 1u);
    EXPECT_EQ(a.buffer.useCount(), 3);  // the block and two slices

    // 1,000,016 + 1,000,016 exceeds a block of 2,000,000: a second block.
    GLBufferUploader big;
    ASSERT_TRUE(big.allocate(a, GL_ARRAY_BUFFER, 1000000));
    ASSERT_TRUE(big.allocate(d, GL_ARRAY_BUFFER, 1000000));
    EXPECT_EQ(big.vertexBlocks.size(), 2u);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(d.offset, 0u);
    EXPECT_NE(a.buffer.name(), d.buffer.name());
}

TEST_F(BufferTest, OversizedRequestsGetDedicatedBuffersNewestFirst) {
    GLBufferUploader uploader;
    GLBufferSlice a, b;
    // 2,000,000 pads to 2,000,016, which is over the default block of 2,000,000, so it gets a
    // dedicated buffer. Dedicated buffers of both kinds share one list with the newest first.
    ASSERT_TRUE(uploader.allocate(a, GL_ARRAY_BUFFER, 2000000));
    ASSERT_TRUE(uploader.allocate(b, GL_ELEMENT_ARRAY_BUFFER, 3000000));
    EXPECT_EQ(a.size, 2000016u);
    EXPECT_TRUE(uploader.vertexBlocks.empty());
    ASSERT_EQ(uploader.dedicated.size(), 2u);
    EXPECT_EQ(uploader.dedicated[0].buffer.name(), b.buffer.name());
    EXPECT_EQ(uploader.dedicated[1].buffer.name(), a.buffer.name());
    EXPECT_EQ(uploader.dedicated[1].capacity, 2000016u);
}

TEST_F(BufferTest, FlushUploadsTheUsedBytesOfEveryBufferAndEmptiesTheLists) {
    GLStateImpl context(true);
    // With a block size of 1000, the padded 1504 bytes go to a dedicated buffer. Vertex blocks
    // upload first, then index blocks, then dedicated buffers, each with its used byte count: 48,
    // 16 and 1504.
    GLBufferUploader uploader(1000);
    GLBufferSlice v, i, big;
    ASSERT_TRUE(uploader.allocate(v, GL_ARRAY_BUFFER, 40));
    ASSERT_TRUE(uploader.allocate(i, GL_ELEMENT_ARRAY_BUFFER, 6));
    ASSERT_TRUE(uploader.allocate(big, GL_ELEMENT_ARRAY_BUFFER, 1500));
    fake->clearCalls();
    uploader.flush(&context);
    EXPECT_EQ(fake->calls, (Calls{glCall("glBindBuffer", GL_ARRAY_BUFFER, v.buffer.name()),
                                  glCall("glBufferData", GL_ARRAY_BUFFER, 48, "data", GL_STATIC_DRAW),
                                  glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, i.buffer.name()),
                                  glCall("glBufferData", GL_ELEMENT_ARRAY_BUFFER, 16, "data", GL_STATIC_DRAW),
                                  glCall("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, big.buffer.name()),
                                  glCall("glBufferData", GL_ELEMENT_ARRAY_BUFFER, 1504, "data", GL_STATIC_DRAW)}));
    EXPECT_TRUE(uploader.vertexBlocks.empty() && uploader.indexBlocks.empty() && uploader.dedicated.empty());
    // The slices keep the GL buffers alive.
    EXPECT_EQ(v.buffer.useCount(), 1);
    EXPECT_EQ(fake->callsStartingWith("glDeleteBuffers"), Calls());
}

TEST_F(BufferTest, ARequestTooLargeToPadIsRefused) {
    GLBufferUploader uploader;
    GLBufferSlice slice;
    kvtest::StderrCapture log;
    // Padding UINT64_MAX - 3 would overflow, so the request is refused and a message naming
    // GLBufferUploader goes to stderr. The slice stays empty and no dedicated buffer is made.
    EXPECT_FALSE(uploader.allocate(slice, GL_ARRAY_BUFFER, UINT64_MAX - 3));
    EXPECT_NE(log.text().find("GLBufferUploader"), std::string::npos);
    EXPECT_EQ(slice.data, nullptr);
    EXPECT_TRUE(slice.buffer.isEmpty());
    EXPECT_TRUE(uploader.dedicated.empty());
}

TEST_F(BufferTest, UnflushedStagingIsFreedWithTheUploader) {
    // Leak checking in the test build catches staging memory left behind.
    GLBufferUploader uploader;
    GLBufferSlice slice;
    ASSERT_TRUE(uploader.allocate(slice, GL_ARRAY_BUFFER, 64));
    // The slice is overwritten, but both staging regions are still held by the uploader, which
    // frees them when it is destroyed.
    ASSERT_TRUE(uploader.allocate(slice, GL_ARRAY_BUFFER, 3000000));
}

}  // namespace
