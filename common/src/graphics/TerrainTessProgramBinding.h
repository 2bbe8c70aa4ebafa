#pragma once
// TerrainTessProgramBinding: the fixed-slot binding of the terrain shader
// family ("terrain_tess", "terrain_tess_flat", ...). Same shape as
// StandardProgramBinding with the terrain's names; "a_vertex" and
// "u_viewProj" are required, the rest optional. Its users write every slot
// themselves.
#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "graphics/ProgramBinding.h"
#include "graphics/UniformLists.h"

// X(value type, name, optional)
#define KV_TERRAIN_UNIFORMS(X)              \
    X(Mat4f, u_viewProj, false)             \
    X(Mat4f, u_normal, true)                \
    X(Mat4f, u_model, true)                 \
    KV_LANDSCAPE_SAMPLER_UNIFORMS(X)        \
    X(int, u_samplerHeightfield, true)      \
    KV_NOISE_UNIFORMS(X)                    \
    X(Vec3f, u_eyeUpDir, true)              \
    X(Vec3f, u_eyeRightDir, true)           \
    X(Vec3f, u_eyeDir, true)                \
    X(float, u_eyeFovYRadians, true)        \
    X(float, u_eyeFovAspect, true)          \
    KV_LANDSCAPE_SURFACE_UNIFORMS(X)        \
    X(Vec3f, u_skyLightCol, true)           \
    X(Vec3f, u_ambSkyPointFactors, true)    \
    X(Vec3f, u_gridFade, true)              \
    X(Vec4f, u_color, true)                 \
    X(float, u_levelTransitionFactor, true) \
    X(Vec3f, u_lightCol, true)              \
    X(int, u_samplerShadowCube, true)       \
    X(Vec4f, u_tessSpanLimits, true)        \
    X(Vec4f, u_tessSpanValues, true)        \
    X(Vec4f[6], u_frustumPlanes, true)

class TerrainTessProgramBinding : public ProgramBinding {
public:
    // The program in any form ProgramBinding takes (from the context by
    // name, by vertex and fragment base names, by four or five stage files,
    // or made elsewhere), then every lookup.
    template <typename First, typename... Rest, typename = IfProgramSource<First>>
    explicit TerrainTessProgramBinding(const First& first, const Rest&... rest) : ProgramBinding(first, rest...) {
        bindAll();
    }

    void bindAll();

    KV_BINDING_UNIFORM_FIELDS(KV_TERRAIN_UNIFORMS)
};
