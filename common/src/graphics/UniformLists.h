#pragma once
// Runs of uniform names that several fixed-slot bindings share, as X-macro
// lists in the form of KV_BINDING_UNIFORM_FIELDS (value type, name,
// optional). A binding's own list strings them together with its own names,
// in the order it looks them up. Every name here is optional.
#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"

// The camera and model matrices.
#define KV_TRANSFORM_UNIFORMS(X) \
    X(Mat4f, u_viewProj, true)   \
    X(Mat4f, u_normal, true)     \
    X(Mat4f, u_model, true)      \
    X(Mat4f, u_transform, true)

// Noise parameters, tessellation levels, time, light and eye position.
#define KV_NOISE_UNIFORMS(X)             \
    X(float, u_invNoiseSize, true)       \
    X(float, u_tessLevelInner, true)     \
    X(float, u_tessLevelOuter, true)     \
    X(float, u_noiseAmp, true)           \
    X(float, u_noiseRecursionGain, true) \
    X(float, u_noiseOctaves, true)       \
    X(float, u_time, true)               \
    X(Vec3f, u_lightPos, true)           \
    X(Vec3f, u_eyePos, true)

// The eye's frame and the sun and ocean reflection colours.
#define KV_EYE_OCEAN_UNIFORMS(X)     \
    X(Vec3f, u_realEyePos, true)     \
    X(Vec3f, u_eyeUpDir, true)       \
    X(Vec3f, u_eyeRightDir, true)    \
    X(Vec3f, u_eyeDir, true)         \
    X(Vec3f, u_sunAmbDiffSpec, true) \
    X(Vec3f, u_oceanReflColor, true) \
    X(float, u_eyeFovYRadians, true) \
    X(float, u_eyeFovAspect, true)

// The tessellation span table, triangle side, ocean highlight, frustum and
// the switch that collapses patches outside it.
#define KV_SPAN_FRUSTUM_UNIFORMS(X)    \
    X(Vec4f, u_tessSpanLimits, true)   \
    X(Vec4f, u_tessSpanValues, true)   \
    X(float, u_triSideLength, true)    \
    X(Vec3f, u_oceanSpecColor, true)   \
    X(Vec4f[6], u_frustumPlanes, true) \
    X(bool, u_collapseInvisible, true)

// The samplers of a landscape: noise, the three material layers, bump and
// wire grid.
#define KV_LANDSCAPE_SAMPLER_UNIFORMS(X) \
    X(int, u_samplerNoise3d, true)       \
    X(int, u_grassSampler, true)         \
    X(int, u_rockSampler, true)          \
    X(int, u_snowSampler, true)          \
    X(int, u_samplerBump, true)          \
    X(int, u_samplerGrid, true)

// A landscape's surface: tessellation span, grid cross-fade, sea floor,
// material mixes, ocean and overlay grid colours.
#define KV_LANDSCAPE_SURFACE_UNIFORMS(X) \
    X(Vec2f, u_tessSpan, true)           \
    X(Vec2f, u_xfade, true)              \
    X(float, u_seaFloorLimit, true)      \
    X(float, u_seaFloorTransition, true) \
    X(float, u_seaFloorAmp, true)        \
    X(Vec2f, u_grassToRockMix, true)     \
    X(Vec2f, u_rockToSnowMix, true)      \
    X(Vec4f, u_oceanColor, true)         \
    X(Vec4f, u_overlayGridColor, true)
