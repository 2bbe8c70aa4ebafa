#pragma once
// The night sky's moon and deep-sky objects: mesh sets read from a mesh
// list and drawn by the sky itself (they are not in the engine's draw
// lists).
//
// Moon: meshes of "moon.xml" that wait until the first moonrise, then rise
// along a vertical arc from one angle to another in (to - from) / speed
// seconds on a smoothstep curve and stay there, spinning about z at 4
// degrees per second; lit by a light behind them and drawn with the
// "MoonGlow" program in the glare pass.
//
// AstroMeshes: meshes of "astro.xml" whose highlight ramps in over
// duration seconds from the sky-clock time start.
#include "RefPtr"
#include "Vec3f"
#include "Vector"
#include "graphics/MeshGraphics.h"

class GLContext;
class GraphicsEngine;
class RenderInfo;
class System;

class AstroMeshes {
public:
    // Draws every mesh highlighted by intensity x the squared ramp x alpha.
    void render(RenderInfo& info, float skyClock, float alpha);
    // The highlight at the sky-clock time (before alpha).
    float highlight(float skyClock) const;

    Vector<RefPtr<MeshGraphics>> meshes;
    float start = 0.0f;
    float duration = 3.0f;
    float intensity = 0.5f;
};

class Moon {
public:
    static constexpr float kDistance = 200.0f;

    // Reads "moon.xml"; always 0 (a missing list leaves the moon empty).
    int init(System* system, GLContext* context, GraphicsEngine* engine);
    void animate(float dt) { clock += dt; }
    // Starts a rise at the azimuth (degrees about z) from one elevation
    // angle to another at speed degrees per second. A speed of 0 or less
    // puts the moon at to at once.
    void rise(float azimuth, float fromAngle, float toAngle, float riseSpeed);
    // The rise angle now, in degrees.
    float angle() const;
    // Where the moon is now.
    Vec3f currentPosition() const;
    void render(RenderInfo& info, bool glare);

    bool active = false;
    Vector<RefPtr<MeshGraphics>> meshes;
    float size = 100.0f;
    Vec3f base{0.0f, 0.0f, 0.0f};
    Vec3f axis{0.0f, 1.0f, 0.0f};
    float from = 0.0f;
    float to = 0.0f;
    float range = 0.0f;
    float start = 0.0f;
    float end = 0.0f;
    float clock = 0.0f;
    float speed = 0.0f;
    Vec3f glowColor{0.0f, 0.0f, 0.0f};
    Vec3f lightPos{0.0f, 0.0f, 0.0f};
};
