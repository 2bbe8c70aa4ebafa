#pragma once
// The one object through which every renderer talks to OpenGL: it remembers
// what it has bound so that redundant GL calls are skipped, applies whole
// pipeline-state records, counts draw calls and primitives and reports what
// the host's GL can do. GLStateImpl is its implementation.
#include "RefPtr"
#include "String"
#include "gl/GLCapabilities.h"
#include "gl/GLDefs.h"
#include "gl/GLObjectCache.h"

class GLPipelineState;
class ShaderProgram;
class System;
class Texture;

class GLContext : public GLObjectCache {
public:
    ~GLContext() override {}

    // Shader programs and textures by name, shared by every requester and
    // filed under the package current at the request. A program that does
    // not build comes back empty; a texture is always usable (the
    // checkerboard when its file cannot be loaded).
    // From a base name: the stage files are the name with ".vert", ".frag",
    // ".tcs", ".tes" and ".ges" in the shader folder, as they exist.
    virtual RefPtr<ShaderProgram> getProgram(System* system, const String& name) = 0;
    // From a vertex and a fragment file (a base name when fragment is
    // empty); extra only tells otherwise equal programs apart.
    virtual RefPtr<ShaderProgram> getProgram(System* system, const String& vertex, const String& fragment,
                                             const String& extra) = 0;
    virtual RefPtr<ShaderProgram> getProgram(System* system, const String& vertex, const String& control,
                                             const String& evaluation, const String& fragment, const String& extra) = 0;
    virtual RefPtr<ShaderProgram> getProgram(System* system, const String& vertex, const String& control,
                                             const String& evaluation, const String& geometry, const String& fragment,
                                             const String& extra) = 0;
    // flags are TextureFlags; an empty package files the texture under the
    // current one.
    virtual RefPtr<Texture> loadTexture(System* system, const String& name, uint32_t flags, const String& package) = 0;
    virtual RefPtr<Texture> findTexture(const String& key) = 0;
    // Files texture under key; the references take over its ownership.
    virtual RefPtr<Texture> addTexture(const String& key, Texture* texture) = 0;
    // Frees the GL textures loaded for the package (keeping their Texture
    // objects for a later load) and drops its programs from the cache.
    virtual void unloadPackage(const String& package) = 0;
    // Loads the package's unloaded textures again.
    virtual void reloadPackage(const String& package) = 0;
    virtual void releaseAll() = 0;

    // Binding records. Texture, program and active-unit records are kept
    // only for units GL_TEXTURE0 ... GL_TEXTURE0 + 31 and only while the
    // context has its object cache.
    virtual void setTextureBinding(GLenum target, GLenum unit, GLuint texture) = 0;
    virtual GLuint getTextureBinding(GLenum target, GLenum unit) const = 0;
    virtual void setCurrentProgram(GLuint program) = 0;
    virtual GLuint getCurrentProgram() const = 0;
    virtual GLenum getActiveTexture() const = 0;
    virtual void setActiveTexture(GLenum unit) = 0;
    // Drops a deleted texture from the binding records.
    virtual void forgetTexture(GLuint texture) = 0;
    // Drop a deleted buffer or vertex-array object from the binding records,
    // as GL unbinds it, so that a later object GL gives the same name is
    // bound for real instead of being taken for the one already bound.
    virtual void forgetBuffer(GLuint buffer) = 0;
    virtual void forgetVertexArray(GLuint vertexArray) = 0;

    // Buffer bindings: bind* issues glBindBuffer unless the record already
    // names the buffer; set* only records.
    virtual void bindIndexBuffer(GLuint buffer) = 0;
    virtual void setIndexBufferBinding(GLuint buffer) = 0;
    virtual GLuint getIndexBufferBinding() const = 0;
    virtual void bindVertexBuffer(GLuint buffer) = 0;
    virtual void setVertexBufferBinding(GLuint buffer) = 0;
    virtual GLuint getVertexBufferBinding() const = 0;

    // Vertex-array objects bound through the context.
    virtual GLuint getCurrentVAO() const = 0;
    virtual GLuint getDefaultVAO() const = 0;
    virtual void bindDefaultVAO() = 0;
    virtual void bindVAO(GLuint vertexArray) = 0;
    // Binds the object for a draw unless GL has it bound already (then a
    // deferred return to the default object is dropped).
    virtual void useVAO(GLuint vertexArray) = 0;

    // Brings GL into the given state with only the calls that change
    // something.
    virtual void applyState(const GLPipelineState& state) = 0;

    // Draw statistics and the frame's command log.
    virtual bool isLogging() const = 0;
    virtual void countDraw(GLenum mode, int count, const char* name) = 0;
    virtual void log(const String& line) = 0;
    // The same line formatted straight into the log's storage.
    virtual void logFormat(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual int primitiveCount() const = 0;
    virtual int drawCallCount() const = 0;

    // The capability record; both getters return the same record.
    virtual const GLCapabilities& getCapabilities() const = 0;
    virtual const GLCapabilities& capabilities() const = 0;
    virtual void advanceCounter() = 0;
};
