#pragma once
// MeshData: the geometry of one mesh file, shared through the graphics
// engine's mesh cache by every mesh loaded from that file. The binary mesh
// loader (MeshFile) fills it in; the last holder's buffer handles delete the
// GL buffers.
#include <cstdint>

#include "gl/GLBuffer.h"

// Attribute numbers of a mesh vertex, the index into attributeOffsets.
enum MeshAttribute {
    kMeshVertex = 0,
    kMeshTexcoord = 1,
    kMeshTexcoord2 = 2,
    kMeshTexcoord3 = 3,
    kMeshTexcoordBump = 4,
    kMeshNormal = 5,
    kMeshTangent = 6,
    kMeshLight = 7,
    kMeshWeight = 8,
    kMeshAttributeCount = 9
};

class MeshData {
public:
    virtual ~MeshData() {}

    uint64_t vertexByteOffset = 0;  // start of the vertex block in vertexBuffer
    uint64_t indexByteOffset = 0;   // start of the index block in indexBuffer
    uint64_t indexCount = 0;
    uint64_t vertexCount = 0;
    uint64_t vertexBytes = 0;  // padded size of the vertex slice
    int renderType = 0;        // GL primitive mode
    int strideBytes = 0;
    // Byte offsets by attribute number; 0 or below means the mesh lacks the
    // attribute (the position, number 0, is always present).
    int attributeOffsets[kMeshAttributeCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    GLVertexBuffer vertexBuffer;
    GLIndexBuffer indexBuffer;

    // Byte position of the attribute inside the vertex buffer.
    uint64_t attributeOffset(int attribute) const {
        return vertexByteOffset + uint64_t(int64_t(attributeOffsets[attribute]));
    }
    bool hasAttribute(int attribute) const { return attribute == kMeshVertex || attributeOffsets[attribute] > 0; }
};
