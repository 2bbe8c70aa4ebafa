#include "graphics/StandardProgramBinding.h"

#include "gl/GLContext.h"
#include "graphics/RenderInfo.h"

StandardProgramBinding::StandardProgramBinding(System* system, GLContext* context, const String& name) {
    if (context) program = context->getProgram(system, name);
    bindAll();
}

StandardProgramBinding::StandardProgramBinding(System* system, GLContext* context, const String& vertexName,
                                               const String& fragmentName) {
    if (context) program = context->getProgram(system, vertexName + ".vert", fragmentName + ".frag", String());
    bindAll();
}

StandardProgramBinding::StandardProgramBinding(System* system, GLContext* context, const String& vertex,
                                               const String& control, const String& evaluation,
                                               const String& fragment) {
    if (context) program = context->getProgram(system, vertex, control, evaluation, fragment, String());
    bindAll();
}

StandardProgramBinding::StandardProgramBinding(System* system, GLContext* context, const String& vertex,
                                               const String& control, const String& evaluation,
                                               const String& geometry, const String& fragment) {
    if (context) program = context->getProgram(system, vertex, control, evaluation, geometry, fragment, String());
    bindAll();
}

StandardProgramBinding::StandardProgramBinding(const RefPtr<ShaderProgram>& shaderProgram) : program(shaderProgram) {
    bindAll();
}

void StandardProgramBinding::bindAll() {
    if (!program) return;
    program->lookupAttribute<Vec3f>("a_vertex", a_vertex, true);
    program->lookupAttribute<Vec3f>("a_tangent", a_tangent, true);
    program->lookupAttribute<Vec3f>("a_normal", a_normal, true);
    program->lookupAttribute<Vec2f>("a_texCoord", a_texCoord, true);
#define KV_UNIFORM_LOOKUP(T, name, optional) program->lookupUniform(#name, name, optional);
    KV_STANDARD_UNIFORMS(KV_UNIFORM_LOOKUP)
#undef KV_UNIFORM_LOOKUP
}

void StandardProgramBinding::use() {
    if (program) program->use();
}

void StandardProgramBinding::setCamera(RenderInfo& info, const Mat4f& model, const Mat4f& normalMatrix) {
    bool viewProj = u_viewProj.isValid();
    bool transform = u_transform.isValid();
    if (viewProj || transform) {
        Mat4f m = info.viewProj() * model;
        if (viewProj) u_viewProj.set(m);
        if (transform) u_transform.set(m);
    }
    if (u_normal.isValid()) u_normal.set(normalMatrix);
    if (u_model.isValid()) u_model.set(model);
    if (u_lightPos.isValid()) u_lightPos.set(info.lightPos());
    if (u_eyePos.isValid()) u_eyePos.set(info.eyePos());
    if (u_eyeUpDir.isValid()) u_eyeUpDir.set(info.up());
}

void StandardProgramBinding::setCamera(RenderInfo& info) {
    Mat4f identity;
    identity.identity();
    setCamera(info, identity, identity);
}
