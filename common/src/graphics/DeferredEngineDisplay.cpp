// What the deferred engine draws on screen: the channel grid with its
// staggered fade and labels, and the composite that grows from its cell to
// the whole screen.
#include "core/Easing.h"
#include "gl/GLContext.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/DeferredEngine.h"
#include "graphics/DeferredProgramBinding.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"
#include "graphics/VertexDraw.h"

namespace {

// Channel textures take units 0 to 4, one per target, so the shadow cubes start right after them:
// with kPoolSize 8 they take units 5 to 12.
const int kFirstShadowUnit = DeferredEngine::kTargetCount;

}  // namespace

// Scales the quad to half the cell's width and height and places it at the cell's corner; render's
// growing composite starts from exactly this transform for cell 5.
Mat4f DeferredEngine::cellTransform(int cell) const {
    Vec2f corner = cellCorner(cell);
    return Mat4f::translation(Vec3f(corner.x, corner.y, 0.0f)) *
           Mat4f::scaling(Vec3f(cellWidth * 0.5f, cellHeight * 0.5f, 1.0f));
}

// Cells fill rows from the bottom of clip space, columns to a row. With 3 columns, cellWidth
// 0.6666667 and cellHeight 1: cell 4 is column 1, row 1, corner (-1/3, 0); cell 5 is column 2, row
// 1, corner (1/3, 0), the top-right cell the composite uses.
Vec2f DeferredEngine::cellCorner(int cell) const {
    int column = cell % columns;
    int row = cell / columns;
    return Vec2f(float(column) * cellWidth - 1.0f, float(row) * cellHeight - 1.0f);
}

void DeferredEngine::applyInputs(RenderInfo& frame, GLPipelineState& state, DeferredProgramBinding& b) {
    // The sampler uniforms below take the Target values themselves as unit numbers, which is why
    // each target t is bound on unit t.
    for (int t = 0; t < kTargetCount; ++t) state.setTexture(targets[t]->texture, GLenum(GL_TEXTURE0 + t));
    b.samplerColor.set(kColors);
    b.samplerNormals.set(kNormals);
    b.samplerPositions.set(kPositions);
    b.samplerMaterial.set(kMaterial);
    b.samplerDepth.set(kDepth);

    b.sunPos.set(frame.lightPos());
    b.sunAmbDiffSpec.set(frame.skyColor());
    b.eyePos.set(frame.eyePos());
    b.nearFar.set(Vec2f(ShadowMap::kNear, ShadowMap::kFar));

    // Programs that read the channels through one sampler array get units 0 to 4 in target order.
    if (b.samplerChannels.isValid()) {
        static const int units[kTargetCount] = {0, 1, 2, 3, 4};
        for (int t = 0; t < kTargetCount; ++t) state.setTexture(targets[t]->texture, GLenum(GL_TEXTURE0 + t));
        b.samplerChannels.set(units);
    }

    // The compositor's arrays are of fixed length; lights past them are
    // left out.
    Vec3f positions[DeferredProgramBinding::kSimpleLights];
    Vec3f colors[DeferredProgramBinding::kSimpleLights];
    float radii[DeferredProgramBinding::kSimpleLights];
    // One set of arrays serves both lists: the simple list fills up to 32 entries, the shadow list
    // up to 8, and the rest of each list's capacity is zeroed so entries past count hold zeros,
    // not the previous list's lights. With 40 simple lights only the first 32 are uploaded and the
    // count is 32.
    const int capacity[2] = {DeferredProgramBinding::kSimpleLights, DeferredProgramBinding::kShadowLights};
    for (int list = 0; list < 2; ++list) {
        const RenderInfo::LightList& lights = frame.lights(list == 1);
        int count = 0;
        for (const RefPtr<Light>& light : lights) {
            if (count == capacity[list]) break;
            positions[count] = light->position;
            colors[count] = light->color;
            // The light's strength is sent as its radius.
            radii[count] = light->strength;
            ++count;
        }
        for (int i = count; i < capacity[list]; ++i) {
            positions[i] = Vec3f();
            colors[i] = Vec3f();
            radii[i] = 0.0f;
        }
        if (list == 0) {
            b.simpleLightPositions.set(positions);
            b.simpleLightColors.set(colors);
            b.simpleLightRadii.set(radii);
            b.simpleLightCount.set(count);
        } else {
            b.shadowLightPositions.set(positions);
            b.shadowLightColors.set(colors);
            b.shadowLightRadii.set(radii);
            b.shadowLightCount.set(count);
        }
    }

    // Shadow sampler i always reads pool entry i's current cube on unit 5 + i; slots past the
    // pool's size get cube 0.
    if (b.shadowSamplers.isValid()) {
        int units[kPoolSize];
        for (int i = 0; i < kPoolSize; ++i) {
            GLuint cube = size_t(i) < pool.size() ? pool[size_t(i)]->currentTexture() : 0;
            state.setTexture(GL_TEXTURE_CUBE_MAP, cube, GLenum(GL_TEXTURE0 + kFirstShadowUnit + i));
            units[i] = kFirstShadowUnit + i;
        }
        b.shadowSamplers.set(units);
    }
    b.shadowLevel.set(0);
}

// kQuadStride of 20 bytes is five floats per vertex: three position components at offset 0, then
// two texture coordinates at offset 12.
VertexDraw DeferredEngine::quadDraw(int program) const {
    const DeferredProgramBinding& b = *programs[program];
    return VertexDraw(quadBuffer.name(), 0, kQuadStride)
        .attribute(b.vertex, 3, 0)
        .attribute(b.texCoord, 2, kQuadTexCoordOffset)
        .arrays(GL_TRIANGLES, 0, 6);
}

void DeferredEngine::drawLabel(RenderInfo& frame, int cell, float fade) {
    if (!labels[cell]) return;
    // The label is white at half the cell's fade, anchored at the cell's lower-left corner.
    labels[cell]->draw(frame, Vec4f(1.0f, 1.0f, 1.0f, fade * 0.5f), Vec2f(0.0f, 0.0f), cellCorner(cell), false, true);
}

void DeferredEngine::renderChannels(RenderInfo& frame, bool showComposite, float progress) {
    if (preparation != kReady) return;
    DeferredProgramBinding* b = programs[kChannelProgram].get();
    float fades[kLabelCount];
    // The stagger: cell n fades in over the n-th sixth of progress. At progress 0.25 (6 x 0.25 =
    // 1.5) cell 0 is fully in, cell 1 part way and cells 2 to 5 still at 0; at progress 1 all six
    // are at 1.
    for (int n = 0; n < kLabelCount; ++n) fades[n] = smoothStep(float(n), float(n + 1), 6.0f * progress);

    if (b && b->isValid()) {
        GLPipelineState state;
        state.setCullFace(true).setDepthTest(false);
        // Blending is only needed while cells are partly faded; at full progress the cells draw
        // opaque.
        if (progress < 1.0f) state.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        b->use();
        applyInputs(frame, state, *b);
        const VertexDraw quad = quadDraw(kChannelProgram);
        for (int n = 0; n < kTargetCount; ++n) {
            b->fade.set(fades[n]);
            b->renderChannel.set(n);
            b->model.set(cellTransform(n));
            if (fades[n] <= 0.0f) continue;
            // Each cell draws with its own copy of the state: a state that
            // filled a new vertex array has every later draw with it record
            // the layout again. Past the first cell only the uniforms
            // change, so the later cells' state issues no calls.
            GLPipelineState cell = state;
            quad.draw(context, vertexArrays[kChannelProgram], cell, "DeferredEngine");
        }
    }

    // Cell 5 holds the small composite; render passes showComposite false while the composite
    // grows, so the growing quad is the only composite drawn. The labels of cells 0 to 4 come last
    // so they lie above every quad.
    if (showComposite && fades[5] > 0.0f) {
        renderComposite(frame, cellTransform(5), fades[5]);
        drawLabel(frame, 5, fades[5]);
    }
    for (int n = 0; n < kTargetCount; ++n)
        if (fades[n] > 0.0f) drawLabel(frame, n, fades[n]);
}

void DeferredEngine::renderComposite(RenderInfo& frame, const Mat4f& model, float fade) {
    if (preparation != kReady) return;
    // The shadow compositor when shadows is set, else the plain one; an unbuilt program draws
    // nothing.
    int program = shadows ? kShadowCompositorProgram : kCompositorProgram;
    DeferredProgramBinding* b = programs[program].get();
    if (!b || !b->isValid()) return;
    GLPipelineState state;
    state.setCullFace(true).setDepthTest(false);
    if (fade < 1.0f) state.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    b->use();
    applyInputs(frame, state, *b);
    b->fade.set(fade);
    b->model.set(model);
    quadDraw(program).draw(context, vertexArrays[program], state, "DeferredEngine");
}

void DeferredEngine::render(RenderInfo& frame) {
    if (preparation != kReady) return;
    switch (mode) {
        case kFadingInChannels:
        case kChannelsShown: {
            // Progress rises linearly from 0 at modeStart to 1 after channelFade seconds of clock;
            // once mode is kChannelsShown it is pinned at 1.
            float progress = mode == kChannelsShown ? 1.0f : linearStep(modeStart, modeStart + channelFade, clock);
            renderChannels(frame, true, progress);
            break;
        }
        case kFadingInComposite: {
            // t eases from 0 to 1 over compositeFade seconds. Scale and move blend from cell 5's
            // transform (half-cell scale at corner (2 x cellWidth - 1, cellHeight - 1) = (1/3, 0))
            // to scale 1 at (-1, -1), the transform kCompositeShown uses, so the composite grows
            // out of its cell without a jump.
            float t = smoothStep(modeStart, modeStart + compositeFade, clock);
            renderChannels(frame, false, 1.0f);
            Vec3f scale = Vec3f(cellWidth * 0.5f, cellHeight * 0.5f, 1.0f) * (1.0f - t) + Vec3f(1.0f, 1.0f, 1.0f) * t;
            Vec3f move =
                Vec3f(2.0f * cellWidth - 1.0f, cellHeight - 1.0f, 0.0f) * (1.0f - t) + Vec3f(-1.0f, -1.0f, 0.0f) * t;
            renderComposite(frame, Mat4f::translation(move) * Mat4f::scaling(scale), 1.0f);
            break;
        }
        case kCompositeShown:
            renderComposite(frame, Mat4f::translation(Vec3f(-1.0f, -1.0f, 0.0f)), 1.0f);
            break;
        default:
            break;
    }
}
