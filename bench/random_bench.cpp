// The random generators, each beside the standard library's way of doing
// the same job where there is one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "core/Random.h"

namespace {

// Both this and the std::rand benchmark below are seeded with 1 before timing, so each run draws
// the same sequence and the loop times one draw per iteration.
void BM_random15(benchmark::State& state) {
    seedRandom(1);
    for (auto _ : state) benchmark::DoNotOptimize(random15());
}
BENCHMARK(BM_random15);

void BM_std_rand(benchmark::State& state) {
    std::srand(1);
    for (auto _ : state) benchmark::DoNotOptimize(std::rand());
}
BENCHMARK(BM_std_rand);

void BM_randomRange_0_9(benchmark::State& state) {
    seedRandom(1);
    for (auto _ : state) benchmark::DoNotOptimize(randomRange(0, 9));
}
BENCHMARK(BM_randomRange_0_9);

// The standard counterpart of randomRange uses minstd_rand, and the bounds 0 and 9 are both
// inclusive for std::uniform_int_distribution.
void BM_std_uniform_int_minstd_0_9(benchmark::State& state) {
    std::minstd_rand engine(1);
    std::uniform_int_distribution<int> dist(0, 9);
    for (auto _ : state) benchmark::DoNotOptimize(dist(engine));
}
BENCHMARK(BM_std_uniform_int_minstd_0_9);

void BM_randomUnit(benchmark::State& state) {
    seedRandom(1);
    for (auto _ : state) benchmark::DoNotOptimize(randomUnit());
}
BENCHMARK(BM_randomUnit);

void BM_std_uniform_real_minstd(benchmark::State& state) {
    std::minstd_rand engine(1);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(dist(engine));
}
BENCHMARK(BM_std_uniform_real_minstd);

// The seed word is passed by pointer and starts at 1, so this generator runs without seedRandom.
void BM_randomSignedSeeded(benchmark::State& state) {
    uint32_t seed = 1;
    for (auto _ : state) benchmark::DoNotOptimize(randomSignedSeeded(&seed));
}
BENCHMARK(BM_randomSignedSeeded);

void BM_randomPointInRing(benchmark::State& state) {
    seedRandom(1);
    for (auto _ : state) benchmark::DoNotOptimize(randomPointInRing(2.0f, 5.0f));
}
BENCHMARK(BM_randomPointInRing);

// The zero weight at index 2 means std::discrete_distribution never returns 2. Its draws come from
// indices 0, 1 and 3 with chances 1/8, 3/8 and 4/8.
const int32_t kWeights[] = {1, 3, 0, 4};

void BM_weightedRandomIndex_4(benchmark::State& state) {
    // weightedRandomIndex takes a two-word state by pointer and the weight count 4 beside the
    // array, matching the four weights the mt19937 comparison below reads through begin/end.
    uint32_t pair[2] = {521288629u, 362436069u};
    for (auto _ : state) benchmark::DoNotOptimize(weightedRandomIndex(pair, 4, kWeights));
}
BENCHMARK(BM_weightedRandomIndex_4);

void BM_std_discrete_mt19937_4(benchmark::State& state) {
    std::mt19937 engine(1);
    std::discrete_distribution<int> dist(std::begin(kWeights), std::end(kWeights));
    for (auto _ : state) benchmark::DoNotOptimize(dist(engine));
}
BENCHMARK(BM_std_discrete_mt19937_4);

// No seed is set before the three vector benchmarks, and none of them has a standard-library
// counterpart here.
void BM_randomUnitVector(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(randomUnitVector());
}
BENCHMARK(BM_randomUnitVector);

void BM_randomUnitVectorSpherical(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(randomUnitVectorSpherical());
}
BENCHMARK(BM_randomUnitVectorSpherical);

void BM_randomUnitVec2(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(randomUnitVec2());
}
BENCHMARK(BM_randomUnitVec2);

}  // namespace
