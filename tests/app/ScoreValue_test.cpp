// The score value, its text and integer forms, and the text form of run
// trace entries.
#include <gtest/gtest.h>

#include <climits>

#include "RunTrace.h"
#include "ScoreValue.h"

namespace {

// Text splits at the first dash into major and minor. Text without a dash is read in integer form,
// so 4512 gives 45 and 12 (major n / 100, minor n % 100). An empty text is unset (-1, -1), and an
// empty or non-numeric part reads as 0. Parts too large for an int are clamped to INT_MAX.
TEST(ScoreValue, ParsesStoredTextAndIntegerForms) {
    const struct {
        const char* name;
        const char* text;
        int major, minor;
        const char* printed;
    } cases[] = {
        {"pair", "45-12", 45, 12, "45-12"},
        {"integer form", "4512", 45, 12, "45-12"},
        {"empty is unset", "", -1, -1, "-1--1"},
        {"leading dash", "-5", 0, 5, "0-5"},
        {"text reads as zero", "best-x", 0, 0, "0-0"},
        {"only the first dash splits", "1-2-3", 1, 2, "1-2"},
        {"huge parts are held in range", "99999999999-5", INT_MAX, 5, "2147483647-5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreValue v = ScoreValue::parse(c.text);
        EXPECT_EQ(v.major(), c.major);
        EXPECT_EQ(v.minor(), c.minor);
        EXPECT_EQ(v.toString(), c.printed);
    }
    EXPECT_EQ(ScoreValue::parse("45-12").toInt(), 4512);
    // The unset value's integer form is -1 * 100 + -1 = -101.
    EXPECT_EQ(ScoreValue::parse("").toInt(), -101);
    EXPECT_FALSE(ScoreValue::parse("").isValid());
    EXPECT_TRUE(ScoreValue::parse("0-0").isValid());
    // A damaged stored part never overflows the integer form.
    EXPECT_EQ(ScoreValue::parse("99999999999-5").toInt(), INT_MAX);
    EXPECT_EQ(ScoreValue::parse("-99999999999").toInt(), INT_MAX);
}

TEST(ScoreValue, FromTheIntegerForm) {
    // Any negative integer gives the unset value. Otherwise 606 splits into 6 and 6, and 7 into 0
    // and 7.
    EXPECT_EQ(ScoreValue(-3).toString(), "-1--1");
    EXPECT_EQ(ScoreValue(7).toString(), "0-7");
    EXPECT_EQ(ScoreValue(0).toString(), "0-0");
    EXPECT_EQ(ScoreValue(103).toInt(), 103);
    EXPECT_EQ(ScoreValue(606).major(), 6);
    EXPECT_EQ(ScoreValue(606).minor(), 6);
}

TEST(RunTraceEvent, TextFormHasMillisecondsAndTheValueWhenThereIsOne) {
    RunTraceEvent d;
    d.name = "d";
    d.time = 12.5f;
    d.frameTime = 0.0201f;
    d.value = "3";
    EXPECT_EQ(d.toString(), "{d,12.500,20.1,3}");
    RunTraceEvent start;
    start.name = "start";
    EXPECT_EQ(start.toString(), "{start,0.000,0.0}");
}

}  // namespace
