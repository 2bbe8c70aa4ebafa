#pragma once
// GlareManager: the scene's glare. Every frame it draws the glare generators
// (objects that implement IGlareRenderer) into an FxBuffer, with the glare
// obstructors (IGlareObstructor) drawn into depth only so that they hide
// glare behind them, blurs the capture and adds it over the frame.
//
// Two modes: bloom (this frame's glare, blurred) and afterglow (a ring of
// recent captures summed with rising weights before the blur, so that moving
// lights leave trails). The strength fades in and out with a smoothstep over
// fadeTime seconds. GlareLogic steers it through the level's messages.
//
// The object names are resolved at the engine's first resize notification,
// when every object of the level exists. The buffer (targets cleared by the
// driver, generated blur programs) is made only for a manager that is used:
// when it is first switched on, or over the frames after prepare, a piece a
// frame, so that a level that prepares its glare ahead switches it on
// without a long frame. A manager never switched on makes no GL object.
#include <cstdint>

#include "Logic/RenderCallback.h"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "graphics/Animatable.h"
#include "graphics/GraphicsObject.h"

class FxBuffer;
class IGlareObstructor;
class IGlareRenderer;
class TreeBuilder;

// One "GlareGenerator" child: the objects whose glare is drawn.
struct GlareGenerator {
    String name;
    // Names separated by ";"; a name ending in "*" matches every mesh of the
    // engine's pre-render list that begins with the text before the star.
    String objects;
    Vector<IGlareRenderer*, 10> renderers;
    // Kept with the generator; the glare passes do not use them.
    Vec3f constantColor{0.0f, 0.0f, 0.0f};
    float scale = 0.0f;
};

// One "GlareObstructor" child: the objects that hide glare (names separated
// by ";", no wildcards).
struct GlareObstructor {
    String objects;
    Vector<IGlareObstructor*, 10> obstructors;
};

class GlareManager : public AnimatedGraphicsObject, public RenderCallback {
public:
    enum Mode { kBloom = 1, kAfterglow = 2 };
    enum State { kOff = 0, kFadingIn = 1, kOn = 2, kFadingOut = 3 };

    GlareManager();
    ~GlareManager() override;
    GlareManager(const GlareManager&) = delete;
    GlareManager& operator=(const GlareManager&) = delete;

    // Draws the glare over the frame (the engine's after-effects list).
    void render(RenderInfo& info) override;
    bool isVisible() override { return state != kOff; }
    // Reads the element and registers with the engine; builds no GL object.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    // The first call resolves the names; it builds the buffer only for a
    // manager already switched on.
    void resizeCallback(RenderInfo& info) override;
    void renderCallback(int, RenderInfo&) override {}
    // Advances a fade; while prepared and not built, makes the next piece
    // of the buffer.
    void animate(float dt) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);
    // Upper limits of the attributes that size GL objects (see limitSizes).
    static constexpr int kMaxBufferSize = 2048;
    static constexpr int kMaxNrBuffers = 32;
    static constexpr int kMaxNrFramesDelay = 600;
    static constexpr int64_t kRingBudgetBytes = 128ll << 20;

    // Switches on in a mode (fading in to the strength attribute), or off.
    void setMode(int newMode, bool enable);
    // Fades from the strength attribute to value; a value at or below 0
    // fades out.
    void setStrength(float value);
    // Makes the buffer over the following animate steps (once resized); a
    // switch-on before they are done makes the rest at once.
    void prepare();
    // Makes what is not made yet of the buffer and resolves the names
    // unless resolved.
    void build(System* system, GLContext* context, GraphicsEngine* engine);
    // Lowers the attributes above their limits, with a log line each.
    void limitSizes();

    int mode = kBloom;
    int state = kOff;
    float fadeTime = 1.0f;
    float fadeElapsed = 0.0f;
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    bool resolved = false;
    // The strength a switch-on fades to; 1 when the element does not say.
    float strength = 1.0f;
    float currentStrength = 0.0f;
    int bufferSize = 0;
    // Composite without blending: only the glare image shows.
    bool solo = false;
    RefPtr<FxBuffer> buffer;
    int afterGlowNrBuffers = 8;
    int afterGlowNrFramesDelay = 2;
    float afterGlowStrength = 0.3f;
    int bloomGaussKernel = 1;
    float bloomSampleFactor = 1.0f;
    int afterGlowGaussKernel = 1;
    float afterGlowSampleFactor = 1.0f;
    Vector<GlareGenerator*, 10> generators;
    Vector<GlareObstructor*, 10> obstructors;
    Vector<RefPtr<Token>, 10> tokens;
    System* system = nullptr;
    GraphicsEngine* engine = nullptr;
    // The buffer is made (or known to be impossible without a context).
    bool built = false;
    // The first resize has come: the names are resolved.
    bool sized = false;
    // prepare asked for the buffer to be made over the animate steps.
    bool preparing = false;

private:
    // Makes the next piece: the FxBuffer's pieces one a call, then each
    // target of the ring, then the accumulation target. True once built.
    bool buildStep(GLContext* context);
    // A switch-on: the buffer must be there for this frame.
    void switchingOn();
    void resolveNames();
    GLContext* glContext() const;
    void resolveGenerator(GlareGenerator& generator);
    void resolveObstructor(GlareObstructor& obstructor);
    // Sums the ring into the accumulation target with weights rising from
    // the oldest entry to the newest.
    void accumulate();

    Mat4f identity;
};
