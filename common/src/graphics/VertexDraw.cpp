/*
 * Records a draw's vertex layout and call parameters on a stack value through chained setters,
 * then replays them into a pipeline state and GL. Each attribute takes a snapshot of the current
 * attribute buffer, stride and divisor, so perInstance changes only attributes added after it.
 * describe writes those records into the state. Both draw overloads end in issue, which applies
 * the state and makes the GL draw call.
 */
#include "graphics/VertexDraw.h"

#include "KvAssert"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLVertexArray.h"

// Attributes read the vertex buffer at the vertex stride until perInstance redirects them.
VertexDraw::VertexDraw(GLuint vertices, GLuint indices, int vertexStride)
    : vertexBuffer(vertices),
      indexBuffer(indices),
      stride(vertexStride),
      attributeBuffer(vertices),
      attributeStride(vertexStride) {}

VertexDraw& VertexDraw::attribute(const ShaderAttribute* input, int size, uint64_t offset) {
    KV_ASSERT(attributeCount < kMaxAttributes, "common/src/graphics/VertexDraw", "attribute");
    // The divisor stays -1 until perInstance is called, and describe then sets no divisor for the
    // attribute.
    attributes[attributeCount++] = Attribute{input, size, offset, attributeBuffer, attributeStride, divisor};
    return *this;
}

VertexDraw& VertexDraw::perInstance(GLuint buffer, int instanceStride, int instanceDivisor) {
    attributeBuffer = buffer;
    attributeStride = instanceStride;
    divisor = instanceDivisor;
    return *this;
}

VertexDraw& VertexDraw::elements(GLenum drawMode, int drawCount, GLenum type, uint64_t byteOffset) {
    mode = drawMode;
    count = drawCount;
    indexType = type;
    start = byteOffset;
    return *this;
}

VertexDraw& VertexDraw::arrays(GLenum drawMode, int first, int drawCount) {
    mode = drawMode;
    count = drawCount;
    indexType = 0;
    start = uint64_t(first);
    return *this;
}

VertexDraw& VertexDraw::instanced(int n) {
    instances = n;
    return *this;
}

VertexDraw& VertexDraw::afterState(void (*call)()) {
    afterStateCall = call;
    return *this;
}

void VertexDraw::describe(GLPipelineState& state) const {
    state.setVertexBuffer(vertexBuffer);
    state.setIndexBuffer(indexBuffer);
    for (int i = 0; i < attributeCount; ++i) {
        const Attribute& a = attributes[i];
        // A null input still counts toward the attribute limit but writes nothing, so attributes a
        // program lacks can be chained without checks.
        if (!a.input) continue;
        // An attribute records the buffer the state names when it is added.
        if (state.vertexBuffer != a.buffer) state.setVertexBuffer(a.buffer);
        state.vertexAttribArray(*a.input, a.size, GL_FLOAT, a.stride, a.offset);
        // Per-vertex attributes (divisor -1) make no divisor call.
        if (a.divisor >= 0) state.vertexAttribDivisor(*a.input, a.divisor);
    }
}

void VertexDraw::draw(GLContext* context, GLVertexArray& vertexArray, GLPipelineState& state,
                      const char* countedAs) const {
    if (!context) return;
    // The layout is written into the state only when prepare returns false, so an array that is
    // already prepared skips describe.
    if (!vertexArray.prepare(state, context)) describe(state);
    issue(context, &vertexArray, state, countedAs);
}

void VertexDraw::draw(GLContext* context, GLPipelineState& state, const char* countedAs) const {
    if (!context) return;
    describe(state);
    issue(context, nullptr, state, countedAs);
}

void VertexDraw::issue(GLContext* context, GLVertexArray* vertexArray, const GLPipelineState& state,
                       const char* countedAs) const {
    // The state goes first so that the afterState call can change GL after it and before the draw.
    context->applyState(state);
    if (afterStateCall) afterStateCall();
    if (vertexArray) vertexArray->bind(context);
    // Every patch drawn here is a triangle.
    if (mode == GL_PATCHES) gl.PatchParameteri(GL_PATCH_VERTICES, 3);
    if (indexType == 0) {
        gl.DrawArrays(mode, GLint(start), count);
    } else {
        const void* offset = reinterpret_cast<const void*>(uintptr_t(start));
        // instanced(0) still goes through the instanced call and draws nothing; only -1 falls back
        // to a plain element draw.
        if (instances >= 0)
            gl.DrawElementsInstanced(mode, count, indexType, offset, instances);
        else
            gl.DrawElements(mode, count, indexType, offset);
    }
    // The count is multiplied out: 6 indices over 4 instances are counted as 24.
    if (countedAs) context->countDraw(mode, instances >= 0 ? count * instances : count, countedAs);
    if (vertexArray) vertexArray->unbind(context);
}
