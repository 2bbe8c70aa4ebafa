#pragma once
// PlanetCamera: the planet levels' second, virtual camera. It is a small
// satellite (the meshes of "camera.xml": body, hat, solar panels and four
// flashing lights) that orbits the planet; its eye, view direction and
// frustum feed the planet shaders' detail and visibility tests, and its
// frustum is drawn as a translucent wire pyramid. It can also copy the game
// camera so that the shaders use the real view.
//
// Modes: 0 orbit, 1 swing, 2 below, 3 follow the game camera, 4 parked.
// The planet's shared data creates it, the planet moves and draws it.
#include <cstdint>

#include "AxisAngle"
#include "HashMap"
#include "Logic/RenderCallback.h"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "gl/GLBuffer.h"
#include "gl/GLVertexArray.h"
#include "graphics/IPlanetCamera.h"

class GLContext;
class GraphicsEngine;
class MeshGraphics;
class System;
class Texture;
class UniformSet;

class PlanetCamera : public RenderCallback, public IPlanetCamera {
public:
    enum Mode { kOrbit = 0, kSwing = 1, kBelow = 2, kFollow = 3, kParked = 4 };
    enum Plane { kNear = 0, kFar, kLeft, kRight, kTop, kBottom };

    PlanetCamera();
    ~PlanetCamera() override;
    PlanetCamera(const PlanetCamera&) = delete;
    PlanetCamera& operator=(const PlanetCamera&) = delete;

    // Keeps the system and context, loads "wire.png" and the meshes of
    // "camera.xml"; always 0. Without a context only the placement works.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine);

    void setMode(int value) { mode = value; }
    void setFov(float degrees) { fov = degrees; }
    void setAspect(float value) { aspectRatio = value; }
    void setNearFar(const Vec2f& value) { nearFarPair = value; }
    void setPlanetTarget(const Vec3f& centre, float orbitDistance) {
        planetCentre = centre;
        distance = orbitDistance;
    }
    void followCamera(Camera* camera) override {
        followed = camera;
        mode = kFollow;
    }

    float fovY() override { return fov; }
    Vec3f position() override { return eye; }
    Vec3f up() override { return upDir; }
    Vec3f target() override { return lookAt; }
    Vec2f tessSpan() override { return nearFarPair; }
    Vec2f nearFar() const { return nearFarPair; }
    float aspect() const { return aspectRatio; }
    const Vec4f* frustumPlanes() const { return planes; }

    // Places the camera for its mode and recomputes its direction and planes.
    void update();
    // Runs the clock, places the camera and advances the fade.
    void animate(float dt);
    // Starts a fade in (from hidden) or out (from shown); otherwise nothing.
    void setEnabled(bool on) override;
    void updatePlanes();
    // The five vertices (x, y, z, u, v) of the frustum pyramid: from the
    // origin along +y to a depth of the far distance, at most 10.
    static void frustumPyramid(float fovDegrees, float aspect, float farDistance, float out[25]);
    // The frustum pyramid's buffers, vertex array and program, made anew.
    void buildFrustumMesh();
    // Nothing unless visible; glareOnly draws the flashers only, otherwise
    // the model and the frustum.
    void draw(RenderInfo& info, bool glareOnly);
    // Pass 0: a frame without a light gets one at (0, 0, 1000).
    void renderCallback(int pass, RenderInfo& info) override;

    // The brightness of flasher i at the clock time t.
    static float flasherBrightness(int i, float t);

    System* system = nullptr;
    GLContext* glContext = nullptr;
    Vec3f axisUp{0.0f, 1.0f, 0.0f};
    Vec3f axisForward{0.0f, 0.0f, 1.0f};
    int mode = kOrbit;
    float time = 0.0f;
    Vec3f eye;
    AxisAngle orientation;
    Vec3f lookAt;
    Vec3f direction;
    Vec3f upDir;
    Vec2f nearFarPair{0.0f, 0.0f};
    float fov = 0.0f;
    float aspectRatio = 0.0f;
    bool showFrustum = false;
    Vec3f planetCentre;
    float distance = 0.0f;
    Mat4f model;
    Vector<RefPtr<MeshGraphics>> meshes;
    HashMap<String, RefPtr<MeshGraphics>> meshByName;
    uint16_t frustumIndexCount = 12;
    int frustumStride = 20;
    GLVertexBuffer frustumVertices;
    GLIndexBuffer frustumIndices;
    RefPtr<GLVertexArray> frustumVertexArray;
    RefPtr<UniformSet> frustumProgram;
    RefPtr<Texture> wireTexture;
    Vec4f planes[6];
    Camera* followed = nullptr;
    int fadeState = 0;
    float fadeDuration = 3.0f;
    float fadeStart;
    float visibility = 0.0f;

private:
    void drawModel(RenderInfo& info);
    void drawFlashers(RenderInfo& info);
    void drawFrustum(RenderInfo& info);
    MeshGraphics* mesh(const char* name);
};
