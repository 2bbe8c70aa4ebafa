/*
 * Builds and edits the draw state records declared in GLPipelineState.h. A process-wide default
 * record is built once from a LeaveAsIs record, with the ordinary switch values and slot counts
 * taken from the current context's limits, and every default construction copies it. The attribute
 * and texture setters write into the record's slot vectors and grow them when needed, so only
 * GLContext::applyState turns the record into GL calls.
 */
#include "gl/GLPipelineState.h"

#include "gl/Texture.h"

#include "core/Log.h"
#include "gl/GLFunctions.h"
#include "gl/ShaderAttribute.h"

namespace {

// A failed or negative query gives 0 slots rather than a negative size.
int queryLimit(GLenum pname) {
    GLint value = 0;
    gl.GetIntegerv(pname, &value);
    return value > 0 ? value : 0;
}

// Starts from the LeaveAsIs record, so the name is "gl" and every field not set here keeps its
// header default.
GLPipelineState buildDefaultRecord() {
    GLPipelineState r{GLPipelineState::LeaveAsIs()};
    r.frontFace = GL_CCW;
    r.depthTest = 1;
    r.stencilTest = 0;
    r.blend = 0;
    r.polygonOffsetFill = 0;
    r.depthMask = 1;
    r.cullFace = 1;
    r.programPointSize = 0;
    r.lineWidth = 1.0f;
    r.attributes.resize(size_t(queryLimit(GL_MAX_VERTEX_ATTRIBS)));
    r.textures.resize(size_t(queryLimit(GL_MAX_TEXTURE_IMAGE_UNITS)));
    return r;
}

}  // namespace

GLPipelineState::GLPipelineState(LeaveAsIs) : name("gl") {}

GLPipelineState::GLPipelineState() : GLPipelineState(defaultRecord()) {}

const GLPipelineState& GLPipelineState::defaultRecord() {
    // A function-local static is built on the first call only, so the GL queries run once, in
    // whichever context is current then.
    static const GLPipelineState record = buildDefaultRecord();
    return record;
}

GLPipelineState& GLPipelineState::vertexAttribArray(const ShaderAttribute& attribute, int size, GLenum type, int stride,
                                                    uint64_t offset) {
    int location = attribute.location();
    if (location < 0) return *this;
    // Float attributes of 5 or more components are split over size / 4 locations. For example,
    // size 16 at location 3 fills locations 3 to 6, each with 4 components, at offsets +0, +16,
    // +32 and +48, and all of them have group 3.
    if (size >= 5 && type == GL_FLOAT) {
        int n = size / 4;
        // This grows the vector so that the last split location, location + n - 1, is in range.
        if (size_t(location + n) >= attributes.size()) attributes.resize(size_t(location + n + 1));
        for (int i = 0; i < n; ++i) {
            VertexAttribState& slot = attributes[size_t(location + i)];
            slot.enabled = true;
            slot.group = location;
            slot.size = size / n;
            slot.type = GL_FLOAT;
            slot.stride = stride;
            slot.offset = offset + 16u * uint64_t(i);
            // Each slot takes the vertexBuffer set at this moment, so setVertexBuffer must come
            // first.
            slot.buffer = vertexBuffer;
        }
        return *this;
    }
    if (size_t(location) >= attributes.size()) attributes.resize(size_t(location + 1));
    VertexAttribState& slot = attributes[size_t(location)];
    slot.enabled = true;
    slot.group = location;
    slot.size = size;
    slot.type = type;
    slot.stride = stride;
    slot.offset = offset;
    slot.buffer = vertexBuffer;
    return *this;
}

GLPipelineState& GLPipelineState::vertexAttribDivisor(const ShaderAttribute& attribute, int divisor) {
    int location = attribute.location();
    if (location < 0) return *this;
    if (size_t(location) >= attributes.size()) {
        logError("vertexAttribDivisor must be called after vertexAttribArray!");
        return *this;
    }
    // The loop walks forward only while slots share the group, so for a matrix attribute it stops
    // at the next attribute's own location.
    int group = attributes[size_t(location)].group;
    for (size_t i = size_t(location); i < attributes.size() && attributes[i].group == group; ++i)
        attributes[i].divisor = divisor;
    return *this;
}

GLPipelineState& GLPipelineState::setTexture(const RefPtr<Texture>& texture, GLenum unit) {
    return setTexture(texture->target, texture->glName(), unit);
}

GLPipelineState& GLPipelineState::setTexture(GLenum target, GLuint texture, GLenum unit) {
    // A record with no slots, such as a LeaveAsIs one, is given the context's full unit count
    // first.
    if (textures.empty()) textures.resize(size_t(queryLimit(GL_MAX_TEXTURE_IMAGE_UNITS)));
    // The subtraction is unsigned, so a unit below GL_TEXTURE0 wraps around; it is caught by the
    // explicit comparison.
    GLuint slot = unit - GL_TEXTURE0;
    if (unit < GL_TEXTURE0 || slot >= textures.size()) {
        logError("GLPipelineState %s: texture unit 0x%x is outside its %u texture slots, ignored", name.c_str(), unit,
                 unsigned(textures.size()));
        return *this;
    }
    textures[slot].target = target;
    textures[slot].texture = texture;
    return *this;
}
