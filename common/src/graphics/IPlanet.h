#pragma once
// What the scene camera's logic needs of a planet graphics object; the
// camera recognises a planet among the engine's objects by this interface.
#include "RefPtr"
#include "Vec3f"

#include "graphics/IPlanetCamera.h"

class IPlanet {
public:
    virtual ~IPlanet() {}
    // A new reference to the planet's own camera.
    virtual RefPtr<IPlanetCamera> getPlanetCamera() = 0;
    // The point of the planet's surface in the unit direction dir.
    virtual Vec3f surfacePosition(const Vec3f& dir) = 0;
};
