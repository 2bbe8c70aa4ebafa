#pragma once
// PlanetTessProgramBinding: the fixed-slot binding of the planet shader
// families. Same shape as StandardProgramBinding with the planet's names;
// "a_vertex" is required, the rest optional. The six single frustum planes
// and the array of all six are separate slots. Its users write every slot
// themselves.
#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "graphics/ProgramBinding.h"
#include "graphics/UniformLists.h"

// X(value type, name, optional)
#define KV_PLANET_UNIFORMS(X)            \
    KV_TRANSFORM_UNIFORMS(X)             \
    KV_LANDSCAPE_SAMPLER_UNIFORMS(X)     \
    X(int, u_samplerSky, true)           \
    X(Vec4f, u_color, true)              \
    KV_NOISE_UNIFORMS(X)                 \
    KV_EYE_OCEAN_UNIFORMS(X)             \
    KV_LANDSCAPE_SURFACE_UNIFORMS(X)     \
    X(Vec4f, u_frustumPlaneNear, true)   \
    X(Vec4f, u_frustumPlaneFar, true)    \
    X(Vec4f, u_frustumPlaneLeft, true)   \
    X(Vec4f, u_frustumPlaneRight, true)  \
    X(Vec4f, u_frustumPlaneTop, true)    \
    X(Vec4f, u_frustumPlaneBottom, true) \
    KV_SPAN_FRUSTUM_UNIFORMS(X)

class PlanetTessProgramBinding : public ProgramBinding {
public:
    // The program in any form ProgramBinding takes (from the context by
    // name, by vertex and fragment base names, by four or five stage files,
    // or made elsewhere), then every lookup.
    template <typename First, typename... Rest, typename = IfProgramSource<First>>
    explicit PlanetTessProgramBinding(const First& first, const Rest&... rest) : ProgramBinding(first, rest...) {
        bindAll();
    }

    void bindAll();

    KV_BINDING_UNIFORM_FIELDS(KV_PLANET_UNIFORMS)
};
