#pragma once
// LightOrbs: glowing spheres that are also point lights (element
// "LightOrbs", attributes "name" and "infoBox"). The orbs form a setup
// around a point of the planet: a turning ring ("Circle"), wobbling rings
// of five ("Cloud") or a column along the normal ("Stack"). A setup
// releases one orb every 0.5 s; ring orbs fly in over 1.5 s from 10 units
// up the axis. A new setup takes the orbs over in 3 s; a third one offered
// while two are held is dropped. Each orb's light joins the frame's simple
// or shadow-casting light list once, on the first pass 0 after it appears.
// The orbs draw into the deferred engine's G-buffer and the glare pass.
//
// LightOrbsLogic: its logic twin (attributes "name", "target" and
// "planet"): "<name>:PlanetNormal" ("x:y:z") picks the centre and axis of
// the next setup, "<name>:SetOrbCnt" (an integer) starts a ring of radius
// 3, "<name>:Setup" ("Count=… Type=Circle|Cloud|Stack Shadows=Yes
// Param=…") any setup.
#include "Graphics/PlanetObjectLogic.h"
#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "gl/ShaderAttribute.h"
#include "gl/ShaderProgram.h"
#include "gl/Uniform.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/Light.h"
#include "graphics/ProgramBinding.h"

class Geo;
class GraphicsEngine;
class IFeatureInfoBox;
class IPlanet;
class TreeBuilder;

#define KV_LIGHT_ORBS_UNIFORMS(X) \
    X(Mat4f, u_viewProj, false)   \
    X(Vec4f, u_color, true)       \
    X(Vec4f, u_material, true)

class LightOrbsProgram : public ProgramBinding {
public:
    LightOrbsProgram(System* system, GLContext* context, const String& name);

    KV_BINDING_UNIFORM_FIELDS(KV_LIGHT_ORBS_UNIFORMS)
};

class LightOrbs : public AnimatedGraphicsObject,
                  public IDeferredRenderer,
                  public RenderCallback,
                  public IGlareRenderer {
public:
    enum Mode { kCircle = 0, kCloud = 1, kStack = 2 };
    // Each orb has a timer in every setup; a count beyond this is clamped.
    static constexpr int kMaxOrbs = 256;

    struct Orb {
        RefPtr<Light> light{new Light()};
        bool added = false;
    };
    struct Setup {
        Vec3f center, axis, side;
        Vector<float> timers;
        int released = 0;
        int count = 0;
        float interval = 0.5f;
        float nextRelease = 0.0f;
        float time = 0.0f;
        float flyInTime = 1.5f;
        float startHeight = 10.0f;
        int mode = kCircle;
        bool shadows = false;
        float radius = 0.0f;

        void advance(float dt);
        float strength(int i) const;
        // False (and *out untouched) for an orb it has not released.
        bool position(int i, Vec3f* out) const;
    };

    LightOrbs();
    ~LightOrbs() override;
    LightOrbs(const LightOrbs&) = delete;
    LightOrbs& operator=(const LightOrbs&) = delete;

    void render(RenderInfo&) override {}
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;

    void renderGlare(RenderInfo& info) override;
    void setGlareColor(const Vec3f& value) override { glareVector = value; }
    const Vec3f* getGlareColor() override { return &glareVector; }
    void animate(float dt) override;
    void renderCallback(int pass, RenderInfo& info) override;
    void renderDeferredChannel(RenderInfo& info, int channel) override;
    void renderDeferred(RenderInfo& info) override;

    // Makes a setup and offers it; count is clamped to 0 … kMaxOrbs.
    void setup(const Vec3f& center, const Vec3f& axis, int mode, int count, bool shadows, float radius);
    static int clampCount(int count);

    RefPtr<Setup> current;
    RefPtr<Setup> next;
    Vector<RefPtr<Orb>> orbs;
    RefPtr<LightOrbsProgram> colorProgram;
    RefPtr<LightOrbsProgram> multiProgram;
    RefPtr<Geo> sphere;
    float blendTime = 0.0f;
    float blendDuration = 3.0f;
    Vector<RefPtr<Token>> tokens;
    Vec3f glareVector;
    String infoBoxName;
    IFeatureInfoBox* infoBox = nullptr;
    bool shadowsReported = false;

private:
    void updateOrbs();
    void drawAll(RenderInfo& info, LightOrbsProgram* binding, bool lightColour);
    void drawOrb(RenderInfo& info, LightOrbsProgram& binding, const Vec3f& at, const Vec4f& colour, float strength);
};

class LightOrbsLogic : public PlanetObjectLogic {
public:
    LightOrbsLogic() : PlanetObjectLogic("LightOrbsLogic") {}

    // 1 when target names no LightOrbs, 2 when planet names no planet.
    int deSerialize(System* system, AudioSystem* audio, GraphicsEngine* graphics, PhysicsEngine* physics,
                    LogicEngine* logic, TreeVisitor& visitor, bool flag) override;
};
