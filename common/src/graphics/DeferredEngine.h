#pragma once
// DeferredEngine: deferred shading on screen. Named scene objects
// (IDeferredRenderer) draw their surface attributes into the G-buffer, one
// texture per channel ("Colors", "Normals", "Positions", "Material",
// "Depth", three quarters of the view in each direction); every
// shadow-casting light of the frame gets a cube shadow map from a pool of
// eight, drawn with the named casters (IShadowCaster). The engine then
// shows the channels in a grid or the composite that a compositor program
// lights from them.
//
// A level drives it through DeferredEngineLogic: prepareForResult (buffers
// and programs are built in the next pass 0, the callback reports the
// result), then setMode 1 (the channel grid fades in over 1.5 s) and 3 (the
// composite grows from its cell to the whole screen over 0.75 s). Once a
// fade has ended the engine is the graphics engine's deferred engine, whose
// render then replaces the opaque list.
//
// Channels: 0 colours, 1 normals, 2 positions, 3 material; with multiple
// render targets they are colour attachments 0 to 3 of one framebuffer,
// without them four framebuffers filled one channel at a time in the order
// 1, 0, 2, 3. Depth is the depth attachment of every framebuffer.
#include <functional>

#include "HashMap"
#include "Logic/RenderCallback.h"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLDefs.h"
#include "gl/GLVertexArray.h"
#include "graphics/Animatable.h"
#include "graphics/DeferredProgramBinding.h"
#include "graphics/GBufferTarget.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/Light.h"
#include "graphics/ShadowMap.h"

class GLPipelineState;
class IDeferredRenderer;
class IShadowCaster;
class VertexDraw;

class DeferredEngine : public AnimatedGraphicsObject, public RenderCallback {
public:
    enum Preparation { kIdle = 0, kRequested = 1, kPrepared = 2, kReady = 3, kFailed = 4 };
    enum Mode { kNone = 0, kFadingInChannels = 1, kChannelsShown = 2, kFadingInComposite = 3, kCompositeShown = 4 };
    // Target and display-cell order.
    enum Target { kColors = 0, kNormals, kPositions, kMaterial, kDepth, kTargetCount };
    enum Program { kChannelProgram = 0, kCompositorProgram, kShadowCompositorProgram, kProgramCount };

    static const int kPoolSize = 8;
    static const int kLabelCount = 6;
    // The screen quad: 6 vertices of x, y, z, u, v.
    static constexpr int kQuadStride = 20;
    static constexpr int kQuadTexCoordOffset = 12;
    static const char* const kTargetNames[kTargetCount];

    typedef std::function<void(const String&)> ResultCallback;

    DeferredEngine();
    // Withdraws the engine as the graphics engine's deferred engine first.
    ~DeferredEngine() override;
    DeferredEngine(const DeferredEngine&) = delete;
    DeferredEngine& operator=(const DeferredEngine&) = delete;

    // Draws the current display mode (nothing unless ready).
    void render(RenderInfo& info) override;
    // Reads the element, registers, finds the info box, the renderers and
    // the casters, and makes the shadow-map pool, whose cubes get their
    // storage with the buffers (or when a light first takes one). Returns 0.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    // Advances the clock; ends a requested preparation's frame and the
    // fades.
    void animate(float dt) override;
    // Pass 0: main light position, shadow maps, then the preparation or the
    // G-buffer fill.
    void renderCallback(int pass, RenderInfo& info) override;

    // Asks for the buffers and programs; only the first request counts,
    // later ones are dropped without an answer. callback gets "" when ready
    // or "Buffers failed to setup".
    void prepareForResult(const ResultCallback& callback);
    // Starts display mode (1 or 3) at the current clock and withdraws the
    // engine as deferred engine until the fade ends.
    void setMode(int mode);
    // Display mode 0 for good: the engine leaves the graphics engine, which
    // draws its opaque list again, and renders no shadow maps until a later
    // setMode brings it back.
    void withdraw();

    // Builds the G-buffer for the view size of info unless it has that
    // size already. 0 on success; 1 when a texture cannot be made.
    int prepareBuffers(RenderInfo& info);
    // Records the channel and shadow textures in state and sets the
    // binding's inputs (all but the model, the fade and the channel).
    void applyInputs(RenderInfo& info, GLPipelineState& state, DeferredProgramBinding& binding);
    void renderChannels(RenderInfo& info, bool showComposite, float progress);
    void renderComposite(RenderInfo& info, const Mat4f& model, float fade);
    // The quad transform of display cell n (0 to 5).
    Mat4f cellTransform(int cell) const;
    // The lower-left corner of display cell n in clip coordinates.
    Vec2f cellCorner(int cell) const;

    Vector<RefPtr<ShadowMap>, 10> pool;
    HashMap<RefPtr<Light>, RefPtr<ShadowMap>> lightMap{17};
    int nextPoolIndex = 0;
    GraphicsEngine* engine = nullptr;
    IFeatureInfoBox* infoBox = nullptr;
    int preparation = kIdle;
    int mode = kNone;
    bool withdrawn = false;
    float modeStart = 0.0f;
    float channelFade = 1.5f;
    float compositeFade = 0.75f;
    GLuint mrtFramebuffer = 0;
    GLuint channelFramebuffers[4] = {0, 0, 0, 0};
    RefPtr<GBufferTarget> targets[kTargetCount];
    RefPtr<IInfoTextQuad> labels[kLabelCount];
    RefPtr<BufferSize> size;
    Vector<IDeferredRenderer*, 10> renderers;
    Vector<IShadowCaster*, 10> casters;
    Vector<RefPtr<Token>, 10> tokens;
    GLContext* context = nullptr;
    System* system = nullptr;
    ResultCallback resultCallback;
    float clock = 0.0f;
    GLVertexArray vertexArrays[kProgramCount];
    GLVertexBuffer quadBuffer;
    RefPtr<DeferredProgramBinding> programs[kProgramCount];
    GLint savedViewport[4] = {0, 0, 0, 0};
    GLint savedFramebuffer = 0;
    GLint savedRenderbuffer = 0;
    int columns = 3;
    float cellWidth = 0.6666667f;
    int rows = 2;
    float cellHeight = 1.0f;
    bool multipleRenderTargets = false;
    bool shadows = true;
    // Set once a shadow-casting light found the pool used up.
    bool poolExhaustedReported = false;

private:
    void readObjects(TreeVisitor& visitor, bool renderersList);
    void renderShadowMaps(RenderInfo& info);
    // The preparation of a request; false after a failure (reported).
    bool prepare(RenderInfo& info);
    void fail();
    void fillGBuffer(RenderInfo& info);
    void makeFramebuffers();
    void deleteFramebuffers();
    void uploadQuad();
    // The screen quad's layout for the program's attributes, drawn as two
    // triangles; each program has its own vertex array.
    VertexDraw quadDraw(int program) const;
    void drawLabel(RenderInfo& info, int cell, float fade);
};
