#pragma once
// An object advanced once per frame by GraphicsEngine::animate, after the
// frame's passes, in registration order.
#include "String"

class Animatable {
public:
    virtual ~Animatable() {}
    // Advances by dt seconds.
    virtual void animate(float dt) = 0;
    virtual String getName() = 0;
};
