#pragma once
// QuadBatch: a mesh of textured quads in clip space (x, y, z, u, v and, with
// six floats per vertex, an opacity), kept in memory and in GL buffers, and
// the draw forms that place it on the screen over the finished frame: alpha
// blended, no depth test.
//
// Placement: with position p, origin o and scale S the batch point
// (-1 - o.x, 1 - o.y) lands on the screen point (p.x - 1, 1 - p.y) and the
// batch is scaled about it, so p moves it right and down from the top-left
// corner of the screen. The forms without an explicit scale use the
// process-wide HUD scale.
//
// The owner fills the memory arrays (allocate, then the vertices and
// indices), sets shader and texture and uploads; the arrays stay for later
// vertex edits (updateVertices).
#include <cstdint>

#include "Mat4f"
#include "RefPtr"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"

class GLContext;
class QuadShader;
class RenderInfo;
class Texture;

class QuadBatch {
public:
    explicit QuadBatch(int floatsPerVertex);
    ~QuadBatch();
    QuadBatch(const QuadBatch&) = delete;
    QuadBatch& operator=(const QuadBatch&) = delete;

    // The HUD scale: 1 at start, set and animated by the dashboard.
    static float hudScale();
    static void setHudScale(float scale);

    // The placement matrix ("u_transform"): translate(p + o) x
    // translate(-1 - o) x scale(S) x translate(1 + o) x [scale(size)] x B,
    // the y components mirrored as the rule above says.
    static Mat4f placement(const Vec2f& position, const Vec2f& origin, const Vec3f& scale, const Vec2f* size,
                           const Mat4f& transform);

    // Replaces the memory arrays by zeroed ones for that many vertices and
    // indices. False, with a log line naming owner, when an array cannot be
    // allocated (the batch is then empty).
    bool allocate(const char* owner, int vertexCount, int indexCount);
    void freeData();
    // The GL copies: new buffers and vertex-array object (static draw).
    void upload(GLContext* context);
    // The whole vertex array again (dynamic draw).
    void updateVertices(GLContext* context);
    void setTransform(const Mat4f& m) { transform = m; }

    // Form 1: count indices at position, HUD scale, origin 0, 0.
    void draw(RenderInfo& info, int count, const Vec2f& position, float opacity);
    // Form 2: with an origin.
    void draw(RenderInfo& info, int count, const Vec2f& position, const Vec2f& origin, float opacity);
    // Form 3: with an explicit scale on x and y.
    void draw(RenderInfo& info, int count, const Vec2f& scale, const Vec2f& position, const Vec2f& origin,
              float opacity);
    // Form 4: every index, stretched by size, HUD scale.
    void drawSized(RenderInfo& info, const Vec2f& position, const Vec2f& origin, const Vec2f& size, float opacity);
    // Form 5: every index, stretched by size, a uniform scale.
    void drawSized(RenderInfo& info, const Vec2f& position, const Vec2f& origin, const Vec2f& size, float opacity,
                   float uniformScale);

    // Form 6: count indices from first with the matrix m and, when colour
    // is given, "u_color"; the range is cut to the batch.
    void drawRange(RenderInfo& info, int first, int count, const Mat4f& m, float opacity, const Vec4f* colour);

    int vertexCount() const { return floatsPerVertex > 0 ? vertexBytes / stride : 0; }
    // Floats of vertex i.
    float* vertex(int i) { return vertices + i * floatsPerVertex; }

    int32_t floatsPerVertex;
    int32_t stride;
    int32_t vertexBytes = 0;
    float* vertices = nullptr;
    int32_t indexCount = 0;
    int32_t indexBytes = 0;
    uint16_t* indices = nullptr;
    GLVertexBuffer vertexBuffer;
    GLIndexBuffer indexBuffer;
    RefPtr<GLVertexArray> vertexArray;
    RefPtr<QuadShader> shader;
    RefPtr<Texture> texture;
    Mat4f transform;
    // The context of the last upload; draws go through it.
    GLContext* context = nullptr;

private:
    // Draws count indices (clamped to the batch) with the matrix m.
    void drawWith(RenderInfo& info, int count, const Mat4f& m, float opacity) {
        drawRange(info, 0, count, m, opacity, nullptr);
    }
};
