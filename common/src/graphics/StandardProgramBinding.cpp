/*
 * Fills the standard binding's slots from its program and writes the camera-dependent slots before
 * a draw. bindAll has to run first (the constructor calls it), because setCamera writes only the
 * slots it marked valid.
 */
#include "graphics/StandardProgramBinding.h"

#include "graphics/RenderInfo.h"

void StandardProgramBinding::bindAll() {
    if (!program) return;
    lookupAttributes(true);
    KV_BINDING_LOOKUP_UNIFORMS(KV_STANDARD_UNIFORMS)
}

void StandardProgramBinding::setCamera(RenderInfo& info, const Mat4f& model, const Mat4f& normalMatrix) {
    bool viewProj = u_viewProj.isValid();
    bool transform = u_transform.isValid();
    if (viewProj || transform) {
        // One product feeds both slots, and it is computed only when at least one of them is
        // present.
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
