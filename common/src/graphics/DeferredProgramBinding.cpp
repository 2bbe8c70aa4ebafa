/*
 * Builds one display program's binding. The constructor takes the named program from the GL
 * context and, only when it was built, resolves every attribute and uniform handle the deferred
 * engine sets; otherwise it logs the missing program and leaves the handles unresolved. isValid
 * and use are what callers check and call before drawing.
 */
#include "graphics/DeferredProgramBinding.h"

#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/ShaderProgram.h"

DeferredProgramBinding::DeferredProgramBinding(System* system, GLContext* context, const String& name)
    : programName(name) {
    // A null context leaves program empty, so the binding reports invalid and the error below is
    // logged.
    if (context) program = context->getProgram(system, name);
    if (!isValid()) {
        logError("DeferredEngine: no program %s", name.c_str());
        return;
    }
    bindAll();
}

// A program object whose build failed has GL name 0, so both the object and a nonzero name are
// needed.
bool DeferredProgramBinding::isValid() const { return program && program->glName() != 0; }

void DeferredProgramBinding::use() {
    if (program) program->use();
}

void DeferredProgramBinding::bindAll() {
    ShaderProgram* p = program.get();
    // Without a program there is nothing to look up; every handle stays as constructed.
    if (!p) return;
    // The quad's position is looked up as a three-component attribute, matching the three floats
    // per vertex the engine's quad draw gives it.
    p->lookupAttribute<Vec3f>(String("a_vertex"), vertex, true);
    p->lookupAttribute<Vec2f>(String("a_texCoord"), texCoord, true);
    p->lookupUniform(String("u_model"), model, true);
    p->lookupUniform(String("u_fade"), fade, true);
    p->lookupUniform(String("u_renderChannel"), renderChannel, true);
    p->lookupUniform(String("u_samplerColor"), samplerColor, true);
    p->lookupUniform(String("u_samplerNormals"), samplerNormals, true);
    p->lookupUniform(String("u_samplerPositions"), samplerPositions, true);
    p->lookupUniform(String("u_samplerMaterial"), samplerMaterial, true);
    p->lookupUniform(String("u_samplerDepth"), samplerDepth, true);
    p->lookupUniform(String("u_samplerChannels"), samplerChannels, true);
    p->lookupUniform(String("u_sunPos"), sunPos, true);
    p->lookupUniform(String("u_sunAmbDiffSpec"), sunAmbDiffSpec, true);
    p->lookupUniform(String("u_eyePos"), eyePos, true);
    p->lookupUniform(String("u_nearFar"), nearFar, true);
    p->lookupUniform(String("u_simplePointLightCnt"), simpleLightCount, true);
    p->lookupUniform(String("u_simplePointLightPos"), simpleLightPositions, true);
    p->lookupUniform(String("u_simplePointLightCol"), simpleLightColors, true);
    p->lookupUniform(String("u_simplePointLightRad"), simpleLightRadii, true);
    p->lookupUniform(String("u_shadowPointLightCnt"), shadowLightCount, true);
    p->lookupUniform(String("u_shadowPointLightPos"), shadowLightPositions, true);
    p->lookupUniform(String("u_shadowPointLightCol"), shadowLightColors, true);
    p->lookupUniform(String("u_shadowPointLightRad"), shadowLightRadii, true);
    p->lookupUniform(String("u_shadowPointLightShadowSamplers"), shadowSamplers, true);
    p->lookupUniform(String("u_shadowLevel"), shadowLevel, true);
}
