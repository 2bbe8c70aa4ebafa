#pragma once
// What the scene camera needs of a planet's own camera: the view to copy
// while it tracks it, a switch for its display, and following the scene
// camera in turn. The planet camera implements it beside its main base.
#include "Vec2f"
#include "Vec3f"

class Camera;

class IPlanetCamera {
public:
    virtual ~IPlanetCamera() {}
    // Vertical field of view in degrees.
    virtual float fovY() = 0;
    virtual Vec3f position() = 0;
    virtual Vec3f up() = 0;
    virtual Vec3f target() = 0;
    // The near and far distances the scene camera uses while tracking.
    virtual Vec2f tessSpan() = 0;
    // Shows or hides the planet camera's own display, with a transition.
    virtual void setEnabled(bool enabled) = 0;
    // From now on the planet camera copies camera's view every frame
    // (Camera::getCurrentSetup).
    virtual void followCamera(Camera* camera) = 0;
};
