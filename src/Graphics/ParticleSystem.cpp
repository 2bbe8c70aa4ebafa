/*
 * Drives a pool of 32-byte particle records held in a vertex buffer. The CPU writes a record only
 * at birth and uploads just the range it touched, while the shader computes motion and colour from
 * the clock and the record. The scene element is set up by initialize and deSerialize, gets its
 * dead pool through fillPoolPart, and each animate respawns the lowest dead indices through the
 * respawn queue. A burst emitter made by setup is filled by emitFrom and moved by advance or
 * renderAt. Drawing needs a context, a program and geometry, and covers the first count records.
 */
#include "Graphics/ParticleSystem.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/Easing.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "gl/GLContext.h"
#include "gl/GLFunctions.h"
#include "gl/GLPipelineState.h"
#include "gl/ShaderProgram.h"
#include "gl/Texture.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"
#include "graphics/VertexDraw.h"

namespace {

const float kTwoPi = 6.283185307179586f;
// The distance in floats between two records' start times, as the respawn queue reads them
// starting from the first record's startTime.
const size_t kStartTimeStride = sizeof(Particle) / sizeof(float);

// Appends n copies of p with one growth of the list: a push_back per
// particle makes the last push find the list full and double it (a burst of
// a million particles then held 64 MB for 32).
void appendParticles(Vector<Particle, 10>& particles, uint32_t n, const Particle& p) {
    if (n == 0) return;
    const size_t first = particles.size();
    particles.resize(first + n);
    for (size_t i = first; i < particles.size(); ++i) particles.data[i] = p;
}

}  // namespace

RefPtr<ParticleProgram> ParticleProgram::load(System* system, GLContext* context, const String& name) {
    // Without a context there is no program: the caller gets null and draw does nothing.
    RefPtr<ShaderProgram> shader = context ? context->getProgram(system, name) : RefPtr<ShaderProgram>();
    if (!shader) {
        logError("ParticleSystem: no program %s, the particles are not drawn", name.c_str());
        return RefPtr<ParticleProgram>();
    }
    RefPtr<ParticleProgram> p(new ParticleProgram());
    p->program = shader;
    ShaderProgram* s = shader.get();
    s->lookupAttribute<float>(String("a_startTime"), p->startTime);
    s->lookupAttribute<Vec3f>(String("a_velocity"), p->velocity);
    s->lookupAttribute<Vec3f>(String("a_startPos"), p->startPos);
    // The trailing true marks an input as optional, as the optional fields of ParticleProgram are.
    s->lookupAttribute<float>(String("a_param"), p->param, true);
    s->lookupUniform(String("u_viewProj"), p->viewProj);
    s->lookupUniform(String("u_sampler"), p->sampler, true);
    s->lookupUniform(String("u_time"), p->time);
    s->lookupUniform(String("u_startColor"), p->startColor, true);
    s->lookupUniform(String("u_stopColor"), p->stopColor, true);
    s->lookupUniform(String("u_invMaxAge"), p->invMaxAge, true);
    s->lookupUniform(String("u_pointSize"), p->pointSize);
    s->lookupUniform(String("u_fade"), p->fade, true);
    return p;
}

ParticleSystem::ParticleSystem() { info.transparent = true; }

ParticleSystem::~ParticleSystem() {
    // Tokens are cleared before the texture, the program and the GL geometry are released.
    tokens.clear();
    texture.reset();
    program.reset();
    releaseGeometry();
}

void ParticleSystem::releaseGeometry() {
    // Without a context the vertex array is not released; only the reference is dropped.
    if (!geometry) return;
    ParticleGeometry& g = *geometry;
    if (context) {
        // GL hands the name out again: the context must not believe a later
        // buffer of that name is already bound.
        if (!g.vertexBuffer.isEmpty() && context->getVertexBufferBinding() == g.vertexBuffer.name())
            context->setVertexBufferBinding(0);
        g.vao.release(context);
    }
    geometry.reset();
}

void ParticleSystem::makeGeometry(GraphicsEngine* engine) {
    releaseGeometry();
    // The context comes from the engine, not from initialize's context argument. With no engine
    // there is none: no vertex buffer is created, and every upload and draw is skipped.
    context = engine ? engine->glContext() : nullptr;
    geometry = RefPtr<ParticleGeometry>(new ParticleGeometry());
    if (context) geometry->vertexBuffer.create();
}

void ParticleSystem::loadProgramAndTexture(System* system, const String& programName) {
    if (!context) return;
    program = ParticleProgram::load(system, context, programName);
    texture = context->loadTexture(system, String("ember.png"), kTextureFlags, String());
    // Compatibility contexts give gl_PointCoord only with point sprites on;
    // core contexts always have them and refuse the switch.
    if (!context->capabilities().coreProfile) gl.Enable(GL_POINT_SPRITE);
}

int ParticleSystem::initialize(System* system, GLContext*, GraphicsEngine* engine, TreeVisitor& visitor, bool flag) {
    // Made before deSerialize, so that deSerialize finds geometry with the context's vertex buffer
    // and does not make one of its own.
    makeGeometry(engine);
    deSerialize(visitor, flag);
    loadProgramAndTexture(system, String("particle"));
    generator.seed(::deviceSeed());
    if (engine) {
        tokens.push_back(engine->addAnimatable(this));
        engine->addGraphics(this);
        tokens.push_back(makeRegToken([engine, this]() { engine->removeGraphics(this); }));
    }
    return 0;
}

int ParticleSystem::deSerialize(TreeVisitor& v, bool) {
    v.attr("name", &name)
        .attr("maxdistance", &maxDistance)
        .attr("maxage", &maxAge)
        .attr("fade", &fade)
        .attr("pointsize", &pointSizeScale);
    // This geometry has no vertex buffer, so a pool filled into it lives only on the CPU.
    if (!geometry) geometry = RefPtr<ParticleGeometry>(new ParticleGeometry());
    // The pool of maxParticles dead particles is owed: preparePool or the
    // switch-on fills it.
    owedPool = true;
    // The colours are reset on every deSerialize; maxParticles is not read here and keeps its
    // value.
    startColor = Vec3f(0.9f, 0.7f, 0.0f) * 0.5f;
    stopColor = Vec3f(0.4f, 0.0f, 0.0f) * 0.5f;
    queueStale = true;
    return 0;
}

void ParticleSystem::preparePool() {
    // Only raises the flag: animate then calls fillPoolPart with kPoolStep each step, and the last
    // part clears the flag.
    if (owedPool) preparingPool = true;
}

void ParticleSystem::fillPool() {
    if (owedPool) fillPoolPart(maxParticles);
}

void ParticleSystem::setActive(bool on) {
    // Filling comes before active is set, so the first active animate already sees the whole pool.
    if (on) fillPool();
    active = on;
}

void ParticleSystem::fillPoolPart(uint32_t n) {
    if (!geometry) return;
    Vector<Particle, 10>& particles = geometry->particles;
    const uint32_t first = particles.size() < maxParticles ? uint32_t(particles.size()) : maxParticles;
    // The comparison avoids computing first + n, which could overflow. For example, with
    // maxParticles 100000, first 75000 and n 25000, end becomes 100000 and the pool is complete.
    const uint32_t end = maxParticles - first < n ? maxParticles : first + n;
    // Only the first part reserves the list and sizes the buffer for the whole pool without data;
    // later parts only write into it through uploadRange.
    if (first == 0 && end > 0) {
        // One slot more: the container grows when asked for exactly its
        // capacity, which would move the pool (and double it) at its last
        // particle.
        particles.reserve(size_t(maxParticles) + 1);
        if (context && !geometry->vertexBuffer.isEmpty()) {
            geometry->vertexBuffer.bind(context);
            gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(maxParticles) * GLsizeiptr(sizeof(Particle)), nullptr,
                          GL_DYNAMIC_DRAW);
        }
    }
    // A start time of -FLT_MAX lies below any threshold, so the first collectDead after a rebuild
    // moves all of these records to the dead heap.
    const Particle dead = {-FLT_MAX, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, -6.0f), 0.0f};
    appendParticles(particles, end - first, dead);
    uploadRange(first, end);
    // count reaches maxParticles only with the last part, and draw covers just count records.
    if (end < maxParticles) return;
    count = maxParticles;
    queueStale = true;
    owedPool = false;
    preparingPool = false;
}

int ParticleSystem::serialize(TreeBuilder& b) {
    // Writes only the five attributes that deSerialize reads; the colours, emitter and pool size
    // are not saved.
    b.enter("ParticleSystem");
    b.attr("name", name)
        .attr("maxdistance", maxDistance)
        .attr("maxage", maxAge)
        .attr("fade", fade)
        .attr("pointsize", pointSizeScale);
    b.leave();
    return 0;
}

int ParticleSystem::setup(System* system, GraphicsEngine* engine, const String& programName, int n,
                          float particleMaxAge) {
    // A new geometry, so earlier records and the vertex array are dropped; any pool owed since
    // deSerialize is cancelled.
    makeGeometry(engine);
    owedPool = false;
    preparingPool = false;
    pointSize = 5.0f;
    maxAge = particleMaxAge;
    // A negative n gives an empty pool, although n is still returned.
    maxParticles = n > 0 ? uint32_t(n) : 0u;
    loadProgramAndTexture(system, programName);
    const Particle unborn = {FLT_MIN, Vec3f(0.0f, 0.0f, 0.0f), Vec3f(0.0f, 0.0f, 0.0f), 0.0f};
    // Every slot is written once here and uploaded whole by uploadAll; emitFrom then takes slots
    // from count 0 upward.
    appendParticles(geometry->particles, maxParticles, unborn);
    count = 0;
    queueStale = true;
    uploadAll();
    return n;
}

double ParticleSystem::uniform() {
    double a = double(generator());
    double b = double(generator());
    // a supplies the low 32 bits and b the high 32 bits of one 64-bit value, which is then scaled
    // down towards [0, 1).
    double u = (a + b * 4294967296.0) * 5.421010862427522170037e-20;
    // The sum rounds up to 2^64 for the largest outputs.
    return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}

void ParticleSystem::respawn(Particle& p) {
    p.startTime = clock;
    // Six draws per respawn in a fixed order, so a given seed always gives the same sequence of
    // particles.
    double px = uniform(), py = uniform(), pz = uniform();
    double vx = uniform(), vy = uniform(), vz = uniform();
    // Each axis lands within 0.1 of the emitter; the velocity spreads by up to 0.2 sideways and
    // rises by 0.3 to 1.3 along z.
    p.startPos =
        emitter + Vec3f(float((2.0 * px - 1.0) * 0.1), float((2.0 * py - 1.0) * 0.1), float((2.0 * pz - 1.0) * 0.1));
    p.velocity = Vec3f(float((2.0 * vx - 1.0) * 0.2), float((2.0 * vy - 1.0) * 0.2), float(vz + 0.3));
    // 0.1 times the start's distance from the z axis through the origin, not from the emitter.
    p.param = 0.1f * std::sqrt(p.startPos.x * p.startPos.x + p.startPos.y * p.startPos.y);
}

void ParticleSystem::animate(float dt) {
    // Pool filling goes on even while the system is inactive.
    if (preparingPool) fillPoolPart(kPoolStep);
    if (!active || !geometry) return;
    clock += dt;
    // The fraction carries to the next step: at 10000 per second, dt 0.01666 gives due 166.6, so
    // 166 particles respawn now and 0.6 is carried.
    float due = dt * respawnRate + respawnCarry;
    uint32_t k = due > 0.0f ? uint32_t(std::floor(due)) : 0u;
    respawnCarry = due - float(k);
    if (k == 0) return;

    Vector<Particle, 10>& particles = geometry->particles;
    // Counts only records already present, so a partly filled pool is never read past its end.
    uint32_t pool = maxParticles < particles.size() ? maxParticles : uint32_t(particles.size());
    const float* startTimes = &particles.data[0].startTime;
    // Rebuilds when records were written elsewhere, the clock went back since the last step, a
    // respawn broke the order, or the pool size changed.
    if (queueStale || clock < queueClock || !respawnQueue.ordered() || respawnQueue.size() != pool) {
        respawnQueue.rebuild(startTimes, kStartTimeStride, pool);
        queueStale = false;
    }
    queueClock = clock;
    // A particle is dead once it was born before clock - maxAge.
    respawnQueue.collectDead(startTimes, kStartTimeStride, clock - maxAge);
    uint32_t first = pool;
    uint32_t last = 0;
    // Respawns stop when the heap empties; the unused part of k is dropped, not carried.
    for (; k > 0 && respawnQueue.hasDead(); --k) {
        uint32_t i = respawnQueue.respawnLowest(clock);
        respawn(particles.data[i]);
        // Lowest indices keep the respawned slots close together, so one upload of first .. last
        // covers them all, together with the living records between them.
        if (i < first) first = i;
        if (i > last) last = i;
    }
    // first > last means nothing was respawned.
    if (first <= last) uploadRange(first, last + 1);
}

int ParticleSystem::emit(int n, const Vec3f& from, const Vec3f& to, float timeOffset) {
    // Positions are interpolated along the segment; velocities take a random direction from
    // randomUnitVectorSpherical, scaled by a random speed.
    return emitFrom(
        n, [&from, &to]() { return from + (to - from) * randomUnit(); },
        []() {
            float speed = randomUnit() * 1.1f + 0.2f;
            return randomUnitVectorSpherical() * speed;
        },
        timeOffset);
}

int ParticleSystem::emitFrom(int n, const std::function<Vec3f()>& positions, const std::function<Vec3f()>& velocities,
                             float timeOffset) {
    // A full pool emits nothing.
    if (n <= 0 || !geometry || count >= maxParticles) return 0;
    if (!positions || !velocities) {
        logError("ParticleSystem %s: emitFrom needs both a position and a velocity generator", name.c_str());
        return 0;
    }
    Vector<Particle, 10>& particles = geometry->particles;
    uint32_t first = count;
    int emitted = 0;
    // Slots are taken from count upward; the size check guards a list shorter than maxParticles.
    while (emitted < n && count < maxParticles && count < particles.size()) {
        ++count;
        Particle& p = particles[count - 1];
        p.startPos = positions();
        p.velocity = velocities();
        p.startTime = clock + timeOffset;
        // Spreads phase by slot. For n 4 into an empty pool this gives π/2, π, 3π/2 and 2π; a
        // later burst continues from count, so its values can pass 2π.
        p.param = kTwoPi * float(count) / float(n);
        ++emitted;
    }
    if (emitted > 0) {
        active = true;
        // Records were written outside the queue, so it is rebuilt before its next use.
        queueStale = true;
        uploadRange(first, count);
    }
    return emitted;
}

bool ParticleSystem::advance(float dt) {
    // An inactive system's clock does not move.
    if (!active) return false;
    clock += dt;
    if (count == 0 || !geometry) return false;
    float threshold = clock - maxAge;
    const Vector<Particle, 10>& particles = geometry->particles;
    // Counts as alive any particle born within the last maxAge seconds, including one born in the
    // future through a timeOffset.
    for (uint32_t i = 0; i < count; ++i)
        if (particles.data[i].startTime > threshold) return true;
    return false;
}

void ParticleSystem::renderAt(RenderInfo& renderInfo, bool half, float time) {
    // The clock follows time exactly, also backwards; the next animate then sees clock <
    // queueClock and rebuilds.
    clock = time;
    draw(renderInfo, half);
}

float ParticleSystem::pointSizeAt(float d, float screenScale, bool half) const {
    // Beyond distance 10 the size falls with the square of the distance: pointSize 5 at d 20 gives
    // falloff 4 and size 1.25, while within 10 the size is unchanged.
    float falloff = 0.01f * d * d;
    float size = pointSize / (falloff > 1.0f ? falloff : 1.0f);
    if (half) size *= 0.5f;
    // Continuing the example, screenScale 1 and pointSizeScale 1 turn 1.25 into 1.375, above the
    // minPointSize of 0.5.
    size *= screenScale > 1.0f ? 3.3f : 1.1f;
    size *= pointSizeScale;
    return size > minPointSize ? size : minPointSize;
}

float ParticleSystem::fadeAt(float d, bool half) const {
    // Full fade at the origin, falling smoothly to 0 at maxDistance.
    return (1.0f - smoothStep(0.0f, maxDistance, d)) * fade * (half ? 0.5f : 1.0f);
}

void ParticleSystem::draw(RenderInfo& renderInfo, bool half) {
    if (!active || !program || !geometry || !context) return;
    ParticleProgram& p = *program;
    ParticleGeometry& g = *geometry;
    // The texture, additive blending, program point size and disabled depth writes are used only
    // when the program has a sampler; otherwise the default state applies.
    bool sprites = p.sampler.isValid();
    GLPipelineState state;
    if (sprites) state.enableProgramPointSize().setBlendFunc(GL_ONE, GL_ONE).setDepthMask(false);

    p.program->use();
    p.viewProj.set(renderInfo.viewProj());
    p.time.set(clock);
    p.startColor.set(startColor);
    p.stopColor.set(stopColor);
    p.invMaxAge.set(1.0f / maxAge);
    // The eye's distance from the origin, not from the emitter, sets both size and fade.
    float d = renderInfo.eyePos().length();
    p.pointSize.set(pointSizeAt(d, renderInfo.screenScale(), half));
    if (sprites) {
        state.setTexture(texture, GL_TEXTURE0);
        p.sampler.set(0);
    }
    p.fade.set(fadeAt(d, half));

    // The offsets follow Particle's layout in 32-byte records: startTime at 0, velocity at 4,
    // startPos at 16 and param at 28.
    VertexDraw(g.vertexBuffer.isEmpty() ? 0 : g.vertexBuffer.name(), 0, int(sizeof(Particle)))
        .attribute(p.startPos, 3, 16)
        .attribute(p.startTime, 1, 0)
        .attribute(p.velocity, 3, 4)
        .attribute(p.param, 1, 28)
        .arrays(GL_POINTS, 0, int(count))
        .draw(context, g.vao, state, "ParticleSystem");
}

void ParticleSystem::uploadRange(uint32_t first, uint32_t end) {
    // An empty range or a missing buffer uploads nothing.
    if (!context || !geometry || geometry->vertexBuffer.isEmpty() || first >= end) return;
    geometry->vertexBuffer.bind(context);
    gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(first) * GLintptr(sizeof(Particle)),
                     GLsizeiptr(end - first) * GLsizeiptr(sizeof(Particle)), &geometry->particles.data[first]);
}

void ParticleSystem::uploadAll() {
    if (!context || !geometry || geometry->vertexBuffer.isEmpty()) return;
    geometry->vertexBuffer.bind(context);
    const Vector<Particle, 10>& particles = geometry->particles;
    // Reallocates the buffer to the list's current size and writes every record.
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(particles.size() * sizeof(Particle)),
                  particles.empty() ? nullptr : particles.data, GL_DYNAMIC_DRAW);
}
