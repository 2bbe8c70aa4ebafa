#include <gtest/gtest.h>

#include "ScoreValue.h"

TEST(ScoreValue, ParseAndIntegerForms) {
    const struct {
        const char* name;
        ScoreValue value;
        int major, minor, integer;
        const char* text;
        bool valid;
    } cases[] = {
        {"pair text", ScoreValue::parse("45-12"), 45, 12, 4512, "45-12", true},
        {"integer text", ScoreValue::parse("4512"), 45, 12, 4512, "45-12", true},
        {"empty text", ScoreValue::parse(""), -1, -1, -101, "-1--1", false},
        {"leading dash", ScoreValue::parse("-5"), 0, 5, 5, "0-5", true},
        {"words read as 0", ScoreValue::parse("best-x"), 0, 0, 0, "0-0", true},
        {"negative integer", ScoreValue(-3), -1, -1, -101, "-1--1", false},
        {"small integer", ScoreValue(7), 0, 7, 7, "0-7", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.major, c.value.getMajor());
        EXPECT_EQ(c.minor, c.value.getMinor());
        EXPECT_EQ(c.integer, c.value.toInt());
        EXPECT_STREQ(c.text, c.value.toString().c_str());
        EXPECT_EQ(c.valid, c.value.isValid());
    }
}
