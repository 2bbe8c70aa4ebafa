#include "graphics/TerrainTessProgramBinding.h"

#include "gl/GLContext.h"

TerrainTessProgramBinding::TerrainTessProgramBinding(System* system, GLContext* context, const String& name) {
    if (context) program = context->getProgram(system, name);
    bindAll();
}

TerrainTessProgramBinding::TerrainTessProgramBinding(const RefPtr<ShaderProgram>& shaderProgram)
    : program(shaderProgram) {
    bindAll();
}

void TerrainTessProgramBinding::bindAll() {
    if (!program) return;
    program->lookupAttribute<Vec3f>("a_vertex", a_vertex, false);
    program->lookupAttribute<Vec3f>("a_tangent", a_tangent, true);
    program->lookupAttribute<Vec3f>("a_normal", a_normal, true);
    program->lookupAttribute<Vec2f>("a_texCoord", a_texCoord, true);
#define KV_UNIFORM_LOOKUP(T, name, optional) program->lookupUniform(#name, name, optional);
    KV_TERRAIN_UNIFORMS(KV_UNIFORM_LOOKUP)
#undef KV_UNIFORM_LOOKUP
}

void TerrainTessProgramBinding::use() {
    if (program) program->use();
}
