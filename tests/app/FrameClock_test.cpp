// The 60 Hz frame clock that counts dropped frames: tables of measured
// steps and the drops each update reports.
#include <gtest/gtest.h>

#include <vector>

#include "FrameClock.h"

namespace {

const float kFrame = 1.0f / 60.0f;

struct StepRun {
    float dt;
    int times;
};

// The drops of every update of the steps, in order.
std::vector<int> dropsOf(FrameClock& clock, std::initializer_list<StepRun> steps) {
    std::vector<int> out;
    for (const StepRun& s : steps)
        for (int i = 0; i < s.times; ++i) out.push_back(clock.advance(s.dt));
    return out;
}

std::vector<int> repeat(int value, int times) { return std::vector<int>(size_t(times), value); }

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FrameClock, DropsFollowTheLeadOverTheFrameClock) {
    const struct {
        const char* name;
        std::initializer_list<StepRun> steps;
        std::vector<int> drops;
    } cases[] = {
        {"steady 60 Hz never drops", {{kFrame, 600}}, repeat(0, 600)},
        {"steady 30 Hz drops one a frame from the tenth", {{2 * kFrame, 20}}, concat(repeat(0, 9), repeat(1, 11))},
        {"a quarter second after three frames drops six at once",
         {{kFrame, 3}, {0.25f, 1}, {kFrame, 5}, {2 * kFrame, 1}},
         concat(concat(repeat(0, 3), {6}), concat(repeat(0, 5), {1}))},
        {"a ten-second step drops 590", {{10.0f, 1}}, {590}},
        {"quick ticks never lower the lead below two", {{0.001f, 30}, {kFrame * 8, 1}}, concat(repeat(0, 30), {0})},
        {"a zero step drops nothing", {{0.0f, 50}}, repeat(0, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock;
        EXPECT_EQ(dropsOf(clock, c.steps), c.drops);
    }
}

TEST(FrameClock, LeadStaysAtTheLimitAfterDropsAndResetStartsAfresh) {
    FrameClock clock;
    dropsOf(clock, {{kFrame, 3}, {0.25f, 1}, {kFrame, 5}});
    // The lead stays at the limit: each further frame of delay drops at
    // once.
    EXPECT_EQ(clock.advance(3 * kFrame), 2);
    clock.reset();
    EXPECT_EQ(clock.realClock, 0.0f);
    EXPECT_EQ(clock.frameClock, 0.0f);
    // A fresh clock has the whole lead to give again.
    EXPECT_EQ(dropsOf(clock, {{kFrame, 1}, {9 * kFrame, 1}}), std::vector<int>({0, 0}));
}

}  // namespace
