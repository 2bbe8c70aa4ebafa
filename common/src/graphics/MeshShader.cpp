/*
 * Builds the program for a mesh shader name and looks up every fixed attribute and uniform name in
 * it. The name is split at its first '|' into vertex and fragment base names. Without a bar, both
 * halves are the whole name. If that file pair gives no program, the error is logged and the whole
 * name is passed to the context's other getProgram form. With no program at all, the constructor
 * returns before any lookup. Otherwise every handle is looked up, and the draw code sets only the
 * uniforms whose isValid holds.
 */
#include "graphics/MeshShader.h"

#include "Vec2f"
#include "core/Log.h"
#include "gl/GLContext.h"

MeshShader::MeshShader(System* system, GLContext* context, const String& meshName, const String& shaderName)
    : name(shaderName) {
    // Split at the first bar; a further bar stays with the fragment name.
    String vertexBase = shaderName;
    String fragmentBase = shaderName;
    // For "lit_instanced|lit" the bar is at 13, giving "lit_instanced.vert" and "lit.frag". For
    // "|lit" the bar is at 0, and the vertex file becomes ".vert".
    long bar = shaderName.find('|');
    if (bar >= 0) {
        vertexBase = shaderName.substring(0, size_t(bar));
        fragmentBase = shaderName.substring(size_t(bar) + 1, shaderName.length());
    }
    program = context->getProgram(system, vertexBase + ".vert", fragmentBase + ".frag", String());
    if (!program) {
        logError("MeshShader[%s]: Failed to create \"%s\"", meshName.c_str(), shaderName.c_str());
        // The fallback receives the name unsplit, bar included.
        program = context->getProgram(system, shaderName);
    }
    // MeshGraphics::draw still passes through the handles after this, but issues no draw when the
    // program is empty.
    if (!program) return;

    // Every name is optional: a shader uses the names it needs.
    ShaderProgram& p = *program;
    // These element types match the component counts vertexLayout feeds: 3, 3, 3, 4, 2, 2, 2, 2
    // and 1.
    p.lookupAttribute<Vec3f>(String("a_vertex"), aVertex, true);
    p.lookupAttribute<Vec3f>(String("a_normal"), aNormal, true);
    p.lookupAttribute<Vec3f>(String("a_tangent"), aTangent, true);
    p.lookupAttribute<Vec4f>(String("a_bones"), aBones, true);
    p.lookupAttribute<Vec2f>(String("a_texCoord"), aTexCoord, true);
    p.lookupAttribute<Vec2f>(String("a_texCoord2"), aTexCoord2, true);
    p.lookupAttribute<Vec2f>(String("a_texCoord3"), aTexCoord3, true);
    p.lookupAttribute<Vec2f>(String("a_texCoordBump"), aTexCoordBump, true);
    p.lookupAttribute<float>(String("a_light"), aLight, true);
    // The four per-instance names are fed from the instance buffer's offsets only on an instanced
    // draw.
    p.lookupAttribute<Mat4f>(String("a_matrixModel"), aMatrixModel, true);
    p.lookupAttribute<Mat4f>(String("a_matrixNormal"), aMatrixNormal, true);
    p.lookupAttribute<Mat4f>(String("a_matrixViewProj"), aMatrixViewProj, true);
    p.lookupAttribute<Vec4f>(String("a_params"), aParams, true);

    // A shader that omits "u_objectPos" gets the translation folded into these matrices by
    // setUniforms.
    p.lookupUniform(String("u_viewProj"), uViewProj, true);
    p.lookupUniform(String("u_view"), uView, true);
    p.lookupUniform(String("u_model"), uModel, true);
    p.lookupUniform(String("u_normal"), uNormal, true);
    p.lookupUniform(String("u_sampler"), uSampler, true);
    p.lookupUniform(String("u_sampler2"), uSampler2, true);
    p.lookupUniform(String("u_sampler3"), uSampler3, true);
    p.lookupUniform(String("u_sampler_light"), uSamplerLight, true);
    p.lookupUniform(String("u_samplerCube"), uSamplerCube, true);
    p.lookupUniform(String("u_samplerDynamicCube"), uSamplerDynamicCube, true);
    p.lookupUniform(String("u_samplerBump"), uSamplerBump, true);
    p.lookupUniform(String("u_objectPos"), uObjectPos, true);
    p.lookupUniform(String("u_obj_flasherLightPos"), uObjFlasherLightPos, true);
    p.lookupUniform(String("u_flasherLightPos"), uFlasherLightPos, true);
    p.lookupUniform(String("u_flasherLightCol"), uFlasherLightCol, true);
    p.lookupUniform(String("u_lightDir"), uLightDir, true);
    p.lookupUniform(String("u_lightCol"), uLightCol, true);
    p.lookupUniform(String("u_lightPos"), uLightPos, true);
    p.lookupUniform(String("u_obj_lightPos"), uObjLightPos, true);
    p.lookupUniform(String("u_eyePos"), uEyePos, true);
    p.lookupUniform(String("u_color"), uColor, true);
    p.lookupUniform(String("u_ambSkyPointFactors"), uAmbSkyPointFactors, true);
    p.lookupUniform(String("u_skyLightCol"), uSkyLightCol, true);
    p.lookupUniform(String("u_pulseHeight"), uPulseHeight, true);
    p.lookupUniform(String("u_contrast"), uContrast, true);
    p.lookupUniform(String("u_param"), uParam, true);
    p.lookupUniform(String("u_param1f"), uParam1f, true);
    // setUniforms writes at most kMaxBones matrices here, straight to the record's location.
    p.lookupUniform(String("u_bones"), uBones, true);
}
