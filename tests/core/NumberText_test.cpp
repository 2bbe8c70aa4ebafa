// Strict number reading for switches and settings, and the percent-encoding
// of address components and form values.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/NumberText.h"
#include "core/UrlEncode.h"

namespace {

TEST(NumberText, WholeTextMustBeAFiniteNumberInRange) {
    // "99999999999999999999" overflows long and is rejected there, yet reads as the finite 1e20;
    // "1e999" overflows double to infinity and is rejected like "inf" and "nan".
    const struct {
        const char* text;
        bool isLong;
        long longValue;
        bool isFinite;
        double finiteValue;
    } cases[] = {
        {"300", true, 300, true, 300.0}, {"-12", true, -12, true, -12.0},
        {"0.1", false, 0, true, 0.1},    {"1e-3", false, 0, true, 0.001},
        {"", false, 0, false, 0.0},      {"-", false, 0, false, 0.0},
        {"12abc", false, 0, false, 0.0}, {"x", false, 0, false, 0.0},
        {" 5", true, 5, true, 5.0},  // strtol's leading blanks: the number is still the whole rest
        {"5 ", false, 0, false, 0.0},    {"99999999999999999999", false, 0, true, 1e20},
        {"inf", false, 0, false, 0.0},   {"nan", false, 0, false, 0.0},
        {"1e999", false, 0, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The seeds 7 and 7.0 show whether a failed read wrote anything: a rejected text must
        // leave the output as it was.
        long l = 7;
        EXPECT_EQ(parseLongText(c.text, l), c.isLong);
        EXPECT_EQ(l, c.isLong ? c.longValue : 7);
        double d = 7.0;
        EXPECT_EQ(parseFiniteText(c.text, d), c.isFinite);
        EXPECT_DOUBLE_EQ(d, c.isFinite ? c.finiteValue : 7.0);
    }
    long l = 0;
    // LONG_MAX itself must still parse, so the range check rejects only values past it.
    EXPECT_TRUE(parseLongText(std::to_string(LONG_MAX).c_str(), l));
    EXPECT_EQ(l, LONG_MAX);
    EXPECT_FALSE(parseLongText(nullptr, l));
}

TEST(NumberText, SizesAreWidthByHeightWithinTheLargestSide) {
    const struct {
        const char* text;
        bool ok;
        int width, height;
    } cases[] = {
        {"640x360", true, 640, 360}, {"1x1", true, 1, 1},     {"8192x8192", true, 8192, 8192},
        {"8193x10", false, 0, 0},    {"0x10", false, 0, 0},   {"10x", false, 0, 0},
        {"x10", false, 0, 0},        {"10x10x", false, 0, 0}, {"10X10", false, 0, 0},
        {"-5x5", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int w = 0, h = 0;
        // Only a lower-case x separates the sides, each side must be from 1 up to the given
        // largest side inclusive, nothing may follow the height, and w and h read 0 after a
        // failure.
        EXPECT_EQ(parseSizeText(c.text, 8192, w, h), c.ok);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
}

TEST(UrlEncode, ComponentsKeepTheUnreservedAndFormsTheirOwnSet) {
    const struct {
        const char* text;
        const char* component;
        const char* form;
    } cases[] = {
        {"run-7_a.b~c", "run-7_a.b~c", "run-7_a.b%7Ec"},
        {"a b*", "a%20b%2A", "a+b*"},
        {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e", "a%2Fb%3Fc%3Dd%26e"},
        {"\xc3\xa9", "%C3%A9", "%C3%A9"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Component encoding keeps letters, digits and - _ . ~ and writes every other byte as
        // upper-case %XX, space as %20; form encoding turns space into +, keeps *, and encodes ~
        // as %7E. Each byte of a multi-byte character is encoded on its own.
        EXPECT_STREQ(urlComponentEncode(c.text).c_str(), c.component);
        EXPECT_STREQ(formUrlEncode(c.text).c_str(), c.form);
    }
}

}  // namespace
