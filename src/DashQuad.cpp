/*
 * Turns one HUD picture into GPU quads. deSerialize reads pixel rectangles and converts them to
 * texture fractions; layout sizes the picture in clip units for one screen and rebuilds the
 * meshes; the draw methods then place those meshes. A bar's source rectangle is split into a
 * stretchable core and two caps, each built as its own quad, and drawBar puts the right cap at the
 * end of the stretched core. Nothing draws until build or layout has run, since the meshes stay
 * null until then.
 */
#include "DashQuad.h"

#include "QuadBatch.h"
#include "QuadShader.h"
#include "core/TreeVisitor.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"

namespace {

// The HUD texture's full width on screen, in clip units.
const float kHudWidth = 0.86f;

// Component-wise a / b, giving 0 for any component whose divisor is 0.
Vec2f divide(const Vec2f& a, const Vec2f& b) {
    return Vec2f(b.x != 0.0f ? a.x / b.x : 0.0f, b.y != 0.0f ? a.y / b.y : 0.0f);
}

}  // namespace

DashQuad::DashQuad(const RefPtr<QuadShader>& quadShader, const RefPtr<Texture>& hudTexture)
    : shader(quadShader), texture(hudTexture) {}

DashQuad::~DashQuad() {}

int DashQuad::deSerialize(TreeVisitor& v, const Vec2f& t) {
    textureSize = t;
    v.attr("name", &name)
        .attr("uvOrigin", &uvOrigin)
        .attr("uvArea", &uvArea)
        .attr("geoOrigin", &geoOrigin)
        .attr("dashLocation", &dashLocation)
        .attr("uvBarCore", &uvBarCore);
    centred = geoOrigin == "Center" ? 1 : 0;
    isBar = uvBarCore > 0.0f;
    // For a bar, uvArea first holds the whole picture. The part outside the core is split equally
    // between the two caps, and the origin moves right past the left cap. Example: uvArea.x 100
    // and uvBarCore 60 px give cap 40, so each cap is 20 px wide and the core starts 20 px further
    // right and is 60 px wide.
    if (isBar) {
        float cap = uvArea.x - uvBarCore;
        uvOrigin.x += cap * 0.5f;
        uvArea.x = uvBarCore;
        capSize = divide(Vec2f(cap * 0.5f, uvArea.y), t);
    }
    // A texture without a size leaves the values at 0 instead of infinite.
    uvOrigin = divide(uvOrigin, t);
    uvArea = divide(uvArea, t);
    dashLocation = divide(dashLocation, t);
    uvBarCore = t.x != 0.0f ? uvBarCore / t.x : 0.0f;
    return 0;
}

RefPtr<QuadBatch> DashQuad::makeQuad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    RefPtr<QuadBatch> q(new QuadBatch(5));
    // The indices below make the two triangles 0-2-1 and 0-3-2; each vertex is x, y, a zero z, u
    // and v.
    if (!q->allocate(name.c_str(), 4, 6)) return RefPtr<QuadBatch>();
    const float corners[4][5] = {{x0, y0, 0, u0, v0}, {x1, y0, 0, u1, v0}, {x1, y1, 0, u1, v1}, {x0, y1, 0, u0, v1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 5; ++k) q->vertex(i)[k] = corners[i][k];
    const uint16_t idx[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i) q->indices[i] = idx[i];
    q->shader = shader;
    q->texture = texture;
    return q;
}

void DashQuad::layout(int width, int height) {
    // a is width / height, and h scales by it so the texture rectangle keeps its proportions on
    // screen. Example: a 1920 x 1080 screen gives a of about 1.78, and uvArea (0.1, 0.05) gives w
    // 0.086 and h about 0.076.
    float a = height > 0 ? float(width) / float(height) : 1.0f;
    float w = kHudWidth * uvArea.x;
    float h = uvArea.x != 0.0f ? (uvArea.y / uvArea.x) * a * w : 0.0f;
    coreWidth = w;
    // dashLocation is measured from the screen's top-left corner: x runs right from -1 and y runs
    // down from +1, the y distance scaled by a like the height.
    screenPosition = Vec2f(kHudWidth * dashLocation.x - 1.0f, 1.0f - kHudWidth * dashLocation.y * a);
    // A centred picture spans its origin; otherwise the origin is its top-left corner and the
    // picture extends right and down.
    float x0 = centred ? -w / 2 : 0.0f, x1 = centred ? w / 2 : w;
    float y0 = centred ? h / 2 : 0.0f, y1 = centred ? -h / 2 : -h;
    mesh = makeQuad(x0, y0, x1, y1, uvOrigin.x, uvOrigin.y, uvOrigin.x + uvArea.x, uvOrigin.y + uvArea.y);
    // Cleared on every layout, so only a bar ends up with caps.
    leftCap.reset();
    rightCap.reset();
    if (!isBar) return;
    float f = kHudWidth * capSize.x;
    float g = capSize.x != 0.0f ? (capSize.y / capSize.x) * a * f : 0.0f;
    float cy0 = centred ? g / 2 : 0.0f, cy1 = centred ? -g / 2 : -g;
    float v0 = uvOrigin.y, v1 = uvOrigin.y + uvArea.y;
    for (int side = 0; side < 2; ++side) {
        // The left cap lies left of the core's origin and the right cap starts at it; drawBar
        // shifts the right one. The left cap samples the capSize.x just before the core in the
        // texture, the right cap the same width just after it.
        float l = side == 0 ? -f : 0.0f;
        float cx0 = l + (centred ? -f / 2 : 0.0f), cx1 = l + (centred ? f / 2 : f);
        float u0 = side == 0 ? uvOrigin.x - capSize.x : uvOrigin.x + uvArea.x;
        (side == 0 ? leftCap : rightCap) = makeQuad(cx0, cy0, cx1, cy1, u0, v0, u0 + capSize.x, v1);
    }
}

void DashQuad::upload(GLContext* context) {
    // Only meshes that exist are uploaded; the caps are null for a non-bar.
    for (RefPtr<QuadBatch>* q : {&mesh, &leftCap, &rightCap})
        if (*q) (*q)->upload(context);
}

void DashQuad::build(RenderInfo& info) {
    layout(info.screenWidth(), info.screenHeight());
    upload(info.glContext());
}

void DashQuad::draw(RenderInfo& info, const Vec2f& position, float opacity) {
    if (mesh) mesh->draw(info, 6, position, screenPosition, opacity);
}

void DashQuad::drawAt(RenderInfo& info, const Vec2f& position, const Vec2f& origin, float opacity) {
    if (mesh) mesh->draw(info, 6, position, origin, opacity);
}

void DashQuad::drawBar(RenderInfo& info, const Vec2f& position, const Vec2f& size, float opacity) {
    // The core stretches by size while the caps are drawn at scale 1. The right cap is shifted by
    // coreWidth times size.x, to where the stretched core ends.
    if (mesh) mesh->drawSized(info, position, screenPosition, size, opacity);
    if (leftCap) leftCap->drawSized(info, position, screenPosition, Vec2f(1, 1), opacity);
    if (rightCap)
        rightCap->drawSized(info, position, Vec2f(screenPosition.x + coreWidth * size.x, screenPosition.y), Vec2f(1, 1),
                            opacity);
}

void DashQuad::drawScaled(RenderInfo& info, const Vec2f& size, const Vec2f& origin, float opacity) {
    if (mesh) mesh->drawSized(info, Vec2f(), origin, size, opacity, 1.0f);
}

void DashQuad::setTransform(const Mat4f& m) {
    if (mesh) mesh->setTransform(m);
}
