#include "core/Random.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "core/Log.h"

namespace {

// Per thread: the terrain's mesh job seeds and draws on its worker thread
// while the main thread draws too; separate states keep both sequences
// repeatable without a lock on this hot path.
thread_local uint64_t globalState = 1;

inline int step15() {
    globalState = globalState * 1103515245ull + 12345ull;
    return int((globalState >> 16) & 0x7fff);
}

inline float signedFrom15(int v) { return 1.0f - float(2 * v) / 32767.0f; }

const double kTwoPi = 6.283185307179586;
const double kPi = 3.141592653589793;

// A Mersenne Twister seeded once with one word from /dev/urandom. Each
// thread has its own (thread_local at the call sites): the meadow's grass
// jobs draw directions on their workers while other threads draw too.
struct DirectionEngine {
    std::mt19937 engine;

    DirectionEngine() { engine.seed(deviceSeed()); }

    // Uniform in [a, b) from two 32-bit outputs.
    double uniform(double a, double b) {
        double first = double(engine());
        double second = double(engine());
        double u = (first + second * 4294967296.0) / 18446744073709551616.0;
        if (u >= 1.0) u = std::nextafter(1.0, 0.0);  // the sum can round up to 2^64
        return u * (b - a) + a;
    }
};

}  // namespace

uint32_t deviceSeed(const char* path) {
    uint32_t seed = 0;
    FILE* f = std::fopen(path, "rb");
    const bool ok = f && std::fread(&seed, sizeof seed, 1, f) == 1;
    if (f) std::fclose(f);
    if (!ok) {
        logError("Random: cannot read %s, seeding with %u", path, kDeviceSeedFallback);
        seed = kDeviceSeedFallback;
    }
    return seed;
}

void seedRandom(uint32_t seed) { globalState = seed; }

int random15() { return step15(); }

int randomRange(int lo, int hi) {
    uint32_t v = uint32_t(step15());
    return lo + int((uint32_t(hi - lo + 1) * v) >> 15);
}

float randomSigned() { return signedFrom15(step15()); }

float randomUnit() { return float(step15()) / 32767.0f; }

Vec2f randomPointInRing(float inner, float outer) {
    int first = step15();
    int second = step15();
    int third = step15();
    float t = float(first) / 32767.0f + float(second) / 32767.0f;
    if (t > 1.0f) t = 2.0f - t;
    float angle = float(float(third) / 32767.0f * kTwoPi);
    float r = inner + (outer - inner) * t;
    return Vec2f(r * std::cos(angle), r * std::sin(angle));
}

float randomSignedSeeded(uint32_t* seed) {
    *seed = *seed * 1103515245u + 12345u;
    return signedFrom15(int((*seed >> 16) & 0x7fff));
}

int weightedRandomIndex(uint32_t* pair, int count, const int32_t* weights) {
    // Summed wide so that large weights cannot overflow the total.
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) sum += weights[i];
    uint32_t& w = pair[0];
    uint32_t& z = pair[1];
    z = 36969u * (z & 0xffffu) + (z >> 16);
    w = 18000u * (w & 0xffffu) + (w >> 16);
    if (count <= 0 || sum <= 0) return -1;  // nothing to choose from
    int64_t r = int64_t(uint32_t((z << 16) + w) % uint64_t(sum));
    for (int i = 0; i < count; ++i) {
        if (r < weights[i]) return i;
        r -= weights[i];
    }
    return -1;
}

Vec3f randomUnitVector() {
    thread_local DirectionEngine e;
    float angle = float(e.uniform(0.0, kTwoPi));
    float z = float(e.uniform(-1.0, 1.0));
    float s = std::sqrt(1.0f - z * z);
    return Vec3f(s * std::cos(angle), s * std::sin(angle), z);
}

Vec3f randomUnitVectorSpherical() {
    thread_local DirectionEngine e;
    float theta = float(e.uniform(0.0, kTwoPi));
    float phi = float(e.uniform(0.0, kPi));
    return Vec3f(std::cos(theta) * std::sin(phi), std::sin(theta) * std::sin(phi), std::cos(phi));
}

Vec2f randomUnitVec2() {
    thread_local DirectionEngine e;
    float angle = float(e.uniform(0.0, kTwoPi));
    return Vec2f(std::cos(angle), std::sin(angle));
}
