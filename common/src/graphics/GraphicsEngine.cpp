/*
 * Files drawable objects into draw lists by their GraphicsInfo, keeps the registries of render
 * callbacks and animatables, and runs each frame in three passes through renderGraphics.
 * addGraphics puts each object into one list, chosen by the first flag that matches. The screen
 * list and the transparent list are kept in z order, and the opaque list in shader, material and z
 * order, by binary insertion. removeGraphics strips an object from every list. Pass 0 starts the
 * frame timer and pass 2 stops it, so the passes must run in the order 0, 1, 2 for that timer to
 * pair up.
 */
#include "graphics/GraphicsEngine.h"

#include <cstring>

#include "Logic/RenderCallback.h"
#include "Vec3f"
#include "core/Log.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/Texture.h"
#include "graphics/Animatable.h"
#include "graphics/DeferredEngine.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsBase.h"
#include "graphics/LiveListWalk.h"
#include "graphics/MeshData.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"
#include "system/System.h"

// The order must match ProfileSlot, because slot i is timed with entry i of this table.
const int GraphicsEngine::kProfileCounters[kProfileSlotCount] = {kProfileAnimate, kProfilePreRender, kProfileClear,
                                                                 kProfileObjects, kProfilePost,      kProfileFrame};

namespace {

// An object without a position counts as z 0 in every depth comparison.
float depthOf(GraphicsBase* object) {
    const Vec3f* p = object->getPosition();
    return p ? p->z : 0.0f;
}

// Order of two objects in the opaque list: shader name, material name, z.
int compareOpaque(GraphicsBase* a, GraphicsBase* b) {
    GraphicsInfo* ia = a->getInfo();
    GraphicsInfo* ib = b->getInfo();
    int c = std::strcmp(ia->shaderName.c_str(), ib->shaderName.c_str());
    if (c == 0) c = std::strcmp(ia->materialName.c_str(), ib->materialName.c_str());
    if (c != 0) return c < 0 ? -1 : 1;
    float za = depthOf(a);
    float zb = depthOf(b);
    if (za > zb) return 1;
    if (za < zb) return -1;
    return 0;
}

int compareDepth(GraphicsBase* a, GraphicsBase* b) {
    float za = depthOf(a);
    float zb = depthOf(b);
    if (za > zb) return 1;
    if (za < zb) return -1;
    return 0;
}

// Binary search for the place of object; an object equal to others goes
// after all of them, so equal keys keep the order of filing.
template <class Compare>
void sortedInsert(GraphicsEngine::ObjectList& list, GraphicsBase* object, Compare compare) {
    // lo ends at the insertion index. For an empty list hi is -1, the loop is skipped and the
    // object goes in at 0. For example, inserting z 3 into [1,3,3,5] hits mid 1, walks past both
    // 3s and inserts at 3, before the 5.
    long lo = 0;
    long hi = long(list.size()) - 1;
    while (lo <= hi) {
        long mid = (lo + hi) / 2;
        int c = compare(object, list.data[mid]);
        if (c > 0) {
            lo = mid + 1;
        } else if (c < 0) {
            hi = mid - 1;
        } else {
            long i = mid + 1;
            while (i < long(list.size()) && compare(object, list.data[i]) == 0) ++i;
            lo = i;
            break;
        }
    }
    list.insertAt(size_t(lo), object);
}

template <class T>
void removeOne(Vector<T*, 10>& list, T* item) {
    // removeFirst drops only the first occurrence, so an object filed twice into one list still
    // leaves one entry there.
    list.removeFirst(item);
}

}  // namespace

GraphicsEngine::GraphicsEngine(System* sys, GLContext* context, const String& engineName)
    : RenderCallbackHost(this),
      clearEnabled(true),
      clearColor{0.0f, 0.0f, 0.0f, 1.0f},
      name(engineName),
      system(sys),
      mGlContext(context),
      mirrorPlane(nullptr),
      deferredEngine(nullptr),
      blobTextures(17),
      meshCache(17),
      currentFileBit(kNoFileBit),
      mVariables(17) {
    // Without a profiler the engine times into timers of its own.
    for (int i = 0; i < kProfileSlotCount; ++i) {
        // A null record means there is no profiler for that counter. Falling back to ownTimers
        // leaves every slot pointing at a timer, so ProfileScope and start/stop never need a
        // check.
        ProfileTimer* record = profileRecord(system, ProfileRecord(kProfileCounters[i]));
        profileSlots[i] = record ? record : &ownTimers[i];
    }
    // initGL returns at once without a context.
    initGL();
}

GraphicsEngine::~GraphicsEngine() {
    // The mirror plane sits in no list, so it is released on its own first.
    if (mirrorPlane) {
        removeGraphics(mirrorPlane);
        mirrorPlane = nullptr;
    }
    ObjectList* lists[] = {&dynamicReflectors, &mirrored, &lights, &opaque, &graphics, &screen, &last};
    // Each removeGraphics call takes the last object out of every list it is in, so each list
    // shrinks and its loop ends. All seven lists appear in removeGraphics's array.
    for (ObjectList* list : lists)
        while (!list->empty()) removeGraphics(list->last());
}

void GraphicsEngine::addGraphics(GraphicsBase* object) {
    if (!object) {
        logError("GraphicsEngine::addGraphics: no object given");
        return;
    }
    // An object without a descriptor is logged and filed nowhere.
    GraphicsInfo* info = object->getInfo();
    if (!info) {
        logError("GraphicsEngine::addGraphics: %s has no GraphicsInfo", object->getName().c_str());
        return;
    }
    // The first branch that matches decides the list. For example, an object that is both
    // transparent and background goes only into the depth-sorted graphics list. The screen type is
    // tested before any flag.
    if (info->type == GraphicsInfo::kScreen) {
        insertByDepth(screen, object);
    } else if (info->dynamicReflector) {
        dynamicReflectors.push_back(object);
    } else if (info->subType == GraphicsInfo::kMirrored) {
        mirrored.push_back(object);
    } else if (info->subType == GraphicsInfo::kLight) {
        lights.push_back(object);
    } else if (info->subType == GraphicsInfo::kMirrorPlane) {
        // A second mirror plane replaces the first after a log line. The first one is then held by
        // no slot.
        if (mirrorPlane)
            logError("GraphicsEngine::addGraphics WARNING! Overwriting previous mirror plane (%s) with (%s)",
                     mirrorPlane->getName().c_str(), object->getName().c_str());
        mirrorPlane = object;
    } else if (info->transparent) {
        insertByDepth(graphics, object);
    } else if (info->background) {
        last.push_back(object);
    } else if (info->afterEffect) {
        afterEffects.push_back(object);
    } else if (info->overlay) {
        uiOverlays.push_back(object);
    } else if (info->glowing) {
        // Drawn only as a reflector blob.
    } else if (info->zWriter) {
        zWriters.push_back(object);
    } else {
        insertOpaque(object);
    }
    // Every glowing object also joins reflectorBlobs, whichever list it went into. For example, a
    // transparent glowing object is in both graphics and reflectorBlobs.
    if (info->glowing) reflectorBlobs.push_back(object);
}

void GraphicsEngine::removeGraphics(GraphicsBase* object) {
    if (!object) return;
    ObjectList* lists[] = {&graphics, &dynamicReflectors, &mirrored,   &lights,   &opaque,
                           &last,     &afterEffects,      &uiOverlays, &zWriters, &screen};
    for (ObjectList* list : lists) removeOne(*list, object);
    // Nothing may keep a pointer to an object that is about to go.
    if (mirrorPlane == object) mirrorPlane = nullptr;
    removeOne(reflectorBlobs, object);
    // preRenderMeshes holds MeshGraphics pointers, so entries are compared through a cast. Only
    // the first match is removed.
    for (size_t i = 0; i < preRenderMeshes.size(); ++i) {
        if (static_cast<GraphicsBase*>(preRenderMeshes.data[i]) == object) {
            preRenderMeshes.removeAt(i);
            break;
        }
    }
}

// The mirror plane is checked first, then the lists in the order of this array. With duplicate
// names, the earliest object in that order is returned.
GraphicsBase* GraphicsEngine::findGraphics(const String& objectName) {
    if (objectName.isEmpty()) return nullptr;
    if (mirrorPlane && mirrorPlane->getName() == objectName) return mirrorPlane;
    ObjectList* lists[] = {&dynamicReflectors, &mirrored, &lights,       &opaque,    &graphics, &screen,
                           &reflectorBlobs,    &last,     &afterEffects, &uiOverlays};
    for (ObjectList* list : lists)
        for (GraphicsBase* object : *list)
            if (object->getName() == objectName) return object;
    return nullptr;
}

void GraphicsEngine::addPreRenderMesh(MeshGraphics* mesh) { preRenderMeshes.push_back(mesh); }

// Registering the same callback twice pushes it twice, so it then runs twice per pass.
RegTokenRet GraphicsEngine::addRenderCallback(RenderCallback* callback) {
    renderCallbacks.push_back(callback);
    return autoRemove(this, callback, &GraphicsEngine::removeRenderCallback);
}

void GraphicsEngine::removeRenderCallback(RenderCallback* callback) { removeOne(renderCallbacks, callback); }

RegTokenRet GraphicsEngine::addAnimatable(Animatable* animatable) {
    animatables.push_back(animatable);
    return autoRemove(this, animatable, &GraphicsEngine::removeAnimatable);
}

void GraphicsEngine::removeAnimatable(Animatable* animatable) { removeOne(animatables, animatable); }

void GraphicsEngine::notifyResize(RenderInfo& info) {
    forEachLive(renderCallbacks, [&info](RenderCallback* cb) { cb->resizeCallback(info); });
}

RefPtr<VariableAccessor> GraphicsEngine::getVariableAccessor(VariableRegistry* registry, const String& objectName,
                                                             const String& elementName, const String& attributeName) {
    return ::getVariableAccessor(registry, objectName, elementName, attributeName);
}

// A miss stores an empty reference under the key. Later calls find that entry and return the empty
// reference until setCachedMesh fills it.
RefPtr<MeshData> GraphicsEngine::getCachedMesh(const String& key) {
    if (HashMap<String, RefPtr<MeshData>>::Entry* e = meshCache.find(key)) return e->value;
    meshCache.set(key, RefPtr<MeshData>());
    return RefPtr<MeshData>();
}

void GraphicsEngine::setCachedMesh(const String& key, const RefPtr<MeshData>& mesh) { meshCache.set(key, mesh); }

void GraphicsEngine::insertByDepth(ObjectList& list, GraphicsBase* object) { sortedInsert(list, object, compareDepth); }

void GraphicsEngine::insertOpaque(GraphicsBase* object) { sortedInsert(opaque, object, compareOpaque); }

void GraphicsEngine::animate(float dt) {
    ProfileScope timer(*profileSlots[kAnimate]);
    forEachLive(animatables, [dt](Animatable* a) { a->animate(dt); });
}

void GraphicsEngine::renderGraphics(int pass, RenderInfo& info) {
    switch (pass) {
        case 0:
            preRender(info);
            break;
        case 1:
            renderObjects(info);
            break;
        case 2:
            post(info);
            break;
        default:
            break;
    }
}

void GraphicsEngine::runCallbacks(int pass, RenderInfo& info) {
    forEachLive(renderCallbacks, [pass, &info](RenderCallback* cb) { cb->renderCallback(pass, info); });
}

void GraphicsEngine::renderList(ObjectList& list, const char* errorFormat, RenderInfo& info) {
    forEachLive(list, [this, errorFormat, &info](GraphicsBase* object) {
        object->render(info);
        if (errorFormat) checkGLError(errorFormat, object);
    });
}

// The view is reset to identity every frame, and viewProj is rebuilt as projection times view. The
// kPreRender scope opens after prepareMeshes, so mesh preparation shows up only in the frame
// timer.
void GraphicsEngine::preRender(RenderInfo& info) {
    info.view.identity();
    info.viewProj() = info.projection * info.view;
    profileSlots[kFrame]->start();
    prepareMeshes();
    ProfileScope timer(*profileSlots[kPreRender]);
    runCallbacks(0, info);
}

// The inner block times the clear on its own slot, before the object timer starts.
void GraphicsEngine::renderObjects(RenderInfo& info) {
    {
        ProfileScope timer(*profileSlots[kClear]);
        if (clearEnabled) clearScreen();
    }
    ProfileScope timer(*profileSlots[kObjects]);
    checkGLError("GraphicsEngine::render() GL Errors detected before rendering of objects", nullptr);
    // Read once, so baking and drawing the blobs agree within one frame.
    bool blobs = blobsEnabled();
    if (blobs) bakeReflectorBlobs();
    if (mirrorPlane) mirrorPlane->render(info);
    if (mirroredEnabled()) renderList(mirrored, nullptr, info);
    renderList(lights, nullptr, info);
    renderList(zWriters, nullptr, info);
    renderList(dynamicReflectors, nullptr, info);
    // When a deferred engine is set, it replaces the opaque list entirely. The blobs are drawn
    // after it and before the transparent objects.
    if (deferredEngine) {
        deferredEngine->render(info);
    } else {
        // Only the lists passed with a format are checked for GL errors after each draw. A null
        // format skips the check.
        renderList(opaque, "GraphicsEngine::renderGraphics() GL Errors detected rendering GraphicsOpaque: %s", info);
    }
    if (blobs) renderReflectorBlobs(info);
    renderList(graphics, "GraphicsEngine::renderGraphics() GL Errors detected rendering Graphics: %s", info);
    renderList(last, "GraphicsEngine::renderGraphics() GL Errors detected rendering Graphics: %s", info);
    renderList(afterEffects, "GraphicsEngine::renderGraphics() GL Errors detected rendering AfterEffects: %s", info);
    renderList(uiOverlays, "GraphicsEngine::renderGraphics() GL Errors detected rendering Overlay: %s", info);
    // Callbacks of pass 1 run after the overlays but before the screen-space list, which is drawn
    // last.
    runCallbacks(1, info);
    renderList(screen, "GraphicsEngine::render() GL Errors detected rendering Screenspace: %s", info);
}

void GraphicsEngine::post(RenderInfo& info) {
    {
        ProfileScope timer(*profileSlots[kPost]);
        runCallbacks(2, info);
    }
    // Stops the frame timer that preRender started, so the frame time spans pass 0 through pass 2.
    profileSlots[kFrame]->stop();
}

void GraphicsEngine::initGL() {
    if (!mGlContext) return;
    // Logs an error that was already pending before setup, so it is not blamed on the calls below.
    if (gl.GetError() != GL_NO_ERROR) logError("oops");
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PolygonOffset(-1.0f, -1.0f);
    gl.ClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    GLPipelineState state;
    state.setDepthTest(true).setBlend(false).setCullFace(true);
    state.textures.clear();
    mGlContext->applyState(state);
}

// The colour is only stored here. clearScreen applies it on every frame's clear.
void GraphicsEngine::setClearColor(bool clear, float red, float green, float blue, float alpha) {
    clearEnabled = clear;
    clearColor[0] = red;
    clearColor[1] = green;
    clearColor[2] = blue;
    clearColor[3] = alpha;
    if (mGlContext) gl.ClearStencil(0);
}

// Applies a default pipeline state, then clears colour, depth and stencil together.
void GraphicsEngine::clearScreen() {
    if (!mGlContext) return;
    mGlContext->applyState(GLPipelineState());
    gl.ClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// A single glGetError per call. Without an object, the format is printed through "%s", so any % in
// it is not expanded.
void GraphicsEngine::checkGLError(const char* format, GraphicsBase* object) {
    if (!mGlContext || gl.GetError() == GL_NO_ERROR) return;
    if (object) {
        logError(format, object->getName().c_str());
    } else {
        logError("%s", format);
    }
}

// The three switched stages read the context's named entries; no part of
// this system fills them, so on its own contexts they stay off.
bool GraphicsEngine::meshPreparationEnabled() const {
    if (!mGlContext) return false;
    const GLCapabilities& caps = mGlContext->capabilities();
    if (caps.namedEntries.empty()) return false;
    // The value goes through int64_t before uint64_t, so a negative entry becomes a very large
    // unsigned value. For example, with counter 10, an entry of 9 passes (9 > 8) and an entry of 8
    // does not.
    uint64_t entry = uint64_t(int64_t(caps.namedEntries[0].second));
    return entry > caps.counter - 2;
}

// Needs at least three named entries, with the third one's first field nonzero.
bool GraphicsEngine::blobsEnabled() const {
    if (!mGlContext) return false;
    const GLCapabilities& caps = mGlContext->capabilities();
    return caps.namedEntries.size() >= 3 && caps.namedEntries[2].first != 0;
}

// Needs at least two named entries, with the second one's first field nonzero.
bool GraphicsEngine::mirroredEnabled() const {
    if (!mGlContext) return false;
    const GLCapabilities& caps = mGlContext->capabilities();
    return caps.namedEntries.size() >= 2 && caps.namedEntries[1].first != 0;
}

// Each registered pre-render mesh prepares itself with this engine's context and the engine.
void GraphicsEngine::prepareMeshes() {
    if (!meshPreparationEnabled()) return;
    GLContext* context = mGlContext;
    forEachLive(preRenderMeshes, [this, context](MeshGraphics* mesh) { mesh->prepare(context, this); });
}
