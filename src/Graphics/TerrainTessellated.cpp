/*
 * Draws one terrain level through tessellation programs. The constructor sizes a position-only
 * grid of gridSide by gridSide vertices and uploads it, setHeightfield makes the height texture,
 * and upload sends that texture until the heightfield reports nothing left. draw binds the program
 * of the current mode, fills its uniforms from the render info and the heightfield, and draws the
 * grid as patches. drawGrid reuses draw with mode 0. spanTable and xfadeValue are pure helpers
 * feeding two of draw's uniforms, and maxTess, fixed at construction, picks the span table row.
 */
#include "Graphics/TerrainTessellated.h"

#include <cmath>

#include "Graphics/Geo.h"
#include "Graphics/GeoGen.h"
#include "Graphics/Heightfield.h"
#include "Graphics/TerrainShaderSet.h"
#include "Mat4f"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"
#include "graphics/VertexDraw.h"

namespace {

const double kPi = 3.14159265358979323846;

}  // namespace

TerrainTessellated::TerrainTessellated(GLContext* context, const RefPtr<TerrainTessShaderSet>& set, int side)
    : baseSide(side), shaders(set) {
    // One grid vertex per 64 base vertices, at least 16 per side; maxTess is then how far each
    // grid cell must be subdivided to reach the base resolution. Example: baseSide 4096 gives
    // gridSide 64 and maxTess 64; baseSide 512 gives 8, raised to 16, and maxTess 32.
    gridSide = baseSide / 64;
    if (gridSide < 16) gridSide = 16;
    maxTess = baseSide / gridSide;
    logDebug("TerrainTessellated base %d side vertices, Max Tess %d, Max side verts %d, Primitives %d", baseSide,
             maxTess, gridSide * maxTess, (gridSide - 1) * (gridSide - 1) * 2 * maxTess * maxTess);
    // Without a context the grid is built but not uploaded, and draw then finds no GL data and
    // draws nothing.
    grid = GeoGen::mkGrid(RefPtr<VertexConfig>(new VertexConfig(VertexConfig::Position)), unsigned(gridSide));
    if (grid && context) grid->upload(context);
}

TerrainTessellated::~TerrainTessellated() {
    // The GL texture goes here, on the main thread: the heights may live on
    // in a job's snapshot and be released on the worker.
    if (heightfield) heightfield->texture = RefPtr<HeightfieldTexture>();
}

bool TerrainTessellated::setHeightfield(GLContext* context, Heightfield* h) {
    heightfield = h;
    // A null heightfield also clears the texture, so the result is false both for no heightfield
    // and for a failed texture.
    heightTexture = h ? h->createTexture(context) : RefPtr<HeightfieldTexture>();
    return bool(heightTexture);
}

int TerrainTessellated::upload(GLContext* context) {
    // Without a heightfield there is nothing to send, so it reports done; otherwise a positive
    // result from uploadTexture means call again (1), and zero or below means finished (2).
    if (!heightfield) return 2;
    return heightfield->uploadTexture(context) <= 0 ? 2 : 1;
}

bool TerrainTessellated::spanTable(int level, Vec4f& limits, Vec4f& values) {
    // Level 1 breaks out to the single-span row after the switch and counts as found; any level
    // not listed gets the same row but false. Example: maxTess 16 gives limits (15, 30, 60, 200)
    // and values (17, 9, 5, 3).
    switch (level) {
        case 1:
            break;
        case 2:
            limits = Vec4f(15, 40, 160, 1000);
            values = Vec4f(3, 2, 1, 1);
            return true;
        case 4:
            limits = Vec4f(15, 40, 160, 1000);
            values = Vec4f(5, 3, 1, 1);
            return true;
        case 8:
            limits = Vec4f(15, 30, 60, 200);
            values = Vec4f(9, 5, 3, 1);
            return true;
        case 16:
            limits = Vec4f(15, 30, 60, 200);
            values = Vec4f(17, 9, 5, 3);
            return true;
        case 32:
            // 33 at the nearest span, one beyond the level itself.
            limits = Vec4f(15, 25, 50, 100);
            values = Vec4f(33, 17, 7, 3);
            return true;
        case 64:
            limits = Vec4f(10, 25, 50, 100);
            values = Vec4f(63, 17, 7, 3);
            return true;
        default:
            limits = Vec4f(1000, 0, 0, 0);
            values = Vec4f(1, 0, 0, 0);
            return false;
    }
    limits = Vec4f(1000, 0, 0, 0);
    values = Vec4f(1, 0, 0, 0);
    return true;
}

Vec2f TerrainTessellated::xfadeValue(float p) {
    // a is the parameter's magnitude and b is the parameter pushed 0.1 further from zero on its
    // own side, each mapped to 2x - 1. Example: p = 0.5 gives (0, 0.2), p = -0.5 gives (0, -0.2),
    // p = 0 gives (-1, -1.2).
    const double a = std::fabs(double(p));
    const double b = p > 0 ? double(p) + 0.1 : -0.1 - double(p);
    return Vec2f(float(2 * a - 1), float(2 * b - 1));
}

bool TerrainTessellated::draw(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset,
                              float opacity, float xfade) {
    GLContext* context = info.glContext();
    // No shader set, or no program for the mode, returns true as the unsupported case; every later
    // exit returns false, whether or not anything was drawn.
    if (!shaders) return true;
    const RefPtr<TerrainTessProgramBinding>* program = shaders->forMode(mode);
    if (!program) {
        logError("Unsupported level for tessellated terrain!");
        return true;
    }
    TerrainTessProgramBinding* b = program->get();
    GLPipelineState state;
    state.setCullFace(true);
    // With culling on, only faces that are clockwise on screen are drawn.
    state.setFrontFace(GL_CW);
    setTerrainBlending(state, mode, opacity);
    if (!context || !b || !b->program || !grid || !heightfield) return false;
    b->use();
    // The sampler units set below follow these bindings: grid 0, height texture 1, material
    // samplers 2 to 4, shadow cube 5.
    shaders->bind(state, GL_TEXTURE0, GL_TEXTURE2, shadowMap, GL_TEXTURE5);
    if (heightTexture && heightTexture->texture) state.setTexture(heightTexture->texture, GL_TEXTURE1);
    b->u_samplerGrid.set(0);
    b->u_samplerHeightfield.set(1);
    b->u_grassSampler.set(2);
    b->u_rockSampler.set(3);
    b->u_snowSampler.set(4);
    if (shadowMap) b->u_samplerShadowCube.set(5);
    // The model scales the grid by half the heightfield size across and by the height scale times
    // heightFactor upward, then lifts it by heightOffset.
    const float half = heightfield->size * 0.5f;
    const float hz = heightfield->heightScale * heightFactor;
    const Mat4f model = Mat4f::translation(Vec3f(0, 0, heightOffset)) * Mat4f::scaling(Vec3f(half, half, hz));
    b->u_viewProj.set(info.viewProj() * model);
    b->u_model.set(model);
    b->u_tessLevelInner.set(sentTessLevel());
    b->u_tessLevelOuter.set(sentTessLevel());
    b->u_eyePos.set(info.eyePos());
    b->u_eyeDir.set(info.viewDir());
    b->u_eyeUpDir.set(info.up());
    // up x view direction points to the left; the programs expect it so.
    b->u_eyeRightDir.set(cross(info.up(), info.viewDir()));
    // The field of view arrives in degrees and is sent in radians.
    b->u_eyeFovYRadians.set(float(info.fov() * kPi / 180.0));
    b->u_eyeFovAspect.set(info.aspect());
    b->u_tessSpan.set(Vec2f(10.0f, 60.0f));
    if (b->u_tessSpanLimits.isValid() && b->u_tessSpanValues.isValid()) {
        Vec4f limits, values;
        // A level without a row draws untessellated; said once, not every frame.
        if (!spanTable(maxTess, limits, values) && !missingRowLogged) {
            logError("No tessellation values defined for Max Tessellation %d", maxTess);
            missingRowLogged = true;
        }
        b->u_tessSpanLimits.set(limits);
        b->u_tessSpanValues.set(values);
    }
    const float* planes = info.frustumPlanes();
    // Six planes of four floats each, read from a flat array of 24 floats.
    b->u_frustumPlanes.set(
        Vec4f(planes[0], planes[1], planes[2], planes[3]), Vec4f(planes[4], planes[5], planes[6], planes[7]),
        Vec4f(planes[8], planes[9], planes[10], planes[11]), Vec4f(planes[12], planes[13], planes[14], planes[15]),
        Vec4f(planes[16], planes[17], planes[18], planes[19]), Vec4f(planes[20], planes[21], planes[22], planes[23]));
    setTerrainLighting(*b, info, mode == 2, colour);
    b->u_grassToRockMix.set(Vec2f(-0.25f, 0.0f));
    b->u_rockToSnowMix.set(Vec2f(0.01f, 0.4f));
    b->u_levelTransitionFactor.set(1.0f);
    b->u_xfade.set(xfadeValue(xfade));

    GeoBuffer* g = grid->firstBuffer();
    if (!g->glData) return false;
    // A vertex array recorded with another binding's attribute locations is dropped, so the draw
    // records it again.
    if (b != lastBinding) vertexArray.release(context);
    lastBinding = b;
    // The shared grid is drawn as GL_PATCHES with positions only.
    VertexDraw(g->glData->vertexBuffer.name(), g->glData->indexBuffer.name(), g->vertices->strideBytes())
        .attribute(b->a_vertex, 3, uint64_t(g->vertices->posOffsetBytes()))
        .elements(GL_PATCHES, g->indices.count(), g->indices.glType())
        .draw(context, vertexArray, state, "Terrain Tesselated");
    return false;
}

void TerrainTessellated::drawGrid(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset,
                                  float xfade) {
    const int oldMode = mode;
    // Mode 0 picks the additive grid program; opacity is fixed at 1 and the caller's mode is
    // restored afterwards.
    mode = 0;
    draw(info, colour, heightFactor, heightOffset, 1.0f, xfade);
    mode = oldMode;
}
