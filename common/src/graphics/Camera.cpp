/*
 * Drives the scene camera from its two setup slots. Each setup builder makes a CameraSetup seeded
 * from baseSetup or currentSetup and hands it to addSetup, which restarts the blend clock. Each
 * animate advances both setups, blends them into currentSetup and promotes the second slot once
 * the blend has run its course. renderCallback then passes currentSetup on in pass 0. With both
 * slots empty, currentSetup falls back to baseSetup.
 */
#include "graphics/Camera.h"

#include <cmath>

#include "core/Easing.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

Camera::Camera() : blendDuration(3.0f), blendTime(0.0f) { currentSetup = baseSetup; }

Camera::~Camera() {
    // The tokens take the camera out of the engine's lists before the rest
    // of it goes.
    tokens.clear();
}

void Camera::render(RenderInfo&) {}

// deSerialize runs first, so the error line below can already name the camera. Without an engine
// nothing is registered and the result is 1.
int Camera::initialize(System*, GLContext*, GraphicsEngine* engine, TreeVisitor& visitor, bool) {
    deSerialize(visitor);
    if (!engine) {
        logError("Camera %s: no graphics engine to register with", name.c_str());
        return 1;
    }
    tokens.push_back(engine->addRenderCallback(this));
    tokens.push_back(engine->addAnimatable(this));
    engine->addGraphics(this);
    // The engine keeps a plain pointer: take the camera out of its lists
    // when the camera goes.
    tokens.push_back(makeRegToken([engine, this]() { engine->removeGraphics(this); }));
    return 0;
}

void Camera::serialize(TreeBuilder& builder) {
    builder.enter("Camera");
    builder.attr("name", name);
    builder.leave();
}

int Camera::deSerialize(TreeVisitor& visitor) {
    visitor.attr("name", &name);
    return 0;
}

void Camera::animate(float dt) {
    if (fromSetup) fromSetup->update(dt);
    if (toSetup) toSetup->update(dt);
    // Promotion is checked before the clock moves. Once a blend has run past blendDuration, the
    // target setup takes the first slot and frees the second for the next addSetup. The clock is
    // not reset here, so t stays at 1 until a new setup arrives.
    if (blendTime > blendDuration && fromSetup && toSetup) {
        fromSetup = toSetup;
        toSetup.reset();
    }
    blendTime += dt;
    float t = smoothStep(0.0f, blendDuration, blendTime);
    if (fromSetup && toSetup) {
        const CameraSetup& a = *fromSetup;
        const CameraSetup& b = *toSetup;
        // Each field is a straight mix that puts weight t on the target setup. With t at 0.25, a
        // fovy going from 60 to 40 gives 60*0.75 + 40*0.25 = 55.
        float u = 1.0f - t;
        currentSetup.position = a.position * u + b.position * t;
        currentSetup.target = a.target * u + b.target * t;
        currentSetup.up = a.up * u + b.up * t;
        currentSetup.fovy = a.fovy * u + b.fovy * t;
        currentSetup.aspect = a.aspect * u + b.aspect * t;
        currentSetup.near = a.near * u + b.near * t;
        currentSetup.far = a.far * u + b.far * t;
    } else if (fromSetup || toSetup) {
        currentSetup = fromSetup ? *fromSetup : *toSetup;
    } else {
        currentSetup = baseSetup;
    }
}

void Camera::renderCallback(int pass, RenderInfo& ri) {
    if (pass != 0) return;
    const float* factors = ri.aspectFactors();
    // Before the first screen size the factors are 0: keep the aspect
    // rather than divide by zero.
    if (factors[1] != 0.0f) currentSetup.aspect = factors[0] / factors[1];
    // The render state takes a view direction, target minus position, not the target point. Screen
    // factors of 16 and 9 give an aspect of about 1.78.
    const CameraSetup& c = currentSetup;
    ri.setCamera(c.position, c.target - c.position, c.up, c.near, c.far, c.fovy, c.aspect);
}

void Camera::setup(float fovy, float near, float far) {
    baseSetup.fovy = fovy;
    baseSetup.near = near;
    baseSetup.far = far;
}

float Camera::startingAngle() const {
    if (!fromSetup) return 0.0f;
    // A circling setup hands on its own angle, so the new circle goes on from where the old one
    // stands. Otherwise the angle is read from the position about the z axis: a position (0, 5, h)
    // gives atan2(5, 0) = pi/2.
    if (fromSetup->mode == CameraSetup::Circling) return fromSetup->angle;
    return std::atan2(fromSetup->position.y, fromSetup->position.x);
}

void Camera::steady(const Vec3f& position, const Vec3f& target) {
    RefPtr<CameraSetup> s(new CameraSetup());
    s->mode = CameraSetup::Steady;
    s->position = s->basePosition = position;
    s->target = s->baseTarget = target;
    s->up = s->baseUp = Vec3f(0.0f, 0.0f, 1.0f);
    s->fovy = baseSetup.fovy;
    s->near = baseSetup.near;
    s->far = baseSetup.far;
    s->aspect = currentSetup.aspect;
    addSetup(s);
}

void Camera::circleAround(const Vec3f& centre, const Vec3f& axis, float radius, float altitude, float speed,
                          float fovy) {
    RefPtr<CameraSetup> s(new CameraSetup());
    s->mode = CameraSetup::Circling;
    s->fovy = fovy > 0.0f ? fovy : baseSetup.fovy;
    s->near = baseSetup.near;
    s->far = baseSetup.far;
    s->target = s->baseTarget = centre;
    s->radius = radius;
    s->altitude = altitude;
    s->up = s->baseUp = s->axis = axis;
    s->angularSpeed = speed;
    s->aspect = currentSetup.aspect;
    s->angle = startingAngle();
    addSetup(s);
}

void Camera::fovNearFar(float fovy, float near, float far) {
    RefPtr<CameraSetup> s(new CameraSetup());
    const CameraSetup& c = currentSetup;
    s->mode = c.mode;
    s->position = c.position;
    s->basePosition = c.basePosition;
    s->radius = c.radius;
    s->altitude = c.altitude;
    s->angularSpeed = c.angularSpeed;
    s->axis = c.axis;
    s->aspect = c.aspect;
    // Up and target come from the base values, so the sway that update adds to target is not
    // carried over. Only near and far are written back to baseSetup; the base field of view is
    // kept.
    s->up = s->baseUp = c.baseUp;
    s->target = s->baseTarget = c.baseTarget;
    s->fovy = fovy;
    s->near = near;
    s->far = far;
    baseSetup.near = near;
    baseSetup.far = far;
    s->angle = startingAngle();
    addSetup(s);
}

void Camera::trackPlanetCamera(const RefPtr<IPlanetCamera>& planetCamera) {
    if (planetCamera.isNull()) {
        logError("Camera %s: no planet camera to track", name.c_str());
        return;
    }
    RefPtr<CameraSetup> s(new CameraSetup());
    s->mode = CameraSetup::FollowPlanet;
    s->planetCamera = planetCamera;
    s->near = baseSetup.near;
    s->far = baseSetup.far;
    // update(0) pulls the view from the planet camera, so the base position and target below
    // record where it stands now.
    s->update(0.0f);
    s->basePosition = s->position;
    s->baseTarget = s->target;
    addSetup(s);
}

void Camera::addSetup(const RefPtr<CameraSetup>& setup) {
    if (!fromSetup) {
        fromSetup = setup;
    } else if (!toSetup) {
        toSetup = setup;
    } else {
        logError("No available camera slots, disregarding this setup");
        return;
    }
    blendTime = 0.0f;
}

void Camera::getCurrentSetup(CameraState& state) const {
    const CameraSetup& c = currentSetup;
    state.position = c.position;
    state.target = c.target;
    Vec3f d = c.target - c.position;
    // Up is made square to the view direction. Crossing the direction with up gives a side vector,
    // and crossing that side with the direction gives an up at right angles to it.
    state.up = normalize(cross(normalize(cross(d, c.up)), d));
    state.fovy = c.fovy;
    state.aspect = c.aspect;
    state.near = c.near;
    state.far = c.far;
}
