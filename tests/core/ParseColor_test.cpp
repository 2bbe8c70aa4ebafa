/*
 * Checks that parseColor reads colour text into a Vec4f holding alpha, red, green and blue in x to
 * w, each channel scaled by 1 / 255. Hash forms take eight hex digits as ARGB or six as RGB with
 * alpha 1; space-separated forms read three numbers as RGB or four as ARGB; a length argument
 * limits how much of the text is read.
 */
#include <gtest/gtest.h>

#include "core/ParseColor.h"

namespace {

TEST(ParseColor, ReadsEveryForm) {
    const struct {
        const char* name;
        const char* text;
        float a, r, g, b;
    } cases[] = {
        {"argb with hash", "#80FF0000", 128 / 255.0f, 1, 0, 0},
        {"rgb with hash", "#FF0000", 1, 1, 0, 0},
        {"four numbers in 11 characters", "ff 00 00 80", 1, 0, 0, 128 / 255.0f},
        {"a hash stops the four-number form", "#f 00 00 80", 0, 0, 0, 0},
        {"three numbers", "ff 80 00", 1, 1, 128 / 255.0f, 0},
        {"lower-case hex", "#80ff00", 1, 128 / 255.0f, 1, 0},
        {"short hash form reads one number", "#fff", 1, 0, 15 / 255.0f, 1},
        {"garbage reads 0", "zz", 1, 0, 0, 0},
        {"missing components read 0", "10", 1, 16 / 255.0f, 0, 0},
        {"empty text", "", 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "#fff" is the number 0x000FFF, giving red 0, green 0x0F = 15 and blue 0xFF = 255, each
        // over 255.
        Vec4f v = parseColor(c.text);
        EXPECT_NEAR(v.x, c.a, 1e-6f);
        EXPECT_NEAR(v.y, c.r, 1e-6f);
        EXPECT_NEAR(v.z, c.g, 1e-6f);
        EXPECT_NEAR(v.w, c.b, 1e-6f);
    }
}

TEST(ParseColor, NeverReadsPastTheLength) {
    // "#80FF0000" cut after seven characters is the six-digit form of
    // "#80FF00": the digits beyond the length are not read.
    Vec4f v = parseColor("#80FF0000", 7);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_NEAR(v.y, 128 / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(v.z, 1.0f);
    EXPECT_FLOAT_EQ(v.w, 0.0f);
}

}  // namespace
