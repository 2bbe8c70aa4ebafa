/*
 * Loads the HUD program "<name>.vert" and "<name>.frag" through the context's program lookup, then
 * looks up the handles the batches set.
 */
#include "QuadShader.h"

#include "gl/GLContext.h"

QuadShader::QuadShader(System* system, GLContext* context, const String& programName) : name(programName) {
    // With no context the program stays null, so isUsable returns false and drawRange draws
    // nothing with this shader.
    if (!context) return;
    program = context->getProgram(system, String::format("%s.vert", programName.c_str()),
                                  String::format("%s.frag", programName.c_str()), String());
    if (!program) return;
    // Every handle is optional: a HUD program may leave out the opacity
    // attribute or the colour.
    program->lookupAttribute<Vec3f>(String("a_vertex"), aVertex, true);
    program->lookupAttribute<Vec2f>(String("a_texcoord"), aTexcoord, true);
    program->lookupAttribute<float>(String("a_opacity"), aOpacity, true);
    program->lookupUniform(String("u_transform"), uTransform, true);
    program->lookupUniform(String("u_viewProj"), uViewProj, true);
    program->lookupUniform(String("u_color"), uColor, true);
    program->lookupUniform(String("u_opacity"), uOpacity, true);
}
