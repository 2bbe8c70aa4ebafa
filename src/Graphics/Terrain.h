#pragma once
// Terrain: the fractal terrain of the terrain levels (element "Terrain":
// "name", "shadowmap", "position"). It shows one level at a time through a
// timed sequence: the flat wire grid fades in and holds, rises into the
// relief, the shaded terrain fades in and glows; when the next level is
// prepared it fades back to the grid, sinks, cross-fades to the next level's
// finer grid and rises again. Level L has 2^L + 1 heights per side.
//
// Each level is prepared on the terrain's own worker thread (heights, then
// geometry) and uploaded in slices on the main thread while the shown level
// animates; the main thread polls the job's busy word once a frame and
// never waits. Requests come as the action "NextGeoLevel" or through
// setGeoLevel (TerrainLogic); progress goes out through the request's
// callback as "FractalTerrain:TerrainExitFade", "FractalTerrain:GridEnterHold"
// and "FractalTerrain:AtNewLevel". A request the terrain cannot serve (a
// level outside 1-12, any level once 12 is shown, a level that cannot be
// built) is logged and answered with "game:kill", which ends the run at the
// level reached instead of leaving it waiting.
//
// The renderer is chosen once from the context: TerrainTessellated with
// tessellation shaders, TerrainXL without. Objects that stand on the
// terrain take their z from heightAt, also from worker jobs: heights are
// shared through an atomically counted snapshot, so a level switch never
// frees heights a job still reads.
#include <atomic>
#include <functional>
#include <memory>

#include "Graphics/FractalHeightfield.h"
#include "Graphics/TerrainShaderSet.h"
#include "Graphics/TerrainTessellated.h"
#include "Graphics/TerrainXL.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"
#include "graphics/ActionPerformer.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IGlareObstructor.h"
#include "graphics/IGlareRenderer.h"

class FractalHeightfield;
class Heightfield;
class IFeatureInfoBox;
class Job;
class ShadowMap;
class TerrainShaderSet;
class TerrainTessShaderSet;
class TerrainTessellated;
class TerrainXL;
class Token;
class TreeBuilder;
class WorkerThread;

// One level's heights and renderer; exactly one of xl and tess is filled.
class TerrainLevel {
public:
    int level = 0;
    RefPtr<TerrainXL> xl;
    RefPtr<FractalHeightfield> fractal;
    RefPtr<TerrainTessellated> tess;
    // Set by a job that could not build its part; read after the job's
    // release of the busy word.
    const char* failure = nullptr;
};

class Terrain : public AnimatedGraphicsObject, public ActionPerformer, public IGlareRenderer, public IGlareObstructor {
public:
    typedef std::function<void(const String&)> ResultCallback;
    static constexpr int kStateCount = 14;
    static constexpr int kMaxLevel = 12;

    Terrain();
    ~Terrain() override;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    void render(RenderInfo& info) override;
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    void renderGlare(RenderInfo& info) override;
    void setGlareColor(const Vec3f& color) override { glareColor = color; }
    const Vec3f* getGlareColor() override { return &glareColor; }
    void renderObstructor(RenderInfo& info) override { render(info); }
    void serialize(TreeBuilder& builder);
    void deSerialize(TreeVisitor& visitor);
    int startAction(const String& name) override;
    void stopAction(const String&) override {}
    int startActionForResult(const String& name, ResultCallback done) override;
    void animate(float dt) override;

    // Requests level (1-12) with its program mode and colours. A refused
    // level is logged and answered with "game:kill" through the callback.
    void setGeoLevel(int level, ResultCallback callback, int mode, const Vec3f& colour, float glow, float gridScale);
    // Fades the shaded terrain out over 2 s; then nothing is drawn.
    void hide();
    // The world height under (x, y) of the level on screen; 0 without one.
    float heightAt(float x, float y) const;
    // The heights of the level on screen (empty without one), for jobs
    // that sample them on another thread.
    std::shared_ptr<const Heightfield> heightSnapshot() const;
    // One step of the preparation of pendingLevel; true when it made
    // progress.
    bool prepare(bool background);

    // The ratio of the next level's cells to the shown level's, 1 when
    // either is not a level.
    float levelRatio() const;

    String shadowMapName;
    bool tessellated = true;
    IFeatureInfoBox* infoBox = nullptr;
    Vec3f glareColor{0.0f, 0.0f, 0.0f};
    int activeLevel = 0;
    int levelLimit = kMaxLevel;
    float totalTime = 0.0f;
    float pulse = 1.0f;
    float stateTime = 0.0f;
    int levelState = 0;
    float stateDurations[kStateCount];
    Vec3f gridColor{0.0f, 0.0f, 0.0f};
    Vec3f nextGridColor{0.0f, 0.0f, 0.0f};
    Vec3f solidColor{0.0f, 0.0f, 0.0f};
    Vec3f nextSolidColor{0.0f, 0.0f, 0.0f};
    int pendingLevel = -1;
    int renderMode = 0;
    ResultCallback resultCallback;
    int pendingResults = 0;
    RefPtr<TerrainLevel> currentLevelData;
    RefPtr<TerrainLevel> nextLevelData;
    int prepareState = 0;
    // -1 while a job is queued or running, else 0; the job releases it
    // and the main thread acquires it, so what the job wrote is seen.
    std::atomic<int> busy{0};
    WorkerThread* worker = nullptr;
    // Runs a job in place of the worker when set (tests: at once, or held).
    std::function<void(Job*)> jobRunner;
    // The most vertices of a TerrainXL patch.
    int patchVertexLimit = 65536;
    // Made with the first level's renderer (programs and textures that no
    // level before the terrain's uses).
    RefPtr<TerrainShaderSet> xlShaders;
    RefPtr<TerrainTessShaderSet> tessShaders;
    ShadowMap* shadowMap = nullptr;
    System* system = nullptr;
    GLContext* context = nullptr;
    GraphicsEngine* engine = nullptr;
    Vector<RefPtr<Token>> tokens;

private:
    void post(const char* message);
    // The action "NextGeoLevel": the level after the one shown.
    int requestNextLevel();
    void refuse(int level, const char* cause);
    void fail(const char* cause);
    void postJob(Job* job);
    void preparationStep();
    void activateNext();
    void enterState();
    void refileAt(float z);
    void drawGrid(RenderInfo& info, TerrainLevel* level, const Vec3f& colour, float heightFactor, float heightOffset,
                  float param);
    void drawSolid(RenderInfo& info, const Vec3f& colour, float heightFactor, float heightOffset, float opacity);
    void drawGlareGrid(RenderInfo& info, float white, float heightFactor, float heightOffset, float param);

    std::shared_ptr<const Heightfield> shownHeights;
    bool noContextLogged = false;
};
