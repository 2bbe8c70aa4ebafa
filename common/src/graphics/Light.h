#pragma once
// A point light of the render state's light lists, shared through RefPtr.
#include "Vec3f"

class Light {
public:
    Vec3f position;
    Vec3f color;
    float strength = 1.0f;
};
