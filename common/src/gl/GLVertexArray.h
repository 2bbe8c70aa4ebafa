#pragma once
// An owning handle of one GL vertex-array object, and the per-draw protocol
// by which a draw reuses its prepared object or creates one and has
// GLContext::applyState record buffers and attributes into it.
#include "gl/GLDefs.h"

class GLContext;
class GLPipelineState;

class GLVertexArray {
public:
    GLuint vao = 0;
    // The context the object was made in; the destructor deletes the object
    // through it. The context outlives every vertex array made in it.
    GLContext* context = nullptr;

    GLVertexArray() {}
    ~GLVertexArray();
    GLVertexArray(const GLVertexArray&) = delete;
    GLVertexArray& operator=(const GLVertexArray&) = delete;

    // True when the state now names a prepared object (the draw skips
    // buffers and attributes). False when the caller must set the state's
    // buffers and attributes: always without vertex-array objects, and once
    // after a new object was made (the state then carries vertexArraySetup).
    bool prepare(GLPipelineState& state, GLContext* context);
    // Binds the object for the draw, through the context's records: no call
    // when applyState bound it already.
    void bind(GLContext* context);
    // Returns to the context's default vertex-array object (deferred by the
    // context until something depends on it).
    void unbind(GLContext* context);
    // Deletes the GL object now.
    void release(GLContext* context);

private:
    void deleteObject(GLContext* context);
};
