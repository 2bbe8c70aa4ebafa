#pragma once
// Random numbers.
//
// - A linear congruential generator with 15-bit output (s = s * 1103515245 +
//   12345, output (s >> 16) & 0x7fff) behind seedRandom .. randomPointInRing.
//   Content generators seed it with a fixed number so their output repeats
//   from run to run. Its state belongs to the calling thread and starts at 1
//   on every thread: a background job that seeds and draws gets its own
//   repeatable sequence and never disturbs the main thread's.
// - Generators whose state the caller holds: randomSignedSeeded (the same
//   step on a caller's word) and weightedRandomIndex (Marsaglia's
//   multiply-with-carry pair).
// - Random directions from Mersenne Twisters seeded from /dev/urandom, which
//   differ from run to run. Each thread has its own engines, so background
//   jobs and the main thread never share generator state.
#include <cstdint>

#include "Vec2f"
#include "Vec3f"

// Sets the calling thread's generator state.
void seedRandom(uint32_t seed);
// One step; the 15-bit value v, 0 to 32767.
int random15();
// One step; lo + ((hi - lo + 1) * v >> 15), from lo to hi. Needs lo <= hi and
// a span of at most 131072.
int randomRange(int lo, int hi);
// One step; 1 - 2v / 32767, from -1 (v = 32767) to 1 (v = 0).
float randomSigned();
// One step; v / 32767, from 0 to 1 inclusive.
float randomUnit();
// Three steps; a point at a random angle whose distance from the centre lies
// between inner and outer, more often near outer.
Vec2f randomPointInRing(float inner, float outer);

// Steps *seed (modulo 2^32) and returns 1 - 2v / 32767 from it.
float randomSignedSeeded(uint32_t* seed);

// Picks an index from 0 to count - 1 with a probability of about
// weights[i] / sum. pair holds the multiply-with-carry state as (w, z) and
// is advanced on every call. Returns -1 for "no choice": count 0, weights
// that sum to 0 or less, or a walk that ends without a pick (negative
// weights).
int weightedRandomIndex(uint32_t* pair, int count, const int32_t* weights);

// A fallback seed for a random device that cannot be read.
constexpr uint32_t kDeviceSeedFallback = 5489;
// One 32-bit word read from the random device; a device that is missing or
// gives fewer than four bytes is logged and kDeviceSeedFallback returned.
uint32_t deviceSeed(const char* path = "/dev/urandom");

// Length 1, uniform over the sphere.
Vec3f randomUnitVector();
// Length 1 from two uniform angles: denser near the poles.
Vec3f randomUnitVectorSpherical();
// Length 1 at a uniform angle.
Vec2f randomUnitVec2();

// Set a caller-held seed word.
inline void storeInt(int32_t* word, int32_t value) { *word = value; }
inline void storeUnsigned(uint32_t* word, uint32_t value) { *word = value; }
