// Fuzz harness of a mesh element together with its mesh file: the input is
// the "MeshGraphics" element as XML, a zero byte, then the bytes of the file
// it names (found under any path). The element is read as a mesh reads it,
// and the file is loaded with the description the element gives. A file
// that is taken must fit its description exactly: every staged vertex byte
// comes from the file and every staged index is below the vertex count, so
// that no draw can read outside its buffers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzInput.h"
#include "RefPtr"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLBufferUploader.h"
#include "gl/GLFunctions.h"
#include "graphics/MeshFile.h"
#include "graphics/MeshGraphics.h"
#include "system/System.h"

namespace {

void APIENTRY genBuffers(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) names[i] = 1;
}
void APIENTRY deleteBuffers(GLsizei, const GLuint*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gl.GenBuffers = &genBuffers;
    gl.DeleteBuffers = &deleteBuffers;
    const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t xmlSize = zero ? size_t(zero - data) : size;
    const uint8_t* file = zero ? zero + 1 : data + size;
    uint64_t fileSize = uint64_t(data + size - file);

    MeshGraphics mesh;
    {
        QuickXmlTreeVisitor v(data, xmlSize, nullptr, nullptr);
        if (!v.enter("MeshGraphics")) return 0;
        if (mesh.deSerialize(v) != 0) abort();
        v.leave();
    }
    if (mesh.binaryName.isEmpty() || mesh.vertexCount <= 0) return 0;

    MeshFileDescription d = mesh.fileDescription();
    InputSystem system(file, fileSize);
    GLBufferUploader uploader;
    RefPtr<MeshData> loaded;
    if (MeshFile::load(&system, &uploader, d, loaded) != MeshFile::kLoaded) return 0;

    const MeshData& m = *loaded;
    uint64_t vertexBytes = m.vertexCount * uint64_t(m.strideBytes);
    uint64_t indexBytes = d.indexBinary ? m.indexCount * 2 : 0;
    // Without the index flag the file may still carry the index block.
    bool trailingIndices = !d.indexBinary && vertexBytes + m.indexCount * 2 == fileSize;
    if (m.vertexCount != d.vertexCount || (vertexBytes + indexBytes != fileSize && !trailingIndices)) abort();
    const GLBufferUpload* vertexBlock = nullptr;
    for (const GLBufferUpload& u : uploader.vertexBlocks) vertexBlock = &u;
    for (const GLBufferUpload& u : uploader.dedicated) {
        if (u.target == GL_ARRAY_BUFFER) vertexBlock = &u;
    }
    if (vertexBytes && (!vertexBlock || m.vertexByteOffset + vertexBytes > vertexBlock->used ||
                        std::memcmp(vertexBlock->staging + m.vertexByteOffset, file, size_t(vertexBytes)) != 0)) {
        abort();
    }
    if (d.indexBinary && m.indexCount) {
        const GLBufferUpload* indexBlock = nullptr;
        for (const GLBufferUpload& u : uploader.indexBlocks) indexBlock = &u;
        for (const GLBufferUpload& u : uploader.dedicated) {
            if (u.target == GL_ELEMENT_ARRAY_BUFFER) indexBlock = &u;
        }
        if (!indexBlock || m.indexByteOffset + indexBytes > indexBlock->used) abort();
        for (uint64_t i = 0; i < m.indexCount; ++i) {
            uint16_t index;
            std::memcpy(&index, indexBlock->staging + m.indexByteOffset + i * 2, 2);
            if (index >= m.vertexCount) abort();
        }
    }
    return 0;
}
