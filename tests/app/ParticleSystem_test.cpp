// ParticleSystem without GL: the element's pool, filled when needed, and
// its respawns (compared with a plain scan of the pool from index 0), the
// burst emitter's limits, the clock, and the point-size and fade formulas.
#include "Graphics/ParticleSystem.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "FakeGL.h"
#include "GLTestSystem.h"
#include "Graphics/ParticleRespawnQueue.h"
#include "TarWriter.h"
#include "TestSupport.h"
#include "core/QuickXmlTreeVisitor.h"
#include "gl/GLStateImpl.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/RenderInfo.h"

namespace {

std::unique_ptr<ParticleSystem> makeElement(const std::string& xml) {
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("ParticleSystem");
    std::unique_ptr<ParticleSystem> ps(new ParticleSystem());
    EXPECT_EQ(ps->initialize(nullptr, nullptr, nullptr, v, false), 0);
    return ps;
}

// The respawn as a scan of the pool from index 0, with its own generator.
struct ReferenceEmitter {
    std::mt19937 generator;
    Vector<Particle, 10> particles;
    float clock = 0.0f;
    float carry = 0.0f;
    float maxAge;
    Vec3f emitter;

    double uniform() {
        double a = double(generator());
        double b = double(generator());
        double u = (a + b * 4294967296.0) * 5.421010862427522170037e-20;
        return u < 1.0 ? u : std::nextafter(1.0, 0.0);
    }
    void animate(float dt) {
        clock += dt;
        float due = dt * 10000.0f + carry;
        uint32_t k = due > 0.0f ? uint32_t(std::floor(due)) : 0u;
        carry = due - float(k);
        if (k == 0) return;
        float threshold = clock - maxAge;
        for (uint32_t i = 0; k > 0 && i < particles.size(); ++i) {
            Particle& p = particles[i];
            if (!(p.startTime < threshold)) continue;
            p.startTime = clock;
            double px = uniform(), py = uniform(), pz = uniform();
            double vx = uniform(), vy = uniform(), vz = uniform();
            p.startPos = emitter + Vec3f(float((2.0 * px - 1.0) * 0.1), float((2.0 * py - 1.0) * 0.1),
                                         float((2.0 * pz - 1.0) * 0.1));
            p.velocity = Vec3f(float((2.0 * vx - 1.0) * 0.2), float((2.0 * vy - 1.0) * 0.2), float(vz + 0.3));
            p.param = 0.1f * std::sqrt(p.startPos.x * p.startPos.x + p.startPos.y * p.startPos.y);
            --k;
        }
    }
};

// The element's pool of dead particles is not made at load: preparing it
// fills it over the following steps, switching the element on fills it at
// once; either way the same pool.
TEST(ParticleSystem, TheElementFillsItsPoolOfDeadParticlesWhenNeeded) {
    const struct {
        const char* name;
        bool prepared;
    } cases[] = {{"prepared over steps", true}, {"switched on", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParticleSystem> ps = makeElement(
            "<ParticleSystem name=\"sparks\" maxdistance=\"20\" maxage=\"2\" fade=\"0.5\" pointsize=\"3\"/>");
        EXPECT_STREQ(ps->getName().c_str(), "sparks");
        EXPECT_EQ(ps->maxDistance, 20.0f);
        EXPECT_EQ(ps->maxAge, 2.0f);
        EXPECT_EQ(ps->fade, 0.5f);
        EXPECT_EQ(ps->pointSizeScale, 3.0f);
        EXPECT_EQ(ps->pointSize, 1.0f);
        EXPECT_FALSE(ps->active);
        EXPECT_TRUE(ps->getInfo()->transparent);
        EXPECT_FLOAT_EQ(ps->startColor.x, 0.45f);
        EXPECT_FLOAT_EQ(ps->startColor.y, 0.35f);
        EXPECT_FLOAT_EQ(ps->stopColor.x, 0.2f);
        EXPECT_EQ(ps->stopColor.y, 0.0f);
        // Loaded: no pool yet, and steps without a request make none.
        ps->animate(1.0f);
        EXPECT_TRUE(ps->geometry->particles.empty());
        EXPECT_EQ(ps->count, 0u);
        EXPECT_TRUE(ps->poolOwed());

        if (c.prepared) {
            ps->preparePool();
            ps->animate(1.0f);
            EXPECT_GT(ps->geometry->particles.size(), 0u);
            EXPECT_LT(ps->geometry->particles.size(), 100000u) << "the pool is filled over several steps";
            int steps = 1;
            while (ps->poolOwed() && steps < 100) {
                ps->animate(1.0f);
                ++steps;
            }
            // Inactive: the steps ran no clock.
            EXPECT_EQ(ps->clock, 0.0f);
        } else {
            ps->setActive(true);
            EXPECT_TRUE(ps->active);
        }
        EXPECT_FALSE(ps->poolOwed());
        ASSERT_EQ(ps->geometry->particles.size(), 100000u);
        EXPECT_EQ(ps->count, 100000u);
        for (size_t i : {size_t(0), size_t(ParticleSystem::kPoolStep), size_t(99999)}) {
            const Particle& p = ps->geometry->particles[i];
            EXPECT_EQ(p.startTime, -FLT_MAX) << i;
            EXPECT_EQ(p.startPos.z, -6.0f) << i;
            EXPECT_EQ(p.velocity.x, 0.0f) << i;
        }
        // Asking again makes nothing more.
        ps->preparePool();
        ps->animate(0.0f);
        ps->setActive(true);
        EXPECT_EQ(ps->geometry->particles.size(), 100000u);
    }
}

// A pool's list holds its particles and no spare half: filled one push at
// a time, the last push found the list full and doubled it (64 MB for the
// forest's largest burst of 1,001,000 particles).
TEST(ParticleSystem, APoolTakesTheRoomOfItsParticlesOnly) {
    const uint32_t kLargestForestBurst = 1001000;
    std::unique_ptr<ParticleSystem> element = makeElement("<ParticleSystem name=\"embers\"/>");
    element->fillPool();
    ParticleSystem burst;
    burst.setup(nullptr, nullptr, String("particle"), int(kLargestForestBurst), 10.0f);
    const struct {
        const char* name;
        const ParticleSystem* system;
        uint32_t particles;
    } cases[] = {
        {"the element", element.get(), ParticleSystem::kElementParticles},
        {"the forest's largest burst", &burst, kLargestForestBurst},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector<Particle, 10>& list = c.system->geometry->particles;
        EXPECT_EQ(list.size(), c.particles);
        EXPECT_LE(list.cap, uint64_t(c.particles) + 1);
        EXPECT_EQ(list[c.particles - 1].startTime, list[0].startTime);
    }
}

TEST(ParticleSystem, RespawnsTheRateAndCarriesTheFraction) {
    std::unique_ptr<ParticleSystem> ps = makeElement("<ParticleSystem/>");
    ps->setActive(true);
    ps->setEmitterPosition(Vec3f(1.0f, 2.0f, 3.0f));
    ps->seedRandom(7);
    const struct {
        const char* name;
        float dt;
        uint32_t born;  // particles whose start time is the clock after the step
        float carry;
    } steps[] = {
        {"first frame", 1.0f / 60.0f, 166, 0.6667f},
        {"second frame takes the carry", 1.0f / 60.0f, 167, 0.3333f},
        {"a tiny step only carries", 0.00005f, 0, 0.8333f},
        {"then it makes one more", 0.00002f, 1, 0.0333f},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ps->animate(s.dt);
        uint32_t born = 0;
        for (const Particle& p : ps->geometry->particles)
            if (p.startTime == ps->clock) ++born;
        EXPECT_EQ(born, s.born);
        EXPECT_NEAR(ps->respawnCarry, s.carry, 1e-3f);
    }
    // Newborns sit within 0.1 of the emitter, moving up.
    const Particle& p = ps->geometry->particles[0];
    EXPECT_NEAR(p.startPos.x, 1.0f, 0.1f);
    EXPECT_NEAR(p.startPos.z, 3.0f, 0.1f);
    EXPECT_GE(p.velocity.z, 0.3f);
    EXPECT_LE(std::fabs(p.velocity.x), 0.2f);
    EXPECT_FLOAT_EQ(p.param, 0.1f * std::sqrt(p.startPos.x * p.startPos.x + p.startPos.y * p.startPos.y));
}

TEST(ParticleSystem, RespawnsExactlyWhatAScanFromIndexZeroPicks) {
    const struct {
        const char* name;
        float maxAge;
    } cases[] = {{"short lives, most of the pool idle", 0.3f}, {"long lives fill the pool", 12.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ParticleSystem> ps =
            makeElement("<ParticleSystem maxage=\"" + std::to_string(c.maxAge) + "\"/>");
        ps->setActive(true);
        ps->setEmitterPosition(Vec3f(0.5f, 0.0f, 0.0f));
        ps->seedRandom(11);
        ReferenceEmitter ref;
        ref.generator.seed(11);
        ref.particles = ps->geometry->particles;
        ref.maxAge = ps->maxAge;
        ref.emitter = ps->emitter;

        std::mt19937 steps(3);
        RenderInfo info;
        for (int frame = 0; frame < 150; ++frame) {
            float dt = float(steps() % 1000) / 20000.0f;  // 0 to 0.05 s
            if (frame == 100) {
                // The clock goes back: deaths are counted again from there.
                ps->renderAt(info, false, ps->clock - 0.2f);
                ref.clock -= 0.2f;
            }
            ps->animate(dt);
            ref.animate(dt);
            ASSERT_EQ(ps->clock, ref.clock);
            ASSERT_EQ(std::memcmp(ps->geometry->particles.data, ref.particles.data, 100000 * sizeof(Particle)), 0)
                << "frame " << frame;
        }
    }
}

TEST(ParticleRespawnQueue, HandsOutTheLowestDeadIndexFirst) {
    // Start times of six particles; below 1.0 is dead.
    float times[6] = {5.0f, 0.5f, 3.0f, 0.0f, 2.0f, 0.25f};
    ParticleRespawnQueue q;
    q.rebuild(times, 1, 6);
    q.collectDead(times, 1, 1.0f);
    const uint32_t order[3] = {1, 3, 5};
    for (uint32_t want : order) {
        ASSERT_TRUE(q.hasDead());
        uint32_t i = q.respawnLowest(6.0f);
        EXPECT_EQ(i, want);
        times[i] = 6.0f;
    }
    EXPECT_FALSE(q.hasDead());
    EXPECT_TRUE(q.ordered());
    // Later the living die in the order of their start times.
    q.collectDead(times, 1, 4.0f);
    EXPECT_EQ(q.respawnLowest(7.0f), 2u);
    EXPECT_EQ(q.respawnLowest(7.0f), 4u);
    EXPECT_FALSE(q.hasDead());
    // A respawn older than a living particle breaks the order.
    q.collectDead(times, 1, 5.5f);
    q.respawnLowest(1.0f);
    EXPECT_FALSE(q.ordered());
}

TEST(ParticleSystem, BurstsStayWithinThePool) {
    ParticleSystem ps;
    EXPECT_EQ(ps.setup(nullptr, nullptr, String("particle"), 14, 2.0f), 14);
    EXPECT_EQ(ps.pointSize, 5.0f);
    EXPECT_EQ(ps.count, 0u);
    EXPECT_EQ(ps.geometry->particles[13].startTime, FLT_MIN);
    EXPECT_FALSE(ps.active);

    // advance on an inactive system: false, clock unchanged.
    EXPECT_FALSE(ps.advance(0.5f));
    EXPECT_EQ(ps.clock, 0.0f);

    const struct {
        const char* name;
        int n;
        int emitted;
        uint32_t count;
    } cases[] = {
        {"none", 0, 0, 0},  {"negative", -3, 0, 0}, {"ten", 10, 10, 10}, {"ten with four free", 10, 4, 14},
        {"full", 1, 0, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ps.emit(c.n, Vec3f(0, 0, 0), Vec3f(2, 0, 0), 0.5f), c.emitted);
        EXPECT_EQ(ps.count, c.count);
        if (c.count > 0) {
            EXPECT_TRUE(ps.active);
        }
    }
    const Particle& p = ps.geometry->particles[2];
    EXPECT_EQ(p.startTime, 0.5f);
    EXPECT_GE(p.startPos.x, 0.0f);
    EXPECT_LE(p.startPos.x, 2.0f);
    EXPECT_EQ(p.startPos.y, 0.0f);
    float speed = p.velocity.length();
    EXPECT_GE(speed, 0.2f - 1e-4f);
    EXPECT_LE(speed, 1.3f + 1e-4f);
    // param: 2 pi x count / n, with the pool's count after the increment.
    EXPECT_FLOAT_EQ(p.param, 6.2831853f * 3.0f / 10.0f);
    EXPECT_FLOAT_EQ(ps.geometry->particles[13].param, 6.2831853f * 14.0f / 10.0f);

    // Born at 0.5 and living 2 seconds: alive until the clock passes 2.5.
    EXPECT_TRUE(ps.advance(2.0f));
    EXPECT_FALSE(ps.advance(0.6f));
    EXPECT_FLOAT_EQ(ps.clock, 2.6f);

    // renderAt moves the clock back, and advance goes on from there.
    RenderInfo info;
    ps.renderAt(info, false, 1.0f);
    EXPECT_EQ(ps.clock, 1.0f);
    EXPECT_TRUE(ps.advance(0.5f));
    EXPECT_EQ(ps.clock, 1.5f);

    // Only a new setup empties the pool.
    ps.setup(nullptr, nullptr, String("particle"), 3, 1.0f);
    EXPECT_EQ(ps.count, 0u);
    ASSERT_EQ(ps.geometry->particles.size(), 3u);
}

TEST(ParticleSystem, EmitsFromGenerators) {
    ParticleSystem ps;
    ps.setup(nullptr, nullptr, String("particle"), 4, 1.0f);
    int calls = 0;
    auto positions = [&calls]() { return Vec3f(float(++calls), 0.0f, 0.0f); };
    auto velocities = [&calls]() { return Vec3f(0.0f, float(++calls), 0.0f); };
    EXPECT_EQ(ps.emitFrom(3, positions, std::function<Vec3f()>(), 0.0f), 0);
    EXPECT_FALSE(ps.active);
    EXPECT_EQ(ps.emitFrom(3, positions, velocities, 0.25f), 3);
    // The position generator runs before the velocity generator.
    EXPECT_EQ(ps.geometry->particles[0].startPos.x, 1.0f);
    EXPECT_EQ(ps.geometry->particles[0].velocity.y, 2.0f);
    EXPECT_EQ(ps.geometry->particles[2].startPos.x, 5.0f);
    EXPECT_EQ(ps.geometry->particles[2].startTime, 0.25f);
    EXPECT_EQ(ps.emitFrom(3, positions, velocities, 0.0f), 1);
}

TEST(ParticleSystem, PointSizeAndFadeFollowTheViewerDistance) {
    ParticleSystem ps;
    ps.pointSize = 5.0f;
    const struct {
        const char* name;
        float distance;
        float screenScale;
        bool half;
        float size;
        float fade;
    } cases[] = {
        {"near", 5.0f, 1.0f, false, 5.5f, 1.0f - 0.5f},
        {"near, half", 5.0f, 1.0f, true, 2.75f, 0.5f * 0.5f},
        {"retina screen", 5.0f, 2.0f, false, 16.5f, 0.5f},
        {"at 20 the falloff begins", 20.0f, 1.0f, false, 5.0f / 4.0f * 1.1f, 0.0f},
        {"far away: raised to the minimum", 100.0f, 1.0f, false, 0.5f, 0.0f},
        {"at the origin", 0.0f, 1.0f, false, 5.5f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(ps.pointSizeAt(c.distance, c.screenScale, c.half), c.size);
        EXPECT_FLOAT_EQ(ps.fadeAt(c.distance, c.half), c.fade);
    }
    ps.pointSizeScale = 2.0f;
    EXPECT_FLOAT_EQ(ps.pointSizeAt(5.0f, 1.0f, false), 11.0f);
}

std::string address(const void* base, size_t offset) { return std::to_string(uintptr_t(base) + offset); }

// The element's pool is sent once, in parts as it is filled (not at load);
// afterwards only what was rewritten goes up: the respawned run of the
// element, the emitted run of a burst.
TEST(ParticleSystem, UploadsOnlyTheRewrittenRange) {
    kvtest::FakeGL& fake = kvtest::FakeGL::install();
    kvtest::GLTestSystem system;
    GLStateImpl context(true);
    GraphicsEngine engine(&system, &context, "world");
    kvtest::StderrCapture log;  // the fake builds no program
    std::string xml = "<ParticleSystem name=\"sparks\"/>";
    QuickXmlTreeVisitor v(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), nullptr, nullptr);
    v.enter("ParticleSystem");
    {
        ParticleSystem ps;
        ASSERT_EQ(ps.initialize(&system, &context, &engine, v, false), 0);
        // Nothing is sent at load.
        EXPECT_EQ(fake.callsStartingWith("glBuffer"), std::vector<std::string>{});
        // The pool's steps: the store first, then each part into it.
        ps.preparePool();
        ps.animate(1.0f / 60.0f);
        ps.animate(1.0f / 60.0f);
        const Particle* pool = ps.geometry->particles.data;
        EXPECT_EQ(fake.callsStartingWith("glBuffer"),
                  (std::vector<std::string>{"glBufferData(34962, 3200000, 0, 35048)",
                                            "glBufferSubData(34962, 0, 800000, " + address(pool, 0) + ")",
                                            "glBufferSubData(34962, 800000, 800000, " + address(pool, 800000) + ")"}));
        fake.clearCalls();
        // The switch-on sends the rest.
        ps.setActive(true);
        EXPECT_EQ(fake.callsStartingWith("glBuffer"),
                  std::vector<std::string>{"glBufferSubData(34962, 1600000, 1600000, " + address(pool, 1600000) + ")"});
        fake.clearCalls();
        ps.animate(1.0f / 60.0f);
        ps.animate(1.0f / 60.0f);
        EXPECT_EQ(fake.callsStartingWith("glBuffer"),
                  (std::vector<std::string>{"glBufferSubData(34962, 0, 5312, " + address(pool, 0) + ")",
                                            "glBufferSubData(34962, 5312, 5344, " + address(pool, 5312) + ")"}));
    }
    fake.clearCalls();
    ParticleSystem burst;
    burst.setup(&system, &engine, String("particle"), 100, 1.0f);
    burst.emit(10, Vec3f(0, 0, 0), Vec3f(1, 0, 0), 0.0f);
    burst.emit(5, Vec3f(0, 0, 0), Vec3f(1, 0, 0), 0.0f);
    const Particle* pool = burst.geometry->particles.data;
    EXPECT_EQ(fake.callsStartingWith("glBuffer"),
              (std::vector<std::string>{"glBufferData(34962, 3200, \"data\", 35048)",
                                        "glBufferSubData(34962, 0, 320, " + address(pool, 0) + ")",
                                        "glBufferSubData(34962, 320, 160, " + address(pool, 320) + ")"}));
}

}  // namespace
