/*
 * Fetches a binding's program from the GL context in each of its forms and looks up the four
 * vertex attributes every binding shares. Each fetch returns an empty reference when no context is
 * given, which leaves the binding without a program so that use does nothing. Callers must test
 * program before lookupAttributes.
 */
#include "graphics/ProgramBinding.h"

#include "Vec2f"
#include "Vec3f"
#include "gl/GLContext.h"

void ProgramBinding::use() {
    if (program) program->use();
}

RefPtr<ShaderProgram> ProgramBinding::fetch(System* system, GLContext* context, const String& name) {
    return context ? context->getProgram(system, name) : RefPtr<ShaderProgram>();
}

RefPtr<ShaderProgram> ProgramBinding::fetch(System* system, GLContext* context, const String& vertexName,
                                            const String& fragmentName) {
    // The base names gain the stage extensions: "sky" and "ground" become "sky.vert" and
    // "ground.frag".
    return context ? context->getProgram(system, vertexName + ".vert", fragmentName + ".frag", String())
                   : RefPtr<ShaderProgram>();
}

RefPtr<ShaderProgram> ProgramBinding::fetch(System* system, GLContext* context, const String& vertex,
                                            const String& control, const String& evaluation, const String& fragment) {
    return context ? context->getProgram(system, vertex, control, evaluation, fragment, String())
                   : RefPtr<ShaderProgram>();
}

RefPtr<ShaderProgram> ProgramBinding::fetch(System* system, GLContext* context, const String& vertex,
                                            const String& control, const String& evaluation, const String& geometry,
                                            const String& fragment) {
    return context ? context->getProgram(system, vertex, control, evaluation, geometry, fragment, String())
                   : RefPtr<ShaderProgram>();
}

// Dereferences program unguarded, so a binding calls this only after checking it; bindAll does so.
void ProgramBinding::lookupAttributes(bool vertexOptional) {
    program->lookupAttribute<Vec3f>("a_vertex", a_vertex, vertexOptional);
    // Only "a_vertex" can be required; the others are always optional.
    program->lookupAttribute<Vec3f>("a_tangent", a_tangent, true);
    program->lookupAttribute<Vec3f>("a_normal", a_normal, true);
    program->lookupAttribute<Vec2f>("a_texCoord", a_texCoord, true);
}
