// The noise cube on the CPU: the bytes repeat per seed and size, the
// nearest and trilinear lookups read the first channel with the texel
// centres, the wrap and the cube edge worked out by hand, and the fractal
// sum and surface height on small cubes.
#include "Graphics/PlanetNoiseTexture3d.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Graphics/PlanetParams.h"

namespace {

const int kD = 16;

RefPtr<PlanetNoiseTexture3d> cube() { return PlanetNoiseTexture3d::createDataOnly(kD, 63); }

// The first channel of texel (x, y, z), / 255, read straight from the bytes.
float r(const PlanetNoiseTexture3d& n, int x, int y, int z) {
    return n.texelData()[4 * (x + y * kD + z * kD * kD)] / 255.0f;
}

// Cube coordinate of the centre of texel i.
float centre(int i) { return (i + 0.5f) / kD; }

TEST(PlanetNoiseTexture3d, BytesRepeatPerSeedAndSize) {
    RefPtr<PlanetNoiseTexture3d> a = cube(), b = cube(), other = PlanetNoiseTexture3d::createDataOnly(kD, 42);
    size_t bytes = size_t(4) * kD * kD * kD;
    EXPECT_EQ(a->size(), kD);
    EXPECT_EQ(std::memcmp(a->texelData(), b->texelData(), bytes), 0);
    EXPECT_NE(std::memcmp(a->texelData(), other->texelData(), bytes), 0);
    // A larger cube of the same seed starts with the same draws.
    RefPtr<PlanetNoiseTexture3d> big = PlanetNoiseTexture3d::createDataOnly(2 * kD, 63);
    EXPECT_EQ(std::memcmp(a->texelData(), big->texelData(), bytes), 0);
    EXPECT_EQ(a->texture.get(), nullptr);
}

TEST(PlanetNoiseTexture3d, NearestReadsTheTexelHoldingThePointAndWraps) {
    RefPtr<PlanetNoiseTexture3d> n = cube();
    EXPECT_EQ(n->nearest_texel_location(Vec3f(0.999f, 0, 0)), r(*n, kD - 1, 0, 0));
    EXPECT_EQ(n->nearest_texel_location(1.0f, 0, 0), r(*n, 0, 0, 0));
    EXPECT_EQ(n->nearest_texel_location(Vec3f(-0.01f, 0.2f, 0.5f)), r(*n, kD - 1, 3, 8));
    EXPECT_EQ(n->nearest_texel_location(Vec3f(0.3f, 1.3f, -0.7f)), r(*n, 4, 4, 4));
}

TEST(PlanetNoiseTexture3d, TrilinearLookupAgainstHandValues) {
    RefPtr<PlanetNoiseTexture3d> n = cube();
    const PlanetNoiseTexture3d& c = *n;
    struct Case {
        const char* name;
        Vec3f at;
        float expected;
    } cases[] = {
        {"texel centre", Vec3f(centre(0), centre(0), centre(0)), r(c, 0, 0, 0)},
        {"another centre", Vec3f(centre(5), centre(9), centre(14)), r(c, 5, 9, 14)},
        {"halfway along x", Vec3f(1.0f / kD, centre(0), centre(0)), (r(c, 0, 0, 0) + r(c, 1, 0, 0)) / 2},
        {"quarter along y", Vec3f(centre(3), centre(7) + 0.25f / kD, centre(2)),
         r(c, 3, 7, 2) * 0.75f + r(c, 3, 8, 2) * 0.25f},
        {"cube edge between the last and the first texel", Vec3f(0.0f, centre(2), centre(2)),
         (r(c, kD - 1, 2, 2) + r(c, 0, 2, 2)) / 2},
        {"one cube further", Vec3f(1.0f + centre(5), centre(9), centre(14) - 1.0f), r(c, 5, 9, 14)},
        {"one cube back", Vec3f(centre(5) - 1.0f, centre(9) + 2.0f, centre(14)), r(c, 5, 9, 14)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_NEAR(c.linear_texel_locations(k.at), k.expected, 1e-5f);
    }
    EXPECT_EQ(c.linear_texel_locations(centre(5), centre(9), centre(14)), r(c, 5, 9, 14));
    // The centre of the eight texels around a cube corner is their mean.
    float sum = 0;
    for (int x : {kD - 1, 0})
        for (int y : {kD - 1, 0})
            for (int z : {kD - 1, 0}) sum += r(c, x, y, z);
    EXPECT_NEAR(c.linear_texel_locations(Vec3f(0, 0, 0)), sum / 8, 1e-5f);
}

TEST(PlanetNoiseTexture3d, FractalSumAndSurfaceHeight) {
    RefPtr<PlanetNoiseTexture3d> n = cube();
    PlanetParams params;
    params.noiseFrequency = 0.1f;
    params.noiseOctaves = 3;
    Vec3f p(0.3f, -0.8f, 0.52f);
    float expected = n->linear_texel_locations(p * 0.1f) * 0.2f + n->linear_texel_locations(p * 0.2f) * 0.2f * 0.55f +
                     n->linear_texel_locations(p * 0.4f) * 0.2f * 0.55f * 0.55f;
    EXPECT_NEAR(n->fractalNoise(params, p), expected, 1e-6f);

    // Base noise far below the sea-floor step keeps seaFloorAmp of the
    // height, far above it all of it.
    params.seaFloorLimit = 10.0f;
    EXPECT_NEAR(n->surfaceHeight(params, p), 0.5f * expected, 1e-6f);
    params.seaFloorLimit = -10.0f;
    EXPECT_NEAR(n->surfaceHeight(params, p), expected, 1e-6f);
    params.seaFloorLimit = 0.2f;
    params.seaFloorAmp = 1.0f;
    EXPECT_EQ(n->surfaceHeight(params, p), n->fractalNoise(params, p));

    params.noiseOctaves = 0;
    EXPECT_EQ(n->fractalNoise(params, p), 0.0f);
    EXPECT_EQ(n->surfaceHeight(params, p), 0.0f);
    params.noiseOctaves = -2;
    EXPECT_EQ(n->fractalNoise(params, p), 0.0f);
}

TEST(PlanetParams, StartsWithThePlanetDefaults) {
    PlanetParams p;
    EXPECT_EQ(p.noiseSize, 64.0f);
    EXPECT_EQ(p.noiseFrequency, 0.0f);
    EXPECT_EQ(p.noiseOctaves, 8);
    EXPECT_EQ(p.seaFloorAmp, 0.5f);
    EXPECT_EQ(p.grassToRockMix.x, 1.2f);
    EXPECT_EQ(p.rockToSnowMix.y, 1.3f);
    EXPECT_EQ(p.lightPos.y, -1000.0f);
    EXPECT_EQ(p.oceanColor.w, 0.95f);
    EXPECT_EQ(p.oceanReflColor.x, 0.05f);
    EXPECT_EQ(p.radius, 40.0f);
    EXPECT_EQ(p.rotationAxis.z, 1.0f);
    EXPECT_EQ(p.transitionDuration, 10.0f);
    EXPECT_EQ(p.lastFov, -1.0f);
    EXPECT_EQ(p.gridState, 2);
    EXPECT_EQ(p.gridFadeDuration, 2.0f);
    EXPECT_FALSE(p.camera);
}

TEST(PlanetNoiseTexture3dDeathTest, SizeMustBeAPowerOfTwo) {
    EXPECT_DEATH(PlanetNoiseTexture3d::createDataOnly(12, 1), "isPowerOfTwo\\(dim\\)");
    EXPECT_DEATH(PlanetNoiseTexture3d::createDataOnly(0, 1), "isPowerOfTwo\\(dim\\)");
}

}  // namespace
