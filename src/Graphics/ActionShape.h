#pragma once
// ActionShape: the animated character of the terrain levels. A skinned main
// mesh driven by an Armature, rigid meshes riding on single bones and named
// actions, all from a shape file below "scenes/". The shape materialises and
// dematerialises in a transporter beam (an additive, textured cylinder
// sweeping over it while the meshes fade in or out), walks over the terrain
// to a point and reports its arrival, turns to a direction, and can switch a
// reflection cube map on; while shown with that cube map it counts the cube
// map's use in the dashboard's reflections slot.
//
// States: 0 hidden, 1 appearing, 2 visible, 3 disappearing. A transition
// lasts transitionTime; while it runs the shape is drawn blended and
// depth-sorted, afterwards opaque.
//
// XML (element "ActionShape"): "name", "file" (shape file), "position",
// "debug" (draw the bones), "color" (tint while fading), "scale",
// "cube_map" (a CubeMap), "dashboardInfoBox" (the HUD's info box).
#include <functional>

#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"
#include "graphics/ActionPerformer.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/IShadowCaster.h"

class Action;
class Armature;
class CubeMap;
class Geo;
class GLContext;
class IFeatureInfoBox;
class MeshGraphics;
class Terrain;
class Texture;
class Token;
class UniformSet;
struct MeshSlave;

// The transporter effect: a cylinder around the shape whose texture scrolls
// down while it materialises (and, flipped upside down, while it leaves).
class TransporterBeam {
public:
    TransporterBeam(System* system, GLContext* context);
    ~TransporterBeam();
    TransporterBeam(const TransporterBeam&) = delete;
    TransporterBeam& operator=(const TransporterBeam&) = delete;

    void start(float dir) {
        offset = 1.0f;
        rate = (-1.0f - span) / duration;
        direction = dir;
    }
    void render(RenderInfo& info);

    RefPtr<Geo> cylGeo;
    RefPtr<UniformSet> program;
    RefPtr<Texture> texture;
    Vec3f position{0.0f, 0.0f, 0.0f};
    float duration = 2.5f;
    float span = 0.5f;
    float direction = 1.0f;
    float rate = (-1.0f - 0.5f) / 2.5f;
    float offset = 1.0f;
};

class ActionShape : public AnimatedGraphicsObject,
                    public ActionPerformer,
                    public IGlareRenderer,
                    public IShadowCaster,
                    public IGlareObstructor {
public:
    enum State { Hidden = 0, Appearing = 1, Shown = 2, Disappearing = 3 };
    // The longest armature step of one animate call.
    static constexpr float kMaxStep = 0.0166667f;

    ActionShape();
    ~ActionShape() override;
    ActionShape(const ActionShape&) = delete;
    ActionShape& operator=(const ActionShape&) = delete;

    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    // Reads "scenes/" + file. 0 on success; 1 when the document is missing or
    // lacks the armature, the main mesh or a slave's mesh.
    int loadShape(System* system, GLContext* context, const String& file);

    void animate(float dt) override;
    void render(RenderInfo& info) override;
    void renderShadow(RenderInfo& info) override;
    void renderGlare(RenderInfo& info) override;
    void setGlareColor(const Vec3f&) override {}
    const Vec3f* getGlareColor() override { return &color; }
    void renderObstructor(RenderInfo& info) override { render(info); }
    bool isVisible() override { return state != Hidden; }

    int startAction(const String& name) override;
    int startActionForResult(const String& name, std::function<void(const String&)> done) override;
    void stopAction(const String& name) override;

    void setVisible(bool show);
    void setSuperReflective(bool on);
    void setPosition(const Vec3f& p) { position = p; }
    void setDirection(const Vec3f& d);
    void goTo(const Vec2f& target, Terrain* terrain, std::function<void(const String&)> arrived);
    // Degrees about z facing the direction (x, y): 0 for -y, 90 for +x.
    static float headingOf(float x, float y);

    int state = Hidden;
    float transitionTime = 3.0f;
    Vec3f scale{1.0f, 1.0f, 1.0f};
    RefPtr<Armature> armature;
    Vector<RefPtr<Action>, 10> actions;
    Vector<RefPtr<Token>, 10> tokens;
    RefPtr<MeshGraphics> mesh;
    bool debug = false;
    float transitionStart = 0.0f;
    float clock = 0.0f;
    float heading = 0.0f;
    Vec3f color{1.0f, 0.0f, 0.0f};
    String cubeMapName;
    CubeMap* cubeMap = nullptr;
    Vector<RefPtr<MeshSlave>, 10> slaves;
    String meshName;
    bool moving = false;
    float speed = 0.5f;
    Vec2f target{0.0f, 0.0f};
    Terrain* terrain = nullptr;
    std::function<void(const String&)> onArrived;
    RefPtr<TransporterBeam> beam;
    GraphicsEngine* engine = nullptr;
    String infoBoxName;
    IFeatureInfoBox* infoBox = nullptr;
    // Set while the shape is filed in the engine's lists.
    bool filed = false;

private:
    void refile(bool depthSorted);
    bool inView(RenderInfo& info);
    // Draws one mesh with the transition's tint and fade; an empty program
    // name draws with the mesh's own shader.
    void drawMesh(RenderInfo& info, MeshGraphics& m, const String& program);
    void drawSlaves(RenderInfo& info, const String& program);
    void placeSlave(MeshSlave& s);
};
