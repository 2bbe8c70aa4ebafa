/*
 * Runs a planet graphics object through set-up, geometry generation and drawing. initialize
 * registers it with the engine and loads the shared PlanetParams. prepare either builds a
 * tessellated renderer at once or builds a classic renderer whose geometry a worker thread
 * generates. animate polls the worker's atomic flag, uploads in steps and then advances the
 * transition clock. Every render hook returns early until `ready` is set, then dispatches on the
 * complexity level to grid and solid passes. For a doubled planet, the offset in params is set to
 * plus or minus 50 before each copy is drawn.
 */
#include "Graphics/Planet.h"

#include <cmath>

#include "Graphics/ParticleSystem.h"
#include "Graphics/PlanetCamera.h"
#include "Graphics/PlanetClassic.h"
#include "Graphics/PlanetNoiseTexture3d.h"
#include "Graphics/PlanetParams.h"
#include "Graphics/PlanetTessellated.h"
#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "graphics/CubeMap.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/IFeatureInfoBox.h"
#include "graphics/MeshData.h"
#include "graphics/MeshGraphics.h"
#include "graphics/PlanetTessProgramBinding.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const float kPi = 3.14159265358979f;
// Capacity handed to the particle system at set-up.
const int kParticleCount = 200000;
// Particles emitted per planet copy in each animate call during transition phase 1.
const int kParticlesPerFrame = 100;
// X offset of each copy of a doubled planet, so the two centres stand 100 units apart.
const float kCopyOffset = 50.0f;

}  // namespace

Planet::Planet() {}

Planet::~Planet() {
    // The callbacks and cube map name are dropped before any member is released.
    cubeMapName = String();
    onProgress = nullptr;
    onReady = nullptr;
    // Stops and joins the worker: a generation in progress finishes first,
    // so nothing it writes goes before it is done.
    worker.reset();
    // Released only after the join above, because the worker's job holds plain pointers to this
    // object and to the classic renderer reset below.
    textureAhead.reset();
    tokens.clear();
    gridVertexArray.reset();
    gridProgram.reset();
    particles.reset();
    classicRenderer.reset();
    tessellatedRenderer.reset();
    params.reset();
}

int Planet::initialize(System* sys, GLContext* context, GraphicsEngine* graphicsEngine, TreeVisitor& visitor, bool) {
    system = sys;
    glContext = context;
    engine = graphicsEngine;
    visitor.attr("name", &name);
    visitor.attr("cube_map", &cubeMapName);
    // Forced false here, so the cube map lookup at the end runs whenever a name is given and an
    // engine exists.
    tessellated = false;
    if (engine) {
        engine->addGraphics(this);
        // This token carries the removal that undoes the addGraphics call above.
        tokens.push_back(makeRegToken([this]() { engine->removeGraphics(this); }));
        tokens.push_back(engine->addAnimatable(this));
        tokens.push_back(engine->addRenderCallback(this));
    }
    if (glContext)
        gridProgram = RefPtr<PlanetTessProgramBinding>(
            new PlanetTessProgramBinding(system, glContext, String("planet_simple_grid")));
    params = RefPtr<PlanetParams>(new PlanetParams());
    // Params and the planet camera are loaded even with a null context, so getPlanetCamera and the
    // setters still have an object to work on.
    params->loadResources(system, glContext, engine);
    params->camera->setMode(PlanetCamera::kParked);
    if (!glContext) {
        // The scene loader's checks run without GL: the planet stays an
        // object its logic can find, but it never builds anything.
        logPrintf(1, "Planet %s: no GL context, the planet is not built and draws nothing", name.c_str());
        // Returns before the worker is made; prepare then finds no worker and does nothing.
        return 0;
    }
    worker = RefPtr<WorkerThread>(new WorkerThread());
    // A missing info box is only logged; prepare and setComplexity check it for null before use.
    GraphicsBase* box = engine ? engine->findGraphics(String("DashInfoBox")) : nullptr;
    infoBox = dynamic_cast<IFeatureInfoBox*>(box);
    if (!infoBox) logPrintf(1, "PlanetTessellated unable to find infobox!");
    if (!tessellated && !cubeMapName.isEmpty() && engine)
        cubeMap = dynamic_cast<CubeMap*>(engine->findGraphics(cubeMapName));
    return 0;
}

void Planet::prepare(int, const std::function<void()>& done, const std::function<void(const String&)>& progress) {
    // Once ready, any later call answers at once and builds nothing.
    if (ready) {
        if (done) done();
        return;
    }
    // No GL, or a generation already under way: the first request answers.
    if (!glContext || !worker || classicRenderer) return;
    // Particles are built on the first prepare that gets past the checks; makeParticles ignores
    // later calls.
    makeParticles();
    // The tessellated path is synchronous: no worker job, and done is called before returning.
    if (tessellated) {
        tessellatedRenderer = RefPtr<PlanetTessellated>(new PlanetTessellated());
        tessellatedRenderer->initialize(system, glContext, engine, params);
        tessellatedRenderer->setMaxTessellation(16);
        params->loadTextures(system, glContext);
        ready = true;
        if (infoBox) infoBox->activateFeature(String("Tessellation"));
        if (done) done();
        return;
    }
    // Stored for animate, which calls onReady once the upload ends; the early return above keeps a
    // second request from overwriting them.
    onReady = done;
    onProgress = progress;
    classicRenderer =
        RefPtr<PlanetClassic>(new PlanetClassic(surfaceSubdivisions, oceanSubdivisions, obstructorSubdivisions));
    classicRenderer->initialize(system, glContext, engine, params);
    classicRenderer->setCubeMap(cubeMap);
    if (cubeMap) {
        cubeMap->setEnabled(true);
        // The near and far distances are only set when a cube map was found in initialize.
        cubeMap->setNearFar(0.5f, 600.0f);
    }
    // The job holds plain pointers: the planet joins the worker before the
    // renderer goes, and reference counts are not shared across threads.
    PlanetClassic* renderer = classicRenderer.get();
    std::atomic<bool>* flag = &generated;
    textureAhead = RefPtr<TextureDecodeAhead>(new TextureDecodeAhead());
    PlanetParams::addTextures(*textureAhead, system, glContext);
    TextureDecodeAhead* ahead = textureAhead.get();
    // The job decodes the texture files first, then generates meshes; the completion stores true
    // with release ordering, which pairs with the acquire load in animate.
    worker->post(mkJob([renderer, flag, ahead]() {
        ahead->decode();
        renderer->generate([flag]() { flag->store(true, std::memory_order_release); });
    }));
    if (onProgress) onProgress(String("Generating Planet..."));
}

void Planet::makeParticles() {
    // A second call, or no GL context or engine, makes nothing; every particle use checks for
    // null.
    if (particles || !glContext || !engine) return;
    particles = RefPtr<ParticleSystem>(new ParticleSystem());
    particles->setup(system, engine, String("particle_planet"), kParticleCount, 1.0f);
    particles->setPointSize(200.0f);
    particles->setColors(Vec3f(0.5f, 0.5f, 1.0f), Vec3f(0.1f, 0.1f, 0.3f));
    particles->minPointSize = 10.0f;
}

void Planet::animate(float dt) {
    if (!params) return;
    PlanetParams& p = *params;
    // Seeing true with acquire ordering makes the worker's mesh writes visible before uploadStep
    // reads them.
    if (!ready && generated.load(std::memory_order_acquire)) {
        // uploadReported makes the message and the texture load happen once, on the first frame
        // that sees the generation done.
        if (!uploadReported) {
            if (onProgress) onProgress(String("Uploading planet..."));
            uploadReported = true;
            // The worker has decoded the files: only their upload is left.
            params->loadTextures(system, glContext);
            textureAhead.reset();
        }
        // While uploadStep reports unfinished work, animate returns here, so params time and the
        // transition stand still until the upload ends.
        if (!classicRenderer->uploadStep()) return;
        // Cleared so later frames skip this block; relaxed is enough because only the main thread
        // reads it from now on.
        generated.store(false, std::memory_order_relaxed);
        ready = true;
        // State 1 asks renderCallback to render the cube map once on its next pass 0.
        cubeMapState = 1;
        if (onReady) onReady();
    }
    p.advanceTime(dt);
    // Acts only on a change of phase: reaching phase 2 at solid or higher moves the planet to z =
    // -101, and entering phase 1 moves it to z = +101.
    if (p.transitionPhase != lastPhase) {
        if (p.transitionPhase == 2 && p.complexity >= kSolid) {
            logDebug("Planet BEFORE stars");
            moveTo(Vec3f(0.0f, 0.0f, -101.0f));
        } else if (p.transitionPhase == 1) {
            moveTo(Vec3f(0.0f, 0.0f, 101.0f));
            logDebug("Planet AFTER stars");
        }
        lastPhase = p.transitionPhase;
    }
    if (planetCameraOn && p.camera) p.camera->animate(dt);
    // Time in radians is turned to degrees, then divided by the period: time pi with period 2
    // gives 180 / 2 = 90. A zero or negative period gives 0.
    p.rotationAngle = p.rotationPeriod > 0.0f ? (p.time * 180.0f / kPi) / p.rotationPeriod : 0.0f;
    if (p.transitionPhase != 2) {
        float elapsed = p.time - p.transitionStart;
        // Phase advances by one on a frame where the elapsed time passes the duration; progress is
        // smoothStep of elapsed over [0, duration].
        if (elapsed > p.transitionDuration) p.transitionPhase += 1;
        p.transitionProgress = smoothStep(0.0f, p.transitionDuration, elapsed);
    }
    bool advance = p.transitionPhase == 2;
    // Particles are emitted only in phase 1 at the two solid levels; they keep moving in phase 2
    // but get no new emission.
    if (p.transitionPhase == 1 && (p.complexity == kSolid || p.complexity == kDoubleSolid)) {
        emitParticles();
        advance = true;
    }
    if (advance && particles) particles->advance(dt);
}

void Planet::emitParticles() {
    if (!particles) return;
    PlanetParams& p = *params;
    particles->setActive(true);
    // The position lambda reads params offset and transition progress when it is called, so the
    // offset set just before each emitFrom picks the copy.
    auto positions = [this]() { return particlePosition(randomSigned()); };
    auto velocities = []() { return particleVelocity(randomSigned()); };
    if (p.complexity == kSolid) {
        particles->emitFrom(kParticlesPerFrame, positions, velocities, 0.0f);
        return;
    }
    // For a doubled planet each copy emits its own batch, leaving the offset at -50 afterwards.
    p.offset = Vec3f(kCopyOffset, 0.0f, 0.0f);
    particles->emitFrom(kParticlesPerFrame, positions, velocities, 0.0f);
    p.offset = Vec3f(-kCopyOffset, 0.0f, 0.0f);
    particles->emitFrom(kParticlesPerFrame, positions, velocities, 0.0f);
}

Vec3f Planet::particlePosition(float randomValue) const {
    const PlanetParams& p = *params;
    // The emission radius is the planet radius widened by 1.25 times the noise amplitude.
    float r = (p.noiseAmplitude * 1.25f + 1.0f) * p.radius;
    float b = p.offset.x, t = p.transitionProgress;
    // x slides from b + r at progress 0 to b - r at progress 1. With radius 1, amplitude 0 and t =
    // 0.5, x = b and the ring radius f is 1; at t = 0 the ring shrinks to a point at b + 1.
    float x = (b + r) + ((b - r) - (b + r)) * t;
    // The circle where the cross-fade plane cuts the sphere: its radius in
    // closed form, finite at every progress.
    float q = 2.0f * t - 1.0f;
    float f = r * std::sqrt(std::max(0.0f, 1.0f - q * q));
    // A random value in [-1, 1] gives an angle in [-2 pi, 2 pi] around the x axis.
    float theta = randomValue * 2.0f * kPi;
    return Vec3f(x, f * std::cos(theta), f * std::sin(theta));
}

Vec3f Planet::particleVelocity(float randomValue) {
    float theta = randomValue * 2.0f * kPi;
    // Speed 5 in the y-z plane with no x component; its angle comes from its own random value, not
    // the position's.
    return Vec3f(0.0f, 5.0f * std::cos(theta), 5.0f * std::sin(theta));
}

template <class Renderer>
void Planet::deferredChannel(Renderer& renderer, RenderInfo& ri, int channel) {
    switch (channel) {
        case 0:
            renderer.renderColors(ri);
            break;
        case 1:
            renderer.renderNormals(ri);
            break;
        case 2:
            renderer.renderPositions(ri);
            break;
        // Channel 3 reaches the default; callers only pass 0 to 3.
        default:
            renderer.renderMaterial(ri);
            break;
    }
}

void Planet::moveTo(const Vec3f& p) {
    if (engine) engine->removeGraphics(this);
    position = p;
    if (engine) engine->addGraphics(this);
}

void Planet::cameraFollowsPlanet() {
    PlanetParams& p = *params;
    if (!p.camera) return;
    // The target bound uses twice the noise amplitude, wider than the 1.25 used for particle
    // emission.
    p.camera->setPlanetTarget(p.offset, (2.0f * p.noiseAmplitude + 1.0f) * p.radius);
    p.camera->update();
}

void Planet::solidPass(RenderInfo& ri, bool drawGrid) {
    PlanetParams& p = *params;
    // The grid is drawn under the solid planet only during phase 1, the cross-fade.
    if (drawGrid && p.transitionPhase == 1) gridPass(ri);
    cameraFollowsPlanet();
    // Only one renderer is ever built; both copies of a doubled planet draw
    // through the one that exists.
    if (tessellatedRenderer) {
        tessellatedRenderer->renderSurface(ri);
        tessellatedRenderer->renderOcean(ri);
    } else if (classicRenderer) {
        classicRenderer->renderSurface(ri);
        classicRenderer->renderOcean(ri);
    }
    if (planetCameraOn && p.camera) p.camera->draw(ri, false);
}

void Planet::render(RenderInfo& ri) {
    if (!ready || !params) return;
    PlanetParams& p = *params;
    switch (p.complexity) {
        case kGrid:
            gridPass(ri);
            break;
        case kSolid:
            solidPass(ri, true);
            if (particles) particles->render(ri);
            break;
        case kDoubleGrid:
            // gridPass and solidPass read the offset through params, so it must be set before each
            // copy; it stays at -50 until setComplexity resets it.
            p.offset = Vec3f(kCopyOffset, 0.0f, 0.0f);
            gridPass(ri);
            p.offset = Vec3f(-kCopyOffset, 0.0f, 0.0f);
            gridPass(ri);
            break;
        case kDoubleSolid:
            p.offset = Vec3f(kCopyOffset, 0.0f, 0.0f);
            solidPass(ri, true);
            p.offset = Vec3f(-kCopyOffset, 0.0f, 0.0f);
            solidPass(ri, true);
            if (particles) particles->render(ri);
            break;
        // kNothing and any unknown level draw nothing.
        default:
            break;
    }
}

void Planet::gridPass(RenderInfo& ri) {
    if (!ready || !gridProgram || !glContext) return;
    PlanetParams& p = *params;
    auto* entry = p.meshByName.find(String("Icosphere5_Flat"));
    if (!entry || !entry->value) return;
    RefPtr<MeshData> mesh = entry->value->getMeshData();
    if (!mesh || mesh->vertexBuffer.isEmpty() || mesh->indexBuffer.isEmpty()) return;
    // The grid fades in with transition progress when it is alone or doubled from an empty sky;
    // after replacing a solid planet it is at full strength.
    bool fadesIn = p.complexity == kGrid || (p.complexity == kDoubleGrid && !gridReplacesSolid);
    float alpha = fadesIn ? p.transitionProgress : 1.0f;
    GLPipelineState state;
    state.setCullFace(true);
    // Additive blending scaled by the constant alpha set just below.
    state.setBlendFunc(GL_CONSTANT_ALPHA, GL_ONE);
    state.setBlendColor(0.0f, 0.0f, 0.0f, alpha);
    PlanetTessProgramBinding& prog = *gridProgram;
    prog.use();
    // The grid sits at radius times one plus the noise amplitude.
    p.setMaterialUniforms(prog, ri, p.noiseAmplitude + 1.0f);
    p.setFadeUniforms(prog, ri, false);
    prog.u_color.set(p.gridColor);
    prog.u_samplerGrid.set(0);
    if (p.wireTexture) state.setTexture(p.wireTexture, GL_TEXTURE0);
    // The vertex array is created on the first grid draw and reused after.
    if (!gridVertexArray) gridVertexArray = RefPtr<GLVertexArray>(new GLVertexArray());
    VertexDraw(mesh->vertexBuffer.name(), mesh->indexBuffer.name(), mesh->strideBytes)
        .attribute(prog.a_vertex, 3, mesh->attributeOffset(kMeshVertex))
        .attribute(prog.a_texCoord, 2, mesh->attributeOffset(kMeshTexcoord))
        .elements(GL_TRIANGLES, int(mesh->indexCount), GL_UNSIGNED_SHORT, uint64_t(mesh->indexByteOffset))
        .draw(glContext, *gridVertexArray, state, "PlanetGrid");
}

void Planet::renderCallback(int pass, RenderInfo& ri) {
    if (pass != 0 || !ready) return;
    // State 1 (set when the upload ends) renders the cube map once; state 2 keeps it from
    // rendering again.
    if (cubeMapState == 1 && cubeMap) {
        cubeMap->generateNow(ri);
        cubeMapState = 2;
    }
    ri.setSkyColor(Vec3f(0.3f, 0.5f, 1.0f));
    params->syncProjection(ri);
    cameraFollowsPlanet();
}

void Planet::renderGlare(RenderInfo& ri) {
    if (!ready) return;
    if (particles) particles->renderGlare(ri);
    // true asks the camera to draw only its flashers.
    if (params->camera) params->camera->draw(ri, true);
}

void Planet::renderObstructor(RenderInfo& ri) {
    if (ready && !tessellated && classicRenderer) classicRenderer->renderObstructor(ri);
}

void Planet::renderDeferred(RenderInfo& ri) {
    if (!ready) return;
    if (tessellatedRenderer)
        tessellatedRenderer->renderDeferred(ri);
    else if (classicRenderer)
        classicRenderer->renderDeferred(ri);
}

void Planet::renderDeferredChannel(RenderInfo& ri, int channel) {
    if (!params) return;
    int c = params->complexity;
    // Only channels 0 to 3 exist.
    if (c == kNothing || channel < 0 || channel > 3) return;
    // Every level except kSolid, including kDoubleSolid, is rejected with a log line.
    if (c != kSolid) {
        if (channel == 3)
            logPrintf(1, "Planet do not support render material in this mode: %d", c);
        else
            logPrintf(1, "Planet do not support render normals in this mode: %d", c);
        return;
    }
    if (!ready) return;
    if (tessellatedRenderer)
        deferredChannel(*tessellatedRenderer, ri, channel);
    else if (classicRenderer)
        deferredChannel(*classicRenderer, ri, channel);
}

void Planet::renderShadow(RenderInfo& ri) {
    if (!params) return;
    int c = params->complexity;
    if (c == kNothing) return;
    if (c != kSolid) {
        logPrintf(1, "Planet do not support render normals in this mode: %d", c);
        return;
    }
    // Only the classic renderer casts shadows.
    if (ready && !tessellated && classicRenderer) classicRenderer->renderShadow(ri);
}

RefPtr<IPlanetCamera> Planet::getPlanetCamera() {
    if (!params) return RefPtr<IPlanetCamera>();
    return RefPtr<IPlanetCamera>(params->camera);
}

Vec3f Planet::surfacePosition(const Vec3f& dir) {
    const PlanetParams& p = *params;
    // Height is 0 without a noise texture. For radius 10 and height 0.1 the result is dir times
    // 11.
    float h = p.noiseTexture ? p.noiseTexture->surfaceHeight(p, dir) : 0.0f;
    return dir * (p.radius * (1.0f + h));
}

void Planet::setShowGrid(bool on) {
    if (params) params->setShowGrid(on);
}

void Planet::setCollapseInvisible(bool on) {
    if (params) params->collapseInvisible = on;
}

void Planet::setComplexity(int level) {
    if (!params) return;
    // The Tessellation feature is switched on when leaving the grid and off when returning to it,
    // only in tessellated mode.
    if (tessellated && infoBox) {
        int c = params->complexity;
        if (c == kGrid && level > kGrid) infoBox->activateFeature(String("Tessellation"));
        if (c >= kSolid && level == kGrid) infoBox->deactivateFeature(String("Tessellation"));
    }
    int before = params->complexity;
    // Computed from the level before the change, since params->setComplexity overwrites it.
    gridReplacesSolid = level == kDoubleGrid && (before == kSolid || before == kDoubleSolid);
    params->setComplexity(level);
    // Drawing the doubled planet leaves the offset of its last copy; a
    // single planet stands at the centre again, where surfacePosition puts
    // what stands on it.
    if (level == kGrid || level == kSolid) params->offset = Vec3f();
}

void Planet::usePlanetCamera(bool on) {
    planetCameraOn = on;
    if (params && params->camera) params->camera->setMode(on ? PlanetCamera::kOrbit : PlanetCamera::kParked);
}
