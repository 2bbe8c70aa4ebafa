/*
 * Shows a fractal terrain level by level, with a requested level moving through three stages.
 * First, prepare builds the level's heights on a worker, makes a tessellated or patch renderer,
 * builds the patch vertices and uploads them in steps. Then activateNext makes the prepared level
 * current and publishes its heights through an atomic shared pointer for readers on other threads.
 * Finally, animate runs a timed sequence of up to 14 states that fades a grid in, raises it, turns
 * it solid and later sinks it or cross-fades it to the next level. render and renderGlare pick
 * their drawing from the state. The busy flag is -1 while a worker job runs, and every preparation
 * step waits for it.
 */
#include "Graphics/Terrain.h"

#include <cmath>
#include <cstring>

#include "Graphics/FractalHeightfield.h"
#include "Graphics/Heightfield.h"
#include "Graphics/TerrainShaderSet.h"
#include "Graphics/TerrainTessellated.h"
#include "Graphics/TerrainXL.h"
#include "core/CompletionEvent.h"
#include "core/Easing.h"
#include "core/Job.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "core/WorkerThread.h"
#include "gl/GLContext.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"

namespace {

// Messages handed to the result callback at points in the sequence.
const char* const kExitFade = "FractalTerrain:TerrainExitFade";
const char* const kGridEnterHold = "FractalTerrain:GridEnterHold";
const char* const kAtNewLevel = "FractalTerrain:AtNewLevel";
const char* const kKill = "game:kill";
const char* const kTessellationFeature = "Tessellation";

// The z at which the terrain files itself: in front while the grid shows,
// behind while the shaded terrain stands.
const float kGridZ = 101.0f;
const float kSolidZ = -101.0f;
// The height offset of a sunken grid: its heights are lowered by 10 units.
const float kSunk = -10.0f;

}  // namespace

Terrain::Terrain() {
    // 0 idle, 1 grid fades in, 2 holds, 3 rises, 4 stands, 5 solid fades
    // in, 6 shown, 7 solid fades out, 8 sinks, 9 holds, 10 cross-fades to
    // the next grid, 11 fades out, 12 stops, 13 hides.
    static const float durations[kStateCount] = {0.0f, 3.0f, 0.5f, 1.0f, 1.0f, 2.0f, 0.0f,
                                                 1.0f, 1.0f, 1.0f, 2.0f, 1.0f, 0.0f, 2.0f};
    for (int i = 0; i < kStateCount; ++i) stateDurations[i] = durations[i];
    // The worker belongs to the terrain; postJob uses it unless jobRunner is set.
    worker = new WorkerThread();
}

Terrain::~Terrain() {
    // No job may outlive the object: the worker finishes what it runs and
    // is joined before anything else goes.
    delete worker;
    worker = nullptr;
    // The animatable tokens are released before the terrain leaves the engine's graphics.
    tokens.clear();
    if (engine) engine->removeGraphics(this);
}

void Terrain::deSerialize(TreeVisitor& v) {
    v.attr("name", &name);
    v.attr("shadowmap", &shadowMapName);
    v.attr("position", &position);
}

void Terrain::serialize(TreeBuilder& builder) {
    builder.enter("Terrain");
    builder.attr("name", name);
    builder.attr("shadowmap", shadowMapName);
    builder.attr("position", position);
    builder.leave();
}

int Terrain::initialize(System* sys, GLContext* glContext, GraphicsEngine* graphicsEngine, TreeVisitor& visitor, bool) {
    system = sys;
    context = glContext;
    // The renderer kind is chosen once, from the context's capabilities, and every level uses the
    // same kind.
    tessellated = context && context->capabilities().tessellation;
    infoBox =
        graphicsEngine ? dynamic_cast<IFeatureInfoBox*>(graphicsEngine->findGraphics(String("DashInfoBox"))) : nullptr;
    if (!infoBox) logError("Terrain is unable to find the infobox");
    engine = graphicsEngine;
    deSerialize(visitor);
    if (engine) {
        engine->addGraphics(this);
        // The terrain is registered both to be drawn and to be animated; the token is kept until
        // destruction.
        tokens.push_back(engine->addAnimatable(this));
    }
    return 0;
}

void Terrain::post(const char* message) {
    // Without a callback a message is dropped.
    if (resultCallback) resultCallback(String(message));
}

int Terrain::startAction(const String& action) {
    logDebug("Terrain action: %s", action.c_str());
    // Any other action returns the nonzero strcmp result. "NextGeoLevel" returns the level number
    // asked for: with activeLevel 3 it returns 4.
    const int differs = std::strcmp(action.c_str(), "NextGeoLevel");
    return differs ? differs : requestNextLevel();
}

int Terrain::requestNextLevel() {
    const int level = activeLevel + 1;
    // Past kMaxLevel the request is refused, and the refused number is still returned.
    if (level > kMaxLevel) {
        refuse(level, "no level follows the last");
        return level;
    }
    // Another level than the one prepared needs a preparation of its own.
    if (!nextLevelData || nextLevelData->level != level) prepareState = 0;
    pendingLevel = level;
    return pendingLevel;
}

int Terrain::startActionForResult(const String& action, ResultCallback done) {
    logDebug("Terrain action for result: %s", action.c_str());
    const int differs = std::strcmp(action.c_str(), "NextGeoLevel");
    if (differs) return differs;
    // Only a call with a callback adds to the pending count. A later callback replaces the stored
    // one while the count keeps both requests.
    if (done) {
        resultCallback = std::move(done);
        ++pendingResults;
    }
    return requestNextLevel();
}

void Terrain::setGeoLevel(int level, ResultCallback callback, int mode, const Vec3f& colour, float glow,
                          float gridScale) {
    // The callback is stored before the checks, so a refusal below consumes its count and posts
    // "game:kill" to it.
    if (callback) {
        resultCallback = std::move(callback);
        ++pendingResults;
    }
    if (level < 1 || level > kMaxLevel) {
        refuse(level, "levels run from 1 to 12");
        return;
    }
    if (activeLevel >= kMaxLevel) {
        refuse(level, "level 12 is the last");
        return;
    }
    pendingLevel = level;
    renderMode = mode;
    // glow scales the solid colour. The grid takes half the colour plus white, scaled: colour
    // (0.2, 0.4, 0.6) with gridScale 1 gives (1.1, 1.2, 1.3).
    nextSolidColor = colour * glow;
    nextGridColor = (colour * 0.5f + Vec3f(1.0f, 1.0f, 1.0f)) * gridScale;
    // Resets any preparation under way, so the new level and colours are built from the start.
    prepareState = 0;
}

void Terrain::refuse(int level, const char* cause) {
    logError("Terrain %s: level %d cannot be shown: %s", name.c_str(), level, cause);
    if (pendingResults > 0) --pendingResults;
    post(kKill);
}

void Terrain::fail(const char* cause) {
    const int level = nextLevelData ? nextLevelData->level : pendingLevel;
    logError("Terrain %s: level %d cannot be built: %s", name.c_str(), level, cause);
    // The next data falls back to the current level, so nothing half-built is ever activated.
    // pendingLevel -1 stops preparationStep until a new request arrives.
    nextLevelData = currentLevelData;
    pendingLevel = -1;
    prepareState = 0;
    if (pendingResults > 0) --pendingResults;
    post(kKill);
}

void Terrain::hide() {
    // Jumps to the final state, which fades the solid terrain out over its 2 seconds.
    levelState = 13;
    stateTime = 0.0f;
}

// Read atomically, so callers on other threads can sample heights while activateNext swaps them.
std::shared_ptr<const Heightfield> Terrain::heightSnapshot() const { return std::atomic_load(&shownHeights); }

float Terrain::heightAt(float x, float y) const {
    std::shared_ptr<const Heightfield> h = heightSnapshot();
    // Gives 0 before any level has heights.
    return h ? h->heightAt(x, y) : 0.0f;
}

float Terrain::levelRatio() const {
    if (pendingLevel <= 0 || activeLevel <= 0) return 1.0f;
    // Compares 2^level - 1 of the two levels: from level 3 to level 4 it is 15 / 7, about 2.14.
    // The modulo keeps the shift below 32, and a zero divisor gives 1.
    const uint32_t next = (1u << (uint32_t(pendingLevel) % 32)) - 1u;
    const uint32_t shown = (1u << (uint32_t(activeLevel) % 32)) - 1u;
    return shown ? float(next) / float(shown) : 1.0f;
}

void Terrain::postJob(Job* job) {
    // An outside job runner, when set, replaces the terrain's own worker.
    if (jobRunner)
        jobRunner(job);
    else
        worker->post(job);
}

namespace {

// The worker's part of a preparation step: the level's heights, or the
// vertices of its patches once its renderer exists. A failure is left in
// data->failure for the main thread.
void buildOnWorker(TerrainLevel* data, bool heights) {
    if (heights) {
        RefPtr<FractalHeightfield> fractal(new FractalHeightfield());
        // A nonzero result from buildLevel counts as a failure to allocate.
        if (fractal->buildLevel(data->level) != 0)
            data->failure = "the heights cannot be allocated";
        else
            data->fractal = fractal;
    } else if (data->xl && !data->xl->build()) {
        data->failure = "the patch vertices cannot be allocated";
    }
}

// Makes the level's renderer over its built heights, tessellated or in
// patches, with the terrain's shader set (made with the first level).
// Returns what could not be allocated, or null.
const char* makeRenderer(Terrain& terrain, TerrainLevel* data) {
    GLContext* context = terrain.context;
    Heightfield* heights = data->fractal->heightfield.get();
    if (terrain.tessellated && !terrain.tessShaders)
        terrain.tessShaders = RefPtr<TerrainTessShaderSet>(TerrainTessShaderSet::create(terrain.system, context));
    if (!terrain.tessellated && !terrain.xlShaders)
        terrain.xlShaders = RefPtr<TerrainShaderSet>(TerrainShaderSet::create(terrain.system, context));
    if (terrain.tessellated) {
        // The tessellated renderer is given 1 << level for the level.
        data->tess = RefPtr<TerrainTessellated>(new TerrainTessellated(context, terrain.tessShaders, 1 << data->level));
        if (!data->tess->setHeightfield(context, heights)) return "the height texture cannot be allocated";
        data->tess->setMode(terrain.renderMode);
        return nullptr;
    }
    data->xl = RefPtr<TerrainXL>(new TerrainXL(terrain.xlShaders, context));
    data->xl->setMode(terrain.renderMode);
    // The patch renderer is set flat when the mode is 2.
    data->xl->flat = terrain.renderMode == 2;
    data->xl->setHeightfield(heights);
    data->xl->useBuffers = true;
    data->xl->setPatchVertexLimit(terrain.patchVertexLimit);
    if (!data->xl->allocatePatches(context)) return "the patches cannot be allocated";
    return nullptr;
}

// Hands the shadow map the terrain names, when the engine has it, to the
// level's renderer.
void attachShadowMap(Terrain& terrain, TerrainLevel* data) {
    if (terrain.shadowMapName.isEmpty()) return;
    GraphicsBase* found = terrain.engine ? terrain.engine->findGraphics(terrain.shadowMapName) : nullptr;
    ShadowMap* map = dynamic_cast<ShadowMap*>(found);
    // The cast separates a name that is not found from an object that is not a shadow map, and
    // each case is logged differently.
    if (!found) {
        logError("Terrain unable to find shadowmap %s", terrain.shadowMapName.c_str());
    } else if (!map) {
        logError("Unable to promote graphics to shadowmap %s", terrain.shadowMapName.c_str());
    } else {
        terrain.shadowMap = map;
        if (data->tess) data->tess->setShadowMap(map);
        if (data->xl) data->xl->setShadowMap(map);
    }
}

}  // namespace

bool Terrain::prepare(bool background) {
    // true means a step finished and the caller may go on. false means wait for the worker or the
    // upload, or a failure. A finished preparation, or a job still running, returns false at once.
    if (prepareState == 7 || busy.load(std::memory_order_acquire) == -1) return false;
    // Taken before case 0 replaces nextLevelData; case 0 does not use it.
    TerrainLevel* data = nextLevelData.get();
    switch (prepareState) {
        case 0:
            nextLevelData = RefPtr<TerrainLevel>(new TerrainLevel());
            nextLevelData->level = pendingLevel;
            prepareState = 1;
            return true;
        case 1:
        case 4: {
            // The job works on the level data and number of this moment; a
            // request arriving meanwhile starts a preparation of its own.
            const bool heights = prepareState == 1;
            std::unique_ptr<CompletionEvent> event(background ? nullptr : new CompletionEvent());
            CompletionEvent* done = event.get();
            // busy goes to -1 before the job is posted, and the job puts it back to 0. Until then,
            // prepare and preparationStep return early.
            busy.exchange(-1, std::memory_order_acq_rel);
            postJob(mkJob([this, data, heights, done] {
                buildOnWorker(data, heights);
                busy.exchange(0, std::memory_order_acq_rel);
                if (done) done->notify();
            }));
            // In the background the state moves to 2 or 5, and a later call, once busy is back to
            // 0, checks the result. In the foreground the call waits for the event here.
            if (background) {
                prepareState = heights ? 2 : 5;
                return false;
            }
            event->wait();
            prepareState = heights ? 3 : 6;
            if (data->failure) {
                fail(data->failure);
                return false;
            }
            return true;
        }
        case 2:
        case 5:
            // A failure left by the worker is seen here on the main thread.
            if (data->failure) {
                fail(data->failure);
                return false;
            }
            ++prepareState;
            return true;
        case 3:
            if (const char* failure = makeRenderer(*this, data)) {
                fail(failure);
                return false;
            }
            attachShadowMap(*this, data);
            prepareState = 4;
            return true;
        case 6: {
            // Upload runs over several calls until it returns 2; until then this state is kept,
            // and the next frame calls it again.
            const bool finished = data->tess ? data->tess->upload(context) == 2 : data->xl->upload(context) == 2;
            if (finished) {
                prepareState = 7;
                return true;
            }
            return false;
        }
        default:
            logError("WARNING: Terrain::prepare in bad state (%d) !", prepareState);
            ++prepareState;
            return true;
    }
}

void Terrain::preparationStep() {
    // The level comparison is unsigned, so a negative activeLevel also stops preparation.
    if (pendingLevel <= 0 || unsigned(activeLevel) >= unsigned(levelLimit) || busy.load(std::memory_order_acquire) < 0)
        return;
    if (!context) {
        // Without a GL context nothing can be uploaded or drawn; building
        // the heights anyway would only spend memory.
        if (!noContextLogged) logError("Terrain %s: no GL context, no level is prepared", name.c_str());
        noContextLogged = true;
        return;
    }
    // As many steps run in one frame as finish without waiting. The first step that has to wait
    // leaves the rest for a later frame. A background run goes 0→1→2 (job posted), then later
    // 2→3→4→5 (job posted), then 5→6 and 6→7 after the upload finishes.
    while (prepareState != 7) {
        if (!prepare(true)) return;
    }
    post(kExitFade);
    // A level that is shown fades its solid out first (state 7); the next level is activated only
    // on entering state 11. With nothing shown, the new level is activated now and its grid starts
    // fading in.
    if (levelState == 6) {
        levelState = 7;
        enterState();
    } else {
        activateNext();
        levelState = 1;
        enterState();
        if (tessellated && infoBox) infoBox->activateFeature(String(kTessellationFeature));
    }
    stateTime = 0.0f;
}

void Terrain::activateNext() {
    const int level = nextLevelData->level;
    logDebug("Activating terrain level %d", level);
    activeLevel = level;
    currentLevelData = nextLevelData;
    // A request for another level that arrived meanwhile stays pending.
    if (pendingLevel == level) pendingLevel = -1;
    gridColor = nextGridColor;
    std::shared_ptr<const Heightfield> heights;
    if (currentLevelData->fractal) heights = currentLevelData->fractal->heightfield;
    // A level without fractal data publishes null heights, and heightAt then gives 0.
    std::atomic_store(&shownHeights, heights);
}

void Terrain::refileAt(float z) {
    if (position.z == z) return;
    // Removing and adding again makes the engine file the terrain at the new z.
    if (engine) engine->removeGraphics(this);
    position.z = z;
    if (engine) engine->addGraphics(this);
}

void Terrain::enterState() {
    switch (levelState) {
        case 1:
        case 7:
            refileAt(kGridZ);
            break;
        case 2:
            post(kGridEnterHold);
            break;
        case 5:
            solidColor = nextSolidColor;
            break;
        case 6:
            refileAt(kSolidZ);
            // The new-level message is sent only while a request with a callback is still counted.
            if (resultCallback && pendingResults > 0) {
                post(kAtNewLevel);
                --pendingResults;
            }
            break;
        case 11:
            // With a different level prepared, the sequence goes back to the grid hold with the
            // new level instead of fading out.
            if (nextLevelData && nextLevelData.get() != currentLevelData.get()) {
                activateNext();
                levelState = 2;
                post(kGridEnterHold);
            }
            break;
        case 12:
        case 14:
            // Entering state 12, or the state after the last, ends the sequence at idle.
            levelState = 0;
            break;
        default:
            break;
    }
}

void Terrain::animate(float dt) {
    totalTime += dt;
    // The pulse swings between 0.8 and 1.0 and brightens the solid colour.
    pulse = float(std::sin(double(totalTime) * 3.0) * 0.1 + 0.9);
    // Idle and shown have no timer; only these two states advance preparation.
    if (levelState == 0 || levelState == 6) {
        preparationStep();
        return;
    }
    stateTime += dt;
    // A long step passes through several short states at once. With dt 0.7 in state 2 (0.5 s), the
    // remaining 0.2 s carries into state 3.
    while (levelState < kStateCount && stateTime > stateDurations[levelState]) {
        stateTime -= stateDurations[levelState];
        ++levelState;
        const int entered = levelState;
        enterState();
        // The loop stops after entering 6, 12, 13 or 14, so the untimed states wait for
        // preparationStep and the rest of the time stays in stateTime.
        if (entered == 6 || entered == 12 || entered == 13 || entered == 14) break;
    }
}

void Terrain::drawGrid(RenderInfo& ri, TerrainLevel* level, const Vec3f& colour, float heightFactor, float heightOffset,
                       float param) {
    if (!level) return;
    // A tessellated renderer, when the level has one, is used ahead of the patch renderer.
    if (level->tess)
        level->tess->drawGrid(ri, colour, heightFactor, heightOffset, param);
    else if (level->xl)
        level->xl->drawGrid(ri, colour, heightFactor, heightOffset, param);
}

void Terrain::drawSolid(RenderInfo& ri, const Vec3f& colour, float heightFactor, float heightOffset, float opacity) {
    TerrainLevel* level = currentLevelData.get();
    if (!level) return;
    if (level->tess)
        level->tess->draw(ri, colour, heightFactor, heightOffset, opacity, 1.0f);
    else if (level->xl)
        level->xl->draw(ri, colour, 1.0f, heightFactor, heightOffset, opacity);
}

void Terrain::drawGlareGrid(RenderInfo& ri, float white, float heightFactor, float heightOffset, float param) {
    TerrainLevel* level = currentLevelData.get();
    if (level && level->xl) level->xl->drawGlare(ri, Vec3f(white, white, white), heightFactor, heightOffset, param);
}

void Terrain::render(RenderInfo& ri) {
    if (activeLevel == 0 || !currentLevelData) return;
    TerrainLevel* current = currentLevelData.get();
    const int state = levelState;
    const float duration = state < kStateCount ? stateDurations[state] : 0.0f;
    // s eases from 0 to 1 over the current state's duration. In state 3 at s = 0.5 the grid has
    // half its height and an offset of -5.
    const float s = smoothStep(0.0f, duration, stateTime);
    switch (state) {
        case 0:
            break;
        case 1:
            drawGrid(ri, current, gridColor * s, 0.0f, kSunk, 1.0f);
            break;
        case 2:
        case 9:
            drawGrid(ri, current, gridColor, 0.0f, kSunk, 1.0f);
            break;
        case 3:
            drawGrid(ri, current, gridColor, s, kSunk * (1.0f - s), 1.0f);
            break;
        case 4:
            drawGrid(ri, current, gridColor, 1.0f, 0.0f, 1.0f);
            break;
        case 5:
            drawSolid(ri, solidColor * (s * pulse), 1.0f, 0.0f, s);
            drawGrid(ri, current, gridColor * (1.0f - s), 1.0f, 0.0f, 1.0f);
            break;
        case 6:
            drawSolid(ri, solidColor * pulse, 1.0f, 0.0f, 1.0f);
            break;
        case 7:
            drawSolid(ri, solidColor * ((1.0f - s) * pulse), 1.0f, 0.0f, 1.0f - s);
            drawGrid(ri, current, gridColor * s, 1.0f, 0.0f, 1.0f);
            break;
        case 8:
            drawGrid(ri, current, gridColor, 1.0f - s, kSunk * s, 1.0f);
            break;
        case 10:
            // Tessellated levels cross-fade two grids, the current one with -s and the prepared
            // one with s. The patch renderer blends the two grid colours on one grid and moves its
            // last argument from 1 to levelRatio().
            if (current->tess) {
                drawGrid(ri, current, gridColor, 0.0f, kSunk, -s);
                drawGrid(ri, nextLevelData.get(), nextGridColor, 0.0f, kSunk, s);
            } else {
                drawGrid(ri, current, gridColor * (1.0f - s) + nextGridColor * s, 0.0f, kSunk,
                         1.0f + (levelRatio() - 1.0f) * s);
            }
            break;
        case 11:
            drawGrid(ri, current, gridColor * (1.0f - s), 0.0f, kSunk, 2.0f);
            // Turns the tessellation feature off in the info box on every frame of the fade-out.
            if (tessellated && infoBox) infoBox->deactivateFeature(String(kTessellationFeature));
            break;
        case 13:
            drawSolid(ri, solidColor * pulse, 1.0f, 0.0f, 1.0f - s);
            break;
        default:
            logError("Terrain: Unsupported state - %d", state);
            break;
    }
}

void Terrain::renderGlare(RenderInfo& ri) {
    // The glare grid is a patch-mesh drawing; the tessellated renderer has
    // none.
    if (tessellated || activeLevel == 0 || !currentLevelData) return;
    const int state = levelState;
    const float duration = state < kStateCount ? stateDurations[state] : 0.0f;
    const float s = smoothStep(0.0f, duration, stateTime);
    switch (state) {
        case 0:
            break;
        case 1:
            drawGlareGrid(ri, s, 0.0f, kSunk, 1.0f);
            break;
        case 2:
        case 9:
            drawGlareGrid(ri, 1.0f, 0.0f, kSunk, 1.0f);
            break;
        case 3:
            drawGlareGrid(ri, 1.0f, s, kSunk * (1.0f - s), 1.0f);
            break;
        case 4:
        case 5:
        case 6:
            drawGlareGrid(ri, 1.0f, 1.0f, 0.0f, 1.0f);
            break;
        case 7:
            // The glare fades in as the solid fades out in state 7, and fades back as the grid
            // sinks.
            drawGlareGrid(ri, s, 1.0f, 0.0f, 1.0f);
            break;
        case 8:
            drawGlareGrid(ri, 1.0f, 1.0f - s, kSunk * s, 1.0f);
            break;
        case 10:
        case 13:
            // The last argument runs from 1 at s = 0 to levelRatio() at s = 1.
            drawGlareGrid(ri, 1.0f, 0.0f, kSunk, 1.0f + (levelRatio() - 1.0f) * s);
            break;
        case 11:
            drawGlareGrid(ri, 1.0f - s, 0.0f, kSunk, 2.0f);
            break;
        default:
            logError("Terrain: Unsupported state - %d", state);
            break;
    }
}
