/*
 * Tests the index array's two widths, 16-bit and 32-bit. It checks the GL type each width reports,
 * growth by doubling that keeps earlier values, and the 16-bit range check. It also checks that
 * Geo::firstBuffer accepts only a geometry holding exactly one buffer.
 */
#include <gtest/gtest.h>

#include "Graphics/Geo.h"
#include "Graphics/GeoIndexArray.h"

namespace {

TEST(GeoIndexArray, GrowsByDoublingAndKeepsEarlierIndices) {
    // Both widths start at 1024 bytes. 512 two-byte or 256 four-byte indices fill that exactly, so
    // the next push doubles the capacity to 2048.
    struct Case {
        bool sixteen;
        int pushesBeforeGrowth;
        uint32_t glType;
    } cases[] = {{true, 512, 5123u}, {false, 256, 5125u}};
    for (const Case& c : cases) {
        GeoIndexArray a(c.sixteen);
        EXPECT_EQ(a.glType(), c.glType);
        for (int i = 0; i < c.pushesBeforeGrowth; ++i) a.push(i * 7);
        EXPECT_EQ(a.capacity(), 1024);
        a.push(65535);
        EXPECT_EQ(a.capacity(), 2048);
        EXPECT_EQ(a.count(), c.pushesBeforeGrowth + 1);
        EXPECT_EQ(a.bytes(), a.count() * (c.sixteen ? 2 : 4));
        for (int i = 0; i < c.pushesBeforeGrowth; ++i) ASSERT_EQ(a.get(i), i * 7);
        EXPECT_EQ(a.get(c.pushesBeforeGrowth), 65535);
    }
}

TEST(GeoIndexArray, ThirtyTwoBitArraysHoldLargeIndices) {
    GeoIndexArray a(false);
    a.push(70000);
    EXPECT_EQ(a.get(0), 70000);
}

using GeoIndexArrayDeath = ::testing::Test;

// A 16-bit array never keeps the low bits of an index it cannot hold: that
// would silently name another vertex.
TEST(GeoIndexArrayDeath, SixteenBitArrayRefusesIndicesAbove65535) {
    GeoIndexArray a(true);
    EXPECT_DEATH(a.push(65536), "value >= 0 && value <= 0xFFFF");
    EXPECT_DEATH(a.push(-1), "value >= 0 && value <= 0xFFFF");
}

TEST(GeoIndexArrayDeath, FirstBufferNeedsExactlyOneBatch) {
    RefPtr<VertexConfig> cfg(new VertexConfig(1));
    Geo geo;
    // A geometry with no buffers fails the same check as one with two.
    EXPECT_DEATH(geo.firstBuffer(), "buffers.size\\(\\) == 1");
    geo.addBuffer(RefPtr<GeoBuffer>(new GeoBuffer(cfg)));
    EXPECT_NE(geo.firstBuffer(), nullptr);
    geo.addBuffer(RefPtr<GeoBuffer>(new GeoBuffer(cfg)));
    EXPECT_DEATH(geo.firstBuffer(), "buffers.size\\(\\) == 1");
}

}  // namespace
