#pragma once
// InstanceBuffer: one record per instance of a mesh drawn many times in one
// instanced call. Each frame the owner clears it, adds a record per visible
// instance, writes the records' free floats and uploads; the instanced mesh
// draw then reads the records as per-instance vertex attributes (divisor 1,
// stride `stride`, the matrices as four consecutive vec4 columns).
#include <cstddef>

#include "Mat4f"
#include "RefPtr"
#include "Vec4f"
#include "Vector"
#include "gl/GLBuffer.h"

class RenderInfo;

// The record as the GPU reads it: floats, column-major matrices, 208 bytes.
struct InstanceData {
    InstanceData();

    Mat4f model;          // the instance's model matrix
    Mat4f secondMatrix;   // a second matrix chosen by the owner
    Mat4f modelViewProj;  // view-projection x model, written by upload
    float extra[4];       // per-instance values; zero when added
};

static_assert(sizeof(InstanceData) == 208, "instance records are 208 bytes");
static_assert(offsetof(InstanceData, model) == 0, "model at byte 0");
static_assert(offsetof(InstanceData, secondMatrix) == 64, "second matrix at byte 64");
static_assert(offsetof(InstanceData, modelViewProj) == 128, "model-view-projection at byte 128");
static_assert(offsetof(InstanceData, extra) == 192, "free floats at byte 192");

class InstanceBuffer {
public:
    // Makes the GL buffer: a GL context must be current.
    InstanceBuffer();
    InstanceBuffer(const InstanceBuffer&) = delete;
    InstanceBuffer& operator=(const InstanceBuffer&) = delete;

    // Appends a record with the two matrices and zero free floats.
    InstanceBuffer& add(const Mat4f& model, const Mat4f& second);
    // Removes every record and returns to the inline storage.
    void clear() { records.clear(); }
    // Removes every record and keeps the storage, so refilling it each
    // frame allocates nothing once it has grown to the frame's count.
    void removeAll() { records.resize(0); }
    bool hasInstances() const { return records.size() > 0; }
    // Fills every record's model-view-projection from info and replaces the
    // buffer's store with all records (an empty store when there are none).
    void upload(RenderInfo& info);

    Vector<InstanceData, 10> records;
    int stride = int(sizeof(InstanceData));
    int modelOffset = int(offsetof(InstanceData, model));
    int secondOffset = int(offsetof(InstanceData, secondMatrix));
    int mvpOffset = int(offsetof(InstanceData, modelViewProj));
    int extraOffset = int(offsetof(InstanceData, extra));
    RefPtr<GLVertexBuffer> buffer;
    // Share of the mesh's indices each instance draws.
    float drawFraction = 1.0f;
    // The value of the mesh shader's "u_param".
    Vec4f param{0.0f, 0.0f, 0.0f, 0.0f};
};
