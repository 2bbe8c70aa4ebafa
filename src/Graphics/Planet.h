#pragma once
// Planet: the graphics object of the planet levels (element "Planet", with
// the attributes "name" and "cube_map"). It shows one displaced planet, or
// two side by side, as nothing, a wire grid, a solid textured planet with an
// ocean reflecting the named cube map, or the doubled grid and solid. A
// change of complexity runs a ten-second transition in which the grid
// cross-fades against the solid planet and particles stream from the moving
// cross-fade line. A small planet camera can orbit it with its frustum
// shown.
//
// The planet's geometry is generated on the planet's own worker thread when
// its logic asks for it (prepare) and then uploaded in steps of at most
// 1 MiB per frame while the level runs. The worker writes only the classic
// renderer's meshes and then sets `generated` with release ordering; the
// main thread reads it with acquire ordering in animate before it uploads.
// The worker is joined before anything it uses is released.
//
// Without a GL context the planet logs once, posts no job and draws nothing.
#include <atomic>
#include <functional>

#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "core/WorkerThread.h"
#include "gl/GLVertexArray.h"
#include "gl/TextureDecodeAhead.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IDeferredRenderer.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"
#include "graphics/IPlanet.h"
#include "graphics/IShadowCaster.h"

class CubeMap;
class IFeatureInfoBox;
class ParticleSystem;
class PlanetCamera;
class PlanetClassic;
class PlanetTessellated;
class PlanetParams;
class PlanetTessProgramBinding;

class Planet : public AnimatedGraphicsObject,
               public IGlareRenderer,
               public IGlareObstructor,
               public IDeferredRenderer,
               public RenderCallback,
               public IShadowCaster,
               public IPlanet {
public:
    enum Complexity { kNothing = 0, kGrid = 1, kSolid = 2, kDoubleGrid = 3, kDoubleSolid = 4 };

    Planet();
    ~Planet() override;
    Planet(const Planet&) = delete;
    Planet& operator=(const Planet&) = delete;

    void render(RenderInfo& info) override;
    // Registers with the engine, loads the grid program and the shared data,
    // starts the worker, and finds the info box and the cube map. Always 0.
    // The transition particles (200,000 of them, cleared and uploaded) are
    // set up by prepare: a level that never asks for the planet does not pay
    // for them at load.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void renderCallback(int pass, RenderInfo& info) override;
    void animate(float dt) override;
    void renderGlare(RenderInfo& info) override;
    // The planet keeps no glare colour.
    void setGlareColor(const Vec3f&) override {}
    const Vec3f* getGlareColor() override { return nullptr; }
    void renderObstructor(RenderInfo& info) override;
    void renderDeferredChannel(RenderInfo& info, int channel) override;
    void renderDeferred(RenderInfo& info) override;
    void renderShadow(RenderInfo& info) override;

    RefPtr<IPlanetCamera> getPlanetCamera() override;
    // dir x radius x (1 + surface height in dir); no offset, no rotation.
    Vec3f surfacePosition(const Vec3f& dir) override;

    // Sets up the transition particles and builds the renderer: done is
    // called once it is ready (at once when it is ready already), progress with "Generating Planet..." and, when the
    // upload begins, "Uploading planet...". A request while a generation
    // runs is ignored; the first request still answers.
    void prepare(int unused, const std::function<void()>& done, const std::function<void(const String&)>& progress);
    void setShowGrid(bool on);
    void setCollapseInvisible(bool on);
    void setComplexity(int level);
    // Orbit (on) or park (off) the planet camera, animated while on.
    void usePlanetCamera(bool on);

    // The transition particles' start position and velocity for one
    // particle, with the given random values in [-1, 1].
    Vec3f particlePosition(float randomValue) const;
    static Vec3f particleVelocity(float randomValue);
    // The transition particles, made by the first prepare.
    void makeParticles();

    // The tessellated renderer instead of the classic one; no scene sets it.
    bool tessellated = false;
    RefPtr<PlanetParams> params;
    RefPtr<PlanetTessellated> tessellatedRenderer;
    RefPtr<PlanetClassic> classicRenderer;
    RefPtr<ParticleSystem> particles;
    RefPtr<PlanetTessProgramBinding> gridProgram;
    RefPtr<GLVertexArray> gridVertexArray;
    Vector<RefPtr<Token>> tokens;
    bool planetCameraOn = false;
    // The doubled grid took the place of a solid planet on screen: it shows
    // at full strength at once instead of fading in from an empty sky.
    bool gridReplacesSolid = false;
    System* system = nullptr;
    GraphicsEngine* engine = nullptr;
    GLContext* glContext = nullptr;
    bool ready = false;
    RefPtr<WorkerThread> worker;
    // The five textures' files, decoded on the worker before the
    // generation; the textures load when the generation is seen done.
    RefPtr<TextureDecodeAhead> textureAhead;
    std::atomic<bool> generated{false};
    std::function<void()> onReady;
    std::function<void(const String&)> onProgress;
    bool uploadReported = false;
    int lastPhase = 0;
    IFeatureInfoBox* infoBox = nullptr;
    String cubeMapName;
    CubeMap* cubeMap = nullptr;
    int cubeMapState = 0;
    // Subdivisions of the classic renderer's surface, ocean and obstructor
    // meshes.
    int surfaceSubdivisions = 8;
    int oceanSubdivisions = 6;
    int obstructorSubdivisions = 6;

private:
    void gridPass(RenderInfo& info);
    void solidPass(RenderInfo& info, bool drawGrid);
    void cameraFollowsPlanet();
    // Takes the planet out of the engine's lists and files it again at p.
    void moveTo(const Vec3f& p);
    void emitParticles();
    // Channel 0 colours, 1 normals, 2 positions, 3 material.
    template <class Renderer>
    void deferredChannel(Renderer& renderer, RenderInfo& info, int channel);
};
