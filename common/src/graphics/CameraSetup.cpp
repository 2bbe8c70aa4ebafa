#include "graphics/CameraSetup.h"

#include <cmath>

#include "Mat4f"

Vec3f CameraSetup::sway() const {
    float d = 0.01f * (position - target).length();
    return Vec3f(std::cos(0.3f * time), std::cos(0.7f * time), std::cos(time)) * d;
}

void CameraSetup::update(float dt) {
    time += dt;
    switch (mode) {
        case Steady:
            target = baseTarget + sway();
            break;
        case Circling: {
            angle += dt * angularSpeed;
            Vec3f side = cross(axis, Vec3f(0.0f, -1.0f, 0.0f));
            if (side.length() <= 0.0f) side = cross(axis, Vec3f(1.0f, 0.0f, 0.0f));
            Vec3f offset = Mat4f::rotation(side, 90.0f - altitude).transform(axis * radius, 0.0f);
            // The angle turns at 360/pi degrees per radian: twice the plain
            // conversion, which is how every scene's speeds were tuned.
            offset = Mat4f::rotation(axis, angle * 360.0f / float(M_PI)).transform(offset, 0.0f);
            position = target + offset;
            target = baseTarget + sway();
            break;
        }
        case FollowPlanet: {
            // A setup that lost its planet camera keeps its last view.
            if (planetCamera.isNull()) break;
            IPlanetCamera& pc = *planetCamera;
            fovy = pc.fovY();
            Vec3f p = pc.position();
            up = pc.up();
            position = p;
            target = p + normalize(pc.target() - p);
            Vec2f span = pc.tessSpan();
            near = span.x;
            far = span.y;
            break;
        }
        default:
            break;
    }
}
