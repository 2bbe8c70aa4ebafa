#pragma once
// TerrainTessProgramBinding: the fixed-slot binding of the terrain shader
// family ("terrain_tess", "terrain_tess_flat", ...). Same shape as
// StandardProgramBinding with the terrain's names; "a_vertex" and
// "u_viewProj" are required, the rest optional. Its users write every slot
// themselves.
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "Mat4f"
#include "graphics/ProgramBinding.h"


// X(value type, name, optional)
#define KV_TERRAIN_UNIFORMS(X)               \
    X(Mat4f, u_viewProj, false)              \
    X(Mat4f, u_normal, true)                 \
    X(Mat4f, u_model, true)                  \
    X(int, u_samplerNoise3d, true)           \
    X(int, u_grassSampler, true)             \
    X(int, u_rockSampler, true)              \
    X(int, u_snowSampler, true)              \
    X(int, u_samplerBump, true)              \
    X(int, u_samplerGrid, true)              \
    X(int, u_samplerHeightfield, true)       \
    X(float, u_invNoiseSize, true)           \
    X(float, u_tessLevelInner, true)         \
    X(float, u_tessLevelOuter, true)         \
    X(float, u_noiseAmp, true)               \
    X(float, u_noiseRecursionGain, true)     \
    X(float, u_noiseOctaves, true)           \
    X(float, u_time, true)                   \
    X(Vec3f, u_lightPos, true)               \
    X(Vec3f, u_eyePos, true)                 \
    X(Vec3f, u_eyeUpDir, true)               \
    X(Vec3f, u_eyeRightDir, true)            \
    X(Vec3f, u_eyeDir, true)                 \
    X(float, u_eyeFovYRadians, true)         \
    X(float, u_eyeFovAspect, true)           \
    X(Vec2f, u_tessSpan, true)               \
    X(Vec2f, u_xfade, true)                  \
    X(float, u_seaFloorLimit, true)          \
    X(float, u_seaFloorTransition, true)     \
    X(float, u_seaFloorAmp, true)            \
    X(Vec2f, u_grassToRockMix, true)         \
    X(Vec2f, u_rockToSnowMix, true)          \
    X(Vec4f, u_oceanColor, true)             \
    X(Vec4f, u_overlayGridColor, true)       \
    X(Vec3f, u_skyLightCol, true)            \
    X(Vec3f, u_ambSkyPointFactors, true)     \
    X(Vec3f, u_gridFade, true)               \
    X(Vec4f, u_color, true)                  \
    X(float, u_levelTransitionFactor, true)  \
    X(Vec3f, u_lightCol, true)               \
    X(int, u_samplerShadowCube, true)        \
    X(Vec4f, u_tessSpanLimits, true)         \
    X(Vec4f, u_tessSpanValues, true)         \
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
