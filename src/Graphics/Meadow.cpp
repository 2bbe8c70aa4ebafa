#include "Graphics/Meadow.h"

#include <algorithm>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cmath>
#include <random>

#include "Graphics/Heightfield.h"
#include "Graphics/Terrain.h"
#include "Mat4f"
#include "Vec2f"
#include "core/Easing.h"
#include "core/Job.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "core/WorkerThread.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/ShadowMap.h"
#include "graphics/VertexDraw.h"

namespace {

// Repeated wrapping: a v past 1 shows row 0 of the atlas again.
const uint32_t kGrassTextureFlags = 3860;

// Patches drawn between two waits for the GL's queued work (see render).
const int kPatchesPerFinish = 16;

// MT19937 on 32-bit words: the same sequence as std::mt19937, whose words
// are 64 bits wide here, at about half the cost of its refills.
typedef std::mersenne_twister_engine<uint32_t, 32, 624, 397, 31, 0x9908b0dfu, 11, 0xffffffffu, 7, 0x9d2c5680u, 15,
                                     0xefc60000u, 18, 1812433253u>
    GrassEngine;

// Uniform in [lo, hi) from two 32-bit outputs of the engine.
inline double uniform(GrassEngine& engine, double lo, double hi) {
    const double first = double(engine());
    const double second = double(engine());
    double u = (first + second * 4294967296.0) * (1.0 / 18446744073709551616.0);
    if (u >= 1.0) u = std::nextafter(1.0, 0.0);  // the sum can round up to 2^64
    return u * (hi - lo) + lo;
}

}  // namespace

// ---------------------------------------------------------------------------
// Patches

GrassPatch::GrassPatch() {
    vertexBuffer.create();
    indexBuffer.create();
}

int GrassPatch::generateClumps(const Heightfield* heights, int dim, int count) {
    if (dim < 1) dim = 1;
    const int first = int(vertices.size() / 4);
    if (count > kMaxClumps - first) count = kMaxClumps - first;
    if (count <= 0) return 0;
    // Sized once for the whole count: no growth slack at millions of clumps.
    if (!vertices.resize(size_t(first + count) * 4) || !indices.resize(size_t(first + count) * 6)) {
        vertices.resize(size_t(first) * 4);
        indices.resize(size_t(first) * 6);
        logError("GrassPatch at (%g, %g): unable to allocate the lists of %d clumps, none placed", x, y, count);
        return count;
    }
    GrassEngine engine(deviceSeed());
    const double cells = double(dim) * double(dim);
    std::normal_distribution<double> normal(0.0, cells * 0.25);
    const float k = 1.0f / float(dim);
    int placed = first;
    int dropped = 0;
    for (int c = 0; c < count; ++c) {
        // Candidates until one lies outside a fresh threshold between 0.5
        // and 3.5: nothing nearer the origin than 0.5, everything beyond
        // 3.5, in between the more likely the farther out.
        // The search starts at the origin, which every threshold rejects,
        // so the first candidate is drawn at once.
        float px = 0.0f, py = 0.0f;
        bool kept = false;
        for (int tries = 0; tries < maxPlacementTries; ++tries) {
            const Vec2f d = randomUnitVec2();
            const double u1 = uniform(engine, 0.0, 1.0);
            const double u2 = uniform(engine, 0.0, 1.0);
            px = float(x + d.x * width * u1);
            py = float(y + d.y * height * u2);
            const double threshold = uniform(engine, 0.5, 3.5);
            if (double(px) * px + double(py) * py >= threshold * threshold) {
                kept = true;
                break;
            }
        }
        if (!kept) {
            ++dropped;
            continue;
        }
        const float pz = heights ? heights->heightAt(px, py) : 0.0f;
        const double t = std::fabs(normal(engine));
        const int cell = t > cells ? int(cells) : int(t);
        const int row = cell / dim, column = cell % dim;
        const bool flip = (engine() & 1u) != 0;
        const float uLow = float(column) * k, uHigh = float(column + 1) * k;
        const float vLow = float(row) * k, vHigh = float(row + 1) * k;
        const float uA = flip ? uHigh : uLow, uB = flip ? uLow : uHigh;
        const float s = 0.8f + 0.8f * float(cell) / float(cells);
        const float w1 = float(uniform(engine, 1.0, 1.0 + s));
        const float w2 = float(uniform(engine, 1.0, 1.0 + s));
        const float h2 = float(uniform(engine, 1.0, 1.0 + s));
        const float h3 = float(uniform(engine, 1.0, 1.0 + s));
        GrassVertex* v = &vertices[size_t(placed) * 4];
        v[0] = GrassVertex{px, py, pz, uB, vHigh, 0.0f, 0.0f};
        v[1] = GrassVertex{px, py, pz, uA, vHigh, w1, 0.0f};
        v[2] = GrassVertex{px, py, pz, uA, vLow, w2, h2};
        v[3] = GrassVertex{px, py, pz, uB, vLow, 0.0f, h3};
        const uint16_t b = uint16_t(4 * placed);
        uint16_t* i = &indices[size_t(placed) * 6];
        i[0] = b;
        i[1] = uint16_t(b + 1);
        i[2] = uint16_t(b + 3);
        i[3] = uint16_t(b + 1);
        i[4] = uint16_t(b + 3);
        i[5] = uint16_t(b + 2);
        ++placed;
    }
    if (dropped) {
        // Shrinking keeps the storage: the lists are freed after the upload.
        vertices.resize(size_t(placed) * 4);
        indices.resize(size_t(placed) * 6);
        logError("GrassPatch at (%g, %g): %d clumps dropped, no place outside the clearing after %d tries", x, y,
                 dropped, maxPlacementTries);
    }
    return dropped;
}

void GrassPatch::upload(GLContext* context) {
    sendLists(context);
    drawCount = sentIndices;
}

void GrassPatch::sendLists(GLContext* context) {
    vertexBuffer.bind(context);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(GrassVertex)),
                  vertices.empty() ? nullptr : &vertices[0], GL_STATIC_DRAW);
    indexBuffer.bind(context);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)),
                  indices.empty() ? nullptr : &indices[0], GL_STATIC_DRAW);
    sentIndices = int(indices.size());
    // clear frees the heap blocks, not only the counts.
    vertices.clear();
    indices.clear();
}

RefPtr<GrassProgram> GrassProgram::load(System* system, GLContext* context, const char* name) {
    RefPtr<ShaderProgram> shader = context ? context->getProgram(system, String(name)) : RefPtr<ShaderProgram>();
    if (!shader) return RefPtr<GrassProgram>();
    RefPtr<GrassProgram> p(new GrassProgram());
    p->program = shader;
    ShaderProgram* s = shader.get();
    s->lookupAttribute<Vec3f>(String("a_vertex"), p->aVertex);
    s->lookupAttribute<Vec2f>(String("a_screen"), p->aScreen);
    s->lookupAttribute<Vec2f>(String("a_texcoord"), p->aTexcoord);
    s->lookupUniform(String("u_viewProj"), p->uViewProj);
    s->lookupUniform(String("u_camVecRight"), p->uCamVecRight, true);
    s->lookupUniform(String("u_camVecUp"), p->uCamVecUp, true);
    s->lookupUniform(String("u_sampler"), p->uSampler, true);
    s->lookupUniform(String("u_samplerNoise"), p->uSamplerNoise, true);
    s->lookupUniform(String("u_time"), p->uTime, true);
    s->lookupUniform(String("u_windStrength"), p->uWindStrength, true);
    s->lookupUniform(String("u_samplerShadowCube"), p->uSamplerShadowCube, true);
    s->lookupUniform(String("u_lightPos"), p->uLightPos, true);
    s->lookupUniform(String("u_lightCol"), p->uLightCol, true);
    s->lookupUniform(String("u_skyLightCol"), p->uSkyLightCol, true);
    s->lookupUniform(String("u_ambSkyPointFactors"), p->uAmbSkyPointFactors, true);
    return p;
}

// ---------------------------------------------------------------------------
// Object

Meadow::Meadow() : worker(new WorkerThread()) {}

Meadow::~Meadow() {
    // The worker first: a running job sees the stop request between
    // patches and ends, and only once it is joined may its patches go.
    worker.reset();
    patches.clear();
    grassProgram = RefPtr<GrassProgram>();
    shadowProgram = RefPtr<GrassProgram>();
    activeProgram = RefPtr<GrassProgram>();
    chosenProgram = RefPtr<GrassProgram>();
    grassTexture = RefPtr<Texture>();
    noiseTexture = RefPtr<Texture>();
    tokens.clear();
    if (engine) engine->removeGraphics(this);
}

int Meadow::initialize(System* system, GLContext* glContext, GraphicsEngine* graphics, TreeVisitor& visitor,
                       bool flag) {
    engine = graphics;
    context = glContext;
    deSerialize(visitor, flag);
    grassProgram = GrassProgram::load(system, context, "Grass");
    shadowProgram = GrassProgram::load(system, context, "GrassShadow");
    if (context) {
        grassTexture = context->loadTexture(system, grassTextureName, kGrassTextureFlags, String());
        noiseTexture = context->loadTexture(system, grassNoiseTextureName, kGrassTextureFlags, String());
    }
    if (engine) {
        engine->addGraphics(this);
        tokens.push_back(engine->addAnimatable(this));
    }
    return 0;
}

int Meadow::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name)
        .attr("size", &size)
        .attr("grassTexture", &grassTextureName)
        .attr("grassNoiseTexture", &grassNoiseTextureName)
        .attr("grassTextureDim", &grassTextureDim)
        .attr("shadowmap", &shadowmapName);
    if (grassTextureDim < 1) {
        logError("Meadow %s: grassTextureDim %d is below 1, read as 1", name.c_str(), grassTextureDim);
        grassTextureDim = 1;
    }
    return 0;
}

int Meadow::serialize(TreeBuilder& b) {
    b.enter("Meadow");
    b.attr("name", name)
        .attr("size", size)
        .attr("grassTexture", grassTextureName)
        .attr("grassNoiseTexture", grassNoiseTextureName)
        .attr("grassTextureDim", grassTextureDim)
        .attr("shadowmap", shadowmapName);
    b.leave();
    return 0;
}

int Meadow::patchesPerSideFor(int clumps) {
    const int q = int(4ll * (clumps > 0 ? clumps : 0) / 65535);
    return int(std::ceil(std::sqrt(double(q + 1))));
}

void Meadow::start(Terrain* ground, int clumpCount, ReadyCallback callback, const Vec3f& ambient, bool useShadowProgram,
                   float side) {
    if (fadeState != Hidden) {
        // Kept until the meadow shown now (or still coming) has faded out.
        pendingStart.reset(new PendingStart());
        pendingStart->ground = ground;
        pendingStart->clumps = clumpCount;
        pendingStart->callback = std::move(callback);
        pendingStart->ambient = ambient;
        pendingStart->useShadowProgram = useShadowProgram;
        pendingStart->side = side;
        if (fadeState == Shown || fadeState == FadingIn) teardown();
        return;
    }
    fadeState = Preparing;
    teardownPending = false;
    terrain = ground;
    clumps = clumpCount;
    ambientOffset = ambient;
    patchesPerSide = patchesPerSideFor(clumps);
    logDebug("Meadow grass clumps %d, patchesPerSide %d", clumps, patchesPerSide);
    extent = side;
    patchSize = extent / float(patchesPerSide);
    readyCallback = std::move(callback);
    patches.clear();
    prepareState = CreatePatches;
    chosenProgram = useShadowProgram ? shadowProgram : grassProgram;
    while (prepare()) {
    }
}

void Meadow::teardown() {
    if (fadeState == Preparing) {
        teardownPending = true;
    } else if (fadeState == FadingIn) {
        // The fade-out goes on from the height the fade-in reached (both
        // follow the same smooth step).
        const float reached = durations[FadingIn] > 0.0f ? timeInState / durations[FadingIn] : 1.0f;
        fadeState = FadingOut;
        timeInState = (1.0f - std::min(reached, 1.0f)) * durations[FadingOut];
    } else if (fadeState == Shown) {
        fadeState = FadingOut;
        timeInState = 0.0f;
    }
}

bool Meadow::prepare() {
    switch (prepareState) {
        case CreatePatches:
            patches.clear();
            for (int i = 0; i < patchesPerSide * patchesPerSide; ++i)
                patches.push_back(RefPtr<GrassPatch>(new GrassPatch()));
            prepareState = PostJob;
            return true;
        case PostJob: {
            patchesFilled.store(0);
            patchesSent = 0;
            jobWord.exchange(-1);
            // The heights are taken once, here, and held by the job: a level
            // switch meanwhile drops only the terrain's own reference.
            std::shared_ptr<const Heightfield> heights = terrain ? terrain->heightSnapshot() : nullptr;
            WorkerThread* w = worker.get();
            w->post(mkJob([this, heights, w]() {
                generatePatches(heights.get(), [w]() { return w->stopRequested(); });
                jobWord.exchange(0);
            }));
            prepareState = AwaitJob;
            return false;
        }
        case AwaitJob:
            if (jobWord.load() == -1) {
                sendFilledPatches();
                return false;
            }
            takeResults();
            prepareState = Ready;
            return true;
        case Ready:
            return false;
        default:
            logError("Warning, Meadow cannot handle state %d", prepareState);
            return false;
    }
}

void Meadow::takeResults() {
    if (readyCallback) readyCallback(String("Meadow:Ready"));
    if (!shadowmapName.isEmpty()) {
        GraphicsBase* found = engine ? engine->findGraphics(shadowmapName) : nullptr;
        ShadowMap* map = dynamic_cast<ShadowMap*>(found);
        if (!found)
            logError("Meadow %s: unable to find shadowmap %s, the grass is drawn without shadows", name.c_str(),
                     shadowmapName.c_str());
        else if (!map)
            logError("Unable to promote graphics to shadowmap %s", shadowmapName.c_str());
        else
            shadowMap = map;
    }
    jobWord.exchange(-1);
    activeProgram = chosenProgram;
    readyCallback = nullptr;
    // The patches not sent while the job ran; every patch is shown from now
    // on, none earlier (a restart keeps drawing with the last program).
    for (RefPtr<GrassPatch>& patch : patches) {
        if (patch->sentIndices < 0) patch->sendLists(context);
        patch->drawCount = patch->sentIndices;
    }
}

void Meadow::sendFilledPatches() {
    const int filled = patchesFilled.load(std::memory_order_acquire);
    for (; patchesSent < filled && size_t(patchesSent) < patches.size(); ++patchesSent)
        patches[size_t(patchesSent)]->sendLists(context);
}

void Meadow::generatePatches(const Heightfield* heights, const std::function<bool()>& stopped) {
    const int n = patchesPerSide;
    if (n == 0) return;
    const float origin = -0.5f * extent;
    const int perPatch = clumps / (n * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (stopped && stopped()) return;
            // A plain pointer: reference counts belong to the main thread.
            GrassPatch* patch = patches[size_t(i * n + j)].get();
            patch->x = float(j) * patchSize + origin;
            patch->y = float(i) * patchSize + origin;
            patch->width = patchSize;
            patch->height = patchSize;
            patch->generateClumps(heights, grassTextureDim, perPatch);
            patchesFilled.store(i * n + j + 1, std::memory_order_release);
            if (afterPatch) afterPatch(i * n + j);
        }
    }
}

void Meadow::animate(float dt) {
    clock += dt;
    switch (fadeState) {
        case Preparing:
            if (prepareState != Ready) {
                while (prepare()) {
                }
            }
            if (prepareState == Ready) {
                fadeState = FadingIn;
                timeInState = 0.0f;
                if (teardownPending || pendingStart) teardown();
                teardownPending = false;
            }
            break;
        case FadingIn:
        case FadingOut:
            timeInState += dt;
            while (fadeState != Shown && fadeState != Hidden && timeInState > durations[fadeState]) {
                timeInState -= durations[fadeState];
                fadeState = fadeState == FadingIn ? Shown : Hidden;
            }
            // Faded out: the patches and their GL buffers go now, not at the
            // next start (the largest meadows hold over a gigabyte of the
            // driver's copies).
            if (fadeState == Hidden) {
                patches.clear();
#if defined(__GLIBC__)
                // The driver's index copies (blocks below the mmap threshold)
                // leave free pages inside the heap that its top trim does not
                // reach: once per meadow, hand them back.
                malloc_trim(0);
#endif
                logDebug("Meadow faded out, its patches released");
            }
            break;
        default:
            break;
    }
    if (fadeState == Hidden && pendingStart) {
        std::unique_ptr<PendingStart> next = std::move(pendingStart);
        start(next->ground, next->clumps, std::move(next->callback), next->ambient, next->useShadowProgram, next->side);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void Meadow::render(RenderInfo& info) {
    if (fadeState == Hidden || !activeProgram || !activeProgram->program) return;
    GLContext* gc = info.glContext();
    if (!gc) return;
    GrassProgram& p = *activeProgram;
    float alpha = 1.0f;
    if (fadeState == FadingIn)
        alpha = smoothStep(0.0f, durations[FadingIn], timeInState);
    else if (fadeState == FadingOut)
        alpha = 1.0f - smoothStep(0.0f, durations[FadingOut], timeInState);

    GLPipelineState state;
    state.setCullFace(false).setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA).setDepthMask(false);
    p.program->use();
    p.uViewProj.set(info.viewProj());
    const Vec3f up = info.up();
    const Vec3f right = cross(info.viewDir(), up);
    p.uTime.set(clock * 3.0f);
    const double c = double(clock);
    p.uWindStrength.set(float(std::cos(c) * 0.02 + std::sin(c * 0.7) * 0.03));
    p.uCamVecUp.set(up * (size * alpha));
    p.uCamVecRight.set(right * size);
    if (grassTexture) state.setTexture(grassTexture, GL_TEXTURE0);
    p.uSampler.set(0);
    if (noiseTexture) state.setTexture(noiseTexture, GL_TEXTURE1);
    p.uSamplerNoise.set(1);
    // The cube sampler always names its own unit: left at unit 0 it would
    // meet the atlas's 2D sampler there. Without a shadow map the unit
    // stays empty and the program reads no shadow.
    if (p.uSamplerShadowCube.isValid()) {
        if (shadowMap) state.setTexture(GL_TEXTURE_CUBE_MAP, shadowMap->currentTexture(), GL_TEXTURE2);
        p.uSamplerShadowCube.set(2);
    }
    p.uLightPos.set(info.lightPos());
    p.uLightCol.set(info.lightColor());
    p.uSkyLightCol.set(info.ambientColor());
    p.uAmbSkyPointFactors.set(info.lightFactors() + ambientOffset);

    const int stride = int(sizeof(GrassVertex));
    int sinceFinish = 0;
    for (RefPtr<GrassPatch>& patch : patches) {
        // The software rasterizer queues the binned triangles in scenes of
        // some tens of MB each, and when every scene is still being drawn it
        // makes another one, up to 64, which then keep their memory for good:
        // the largest meadow queued whole grows them by over 2 GB. Waiting
        // for the queued work every few patches keeps their number small
        // (and the frame no slower: fresh scenes fault their pages in).
        if (++sinceFinish > kPatchesPerFinish) {
            gl.Finish();
            sinceFinish = 1;
        }
        GrassPatch& g = *patch;
        GLPipelineState s = state;
        VertexDraw(g.vertexBuffer.name(), g.indexBuffer.name(), stride)
            .attribute(p.aVertex, 3, 0)
            .attribute(p.aTexcoord, 2, 12)
            .attribute(p.aScreen, 2, 20)
            .elements(GL_TRIANGLES, g.drawCount, GL_UNSIGNED_SHORT)
            .draw(gc, g.vertexArray, s, "Meadow");
    }
}
