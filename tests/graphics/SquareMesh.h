#pragma once
// Two triangles of a square in the plane z = 0 from (-extent, -extent) to
// (extent, extent), in a vertex buffer of its own, drawn through a test
// program whose only attribute is "a_vertex".
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/GLStateImpl.h"
#include "gl/GLVertexArray.h"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"

namespace kvtest {

class SquareMesh {
public:
    SquareMesh(GLStateImpl* context, float extent) : context(context) {
        const float e = extent;
        const float v[18] = {-e, -e, 0, e, -e, 0, e, e, 0, -e, -e, 0, e, e, 0, -e, e, 0};
        gl.GenBuffers(1, &buffer);
        context->bindVertexBuffer(buffer);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STATIC_DRAW);
    }
    ~SquareMesh() {
        if (context->getVertexBufferBinding() == buffer) context->setVertexBufferBinding(0);
        gl.DeleteBuffers(1, &buffer);
    }
    SquareMesh(const SquareMesh&) = delete;
    SquareMesh& operator=(const SquareMesh&) = delete;

    // Draws with the program in use; its uniforms are the caller's.
    void draw(ShaderProgram* program) {
        GLPipelineState state;
        if (!array.prepare(state, context)) {
            state.setVertexBuffer(buffer);
            state.vertexAttribArray(ShaderAttribute("a_vertex", gl.GetAttribLocation(program->glName(), "a_vertex")), 3,
                                    GL_FLOAT, 12, 0);
        }
        context->applyState(state);
        gl.DrawArrays(GL_TRIANGLES, 0, 6);
        array.unbind(context);
    }

    GLStateImpl* context;
    GLuint buffer = 0;
    GLVertexArray array;
};

}  // namespace kvtest
