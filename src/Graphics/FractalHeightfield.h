#pragma once
// FractalHeightfield: one Heightfield of odd size filled by the
// diamond-square algorithm from a seed word of its own (never the program's
// generator, so a job on a worker thread repeats exactly), and the recipe of
// one terrain level.
//
// The heightfield is shared through an atomically counted pointer: a job
// that samples heights (the meadow's grass) keeps the heights it reads
// alive even when the terrain switches level meanwhile.
#include <cstdint>
#include <memory>

#include "Graphics/Heightfield.h"

class FractalHeightfield {
public:
    static constexpr uint32_t kLevelSeed = 345234;
    static constexpr float kLevelSize = 150.0f;
    static constexpr float kLevelHeightScale = 50.0f;
    // The marker of a height not set yet.
    static constexpr float kUnset = -2.0f;

    // -1 for an even n; 1 when the heights cannot be allocated; else 0 with
    // every height unset and the four corners 0.0.
    int create(uint32_t n);
    // Sets the first and last row and column to 0.0.
    void zeroEdges();
    // Stores the seed and runs the diamond-square passes; returns 0.
    int generate(uint32_t seed);

    // Level L: 2^L + 1 points per side, size 150, height scale 50, the
    // fixed seed, the ring and the flattened centre. 0, or non-zero when
    // the heights cannot be allocated (levels beyond 15 are refused).
    int buildLevel(int level);

    std::shared_ptr<Heightfield> heightfield;
    uint32_t seed = 1;
};
