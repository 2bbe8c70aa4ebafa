/*
 * Checks that ShaderUniform::update returns true, meaning the bytes must go to GL, only when they
 * differ from its cached copy. The first call, a change from 0.0 to -0.0 and a new last matrix
 * element return true; repeats return false.
 */
#include "gl/ShaderUniform.h"

#include <gtest/gtest.h>

namespace {

TEST(ShaderUniform, CacheSendsOnlyChangedBytes) {
    ShaderUniform u;
    float zero = 0.0f, negativeZero = -0.0f, one = 1.0f;
    EXPECT_TRUE(u.update(&zero, sizeof zero));  // the first set always reaches GL
    EXPECT_FALSE(u.update(&zero, sizeof zero));
    EXPECT_TRUE(u.update(&negativeZero, sizeof negativeZero));  // compared bitwise
    EXPECT_TRUE(u.update(&one, sizeof one));
    EXPECT_EQ(u.cache.size(), sizeof(float));

    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ShaderUniform m;
    EXPECT_TRUE(m.update(matrix, sizeof matrix));
    EXPECT_FALSE(m.update(matrix, sizeof matrix));
    matrix[15] = 2;
    EXPECT_TRUE(m.update(matrix, sizeof matrix));
    EXPECT_FALSE(m.update(matrix, sizeof matrix));
}

}  // namespace
