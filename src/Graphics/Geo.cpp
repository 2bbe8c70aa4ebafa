#include "Graphics/Geo.h"

#include "KvAssert"

GeoBuffer::GeoBuffer(const RefPtr<VertexConfig>& config)
    : boundRadius(0.0f), hasBoundSphere(false), hasCorners(false), vertices(new VertexVector(config)), indices(true) {}

GeoBuffer* Geo::firstBuffer() const {
    KV_ASSERT(buffers.size() == 1, "src/Graphics/GeoGen", "firstBuffer");
    return buffers[0].get();
}

int Geo::totalVertices() const {
    int n = 0;
    for (const RefPtr<GeoBuffer>& b : buffers) n += b->vertices->size();
    return n;
}

int Geo::totalIndices() const {
    int n = 0;
    for (const RefPtr<GeoBuffer>& b : buffers) n += b->indices.count();
    return n;
}

int Geo::totalVertexBytes() const {
    int n = 0;
    for (const RefPtr<GeoBuffer>& b : buffers) n += b->vertices->sizeBytes();
    return n;
}
