#pragma once
// GraphicsEngine: keeps track of the drawable objects of one world (the
// running level, or the user interface). It owns none of them: each object
// is filed by its GraphicsInfo into one draw list, per-frame objects
// register as Animatable or RenderCallback, and the engine finds objects by
// name for everybody else. It also holds what the objects of a world share:
// the mesh cache, the variable registry of the scene documents, the file bit
// of the scene file being loaded and the deferred-shading engine while one
// is active.
//
// Each frame: renderGraphics with pass 0 (PreRender), 1 (Render) and 2
// (Post), then animate.
#include <cstdint>

#include "HashMap"
#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vector"
#include "core/Variable.h"
#include "gl/GLBufferUploader.h"
#include "graphics/MeshData.h"
#include "system/Profiler.h"

class System;
class GLContext;
class GraphicsBase;
class Animatable;
class RenderInfo;
class DeferredEngine;
class FxBuffer;
class MeshGraphics;
class Texture;

// The blob made for one glowing object: whether its texture was made, and
// the half-width of the quad it is drawn on.
struct BlobEntry {
    RefPtr<Texture> texture;
    float size = 0.0f;
};

class GraphicsEngine : public RenderCallbackHost {
public:
    typedef Vector<GraphicsBase*, 10> ObjectList;

    // Indices of the System's timing records the engine times with.
    enum ProfileSlot { kAnimate = 0, kPreRender, kClear, kObjects, kPost, kFrame, kProfileSlotCount };
    static const int kProfileCounters[kProfileSlotCount];

    static const int32_t kNoFileBit = 0x100000;

    // context may be null: the engine then issues no GL calls.
    GraphicsEngine(System* system, GLContext* context, const String& name);
    // Takes every filed object out of its list; destroys none of them.
    ~GraphicsEngine();
    GraphicsEngine(const GraphicsEngine&) = delete;
    GraphicsEngine& operator=(const GraphicsEngine&) = delete;

    // Files the object by its descriptor (read now, never again).
    void addGraphics(GraphicsBase* object);
    // Takes one occurrence of the object out of every list it is in, the
    // mirror-plane slot, the reflector blobs and the pre-render meshes
    // included, so that nothing keeps a pointer to it.
    void removeGraphics(GraphicsBase* object);
    // The first filed object of that name; null for an empty or unknown
    // name. Z-writers and pre-render meshes are not searched.
    GraphicsBase* findGraphics(const String& name);
    void addPreRenderMesh(MeshGraphics* mesh);

    // Releasing the returned token unregisters the callback.
    RegTokenRet addRenderCallback(RenderCallback* callback) override;
    void removeRenderCallback(RenderCallback* callback);
    RegTokenRet addAnimatable(Animatable* animatable);
    void removeAnimatable(Animatable* animatable);

    // resizeCallback of every render callback; info already holds the new
    // screen size.
    void notifyResize(RenderInfo& info);
    // Whether the Render pass clears, and to which colour.
    void setClearColor(bool clear, float red, float green, float blue, float alpha);
    void setDeferredEngine(DeferredEngine* engine) { deferredEngine = engine; }
    void clearDeferredEngine() { deferredEngine = nullptr; }

    GLContext* glContext() const { return mGlContext; }
    GLBufferUploader* pendingBuffers() { return &uploader; }
    // The registry of live variables handed to this world's document
    // readers.
    VariableRegistry* variables() { return &mVariables; }
    // An attached accessor on the binding (object, element, attribute) of
    // registry, or an empty reference when nothing is bound there.
    static RefPtr<VariableAccessor> getVariableAccessor(VariableRegistry* registry, const String& objectName,
                                                        const String& elementName, const String& attributeName);
    // The same over this engine's own registry.
    RefPtr<VariableAccessor> getVariableAccessor(const String& objectName, const String& elementName,
                                                 const String& attributeName) {
        return getVariableAccessor(&mVariables, objectName, elementName, attributeName);
    }

    // The cached geometry for key; an absent key gets an empty entry.
    RefPtr<MeshData> getCachedMesh(const String& key);
    void setCachedMesh(const String& key, const RefPtr<MeshData>& mesh);

    // Advances every animatable by dt seconds.
    void animate(float dt);
    // Runs pass 0 (PreRender), 1 (Render) or 2 (Post); other values do
    // nothing.
    void renderGraphics(int pass, RenderInfo& info);
    // Draws the blobs under glowing objects (switched off on this system's
    // GL context). Also called by the cube-map renderer for its faces.
    void renderReflectorBlobs(RenderInfo& info);

    // The blob buffer: 128 pixels, blurred by a tent reaching 128 texels to
    // each side whose weights add up to 1 in each pass.
    static constexpr int kBlobBufferSize = 128;
    static constexpr int kBlobKernel = 128;
    static float blobBlurFactor();

    bool clearEnabled;
    float clearColor[4];
    String name;
    System* system;
    GLContext* mGlContext;
    GraphicsBase* mirrorPlane;
    ObjectList dynamicReflectors;
    ObjectList mirrored;
    ObjectList lights;
    Vector<MeshGraphics*, 10> preRenderMeshes;
    ObjectList zWriters;
    ObjectList opaque;
    ObjectList last;
    ObjectList graphics;
    ObjectList screen;
    Vector<RenderCallback*, 10> renderCallbacks;
    ObjectList reflectorBlobs;
    ObjectList afterEffects;
    ObjectList uiOverlays;
    DeferredEngine* deferredEngine;
    // Off-screen buffer of the reflector blobs, made on first need, and the
    // blob made for each glowing object, by name.
    RefPtr<FxBuffer> blobBuffer;
    HashMap<String, BlobEntry> blobTextures;
    Vector<Animatable*, 10> animatables;
    HashMap<String, RefPtr<MeshData>> meshCache;
    // Set by the scene loader around each object's initialisation; objects
    // copy it when they activate.
    int32_t currentFileBit;
    // Shared GL vertex and index blocks of the meshes loaded into this
    // world; the scene loader flushes it after each document.
    GLBufferUploader uploader{2000000};
    ProfileTimer* profileSlots[kProfileSlotCount];

private:
    void insertByDepth(ObjectList& list, GraphicsBase* object);
    void insertOpaque(GraphicsBase* object);
    void renderList(ObjectList& list, const char* errorFormat, RenderInfo& info);
    void runCallbacks(int pass, RenderInfo& info);
    void preRender(RenderInfo& info);
    void renderObjects(RenderInfo& info);
    void post(RenderInfo& info);
    // GL setup of the constructor.
    void initGL();
    void clearScreen();
    // The feature switches of the GL context: mesh preparation, the
    // reflector blobs and the mirrored objects.
    bool meshPreparationEnabled() const;
    bool blobsEnabled() const;
    bool mirroredEnabled() const;
    void prepareMeshes();
    void bakeReflectorBlobs();
    // One glGetError after a draw; logs format with the object's name.
    void checkGLError(const char* format, GraphicsBase* object);

    VariableRegistry mVariables;
    // Timing records used when the engine has no System.
    ProfileTimer ownTimers[kProfileSlotCount];
};
