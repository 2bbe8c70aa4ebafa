#pragma once
// SkySphere: the night sky's dome, a vertex-coloured sphere of radius 400
// centred 3 units below the origin whose colour runs from a purple horizon
// through a violet middle band to a navy zenith. "u_fade" scales it.
#include "RefPtr"
#include "Vec3f"
#include "gl/UniformSet.h"

class Geo;
class GLContext;
class RenderInfo;
class System;

class SkySphere {
public:
    // The three colours before they are halved for the dome.
    static const Vec3f kHorizon;
    static const Vec3f kMiddle;
    static const Vec3f kZenith;

    // Builds and uploads the dome (16 rings of 16 segments).
    SkySphere(System* system, GLContext* context);
    ~SkySphere();
    SkySphere(const SkySphere&) = delete;
    SkySphere& operator=(const SkySphere&) = delete;

    // The dome's colour at height z of the unit sphere (z up).
    static Vec3f colorAt(float z);

    void render(RenderInfo& info, float fade);

    RefPtr<Geo> geometry;
    RefPtr<UniformSet> uniforms;
};
