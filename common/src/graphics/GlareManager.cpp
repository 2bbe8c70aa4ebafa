/*
 * Runs the glare post effect: it reads its settings and generator and obstructor lists from the
 * document, makes an FxBuffer either all at once or one piece per frame, and drives a fade of the
 * glare's strength. Each frame, render captures the obstructors as depth only and then the
 * generators into the buffer, accumulates the afterglow ring when that mode is on, blurs, and
 * composites the result over the frame at the current strength. Names in the lists are resolved
 * against the graphics engine on the first resize, or when the buffer is built. setMode and
 * setStrength start fades, and animate advances them and any pending build steps.
 */
#include "graphics/GlareManager.h"

#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/FxBuffer.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/MeshGraphics.h"
#include "graphics/RenderInfo.h"

// identity is the view-projection for both the final composite and the ring passes, so the quad
// covers the whole target.
GlareManager::GlareManager() {
    info.afterEffect = true;
    identity.identity();
}

// The registration tokens are released before the generators, obstructors and buffer are deleted;
// one of them holds the lambda that removes this manager from the engine's graphics.
GlareManager::~GlareManager() {
    tokens.clear();
    for (GlareGenerator* g : generators) delete g;
    for (GlareObstructor* o : obstructors) delete o;
    generators.clear();
    obstructors.clear();
    buffer.reset();
}

// deSerialize runs before the engine check, so the attributes are read even when 1 is returned;
// the render callback, graphics entry and animatable are each held by a token.
int GlareManager::initialize(System* sys, GLContext*, GraphicsEngine* graphicsEngine, TreeVisitor& visitor, bool flag) {
    deSerialize(visitor, flag);
    system = sys;
    engine = graphicsEngine;
    if (!engine) {
        logError("GlareManager %s: no graphics engine to register with", name.c_str());
        return 1;
    }
    tokens.push_back(engine->addRenderCallback(this));
    engine->addGraphics(this);
    GraphicsEngine* e = engine;
    tokens.push_back(makeRegToken([e, this]() { e->removeGraphics(this); }));
    tokens.push_back(engine->addAnimatable(this));
    return 0;
}

int GlareManager::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name)
        .attr("strength", &strength)
        .attr("bufferSize", &bufferSize)
        .attr("bloomGaussKernel", &bloomGaussKernel)
        .attr("bloomSampleFactor", &bloomSampleFactor)
        .attr("afterGlowGaussKernel", &afterGlowGaussKernel)
        .attr("afterGlowSampleFactor", &afterGlowSampleFactor)
        .attr("solo", &solo)
        .attr("afterGlowNrBuffers", &afterGlowNrBuffers)
        .attr("afterGlowNrFramesDelay", &afterGlowNrFramesDelay)
        .attr("afterGlowStrength", &afterGlowStrength)
        .attr("fadeTime", &fadeTime);
    // The accumulation divides by both: a ring needs one entry and one frame
    // per step at least.
    if (afterGlowNrBuffers < 1) {
        logError("GlareManager %s: afterGlowNrBuffers %d raised to 1", name.c_str(), afterGlowNrBuffers);
        afterGlowNrBuffers = 1;
    }
    if (afterGlowNrFramesDelay < 1) {
        logError("GlareManager %s: afterGlowNrFramesDelay %d raised to 1", name.c_str(), afterGlowNrFramesDelay);
        afterGlowNrFramesDelay = 1;
    }
    // Runs after the raising to 1, so every value it sees is at least 1 except bufferSize, which
    // it caps but does not raise.
    limitSizes();

    // Child elements add GlareGenerator and GlareObstructor entries whose "objects" lists are
    // ';'-separated names that are resolved later, in resolveNames.
    if (v.enterFirstChild()) {
        while (v.next()) {
            String child = v.name();
            if (child == "GlareGenerator") {
                GlareGenerator* g = new GlareGenerator();
                v.attr("name", &g->name)
                    .attr("objects", &g->objects)
                    .attr("constantColor", &g->constantColor)
                    .attr("scale", &g->scale);
                generators.push_back(g);
            } else if (child == "GlareObstructor") {
                GlareObstructor* o = new GlareObstructor();
                v.attr("objects", &o->objects);
                obstructors.push_back(o);
            } else {
                logError("%s do not support %s", "deSerialize", child.c_str());
            }
        }
        v.leave();
    }
    return 0;
}

// The glare's targets and blur shaders grow with these attributes: the
// universe's buffer is 1024 pixels with kernels of 1 and rings of 8, the
// levels' documents ask for less. The limits leave headroom above that and
// keep a hostile document from taking gigabytes or a shader of a million taps.
void GlareManager::limitSizes() {
    struct Limit {
        const char* attribute;
        int* value;
        int most;
    };
    const Limit limits[] = {{"bufferSize", &bufferSize, kMaxBufferSize},
                            {"bloomGaussKernel", &bloomGaussKernel, FxBuffer::kMaxKernel},
                            {"afterGlowGaussKernel", &afterGlowGaussKernel, FxBuffer::kMaxKernel},
                            {"afterGlowNrBuffers", &afterGlowNrBuffers, kMaxNrBuffers},
                            {"afterGlowNrFramesDelay", &afterGlowNrFramesDelay, kMaxNrFramesDelay}};
    for (const Limit& l : limits) {
        if (*l.value <= l.most) continue;
        logError("GlareManager %s: %s %d lowered to %d", name.c_str(), l.attribute, *l.value, l.most);
        *l.value = l.most;
    }
    // The ring holds whole targets: large buffers get fewer of them.
    int64_t edge = bufferSize < 1 ? 1 : bufferSize;
    // Four bytes a pixel are counted whatever the format; a bufferSize of 0 or less counts as an
    // edge of 1, and at least one ring entry always survives.
    int64_t fitting = kRingBudgetBytes / (edge * edge * 4);
    if (fitting < 1) fitting = 1;
    if (afterGlowNrBuffers > fitting) {
        logError("GlareManager %s: afterGlowNrBuffers %d lowered to %d for a bufferSize of %d", name.c_str(),
                 afterGlowNrBuffers, int(fitting), bufferSize);
        afterGlowNrBuffers = int(fitting);
    }
}

int GlareManager::serialize(TreeBuilder& b) {
    b.enter("GlareManager");
    b.attr("name", name)
        .attr("strength", strength)
        .attr("bufferSize", bufferSize)
        .attr("bloomGaussKernel", bloomGaussKernel)
        .attr("bloomSampleFactor", bloomSampleFactor)
        .attr("afterGlowGaussKernel", afterGlowGaussKernel)
        .attr("afterGlowSampleFactor", afterGlowSampleFactor)
        .attr("solo", solo)
        .attr("afterGlowNrBuffers", afterGlowNrBuffers)
        .attr("afterGlowNrFramesDelay", afterGlowNrFramesDelay)
        .attr("afterGlowStrength", afterGlowStrength)
        .attr("fadeTime", fadeTime);
    b.leave();
    return 0;
}

// Only the first resize acts: names are resolved then, once the engine's objects exist.
void GlareManager::resizeCallback(RenderInfo&) {
    if (sized) return;
    sized = true;
    resolveNames();
    // Switched on before the first resize: the buffer is made now.
    if (state != kOff) build(system, glContext(), engine);
}

GLContext* GlareManager::glContext() const { return engine ? engine->glContext() : nullptr; }

void GlareManager::resolveNames() {
    if (resolved || !engine) return;
    for (GlareGenerator* g : generators) resolveGenerator(*g);
    for (GlareObstructor* o : obstructors) resolveObstructor(*o);
    resolved = true;
}

void GlareManager::prepare() {
    if (built) return;
    preparing = true;
}

// Makes one piece per call and returns true once everything is made: first the FxBuffer's own
// steps, then one ring target per call up to afterGlowNrBuffers, then the accumulation target
// together with clearing the ring. Without a context it marks the glare built with no buffer, and
// render then draws nothing.
bool GlareManager::buildStep(GLContext* context) {
    if (built) return true;
    if (!buffer) {
        if (!context) {
            logError("GlareManager %s: no GL context, no glare is drawn", name.c_str());
            built = true;
            return true;
        }
        FxBuffer* b = new FxBuffer();
        buffer = RefPtr<FxBuffer>(b);
        b->prepare(system, context, unsigned(bufferSize < 0 ? 0 : bufferSize), bloomGaussKernel, afterGlowGaussKernel,
                   bloomSampleFactor, afterGlowSampleFactor, false);
        b->nrBuffers = afterGlowNrBuffers;
        b->framesDelay = afterGlowNrFramesDelay;
        b->afterglowStrength = afterGlowStrength;
    }
    FxBuffer& b = *buffer;
    if (!b.complete()) {
        b.makeStep();
        return false;
    }
    // Each new target costs milliseconds (the driver clears its storage on
    // the CPU): the ring is made one target a step.
    if (b.ring.size() < size_t(afterGlowNrBuffers)) {
        b.ring.push_back(FxTarget());
        FxBuffer::initTarget(b.ring.last(), b.context, b.size, b.alpha);
        return false;
    }
    // The ring is cleared here so that the first afterglow frames add transparent black instead of
    // undefined texture contents.
    FxBuffer::initTarget(b.accumulation, b.context, b.size, b.alpha);
    b.clearRing();
    built = true;
    preparing = false;
    return true;
}

// Runs buildStep until it reports completion, all within this call, then resolves the names if the
// engine is known.
void GlareManager::build(System* sys, GLContext* context, GraphicsEngine* graphicsEngine) {
    if (sys) system = sys;
    if (graphicsEngine) engine = graphicsEngine;
    while (!buildStep(context)) {
    }
    resolveNames();
}

// Before the first resize nothing is built here; resizeCallback builds the buffer then, if the
// glare has been switched on by that time.
void GlareManager::switchingOn() {
    if (sized && !built) build(system, glContext(), engine);
}

void GlareManager::resolveGenerator(GlareGenerator& g) {
    Vector<String> pieces;
    g.objects.split(';', pieces);
    for (const String& piece : pieces) {
        // A piece ending in '*' is matched as a wildcard against the engine's pre-render meshes,
        // and every match is added; other pieces are looked up by exact name and must implement
        // IGlareRenderer.
        if (!piece.isEmpty() && piece.c_str()[piece.length() - 1] == '*') {
            size_t before = g.renderers.size();
            for (MeshGraphics* mesh : engine->preRenderMeshes)
                if (mesh->getName().matchWildcard(piece)) g.renderers.push_back(static_cast<IGlareRenderer*>(mesh));
            if (g.renderers.size() == before)
                logError("GlareGenerator %s didn't find any objects from %s", g.name.c_str(), g.objects.c_str());
            continue;
        }
        IGlareRenderer* renderer = dynamic_cast<IGlareRenderer*>(engine->findGraphics(piece));
        if (renderer) {
            g.renderers.push_back(renderer);
        } else {
            logError("GlareGenerator %s didn't find %s", g.name.c_str(), piece.c_str());
        }
    }
}

void GlareManager::resolveObstructor(GlareObstructor& o) {
    Vector<String> pieces;
    o.objects.split(';', pieces);
    for (const String& piece : pieces) {
        IGlareObstructor* obstructor = dynamic_cast<IGlareObstructor*>(engine->findGraphics(piece));
        if (obstructor) {
            o.obstructors.push_back(obstructor);
        } else {
            logError("Failed to find GlareObstructor: %s", piece.c_str());
        }
    }
}

// The order matters: obstructors write depth first so that generators behind them fail the depth
// test; the ring is accumulated before the blur, so that the blur acts on the sum; and end
// restores the frame's framebuffer before the composite.
void GlareManager::render(RenderInfo& renderInfo) {
    // An inactive buffer captures nothing: the generators would land on the
    // frame itself, unblurred.
    if (!built || state == kOff || !buffer || !buffer->active) return;
    FxBuffer& b = *buffer;
    b.begin();

    GLContext* context = b.context;
    // The colour mask is read back and restored around each obstructor group, so whatever mask the
    // caller had stays in force afterwards.
    for (GlareObstructor* o : obstructors) {
        // Depth only: colour writes stay off for whatever state the
        // obstructor applies without touching the mask.
        GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        gl.GetBooleanv(GL_COLOR_WRITEMASK, mask);
        gl.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        for (IGlareObstructor* obstructor : o->obstructors) obstructor->renderObstructor(renderInfo);
        gl.ColorMask(mask[0], mask[1], mask[2], mask[3]);
        // An obstructor that applied a mask of its own left the context's
        // record at that mask: bring the record back to what GL now has.
        GLPipelineState sync;
        for (int i = 0; i < 4; ++i) sync.colorMask[i] = mask[i] != GL_FALSE;
        context->applyState(sync);
    }
    for (GlareGenerator* g : generators)
        for (IGlareRenderer* renderer : g->renderers) renderer->renderGlare(renderInfo);

    if (mode == kAfterglow) {
        if (b.mode == FxBuffer::kAfterglow) {
            accumulate();
        } else {
            logError("You need to enable afterglow to use it!");
        }
    }
    b.blur(renderInfo);
    b.end();
    // Composited with the identity matrix and no depth test; solo makes the draw opaque instead of
    // additive.
    b.draw(renderInfo, identity, false, solo, currentStrength);
}

// Adds every ring texture into the accumulation target additively, each scaled by a weight that
// rises with g. f is the phase within the frame delay: with d = 2 and frameCount 1, f = 0.5.
void GlareManager::accumulate() {
    FxBuffer& b = *buffer;
    int n = b.nrBuffers;
    int d = b.framesDelay;
    if (n < 1 || d < 1 || !b.accumulation.framebuffer) return;
    FxBuffer::bindAndClear(b.accumulation);

    FaderProgram& fader = *b.fader;
    int r = b.ringIndex;
    float f = float(b.frameCount % d) / float(d);
    float s = b.afterglowStrength;
    for (int g = 1; g <= n; ++g) {
        int m = (g + r) % n;
        if (size_t(m) >= b.ring.size() || !b.ring[size_t(m)].texture) continue;
        // m equals r only when g = n, so the ring entry at ringIndex gets the full strength s.
        // With n = 8, r = 3, f = 0.5 and s = 0.2: g = 1 reads entry 4 at 0.2 × (0.125 × 0.5 + 0) =
        // 0.0125, and g = 5 reads entry 0 at 0.2 × (0.625 × 0.5 + 0.5 × 0.5) = 0.1125.
        float weight = m == r ? s : s * ((float(g) / float(n)) * (1.0f - f) + (float(g - 1) / float(n)) * f);
        GLPipelineState state;
        state.setBlendFunc(GL_ONE, GL_ONE).setDepthTest(false).setDepthMask(false);
        fader.program->use();
        fader.viewProj.set(identity);
        state.setTexture(b.ring[size_t(m)].texture, GL_TEXTURE0);
        fader.sampler.set(0);
        fader.fade.set(weight);
        b.drawQuad(state, fader.vertex, fader.texCoord);
    }
}

// A pending Prepare makes one build piece per frame, but only after the first resize, which
// spreads the cost of the buffer over several frames.
void GlareManager::animate(float dt) {
    if (preparing && sized && !built) buildStep(glContext());
    if (state != kFadingIn && state != kFadingOut) return;
    fadeElapsed += dt;
    if (fadeElapsed < fadeTime) {
        float t = fadeElapsed / fadeTime;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        // Smoothstep easing: t = 0.25 gives e = 0.0625 × 2.5 = 0.15625, and t = 0.5 gives 0.5.
        float e = t * t * (3.0f - 2.0f * t);
        currentStrength = fadeFrom * (1.0f - e) + fadeTo * e;
    } else {
        currentStrength = fadeTo;
        // A finished fade moves state one step on, wrapping after the fourth, and currentStrength
        // lands exactly on fadeTo.
        state = (state + 1) % 4;
    }
}

// Enabling builds the buffer if it is sized, sets the mode on both the manager and the buffer, and
// fades from the current strength up to strength; disabling fades down from strength to 0 and
// ignores newMode.
void GlareManager::setMode(int newMode, bool enable) {
    if (enable) {
        switchingOn();
        mode = newMode;
        if (buffer) {
            buffer->mode = newMode;
            // Switching to afterglow clears the ring, so frames from an earlier run are not
            // accumulated.
            if (newMode == kAfterglow) buffer->clearRing();
        }
        fadeFrom = currentStrength;
        fadeTo = strength;
        fadeElapsed = 0.0f;
        state = kFadingIn;
    } else if (state > kOff) {
        state = kFadingOut;
        fadeFrom = strength;
        fadeTo = 0.0f;
        fadeElapsed = 0.0f;
    }
}

// A value equal to strength does nothing; a positive value switches the glare on and fades towards
// it, and zero or less fades out only when the glare is not already off.
void GlareManager::setStrength(float value) {
    if (value == strength) return;
    if (value > 0.0f) {
        switchingOn();
        fadeFrom = strength;
        fadeTo = value;
        fadeElapsed = 0.0f;
        state = kFadingIn;
    } else if (state > kOff) {
        state = kFadingOut;
        fadeFrom = strength;
        fadeTo = value;
        fadeElapsed = 0.0f;
    }
}
