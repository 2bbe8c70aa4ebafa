#pragma once
// Procedural geometry: a list of batches, each an independent indexed
// triangle mesh small enough for 16-bit indices. Generators build a Geo on
// any thread; the main thread uploads it whole or a slice per frame.
#include "RefPtr"
#include "Vec3f"
#include "Vector"

#include "Graphics/GeoIndexArray.h"
#include "Graphics/VertexVector.h"

// The most vertices one batch may hold, so that every index fits 16 bits.
const int kGeoMaxBatchVertices = 65535;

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
};

class Geo {
public:
    Vector<RefPtr<GeoBuffer>, 10> buffers;

    // The only batch; stops the program unless there is exactly one.
    GeoBuffer* firstBuffer() const;
    void addBuffer(const RefPtr<GeoBuffer>& buffer) { buffers.push_back(buffer); }

    int totalVertices() const;
    int totalIndices() const;
    int totalVertexBytes() const;
};
