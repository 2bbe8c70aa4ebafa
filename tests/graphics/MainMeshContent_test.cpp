/*
 * Checks the cube, texture and package contents that the build writes into the main package. The
 * first test feeds the cube's description document through MeshParseHelper and MeshFile into a
 * GLBufferUploader on the fake GL, then reads the uploaded vertex bytes back to check the
 * geometry. The second decodes the texture with PNGDecoder and samples pixels on both sides of
 * each colour boundary. The third splits the built package as a ustar archive and compares each
 * member with the same file in the main package folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "TestSupport.h"
#include "core/TreeVisitor.h"
#include "gl/GLBufferUploader.h"
#include "graphics/MeshFile.h"
#include "graphics/MeshParseHelper.h"
#include "system/PNGDecoder.h"

namespace {

using kvtest::GLTestSystem;
using kvtest::StderrCapture;

// The members of a ustar archive by name.
std::map<std::string, std::string> tarMembers(const std::string& archive) {
    std::map<std::string, std::string> members;
    size_t at = 0;
    // Each ustar header is 512 bytes, and the archive ends with a block of zeros. The loop stops
    // at the first header whose first byte is zero, or when less than one whole header is left.
    while (at + 512 <= archive.size() && archive[at] != '\0') {
        // The name field is at most 100 bytes and need not end in a zero byte, so strnlen caps the
        // length.
        std::string name(archive.c_str() + at, strnlen(archive.c_str() + at, 100));
        // The size field is 12 bytes of octal text at offset 124. std::stoul throws if it holds no
        // digits.
        size_t size = std::stoul(std::string(archive, at + 124, 12), nullptr, 8);
        // If two members have the same name, the later one replaces the earlier in the map.
        members[name] = archive.substr(at + 512, size);
        // Member data is padded to a whole number of 512-byte blocks. For example, a 700-byte
        // member moves to the next header 512 + 1024 bytes on.
        at += 512 + (size + 511) / 512 * 512;
    }
    return members;
}

// The cube in the main package, written by tools/meshgen.py at build time,
// read through its description document.
TEST(MainMeshContent, CubeDescriptionMatchesItsFileAndGeometry) {
    kvtest::FakeGL::install();
    GLTestSystem system;
    system.pushPackage("main");
    // The scene, the mesh description and the binary must all be registered before parsing,
    // because the callback's MeshFile::load reads the binary through the same system.
    for (const char* path : {"scenes/cube.xml", "scenes/cube_mesh.xml", "meshes/cube.bin"}) system.addMain(path);
    GLBufferUploader uploader;
    RefPtr<MeshData> data;
    int meshes = 0;
    StderrCapture capture;
    // The callback runs once for each mesh the document describes, and its return value tells
    // parse whether that mesh loaded. The counter below proves exactly one mesh was described.
    bool ok = MeshParseHelper::parse(String("cube.xml"), &system, [&](TreeVisitor& v) {
        ++meshes;
        MeshFileDescription d;
        // Attributes missing from the document leave their fields unchanged, so a missing count
        // stays 0 and loading fails the test.
        v.attr("name", &d.meshName).attr("scene_name", &d.sceneFolder);
        int vertexCount = 0;
        int indexCount = 0;
        int renderType = 0;
        if (v.enter("VertexArray")) {
            v.attr("binary", &d.binaryName)
                .attr("vertex_count", &vertexCount)
                .attr("render_type", &renderType)
                .attr("normal_offset", &d.attributeOffsets[kMeshNormal])
                .attr("texcoord_offset", &d.attributeOffsets[kMeshTexcoord]);
            v.leave();
        }
        if (v.enter("IndexArray")) {
            v.attr("index_count", &indexCount).attr("binary", &d.indexBinary);
            v.leave();
        }
        d.vertexCount = uint64_t(vertexCount);
        d.indexCount = uint64_t(indexCount);
        d.renderType = renderType;
        // MeshFile::load fills data only on success. The assertions below therefore guard with
        // ASSERT_TRUE(data) before dereferencing it.
        return MeshFile::load(&system, &uploader, d, data) == MeshFile::kLoaded;
    });
    EXPECT_TRUE(ok) << capture.text();
    EXPECT_EQ(meshes, 1);
    ASSERT_TRUE(data);
    // The cube has 6 faces of 4 vertices each, which gives 24. Two triangles per face give 6 × 6 =
    // 36 indices.
    EXPECT_EQ(data->vertexCount, 24u);
    EXPECT_EQ(data->indexCount, 36u);
    // A stride of 32 bytes is 8 floats: a position at floats 0–2, a normal at 3–5 and a texcoord
    // at 6–7, as the loop reads them.
    EXPECT_EQ(data->strideBytes, 32);
    // Every vertex lies on the face its unit normal points out of.
    const unsigned char* bytes = uploader.vertexBlocks[0].staging + data->vertexByteOffset;
    for (uint64_t i = 0; i < data->vertexCount; ++i) {
        float f[8];
        std::memcpy(f, bytes + i * 32, sizeof(f));
        EXPECT_FLOAT_EQ(f[3] * f[3] + f[4] * f[4] + f[5] * f[5], 1.0f) << i;
        // A dot product of 0.5 between position and unit normal puts each vertex on a face plane
        // 0.5 from the origin, as on a cube of edge 1.
        EXPECT_FLOAT_EQ(f[0] * f[3] + f[1] * f[4] + f[2] * f[5], 0.5f) << i;
        EXPECT_TRUE(f[6] >= 0 && f[6] <= 1 && f[7] >= 0 && f[7] <= 1) << i;
    }
}

// The cube's texture, written by tools/pnggen.py: a white frame around a
// 2x2 checker of red and yellow, top-left red, first row on top.
TEST(MainMeshContent, CubeTextureIsTheFramedChecker) {
    std::string png = kvtest::mainPackageFile("textures/cube.png");
    PNGDecoder decoder(RefPtr<Resource>(new kvtest::BytesResource(String("textures/cube.png"), png)));
    int first = 0, width = 0, height = 0, bits = 0;
    ASSERT_EQ(decoder.getInfo(&first, &width, &height, &bits), 0);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 64);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(decoder.getImageData(&data, &size), 0);
    ASSERT_EQ(size, 64u * 64u * 4u);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    auto rgba = [&](int x, int y) {
        // Pixels are 4 bytes in rows of 64, top row first. rgba packs them with R in the highest
        // byte and A in the lowest.
        const unsigned char* q = p + (y * 64 + x) * 4;
        return uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3];
    };
    struct Case {
        int x, y;
        uint32_t color;
    };
    // The cases sit on both sides of each boundary: x or y at 3/4 and 59/60 for the frame's edge,
    // and 31/32 for the checker's middle.
    const Case cases[] = {{0, 0, 0xffffffffu},   {3, 40, 0xffffffffu},  {63, 63, 0xffffffffu}, {4, 4, 0xff0000ffu},
                          {31, 31, 0xff0000ffu}, {32, 31, 0xffff00ffu}, {20, 50, 0xffff00ffu}, {50, 50, 0xff0000ffu},
                          {59, 59, 0xff0000ffu}, {60, 59, 0xffffffffu}};
    for (const Case& c : cases) EXPECT_EQ(rgba(c.x, c.y), c.color) << c.x << "," << c.y;
}

// The build packs the sources and the generated files into main.qvpkg.
TEST(MainMeshContent, PackageHoldsSourcesAndGeneratedFiles) {
    // KV_MAIN_PACKAGE is the path of the built package file. Its members are compared byte for
    // byte with the main package folder's files.
    std::map<std::string, std::string> members = tarMembers(kvtest::readFile(KV_MAIN_PACKAGE));
    for (const char* path : {"scenes/cube_mesh.xml", "shaders/lit.vert", "shaders/lit_instanced.vert",
                             "meshes/cube.bin", "textures/cube.png"}) {
        // This ASSERT must come before members[path], because operator[] would otherwise insert an
        // empty member and the comparison would report a misleading mismatch.
        ASSERT_TRUE(members.count(path)) << path;
        EXPECT_EQ(members[path], kvtest::mainPackageFile(path)) << path;
    }
}

}  // namespace
