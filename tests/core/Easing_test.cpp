/*
 * Checks linearStep, squaredStep, smoothStep and bump against exact float results. The inputs are
 * chosen so each value is exact, which lets EXPECT_EQ compare without a tolerance. Equal edges
 * give 0 or 1 on either side of x and NaN exactly on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Easing.h"

namespace {

TEST(Easing, StepCurves) {
    struct Case {
        const char* name;
        // Each curve takes its two edges, then x.
        float (*curve)(float, float, float);
        float edge0, edge1, x, expected;
    } cases[] = {
        {"linear above", linearStep, 0, 2, 3, 1},
        {"linear below", linearStep, 0, 2, -1, 0},
        {"linear middle", linearStep, 0, 2, 1, 0.5f},
        {"linear reversed edges", linearStep, 2, 0, 0.5f, 0.75f},
        {"squared", squaredStep, 0, 2, 1, 0.25f},
        {"squared above", squaredStep, 0, 2, 5, 1},
        {"smooth middle", smoothStep, 0, 1, 0.5f, 0.5f},
        {"smooth quarter", smoothStep, 0, 1, 0.25f, 0.15625f},
        {"smooth offset", smoothStep, 10, 20, 17.5f, 0.84375f},
        {"smooth below", smoothStep, 0, 1, -4, 0},
        {"equal edges, x above", linearStep, 1, 1, 1.5f, 1},
        {"equal edges, x below", linearStep, 1, 1, 0.5f, 0},
        {"smooth equal edges, above", smoothStep, 1, 1, 2, 1},
        {"smooth equal edges, below", smoothStep, 1, 1, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.curve(c.edge0, c.edge1, c.x), c.expected) << c.name;
}

TEST(Easing, XOnEqualEdgesIsNaN) {
    // With x on the edge, (x − edge0) / (edge1 − edge0) is 0 / 0.
    EXPECT_TRUE(std::isnan(linearStep(1, 1, 1)));
    EXPECT_TRUE(std::isnan(squaredStep(1, 1, 1)));
    EXPECT_TRUE(std::isnan(smoothStep(1, 1, 1)));
}

TEST(Easing, BumpRisesHoldsAndFalls) {
    // The curve rises from 0 to 1, holds 1 from 1 to 2, and falls back to 0 at 3.
    const float points[][2] = {{-1, 0}, {0, 0}, {0.5f, 0.5f}, {1, 1}, {1.5f, 1}, {2, 1}, {2.5f, 0.5f}, {3, 0}, {4, 0}};
    for (const auto& p : points) EXPECT_EQ(bump(0, 1, 2, 3, p[0]), p[1]) << "x = " << p[0];
    EXPECT_NEAR(bump(0, 1, 2, 3, 0.25f), 0.15625f, 1e-7f);
    // The fall mirrors the rise: 2.75 lies a quarter before 3, giving the same 0.15625 as 0.25
    // does.
    EXPECT_NEAR(bump(0, 1, 2, 3, 2.75f), 0.15625f, 1e-7f);
}

}  // namespace
