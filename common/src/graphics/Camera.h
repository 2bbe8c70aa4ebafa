#pragma once
// Camera: the scene camera of a world. It draws nothing; every frame it
// advances its setups and, in the PreRender pass, writes its view into the
// render state, from which every later draw takes its matrices and frustum.
// New setups arrive through two slots: the first is shown at once, a
// second one is blended to over three seconds with a smooth step and then
// takes the first slot. CameraLogic turns scene messages into setups.
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"

#include "Logic/RenderCallback.h"
#include "graphics/Animatable.h"
#include "graphics/CameraSetup.h"
#include "graphics/CameraState.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"

class TreeBuilder;

class Camera : public AnimatedGraphicsObject, public RenderCallback {
public:
    Camera();
    ~Camera() override;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    void render(RenderInfo& info) override;
    // Reads the name, registers as render callback and animatable and files
    // itself with the engine; the registrations end with the camera.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    const Vec3f* getPosition() override { return &currentSetup.position; }
    void animate(float dt) override;
    void serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor);
    // Pass 0 only: the current view into the render state.
    void renderCallback(int pass, RenderInfo& info) override;

    // The base field of view and planes, at once (no new setup).
    void setup(float fovy, float near, float far);
    void steady(const Vec3f& position, const Vec3f& target);
    // Circles centre about axis; a fovy of 0 or less keeps the base one.
    void circleAround(const Vec3f& centre, const Vec3f& axis, float radius, float altitude, float speed, float fovy);
    // The current view with a new field of view and planes.
    void fovNearFar(float fovy, float near, float far);
    void trackPlanetCamera(const RefPtr<IPlanetCamera>& planetCamera);
    // Puts the setup into the first free slot; with both slots busy it is
    // dropped with a log line.
    void addSetup(const RefPtr<CameraSetup>& setup);
    // Writes this frame's view for a camera that follows this one.
    void getCurrentSetup(CameraState& state) const;

    CameraSetup baseSetup;
    CameraSetup currentSetup;
    RefPtr<CameraSetup> fromSetup;
    RefPtr<CameraSetup> toSetup;
    float blendDuration;
    float blendTime;
    Vector<RefPtr<Token>, 10> tokens;

private:
    // The circle angle a new circling or field-of-view setup starts from.
    float startingAngle() const;
};
