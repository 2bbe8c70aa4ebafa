#pragma once
// SkySphere: the night sky's dome, a vertex-coloured sphere of radius 400
// centred 3 units below the origin whose colour runs from a purple horizon
// through a violet middle band to a navy zenith. "u_fade" scales it. The
// terrain's daylight uses a second dome in day colours.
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

    // The daylight dome's colours, as they are drawn: a pale hazy horizon
    // (the far terrain's tint) through a light blue to a blue zenith.
    static const Vec3f kDayHorizon;
    static const Vec3f kDayMiddle;
    static const Vec3f kDayZenith;

    // Builds and uploads the dome (16 rings of 16 segments), with the night
    // colours, or the daylight colours when daylight is true.
    SkySphere(System* system, GLContext* context, bool daylight = false);
    ~SkySphere();
    SkySphere(const SkySphere&) = delete;
    SkySphere& operator=(const SkySphere&) = delete;

    // The dome's colour at height z of the unit sphere (z up).
    static Vec3f colorAt(float z);
    // The same between three given colours.
    static Vec3f colorAt(float z, const Vec3f& horizon, const Vec3f& middle, const Vec3f& zenith);

    void render(RenderInfo& info, float fade);

    RefPtr<Geo> geometry;
    RefPtr<UniformSet> uniforms;
};
