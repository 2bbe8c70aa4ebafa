/*
 * Checks and stages the binary geometry of a mesh element. The path runs load → find →
 * expectedSize → attributesFit → checkIndices: the file is looked up, its size must match the
 * description, and every attribute and index must fit. Only then is anything staged. After that,
 * load takes two slices from the uploader, copies the blocks into them and fills a fresh MeshData.
 * makeEmpty gives meshes without a file a record with empty buffers instead.
 */
#include "graphics/MeshFile.h"

#include <cstring>

#include "core/Log.h"
#include "gl/GLBufferUploader.h"
#include "system/Profiler.h"
#include "system/ResourceStore.h"
#include "system/System.h"

const int MeshFile::kAttributeFloats[kMeshAttributeCount] = {3, 2, 2, 2, 2, 3, 3, 1, 4};

// Worked example: the position (3 floats) plus the normal (3) and texture coordinate (2) gives 8
// floats, or 32 bytes. An attribute's offset value does not matter here, only whether it is above
// 0.
int MeshFile::strideBytes(const int attributeOffsets[kMeshAttributeCount]) {
    int floats = kAttributeFloats[kMeshVertex];
    for (int i = 1; i < kMeshAttributeCount; ++i) {
        if (attributeOffsets[i] > 0) floats += kAttributeFloats[i];
    }
    return floats * 4;
}

// Example: 10 vertices of 32 bytes with 30 binary indices gives 320 + 60 = 380 bytes. Without the
// index flag the indices add nothing.
uint64_t MeshFile::expectedSize(const MeshFileDescription& d) {
    // A product or sum that does not fit answers the largest value, which no
    // file can have.
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
    uint64_t total = 0;
    if (__builtin_mul_overflow(d.vertexCount, uint64_t(strideBytes(d.attributeOffsets)), &vertexBytes))
        return UINT64_MAX;
    if (d.indexBinary && __builtin_mul_overflow(d.indexCount, uint64_t(2), &indexBytes)) return UINT64_MAX;
    if (__builtin_add_overflow(vertexBytes, indexBytes, &total)) return UINT64_MAX;
    return total;
}

String MeshFile::cacheKey(const MeshFileDescription& d) { return d.sceneFolder + "/" + d.binaryName; }

RefPtr<Resource> MeshFile::find(System* system, const MeshFileDescription& d) {
    RefPtr<Resource> resource;
    // Both names come from documents: a name that leaves "meshes/" (or the
    // scene folder inside it) is treated as missing.
    bool nameInside = !d.binaryName.isEmpty() && ResourceStore::isInsideMount(d.binaryName);
    // An empty scene folder is allowed and yields the path "meshes//<name>" on the first try,
    // before the fallback.
    bool folderInside = d.sceneFolder.isEmpty() || ResourceStore::isInsideMount(d.sceneFolder);
    if (nameInside && folderInside) {
        ProfileSection loading(system, kProfileResourceLoad);
        resource = system->getResource("meshes/" + d.sceneFolder + "/" + d.binaryName);
        // The fallback lets a mesh shared across scenes sit directly in "meshes/".
        if (!resource) resource = system->getResource("meshes/" + d.binaryName);
    }
    if (!resource) {
        logError("MeshGraphics[%s]: Binary resource %s not found! (scene_name \"%s\")", d.meshName.c_str(),
                 d.binaryName.c_str(), d.sceneFolder.c_str());
    }
    return resource;
}

bool MeshFile::attributesFit(const MeshFileDescription& d) {
    int stride = strideBytes(d.attributeOffsets);
    for (int i = 0; i < kMeshAttributeCount; ++i) {
        int offset = d.attributeOffsets[i];
        // The position is checked even when its offset is 0 or below, so a negative position
        // offset is refused.
        if (i != kMeshVertex && offset <= 0) continue;  // not in the file
        // Each attribute lies whole inside its vertex, so that GL never
        // reads past the vertex block.
        if (offset >= 0 && offset <= stride - kAttributeFloats[i] * 4) continue;
        logError("MeshGraphics[%s]: Binary resource %s: attribute %d at byte %d does not fit the %d-byte vertex",
                 d.meshName.c_str(), d.binaryName.c_str(), i, offset, stride);
        return false;
    }
    return true;
}

bool MeshFile::checkIndices(const MeshFileDescription& d, const uint8_t* indices) {
    for (uint64_t i = 0; i < d.indexCount; ++i) {
        uint16_t index;
        // The memcpy avoids an unaligned 16-bit read, since the index block starts right after an
        // arbitrary vertex block.
        std::memcpy(&index, indices + i * 2, 2);
        if (index >= d.vertexCount) {
            logError("MeshGraphics[%s]: Binary resource %s index %u at %llu is not below the vertex count %llu",
                     d.meshName.c_str(), d.binaryName.c_str(), unsigned(index), (unsigned long long)i,
                     (unsigned long long)d.vertexCount);
            return false;
        }
    }
    return true;
}

MeshFile::Result MeshFile::load(System* system, GLBufferUploader* uploader, const MeshFileDescription& d,
                                RefPtr<MeshData>& out) {
    RefPtr<Resource> resource = find(system, d);
    if (!resource) return kNotFound;
    // UINT64_MAX here never equals a real size, so an overflowing description is refused by the
    // size check below.
    uint64_t expected = expectedSize(d);
    // Without the index flag only the vertex block is read; the file may
    // still carry the index block after it.
    uint64_t withIndices = 0;
    // Example: 320 vertex bytes and 30 indices accept a file of 320 or 380 bytes when the index
    // flag is off.
    bool trailingIndices = !d.indexBinary && !__builtin_mul_overflow(d.indexCount, uint64_t(2), &withIndices) &&
                           !__builtin_add_overflow(expected, withIndices, &withIndices) &&
                           resource->getSize() == withIndices;
    if (resource->getSize() != expected && !trailingIndices) {
        logError("MeshGraphics[%s]: Binary resource %s has %llu bytes, expected %llu", d.meshName.c_str(),
                 d.binaryName.c_str(), (unsigned long long)resource->getSize(), (unsigned long long)expected);
        return kRefused;
    }
    if (!attributesFit(d)) return kRefused;
    // Once the size matched, this product cannot have wrapped, because an overflow made expected
    // UINT64_MAX.
    uint64_t vertexBytes = d.vertexCount * uint64_t(strideBytes(d.attributeOffsets));
    const uint8_t* bytes = resource->getData();
    // Indices are checked before any slice is allocated, so a refused file takes nothing from the
    // uploader.
    if (d.indexBinary && !checkIndices(d, bytes + vertexBytes)) return kRefused;

    GLBufferSlice vertexSlice;
    GLBufferSlice indexSlice;
    if (!uploader->allocate(vertexSlice, GL_ARRAY_BUFFER, vertexBytes)) return kRefused;
    // The index slice is allocated even without the index flag; it is then left unfilled.
    if (!uploader->allocate(indexSlice, GL_ELEMENT_ARRAY_BUFFER, d.indexCount * 2)) return kRefused;

    RefPtr<MeshData> data(new MeshData());
    data->vertexByteOffset = vertexSlice.offset;
    data->indexByteOffset = indexSlice.offset;
    data->indexCount = d.indexCount;
    data->vertexCount = d.vertexCount;
    // The slice size is taken, not vertexBytes, because the uploader may pad it.
    data->vertexBytes = vertexSlice.size;
    data->renderType = d.renderType;
    data->strideBytes = strideBytes(d.attributeOffsets);
    for (int i = 0; i < kMeshAttributeCount; ++i) data->attributeOffsets[i] = d.attributeOffsets[i];
    data->vertexBuffer = GLVertexBuffer(vertexSlice.buffer);
    data->indexBuffer = GLIndexBuffer(indexSlice.buffer);

    if (vertexBytes) std::memcpy(vertexSlice.data + vertexSlice.offset, bytes, vertexBytes);
    if (d.indexBinary && d.indexCount) {
        std::memcpy(indexSlice.data + indexSlice.offset, bytes + vertexBytes, d.indexCount * 2);
    }
    out = data;
    return kLoaded;
}

// Such a record keeps both byte offsets at 0, and its vertex count and stride stay 0.
RefPtr<MeshData> MeshFile::makeEmpty(uint64_t indexCount) {
    RefPtr<MeshData> data(new MeshData());
    data->indexCount = indexCount;
    data->vertexBuffer.create();
    data->indexBuffer.create();
    return data;
}
