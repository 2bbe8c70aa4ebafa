#pragma once
// One camera move: a steady view, a circle around a point, or following a
// planet camera. The scene camera holds up to two and blends between them.
#include <cstdint>

#include "RefPtr"
#include "Vec3f"

#include "graphics/IPlanetCamera.h"

class CameraSetup {
public:
    enum Mode { Steady = 0, Circling = 1, FollowPlanet = 2 };

    int32_t mode = Steady;
    Vec3f position;
    Vec3f basePosition;
    Vec3f up;
    Vec3f baseUp;
    Vec3f target;
    // The point looked at when the setup was made; the centre of a circle.
    Vec3f baseTarget;
    // Circle axis (mode 1).
    Vec3f axis;
    float radius = 0.0f;
    // Degrees above the plane normal to the axis.
    float altitude = 0.0f;
    float fovy = 0.0f;
    float aspect = 0.0f;
    // Circle angle in radians.
    float angle = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    // Radians added to angle per second.
    float angularSpeed = 0.05f;
    // Seconds since the setup was made; drives the sway.
    float time = 0.0f;
    RefPtr<IPlanetCamera> planetCamera;

    // Advances by dt seconds: sways the target, moves along the circle or
    // copies the planet camera's view.
    void update(float dt);

private:
    // A slow drift of the target, 1 % of the viewing distance.
    Vec3f sway() const;
};
