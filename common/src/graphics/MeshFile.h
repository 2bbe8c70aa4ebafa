#pragma once
// MeshFile: reads the binary geometry file of a mesh. The file is raw
// little-endian data without header: vertexCount vertices of strideBytes
// bytes of 32-bit floats, then, when the index block is present,
// indexCount unsigned 16-bit indices.
//
// A file is taken only when its size is exactly what the description asks
// for and every index is below the vertex count: the software renderer has
// no robust buffer access, so a short file or a stray index would make GL
// read outside the buffers. Without the index flag the file may end after
// the vertex block or still carry the index block, which is not read.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "graphics/MeshData.h"
#include "system/Resource.h"

class System;
class GLBufferUploader;

// What a mesh element says about its geometry file.
struct MeshFileDescription {
    String meshName;
    String sceneFolder;
    String binaryName;
    uint64_t vertexCount = 0;
    uint64_t indexCount = 0;
    bool indexBinary = false;  // the file holds the index block
    int renderType = 4;        // GL_TRIANGLES
    int attributeOffsets[kMeshAttributeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

class MeshFile {
public:
    enum Result { kLoaded = 0, kNotFound = -1, kRefused = -2 };

    // Floats per attribute, by attribute number.
    static const int kAttributeFloats[kMeshAttributeCount];

    // 4 bytes per float of the position and of every attribute whose offset
    // is above 0.
    static int strideBytes(const int attributeOffsets[kMeshAttributeCount]);
    // Size in bytes the file must have, in 64 bits so no count can wrap it.
    static uint64_t expectedSize(const MeshFileDescription& description);
    // The cache key of the file: scene folder, "/", file name.
    static String cacheKey(const MeshFileDescription& description);

    // Looks the file up as "meshes/<scene folder>/<name>", then as
    // "meshes/<name>". Names that are absolute or climb out of their folder
    // are not looked up. Logs one line when nothing is found.
    static RefPtr<Resource> find(System* system, const MeshFileDescription& description);
    // Whether every attribute of the description lies inside the vertex
    // stride (logged when one does not).
    static bool attributesFit(const MeshFileDescription& d);
    // Whether every index is below vertexCount; logs the first that is not.
    static bool checkIndices(const MeshFileDescription& description, const uint8_t* indices);

    // Finds, checks and stages the file into slices of the uploader. On
    // kLoaded, out holds the new record; otherwise out is left untouched and
    // one line has been logged.
    static Result load(System* system, GLBufferUploader* uploader, const MeshFileDescription& description,
                       RefPtr<MeshData>& out);
    // The record of a mesh without file: fresh empty buffers, the index
    // count, nothing else.
    static RefPtr<MeshData> makeEmpty(uint64_t indexCount);
};
