#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../gl/GLTestSystem.h"
#include "FakeGL.h"
#include "TestSupport.h"
#include "core/TreeVisitor.h"
#include "gl/GLBufferUploader.h"
#include "graphics/MeshFile.h"
#include "graphics/MeshParseHelper.h"

namespace {

using kvtest::GLTestSystem;
using kvtest::StderrCapture;

// The cube in the main package, written by tools/meshgen.py, read through
// its description document.
TEST(MainMeshContent, CubeDescriptionMatchesItsFileAndGeometry) {
    kvtest::FakeGL::install();
    GLTestSystem system;
    system.pushPackage("main");
    for (const char* path : {"scenes/cube.xml", "scenes/cube_mesh.xml", "meshes/cube.bin"}) {
        system.add(path, kvtest::readFile(kvtest::dataPath(std::string("../../data/main/") + path)));
    }
    GLBufferUploader uploader;
    RefPtr<MeshData> data;
    int meshes = 0;
    StderrCapture capture;
    bool ok = MeshParseHelper::parse(String("cube.xml"), &system, [&](TreeVisitor& v) {
        ++meshes;
        MeshFileDescription d;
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
        return MeshFile::load(&system, &uploader, d, data) == MeshFile::kLoaded;
    });
    EXPECT_TRUE(ok) << capture.text();
    EXPECT_EQ(meshes, 1);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->vertexCount, 24u);
    EXPECT_EQ(data->indexCount, 36u);
    EXPECT_EQ(data->strideBytes, 32);
    // Every vertex lies on the face its unit normal points out of.
    const unsigned char* bytes = uploader.vertexBlocks[0].staging + data->vertexByteOffset;
    for (uint64_t i = 0; i < data->vertexCount; ++i) {
        float f[8];
        std::memcpy(f, bytes + i * 32, sizeof(f));
        EXPECT_FLOAT_EQ(f[3] * f[3] + f[4] * f[4] + f[5] * f[5], 1.0f) << i;
        EXPECT_FLOAT_EQ(f[0] * f[3] + f[1] * f[4] + f[2] * f[5], 0.5f) << i;
        EXPECT_TRUE(f[6] >= 0 && f[6] <= 1 && f[7] >= 0 && f[7] <= 1) << i;
    }
}

}  // namespace
