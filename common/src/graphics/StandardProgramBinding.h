#pragma once
// StandardProgramBinding: ties one shader program to the fixed list of
// attribute and uniform names that the system's shaders share (camera,
// lighting, noise, tessellation and ocean parameters). Every name is looked
// up once, when the binding is made, into a field named after it; drawing
// code then writes the fields directly. A program uses the subset it
// declares; the other fields stay absent and writes to them send nothing.
//
// Without a program (it did not build) every field is absent and use does
// nothing.
#include "Mat4f"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "graphics/ProgramBinding.h"
#include "graphics/UniformLists.h"

class RenderInfo;

// X(value type, name, optional)
#define KV_STANDARD_UNIFORMS(X) \
    KV_TRANSFORM_UNIFORMS(X)    \
    X(int, u_sampler, true)     \
    X(Vec4f, u_color, true)     \
    X(Vec4f, u_material, true)  \
    KV_NOISE_UNIFORMS(X)        \
    KV_EYE_OCEAN_UNIFORMS(X)    \
    KV_SPAN_FRUSTUM_UNIFORMS(X)

class StandardProgramBinding : public ProgramBinding {
public:
    // No program: every field absent.
    StandardProgramBinding() {}
    // The program in any form ProgramBinding takes (from the context by
    // name, by vertex and fragment base names, by four or five stage files,
    // or made elsewhere), then every lookup.
    template <typename First, typename... Rest, typename = IfProgramSource<First>>
    explicit StandardProgramBinding(const First& first, const Rest&... rest) : ProgramBinding(first, rest...) {
        bindAll();
    }

    // Looks every name up in program; a derived binding looks up its own
    // names after it.
    void bindAll();
    // Writes the present camera and transform slots: u_viewProj and
    // u_transform get viewProj x model, u_normal the normal matrix, u_model
    // the model, u_lightPos, u_eyePos and u_eyeUpDir the render state's.
    void setCamera(RenderInfo& info, const Mat4f& model, const Mat4f& normalMatrix);
    // The same with the identity for both matrices.
    void setCamera(RenderInfo& info);

    KV_BINDING_UNIFORM_FIELDS(KV_STANDARD_UNIFORMS)
};
