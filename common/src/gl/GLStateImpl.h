#pragma once
// The GL context of the run. Construction (with the host's GL context
// current and the GL entry table loaded) reads the versions, extensions and
// limits; afterwards the object keeps the binding records, the last applied
// pipeline state and the frame's draw statistics and command log.
#include "HashMap"
#include "String"
#include "Vector"
#include "gl/GLCapabilities.h"
#include "gl/GLContext.h"
#include "gl/GLPipelineState.h"
#include "gl/GLVertexArray.h"

class GraphicsCache;

class GLStateImpl : public GLContext {
public:
    // Texture units whose bindings are recorded.
    static const int RecordedTextureUnits = 32;
    // The element-array record after a vertex-array object was bound: the
    // object carries its own binding, which the context does not know.
    static const GLuint UnknownBinding = ~0u;

    explicit GLStateImpl(bool withCache);
    ~GLStateImpl() override;
    GLStateImpl(const GLStateImpl&) = delete;
    GLStateImpl& operator=(const GLStateImpl&) = delete;

    // The shader and texture folders, kept equal in the object cache.
    void setShaderPath(const String& path);
    void setTexturePath(const String& path);
    const String& getShaderPath() const { return shaderPath; }
    const String& getTexturePath() const { return texturePath; }
    GraphicsCache* getCache() const { return cache; }

    RefPtr<ShaderProgram> getProgram(System* system, const String& name) override;
    RefPtr<ShaderProgram> getProgram(System* system, const String& vertex, const String& fragment,
                                     const String& extra) override;
    RefPtr<ShaderProgram> getProgram(System* system, const String& vertex, const String& control,
                                     const String& evaluation, const String& fragment, const String& extra) override;
    RefPtr<ShaderProgram> getProgram(System* system, const String& vertex, const String& control,
                                     const String& evaluation, const String& geometry, const String& fragment,
                                     const String& extra) override;
    RefPtr<Texture> loadTexture(System* system, const String& name, uint32_t flags, const String& package) override;
    RefPtr<Texture> findTexture(const String& key) override;
    RefPtr<Texture> addTexture(const String& key, Texture* texture) override;
    void unloadPackage(const String& package) override;
    void reloadPackage(const String& package) override;
    void releaseAll() override {}

    void setTextureBinding(GLenum target, GLenum unit, GLuint texture) override;
    GLuint getTextureBinding(GLenum target, GLenum unit) const override;
    void setCurrentProgram(GLuint program) override;
    GLuint getCurrentProgram() const override { return currentProgram; }
    GLenum getActiveTexture() const override { return activeTextureUnit; }
    void setActiveTexture(GLenum unit) override;
    void forgetTexture(GLuint texture) override;
    void forgetBuffer(GLuint buffer) override;
    void forgetVertexArray(GLuint vertexArray) override;
    // forgetBuffer on every live context: a shared buffer handle is deleted
    // by whichever holder lets go last, with no context at hand.
    static void forgetBufferInLiveContexts(GLuint buffer);

    void bindIndexBuffer(GLuint buffer) override;
    void setIndexBufferBinding(GLuint buffer) override { elementArrayBufferBinding = buffer; }
    GLuint getIndexBufferBinding() const override { return elementArrayBufferBinding; }
    void bindVertexBuffer(GLuint buffer) override;
    void setVertexBufferBinding(GLuint buffer) override { arrayBufferBinding = buffer; }
    GLuint getVertexBufferBinding() const override { return arrayBufferBinding; }

    // The object the context considers bound: the default one once a draw
    // has returned to it, also while that bind is still deferred.
    GLuint getCurrentVAO() const override { return defaultPending ? defaultVertexArray.vao : current.vertexArray; }
    GLuint getDefaultVAO() const override { return defaultVertexArray.vao; }
    // Returns to the default object. The bind is deferred until something
    // depends on the default object (an element-array bind, a draw state
    // without an object of its own, the end of the frame): a next draw that
    // binds its own object needs no bind in between.
    void bindDefaultVAO() override;
    void bindVAO(GLuint vertexArray) override;
    void useVAO(GLuint vertexArray) override;
    // The object GL has bound now (differs from getCurrentVAO while the
    // return to the default object is deferred).
    GLuint boundVAO() const { return current.vertexArray; }
    // Issues a deferred return to the default object.
    void settleVertexArray();

    void applyState(const GLPipelineState& state) override;

    bool isLogging() const override { return logging; }
    void countDraw(GLenum mode, int count, const char* name) override;
    void log(const String& line) override;
    void logFormat(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    int primitiveCount() const override { return pendingPrimitives + loggedPrimitives; }
    int drawCallCount() const override { return pendingDrawCalls + loggedDrawCalls; }

    const GLCapabilities& getCapabilities() const override { return caps; }
    const GLCapabilities& capabilities() const override { return caps; }
    void advanceCounter() override { ++caps.counter; }

    // Starts a frame: logging off, the command log and this frame's folded
    // counts cleared. Draws counted after the last log line of the previous
    // frame stay pending and count in the new frame.
    void resetFrameStatistics();
    void enableLog() { logging = true; }
    const Vector<String>& getCommandLog() const { return commandLog; }
    // The state last applied.
    const GLPipelineState& currentState() const { return current; }

    // Per-name draw statistics, shared by every context; filled only while
    // the matching switch is on.
    void setCountDrawsPerName(bool on) { countDrawsPerName = on; }
    void setCountPrimitivesPerName(bool on) { countPrimitivesPerName = on; }
    static HashMap<String, int>& drawsPerName();
    static HashMap<String, int>& primitivesPerName();

private:
    GraphicsCache* cache = nullptr;
    GLPipelineState current{GLPipelineState::LeaveAsIs()};
    String shaderPath;
    String texturePath;
    GLenum activeTextureUnit = GLenum(-1);
    GLuint currentProgram = 0;
    GLuint textureBindings[RecordedTextureUnits][3] = {};
    GLuint arrayBufferBinding = 0;
    GLuint elementArrayBufferBinding = 0;
    bool logging = false;
    int pendingDrawCalls = 0;
    int pendingPrimitives = 0;
    int pendingIndices = 0;
    int loggedDrawCalls = 0;
    int loggedPrimitives = 0;
    int loggedIndices = 0;
    Vector<String> commandLog;
    // A slot for one more line (after the pending draws' line, if any).
    String& nextLogLine();
    GLCapabilities caps;
    GLVertexArray defaultVertexArray;
    // A return to the default vertex-array object not issued yet.
    bool defaultPending = false;
    bool countDrawsPerName = false;
    bool countPrimitivesPerName = false;

    // The live contexts, linked through nextLive in the order made.
    GLStateImpl* nextLive = nullptr;

    void applyAttributes(const GLPipelineState& s, GLuint target);
    void applyTextures(const GLPipelineState& s);
};
