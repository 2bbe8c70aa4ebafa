#pragma once
// VertexDraw: the one draw sequence of the scene objects. A draw site
// declares its vertex layout (buffers, stride, float attributes) and what
// it draws on one value, then hands it its vertex array and state:
//
//   VertexDraw(vertices.name(), indices.name(), stride)
//       .attribute(program.a_vertex, 3, 0)
//       .attribute(program.findTexCoordAttribute(kTexCoord), 2, 12)
//       .elements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT)
//       .draw(context, vertexArray, state, "Name");
//
// draw prepares the vertex array (describing the layout into the state only
// when the array is new, or on every draw without vertex-array objects),
// applies the state, binds the array, draws, counts the draw under its name
// and unbinds, in that order at every site; a site without a vertex array of
// its own hands only the state and draws on the context's default one. The
// value lives on the stack and allocates nothing.
#include <cstdint>

#include "gl/GLDefs.h"

class GLContext;
class GLPipelineState;
class GLVertexArray;
class ShaderAttribute;

class VertexDraw {
public:
    // A mesh with all its streams and instance records declares 13.
    static constexpr int kMaxAttributes = 16;

    // The layout's buffers: vertices, indices (0 for array draws) and the
    // stride of one vertex in bytes.
    VertexDraw(GLuint vertexBuffer, GLuint indexBuffer, int stride);

    // A float attribute of size components at offset bytes into each vertex.
    // A null input (an attribute the program lacks) or one at location -1
    // is skipped; a float attribute of 5 or more components is a matrix
    // (GLPipelineState::vertexAttribArray).
    VertexDraw& attribute(const ShaderAttribute* input, int size, uint64_t offset);
    VertexDraw& attribute(const ShaderAttribute& input, int size, uint64_t offset) {
        return attribute(&input, size, offset);
    }
    // Attributes declared after this read from buffer with its own stride
    // and advance once per divisor instances.
    VertexDraw& perInstance(GLuint buffer, int stride, int divisor);

    // What is drawn: count indices of indexType from byteOffset into the
    // index buffer, or count vertices from first.
    VertexDraw& elements(GLenum mode, int count, GLenum indexType, uint64_t byteOffset = 0);
    VertexDraw& arrays(GLenum mode, int first, int count);
    // Draws the elements instances times, none for 0; the draw counts
    // count * instances.
    VertexDraw& instanced(int instances);
    // A GL call issued after the state is applied and before the draw, for
    // a switch the state record must not own (it is not recorded).
    VertexDraw& afterState(void (*call)());

    // Writes the layout's buffers and attributes into state.
    void describe(GLPipelineState& state) const;
    // The whole sequence on context. countedAs names the draw in the
    // context's statistics; null counts nothing (the caller counts the draw
    // itself: a group of draws as one, or another number). Nothing happens
    // without a context.
    void draw(GLContext* context, GLVertexArray& vertexArray, GLPipelineState& state, const char* countedAs) const;
    // The same on the context's default vertex array, for a draw that keeps
    // no vertex array of its own (state names none): the layout is
    // described on every draw, and the context issues only what differs
    // from the draw before.
    void draw(GLContext* context, GLPipelineState& state, const char* countedAs) const;

private:
    // Applies the state and draws; vertexArray, when not null, is bound for
    // the draw and unbound after it.
    void issue(GLContext* context, GLVertexArray* vertexArray, const GLPipelineState& state,
               const char* countedAs) const;

    struct Attribute {
        const ShaderAttribute* input;
        int size;
        uint64_t offset;
        GLuint buffer;
        int stride;
        int divisor;
    };

    GLuint vertexBuffer;
    GLuint indexBuffer;
    int stride;
    GLuint attributeBuffer;
    int attributeStride;
    int divisor = -1;
    Attribute attributes[kMaxAttributes];
    int attributeCount = 0;

    GLenum mode = GL_TRIANGLES;
    int count = 0;
    // 0 draws arrays.
    GLenum indexType = 0;
    // The first vertex, or the byte offset into the index buffer.
    uint64_t start = 0;
    // -1 draws the elements once, without instancing.
    int instances = -1;
    void (*afterStateCall)() = nullptr;
};
