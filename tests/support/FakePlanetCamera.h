#pragma once
// A planet camera standing at a fixed view, for the camera tests: it notes
// whether it was switched on and which camera it follows.
#include "Vec2f"
#include "Vec3f"
#include "graphics/IPlanetCamera.h"

class FakePlanetCamera : public IPlanetCamera {
public:
    float fovY() override { return 50.0f; }
    Vec3f position() override { return Vec3f(0, 0, 100); }
    Vec3f up() override { return Vec3f(0, 1, 0); }
    Vec3f target() override { return Vec3f(0, 0, 0); }
    Vec2f tessSpan() override { return Vec2f(0.5f, 900.0f); }
    void setEnabled(bool on) override { enabled = on; }
    void followCamera(Camera* c) override { followed = c; }
    bool enabled = true;
    Camera* followed = nullptr;
};
