/*
 * Builds and animates the HUD logo as one textured quad per letter in a QuadBatch. deSerialize
 * reads the element and turns the texture-pixel UV rectangle into fractions. layout makes the mesh
 * for a screen size and build also uploads it. animate rewrites each letter's opacity in the sixth
 * vertex float, and draw renders the batch. animate and draw do nothing until layout has produced
 * a batch.
 */
#include "DashLogo.h"

#include "QuadBatch.h"
#include "QuadShader.h"
#include "core/Easing.h"
#include "core/TreeVisitor.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"

DashLogo::DashLogo(const RefPtr<Texture>& hudTexture, float width) : size(width), texture(hudTexture) {}

DashLogo::~DashLogo() {}

int DashLogo::deSerialize(System* system, GLContext* glContext, GraphicsEngine*, TreeVisitor& v, const Vec2f& t) {
    v.attr("name", &name)
        .attr("uvOrigin", &uvOrigin)
        .attr("uvArea", &uvArea)
        .attr("text", &text)
        .attr("shader", &shaderName);
    textureSize = t;
    // Pixel coordinates become texture fractions: an origin of 256 on a 1024-pixel texture gives
    // 0.25. A zero texture side gives 0.
    uvOrigin = Vec2f(t.x != 0.0f ? uvOrigin.x / t.x : 0.0f, t.y != 0.0f ? uvOrigin.y / t.y : 0.0f);
    uvArea = Vec2f(t.x != 0.0f ? uvArea.x / t.x : 0.0f, t.y != 0.0f ? uvArea.y / t.y : 0.0f);
    shader = RefPtr<QuadShader>(new QuadShader(system, glContext, shaderName));
    context = glContext;
    return 0;
}

void DashLogo::layout(int width, int height) {
    if (batch) batch->freeData();
    batch = RefPtr<QuadBatch>(new QuadBatch(floatsPerVertex));
    int letters = int(text.length());
    // The count is capped at 16384 letters, so the largest vertex index, 4 × 16383 + 3 = 65535,
    // still fits the 16-bit indices.
    if (letters > 65536 / 4) letters = 65536 / 4;
    // When allocation fails there is no batch, and animate and draw return at once.
    if (!batch->allocate("DashLogo", 4 * letters, 6 * letters)) {
        batch.reset();
        return;
    }
    float s = size;
    // h keeps the area's shape on screen. With s = 0.5, an area four times wider than tall and a
    // 1920 × 1080 screen, h = 0.5 × 0.25 × 1.78 ≈ 0.22. The strip then spans x from 1 − s to 1 and
    // y from 1 − h to 1.
    float h = uvArea.x != 0.0f && height > 0 ? s * (uvArea.y / uvArea.x) * (float(width) / float(height)) : 0.0f;
    float cell = letters ? s / float(letters) : 0.0f;
    float column = letters ? uvArea.x / float(letters) : 0.0f;
    for (int i = 0; i < letters; ++i) {
        float xl = 1.0f - s + float(i) * cell, xr = 1.0f - s + float(i + 1) * cell;
        float ul = uvOrigin.x + float(i) * column, ur = uvOrigin.x + float(i + 1) * column;
        // Each vertex holds x, y, z, u, v and opacity. The lower corners take the area's far v
        // edge, and opacity starts at 0 until animate sets it.
        const float corners[4][6] = {{xl, 1.0f - h, 0, ul, uvOrigin.y + uvArea.y, 0},
                                     {xr, 1.0f - h, 0, ur, uvOrigin.y + uvArea.y, 0},
                                     {xl, 1.0f, 0, ul, uvOrigin.y, 0},
                                     {xr, 1.0f, 0, ur, uvOrigin.y, 0}};
        for (int k = 0; k < 4; ++k)
            for (int f = 0; f < 6; ++f) batch->vertex(4 * i + k)[f] = corners[k][f];
        // Two triangles per letter, on corners 0, 1, 2 and 2, 1, 3.
        const int idx[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k) batch->indices[6 * i + k] = uint16_t(4 * i + idx[k]);
    }
    batch->shader = shader;
    batch->texture = texture;
}

void DashLogo::build(RenderInfo& info) {
    layout(info.screenWidth(), info.screenHeight());
    if (batch) batch->upload(info.glContext());
}

float DashLogo::letterOpacity(int i, float t) const {
    // Letter i starts fading at fadeStart + i × letterDelay and reaches full opacity fadeDuration
    // later. With the defaults, letter 2 runs from 0.5 s to 2.5 s.
    float start = fadeStart + float(i) * letterDelay;
    return smoothStep(start, start + fadeDuration, t);
}

void DashLogo::animate(float t) {
    if (!batch) return;
    // The count comes from the mesh, so it respects the cap applied in layout.
    int letters = batch->vertexCount() / 4;
    for (int i = 0; i < letters; ++i) {
        float o = letterOpacity(i, t);
        for (int k = 0; k < 4; ++k) batch->vertex(4 * i + k)[5] = o;
    }
    batch->updateVertices(context);
}

void DashLogo::draw(RenderInfo& info, const Vec2f& position, float opacity) {
    // position.x is negated in the offset passed to the batch, while y is kept.
    if (batch) batch->draw(info, batch->indexCount, Vec2f(1, 1), Vec2f(-position.x, position.y), Vec2f(), opacity);
}
