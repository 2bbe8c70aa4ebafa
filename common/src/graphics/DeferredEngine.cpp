/*
 * Builds and fills a deferred-shading G-buffer of five targets at three quarters of screen size,
 * and keeps cube shadow maps for lights. initialize registers it with the engine as graphics,
 * render callback and animatable, and reads renderers and shadow casters by name. preparation goes
 * from kIdle to kRequested through prepareForResult, then to kPrepared when prepare succeeds in
 * renderCallback (kFailed otherwise), then to kReady on the next animate. Only in kReady, and
 * while mode is above kNone, does pass 0 fill the G-buffer: with multiple render targets in one
 * framebuffer and one pass, otherwise through one framebuffer per channel.
 */
#include "graphics/DeferredEngine.h"

#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/Texture.h"
#include "graphics/DeferredProgramBinding.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/IShadowCaster.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"

#ifndef GL_HALF_FLOAT_OES
// The OES half-float type, used for float targets on OpenGL ES before version 3.
#define GL_HALF_FLOAT_OES 0x8D61
#endif

const char* const DeferredEngine::kTargetNames[kTargetCount] = {"Colors", "Normals", "Positions", "Material", "Depth"};

namespace {

// Two counter-clockwise triangles over (0, 0) to (2, 2): x, y, z, u, v.
const float kQuad[30] = {
    0, 0, 0, 0, 0,  //
    2, 2, 0, 1, 1,  //
    0, 2, 0, 0, 1,  //
    0, 0, 0, 0, 0,  //
    2, 0, 0, 1, 0,  //
    2, 2, 0, 1, 1,  //
};

// Indexed by program slot. prepare builds one DeferredProgramBinding from each name.
const char* const kProgramNames[DeferredEngine::kProgramCount] = {"deferred_channel", "deferred_compositor",
                                                                  "deferred_compositor_shadows"};

// Without multiple render targets the channels are filled one framebuffer
// at a time in this order.
const int kChannelOrder[4] = {1, 0, 2, 3};

// Logs the bound framebuffer's status unless it is complete.
void checkFramebufferStatus() {
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    String scratch;
    const char* text = FxBuffer::framebufferStatusText(status, scratch);
    // A null text means the framebuffer is complete, and nothing is logged.
    if (!text) return;
    // When the text comes back in scratch, the raw status number is logged in its place.
    if (text == scratch.c_str()) {
        logError("DeferredEngine: framebuffer status 0x%X", unsigned(status));
    } else {
        logError("%s", text);
    }
}

// Clears the bound framebuffer to transparent black and far depth. The
// depth buffer is cleared whatever the pipeline state's depth mask; the
// mask is put back so that GL keeps matching the context's record.
void clearTarget() {
    GLboolean depthWrites = GL_TRUE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    gl.DepthMask(GL_TRUE);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.DepthMask(depthWrites);
}

void attachTexture(GLenum attachment, const RefPtr<GBufferTarget>& target) {
    // Attaches level 0 of the target's texture.
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, target->texture->glName(), 0);
}

}  // namespace

DeferredEngine::DeferredEngine() { position = Vec3f(0.0f, 0.0f, 1000.0f); }

DeferredEngine::~DeferredEngine() {
    // Clears the engine's pointer only while it still points at this engine.
    if (engine && engine->deferredEngine == this) engine->clearDeferredEngine();
    // The tokens are dropped before the GL objects go.
    tokens.clear();
    resultCallback = nullptr;
    // Without a context no framebuffers, vertex arrays or quad buffer were made.
    if (!context) return;
    deleteFramebuffers();
    for (GLVertexArray& v : vertexArrays) v.release(context);
    // GL hands the name out again: the context must not believe a later
    // buffer of that name is already bound.
    if (!quadBuffer.isEmpty() && context->getVertexBufferBinding() == quadBuffer.name())
        context->setVertexBufferBinding(0);
    quadBuffer.release();
}

int DeferredEngine::initialize(System* sys, GLContext* glContext, GraphicsEngine* graphicsEngine, TreeVisitor& visitor,
                               bool) {
    visitor.attr("name", &name);
    engine = graphicsEngine;
    // Read once. It picks the MRT or the per-channel path in makeFramebuffers and fillGBuffer.
    multipleRenderTargets = glContext && glContext->capabilities().multipleRenderTargets;
    if (engine) {
        engine->addGraphics(this);
        tokens.push_back(engine->addRenderCallback(this));
        tokens.push_back(engine->addAnimatable(this));
    }
    context = glContext;
    system = sys;
    // Shared by the targets, which prepareBuffers creates against it.
    size = RefPtr<BufferSize>(new BufferSize());
    // The quad buffer exists only with a context, and uploadQuad skips an empty one.
    if (context) quadBuffer.create();

    // The info box is optional: without it no labels are made and the MRT feature is not reported.
    if (engine) infoBox = dynamic_cast<IFeatureInfoBox*>(engine->findGraphics(String("DashInfoBox")));
    if (!infoBox) logError("DeferredEngine unable to find infobox...");

    // Only children named "IDeferredRenderers" or "IShadowCasters" are read; any other child is
    // skipped.
    if (visitor.enterFirstChild()) {
        while (visitor.next()) {
            String child = visitor.name();
            if (child == "IDeferredRenderers") {
                readObjects(visitor, true);
            } else if (child == "IShadowCasters") {
                readObjects(visitor, false);
            }
        }
        visitor.leave();
    }

    // kPoolSize maps are made up front and handed to lights in renderShadowMaps.
    for (int i = 0; i < kPoolSize; ++i) {
        RefPtr<ShadowMap> map(new ShadowMap());
        map->joinPool(engine);
        pool.push_back(map);
    }
    return 0;
}

void DeferredEngine::readObjects(TreeVisitor& visitor, bool renderersList) {
    String objects;
    visitor.attr("objects", &objects);
    Vector<String> names;
    objects.split(',', names);
    // Names keep their list order. Unknown names and objects of the wrong interface are logged and
    // skipped.
    for (const String& objectName : names) {
        GraphicsBase* object = engine ? engine->findGraphics(objectName) : nullptr;
        if (!object) {
            logError("Deferred engine unable to find object %s", objectName.c_str());
            continue;
        }
        if (renderersList) {
            IDeferredRenderer* renderer = dynamic_cast<IDeferredRenderer*>(object);
            if (!renderer) {
                logError("Unable to promote graphicsbase to IDeferredRenderer %s", objectName.c_str());
                continue;
            }
            renderers.push_back(renderer);
        } else {
            IShadowCaster* caster = dynamic_cast<IShadowCaster*>(object);
            if (!caster) {
                logError("Unable to promote graphicsbase to IShadowCaster %s", objectName.c_str());
                continue;
            }
            casters.push_back(caster);
        }
    }
}

void DeferredEngine::prepareForResult(const ResultCallback& callback) {
    // Only an idle engine accepts a request, so a second request is ignored, even after a failure.
    if (preparation != kIdle) return;
    preparation = kRequested;
    resultCallback = callback;
}

void DeferredEngine::setMode(int newMode) {
    // The fade is timed from now. The engine's deferred-engine pointer stays cleared until a
    // fade-in ends in animate.
    mode = newMode;
    withdrawn = false;
    modeStart = clock;
    if (engine) engine->clearDeferredEngine();
}

void DeferredEngine::withdraw() {
    // setMode clears withdrawn, so the flag is set after it.
    setMode(kNone);
    withdrawn = true;
}

void DeferredEngine::animate(float dt) {
    clock += dt;
    // A prepared engine becomes ready one animate later, so the G-buffer is first filled in the
    // frame after prepare.
    if (preparation == kPrepared) preparation = kReady;
    bool shown = false;
    // Example: modeStart 2.0 with channelFade 0.5 switches to kChannelsShown at the first animate
    // whose clock is above 2.5.
    if (mode == kFadingInChannels && clock > modeStart + channelFade) {
        mode = kChannelsShown;
        shown = true;
    } else if (mode == kFadingInComposite && clock > modeStart + compositeFade) {
        mode = kCompositeShown;
        shown = true;
    }
    if (!shown) return;
    if (engine) engine->setDeferredEngine(this);
    if (multipleRenderTargets && infoBox) infoBox->activateFeature(String("MultipleRenderTargets"));
}

void DeferredEngine::renderCallback(int pass, RenderInfo& frame) {
    if (pass != 0) return;
    // Set on every pass-0 frame, before the shadows and the G-buffer are drawn.
    frame.setLightPos(Vec3f(0.0f, -1000.0f, 0.0f));
    // Shadows are drawn whatever the preparation state, unless the engine was withdrawn.
    if (shadows && !withdrawn) renderShadowMaps(frame);
    if (preparation == kRequested) {
        // A failed prepare has already set kFailed through fail, so it is not retried.
        if (prepare(frame)) {
            preparation = kPrepared;
            // An empty string tells the callback that preparation succeeded.
            if (resultCallback) resultCallback(String());
        }
    } else if (preparation == kReady && mode > kNone) {
        fillGBuffer(frame);
    }
}

void DeferredEngine::renderShadowMaps(RenderInfo& frame) {
    for (const RefPtr<Light>& light : frame.lights(true)) {
        // Each light is given a map once. The pairing is kept for all later frames.
        if (!light || lightMap.contains(light)) continue;
        // The pool has one map per light the compositor can shadow; a light
        // beyond them stays without shadow.
        if (nextPoolIndex >= int(pool.size())) {
            // Logged once, however many lights go without a map.
            if (!poolExhaustedReported)
                logError("DeferredEngine %s: all %d shadow maps are taken, further shadow-casting lights get none",
                         name.c_str(), int(pool.size()));
            poolExhaustedReported = true;
            continue;
        }
        pool[size_t(nextPoolIndex)]->makePoolCube();
        lightMap.set(light, pool[size_t(nextPoolIndex)]);
        ++nextPoolIndex;
    }
    // Each paired light renders its map on every frame, with all casters, from the light's
    // position.
    for (auto it = lightMap.begin(); it != lightMap.end(); ++it)
        it->value->renderForLight(frame, casters, it->key->position);
}

bool DeferredEngine::prepare(RenderInfo& frame) {
    if (!context) {
        fail();
        return false;
    }
    // Targets are created in this order and stored by their target index.
    static const int creationOrder[kTargetCount] = {kNormals, kDepth, kColors, kPositions, kMaterial};
    for (int t : creationOrder) targets[t] = RefPtr<GBufferTarget>(new GBufferTarget(String(kTargetNames[t])));
    // On failure fail has already run, and no labels or programs are made.
    if (prepareBuffers(frame) != 0) return false;
    // The pool's cubes are made here rather than at load: the driver
    // clears their storage, which the levels before this one never use.
    for (const RefPtr<ShadowMap>& map : pool) map->makePoolCube();

    if (infoBox) {
        for (int cell = 0; cell < kLabelCount; ++cell) {
            // Cells past the five targets are labelled "Composite".
            labels[cell] = infoBox->makeTextQuad(String(cell < kTargetCount ? kTargetNames[cell] : "Composite"));
            if (labels[cell]) labels[cell]->align(0);
        }
    }
    for (int p = 0; p < kProgramCount; ++p)
        programs[p] =
            RefPtr<DeferredProgramBinding>(new DeferredProgramBinding(system, context, String(kProgramNames[p])));
    checkFramebufferStatus();
    return true;
}

void DeferredEngine::fail() {
    logError("Deferred Engine failed to prepare...");
    preparation = kFailed;
    if (resultCallback) resultCallback(String("Buffers failed to setup"));
}

int DeferredEngine::prepareBuffers(RenderInfo& frame) {
    // Example: a 1920 by 1080 screen gives 1440 by 810.
    int width = int(float(frame.screenWidth()) * 0.75f);
    int height = int(float(frame.screenHeight()) * 0.75f);
    // An unchanged size returns at once, so fillGBuffer can call this every frame. A new size
    // recreates every target and framebuffer.
    if (width == size->width && height == size->height) return 0;
    size->width = width;
    size->height = height;
    // Kept in members and restored below, after the framebuffers are built.
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);

    const GLCapabilities& caps = context->capabilities();
    // OpenGL ES before version 3 gets RGBA targets with half floats instead of RGBA16F with
    // floats.
    bool halfFloat = caps.openGLES && caps.majorVersion < 3;
    int floatInternal = halfFloat ? GL_RGBA : GL_RGBA16F;
    int floatType = halfFloat ? GL_HALF_FLOAT_OES : GL_FLOAT;
    struct Format {
        int target, internalFormat, format, type;
    };
    const Format formats[kTargetCount] = {
        {kPositions, floatInternal, GL_RGBA, floatType},
        {kNormals, floatInternal, GL_RGBA, floatType},
        {kMaterial, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
        {kDepth, int(caps.depthRenderbufferFormat), GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {kColors, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE},
    };
    for (const Format& f : formats) {
        // The first target that fails stops the loop and fails the engine; targets already
        // recreated keep the new size.
        if (targets[f.target]->create(context, size.get(), f.internalFormat, f.format, f.type) != 0) {
            fail();
            return 1;
        }
    }
    // Runs after all targets exist, because the framebuffers attach them.
    makeFramebuffers();
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(savedRenderbuffer));
    // The quad is uploaded again on each resize.
    uploadQuad();
    return 0;
}

void DeferredEngine::deleteFramebuffers() {
    // The names are zeroed so that a repeat call or the destructor skips them.
    if (mrtFramebuffer) gl.DeleteFramebuffers(1, &mrtFramebuffer);
    mrtFramebuffer = 0;
    for (GLuint& f : channelFramebuffers) {
        if (f) gl.DeleteFramebuffers(1, &f);
        f = 0;
    }
}

void DeferredEngine::makeFramebuffers() {
    // Old framebuffers go first, because their attachments were the previous targets.
    deleteFramebuffers();
    if (multipleRenderTargets) {
        gl.GenFramebuffers(1, &mrtFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, mrtFramebuffer);
        attachTexture(GL_DEPTH_ATTACHMENT, targets[kDepth]);
        // The status is checked after each attachment, so a failing attachment is logged as it is
        // added.
        attachTexture(GL_COLOR_ATTACHMENT3, targets[kMaterial]);
        checkFramebufferStatus();
        attachTexture(GL_COLOR_ATTACHMENT2, targets[kPositions]);
        checkFramebufferStatus();
        attachTexture(GL_COLOR_ATTACHMENT1, targets[kNormals]);
        checkFramebufferStatus();
        attachTexture(GL_COLOR_ATTACHMENT0, targets[kColors]);
        clearTarget();
        checkFramebufferStatus();
        static const GLenum drawBuffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                              GL_COLOR_ATTACHMENT3};
        // Set while the MRT framebuffer is bound, since draw-buffer state belongs to it. Outputs 0
        // to 3 go to colours, normals, positions and material.
        gl.DrawBuffers(4, drawBuffers);
        return;
    }
    static const int madeOrder[4] = {kMaterial, kPositions, kNormals, kColors};
    // Each of the four colour targets gets its own framebuffer, and all of them share the one
    // depth texture.
    for (int channel : madeOrder) {
        GLuint& framebuffer = channelFramebuffers[channel];
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        attachTexture(GL_DEPTH_ATTACHMENT, targets[kDepth]);
        attachTexture(GL_COLOR_ATTACHMENT0, targets[channel]);
        clearTarget();
        checkFramebufferStatus();
    }
}

void DeferredEngine::uploadQuad() {
    if (quadBuffer.isEmpty()) return;
    // Bound through the context, so its record of the bound buffer matches GL.
    quadBuffer.bind(context);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
}

void DeferredEngine::fillGBuffer(RenderInfo& frame) {
    // Also resizes the buffers when the screen changed. If that fails, nothing is drawn.
    if (prepareBuffers(frame) != 0) return;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer);
    gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &savedRenderbuffer);
    gl.GetIntegerv(GL_VIEWPORT, savedViewport);
    // The viewport matches the buffer size while drawing. The caller's viewport is restored at the
    // end.
    gl.Viewport(0, 0, size->width, size->height);
    if (multipleRenderTargets) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, mrtFramebuffer);
        // One clear and one pass fill all four colour targets.
        clearTarget();
        for (IDeferredRenderer* r : renderers) r->renderDeferred(frame);
    } else {
        // Each channel clears colour and depth, so depth testing starts fresh for every channel.
        for (int channel : kChannelOrder) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, channelFramebuffers[channel]);
            clearTarget();
            for (IDeferredRenderer* r : renderers) r->renderDeferredChannel(frame, channel);
        }
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(savedRenderbuffer));
    gl.Viewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
}
