#pragma once
// MeshShader: a linked program seen through the fixed names a mesh shader may
// use. The mesh draw sets attributes and uniforms only through these handles,
// so a shader file that leaves a name out simply does not receive that value.
//
// A name may join two base names with a '|' ("lit_instanced|lit"): the vertex
// stage comes from the first file pair, the fragment stage from the second.
// The program belongs to the context's program cache, so several MeshShaders
// made for the same name while one package is current share one program.
// Held by RefPtr; nothing changes a MeshShader after construction.
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vec4f"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"

class GLContext;
class System;

class MeshShader {
public:
    // Builds the program for shaderName and looks every mesh shader name up
    // in it. When neither the file pair nor the base-name form builds, the
    // program stays empty and every handle with it.
    MeshShader(System* system, GLContext* context, const String& meshName, const String& shaderName);
    MeshShader(const MeshShader&) = delete;
    MeshShader& operator=(const MeshShader&) = delete;

    // The shader name exactly as requested, '|' included.
    String name;
    // The linked program; empty when no request gave one. Declared before the
    // handles so that the handles are released first.
    RefPtr<ShaderProgram> program;

    // Vertex attributes (GLSL name in quotes).
    ShaderAttribute aVertex;          // "a_vertex", 3 floats: position
    ShaderAttribute aNormal;          // "a_normal", 3 floats
    ShaderAttribute aTangent;         // "a_tangent", 3 floats
    ShaderAttribute aBones;           // "a_bones", 4 floats: bone weights
    ShaderAttribute aTexCoord;        // "a_texCoord", 2 floats
    ShaderAttribute aTexCoord2;       // "a_texCoord2", 2 floats
    ShaderAttribute aTexCoord3;       // "a_texCoord3", 2 floats
    ShaderAttribute aTexCoordBump;    // "a_texCoordBump", 2 floats
    ShaderAttribute aLight;           // "a_light", 1 float: per-vertex light
    ShaderAttribute aMatrixModel;     // "a_matrixModel", mat4 per instance
    ShaderAttribute aMatrixNormal;    // "a_matrixNormal", mat4 per instance (second matrix)
    ShaderAttribute aMatrixViewProj;  // "a_matrixViewProj", mat4 per instance
    ShaderAttribute aParams;          // "a_params", 4 floats per instance

    // Uniforms (GLSL name in quotes).
    Uniform<Mat4f> uViewProj;            // "u_viewProj": view-projection x model
    Uniform<Mat4f> uView;                // "u_view": view x model
    Uniform<Mat4f> uModel;               // "u_model"
    Uniform<Mat4f> uNormal;              // "u_normal": model without the scale
    Uniform<int> uSampler;               // "u_sampler": main texture unit
    Uniform<int> uSampler2;              // "u_sampler2"
    Uniform<int> uSampler3;              // "u_sampler3"
    Uniform<int> uSamplerLight;          // "u_sampler_light": light-map unit
    Uniform<int> uSamplerCube;           // "u_samplerCube": static cube map unit
    Uniform<int> uSamplerDynamicCube;    // "u_samplerDynamicCube"
    Uniform<int> uSamplerBump;           // "u_samplerBump": normal map unit
    Uniform<Vec3f> uObjectPos;           // "u_objectPos": translation the shader adds itself
    Uniform<Vec3f> uObjFlasherLightPos;  // "u_obj_flasherLightPos": object space
    Uniform<Vec3f> uFlasherLightPos;     // "u_flasherLightPos"
    Uniform<Vec3f> uFlasherLightCol;     // "u_flasherLightCol"
    Uniform<Vec3f> uLightDir;            // "u_lightDir"
    Uniform<Vec3f> uLightCol;            // "u_lightCol"
    Uniform<Vec3f> uLightPos;            // "u_lightPos"
    Uniform<Vec3f> uObjLightPos;         // "u_obj_lightPos": object space
    Uniform<Vec3f> uEyePos;              // "u_eyePos"
    Uniform<Vec4f> uColor;               // "u_color"
    Uniform<Vec3f> uAmbSkyPointFactors;  // "u_ambSkyPointFactors"
    Uniform<Vec3f> uSkyLightCol;         // "u_skyLightCol": ambient colour
    Uniform<float> uPulseHeight;         // "u_pulseHeight"
    Uniform<float> uContrast;            // "u_contrast"
    Uniform<Vec4f> uParam;               // "u_param": the instance buffer's value
    Uniform<float> uParam1f;             // "u_param1f": the mesh's shader parameter
    // "u_bones": array of mat4. The draw uploads the bone matrices by the
    // record's location, past the value cache.
    Uniform<Mat4f> uBones;
};
