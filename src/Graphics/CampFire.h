#pragma once
// CampFire: the camp fire on the terrain. Log meshes from a mesh document, a
// flickering point light put into the frame's render state, flame layers
// (Flames) and an ember ParticleSystem switched on and off, run through six
// states:
//   0 off, 1 "Inactive", 2 "SimpleGlow", 3 "SimpleFlames",
//   4 "SimpleFlamesWithEmbers", 5 "FlamesDeLuxe", 6 "Teardown".
// Off, the frame's light is left as it is (the terrain levels' daylight);
// from "Inactive" on it is the fire's, none while the pile lies cold.
// Every state change builds the meshes up again over fadeInDuration; the
// teardown fades them out and, at teardownDuration, the fire leaves the
// engine for good. The first state change has the embers fill their pool
// over the next frames.
//
// XML (element "CampFire"): "name", "file" (mesh document below "scenes/"),
// "position" (kept only), "particles" (name of the ember ParticleSystem).
#include "Logic/LogicBase.h"
#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "graphics/GraphicsLogic.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/IShadowCaster.h"

class Flames;
class MeshGraphics;
class ParticleSystem;
class Token;
class TreeBuilder;

// The wandering of the light: half circles of radius 0.3 |amplitude| while
// rising or falling by up to |amplitude|, alternately above and below rest.
struct FireFlicker {
    Vec3f offset{0.0f, 0.0f, 0.0f};
    float time = 0.0f;
    float period = 1.0f;
    float amplitude = 1.0f;
    bool upward = true;
    void update(float dt);
};

class CampFire : public AnimatedGraphicsObject, public RenderCallback, public IGlareRenderer, public IShadowCaster {
public:
    enum State { Off = 0, Inactive, SimpleGlow, SimpleFlames, SimpleFlamesWithEmbers, FlamesDeLuxe, Teardown };
    // The state of that message value (1 .. 6), or 0.
    static int stateByName(const String& text);

    CampFire();
    ~CampFire() override;
    CampFire(const CampFire&) = delete;
    CampFire& operator=(const CampFire&) = delete;

    void render(RenderInfo& info) override { draw(info, false); }
    // Seen while the fire burns; found at its light.
    bool isVisible() override { return state != Off; }
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    const Vec3f* getPosition() override { return &lightPosition; }
    void renderShadow(RenderInfo& info) override;
    void renderGlare(RenderInfo& info) override { draw(info, true); }
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }
    void renderCallback(int pass, RenderInfo& info) override;
    void animate(float dt) override;
    int serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);

    void setState(int s);
    void setPosition(const Vec3f& p);
    void draw(RenderInfo& info, bool glare);
    // The share of every mesh drawn now (0 .. 1).
    float fadeFraction() const;
    // Where the light rests: the first mesh's position, or, without meshes,
    // the placed position plus the mesh offset.
    Vec3f anchor() const;

    Vec3f glareColor{0.0f, 0.0f, 0.0f};
    String file;
    String particlesName;
    Vec3f lightPosition{0.0f, 0.0f, 0.0f};
    FireFlicker flicker;
    GraphicsEngine* engine = nullptr;
    Vector<RefPtr<MeshGraphics>, 10> meshes;
    int state = Off;
    Vector<RefPtr<Token>, 10> tokens;
    float fadeInDuration = 1.5f;
    float teardownDuration = 1.5f;
    float stateTime = 1.5f;
    RefPtr<Flames> flames;
    Vec3f flamesOffset{0.0f, 0.0f, -0.15f};
    Vec3f meshOffset{0.0f, 0.0f, 0.15f};
    ParticleSystem* particles = nullptr;
    // The last placed position plus the mesh offset, for a fire without
    // meshes.
    Vec3f placed{0.0f, 0.0f, 0.15f};
    // Set while the fire is filed in the engine's graphics lists.
    bool filed = false;

private:
    void leaveEngine();
};

// CampFireLogic: the fire's logic twin ("CampFireLogic": "name", "target",
// "terrain"). "Campfire:SetState" with a state name changes the fire's
// state; "FractalTerrain:AtNewLevel" sets the fire onto the terrain at its
// current horizontal place.
class CampFireLogic : public GraphicsLogic {
public:
    CampFireLogic() : GraphicsLogic("CampFireLogic") {}

    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    String terrain;
    String prefix{"Campfire"};
};
