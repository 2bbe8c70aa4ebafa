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
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class RenderInfo;
class System;

// X(value type, name, optional)
#define KV_STANDARD_UNIFORMS(X)            \
    X(Mat4f, u_viewProj, true)             \
    X(Mat4f, u_normal, true)               \
    X(Mat4f, u_model, true)                \
    X(Mat4f, u_transform, true)            \
    X(int, u_sampler, true)                \
    X(Vec4f, u_color, true)                \
    X(Vec4f, u_material, true)             \
    X(float, u_invNoiseSize, true)         \
    X(float, u_tessLevelInner, true)       \
    X(float, u_tessLevelOuter, true)       \
    X(float, u_noiseAmp, true)             \
    X(float, u_noiseRecursionGain, true)   \
    X(float, u_noiseOctaves, true)         \
    X(float, u_time, true)                 \
    X(Vec3f, u_lightPos, true)             \
    X(Vec3f, u_eyePos, true)               \
    X(Vec3f, u_realEyePos, true)           \
    X(Vec3f, u_eyeUpDir, true)             \
    X(Vec3f, u_eyeRightDir, true)          \
    X(Vec3f, u_eyeDir, true)               \
    X(Vec3f, u_sunAmbDiffSpec, true)       \
    X(Vec3f, u_oceanReflColor, true)       \
    X(float, u_eyeFovYRadians, true)       \
    X(float, u_eyeFovAspect, true)         \
    X(Vec4f, u_tessSpanLimits, true)       \
    X(Vec4f, u_tessSpanValues, true)       \
    X(float, u_triSideLength, true)        \
    X(Vec3f, u_oceanSpecColor, true)       \
    X(Vec4f[6], u_frustumPlanes, true)     \
    X(bool, u_collapseInvisible, true)

class StandardProgramBinding {
public:
    // No program: every field absent.
    StandardProgramBinding() {}
    // The program from the context by name.
    StandardProgramBinding(System* system, GLContext* context, const String& name);
    // From the files vertexName + ".vert" and fragmentName + ".frag".
    StandardProgramBinding(System* system, GLContext* context, const String& vertexName,
                           const String& fragmentName);
    // From four stages (vertex, control, evaluation, fragment).
    StandardProgramBinding(System* system, GLContext* context, const String& vertex, const String& control,
                           const String& evaluation, const String& fragment);
    // From five stages (vertex, control, evaluation, geometry, fragment).
    StandardProgramBinding(System* system, GLContext* context, const String& vertex, const String& control,
                           const String& evaluation, const String& geometry, const String& fragment);
    // A program made elsewhere.
    explicit StandardProgramBinding(const RefPtr<ShaderProgram>& shaderProgram);

    // Looks every name up in program; a derived binding looks up its own
    // names after it.
    void bindAll();
    void use();
    // Writes the present camera and transform slots: u_viewProj and
    // u_transform get viewProj x model, u_normal the normal matrix, u_model
    // the model, u_lightPos, u_eyePos and u_eyeUpDir the render state's.
    void setCamera(RenderInfo& info, const Mat4f& model, const Mat4f& normalMatrix);
    // The same with the identity for both matrices.
    void setCamera(RenderInfo& info);

    RefPtr<ShaderProgram> program;
    ShaderAttribute a_vertex;
    ShaderAttribute a_normal;
    ShaderAttribute a_texCoord;
    ShaderAttribute a_tangent;
#define KV_UNIFORM_FIELD(T, name, optional) Uniform<T> name;
    KV_STANDARD_UNIFORMS(KV_UNIFORM_FIELD)
#undef KV_UNIFORM_FIELD
};
