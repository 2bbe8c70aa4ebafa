#include "graphics/PlanetTessProgramBinding.h"

#include "gl/GLContext.h"

PlanetTessProgramBinding::PlanetTessProgramBinding(System* system, GLContext* context, const String& name) {
    if (context) program = context->getProgram(system, name);
    bindAll();
}

PlanetTessProgramBinding::PlanetTessProgramBinding(System* system, GLContext* context, const String& vertexName,
                                                   const String& fragmentName) {
    if (context) program = context->getProgram(system, vertexName + ".vert", fragmentName + ".frag", String());
    bindAll();
}

PlanetTessProgramBinding::PlanetTessProgramBinding(System* system, GLContext* context, const String& vertex,
                                                   const String& control, const String& evaluation,
                                                   const String& fragment) {
    if (context) program = context->getProgram(system, vertex, control, evaluation, fragment, String());
    bindAll();
}

PlanetTessProgramBinding::PlanetTessProgramBinding(System* system, GLContext* context, const String& vertex,
                                                   const String& control, const String& evaluation,
                                                   const String& geometry, const String& fragment) {
    if (context) program = context->getProgram(system, vertex, control, evaluation, geometry, fragment, String());
    bindAll();
}

PlanetTessProgramBinding::PlanetTessProgramBinding(const RefPtr<ShaderProgram>& shaderProgram)
    : program(shaderProgram) {
    bindAll();
}

void PlanetTessProgramBinding::bindAll() {
    if (!program) return;
    program->lookupAttribute<Vec3f>("a_vertex", a_vertex, false);
    program->lookupAttribute<Vec3f>("a_tangent", a_tangent, true);
    program->lookupAttribute<Vec3f>("a_normal", a_normal, true);
    program->lookupAttribute<Vec2f>("a_texCoord", a_texCoord, true);
#define KV_UNIFORM_LOOKUP(T, name, optional) program->lookupUniform(#name, name, optional);
    KV_PLANET_UNIFORMS(KV_UNIFORM_LOOKUP)
#undef KV_UNIFORM_LOOKUP
}

void PlanetTessProgramBinding::use() {
    if (program) program->use();
}
