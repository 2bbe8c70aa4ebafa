#pragma once
// TerrainTessellated: one terrain level on contexts with tessellation
// shaders. It draws a coarse flat grid as three-vertex patches; the
// tessellation stages of its programs refine it by distance and raise it
// from the level's height texture (normal in R and G, height in B and A),
// which the terrain uploads slice by slice. The CPU holds at most 64 x 64
// grid vertices per level.
//
// Modes: 0 additive grid, 2 flat-shaded, 4 shaded, 5 shaded with the shadow
// cube.
#include "Graphics/Geo.h"
#include "Graphics/Heightfield.h"
#include "Graphics/TerrainShaderSet.h"
#include "RefPtr"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "gl/GLVertexArray.h"

class Geo;
class GLContext;
class Heightfield;
class HeightfieldTexture;
class RenderInfo;
class ShadowMap;
class TerrainTessShaderSet;

class TerrainTessellated {
public:
    // The grid is built and uploaded at once (main thread).
    TerrainTessellated(GLContext* context, const RefPtr<TerrainTessShaderSet>& shaders, int baseSide);
    ~TerrainTessellated();
    TerrainTessellated(const TerrainTessellated&) = delete;
    TerrainTessellated& operator=(const TerrainTessellated&) = delete;

    // Keeps the heights and bakes the height texture. False (logged) when
    // the texture cannot be made.
    bool setHeightfield(GLContext* context, Heightfield* h);
    // One slice of the height texture: 2 when everything is on the GL, else 1.
    int upload(GLContext* context);
    void setMode(int m) { mode = m; }
    void setShadowMap(ShadowMap* map) { shadowMap = map; }
    // Nothing to build on the CPU.
    void build() {}

    // False after drawing; true (logged) for a mode it cannot draw.
    bool draw(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float opacity,
              float xfade);
    void drawGrid(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float xfade);

    // The distance table for a tessellation level, with a row for every
    // level the constructor gives from terrain level 4 up (1, 2, 4, 8, 16,
    // 32, 64): limits and values. False for a level without a row (the
    // first row's values are given).
    static bool spanTable(int maxTess, Vec4f& limits, Vec4f& values);
    // The cross-fade uniform of a grid parameter.
    static Vec2f xfadeValue(float p);
    // The tessellation level sent: at least 1, since 0 culls every patch.
    float sentTessLevel() const { return float(maxTess < 1 ? 1 : maxTess); }

    int mode = 0;
    int baseSide = 0;
    int gridSide = 16;
    int maxTess = 0;
    // Whether the missing table row of maxTess has been logged.
    bool missingRowLogged = false;
    RefPtr<TerrainTessShaderSet> shaders;
    Heightfield* heightfield = nullptr;
    ShadowMap* shadowMap = nullptr;
    GLVertexArray vertexArray;
    RefPtr<Geo> grid;
    RefPtr<HeightfieldTexture> heightTexture;
    // The binding the vertex array was recorded for.
    const void* lastBinding = nullptr;
};
