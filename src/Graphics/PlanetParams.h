#pragma once
// The data one planet's parts share: the planet's textures and noise cube,
// the noise and material settings, the meshes of its mesh list, its camera,
// its placement and clock, the state of a complexity transition and of the
// grid-overlay fade. The noise lookups, the displaced geometry and the space
// sphere's cube map read the noise settings; the planet fills the resources.
//
// Every planet pass sets its uniforms through setMaterialUniforms,
// setCameraUniforms and setFadeUniforms, in that order, so that all planet
// programs see the same transform, material, camera and cross-fade values.
#include <cstdint>

#include "Graphics/PlanetCamera.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "HashMap"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vec4f"
#include "Vector"
#include "gl/Texture.h"
#include "graphics/MeshGraphics.h"

class GLContext;
class GraphicsEngine;
class PlanetTessProgramBinding;
class RenderInfo;
class System;
class TextureDecodeAhead;

class PlanetParams {
public:
    PlanetParams() : meshByName(17) {}
    PlanetParams(const PlanetParams&) = delete;
    PlanetParams& operator=(const PlanetParams&) = delete;
    // Releases the camera's registrations first, then the camera, the
    // meshes, the noise cube and the textures.
    ~PlanetParams() {
        tokens.clear();
        camera.reset();
        meshByName.clear();
        meshes.clear();
        noiseTexture.reset();
        wireTexture.reset();
        waterNormalTexture.reset();
        snowTexture.reset();
        rockTexture.reset();
        grassTexture.reset();
    }

    // The noise cube, the meshes of "icosphere.xml" and the planet camera
    // (registered as a render callback); starts the first transition.
    // Always 0. Without a context only the camera is made. The five
    // textures wait for loadTextures: only a built planet draws them.
    int loadResources(System* system, GLContext* context, GraphicsEngine* engine);
    // Hands the five textures' files to ahead, which decodes them (main
    // thread).
    static void addTextures(TextureDecodeAhead& ahead, System* system, GLContext* context);
    // Loads the five textures through the context once; later calls and
    // calls without a context do nothing.
    void loadTextures(System* system, GLContext* context);
    // Restarts the transition towards level.
    void setComplexity(int level);
    int getComplexity() const { return complexity; }
    // Runs the clock and ends a grid fade that has run its time.
    void advanceTime(float dt);
    // Starts a grid fade in (from hidden) or out (from shown); otherwise
    // nothing.
    void setShowGrid(bool on);
    float gridAlpha() const;
    // Hands a changed field of view or aspect of the frame to the camera,
    // which recomputes its planes and frustum mesh.
    void syncProjection(RenderInfo& info);
    // The model matrix T(offset) R(axis, angle) S(scale radius).
    Mat4f modelMatrix(float scale) const;
    void setMaterialUniforms(PlanetTessProgramBinding& program, RenderInfo& info, float scale);
    void setCameraUniforms(PlanetTessProgramBinding& program, RenderInfo& info);
    // The cross-fade band along x: fixed outside a solid transition, else
    // sweeping over the planet as the transition runs.
    Vec2f fadeBand(bool solid) const;
    void setFadeUniforms(PlanetTessProgramBinding& program, RenderInfo& info, bool solid);

    RefPtr<Texture> grassTexture;
    RefPtr<Texture> rockTexture;
    RefPtr<Texture> snowTexture;
    RefPtr<Texture> waterNormalTexture;
    // The grid texture.
    RefPtr<Texture> wireTexture;
    RefPtr<PlanetNoiseTexture3d> noiseTexture;
    float noiseSize = 64.0f;
    // 0 until the planet loads its resources, then 2 / noiseSize.
    float noiseFrequency = 0.0f;
    int32_t noiseOctaves = 8;
    float noiseLacunarity = 2.0f;
    // First-octave amplitude: the terrain height relative to the radius.
    float noiseAmplitude = 0.2f;
    float noiseGain = 0.55f;
    // Centre and half width of the sea-floor step, and the sea floor's
    // share of the fractal height.
    float seaFloorLimit = 0.2f;
    float seaFloorTransition = 0.1f;
    float seaFloorAmp = 0.5f;
    Vec2f grassToRockMix{1.2f, 1.3f};
    Vec2f rockToSnowMix{1.25f, 1.3f};
    // Planet clock in seconds; the waves run on it.
    float time = 0.0f;
    Vec3f lightPos{0.0f, -1000.0f, 0.0f};
    Vec4f oceanColor{0.0f, 0.1f, 0.5f, 0.95f};
    Vec4f gridColor{0.1f, 0.1f, 1.0f, 1.0f};
    Vec4f overlayGridColor{0.5f, 0.5f, 0.5f, 1.0f};
    Vec3f oceanSpecColor{0.1f, 0.1f, 0.1f};
    // Tessellation may collapse what the planet camera cannot see.
    bool collapseInvisible = false;
    Vec3f oceanReflColor{0.05f, 0.01f, 0.02f};
    Vector<RefPtr<MeshGraphics>> meshes;
    HashMap<String, RefPtr<MeshGraphics>> meshByName;
    RefPtr<PlanetCamera> camera;
    float radius = 40.0f;
    Vec3f rotationAxis{0.0f, 0.0f, 1.0f};
    // Seconds per radian; 0 means no rotation.
    float rotationPeriod = 0.0f;
    // Degrees.
    float rotationAngle = 0.0f;
    Vec3f offset{0.0f, 0.0f, 0.0f};
    // 1 while a complexity transition runs, 2 once it has settled.
    int32_t transitionPhase = 0;
    float transitionDuration = 10.0f;
    float transitionStart = 0.0f;
    float transitionProgress = 0.0f;
    // 0 Nothing, 1 Grid, 2 Solid, 3 DoubleGrid, 4 DoubleSolid.
    int32_t complexity = 0;
    Vector<RefPtr<Token>> tokens;
    float lastFov = -1.0f;
    float lastAspect = -1.0f;
    // Grid overlay: 0 hidden, 1 fading in, 2 shown, 3 fading out.
    int32_t gridState = 2;
    float gridFadeDuration = 2.0f;
    float gridFadeStart = 0.0f;
};
