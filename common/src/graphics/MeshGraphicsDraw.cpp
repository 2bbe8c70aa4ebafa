// Drawing of MeshGraphics: the material flags become a pipeline state, the
// mesh's shader is made current and fed from the mesh and the render state,
// the textures go to consecutive units, and one indexed, instanced or plain
// draw of the mesh's vertex layout is issued through VertexDraw (the layout
// recorded once per vertex-array object).
#include <cmath>

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLVertexArray.h"
#include "gl/Texture.h"
#include "graphics/CubeMap.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/InstanceBuffer.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

bool isIdentityRotation(const Vec4f& r) { return r.x == 1.0f && r.y == 0.0f && r.z == 0.0f && r.w == 0.0f; }

// One row of the material table.
void setMaterial(GLPipelineState& s, bool blend, GLenum source, GLenum destination, bool depthTest, bool depthWrites,
                 bool colorWrites, bool polygonOffset, bool cull) {
    s.setBlend(blend);
    if (blend) s.setBlendFunc(source, destination);
    s.setDepthTest(depthTest);
    s.setDepthMask(depthWrites);
    for (bool& channel : s.colorMask) channel = colorWrites;
    s.polygonOffsetFill = polygonOffset ? 1 : 0;
    s.setCullFace(cull);
}

}  // namespace

void MeshGraphics::render(RenderInfo& renderInfo) { render(renderInfo, 0, vertexCount); }

void MeshGraphics::render(RenderInfo& renderInfo, int first, int count) {
    if (count == 0 || visible == 0) return;
    if (arrayType == kIndexArray && indexCount == 0) return;
    if ((renderInfo.fileMask & uint32_t(fileBit)) == 0) return;
    draw(renderInfo, first, count, nullptr);
}

void MeshGraphics::renderInstanced(RenderInfo& renderInfo, InstanceBuffer* instances) {
    draw(renderInfo, 0, vertexCount, instances);
}

void MeshGraphics::setShader(GLContext* context, const String& shaderName) {
    activeShaderName = shaderName;
    resolvedShaderName = activeShaderName;
    shader = getShader(context, activeShaderName);
    info.shaderName = activeShaderName;
}

void MeshGraphics::renderWithShader(RenderInfo& renderInfo, const String& shaderName) {
    GLContext* context = engine ? engine->glContext() : renderInfo.glContext();
    String previous = activeShaderName;
    activeShaderName = shaderName;
    resolvedShaderName = shaderName;
    shader = getShader(context, shaderName);
    render(renderInfo);
    activeShaderName = previous;
    resolvedShaderName = previous;
    shader = getShader(context, previous);
}

void MeshGraphics::renderInstancedWithShader(RenderInfo& renderInfo, InstanceBuffer* instances,
                                             const String& shaderName) {
    GLContext* context = engine ? engine->glContext() : renderInfo.glContext();
    String previous = activeShaderName;
    activeShaderName = shaderName;
    resolvedShaderName = shaderName;
    shader = getShader(context, shaderName);
    draw(renderInfo, 0, vertexCount, instances);
    activeShaderName = previous;
    resolvedShaderName = previous;
    shader = getShader(context, previous);
}

void MeshGraphics::setAlpha(float a) {
    if (a < 1.0f) {
        blendType = 3;
        alpha = a;
    } else {
        // 1 or more, or not a number.
        blendType = 0;
        alpha = 0.0f;
    }
}

void MeshGraphics::modelMatrix(Mat4f& out, bool withTranslation, bool withScale) const {
    out.identity();
    if (withTranslation) out = Mat4f::translation(drawPosition);
    if (withScale && (scale.x != 1.0f || scale.y != 1.0f || scale.z != 1.0f)) out = out * Mat4f::scaling(scale);
    if (!isIdentityRotation(rotation))
        out = out * Mat4f::rotation(Vec3f(rotation.x, rotation.y, rotation.z), rotation.w);
    if (!isIdentityRotation(secondRotation))
        out = out * Mat4f::rotation(Vec3f(secondRotation.x, secondRotation.y, secondRotation.z), secondRotation.w);
}

void MeshGraphics::inverseModelMatrix(Mat4f& out) const {
    out.identity();
    if (!isIdentityRotation(rotation)) out = Mat4f::rotation(Vec3f(rotation.x, rotation.y, rotation.z), -rotation.w);
    Vec3f inverseScale(scale.x != 1.0f ? 1.0f / scale.x : 1.0f, scale.y != 1.0f ? 1.0f / scale.y : 1.0f,
                       scale.z != 1.0f ? 1.0f / scale.z : 1.0f);
    out = out * Mat4f::scaling(inverseScale);
    out = out * Mat4f::translation(-drawPosition);
}

void MeshGraphics::materialState(GLPipelineState& s) const {
    bool cull = !doubleSided;
    if (!hilite && light == 0 && !mirrorPlane && !mirror && !zWriter && blendType == 0 && shadowTransparent == 0) {
        s.setCullFace(cull);
        if (glowing) s.polygonOffsetFill = 1;
        return;
    }
    if (hilite) {
        setMaterial(s, true, GL_CONSTANT_ALPHA, GL_ONE, true, false, true, true, cull);
        s.setBlendColor(1, 1, 1, hiliteValue);
    } else if (light != 0) {
        // The reverse of ordinary alpha blending.
        setMaterial(s, true, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, true, false, true, true, cull);
    } else if (mirrorPlane) {
        setMaterial(s, false, 0, 0, false, false, true, false, cull);
    } else if (mirror) {
        setMaterial(s, true, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, true, true, true, false, cull);
        s.setBlendColor(1, 1, 1, 0.2f);
    } else if (zWriter) {
        setMaterial(s, false, 0, 0, true, true, false, false, cull);
    } else if (blendType == 0 || blendType == 2) {
        // Blend type 0 here means shadow transparency; 2 is the same without
        // the polygon offset.
        setMaterial(s, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, false, true, blendType == 0, cull);
    } else if (blendType == 1) {
        setMaterial(s, true, GL_ONE, GL_ONE, true, false, true, true, cull);
    } else if (blendType == 3) {
        setMaterial(s, true, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, true, true, true, false, cull);
        s.setBlendColor(1, 1, 1, alpha);
    } else if (blendType == 4) {
        setMaterial(s, true, GL_ONE, GL_CONSTANT_ALPHA, true, true, true, false, cull);
        s.setBlendColor(1, 1, 1, alpha);
    } else {
        // Blend types of 5 or more cull even a double-sided mesh.
        setMaterial(s, false, 0, 0, true, true, true, false, true);
    }
}

void MeshGraphics::bindTexture(GLPipelineState& state, Uniform<int>& sampler, GLenum target, GLuint textureName) {
    sampler.set(nextTextureUnit);
    state.setTexture(target, textureName, GLenum(GL_TEXTURE0 + nextTextureUnit));
    ++nextTextureUnit;
}

void MeshGraphics::setUniforms(MeshShader& s, RenderInfo& ri, InstanceBuffer* instances) {
    Mat4f model;
    if (s.uObjectPos.isValid()) {
        // The shader adds the translation itself unless the mesh moves.
        if (dynamic) {
            modelMatrix(model, true, true);
            s.uObjectPos.set(Vec3f());
        } else {
            modelMatrix(model, false, true);
            s.uObjectPos.set(drawPosition);
        }
    } else {
        modelMatrix(model, true, true);
    }
    if (s.uViewProj.isValid()) s.uViewProj.set(ri.viewProj() * model);
    if (s.uView.isValid()) s.uView.set(ri.view * model);
    if (s.uModel.isValid()) s.uModel.set(model);
    if (s.uNormal.isValid()) {
        Mat4f normal;
        modelMatrix(normal, true, false);
        s.uNormal.set(normal);
    }
    if (s.uLightPos.isValid()) s.uLightPos.set(ri.lightPos());
    if (s.uObjLightPos.isValid() || s.uObjFlasherLightPos.isValid()) {
        Mat4f inverse;
        inverseModelMatrix(inverse);
        if (s.uObjLightPos.isValid()) s.uObjLightPos.set(inverse.transform(ri.lightPos(), 1.0f));
        if (s.uObjFlasherLightPos.isValid()) s.uObjFlasherLightPos.set(inverse.transform(ri.auxVector2, 1.0f));
    }
    if (s.uFlasherLightPos.isValid()) s.uFlasherLightPos.set(ri.auxVector2);
    if (s.uFlasherLightCol.isValid()) s.uFlasherLightCol.set(ri.auxVector3);
    if (s.uLightDir.isValid()) s.uLightDir.set(ri.auxVector1);
    if (s.uLightCol.isValid()) s.uLightCol.set(ri.lightColor());
    if (s.uEyePos.isValid()) s.uEyePos.set(ri.eyePos());
    if (s.uAmbSkyPointFactors.isValid()) s.uAmbSkyPointFactors.set(ri.lightFactors());
    if (s.uSkyLightCol.isValid()) s.uSkyLightCol.set(ri.ambientColor());
    if (s.uPulseHeight.isValid()) s.uPulseHeight.set(pulseHeight);
    if (s.uContrast.isValid()) s.uContrast.set(contrast);
    if (s.uColor.isValid()) s.uColor.set(color);
    if (s.uParam1f.isValid()) s.uParam1f.set(shaderParam);

    if (bones && s.uBones.isValid()) {
        int count = int(bones->size());
        if (count > kMaxBones) {
            logError("Too many bone matrices. Got %d, accepts %d.", count, kMaxBones);
        } else if (count > 0) {
            // Past the value cache: the bones move every frame.
            gl.UniformMatrix4fv(s.uBones.record->location, count, GL_FALSE, bones->data[0].m);
        }
    }
    if (instances && s.uParam.isValid()) s.uParam.set(instances->param);
}

void MeshGraphics::bindTextures(MeshShader& s, GLPipelineState& state) {
    // A light mesh always spends a unit on its light map.
    if (light != 0 && lightTexture) bindTexture(state, s.uSamplerLight, lightTexture->target, lightTexture->glName());
    if (texture && s.uSampler.isValid()) bindTexture(state, s.uSampler, texture->target, texture->glName());
    if (texture2 && s.uSampler2.isValid()) bindTexture(state, s.uSampler2, texture2->target, texture2->glName());
    if (cubeTexture && s.uSamplerCube.isValid())
        bindTexture(state, s.uSamplerCube, GL_TEXTURE_CUBE_MAP, cubeTexture->glName());
    if (texture3 && s.uSampler3.isValid()) bindTexture(state, s.uSampler3, texture3->target, texture3->glName());
    if (dynamicCubeMap && s.uSamplerDynamicCube.isValid()) {
        // A static cube texture takes the dynamic sampler too; the dynamic
        // one only once all its faces are rendered and cube maps are on.
        // Until then the sampler gets an empty unit of its own.
        GLuint cube = cubeTexture                              ? cubeTexture->glName()
                      : dynamicCubeMap->showsCompleteTexture() ? dynamicCubeMap->currentTexture()
                                                               : 0;
        bindTexture(state, s.uSamplerDynamicCube, GL_TEXTURE_CUBE_MAP, cube);
    }
    if (normalMap && s.uSamplerBump.isValid())
        bindTexture(state, s.uSamplerBump, normalMap->target, normalMap->glName());
}

VertexDraw MeshGraphics::vertexLayout(const MeshShader& s, const InstanceBuffer* instances) const {
    const MeshData& d = *meshData;
    VertexDraw layout(d.vertexBuffer.isEmpty() ? 0 : d.vertexBuffer.name(),
                      arrayType == kIndexArray && !d.indexBuffer.isEmpty() ? d.indexBuffer.name() : 0,
                      interleaved ? d.strideBytes : 0);
    struct Stream {
        const ShaderAttribute* handle;
        int components;
        int attribute;
    };
    const Stream streams[] = {
        {&s.aVertex, 3, kMeshVertex},       {&s.aNormal, 3, kMeshNormal},
        {&s.aTangent, 3, kMeshTangent},     {&s.aBones, 4, kMeshWeight},
        {&s.aTexCoord, 2, kMeshTexcoord},   {&s.aTexCoord2, 2, kMeshTexcoord2},
        {&s.aTexCoord3, 2, kMeshTexcoord3}, {&s.aTexCoordBump, 2, kMeshTexcoordBump},
        {&s.aLight, 1, kMeshLight},
    };
    for (const Stream& stream : streams) {
        // An attribute the mesh lacks stays disabled: its offset (0 or -1)
        // would point the shader at another attribute's bytes or before
        // the buffer.
        if (!d.hasAttribute(stream.attribute)) continue;
        layout.attribute(stream.handle, stream.components, d.attributeOffset(stream.attribute));
    }
    if (!instances) return layout;
    layout.perInstance(instances->buffer ? instances->buffer->name() : 0, instances->stride, 1);
    struct InstanceStream {
        const ShaderAttribute* handle;
        int components;
        int offset;
    };
    const InstanceStream perInstance[] = {
        {&s.aMatrixModel, 16, instances->modelOffset},
        {&s.aMatrixNormal, 16, instances->secondOffset},
        {&s.aMatrixViewProj, 16, instances->mvpOffset},
        {&s.aParams, 4, instances->extraOffset},
    };
    for (const InstanceStream& stream : perInstance)
        layout.attribute(stream.handle, stream.components, uint64_t(stream.offset));
    return layout;
}

bool MeshGraphics::chooseDraw(VertexDraw& vertexDraw, int first, int count, const InstanceBuffer* instances,
                              int& counted) const {
    GLenum mode = GLenum(renderType);
    if (arrayType == kIndexArray && indexCount > 0) {
        if (vertexCount == 0) return false;
        // A smaller count draws the leading share of the indices.
        float share = float(count) / float(vertexCount);
        // Never past the indices the geometry record holds: the software
        // renderer has no robust buffer access.
        int64_t available = int64_t(meshData->indexCount);
        int64_t n = int64_t(float(indexCount) * (instances ? instances->drawFraction : share));
        if (n > available) n = available;
        // A share of nothing is still issued and counted (a growing share
        // starts at 0); only a negative one is not.
        if (n < 0) return false;
        vertexDraw.elements(mode, int(n), GL_UNSIGNED_SHORT, meshData->indexByteOffset);
        counted = int(n);
        if (instances) {
            int records = int(instances->records.size());
            // No records issue an instanced draw of none.
            vertexDraw.instanced(records);
            // The share of the whole mesh for each record, whatever the
            // fraction drawn.
            counted = int(float(records) * float(indexCount) * share);
        }
        return true;
    }
    // Never past the vertices the geometry record holds.
    int64_t available = int64_t(meshData->vertexCount);
    if (first < 0 || first >= available) return false;
    if (int64_t(first) + count > available) count = int(available - first);
    if (count < 3) return false;
    vertexDraw.arrays(mode, first, count);
    counted = count;
    return true;
}

void MeshGraphics::draw(RenderInfo& ri, int first, int count, InstanceBuffer* instances) {
    GLContext* context = ri.glContext();
    // Without a geometry record (missing or refused file) there is nothing
    // to draw from.
    if (!context || !meshData) return;
    nextTextureUnit = 0;
    GLPipelineState state;
    materialState(state);

    if (engine) shader = getShader(engine->glContext(), resolvedShaderName);
    if (!shader) return;
    MeshShader& s = *shader;
    ShaderProgram* program = s.program.get();
    if (program) program->use();

    setUniforms(s, ri, instances);

    if (!dynamicCubemapName.isEmpty() && !dynamicCubeMap) {
        GraphicsBase* found = engine ? engine->findGraphics(dynamicCubemapName) : nullptr;
        dynamicCubeMap = dynamic_cast<CubeMap*>(found);
        if (!dynamicCubeMap)
            logError("MeshGraphics <%s> failed to find cube map <%s>", name.c_str(), dynamicCubemapName.c_str());
    }
    bindTextures(s, state);

    // A shader without a program has no name to key a vertex-array object
    // by and no layout to record: the draw ends here.
    if (!program) return;
    VertexDraw vertexDraw = vertexLayout(s, instances);
    int counted = 0;
    if (!chooseDraw(vertexDraw, first, count, instances, counted)) return;
    RefPtr<GLVertexArray>& vertexArray = vaoCache[int(program->glName())];
    if (!vertexArray) vertexArray = RefPtr<GLVertexArray>(new GLVertexArray());
    // The draw counts what chooseDraw says, which differs from the indices
    // issued for instances.
    vertexDraw.draw(context, *vertexArray, state, nullptr);
    context->countDraw(GLenum(renderType), counted, name.c_str());
}
