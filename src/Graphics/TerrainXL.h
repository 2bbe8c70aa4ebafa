#pragma once
// TerrainXL: one terrain level as triangle meshes cut into square patches of
// at most patchVertexLimit vertices, so that every patch draws with 16-bit
// indices and all patches share one index array. The terrain makes one per
// level: allocatePatches on the main thread, build on its worker thread,
// upload one 1 MiB chunk per frame on the main thread, then draw as a wire
// grid, as shaded terrain or, for the glare pass, as a plain grid.
//
// Vertex layouts (floats, interleaved): short, 32 bytes: position, normal,
// grid coordinate; long, 68 bytes: the same and the three material layers
// uv0 .. uv2 (texture coordinates and the grass, rock and snow weight). The
// build makes only the layout the upload sends: short below mode 4, long
// from mode 4. A patch's arrays are freed as soon as it is on the GL.
//
// Modes: 0 additive grid without depth test, 1 grid, 2 flat-shaded, 3
// simple, 4 shaded, 5 shaded with the shadow cube.
#include <cstdint>

#include "Graphics/TerrainShaderSet.h"
#include "RefPtr"
#include "Vec3f"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"

class GLContext;
class Heightfield;
class RenderInfo;
class ShadowMap;
class TerrainProgramBinding;
class TerrainShaderSet;

class TerrainXLPatch {
public:
    TerrainXLPatch() {}
    ~TerrainXLPatch();
    TerrainXLPatch(const TerrainXLPatch&) = delete;
    TerrainXLPatch& operator=(const TerrainXLPatch&) = delete;

    void freeVertices();
    // The list of one layout (long or short), replacing the one it had, in
    // a large block: megabytes filled once on the worker and freed once the
    // patch is on the GL. Null when the memory cannot be had.
    float* allocVertices(bool wide, size_t floats);

    int column = 0;
    int row = 0;
    int stride = 32;
    int positionOffset = 0;
    int normalOffset = 12;
    int gridOffset = 24;
    int uv0Offset = 32;
    int uv1Offset = 44;
    int uv2Offset = 56;
    int triangleCount = 0;
    int vertexCount = 0;
    GLVertexBuffer vertexBuffer;
    GLVertexArray vertexArray;
    float* longVertices = nullptr;
    float* shortVertices = nullptr;
    size_t longVertexBytes = 0;
    size_t shortVertexBytes = 0;
};

class TerrainXL {
public:
    static constexpr int kShortStride = 32;
    static constexpr int kLongStride = 68;
    static constexpr int kUploadChunk = 0x100000;

    // Creates the index buffer when a context is given.
    TerrainXL(const RefPtr<TerrainShaderSet>& shaders, GLContext* context);
    ~TerrainXL();
    TerrainXL(const TerrainXL&) = delete;
    TerrainXL& operator=(const TerrainXL&) = delete;

    void setHeightfield(Heightfield* h) { heightfield = h; }
    void setPatchVertexLimit(int limit) { patchVertexLimit = limit; }
    void setShadowMap(ShadowMap* map) { shadowMap = map; }
    void setMode(int m) { mode = m; }
    bool longLayout() const { return mode >= 4; }

    // Main thread, before the build: the patch grid and a vertex buffer per
    // patch. False (logged) when the patches cannot be allocated.
    bool allocatePatches(GLContext* context);
    // Worker thread: fills the patches' vertex arrays and the index array.
    // False (logged) when an array cannot be allocated.
    bool build();
    // Main thread, one chunk per call: 2 when everything is on the GL, else 1.
    int upload(GLContext* context);

    void draw(RenderInfo& info, const Vec3f& colour, float fraction, float heightFactor, float heightOffset,
              float opacity);
    void drawGrid(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float grid);
    void drawGlare(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float grid);

    // The vertex of grid point (col, row), shared by both layouts' positions.
    Vec3f vertexPosition(uint32_t col, uint32_t row) const;
    // The bytes of the layout the upload sends for one patch.
    int patchBytes(const TerrainXLPatch& patch) const;
    const float* uploadVertices(const TerrainXLPatch& patch) const;

    Heightfield* heightfield = nullptr;
    RefPtr<TerrainShaderSet> shaders;
    bool useBuffers = true;
    float gridParam = 1.0f;
    int mode = 3;
    bool flat = true;
    int patchVertexLimit = 65536;
    unsigned patchesPerSide = 0;
    unsigned patchRes = 0;
    unsigned patchCount = 0;
    TerrainXLPatch* patches = nullptr;
    unsigned trianglesPerPatch = 0;
    uint16_t* indices = nullptr;
    GLIndexBuffer indexBuffer;
    const TerrainProgramBinding* lastBinding = nullptr;
    ShadowMap* shadowMap = nullptr;
    int uploadPatch = 0;
    int uploadChunk = kUploadChunk;
    int uploadOffset = 0;

private:
    // A draw with mode and grid parameter set for it, both restored after.
    void drawInMode(int drawMode, RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset,
                    float grid);
    bool buildFlatPatch(TerrainXLPatch& patch);
    bool buildSmoothPatch(TerrainXLPatch& patch);
};
