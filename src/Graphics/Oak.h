#pragma once
// Oak: a tree beamed onto the planet (element "Oak", attributes "name",
// "file" (its mesh list), "texture", "electricMesh" and "scale", 1 when
// absent). It stands nowhere until OakLogic places it; placing starts its
// electric mesh, and from the moment the square starts to rise the tree is
// drawn with a grid overlay in the square's colour, which fades out over
// 2 s once the square has risen. It draws only through other objects'
// passes: the deferred engine's G-buffer, the shadow maps (from placing on)
// and the glare. Without its electric mesh it is placed and drawn plainly.
//
// OakLogic: its logic twin (attributes "name", "target", "planet"):
// "<name>:PlanetNormal" ("x:y:z") places the oak on the planet's surface
// in that direction.
#include "AxisAngle"
#include "Graphics/PlanetObjectLogic.h"
#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "gl/GLVertexArray.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/IShadowCaster.h"
#include "graphics/MeshGraphics.h"
#include "graphics/ProgramBinding.h"

class ElectricMesh;
class GraphicsEngine;
class Texture;
class TreeBuilder;

#define KV_OAK_UNIFORMS(X)         \
    X(Mat4f, u_viewProj, true)     \
    X(Mat4f, u_transform, true)    \
    X(Mat4f, u_localMatrix, true)  \
    X(Vec4f, u_color, true)        \
    X(int, u_channel, true)        \
    X(Mat4f, u_normal, true)       \
    X(Mat4f, u_model, true)        \
    X(Vec3f, u_param3f, true)      \
    X(float, u_maxLength, true)    \
    X(int, u_colorFxSampler, true) \
    X(int, u_colorSampler, true)   \
    X(float, u_fxBlend, true)      \
    X(Vec4f, u_fxColor, true)

class OakProgram : public ProgramBinding {
public:
    OakProgram(System* system, GLContext* context, const String& name);

    KV_BINDING_UNIFORM_FIELDS(KV_OAK_UNIFORMS)
};

class Oak : public AnimatedGraphicsObject, public IDeferredRenderer, public IGlareRenderer, public IShadowCaster {
public:
    Oak();
    ~Oak() override;
    Oak(const Oak&) = delete;
    Oak& operator=(const Oak&) = delete;

    // The forward pass, while no deferred display replaces the scene's
    // opaque objects: the tree in its colours (the colour channel, unlit),
    // so that it stands under the beam before the channels show. Once the
    // deferred display has drawn the tree, it is the tree's only display:
    // when the level ends and switches it off, the tree goes with it
    // instead of floating over the next level's scene.
    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;

    void animate(float dt) override;
    void renderGlare(RenderInfo& info) override;
    void setGlareColor(const Vec3f& value) override { scale = value; }
    const Vec3f* getGlareColor() override { return &scale; }
    void renderDeferredChannel(RenderInfo& info, int channel) override;
    void renderDeferred(RenderInfo& info) override;
    void renderShadow(RenderInfo& info) override;

    void deSerialize(TreeVisitor& visitor);
    // Stands the tree at position, tilted from +z towards normal, and
    // starts the electric mesh.
    void setLocation(const Vec3f& position, const Vec3f& normal);
    // The overlay's strength now.
    float fxBlend() const;

    int fxState = 0;
    float fxTime = 0.0f;
    float fxFade = 2.0f;
    String electricMeshName;
    ElectricMesh* electricMesh = nullptr;
    RefPtr<OakProgram> channelProgram;
    RefPtr<OakProgram> multiProgram;
    RefPtr<OakProgram> shadowProgram;
    RefPtr<OakProgram> glareProgram;
    RefPtr<Texture> colorTexture;
    RefPtr<Texture> gridTexture;
    String file;
    String textureName;
    Vec3f location;
    Vec3f normal;
    Vec3f scale{1.0f, 1.0f, 1.0f};
    Vector<RefPtr<MeshGraphics>> meshes;
    AxisAngle rotation;
    Vector<RefPtr<Token>> tokens;
    // By program GL name, one vertex array per mesh (in mesh order), so
    // each mesh draws from its own buffers.
    HashMap<int, RefPtr<Vector<RefPtr<GLVertexArray>>>> vertexArrays{17};
    bool placed = false;
    // Set by the deferred display's first draw after a placement.
    bool deferredShown = false;

private:
    // Draws every mesh with binding; channel -1 for none. rising: wait for
    // the square to rise; deferred: hand the meshes the square's offset.
    void drawMeshes(RenderInfo& info, OakProgram* binding, int channel, bool rising, bool deferred);
    void drawMesh(RenderInfo& info, OakProgram& binding, int channel, size_t index);

    GLContext* context = nullptr;
};

class OakLogic : public PlanetObjectLogic {
public:
    OakLogic() : PlanetObjectLogic("OakLogic") {}

    // 1 when target names no Oak, 2 when planet names no planet.
    int deSerialize(System* system, AudioSystem* audio, GraphicsEngine* graphics, PhysicsEngine* physics,
                    LogicEngine* logic, TreeVisitor& visitor, bool flag) override;
};
