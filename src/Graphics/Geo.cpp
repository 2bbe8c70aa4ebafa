/*
 * Moves Geo batches to the GPU and draws them. Each batch gets a GeoGLData whose buffers receive
 * its vertex and index arrays, either all at once with upload or in capped slices over several
 * calls with uploadIncremental, which keeps its progress in the GeoGLData byte counters.
 * drawPositions then feeds each batch that has GL data into a position-only indexed triangle draw.
 */
#include "Graphics/Geo.h"

#include "KvAssert"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

GeoBuffer::GeoBuffer(const RefPtr<VertexConfig>& config)
    : boundRadius(0.0f), hasBoundSphere(false), hasCorners(false), vertices(new VertexVector(config)), indices(true) {}

// Both buffer names are generated here, so a GeoGLData may only be made with a GL context current;
// counters of 0 mean nothing has been sent yet.
GeoGLData::GeoGLData() : vertexBytesUploaded(0), indexBytesUploaded(0) {
    vertexBuffer.create();
    indexBuffer.create();
}

Geo* Geo::upload(GLContext* context) {
    for (RefPtr<GeoBuffer>& b : buffers) {
        // Each call replaces the batch's GL data, so any progress recorded by uploadIncremental
        // goes with it.
        b->glData = RefPtr<GeoGLData>(new GeoGLData());
        GeoGLData& d = *b->glData;
        d.vertexBuffer.bind(context);
        gl.BufferData(GL_ARRAY_BUFFER, b->vertices->sizeBytes(), b->vertices->data(), GL_STATIC_DRAW);
        // Setting the counters to the full size makes a later uploadIncremental treat the batch as
        // complete.
        d.vertexBytesUploaded = b->vertices->sizeBytes();
        d.indexBuffer.bind(context);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, b->indices.bytes(), b->indices.data(), GL_STATIC_DRAW);
        d.indexBytesUploaded = b->indices.bytes();
    }
    return this;
}

namespace {

// Sends the next slice of one buffer; false when it was complete already.
template <class Buffer>
bool sendSlice(const Buffer& buffer, GLContext* context, GLenum target, const void* data, int64_t size,
               int64_t& uploaded, int maxBytes) {
    if (uploaded >= size) return false;
    buffer.bind(context);
    // The store is specified only on the first slice; specifying it again on a later slice would
    // drop the slices already sent.
    if (uploaded == 0) gl.BufferData(target, GLsizeiptr(size), nullptr, GL_STATIC_DRAW);
    // Example: 100000 bytes with maxBytes 65536 go as 65536, then 34464, and the third call finds
    // the buffer complete.
    int64_t n = size - uploaded < maxBytes ? size - uploaded : maxBytes;
    gl.BufferSubData(target, GLintptr(uploaded), GLsizeiptr(n), static_cast<const uint8_t*>(data) + uploaded);
    uploaded += n;
    return true;
}

}  // namespace

bool Geo::uploadIncremental(GLContext* context, int maxBytes) {
    if (maxBytes <= 0) {
        // A slice of no bytes would never finish the upload.
        logError("Geo: upload slices of %d bytes make no progress", maxBytes);
        return false;
    }
    for (RefPtr<GeoBuffer>& b : buffers) {
        if (!b->glData) b->glData = RefPtr<GeoGLData>(new GeoGLData());
        GeoGLData& d = *b->glData;
        // Any slice ends the call, so each call sends one slice, the vertex buffer before the
        // index buffer, batch after batch.
        if (sendSlice(d.vertexBuffer, context, GL_ARRAY_BUFFER, b->vertices->data(), b->vertices->sizeBytes(),
                      d.vertexBytesUploaded, maxBytes))
            return false;
        if (sendSlice(d.indexBuffer, context, GL_ELEMENT_ARRAY_BUFFER, b->indices.data(), b->indices.bytes(),
                      d.indexBytesUploaded, maxBytes))
            return false;
    }
    return true;
}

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

void Geo::drawPositions(RenderInfo& frame, const GLPipelineState& state, const ShaderAttribute& vertex,
                        const char* name) const {
    GLContext* context = frame.glContext();
    if (!context) return;
    for (const RefPtr<GeoBuffer>& batch : buffers) {
        if (!batch || !batch->glData) continue;
        GLVertexArray& vertexArray = batch->glData->vao;
        // A fresh copy for each batch, so every batch starts from the caller's state.
        GLPipelineState batchState = state;
        const VertexVector& v = *batch->vertices;
        // Only positions are fed: three components at the layout's position offset with the full
        // vertex stride, so any other interleaved attributes are skipped.
        VertexDraw(batch->glData->vertexBuffer.name(), batch->glData->indexBuffer.name(), v.strideBytes())
            .attribute(vertex, 3, uint64_t(v.posOffsetBytes()))
            .elements(GL_TRIANGLES, batch->indices.count(), batch->indices.glType())
            .draw(context, vertexArray, batchState, name);
    }
}
