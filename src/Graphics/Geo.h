#pragma once
// Procedural geometry: a list of batches, each an independent indexed
// triangle mesh small enough for 16-bit indices. Generators build a Geo on
// any thread; the main thread uploads it whole or a slice per frame.
#include "RefPtr"
#include "Vec3f"
#include "Vector"

#include "Graphics/GeoIndexArray.h"
#include "Graphics/VertexVector.h"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"

// The most vertices one batch may hold, so that every index fits 16 bits.
const int kGeoMaxBatchVertices = 65535;

class GLContext;
class GLPipelineState;
class RenderInfo;
class ShaderAttribute;

// The GL side of one batch. Creating it generates both buffer names (the GL
// context must be current); the vertex array is made by the first draw's
// GLVertexArray::prepare. Members go in reverse: the vertex array, then the
// index buffer, then the vertex buffer.
class GeoGLData {
public:
    GeoGLData();

    GLVertexBuffer vertexBuffer;
    int64_t vertexBytesUploaded;
    GLIndexBuffer indexBuffer;
    int64_t indexBytesUploaded;
    GLVertexArray vao;
};

class GeoBuffer {
public:
    explicit GeoBuffer(const RefPtr<VertexConfig>& config);

    // Set only by the per-face icosphere batching: a bounding sphere and
    // the corners of the source face the batch was cut from.
    Vec3f boundCentre;
    float boundRadius;
    bool hasBoundSphere;
    Vec3f corners[3];
    bool hasCorners;

    RefPtr<VertexVector> vertices;
    GeoIndexArray indices;
    // Empty until the batch is uploaded.
    RefPtr<GeoGLData> glData;
};

class Geo {
public:
    Vector<RefPtr<GeoBuffer>, 10> buffers;

    // The only batch; stops the program unless there is exactly one.
    GeoBuffer* firstBuffer() const;
    void addBuffer(const RefPtr<GeoBuffer>& buffer) { buffers.push_back(buffer); }

    // Uploads every batch whole into new GL buffers (replacing earlier
    // ones). Main thread, GL context current.
    Geo* upload(GLContext* context);
    // Sends at most maxBytes of one buffer of one batch: the first slice of
    // a buffer allocates it whole. True once everything is on the GPU; the
    // call that sends the last slice still answers false.
    bool uploadIncremental(GLContext* context, int maxBytes);

    // Draws the triangles of every uploaded batch with state, the positions
    // fed to vertex; each batch's vertex array is recorded by its first draw
    // (so one Geo serves one attribute layout). Counted under name.
    void drawPositions(RenderInfo& frame, const GLPipelineState& state, const ShaderAttribute& vertex,
                       const char* name) const;

    int totalVertices() const;
    int totalIndices() const;
    int totalVertexBytes() const;
};
