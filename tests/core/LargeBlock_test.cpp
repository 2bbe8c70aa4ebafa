#include "core/LargeBlock.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

const size_t MB = size_t(1) << 20;

// Whether every page of [p, p + bytes) is mapped in this process.
bool mapped(const void* p, size_t bytes) {
    return msync(const_cast<void*>(p), bytes, MS_ASYNC) == 0 || errno != ENOMEM;
}

TEST(LargeBlock, SpanRoundsToWholeHugePagesOnlyWhenTheLastOneIsMostlyFull) {
    const struct {
        const char* name;
        size_t bytes;
        size_t span;
    } cases[] = {
        {"heap block", 100, 100},
        {"just under 1 MB: heap", MB - 1, MB - 1},
        {"1 MB: half a unit, pages", MB, MB},
        {"1.5 MB: three quarters, whole unit", 3 * MB / 2, 2 * MB},
        {"a meadow patch's vertices", 16000 * 4 * 28, 2 * MB},
        {"one unit", 2 * MB, 2 * MB},
        {"a terrain patch's vertices: a tail of pages", 256 * 256 * 68, 256 * 256 * 68},
        {"just past three units", 6 * MB + 1, 6 * MB + 4096},
        {"7.5 MB", 15 * MB / 2, 8 * MB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(largeBlockSpan(c.bytes), c.span);
    }
}

// From 1 MB up a block is its own mapping, 2 MB aligned, writable over its
// whole span; freeing it unmaps exactly that span and leaves its
// neighbours alone.
TEST(LargeBlock, BlocksAreAlignedWritableAndFreedWithoutTouchingNeighbours) {
    const size_t sizes[] = {MB, 16000 * 4 * 28, 4493312, 6 * MB + 1};
    void* blocks[4];
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        blocks[i] = allocLargeBlock(sizes[i]);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % kLargeBlockBytes, 0u);
        EXPECT_TRUE(mapped(blocks[i], largeBlockSpan(sizes[i])));
        memset(blocks[i], 0x5a, largeBlockSpan(sizes[i]));
    }
    freeLargeBlock(blocks[1], sizes[1]);
    freeLargeBlock(blocks[2], sizes[2]);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        const char* b = static_cast<const char*>(blocks[i]);
        EXPECT_FALSE(mapped(b, 4096));
        EXPECT_FALSE(mapped(b + largeBlockSpan(sizes[i]) - 4096, 4096));
    }
    for (int i : {0, 3}) {
        SCOPED_TRACE(i);
        const unsigned char* b = static_cast<const unsigned char*>(blocks[i]);
        const size_t span = largeBlockSpan(sizes[i]);
        EXPECT_EQ(b[0], 0x5a);
        EXPECT_EQ(b[span - 1], 0x5a);
        freeLargeBlock(blocks[i], sizes[i]);
    }
    void* small = allocLargeBlock(64);
    ASSERT_NE(small, nullptr);
    freeLargeBlock(small, 64);  // a heap block: the leak checker sees it freed
    freeLargeBlock(nullptr, 5 * MB);
}

// Growing keeps the values (across the heap and the mapped sizes),
// shrinking keeps the storage, clear frees it, and a size past the address
// space is refused with the list left as it was.
TEST(LargeBlock, ArrayGrowsKeepingItsValuesAndRefusesImpossibleSizes) {
    LargeArray<uint32_t> a;
    EXPECT_TRUE(a.empty());
    ASSERT_TRUE(a.resize(1000));
    for (size_t i = 0; i < a.size(); ++i) a[i] = uint32_t(i * 7);
    ASSERT_TRUE(a.resize(3 * MB / 4));  // 3 MB: a mapped block
    EXPECT_EQ(a.capacity(), 3 * MB / 4);
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(a[i], uint32_t(i * 7)) << i;
    a[a.size() - 1] = 42;
    ASSERT_TRUE(a.resize(10));
    EXPECT_EQ(a.size(), 10u);
    EXPECT_EQ(a.capacity(), 3 * MB / 4);
    EXPECT_FALSE(a.resize(SIZE_MAX / 8));  // passes the size check; no mapping is that large
    EXPECT_FALSE(a.resize(SIZE_MAX / 4 + 1));
    EXPECT_EQ(a.size(), 10u);
    EXPECT_EQ(a[9], 63u);
    a.clear();
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(a.capacity(), 0u);
}

}  // namespace
