#pragma once
// ShadowMap: an omnidirectional shadow map, a cube map drawn from one point
// into all six directions by the objects that cast shadows.
//
// As a scene object ("ShadowMap" element) its centre is the position of a
// named graphics object and its casters are named graphics objects; while
// active it redraws a colour cube (RGBA8, cleared to white, the casters
// storing their distance to the centre) in every pass 0. Its twin
// ShadowLogic switches it with "Shadow:Activate".
//
// In pool mode (initPool) a DeferredEngine owns it and draws it with
// renderForLight from a light's position into a depth cube.
//
// Every face camera is a 90 degree perspective of aspect 1, near 0.1 and
// far 100. The map's GL objects are its own and go with it.
#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "gl/GLDefs.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"

class IFeatureInfoBox;
class IShadowCaster;
class Token;

class ShadowMap : public GraphicsObject, public RenderCallback {
public:
    typedef Vector<IShadowCaster*, 10> CasterList;

    static constexpr int kDefaultDim = 512;
    // Faces above kMaxDim are lowered to it; sizes above kRefusedDim are
    // refused for the default.
    static constexpr unsigned kMaxDim = 2048;
    static constexpr unsigned kRefusedDim = 65536;
    static constexpr float kNear = 0.1f;
    static constexpr float kFar = 100.0f;

    // Face j is GL_TEXTURE_CUBE_MAP_POSITIVE_X + j, seen along kFaceDirection[j]
    // with kFaceUp[j] up.
    static const Vec3f kFaceDirection[6];
    static const Vec3f kFaceUp[6];

    ShadowMap();
    ~ShadowMap() override;
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    void render(RenderInfo&) override {}
    // Reads the element, makes the colour cube and registers with the
    // engine. Returns 0.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    // Pass 0: the first time, finds the origo object and the casters; then,
    // while active, draws the colour cube from the origo object's position.
    void renderCallback(int pass, RenderInfo& info) override;

    // The GL name of the cube texture.
    GLuint currentTexture() const { return cubeTexture; }
    // With an info box, activation raises and deactivation lowers its use
    // count of the shadows feature.
    void setActive(bool on);
    bool isActive() const { return active; }
    // Pool mode: the depth cube of kDefaultDim texels, nothing else
    // (joinPool, then makePoolCube).
    void initPool(System* system, GraphicsEngine* engine);
    // Pool mode without GL work: keeps the engine and its context; the
    // cube's storage waits for makePoolCube.
    void joinPool(GraphicsEngine* engine);
    // Makes the depth cube and its framebuffer once; later calls and calls
    // without a context do nothing. The driver clears new storage on the
    // CPU, so an owner makes it when the level that draws it is prepared.
    void makePoolCube();
    // Draws the depth cube from centre with casters (pool mode).
    void renderForLight(RenderInfo& info, const CasterList& casters, const Vec3f& centre);

    // Logs the bound framebuffer's status and the pending GL error, if any,
    // with the label.
    static void checkShadowFramebuffer(const char* label);

    String origoName;
    GraphicsBase* origo = nullptr;
    String type;
    String castersText;
    bool castersResolved = false;
    CasterList casters;
    Vector<RefPtr<Token>, 10> tokens;
    bool active = false;
    int faceEdge = kDefaultDim;
    unsigned limitDim(unsigned dim, GLContext* context) const;
    GLuint framebuffer = 0;
    GLuint renderbuffer = 0;
    GLuint cubeTexture = 0;
    String infoBoxName;
    IFeatureInfoBox* infoBox = nullptr;
    // The engine of the object lookups and the GL context of the drawing.
    GraphicsEngine* engine = nullptr;
    GLContext* glContext = nullptr;

private:
    void resolveNames();
    // Generates the cube texture name, binds it on unit 0 and sets its
    // wrapping and filters (the labels checked after each step in pool
    // mode).
    void makeCubeTexture(GLenum filter, bool checked);
    // The framebuffer of the cube: a renderbuffer of that format on the
    // other attachment, each face attached in turn and checked.
    void makeFramebuffer(GLenum renderbufferFormat, bool depth);
    void renderCube(RenderInfo& info, const CasterList& casters, const Vec3f& centre, bool depth);
};
