/*
 * Cuts a heightfield into square patches, turns each into an interleaved vertex array, streams the
 * arrays into GL buffers and draws them with one shared 16-bit index buffer. allocatePatches sizes
 * the patch grid and must run first. build fills each patch's vertices, either flat with a face
 * normal per triangle or smooth with shared vertices and heightfield normals, and also fills the
 * common index array. upload then sends one chunk per call, frees each patch's array once it is
 * sent, and sends the indices after the last patch. draw walks every patch with the program of the
 * current mode, and drawGrid and drawGlare borrow it with a temporary mode and grid parameter.
 */
#include "Graphics/TerrainXL.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Graphics/Heightfield.h"
#include "Graphics/TerrainShaderSet.h"
#include "Mat4f"
#include "core/Easing.h"
#include "core/LargeBlock.h"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"
#include "graphics/VertexDraw.h"

namespace {

// The build's own generator: the program's linear congruential step on a
// word of the build, so that the material weights repeat and no other user
// of a generator is disturbed.
class BuildRandom {
public:
    explicit BuildRandom(uint32_t seed) : seed(seed) {}
    // next yields 0 to 32767 from bits 16 to 30 of the state; signedValue maps that to [-1, 1] and
    // unit to [0, 1].
    int next() {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7FFF);
    }
    float signedValue() { return 1.0f - 2.0f * float(next()) / 32767.0f; }
    float unit() { return float(next()) / 32767.0f; }

private:
    uint32_t seed;
};

const uint32_t kMaterialSeed = 12342;

// Writes three floats and moves the cursor past them, so the builders can append a vertex field by
// field.
void put3(float*& p, const Vec3f& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
    p += 3;
}

}  // namespace

TerrainXLPatch::~TerrainXLPatch() { freeVertices(); }

// Resets both pointers and both sizes, so a later call passes empty lists.
void TerrainXLPatch::freeVertices() {
    freeLargeBlock(longVertices, longVertexBytes);
    freeLargeBlock(shortVertices, shortVertexBytes);
    longVertices = shortVertices = nullptr;
    longVertexBytes = shortVertexBytes = 0;
}

float* TerrainXLPatch::allocVertices(bool wide, size_t floats) {
    float*& list = wide ? longVertices : shortVertices;
    size_t& bytes = wide ? longVertexBytes : shortVertexBytes;
    // The old list of this layout is released first; a failed allocation leaves it null with size
    // 0 and does not touch the other layout.
    freeLargeBlock(list, bytes);
    bytes = floats * sizeof(float);
    list = static_cast<float*>(allocLargeBlock(bytes));
    if (!list) bytes = 0;
    return list;
}

TerrainXL::TerrainXL(const RefPtr<TerrainShaderSet>& set, GLContext* context) : shaders(set) {
    // Without a context no index buffer exists, and upload then skips sending the indices.
    if (context) indexBuffer.create();
}

TerrainXL::~TerrainXL() {
    // patches came from new[] and indices from malloc, so each is freed its own way; each patch's
    // destructor frees its vertex arrays.
    delete[] patches;
    free(indices);
}

bool TerrainXL::allocatePatches(GLContext* context) {
    if (!heightfield || heightfield->res < 3) {
        logError("TerrainXL: no heightfield to cut into patches");
        return false;
    }
    // side is the largest square patch edge within the vertex limit; patchesPerSide is the cell
    // count divided by it, and patchRes is the number of vertices per patch edge. Example: limit
    // 65536 gives side 256, and res 1025 gives 1024 cells, 4 patches per side, patchRes 256 and 16
    // patches.
    const unsigned side = unsigned(std::sqrt(double(patchVertexLimit)));
    const unsigned cells = heightfield->res - 1;
    patchesPerSide = cells < side ? 1 : cells / side;
    patchRes = cells / patchesPerSide;
    patchCount = patchesPerSide * patchesPerSide;
    // A patch needs at least two vertices per edge to hold a cell; a limit below 4 gives side 1
    // and patchRes 1.
    if (patchRes < 2) {
        logError("TerrainXL: patches of %d vertices hold no cell", patchVertexLimit);
        patchCount = 0;
        return false;
    }
    delete[] patches;
    // nothrow new returns null instead of throwing, so the failure can be logged and reported.
    patches = new (std::nothrow) TerrainXLPatch[patchCount];
    if (!patches) {
        logError("TerrainXL: unable to allocate %u patches", patchCount);
        patchCount = 0;
        return false;
    }
    for (unsigned i = 0; i < patchCount; ++i) {
        // Patches are numbered row by row: patch 5 of 4 per side is column 1, row 1.
        patches[i].column = int(i % patchesPerSide);
        patches[i].row = int(i / patchesPerSide);
        if (context) patches[i].vertexBuffer.create();
    }
    return true;
}

Vec3f TerrainXL::vertexPosition(uint32_t col, uint32_t row) const {
    const Heightfield& h = *heightfield;
    // Column 0 lands at -size/2 and column res - 2 at +size/2; the height is the sample times
    // heightScale. Example: res 1025 and size 2048 put column 1023 at x = 1024.
    const float f = 1.0f / float(h.res - 2);
    return Vec3f(float(col) * f * h.size - h.size / 2, float(row) * f * h.size - h.size / 2,
                 h.at(col, row) * h.heightScale);
}

bool TerrainXL::buildFlatPatch(TerrainXLPatch& p) {
    const unsigned cells = patchRes - 1;
    // Every cell is two triangles with three vertices of their own, so no vertex is shared and
    // each triangle keeps its face normal.
    p.triangleCount = int(cells * cells * 2);
    p.vertexCount = 3 * p.triangleCount;
    const bool wide = longLayout();
    // 8 floats (32 bytes) per vertex in the short layout and 17 (68 bytes) in the long one,
    // matching kShortStride and kLongStride.
    float* out = p.allocVertices(wide, size_t(p.vertexCount) * (wide ? 17 : 8));
    if (!out) return false;
    // Neighbouring patches start patchRes - 1 grid points apart, so they share their edge row and
    // column.
    const unsigned c0 = unsigned(p.column) * (patchRes - 1), r0 = unsigned(p.row) * (patchRes - 1);
    for (unsigned y = 0; y < cells; ++y) {
        for (unsigned x = 0; x < cells; ++x) {
            // Corners 0 to 3 are (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) in grid points.
            const unsigned cx[4] = {c0 + x, c0 + x + 1, c0 + x, c0 + x + 1};
            const unsigned cy[4] = {r0 + y, r0 + y, r0 + y + 1, r0 + y + 1};
            Vec3f c[4];
            for (int k = 0; k < 4; ++k) c[k] = vertexPosition(cx[k], cy[k]);
            // Triangle 0, 1, 2 takes normal a and triangle 1, 3, 2 takes normal b; on level ground
            // both cross products point along +z.
            const Vec3f a = normalize(cross(c[1] - c[0], c[2] - c[0]));
            const Vec3f b = normalize(cross(c[2] - c[3], c[1] - c[3]));
            static const int kCorners[6] = {0, 1, 2, 1, 3, 2};
            for (int k = 0; k < 6; ++k) {
                const int i = kCorners[k];
                put3(out, c[i]);
                put3(out, k < 3 ? a : b);
                *out++ = float(cx[i]);
                *out++ = float(cy[i]);
                // The long layout gets each material layer as the cell's local x and y with weight
                // 1.
                if (wide)
                    for (int layer = 0; layer < 3; ++layer) put3(out, Vec3f(float(x), float(y), 1.0f));
            }
        }
    }
    return true;
}

bool TerrainXL::buildSmoothPatch(TerrainXLPatch& p) {
    const Heightfield& h = *heightfield;
    // One vertex per grid point, shared by the adjacent cells through the index array.
    p.vertexCount = int(patchRes * patchRes);
    const bool wide = longLayout();
    float* out = p.allocVertices(wide, size_t(p.vertexCount) * (wide ? 17 : 8));
    if (!out) return false;
    // A fresh generator with the same seed for each patch, so every patch draws the same sequence
    // of jitter.
    BuildRandom random(kMaterialSeed);
    const float f = 1.0f / float(h.res - 2);
    const unsigned c0 = unsigned(p.column) * (patchRes - 1), r0 = unsigned(p.row) * (patchRes - 1);
    for (unsigned y = 0; y < patchRes; ++y) {
        for (unsigned x = 0; x < patchRes; ++x) {
            const unsigned col = c0 + x, row = r0 + y;
            put3(out, vertexPosition(col, row));
            put3(out, h.get_normal(col, row));
            *out++ = float(col);
            *out++ = float(row);
            if (!wide) continue;
            // The height is jittered by up to 2 either way and each limit below by up to 1, so
            // material borders do not follow exact height contours.
            const float hw = h.at(col, row) * h.heightScale + 2.0f * random.signedValue();
            // Rock passes limits near -15, 3, 5 and 7 to bump, snow rises between about -3 and 5,
            // and grass falls over rock's first two limits shifted by up to 1.
            const float a = random.signedValue() - 15.0f, b = random.signedValue() + 3.0f;
            const float c = random.signedValue() + 5.0f, d = random.signedValue() + 7.0f;
            const float e = random.signedValue() - 3.0f, g = random.signedValue() + 5.0f;
            float rockW = bump(a, b, c, d, hw);
            float snowW = smoothStep(e, g, hw);
            const float a2 = a + random.unit(), b2 = b + random.unit();
            float grassW = 1.0f - smoothStep(a2, b2, hw);
            const float sum = grassW + rockW + snowW;
            // The weights are scaled to sum to 1; when all three are zero they stay zero instead
            // of being divided by zero.
            if (sum > 0.0f) {
                grassW /= sum;
                rockW /= sum;
                snowW /= sum;
            }
            // u and v run over the heightfield as in vertexPosition; grass, rock and snow repeat
            // 9, 19 and 7 times across it.
            const float u = float(col) * f, v = float(row) * f;
            put3(out, Vec3f(u * 9, v * 9, grassW));
            put3(out, Vec3f(u * 19, v * 19, rockW));
            put3(out, Vec3f(u * 7, v * 7, snowW));
        }
    }
    return true;
}

bool TerrainXL::build() {
    if (!patches || !heightfield) return false;
    // Every patch has the same cell count, so one index array serves all of them.
    trianglesPerPatch = (patchRes - 1) * (patchRes - 1) * 2;
    free(indices);
    indices = static_cast<uint16_t*>(malloc(size_t(trianglesPerPatch) * 3 * sizeof(uint16_t)));
    if (!indices) {
        logError("TerrainXL: unable to allocate %u indices", trianglesPerPatch * 3);
        return false;
    }
    for (unsigned i = 0; i < patchCount; ++i) {
        TerrainXLPatch& p = patches[i];
        logDebug("Patch %u", i);
        // Mode 3 and below give the short stride and 4 and up the long one, the same split as
        // longLayout and patchBytes.
        p.stride = mode <= 3 ? kShortStride : kLongStride;
        if (!(flat ? buildFlatPatch(p) : buildSmoothPatch(p))) {
            logError("TerrainXL: unable to allocate the vertices of patch %u of %u", i, patchCount);
            // On failure the patches built so far, and the failing one, give back their vertices.
            for (unsigned k = 0; k <= i; ++k) patches[k].freeVertices();
            return false;
        }
    }
    if (flat) {
        // Flat patches use their vertices in order, three per triangle.
        for (unsigned i = 0; i < trianglesPerPatch * 3; ++i) indices[i] = uint16_t(i);
    } else {
        const unsigned cells = patchRes - 1;
        for (unsigned i = 0; i < cells; ++i) {
            for (unsigned j = 0; j < cells; ++j) {
                // Cell (j, i) starts at vertex v and splits into (v, v + 1, v + patchRes) and (v +
                // 1, v + patchRes + 1, v + patchRes). Example: patchRes 256 and cell (0, 0) give
                // 0, 1, 256 and 1, 257, 256.
                uint16_t* t = indices + 6 * (j + i * cells);
                const unsigned v = j + patchRes * i;
                t[0] = uint16_t(v);
                t[1] = uint16_t(v + 1);
                t[2] = uint16_t(v + patchRes);
                t[3] = uint16_t(v + 1);
                t[4] = uint16_t(v + patchRes + 1);
                t[5] = uint16_t(v + patchRes);
            }
        }
    }
    const int perPatch = patchCount ? patches[0].vertexCount : 0;
    logDebug("TerrainXL %dx%d=%d patches, %d vertices in each. Total vertices %d, primitives %d.", int(patchesPerSide),
             int(patchesPerSide), int(patchCount), perPatch, int(patchCount) * perPatch,
             2 * int(patchCount) * perPatch);
    return true;
}

int TerrainXL::patchBytes(const TerrainXLPatch& p) const {
    // Example: a smooth patch of 256 x 256 vertices in the long layout is 65536 x 68 = 4456448
    // bytes, which takes five 1 MiB chunks with 262144 bytes in the last.
    return (mode < 4 ? kShortStride : kLongStride) * p.vertexCount;
}

const float* TerrainXL::uploadVertices(const TerrainXLPatch& p) const {
    return mode < 4 ? p.shortVertices : p.longVertices;
}

int TerrainXL::upload(GLContext* context) {
    // uploadPatch and uploadOffset keep the progress between calls; once past the last patch,
    // every call reports done.
    if (uploadPatch >= int(patchCount)) return 2;
    TerrainXLPatch& p = patches[uploadPatch];
    if (useBuffers && context) {
        const int total = patchBytes(p);
        const float* vertices = uploadVertices(p);
        p.vertexBuffer.bind(context);
        // The first chunk of a patch allocates the buffer's full storage, and later chunks fill it
        // at uploadOffset.
        if (uploadOffset == 0) gl.BufferData(GL_ARRAY_BUFFER, total, nullptr, GL_STATIC_DRAW);
        const int bytes = std::min(total - uploadOffset, uploadChunk);
        if (vertices && bytes > 0)
            gl.BufferSubData(GL_ARRAY_BUFFER, uploadOffset, bytes,
                             reinterpret_cast<const uint8_t*>(vertices) + uploadOffset);
        uploadOffset += bytes;
        if (uploadOffset < total) return 1;
    }
    // A finished patch, or any patch when buffers are off or there is no context, resets the
    // offset, drops its CPU copy and moves on.
    uploadOffset = 0;
    p.freeVertices();
    ++uploadPatch;
    // The shared indices go up with the last patch as 2-byte entries; this call still returns 1,
    // and the next one returns 2.
    if (uploadPatch == int(patchCount) && context && !indexBuffer.isEmpty()) {
        // The element binding belongs to the bound vertex array: send the
        // indices with the context's own one bound.
        context->bindDefaultVAO();
        indexBuffer.bind(context);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(trianglesPerPatch) * 3 * 2, indices, GL_STATIC_DRAW);
    }
    return 1;
}

void TerrainXL::draw(RenderInfo& info, const Vec3f& colour, float fraction, float heightFactor, float heightOffset,
                     float opacity) {
    GLContext* context = info.glContext();
    if (!context || !shaders) return;
    const RefPtr<TerrainProgramBinding>* program = shaders->forMode(mode);
    if (!program) {
        logError("Unsupported level for terrain: %d", mode);
        return;
    }
    TerrainProgramBinding* b = program->get();
    GLPipelineState state;
    // Mode 0 keeps the state's default front face; the other modes treat counter-clockwise faces
    // as front.
    if (mode >= 1) state.setFrontFace(GL_CCW);
    setTerrainBlending(state, mode, opacity);
    if (!b || !b->program) return;
    b->use();
    // Vertices are already in world units, so the model only scales heights by heightFactor and
    // lifts them by heightOffset.
    const Mat4f model = Mat4f::translation(Vec3f(0, 0, heightOffset)) * Mat4f::scaling(Vec3f(1, 1, heightFactor));
    b->u_viewProj.set(info.viewProj() * model);
    b->u_model.set(model);
    setTerrainLighting(*b, info, mode == 2, colour);
    b->u_texCoordFactor.set(gridParam);
    // The sampler units below follow this binding: grid 0, grass, rock and snow 1 to 3, shadow
    // cube 4.
    shaders->bind(state, GL_TEXTURE0, GL_TEXTURE1, shadowMap, GL_TEXTURE4);
    b->u_samplerGrid.set(0);
    b->u_samplerGrass.set(1);
    b->u_samplerRock.set(2);
    b->u_samplerSnow.set(3);
    if (shadowMap) b->u_samplerShadowCube.set(4);
    // fraction picks how much of every patch's index list is drawn. Example: 130050 triangles and
    // fraction 0.5 draw 195075 indices per patch.
    const int count = int(float(trianglesPerPatch) * fraction * 3.0f);
    for (unsigned i = 0; i < patchCount; ++i) {
        TerrainXLPatch& p = patches[i];
        // Every patch's vertex array is dropped when the binding has changed; lastBinding is
        // updated only after the loop, so each patch sees the change.
        if (b != lastBinding) p.vertexArray.release(context);
        GLPipelineState s = state;
        // The uv attributes are given only for patches built with the long stride.
        const bool uvs = p.stride == kLongStride;
        // The patches are counted together below.
        VertexDraw(p.vertexBuffer.name(), indexBuffer.name(), p.stride)
            .attribute(b->a_vertex, 3, uint64_t(p.positionOffset))
            .attribute(b->a_normal, 3, uint64_t(p.normalOffset))
            .attribute(uvs ? &b->a_uv0 : nullptr, 3, uint64_t(p.uv0Offset))
            .attribute(uvs ? &b->a_uv1 : nullptr, 3, uint64_t(p.uv1Offset))
            .attribute(uvs ? &b->a_uv2 : nullptr, 3, uint64_t(p.uv2Offset))
            .attribute(b->a_grid, 2, uint64_t(p.gridOffset))
            .elements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT)
            .draw(context, p.vertexArray, s, nullptr);
    }
    // One counted draw stands for all the patches, since the per-patch draws pass no label.
    context->countDraw(GL_TRIANGLES, int(float(trianglesPerPatch) * (float(patchCount) * fraction) * 3.0f),
                       "TerrainXL");
    lastBinding = b;
}

void TerrainXL::drawGrid(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float grid) {
    drawInMode(0, info, colour, heightFactor, heightOffset, grid);
}

void TerrainXL::drawGlare(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float grid) {
    drawInMode(1, info, colour, heightFactor, heightOffset, grid);
}

void TerrainXL::drawInMode(int drawMode, RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset,
                           float grid) {
    const int oldMode = mode;
    const float oldGrid = gridParam;
    mode = drawMode;
    gridParam = grid;
    // Fraction and opacity are both 1; the caller's mode and grid parameter come back afterwards,
    // even when draw cannot handle the mode.
    draw(info, colour, 1.0f, heightFactor, heightOffset, 1.0f);
    mode = oldMode;
    gridParam = oldGrid;
}
