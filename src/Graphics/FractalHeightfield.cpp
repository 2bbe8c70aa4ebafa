/*
 * Generates terrain heights with diamond-square. create allocates an odd-sized grid marked kUnset
 * with zero corners, zeroEdges pins the border to 0, and generate fills each still-unset point
 * from the mean of its four neighbours minus seeded noise. buildLevel runs these in that order
 * before shaping the ring and the flat centre; generate writes only heights below -1, so the
 * corners and edges set earlier survive.
 */
#include "Graphics/FractalHeightfield.h"

#include "core/Random.h"

int FractalHeightfield::create(uint32_t n) {
    // Even sizes are refused; buildLevel always passes 2^L + 1, for example 9 at level 3.
    if (n % 2 == 0) return -1;
    heightfield = std::make_shared<Heightfield>();
    if (heightfield->init(n, 1.0f, 1.0f) != 0) {
        heightfield.reset();
        return 1;
    }
    Heightfield& h = *heightfield;
    for (uint64_t i = 0, count = uint64_t(n) * n; i < count; ++i) h.heights[i] = kUnset;
    h.at(0, 0) = h.at(n - 1, 0) = h.at(0, n - 1) = h.at(n - 1, n - 1) = 0.0f;
    return 0;
}

void FractalHeightfield::zeroEdges() {
    if (!heightfield || heightfield->res < 2) return;
    Heightfield& h = *heightfield;
    const uint32_t n = h.res;
    for (uint32_t i = 0; i < n; ++i) h.at(i, 0) = h.at(i, n - 1) = h.at(0, i) = h.at(n - 1, i) = 0.0f;
}

int FractalHeightfield::generate(uint32_t newSeed) {
    seed = newSeed;
    if (!heightfield) return 0;
    Heightfield& h = *heightfield;
    const int n = int(h.res);
    // Neighbours outside the grid count as 0, which matters for the square step on the border rows
    // and columns.
    auto height = [&](int x, int y) { return (x < 0 || y < 0 || x >= n || y >= n) ? 0.0f : h.at(x, y); };
    for (int p = 0;; ++p) {
        // For n = 5, pass 0 has half 2 (the centre, then the edge midpoints), pass 1 has half 1,
        // and half 0 ends the loop.
        const int half = (n - 1) >> (p + 1);
        if (half == 0) break;
        // 1, then 1/4, 1/8, ...: the second pass already quarters the noise.
        const float factor = p == 0 ? 1.0f : 1.0f / float(2 << p);
        for (int y = half; y < n; y += 2 * half) {
            for (int x = half; x < n; x += 2 * half) {
                const float sum = height(x - half, y - half) + height(x + half, y - half) + height(x - half, y + half) +
                                  height(x + half, y + half);
                const float r = randomSignedSeeded(&seed);
                // The noise is drawn whether or not the point is written, so the sequence of draws
                // depends only on n and the seed.
                if (h.at(x, y) < -1.0f) h.at(x, y) = 0.25f * sum - r * factor;
            }
        }
        for (int y = 0; y < n; y += half) {
            // Rows on a multiple of 2*half start at x = half and the others at 0, which visits
            // exactly the midpoints of the square edges.
            for (int x = (y % (2 * half) == 0) ? half : 0; x < n; x += 2 * half) {
                const float sum = height(x, y - half) + height(x, y + half) + height(x - half, y) + height(x + half, y);
                const float r = randomSignedSeeded(&seed);
                if (h.at(x, y) < -1.0f) h.at(x, y) = 0.25f * sum - r * factor;
            }
        }
    }
    return 0;
}

int FractalHeightfield::buildLevel(int level) {
    if (level < 0 || level > 15) return 1;
    const int status = create((1u << level) + 1);
    if (status != 0) return status;
    heightfield->size = kLevelSize;
    heightfield->heightScale = kLevelHeightScale;
    zeroEdges();
    generate(kLevelSeed);
    heightfield->addRing(100.0f, 100.0f, 10.0f, 0.0f, 0.0f);
    heightfield->flattenDisc(10.0f, 0.0f, 0.0f);
    return 0;
}
