/*
 * Keeps a record of the GL state each context has applied and issues only the calls that change
 * it. It tracks the current pipeline record, the array and element-array buffer bindings, the
 * textures bound per unit and target, and the active unit and program. applyState goes through the
 * switches, blend, mask and stencil state first, then the vertex-array object, then the attributes
 * and textures. Contexts are chained in a list so that a buffer deletion can be forgotten by all
 * of them. The return to the default vertex-array object is deferred by bindDefaultVAO. It happens
 * in bindIndexBuffer, forgetVertexArray or resetFrameStatistics, and is dropped by applyState or
 * by useVAO of the bound object. Draw counts gather in pending totals that are written as a
 * summary line before the next log line.
 */
#include "gl/GLStateImpl.h"

#include <cstdint>
#include <new>

#include "core/Log.h"
#include "gl/GLFunctions.h"
#include "gl/GraphicsCache.h"

namespace {

// Column of the texture binding records for a target.
int targetColumn(GLenum target) {
    // Every target other than 2D and cube map shares the third column, which applyTextures uses
    // for GL_TEXTURE_3D.
    if (target == GL_TEXTURE_2D) return 0;
    if (target == GL_TEXTURE_CUBE_MAP) return 1;
    return 2;
}

// The recorded unit index of GL_TEXTURE0 + i, or -1 outside the records.
int unitIndex(GLenum unit) {
    GLuint i = unit - GL_TEXTURE0;
    return unit >= GL_TEXTURE0 && i < GLuint(GLStateImpl::RecordedTextureUnits) ? int(i) : -1;
}

void enableSwitch(GLenum cap, bool on) {
    if (on)
        gl.Enable(cap);
    else
        gl.Disable(cap);
}

// Brings an enable switch to the requested value: -1 leaves it as it is.
void applySwitch(int wanted, int& applied, GLenum cap) {
    // For example, the context's first record holds -1, so a wanted 1 issues glEnable and stores
    // 1. After that, a second wanted 1 issues nothing.
    if (wanted < 0 || wanted == applied) return;
    enableSwitch(cap, wanted != 0);
    applied = wanted;
}

// The head of the list of live contexts (main thread only).
GLStateImpl* liveContexts = nullptr;

// These tallies are shared by every context and emptied by resetFrameStatistics.
HashMap<String, int> drawsPerNameMap(17);
HashMap<String, int> primitivesPerNameMap(17);

}  // namespace

HashMap<String, int>& GLStateImpl::drawsPerName() { return drawsPerNameMap; }
HashMap<String, int>& GLStateImpl::primitivesPerName() { return primitivesPerNameMap; }

// New contexts go in at the head of the live list. The active unit starts as GLenum(-1), which
// equals no GL_TEXTURE0 + i unit.
GLStateImpl::GLStateImpl(bool withCache) {
    nextLive = liveContexts;
    liveContexts = this;
    caps.detect();
    activeTextureUnit = GLenum(-1);
    currentProgram = 0;
    // If the allocation fails, the context runs on without a cache. The setters below then record
    // no bindings, program or active unit.
    if (withCache) {
        cache = new (std::nothrow) GraphicsCache(this);
        if (!cache) logError("GLStateImpl: no memory for the object cache");
    }
    // In a core profile a vertex-array object must be bound to draw. The default object is
    // generated once when vertex-array objects are supported, then bound and recorded.
    if (caps.coreProfile) {
        defaultVertexArray.context = this;
        if (defaultVertexArray.vao == 0 && caps.vertexArrayObjects) caps.genVertexArrays(1, &defaultVertexArray.vao);
        if (caps.vertexArrayObjects) caps.bindVertexArray(defaultVertexArray.vao);
        current.vertexArray = defaultVertexArray.vao;
    } else {
        current.vertexArray = 0;
    }
}

GLStateImpl::~GLStateImpl() {
    delete cache;
    cache = nullptr;
    // Deleted here, while the capability record it consults is whole.
    if (defaultVertexArray.vao != 0 && defaultVertexArray.context) defaultVertexArray.release(this);
    defaultVertexArray.context = nullptr;
    // Walking the link pointers removes the head and an inner node the same way, and does nothing
    // if this context is not on the list.
    for (GLStateImpl** link = &liveContexts; *link; link = &(*link)->nextLive) {
        if (*link != this) continue;
        *link = nextLive;
        break;
    }
}

void GLStateImpl::setShaderPath(const String& path) {
    shaderPath = path;
    if (cache) cache->shaderPath = path;
}

void GLStateImpl::setTexturePath(const String& path) {
    texturePath = path;
    if (cache) cache->texturePath = path;
}

// Nothing is recorded without a cache or for a unit beyond RecordedTextureUnits.
void GLStateImpl::setTextureBinding(GLenum target, GLenum unit, GLuint texture) {
    int i = unitIndex(unit);
    if (!cache || i < 0) return;
    textureBindings[i][targetColumn(target)] = texture;
}

GLuint GLStateImpl::getTextureBinding(GLenum target, GLenum unit) const {
    int i = unitIndex(unit);
    // A unit outside the records reads as empty.
    return i < 0 ? 0 : textureBindings[i][targetColumn(target)];
}

void GLStateImpl::setCurrentProgram(GLuint program) {
    if (cache) currentProgram = program;
}

void GLStateImpl::setActiveTexture(GLenum unit) {
    if (cache) activeTextureUnit = unit;
}

void GLStateImpl::forgetTexture(GLuint texture) {
    for (auto& unit : textureBindings)
        for (GLuint& bound : unit)
            if (bound == texture) bound = 0;
    // The applied texture slots too: a slot naming the deleted texture would
    // let a new texture of that name pass as already bound.
    for (GLTextureUnitBinding& slot : current.textures)
        if (slot.texture == texture) slot.texture = 0;
}

void GLStateImpl::forgetBuffer(GLuint buffer) {
    // Name 0 is never deleted, so there is nothing to forget.
    if (buffer == 0) return;
    if (arrayBufferBinding == buffer) arrayBufferBinding = 0;
    if (elementArrayBufferBinding == buffer) elementArrayBufferBinding = 0;
    if (current.vertexBuffer == buffer) current.vertexBuffer = 0;
    if (current.indexBuffer == buffer) current.indexBuffer = 0;
    // GL detaches the buffer from the bound vertex-array object's attributes
    // (any other object keeps the old storage); a slot that no longer names
    // it has its pointer set again by the next draw that uses the slot.
    for (VertexAttribState& slot : current.attributes)
        if (slot.buffer == buffer) slot.buffer = 0;
}

void GLStateImpl::forgetBufferInLiveContexts(GLuint buffer) {
    // Every context on the list drops the name, so no context takes a later buffer with the same
    // name as already bound.
    for (GLStateImpl* c = liveContexts; c; c = c->nextLive) c->forgetBuffer(buffer);
}

void GLStateImpl::forgetVertexArray(GLuint vertexArray) {
    // Deleting an object that is not bound leaves GL's bindings, and so these records, unchanged.
    if (vertexArray == 0 || current.vertexArray != vertexArray) return;
    if (defaultPending) {
        // The deferred return happens now, before GL would fall back to 0.
        settleVertexArray();
        return;
    }
    // Deleting the bound object makes GL fall back to object 0, whose
    // element-array binding the records do not know.
    current.vertexArray = 0;
    elementArrayBufferBinding = UnknownBinding;
}

void GLStateImpl::bindIndexBuffer(GLuint buffer) {
    // The element-array binding belongs to the bound object: never change
    // the one of a draw's object that is only still bound.
    settleVertexArray();
    // After a vertex-array change the record holds UnknownBinding, so this comparison fails and
    // the bind goes out.
    if (buffer == elementArrayBufferBinding) return;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    elementArrayBufferBinding = buffer;
}

void GLStateImpl::bindVertexBuffer(GLuint buffer) {
    // The array-buffer binding is context state rather than vertex-array state, so no settle is
    // needed first.
    if (buffer == arrayBufferBinding) return;
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    arrayBufferBinding = buffer;
}

void GLStateImpl::bindDefaultVAO() {
    if (!caps.vertexArrayObjects) return;
    // No GL call is made here. This only marks the return as pending when another object is bound;
    // the bind happens in settleVertexArray.
    defaultPending = current.vertexArray != defaultVertexArray.vao;
}

void GLStateImpl::settleVertexArray() {
    if (!defaultPending) return;
    defaultPending = false;
    bindVAO(defaultVertexArray.vao);
}

void GLStateImpl::useVAO(GLuint vertexArray) {
    if (!caps.vertexArrayObjects) return;
    // If the wanted object is already bound, no call is made, and any pending return to the
    // default is cancelled.
    if (current.vertexArray == vertexArray) {
        defaultPending = false;
        return;
    }
    bindVAO(vertexArray);
}

void GLStateImpl::bindVAO(GLuint vertexArray) {
    // The pending flag is cleared even without vertex-array support, so a later settle does not
    // run again.
    defaultPending = false;
    if (!caps.vertexArrayObjects) return;
    caps.bindVertexArray(vertexArray);
    current.vertexArray = vertexArray;
    // The element-array binding belongs to the vertex-array object: the
    // record no longer describes GL, so the next index bind must be issued.
    elementArrayBufferBinding = UnknownBinding;
}

void GLStateImpl::applyState(const GLPipelineState& s) {
    GLPipelineState& c = current;

    applySwitch(s.depthTest, c.depthTest, GL_DEPTH_TEST);
    applySwitch(s.stencilTest, c.stencilTest, GL_STENCIL_TEST);
    applySwitch(s.blend, c.blend, GL_BLEND);
    applySwitch(s.polygonOffsetFill, c.polygonOffsetFill, GL_POLYGON_OFFSET_FILL);
    applySwitch(s.cullFace, c.cullFace, GL_CULL_FACE);

    // A front face of -1 leaves GL as it is. The depth function below has no such value and is
    // always compared.
    if (s.frontFace >= 0 && s.frontFace != c.frontFace) {
        gl.FrontFace(GLenum(s.frontFace));
        c.frontFace = s.frontFace;
    }
    if (s.depthMask >= 0 && s.depthMask != c.depthMask) {
        gl.DepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
        c.depthMask = s.depthMask;
    }

    if (s.depthFunc != c.depthFunc) {
        gl.DepthFunc(s.depthFunc);
        c.depthFunc = s.depthFunc;
    }
    // Line width has no leave-as-is check. A default record's 1.0 differs from the first record's
    // -1.0, so the first apply issues glLineWidth(1).
    if (!(s.lineWidth == c.lineWidth)) {
        gl.LineWidth(s.lineWidth);
        c.lineWidth = s.lineWidth;
    }

    // Program point size is switched on at the first change and never off.
    if (s.programPointSize != c.programPointSize) {
        // Outside desktop GL no call is made, but the record still changes so the check does not
        // fire again.
        if (caps.desktopGL) {
            if (caps.majorVersion <= 2) gl.Enable(GL_POINT_SPRITE);
            gl.Enable(GL_PROGRAM_POINT_SIZE);
        }
        c.programPointSize = s.programPointSize;
    }

    // A factor of 0 stands for the factor applied before.
    if (s.blendSrc != 0 && s.blendSrc != c.blendSrc) {
        GLenum dst = s.blendDst != 0 ? s.blendDst : c.blendDst;
        gl.BlendFunc(s.blendSrc, dst);
        c.blendSrc = s.blendSrc;
        c.blendDst = dst;
    } else if (s.blendDst != 0 && s.blendDst != c.blendDst) {
        GLenum src = s.blendSrc != 0 ? s.blendSrc : c.blendSrc;
        gl.BlendFunc(src, s.blendDst);
        c.blendSrc = src;
        c.blendDst = s.blendDst;
    }

    if (s.colorMask[0] != c.colorMask[0] || s.colorMask[1] != c.colorMask[1] || s.colorMask[2] != c.colorMask[2] ||
        s.colorMask[3] != c.colorMask[3]) {
        gl.ColorMask(s.colorMask[0], s.colorMask[1], s.colorMask[2], s.colorMask[3]);
        for (int i = 0; i < 4; ++i) c.colorMask[i] = s.colorMask[i];
    }
    bool colorDiffers = false;
    for (int i = 0; i < 4; ++i)
        if (!(s.blendColor[i] == c.blendColor[i])) colorDiffers = true;
    if (colorDiffers) {
        gl.BlendColor(s.blendColor[0], s.blendColor[1], s.blendColor[2], s.blendColor[3]);
        for (int i = 0; i < 4; ++i) c.blendColor[i] = s.blendColor[i];
    }

    // Function, reference and value mask go in one GL call, so a change to any of the three sends
    // all three.
    if (s.stencilFunc != c.stencilFunc || s.stencilRef != c.stencilRef || s.stencilValueMask != c.stencilValueMask) {
        gl.StencilFunc(s.stencilFunc, s.stencilRef, s.stencilValueMask);
        c.stencilFunc = s.stencilFunc;
        c.stencilRef = s.stencilRef;
        c.stencilValueMask = s.stencilValueMask;
    }
    if (s.stencilFail != c.stencilFail || s.stencilDepthFail != c.stencilDepthFail ||
        s.stencilDepthPass != c.stencilDepthPass) {
        gl.StencilOp(s.stencilFail, s.stencilDepthFail, s.stencilDepthPass);
        c.stencilFail = s.stencilFail;
        c.stencilDepthFail = s.stencilDepthFail;
        c.stencilDepthPass = s.stencilDepthPass;
    }
    if (s.stencilWriteMask != c.stencilWriteMask) {
        gl.StencilMask(s.stencilWriteMask);
        c.stencilWriteMask = s.stencilWriteMask;
    }

    GLuint defaultName = defaultVertexArray.vao;
    // A record's vertex array 0 means the default object. That object is also 0 outside a core
    // profile.
    GLuint target = s.vertexArray != 0 ? s.vertexArray : defaultName;
    // A deferred return to the default object is dropped when this draw
    // binds its own.
    defaultPending = false;
    if (target != c.vertexArray) {
        bindVAO(target);
        c.vertexArray = target;
    }
    // A prepared vertex-array object holds its own buffers and attributes.
    if (target == defaultName || s.vertexArraySetup) applyAttributes(s, target);

    applyTextures(s);
}

void GLStateImpl::applyAttributes(const GLPipelineState& s, GLuint target) {
    GLPipelineState& c = current;
    // An object being set up gets both buffers bound without checking. GL_ELEMENT_ARRAY_BUFFER
    // binds into that object.
    if (s.vertexArraySetup) {
        c.vertexBuffer = s.vertexBuffer;
        c.indexBuffer = s.indexBuffer;
        gl.BindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
        setVertexBufferBinding(s.vertexBuffer);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
        setIndexBufferBinding(s.indexBuffer);
    } else {
        // The bind is skipped only when both the tracked binding and the applied record already
        // name this buffer.
        if (!(getVertexBufferBinding() == s.vertexBuffer && c.vertexBuffer == s.vertexBuffer)) {
            c.vertexBuffer = s.vertexBuffer;
            if (getVertexBufferBinding() != s.vertexBuffer) {
                gl.BindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
                setVertexBufferBinding(s.vertexBuffer);
            }
        }
        if (!(getIndexBufferBinding() == s.indexBuffer && c.indexBuffer == s.indexBuffer)) {
            c.indexBuffer = s.indexBuffer;
            if (getIndexBufferBinding() != s.indexBuffer) {
                gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
                setIndexBufferBinding(s.indexBuffer);
            }
        }
    }

    size_t n = s.attributes.size();
    // New slots start disabled, so the first draw that enables them issues the enable call.
    if (c.attributes.size() < n) {
        c.attributes.resize(n);
        for (VertexAttribState& slot : c.attributes) slot.enabled = false;
    }
    // The current record describes the default object. When another object is bound, every enable
    // and pointer call is issued, and the record is left untouched so it still describes the
    // default.
    bool other = target != defaultVertexArray.vao;
    for (size_t i = 0; i < n; ++i) {
        const VertexAttribState& a = s.attributes[i];
        VertexAttribState& ca = c.attributes[i];
        GLuint index = GLuint(i);
        bool enabledNow = false;
        if (s.vertexArraySetup || other || a.enabled != ca.enabled) {
            if (a.enabled) {
                gl.EnableVertexAttribArray(index);
                enabledNow = true;
            } else {
                gl.DisableVertexAttribArray(index);
                // Resetting the divisor keeps a disabled slot from staying instanced for a later
                // draw.
                if (ca.divisor > 0) gl.VertexAttribDivisor(index, 0);
            }
            if (!other) ca.enabled = a.enabled;
        }
        if (!a.enabled || a.size <= 0) continue;
        // A slot with its own buffer is bound to GL_ARRAY_BUFFER before its pointer call.
        // glVertexAttribPointer captures the buffer that is bound at that moment.
        if (a.buffer != 0 && a.buffer != getVertexBufferBinding()) {
            gl.BindBuffer(GL_ARRAY_BUFFER, a.buffer);
            setVertexBufferBinding(a.buffer);
        }
        if (enabledNow || other || a.differsFrom(ca)) {
            gl.VertexAttribPointer(index, a.size, a.type, a.normalized ? GL_TRUE : GL_FALSE, a.stride,
                                   reinterpret_cast<const void*>(uintptr_t(a.offset)));
            if (a.divisor >= 0) gl.VertexAttribDivisor(index, GLuint(a.divisor));
            if (!other) ca = a;
        }
    }
    // Slots beyond this record's count are disabled. For the default object this only affects
    // slots still enabled; another object has all of them disabled.
    for (size_t i = n; i < c.attributes.size(); ++i) {
        VertexAttribState& ca = c.attributes[i];
        if (!other && !ca.enabled) continue;
        gl.DisableVertexAttribArray(GLuint(i));
        if (ca.divisor > 0) gl.VertexAttribDivisor(GLuint(i), 0);
        ca.enabled = false;
    }
}

void GLStateImpl::applyTextures(const GLPipelineState& s) {
    GLPipelineState& c = current;
    size_t n = s.textures.size();
    // A record with no slots asks for nothing. No GL call is made, but the applied slots are
    // forgotten so the next textured draw binds again.
    if (n == 0) {
        for (GLTextureUnitBinding& slot : c.textures) slot.texture = 0;
        return;
    }
    if (c.textures.size() < n) c.textures.resize(n);
    static const GLenum targets[3] = {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D};
    for (size_t i = 0; i < n; ++i) {
        const GLTextureUnitBinding& t = s.textures[i];
        GLTextureUnitBinding& ct = c.textures[i];
        GLenum unit = GLenum(GL_TEXTURE0 + i);
        // Binding a texture also empties the other two targets on its unit. For example, unit 1
        // holding cube map 7 and asked for 2D texture 5 gets glBindTexture(GL_TEXTURE_2D, 5) and
        // glBindTexture(GL_TEXTURE_CUBE_MAP, 0).
        if (t.texture != 0) {
            if (t.target == ct.target && t.texture == ct.texture) continue;
            if (getActiveTexture() != unit) {
                gl.ActiveTexture(unit);
                setActiveTexture(unit);
            }
            for (GLenum T : targets) {
                if (T == t.target) {
                    if (getTextureBinding(T, unit) != t.texture) {
                        gl.BindTexture(T, t.texture);
                        setTextureBinding(T, unit, t.texture);
                    }
                } else if (getTextureBinding(T, unit) != 0) {
                    gl.BindTexture(T, 0);
                    setTextureBinding(T, unit, 0);
                }
            }
            if (isLogging()) logFormat(" glBindTexture([unit %d] %d)", int(i), int(t.texture));
            ct = t;
        } else {
            // An empty unit is only touched when one of its three target records still names a
            // texture.
            bool anyBound = false;
            for (GLenum T : targets)
                if (getTextureBinding(T, unit) != 0) anyBound = true;
            if (!anyBound) continue;
            if (getActiveTexture() != unit) setActiveTexture(unit);
            gl.ActiveTexture(unit);
            for (GLenum T : targets) {
                if (getTextureBinding(T, unit) != 0) {
                    gl.BindTexture(T, 0);
                    setTextureBinding(T, unit, 0);
                }
            }
            ct.target = GL_TEXTURE_2D;
            ct.texture = 0;
        }
    }
}

void GLStateImpl::countDraw(GLenum mode, int count, const char* name) {
    pendingIndices += count;
    int primitives = count;
    // For example, 10 indices count as 8 primitives in a triangle strip and 3 in a triangle list,
    // and as 10 in any other mode.
    if (mode == GL_TRIANGLE_STRIP)
        primitives = count - 2 < 0 ? 0 : count - 2;
    else if (mode == GL_TRIANGLES)
        primitives = count / 3;
    pendingPrimitives += primitives;
    // Indices and primitives are counted even while not logging; draw calls and the per-name
    // tallies are counted only while logging.
    if (!logging) return;
    pendingDrawCalls += 1;
    if (!countDrawsPerName && !countPrimitivesPerName) return;
    // Draws with a null or empty name are tallied under "N/A".
    String key(name && *name ? name : "N/A");
    if (countDrawsPerName) drawsPerNameMap[key] += 1;
    if (countPrimitivesPerName) primitivesPerNameMap[key] += primitives;
}

String& GLStateImpl::nextLogLine() {
    // The lines of earlier frames stay in the slots past the end: the new
    // line is written over one of them, into its buffer.
    if (pendingDrawCalls > 0 || pendingPrimitives > 0 || pendingIndices > 0) {
        commandLog.resize(commandLog.size() + 1);
        commandLog.last().assignFormat("  draw [calls %d] [prims %d] [indices %d]", pendingDrawCalls, pendingPrimitives,
                                       pendingIndices);
        loggedDrawCalls += pendingDrawCalls;
        loggedPrimitives += pendingPrimitives;
        loggedIndices += pendingIndices;
        pendingDrawCalls = 0;
        pendingPrimitives = 0;
        pendingIndices = 0;
    }
    commandLog.resize(commandLog.size() + 1);
    return commandLog.last();
}

void GLStateImpl::log(const String& line) {
    // While not logging, no line is taken, so the pending counts stay unwritten.
    if (logging) nextLogLine() = line;
}

void GLStateImpl::logFormat(const char* format, ...) {
    if (!logging) return;
    va_list args;
    va_start(args, format);
    // The format arguments are written straight into the buffer of the taken line.
    nextLogLine().assignVformat(format, args);
    va_end(args);
}

void GLStateImpl::resetFrameStatistics() {
    // A frame ends with the default object bound, as every draw left it.
    settleVertexArray();
    logging = false;
    // Emptied with its slots kept for the next frame's lines.
    commandLog.resize(0);
    loggedDrawCalls = 0;
    loggedPrimitives = 0;
    loggedIndices = 0;
    // The per-name tallies are emptied along with the frame's log and totals.
    drawsPerNameMap.clear();
    primitivesPerNameMap.clear();
}
