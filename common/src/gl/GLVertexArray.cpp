#include "gl/GLVertexArray.h"

#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"

GLVertexArray::~GLVertexArray() {
    if (vao != 0 && context) deleteObject(context);
}

void GLVertexArray::deleteObject(GLContext* owner) {
    // GL falls back to object 0 when the bound object is deleted and hands
    // the name out again: the context's record must not go on naming it.
    owner->forgetVertexArray(vao);
    owner->capabilities().deleteVertexArrays(1, &vao);
    vao = 0;
}

bool GLVertexArray::prepare(GLPipelineState& state, GLContext* owner) {
    const GLCapabilities& caps = owner->capabilities();
    if (!caps.vertexArrayObjects) return false;
    if (vao != 0) {
        state.vertexArray = vao;
        return true;
    }
    caps.genVertexArrays(1, &vao);
    // Remember the context so that the object is deleted with its owner
    // instead of leaking on every reload.
    context = owner;
    owner->bindVAO(vao);
    state.vertexArray = vao;
    state.vertexArraySetup = true;
    return false;
}

void GLVertexArray::bind(GLContext* owner) {
    // applyState has usually bound the object already: then nothing is issued.
    owner->useVAO(vao);
}

void GLVertexArray::unbind(GLContext* owner) {
    if (owner->capabilities().vertexArrayObjects) owner->bindDefaultVAO();
}

void GLVertexArray::release(GLContext* owner) {
    if (owner->capabilities().vertexArrayObjects && vao != 0) deleteObject(owner);
}
