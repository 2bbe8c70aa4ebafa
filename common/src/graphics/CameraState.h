#pragma once
// The view a camera shows in one frame, as another camera that follows it
// reads it (Camera::getCurrentSetup).
#include "Vec3f"

struct CameraState {
    Vec3f position;
    Vec3f target;
    // Unit length and orthogonal to target - position.
    Vec3f up;
    float fovy = 0.0f;
    float aspect = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
};
