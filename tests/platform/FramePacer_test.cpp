// The host's frame clock on a fake clock and a fake swap: steps of 0 after
// each mode change, the timer's absolute deadlines (a late tick at once,
// missed deadlines skipped, never a burst), the display-link fallback and
// its single dropped-frame report, free running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/linux/FramePacer.h"

namespace {

class FakeClock : public HostClock {
public:
    uint64_t nowUs() override { return now; }
    bool sleepUntilUs(uint64_t deadline) override {
        sleeps.push_back(deadline);
        if (interrupt) {
            interrupt = false;
            return false;
        }
        if (deadline > now) now = deadline;
        return true;
    }
    uint64_t now = 5000000;
    std::vector<uint64_t> sleeps;
    bool interrupt = false;
};

class FakeSwap : public SwapControl {
public:
    bool setSwapInterval(int interval) override {
        intervals.push_back(interval);
        return accepts;
    }
    double refreshRateHz() override { return hz; }
    bool accepts = true;
    double hz = 60.0;
    std::vector<int> intervals;
};

const double kPeriod = FramePacer::kTimerPeriodUs;

TEST(FramePacer, TimerTicksAtAbsoluteDeadlinesSkippingMissedOnes) {
    FakeClock clock;
    FakeSwap swap;
    FramePacer pacer(clock, swap);
    pacer.setMode(SyncMode::Timer);
    EXPECT_EQ(swap.intervals, std::vector<int>{1});
    uint64_t start = clock.now;

    // The first tick is at once and steps 0.
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(pacer.deltaTimeUs(), 0u);
    EXPECT_EQ(pacer.renderTimeUs(), 0u);

    // A quick frame sleeps until the next deadline; the deadlines do not
    // drift with the frames' own time.
    clock.now += 3000;
    ASSERT_TRUE(pacer.waitForTick());
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], uint64_t(double(start) + kPeriod) + 1);
    clock.now += 9000;
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(clock.sleeps.back(), uint64_t(double(start) + 2 * kPeriod) + 1);
    EXPECT_EQ(pacer.renderTimeUs(), clock.now - start);

    // A frame that takes three and a half periods: the late tick runs at
    // once, the deadlines it missed are skipped, the next one is on the grid.
    size_t sleeps = clock.sleeps.size();
    clock.now = uint64_t(double(start) + 5.5 * kPeriod);
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(clock.sleeps.size(), sleeps);
    EXPECT_EQ(pacer.deltaTimeUs(), uint64_t(double(start) + 5.5 * kPeriod) - uint64_t(double(start) + 2 * kPeriod) - 1);
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(clock.sleeps.size(), sleeps + 1);
    EXPECT_EQ(clock.sleeps.back(), uint64_t(double(start) + 6 * kPeriod) + 1);
    EXPECT_EQ(pacer.renderTimeUs(), clock.now - start);

    // A signal cuts the sleep short: no tick, and the clock stays.
    clock.now += 1000;
    uint64_t before = pacer.renderTimeUs();
    clock.interrupt = true;
    EXPECT_FALSE(pacer.waitForTick());
    EXPECT_EQ(pacer.renderTimeUs(), before);
}

TEST(FramePacer, EveryModeChangeStepsZeroAndTheSameModeChangesNothing) {
    FakeClock clock;
    FakeSwap swap;
    FramePacer pacer(clock, swap);
    pacer.setMode(SyncMode::Off);
    ASSERT_TRUE(pacer.waitForTick());
    clock.now += 4000;
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(pacer.deltaTimeUs(), 4000u);
    EXPECT_TRUE(clock.sleeps.empty());  // free running never sleeps

    pacer.setMode(SyncMode::Off);
    clock.now += 2500;
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(pacer.deltaTimeUs(), 2500u);

    pacer.setMode(SyncMode::Timer);
    clock.now += 70000;
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(pacer.deltaTimeUs(), 0u);
    EXPECT_EQ(pacer.renderTimeUs(), 6500u);

    pacer.setMode(SyncMode::DisplayLink);
    clock.now += 50000;
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(pacer.deltaTimeUs(), 0u);
    EXPECT_EQ(pacer.renderTimeUs(), 6500u);
    EXPECT_EQ(swap.intervals, (std::vector<int>{0, 1, 1}));
}

TEST(FramePacer, DisplayLinkStampsSwapReturnsAndReportsOneDropOnce) {
    FakeClock clock;
    FakeSwap swap;
    FramePacer pacer(clock, swap);
    pacer.setMode(SyncMode::DisplayLink);
    EXPECT_EQ(pacer.pacing(), SyncMode::DisplayLink);

    const double period = 1e6 / 60.0;
    // Frames of one refresh each, then one of two refreshes, then another.
    const double frameTimes[] = {period, period, 2 * period, period, 3 * period};
    const int dropsAfter[] = {0, 0, 1, 0, 0};
    uint64_t renderClock = 0;
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(pacer.waitForTick());
        clock.now += uint64_t(frameTimes[i]);
        pacer.framePresented();
        EXPECT_EQ(pacer.takeDroppedFrames(), dropsAfter[i]);
        if (i > 0) renderClock += uint64_t(frameTimes[i - 1]);
        EXPECT_EQ(pacer.renderTimeUs(), renderClock);
    }
    // The next frame is stamped when the last swap returned, not later.
    clock.now += 300;
    ASSERT_TRUE(pacer.waitForTick());
    EXPECT_EQ(pacer.deltaTimeUs(), uint64_t(3 * period));
    EXPECT_EQ(renderClock + uint64_t(3 * period), pacer.renderTimeUs());
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST(FramePacer, DisplayLinkWithoutSwapIntervalOrRefreshRatePacesByTheTimer) {
    const struct {
        const char* name;
        bool accepts;
        double hz;
        const char* logged;
    } cases[] = {
        {"swap interval refused", false, 60.0, "the swap interval cannot be set"},
        {"no refresh rate", true, 0.0, "no refresh rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        FakeSwap swap;
        swap.accepts = c.accepts;
        swap.hz = c.hz;
        FramePacer pacer(clock, swap);
        kvtest::StderrCapture log;
        pacer.setMode(SyncMode::DisplayLink);
        EXPECT_EQ(pacer.mode(), SyncMode::DisplayLink);
        EXPECT_EQ(pacer.pacing(), SyncMode::Timer);
        // Logged once, however often the mode is chosen again.
        pacer.setMode(SyncMode::Off);
        pacer.setMode(SyncMode::DisplayLink);
        std::string text = log.text();
        EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        EXPECT_EQ(text.find(c.logged), text.rfind(c.logged)) << text;
        // Timer ticks: the second one sleeps to its deadline; no drops.
        ASSERT_TRUE(pacer.waitForTick());
        clock.now += 1000;
        ASSERT_TRUE(pacer.waitForTick());
        EXPECT_EQ(clock.sleeps.size(), 1u);
        clock.now += 100000;
        pacer.framePresented();
        EXPECT_EQ(pacer.takeDroppedFrames(), 0);
    }
}

TEST(FramePacer, ATimerWhoseSwapIntervalIsRefusedLogsItOnce) {
    FakeClock clock;
    FakeSwap swap;
    swap.accepts = false;
    FramePacer pacer(clock, swap);
    kvtest::StderrCapture log;
    pacer.setMode(SyncMode::Timer);
    pacer.setMode(SyncMode::Off);
    pacer.setMode(SyncMode::Timer);
    std::string text = log.text();
    EXPECT_NE(text.find("swap interval 1 refused"), std::string::npos) << text;
    EXPECT_EQ(text.find("refused"), text.rfind("refused")) << text;
    EXPECT_EQ(pacer.pacing(), SyncMode::Timer);
}

}  // namespace
