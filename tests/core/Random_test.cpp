#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TarWriter.h"
#include "TestSupport.h"
#include "core/Random.h"

namespace {

// The seed whose next generator step lands on the given state: the step run
// backwards with the multiplier's inverse modulo 2^32.
constexpr uint32_t kInverseMultiplier = 4005161829u;
static_assert(uint32_t(kInverseMultiplier * 1103515245u) == 1u, "inverse of the step's multiplier");
uint32_t seedBefore(uint32_t state) { return (state - 12345u) * kInverseMultiplier; }
// The seed whose next 15-bit output is v.
uint32_t seedGiving(int v) { return seedBefore(uint32_t(v) << 16); }

// The first outputs after seed 1 (the classic C library sample sequence).
const int kSeedOneSequence[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};

TEST(Random, SequenceFromSeed) {
    seedRandom(1);
    for (int expected : kSeedOneSequence) EXPECT_EQ(random15(), expected);
}

TEST(Random, EveryThreadStartsAtOneAndKeepsItsOwnState) {
    seedRandom(1);
    EXPECT_EQ(random15(), kSeedOneSequence[0]);
    std::vector<int> fresh;
    std::thread other([&fresh] {
        for (int i = 0; i < 3; ++i) fresh.push_back(random15());  // never seeded on this thread
        seedRandom(999);
        for (int i = 0; i < 100; ++i) random15();
    });
    other.join();
    EXPECT_EQ(fresh, std::vector<int>(kSeedOneSequence, kSeedOneSequence + 3));
    // The other thread's seeding and drawing did not move this thread's sequence.
    EXPECT_EQ(random15(), kSeedOneSequence[1]);
}

TEST(Random, PointInRingTakesThreeSteps) {
    seedRandom(12345);
    Vec2f p = randomPointInRing(2.0f, 5.0f);
    EXPECT_NEAR(p.x, -2.216064f, 1e-5f);
    EXPECT_NEAR(p.y, -4.347778f, 1e-5f);
    EXPECT_EQ(random15(), 3498);  // the fourth output after seed 12345
}

TEST(Random, PointInRingStaysInTheRing) {
    seedRandom(7);
    for (int i = 0; i < 2000; ++i) {
        float r = randomPointInRing(2.0f, 5.0f).length();
        ASSERT_GE(r, 2.0f - 1e-5f);
        ASSERT_LE(r, 5.0f + 1e-5f);
    }
}

TEST(Random, RangeCoversBothEndsAndNothingElse) {
    struct Case {
        int lo, hi;
    } cases[] = {{0, 4}, {3, 7}, {5, 5}, {-2, 1}, {0, 131071}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        seedRandom(42);
        int low = c.hi, high = c.lo;
        for (int i = 0; i < 20000; ++i) {
            int v = randomRange(c.lo, c.hi);
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
        EXPECT_EQ(low, c.lo);
        if (c.hi - c.lo < 100) {
            EXPECT_EQ(high, c.hi);
        } else {
            EXPECT_LE(high, c.hi);
        }
    }
    // The extremes of v map onto the ends exactly.
    seedRandom(seedGiving(0));
    EXPECT_EQ(randomRange(3, 7), 3);
    seedRandom(seedGiving(32767));
    EXPECT_EQ(randomRange(3, 7), 7);
    seedRandom(seedGiving(32767));
    EXPECT_EQ(randomRange(-2, 1), 1);
}

TEST(Random, SignedAndUnitHitTheirEndsExactly) {
    struct Case {
        int v;
        float signedValue, unitValue;
    } cases[] = {{0, 1.0f, 0.0f}, {32767, -1.0f, 1.0f}, {16838, 1.0f - 33676.0f / 32767.0f, 16838.0f / 32767.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        seedRandom(seedGiving(c.v));
        EXPECT_EQ(randomSigned(), c.signedValue);
        seedRandom(seedGiving(c.v));
        EXPECT_EQ(randomUnit(), c.unitValue);
    }
}

TEST(Random, SeededSignedStepsTheCallersWord) {
    uint32_t word = 77;
    storeUnsigned(&word, 0);
    EXPECT_EQ(randomSignedSeeded(&word), 1.0f);  // state 12345 gives v = 0
    EXPECT_EQ(word, 12345u);
    storeUnsigned(&word, 1);
    seedRandom(5);
    EXPECT_EQ(randomSignedSeeded(&word), 1.0f - 33676.0f / 32767.0f);  // v = 16838
    EXPECT_EQ(word, 1103527590u);
    word = seedGiving(32767);
    EXPECT_EQ(randomSignedSeeded(&word), -1.0f);
    // The caller's word is separate from the global state.
    seedRandom(5);
    int expected = random15();
    seedRandom(5);
    for (int i = 0; i < 10; ++i) randomSignedSeeded(&word);
    EXPECT_EQ(random15(), expected);
    int32_t signedWord = 3;
    storeInt(&signedWord, -4);
    EXPECT_EQ(signedWord, -4);
}

TEST(WeightedRandomIndex, AdvancesThePairAndPicks) {
    struct Case {
        std::vector<int32_t> weights;
        int expected;
    } cases[] = {
        // From the pair (w 1, z 1) the draw is ((36969 << 16) + 18000) = 2422818384.
        {{5, 7, 11}, 2},  // 2422818384 mod 23 = 17: past 5 and 7, inside 11
        {{1, 1, 1}, 0},   // mod 3 = 0
        {{2, 3}, 1},      // mod 5 = 4
        {{}, -1},         // nothing to choose from
        {{0, 0, 0}, -1},  // weights summing to 0: no choice, no division by 0
        {{-3, 2}, -1},    // summing below 0
        {{-5, 5}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weights.size() << " weights, expecting " << c.expected);
        uint32_t pair[2] = {1, 1};  // w, z
        EXPECT_EQ(weightedRandomIndex(pair, int(c.weights.size()), c.weights.data()), c.expected);
        EXPECT_EQ(pair[0], 18000u);  // advanced whatever the weights
        EXPECT_EQ(pair[1], 36969u);
    }
}

TEST(WeightedRandomIndex, ZeroWeightsAreNeverChosen) {
    uint32_t pair[2] = {521288629u, 362436069u};
    const int32_t weights[] = {0, 5, 0};
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(weightedRandomIndex(pair, 3, weights), 1);
}

TEST(WeightedRandomIndex, FollowsTheWeights) {
    uint32_t pair[2] = {12345u, 67890u};
    const int32_t weights[] = {1, 3, 0, 4};
    int counts[4] = {0, 0, 0, 0};
    const int draws = 80000;
    for (int i = 0; i < draws; ++i) {
        int k = weightedRandomIndex(pair, 4, weights);
        ASSERT_GE(k, 0);
        ++counts[k];
    }
    EXPECT_NEAR(counts[0] / double(draws), 1.0 / 8, 0.01);
    EXPECT_NEAR(counts[1] / double(draws), 3.0 / 8, 0.01);
    EXPECT_EQ(counts[2], 0);
    EXPECT_NEAR(counts[3] / double(draws), 4.0 / 8, 0.01);
}

TEST(WeightedRandomIndex, HugeWeightsDoNotOverflowTheSum) {
    uint32_t pair[2] = {1, 1};
    const int32_t weights[] = {INT32_MAX, INT32_MAX, INT32_MAX};
    for (int i = 0; i < 100; ++i) {
        int k = weightedRandomIndex(pair, 3, weights);
        ASSERT_GE(k, 0);
        ASSERT_LE(k, 2);
    }
}

TEST(RandomDirections, HaveLengthOne) {
    for (int i = 0; i < 1000; ++i) {
        ASSERT_NEAR(randomUnitVector().length(), 1.0f, 1e-6f);
        ASSERT_NEAR(randomUnitVectorSpherical().length(), 1.0f, 1e-6f);
        ASSERT_NEAR(randomUnitVec2().length(), 1.0f, 1e-6f);
    }
}

TEST(RandomDirections, UniformSphereVersusTwoAngles) {
    // |z| averages 1/2 on the uniform sphere and 2/pi with a uniform polar angle.
    const int draws = 8000;
    double uniformZ = 0, sphericalZ = 0, meanX = 0, meanY = 0;
    for (int i = 0; i < draws; ++i) {
        Vec3f u = randomUnitVector();
        uniformZ += std::fabs(u.z);
        meanX += u.x;
        meanY += u.y;
        sphericalZ += std::fabs(randomUnitVectorSpherical().z);
    }
    EXPECT_NEAR(uniformZ / draws, 0.5, 0.03);
    EXPECT_NEAR(sphericalZ / draws, 2.0 / 3.141592653589793, 0.03);
    EXPECT_NEAR(meanX / draws, 0.0, 0.05);
    EXPECT_NEAR(meanY / draws, 0.0, 0.05);
}

// Seeds come from the random device; a device that is missing or gives fewer
// than four bytes leaves the fixed seed, logged with the path.
TEST(Random, DeviceSeedReadsFourBytesOrFallsBackLogged) {
    kvtest::TempDir dir;
    const std::string word("\x01\x02\x03\x04", 4);
    uint32_t wordValue = 0;
    std::memcpy(&wordValue, word.data(), 4);
    const struct {
        const char* name;
        std::string path;
        uint32_t seed;
        bool logged;
    } cases[] = {
        {"four bytes", dir.write("word", word), wordValue, false},
        {"a short file", dir.write("short", "ab"), kDeviceSeedFallback, true},
        {"no such device", dir.path() + "/missing", kDeviceSeedFallback, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::StderrCapture log;
        EXPECT_EQ(deviceSeed(c.path.c_str()), c.seed);
        const std::string text = log.text();
        EXPECT_EQ(text.find("Random: cannot read " + c.path + ", seeding with 5489") != std::string::npos, c.logged)
            << text;
    }
}

}  // namespace
