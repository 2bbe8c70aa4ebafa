/*
 * Drives Geo uploads through the fake GL and compares the call strings it records. Incremental
 * uploads move one bounded slice of one buffer per call, batch by batch, vertices before indices,
 * and answer true once nothing is left. Whole uploads replace every batch's buffers, and a
 * zero-byte slice is refused with a log line and no GL calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "Graphics/GeoGen.h"
#include "TestSupport.h"

namespace {

RefPtr<VertexConfig> positions() { return RefPtr<VertexConfig>(new VertexConfig(VertexConfig::Position)); }

// The data pointer FakeGL records for a slice, written as a decimal address: base plus offset.
std::string at(const void* base, int offset) { return std::to_string(uintptr_t(base) + uintptr_t(offset)); }

// Keeps only calls whose names start with glBind or glBuffer, so other calls such as
// glDeleteBuffers drop out of the comparison.
std::vector<std::string> uploadCalls(const kvtest::FakeGL& fake) {
    std::vector<std::string> out;
    for (const std::string& c : fake.calls)
        if (c.rfind("glBind", 0) == 0 || c.rfind("glBuffer", 0) == 0) out.push_back(c);
    return out;
}

// A quad: 48 vertex bytes and 12 index bytes, sent 20 bytes a call. Each
// call moves one slice of one buffer; the first slice allocates the buffer.
TEST(GeoUpload, IncrementalUploadSendsOneSliceOfOneBufferPerCall) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    RefPtr<Geo> geo = GeoGen::mkQuad(positions());
    const GeoBuffer& b = *geo->firstBuffer();
    std::vector<bool> answers;
    // With 20-byte slices, the 48 vertex bytes take three calls (20, 20, 8) and the 12 index bytes
    // take one. The 8-byte tail is not topped up with index bytes, and the fifth call only reports
    // completion.
    for (int i = 0; i < 5; ++i) answers.push_back(geo->uploadIncremental(nullptr, 20));
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, false, true}));
    const void* v = b.vertices->data();
    const void* ix = b.indices.data();
    std::vector<std::string> expect = {
        "glBindBuffer(34962, 1)",
        "glBufferData(34962, 48, 0, 35044)",
        "glBufferSubData(34962, 0, 20, " + at(v, 0) + ")",
        "glBindBuffer(34962, 1)",
        "glBufferSubData(34962, 20, 20, " + at(v, 20) + ")",
        "glBindBuffer(34962, 1)",
        "glBufferSubData(34962, 40, 8, " + at(v, 40) + ")",
        "glBindBuffer(34963, 2)",
        "glBufferData(34963, 12, 0, 35044)",
        "glBufferSubData(34963, 0, 12, " + at(ix, 0) + ")",
    };
    EXPECT_EQ(uploadCalls(fake), expect);
    EXPECT_EQ(b.glData->vertexBytesUploaded, 48);
    EXPECT_EQ(b.glData->indexBytesUploaded, 12);
}

TEST(GeoUpload, LargeSlicesStillTakeOneCallPerBufferAndEmptyGeometryIsDone) {
    kvtest::FakeGL::install();
    RefPtr<Geo> geo = GeoGen::mkQuad(positions());
    // Each 1 MiB call still moves only one buffer, vertices then indices, and the third call
    // reports done.
    EXPECT_FALSE(geo->uploadIncremental(nullptr, 1048576));
    EXPECT_FALSE(geo->uploadIncremental(nullptr, 1048576));
    EXPECT_TRUE(geo->uploadIncremental(nullptr, 1048576));
    Geo none;
    // A geometry without buffers is complete from the first call.
    EXPECT_TRUE(none.uploadIncremental(nullptr, 1048576));
}

// Batches are visited in order: the second batch starts after the first is
// complete.
TEST(GeoUpload, IncrementalUploadWalksTheBatchesInOrder) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    RefPtr<Geo> geo = GeoGen::mkFlatIcos(positions(), 6);
    ASSERT_EQ(geo->buffers.size(), 4u);
    int calls = 0;
    while (!geo->uploadIncremental(nullptr, 1 << 20)) ++calls;
    EXPECT_EQ(calls, 8);
    std::vector<std::string> data = fake.callsStartingWith("glBufferData");
    ASSERT_EQ(data.size(), 8u);
    // Vertex and index counts match in each batch: 65532 vertices of 12 bytes with 65532 two-byte
    // indices, and 49164 of each in the last batch.
    EXPECT_EQ(data[0], "glBufferData(34962, " + std::to_string(65532 * 12) + ", 0, 35044)");
    EXPECT_EQ(data[1], "glBufferData(34963, " + std::to_string(65532 * 2) + ", 0, 35044)");
    EXPECT_EQ(data[7], "glBufferData(34963, " + std::to_string(49164 * 2) + ", 0, 35044)");
}

TEST(GeoUpload, WholeUploadReplacesTheBuffersOfEveryBatch) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    RefPtr<Geo> geo = GeoGen::mkQuad(positions());
    const GeoBuffer& b = *geo->firstBuffer();
    EXPECT_EQ(geo->upload(nullptr), geo.get());
    std::vector<std::string> expect = {
        "glBindBuffer(34962, 1)",
        "glBufferData(34962, 48, \"data\", 35044)",
        "glBindBuffer(34963, 2)",
        "glBufferData(34963, 12, \"data\", 35044)",
    };
    EXPECT_EQ(uploadCalls(fake), expect);
    fake.clearCalls();
    geo->upload(nullptr);
    // A second whole upload creates fresh names 3 and 4 and deletes the old buffers, the index
    // buffer first.
    EXPECT_EQ(b.glData->vertexBuffer.name(), 3u);
    EXPECT_EQ(b.glData->indexBuffer.name(), 4u);
    std::vector<std::string> deleted = fake.callsStartingWith("glDeleteBuffers");
    EXPECT_EQ(deleted, (std::vector<std::string>{"glDeleteBuffers(1, 2)", "glDeleteBuffers(1, 1)"}));
}

TEST(GeoUpload, EmptySlicesAreRefused) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    RefPtr<Geo> geo = GeoGen::mkQuad(positions());
    kvtest::StderrCapture cap;
    EXPECT_FALSE(geo->uploadIncremental(nullptr, 0));
    EXPECT_NE(cap.text().find("Geo: upload slices of 0 bytes make no progress"), std::string::npos);
    EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
