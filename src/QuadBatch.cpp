/*
 * Holds a batch of HUD quads in memory and in GL buffers, and draws it. allocate makes the zeroed
 * arrays the owner fills, upload copies them into new GL buffers and records the context, and
 * updateVertices resends the vertex array. Every draw form builds a placement matrix and ends in
 * drawRange. A process-wide HUD scale feeds the forms that take no explicit scale.
 */
#include "QuadBatch.h"

#include <cstdlib>
#include <cstring>

#include "QuadShader.h"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

// This value is shared by every batch and stays 1 until setHudScale changes it.
float gHudScale = 1.0f;

}  // namespace

float QuadBatch::hudScale() { return gHudScale; }
void QuadBatch::setHudScale(float scale) { gHudScale = scale; }

// The stride is in bytes, at four per float, so six floats per vertex give a stride of 24.
QuadBatch::QuadBatch(int floats) : floatsPerVertex(floats), stride(4 * floats) { transform.identity(); }

QuadBatch::~QuadBatch() { freeData(); }

Mat4f QuadBatch::placement(const Vec2f& p, const Vec2f& o, const Vec3f& s, const Vec2f* size, const Mat4f& b) {
    // The first two translations of the rule combine into one.
    Mat4f m = Mat4f::translation(Vec3f(p.x - 1.0f, 1.0f - p.y, 0.0f)) * Mat4f::scaling(s) *
              Mat4f::translation(Vec3f(1.0f + o.x, o.y - 1.0f, 0.0f));
    // Applied to a point, the batch transform b acts first, then the size stretch, then the
    // placement.
    if (size) m = m * Mat4f::scaling(Vec3f(size->x, size->y, 1.0f));
    return m * b;
}

bool QuadBatch::allocate(const char* owner, int vertexTotal, int indexTotal) {
    freeData();
    // 65536 vertices is the most a 16-bit index can address (0 to 65535).
    if (vertexTotal < 0 || indexTotal < 0 || vertexTotal > 65536) {
        logError("%s: cannot make a batch of %d vertices and %d indices", owner, vertexTotal, indexTotal);
        return false;
    }
    size_t vBytes = size_t(vertexTotal) * size_t(stride);
    size_t iBytes = size_t(indexTotal) * sizeof(uint16_t);
    // A zero size still gets a one-byte block, so an empty batch has non-null arrays and passes
    // the check below.
    vertices = static_cast<float*>(std::calloc(vBytes ? vBytes : 1, 1));
    indices = static_cast<uint16_t*>(std::calloc(iBytes ? iBytes : 1, 1));
    if (!vertices || !indices) {
        logError("%s: out of memory for a batch of %d vertices and %d indices", owner, vertexTotal, indexTotal);
        // If only one array was allocated, it is freed, so the batch is left wholly empty.
        freeData();
        return false;
    }
    vertexBytes = int32_t(vBytes);
    indexCount = indexTotal;
    indexBytes = int32_t(iBytes);
    return true;
}

// free does nothing on a null pointer, so this also runs on a batch that was never allocated.
void QuadBatch::freeData() {
    std::free(vertices);
    std::free(indices);
    vertices = nullptr;
    indices = nullptr;
    vertexBytes = 0;
    indexCount = 0;
    indexBytes = 0;
}

void QuadBatch::upload(GLContext* ctx) {
    if (!ctx) return;
    context = ctx;
    // The vertex-array object is remade on every upload. If either buffer failed to create, no
    // data is sent and later draws stop at the empty-buffer check.
    vertexBuffer.create();
    indexBuffer.create();
    vertexArray = RefPtr<GLVertexArray>(new GLVertexArray());
    if (vertexBuffer.isEmpty() || indexBuffer.isEmpty()) return;
    vertexBuffer.bind(ctx);
    gl.BufferData(GL_ARRAY_BUFFER, vertexBytes, vertices, GL_STATIC_DRAW);
    indexBuffer.bind(ctx);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, indices, GL_STATIC_DRAW);
}

// This needs an earlier upload; without a buffer it does nothing. The size sent stays vertexBytes,
// so vertex edits must fit the allocated array.
void QuadBatch::updateVertices(GLContext* ctx) {
    if (!ctx || vertexBuffer.isEmpty()) return;
    vertexBuffer.bind(ctx);
    gl.BufferData(GL_ARRAY_BUFFER, vertexBytes, vertices, GL_DYNAMIC_DRAW);
}

void QuadBatch::draw(RenderInfo& info, int count, const Vec2f& position, float opacity) {
    float h = hudScale();
    drawWith(info, count, placement(position, Vec2f(), Vec3f(h, h, 1.0f), nullptr, transform), opacity);
}

void QuadBatch::draw(RenderInfo& info, int count, const Vec2f& position, const Vec2f& origin, float opacity) {
    float h = hudScale();
    drawWith(info, count, placement(position, origin, Vec3f(h, h, 1.0f), nullptr, transform), opacity);
}

void QuadBatch::draw(RenderInfo& info, int count, const Vec2f& scale, const Vec2f& position, const Vec2f& origin,
                     float opacity) {
    drawWith(info, count, placement(position, origin, Vec3f(scale.x, scale.y, 1.0f), nullptr, transform), opacity);
}

void QuadBatch::drawSized(RenderInfo& info, const Vec2f& position, const Vec2f& origin, const Vec2f& size,
                          float opacity) {
    float h = hudScale();
    // Forms 4 and 5 always draw all indexCount indices.
    drawWith(info, indexCount, placement(position, origin, Vec3f(h, h, 1.0f), &size, transform), opacity);
}

void QuadBatch::drawSized(RenderInfo& info, const Vec2f& position, const Vec2f& origin, const Vec2f& size,
                          float opacity, float uniformScale) {
    float u = uniformScale;
    // The uniform scale also scales z; the other forms pass 1 for z.
    drawWith(info, indexCount, placement(position, origin, Vec3f(u, u, u), &size, transform), opacity);
}

void QuadBatch::drawRange(RenderInfo&, int first, int count, const Mat4f& m, float opacity, const Vec4f* colour) {
    // Never an index outside the batch.
    if (first < 0 || first >= indexCount) return;
    // Worked example: with indexCount 12, first 6 and count 100, count becomes 6; a first of 12 or
    // more draws nothing.
    if (count > indexCount - first) count = indexCount - first;
    // Nothing is drawn until upload has set the context and a shader with a linked program has
    // been assigned.
    if (count <= 0 || !context || !vertexArray || vertexBuffer.isEmpty() || !shader || !shader->isUsable()) return;
    GLPipelineState state;
    // Counter-clockwise front faces, no depth test and standard alpha blending, so the quads lie
    // over whatever was drawn before.
    state.setFrontFace(GL_CCW).setDepthTest(false).setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    shader->program->use();
    shader->uTransform.set(m);
    shader->uOpacity.set(opacity);
    if (colour) shader->uColor.set(*colour);
    if (texture) state.setTexture(texture, GL_TEXTURE0);
    // The layout is given by byte offsets: position at 0 (3 floats), texcoord at 12 (2 floats),
    // and opacity at 20 only with six or more floats per vertex. The element offset is first times
    // two bytes.
    VertexDraw(vertexBuffer.name(), indexBuffer.name(), stride)
        .attribute(shader->aVertex, 3, 0)
        .attribute(shader->aTexcoord, 2, 12)
        .attribute(floatsPerVertex >= 6 ? &shader->aOpacity : nullptr, 1, 20)
        .elements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, uint64_t(first) * sizeof(uint16_t))
        .draw(context, *vertexArray, state, "QuadBatch");
}
