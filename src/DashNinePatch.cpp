/*
 * Draws a nine-patch frame as a 4 × 4 grid of vertices, forming nine cells, in one QuadBatch.
 * deSerialize keeps the shared shader and texture and the UV area as texture fractions. build
 * calls layout with the frame's screen size and uploads only when layout made a new mesh. draw
 * renders all 54 indices at the given origin.
 */
#include "DashNinePatch.h"

#include "QuadBatch.h"
#include "QuadShader.h"
#include "core/TreeVisitor.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"

namespace {

const float kBorder = 0.014f;

}  // namespace

DashNinePatch::DashNinePatch() {}
DashNinePatch::~DashNinePatch() {}

int DashNinePatch::deSerialize(System*, GLContext* glContext, GraphicsEngine*, TreeVisitor& v,
                               const RefPtr<QuadShader>& quadShader, const RefPtr<Texture>& hudTexture,
                               const Vec2f& t) {
    v.attr("name", &name).attr("uvOrigin", &uvOrigin).attr("uvArea", &uvArea);
    uvOrigin = Vec2f(t.x != 0.0f ? uvOrigin.x / t.x : 0.0f, t.y != 0.0f ? uvOrigin.y / t.y : 0.0f);
    uvArea = Vec2f(t.x != 0.0f ? uvArea.x / t.x : 0.0f, t.y != 0.0f ? uvArea.y / t.y : 0.0f);
    context = glContext;
    shader = quadShader;
    texture = hudTexture;
    return 0;
}

bool DashNinePatch::layout(float w, float h, int screenW, int screenH) {
    // The mesh is made again only when the frame size or the screen size differs from the last
    // call.
    if (built && w == width && h == height && float(screenW) == screenWidth && float(screenH) == screenHeight)
        return false;
    built = true;
    width = w;
    height = h;
    screenWidth = float(screenW);
    screenHeight = float(screenH);
    // builds counts every mesh attempt, including one whose allocation then fails.
    ++builds;
    RefPtr<QuadBatch> b(new QuadBatch(5));
    // The mesh needs 16 vertices and 9 cells × 6 indices. On failure the size is still recorded,
    // batch is null and build skips the upload.
    if (!b->allocate(name.c_str(), 16, 54)) {
        batch.reset();
        return true;
    }
    float bx = kBorder;
    // The vertical border is scaled by the screen ratio so the corners are square in pixels. At
    // 1920 × 1080, by is 0.014 × 1.78 ≈ 0.025.
    float by = screenH > 0 ? kBorder * float(screenW) / float(screenH) : kBorder;
    const float xs[4] = {0.0f, bx, w - bx, w};
    const float ys[4] = {0.0f, by, h - by, h};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float* vtx = b->vertex(4 * i + j);
            vtx[0] = xs[j];
            vtx[1] = ys[i];
            vtx[2] = 0.0f;
            vtx[3] = uvOrigin.x + float(j) * uvArea.x / 3.0f;
            // v uses 3 − i, so row 0 (y = 0, the bottom) takes the area's far v edge.
            vtx[4] = uvOrigin.y + float(3 - i) * uvArea.y / 3.0f;
        }
    uint16_t* idx = b->indices;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            uint16_t a = uint16_t(4 * i + j);
            // Cell (i, j) spans vertex a to vertex a + 5, one row up and one column right. For i =
            // 1 and j = 2, a = 6, giving triangles 6, 7, 11 and 6, 11, 10.
            const uint16_t cell[6] = {a, uint16_t(a + 1), uint16_t(a + 5), a, uint16_t(a + 5), uint16_t(a + 4)};
            for (uint16_t k : cell) *idx++ = k;
        }
    b->shader = shader;
    b->texture = texture;
    batch = b;
    return true;
}

void DashNinePatch::build(RenderInfo& info, float w, float h) {
    // The stored context is preferred, and the frame's context is used when deSerialize received
    // none.
    if (layout(w, h, info.screenWidth(), info.screenHeight()) && batch)
        batch->upload(context ? context : info.glContext());
}

void DashNinePatch::draw(RenderInfo& info, const Vec2f& origin, float opacity) {
    if (batch) batch->draw(info, 54, Vec2f(1.0f, 1.0f), Vec2f(), origin, opacity);
}
