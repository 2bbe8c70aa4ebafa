/*
 * Tests MeshFile's stride and size arithmetic, and its loading of a mesh binary into slices that a
 * GLBufferUploader hands out. Each fixture test installs FakeGL and pushes the "main" package
 * before loading. A test registers file bytes with system.add and then reads system.lookups to see
 * which paths were tried: the scene folder first, then "meshes/" directly. Loads end as kLoaded,
 * kRefused or kNotFound, and each failure the tests check also writes a line to stderr.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "TestSupport.h"
#include "gl/GLBufferUploader.h"
#include "graphics/MeshFile.h"

namespace {

using kvtest::FakeGL;
using kvtest::GLTestSystem;
using kvtest::StderrCapture;
typedef std::vector<std::string> Strings;

// Raw native bytes of the floats, 4 per value, laid out as a mesh file's vertex block.
std::string floats(const std::vector<float>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 4);
}
// Raw native bytes of 16-bit indices, 2 per value, laid out as a mesh file's index block.
std::string indices(const std::vector<uint16_t>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * 2);
}

// A triangle with position and texture coordinate (stride 20), indexed.
MeshFileDescription triangle() {
    // Position (12 bytes) plus a texcoord at offset 12 (8 bytes) gives the 20-byte stride.
    MeshFileDescription d;
    d.meshName = "Tri";
    d.sceneFolder = "lobby";
    d.binaryName = "tri.bin";
    d.vertexCount = 3;
    d.indexCount = 3;
    d.indexBinary = true;
    d.attributeOffsets[kMeshTexcoord] = 12;
    return d;
}
// Three vertices of five floats: 60 bytes, or 66 once three 2-byte indices follow.
const std::string kVertices = floats({0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});

class MeshFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeGL::install();
        system.pushPackage("main");
    }
    GLTestSystem system;
    GLBufferUploader uploader;
};

// The position always counts 12 bytes, and an attribute adds its size only when its offset is
// above zero. For example, normal at 12 and texcoord at 24 give 12 + 12 + 8 = 32, while zero or
// negative offsets leave 12.
TEST(MeshFileStride, CountsThePositionAndEveryAttributeAboveZero) {
    struct Case {
        std::vector<std::pair<int, int>> offsets;  // attribute, offset
        int stride;
    };
    const Case cases[] = {
        {{}, 12},
        {{{kMeshNormal, 12}, {kMeshTexcoord, 24}}, 32},
        {{{kMeshNormal, 0}}, 12},
        {{{kMeshNormal, -1}, {kMeshWeight, -5}}, 12},
        {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}, 88},
    };
    for (const Case& c : cases) {
        // Offset 0 marks an attribute as absent, so each case starts from a plain 12-byte
        // position.
        int offsets[kMeshAttributeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (auto& o : c.offsets) offsets[o.first] = o.second;
        EXPECT_EQ(MeshFile::strideBytes(offsets), c.stride) << c.offsets.size();
    }
}

TEST(MeshFileSize, IsComputedWithoutWrapping) {
    MeshFileDescription d;
    for (int i = 1; i < kMeshAttributeCount; ++i) d.attributeOffsets[i] = 4;
    // With all eight attributes present the stride is 88, so 2^31 vertices need about 2^37.5
    // bytes, far past what 32 bits can hold.
    d.vertexCount = 0x80000000ull;  // 2^31 vertices of 88 bytes: far above 32 bits
    d.indexCount = 0x80000000ull;
    d.indexBinary = true;
    EXPECT_EQ(MeshFile::expectedSize(d), 0x80000000ull * 88 + 0x80000000ull * 2);
    d.indexBinary = false;  // no index block in the file
    EXPECT_EQ(MeshFile::expectedSize(d), 0x80000000ull * 88);
    // UINT64_MAX / 8 vertices of 88 bytes overflow even 64 bits, and the size is expected to stop
    // at UINT64_MAX. No index block is added because indexBinary is still false.
    d.vertexCount = UINT64_MAX / 8;
    EXPECT_EQ(MeshFile::expectedSize(d), UINT64_MAX);
}

// "meshes/" + folder + "/" + name is found on the first try, so only one lookup happens. The cache
// key drops the "meshes/" prefix.
TEST_F(MeshFileTest, LoadsFromTheSceneFolderIntoUploaderSlices) {
    system.add("meshes/lobby/tri.bin", kVertices + indices({2, 0, 1}));
    MeshFileDescription d = triangle();
    RefPtr<MeshData> data;
    ASSERT_EQ(MeshFile::load(&system, &uploader, d, data), MeshFile::kLoaded);
    EXPECT_EQ(system.lookups, (Strings{"meshes/lobby/tri.bin"}));
    EXPECT_EQ(MeshFile::cacheKey(d), String("lobby/tri.bin"));
    EXPECT_EQ(data->vertexCount, 3u);
    EXPECT_EQ(data->indexCount, 3u);
    EXPECT_EQ(data->strideBytes, 20);
    EXPECT_EQ(data->renderType, 4);
    // Attribute offsets are absolute within the shared vertex buffer: the mesh's slice start plus
    // the per-vertex offset.
    EXPECT_EQ(data->attributeOffset(kMeshTexcoord), data->vertexByteOffset + 12);
    EXPECT_TRUE(data->hasAttribute(kMeshTexcoord));
    EXPECT_FALSE(data->hasAttribute(kMeshNormal));
    ASSERT_EQ(uploader.vertexBlocks.size(), 1u);
    ASSERT_EQ(uploader.indexBlocks.size(), 1u);
    const GLBufferUpload& vb = uploader.vertexBlocks[0];
    const GLBufferUpload& ib = uploader.indexBlocks[0];
    // The staging slices belong to the record's own buffers, and the file bytes sit at the
    // record's byte offsets within them.
    EXPECT_EQ(vb.buffer.name(), data->vertexBuffer.name());
    EXPECT_EQ(ib.buffer.name(), data->indexBuffer.name());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(vb.staging) + data->vertexByteOffset, kVertices.size()), kVertices);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ib.staging) + data->indexByteOffset, 6), indices({2, 0, 1}));
}

TEST_F(MeshFileTest, FallsBackToTheMeshesFolderAndSkipsIndicesNotInTheFile) {
    system.add("meshes/tri.bin", kVertices);
    MeshFileDescription d = triangle();
    d.sceneFolder = "";
    d.indexBinary = false;
    RefPtr<MeshData> data;
    ASSERT_EQ(MeshFile::load(&system, &uploader, d, data), MeshFile::kLoaded);
    // An empty folder still produces the double-slash path first; the fallback then finds the
    // file.
    EXPECT_EQ(system.lookups, (Strings{"meshes//tri.bin", "meshes/tri.bin"}));
    EXPECT_EQ(MeshFile::cacheKey(d), String("/tri.bin"));
    // The index slice is still handed out; nothing is copied into it.
    ASSERT_EQ(uploader.indexBlocks.size(), 1u);
    // The index count comes from the description even though no index bytes were read.
    EXPECT_EQ(data->indexCount, 3u);
}

// Without the index flag the file may end after the vertex block or still
// carry the index block; only the vertex block is read either way.
TEST_F(MeshFileTest, WithoutTheIndexFlagTheIndexBlockIsOptional) {
    struct Case {
        const char* what;
        std::string content;
        MeshFile::Result result;
    };
    // A file of 60 or 66 bytes is accepted, but 62 bytes matches neither size and is refused.
    const Case cases[] = {
        {"vertex block only", kVertices, MeshFile::kLoaded},
        {"vertex and index blocks", kVertices + indices({2, 0, 1}), MeshFile::kLoaded},
        {"a partial index block", kVertices + indices({2}), MeshFile::kRefused},
    };
    for (const Case& c : cases) {
        system.add("meshes/lobby/tri.bin", c.content);
        MeshFileDescription d = triangle();
        d.indexBinary = false;
        GLBufferUploader fresh;
        RefPtr<MeshData> data;
        StderrCapture capture;
        EXPECT_EQ(MeshFile::load(&system, &fresh, d, data), c.result) << c.what;
        // A refused case has no data to inspect.
        if (c.result != MeshFile::kLoaded) continue;
        ASSERT_EQ(fresh.vertexBlocks.size(), 1u) << c.what;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(fresh.vertexBlocks[0].staging) + data->vertexByteOffset,
                              kVertices.size()),
                  kVertices)
            << c.what;
        // A successful load writes nothing to stderr.
        EXPECT_EQ(capture.text(), "") << c.what;
    }
}

TEST_F(MeshFileTest, RefusesFilesOfTheWrongSizeAndStrayIndices) {
    struct Case {
        const char* what;
        std::string content;
        const char* message;
    };
    // Expected size 60 + 3 × 2 = 66. Two indices give 64 bytes and four give 68. In the index
    // case, value 3 at position 1 equals the vertex count, and indices must be strictly below it.
    const Case cases[] = {
        {"short", kVertices + indices({2, 0}),
         "MeshGraphics[Tri]: Binary resource tri.bin has 64 bytes, expected 66\n"},
        {"long", kVertices + indices({2, 0, 1, 0}),
         "MeshGraphics[Tri]: Binary resource tri.bin has 68 bytes, expected 66\n"},
        {"index", kVertices + indices({0, 3, 1}),
         "MeshGraphics[Tri]: Binary resource tri.bin index 3 at 1 is not below the vertex count 3\n"},
    };
    for (const Case& c : cases) {
        system.add("meshes/lobby/tri.bin", c.content);
        RefPtr<MeshData> data;
        StderrCapture capture;
        EXPECT_EQ(MeshFile::load(&system, &uploader, triangle(), data), MeshFile::kRefused) << c.what;
        EXPECT_NE(capture.text().find(c.message), std::string::npos) << c.what << ": " << capture.text();
        EXPECT_FALSE(data) << c.what;
        // A refused file hands out no vertex block, so the shared uploader stays empty.
        EXPECT_EQ(uploader.vertexBlocks.size(), 0u) << c.what;
    }
}

// An attribute offset that does not lie inside the vertex would let GL read
// past the mesh: such a description is refused before anything is read.
TEST_F(MeshFileTest, RefusesAttributesOutsideTheVertex) {
    // With a 20-byte stride, an 8-byte texcoord fits at 12 (ending at 20) but not at 13 (ending at
    // 21). A 12-byte position fits at 8 (ending at 20) but not at 12 or at a negative offset.
    // Changing the position's offset leaves the stride at 20, as the expected message requires.
    const struct {
        const char* what;
        int attribute;
        int offset;
        bool taken;
    } cases[] = {
        {"texcoord far past the stride", kMeshTexcoord, 4096, false},
        {"texcoord running over the end", kMeshTexcoord, 13, false},
        {"texcoord ending on the stride", kMeshTexcoord, 12, true},
        {"position past its start", kMeshVertex, 12, false},
        {"negative position", kMeshVertex, -4, false},
        {"position inside", kMeshVertex, 8, true},
    };
    system.add("meshes/lobby/tri.bin", kVertices + indices({0, 1, 2}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeshFileDescription d = triangle();
        d.attributeOffsets[c.attribute] = c.offset;
        RefPtr<MeshData> data;
        StderrCapture capture;
        EXPECT_EQ(MeshFile::load(&system, &uploader, d, data), c.taken ? MeshFile::kLoaded : MeshFile::kRefused);
        EXPECT_EQ(bool(data), c.taken);
        if (!c.taken) {
            EXPECT_NE(capture.text().find(String::format("attribute %d at byte %d does not fit the 20-byte vertex",
                                                         c.attribute, c.offset)
                                              .c_str()),
                      std::string::npos)
                << capture.text();
        }
    }
}

// Absolute names, names or folders that climb with "..", and an empty name are all rejected before
// any path is built.
TEST_F(MeshFileTest, NamesLeavingTheirFolderAreNotLookedUp) {
    struct Case {
        const char* folder;
        const char* name;
    };
    const Case cases[] = {{"lobby", "/etc/tri.bin"},
                          {"lobby", "../tri.bin"},
                          {"../..", "tri.bin"},
                          {"lobby", "a/../../tri.bin"},
                          {"lobby", ""}};
    system.add("meshes/lobby/tri.bin", kVertices + indices({2, 0, 1}));
    for (const Case& c : cases) {
        MeshFileDescription d = triangle();
        d.sceneFolder = c.folder;
        d.binaryName = c.name;
        RefPtr<MeshData> data;
        StderrCapture capture;
        EXPECT_EQ(MeshFile::load(&system, &uploader, d, data), MeshFile::kNotFound) << c.name;
        std::string expected = std::string("MeshGraphics[Tri]: Binary resource ") + c.name +
                               " not found! (scene_name \"" + c.folder + "\")\n";
        EXPECT_NE(capture.text().find(expected), std::string::npos) << capture.text();
    }
    // No lookup at all was recorded for any of the cases above.
    EXPECT_EQ(system.lookups, Strings());
}

// With no file registered, both the scene-folder path and the fallback path are tried before
// kNotFound is returned.
TEST_F(MeshFileTest, AMissingFileIsLookedUpTwiceAndReported) {
    RefPtr<MeshData> data;
    StderrCapture capture;
    EXPECT_EQ(MeshFile::load(&system, &uploader, triangle(), data), MeshFile::kNotFound);
    EXPECT_EQ(system.lookups, (Strings{"meshes/lobby/tri.bin", "meshes/tri.bin"}));
    EXPECT_NE(capture.text().find("MeshGraphics[Tri]: Binary resource tri.bin not found! (scene_name \"lobby\")"),
              std::string::npos);
    EXPECT_EQ(system.profiler[20].count, 1);
}

TEST_F(MeshFileTest, AnEmptyRecordHasFreshBuffersAndTheIndexCount) {
    // An empty record takes its index count from the argument and has no vertices, yet still gets
    // two distinct buffers.
    RefPtr<MeshData> data = MeshFile::makeEmpty(7);
    EXPECT_EQ(data->indexCount, 7u);
    EXPECT_EQ(data->vertexCount, 0u);
    EXPECT_FALSE(data->vertexBuffer.isEmpty());
    EXPECT_FALSE(data->indexBuffer.isEmpty());
    EXPECT_NE(data->vertexBuffer.name(), data->indexBuffer.name());
}

}  // namespace
