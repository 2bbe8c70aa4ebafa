#pragma once
// The value record with which every draw states the GL state it needs. A
// default-constructed record is a complete ordinary state (depth test and
// culling on, blending off, every texture unit empty, every attribute
// disabled); GLContext::applyState compares it with the record it applied
// last and issues only the GL calls for what differs.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vector"
#include "gl/GLDefs.h"

class ShaderAttribute;
class Texture;

// The texture a unit should hold; texture 0 asks for an empty unit.
struct GLTextureUnitBinding {
    GLenum target = GL_TEXTURE_2D;
    GLuint texture = 0;
};

// The layout of one vertex attribute location.
struct VertexAttribState {
    bool enabled = false;
    // Location of the attribute this slot was recorded for: the slot's own,
    // or the first location of a matrix attribute split over several.
    int group = -1;
    int size = -1;
    GLenum type = 0;
    bool normalized = false;
    int stride = 0;
    uint64_t offset = 0;
    GLuint buffer = 0;
    // Instancing divisor; -1 issues no divisor call.
    int divisor = -1;

    // Whether the pointer set-up of two slots differs (group aside).
    bool differsFrom(const VertexAttribState& o) const {
        return enabled != o.enabled || size != o.size || type != o.type || normalized != o.normalized ||
               stride != o.stride || offset != o.offset || buffer != o.buffer || divisor != o.divisor;
    }
};

class GLPipelineState {
public:
    // Tag for a record with every switch at its leave-as-is value (-1) and
    // no slots: the context's record before anything was applied.
    struct LeaveAsIs {};

    int frontFace = -1;
    int depthTest = -1;
    int stencilTest = -1;
    int blend = -1;
    int polygonOffsetFill = -1;
    int depthMask = -1;
    int cullFace = -1;
    int programPointSize = -1;
    float lineWidth = -1.0f;
    bool colorMask[4] = {true, true, true, true};
    GLenum depthFunc = GL_LESS;
    GLenum blendSrc = 0;
    GLenum blendDst = 0;
    float blendColor[4] = {0, 0, 0, 0};
    GLenum stencilFunc = GL_ALWAYS;
    int stencilRef = 0;
    GLuint stencilValueMask = ~0u;
    GLenum stencilFail = GL_KEEP;
    GLenum stencilDepthFail = GL_KEEP;
    GLenum stencilDepthPass = GL_KEEP;
    GLuint stencilWriteMask = ~0u;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLuint vertexArray = 0;
    bool vertexArraySetup = false;
    Vector<GLTextureUnitBinding, 32> textures;
    Vector<VertexAttribState, 16> attributes;
    String name;

    // A copy of the process-wide default record, which is built on the first
    // default construction from the current context's limits
    // (GL_MAX_VERTEX_ATTRIBS attribute slots, GL_MAX_TEXTURE_IMAGE_UNITS
    // texture slots); that first construction needs a current context.
    GLPipelineState();
    explicit GLPipelineState(LeaveAsIs);
    GLPipelineState(const GLPipelineState&) = default;
    GLPipelineState& operator=(const GLPipelineState&) = default;

    GLPipelineState& setFrontFace(GLenum mode) {
        frontFace = int(mode);
        return *this;
    }
    GLPipelineState& setDepthTest(bool on) {
        depthTest = on ? 1 : 0;
        return *this;
    }
    GLPipelineState& setDepthFunc(GLenum func) {
        depthFunc = func;
        return *this;
    }
    GLPipelineState& setBlend(bool on) {
        blend = on ? 1 : 0;
        return *this;
    }
    // Also turns blending on.
    GLPipelineState& setBlendFunc(GLenum source, GLenum destination) {
        blend = 1;
        blendSrc = source;
        blendDst = destination;
        return *this;
    }
    GLPipelineState& setDepthMask(bool on) {
        depthMask = on ? 1 : 0;
        return *this;
    }
    GLPipelineState& setCullFace(bool on) {
        cullFace = on ? 1 : 0;
        return *this;
    }
    GLPipelineState& enableProgramPointSize() {
        programPointSize = 1;
        return *this;
    }
    GLPipelineState& setBlendColor(float r, float g, float b, float a) {
        blendColor[0] = r;
        blendColor[1] = g;
        blendColor[2] = b;
        blendColor[3] = a;
        return *this;
    }
    GLPipelineState& setVertexBuffer(GLuint buffer) {
        vertexBuffer = buffer;
        return *this;
    }
    GLPipelineState& setIndexBuffer(GLuint buffer) {
        indexBuffer = buffer;
        return *this;
    }

    // Records the layout of an attribute read from vertexBuffer. A float
    // attribute of 5 or more components is a matrix and takes size / 4
    // consecutive locations, 16 bytes apart. An attribute the program lacks
    // (location -1) is skipped.
    GLPipelineState& vertexAttribArray(const ShaderAttribute& attribute, int size, GLenum type, int stride,
                                       uint64_t offset);
    // Sets the instancing divisor of an attribute recorded before, on every
    // location of a split matrix attribute.
    GLPipelineState& vertexAttribDivisor(const ShaderAttribute& attribute, int divisor);
    // Asks for a texture on unit GL_TEXTURE0 + i; a unit outside the
    // record's slots is logged and ignored.
    GLPipelineState& setTexture(GLenum target, GLuint texture, GLenum unit);
    // The same with the texture's target and GL name.
    GLPipelineState& setTexture(const RefPtr<Texture>& texture, GLenum unit);

private:
    static const GLPipelineState& defaultRecord();
};
