#include "graphics/InstanceBuffer.h"

#include "core/Log.h"
#include "gl/GLFunctions.h"
#include "graphics/RenderInfo.h"

InstanceData::InstanceData() {
    for (int i = 0; i < 16; ++i) model.m[i] = secondMatrix.m[i] = modelViewProj.m[i] = 0.0f;
    for (float& f : extra) f = 0.0f;
}

InstanceBuffer::InstanceBuffer() : buffer(new GLVertexBuffer()) { buffer->create(); }

InstanceBuffer& InstanceBuffer::add(const Mat4f& model, const Mat4f& second) {
    // Written in place in the next slot: no zeroed record built and copied
    // twice. The model-view-projection is left to upload, which writes it
    // for every record.
    const size_t at = records.size();
    records.resize(at + 1);
    InstanceData& record = records[at];
    record.model = model;
    record.secondMatrix = second;
    for (float& f : record.extra) f = 0.0f;
    return *this;
}

void InstanceBuffer::upload(RenderInfo& info) {
    if (buffer->isEmpty()) {
        logError("InstanceBuffer: no GL buffer to upload %d records to", int(records.size()));
        return;
    }
    const Mat4f& viewProj = info.viewProj();
    for (size_t i = 0; i < records.size(); ++i) records[i].modelViewProj = viewProj * records[i].model;
    // Through the context's binding record when there is one, else directly.
    buffer->bind(info.glContext());
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(records.size() * sizeof(InstanceData)), records.data, GL_DYNAMIC_DRAW);
}
