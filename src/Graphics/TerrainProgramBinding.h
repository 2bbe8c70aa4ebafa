#pragma once
// TerrainProgramBinding: the fixed-slot binding of the patch-mesh terrain
// programs ("terrain_grid", "terrain_flat", "terrain_simple", "terrain_xl",
// "terrain_xl_shadow"). Beside the shared attributes it has the grid
// coordinate (looked up as "a_grid", then as "a_uvgrid", a later name the
// program has replacing the earlier) and the three material layers
// "a_uv0" .. "a_uv2" (texture coordinates and a weight each). Only
// "u_viewProj" is required.
#include "Mat4f"
#include "Vec3f"
#include "Vec4f"
#include "graphics/ProgramBinding.h"

// X(value type, name, optional)
#define KV_TERRAIN_XL_UNIFORMS(X)        \
    X(Mat4f, u_model, true)              \
    X(Mat4f, u_viewProj, false)          \
    X(Vec3f, u_lightPos, true)           \
    X(Vec3f, u_lightCol, true)           \
    X(Vec4f, u_color, true)              \
    X(Vec3f, u_skyLightCol, true)        \
    X(Vec3f, u_ambSkyPointFactors, true) \
    X(Vec3f, u_gridFade, true)           \
    X(float, u_texCoordFactor, true)     \
    X(int, u_samplerGrass, true)         \
    X(int, u_samplerRock, true)          \
    X(int, u_samplerSnow, true)          \
    X(int, u_samplerShadow, true)        \
    X(int, u_samplerGrid, true)          \
    X(int, u_samplerShadowCube, true)

class TerrainProgramBinding : public ProgramBinding {
public:
    // The program in any form ProgramBinding takes, then every lookup.
    template <typename First, typename... Rest, typename = IfProgramSource<First>>
    explicit TerrainProgramBinding(const First& first, const Rest&... rest) : ProgramBinding(first, rest...) {
        bindAll();
    }

    void bindAll();

    String name;
    ShaderAttribute a_grid;
    ShaderAttribute a_uv0;
    ShaderAttribute a_uv1;
    ShaderAttribute a_uv2;
    KV_BINDING_UNIFORM_FIELDS(KV_TERRAIN_XL_UNIFORMS)
};
