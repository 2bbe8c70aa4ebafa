#pragma once
// FramePacer: the host's frame clock. It decides when the next frame runs in
// one of three modes and keeps the render clock, the sum of the measured
// frame steps in microseconds of CLOCK_MONOTONIC:
//   Off          swap interval 0; a frame as soon as the last one is done.
//   Timer        swap interval 1 where allowed; a tick at absolute deadlines
//                every 1/60 s (in single precision), sleeping in between. A
//                late tick runs at once and the deadlines it missed are
//                skipped, never caught up in a burst.
//   DisplayLink  swap interval 1; each frame starts when the previous swap
//                returns, stamped with that time, so one frame is in flight
//                at a time. The first frame that took longer than 1.5
//                refresh periods is reported as one dropped frame, once.
//                Without a swap interval or a refresh rate it paces as Timer.
// The first frame after any mode change, and the very first, step by 0.
#include <cstdint>

#include "platform/linux/HostOptions.h"

// Time as the pacer sees it; tests step a clock of their own.
class HostClock {
public:
    virtual ~HostClock() {}
    virtual uint64_t nowUs() = 0;
    // Sleeps until the absolute time; false when a signal cut it short.
    virtual bool sleepUntilUs(uint64_t deadline) = 0;
};

// CLOCK_MONOTONIC, sleeping with clock_nanosleep.
class MonotonicClock : public HostClock {
public:
    uint64_t nowUs() override;
    bool sleepUntilUs(uint64_t deadline) override;
};

// Time that moves only when told: a run stepped frame by frame (headless-run)
// takes no wall-clock time to pace, and a sleep ends at once at its deadline.
class FixedStepClock : public HostClock {
public:
    uint64_t nowUs() override { return now; }
    bool sleepUntilUs(uint64_t deadline) override {
        if (deadline > now) now = deadline;
        return true;
    }
    void advanceUs(uint64_t us) { now += us; }

private:
    uint64_t now = 0;
};

// What the pacer asks of the screen.
class SwapControl {
public:
    virtual ~SwapControl() {}
    // False when the platform refuses the interval.
    virtual bool setSwapInterval(int interval) = 0;
    // The display's refresh rate; 0 when it does not say.
    virtual double refreshRateHz() = 0;
};

class FramePacer {
public:
    // 1/60 s as single precision gives it, in microseconds.
    static constexpr double kTimerPeriodUs = 0.01666666753590107 * 1e6;

    FramePacer(HostClock& clock, SwapControl& swap) : clock(clock), swap(swap) {}

    // Applies a mode: sets the swap interval, restarts the ticks and makes
    // the next step 0. The same mode again changes nothing.
    void setMode(SyncMode mode);
    SyncMode mode() const { return requested; }
    // The mode that paces: Timer where DisplayLink fell back.
    SyncMode pacing() const { return applied; }

    // Waits for the next tick and advances the render clock. False when the
    // wait was cut short (a signal): no frame is due yet.
    bool waitForTick();
    // After the frame was presented (the swap returned).
    void framePresented();
    // Dropped frames found since the last call (DisplayLink only).
    int takeDroppedFrames();

    uint64_t renderTimeUs() const { return nextOutputFrameTimeUs; }
    uint64_t deltaTimeUs() const { return lastOutputDeltaTimeUs; }

private:
    void stamp(uint64_t now);

    HostClock& clock;
    SwapControl& swap;
    SyncMode requested = SyncMode::Timer;
    SyncMode applied = SyncMode::Timer;
    bool modeSet = false;
    bool resetNextDelta = true;
    bool swapRefusalLogged = false;
    bool fallbackLogged = false;
    uint64_t lastOutputFrameTimeUs = 0;
    uint64_t lastOutputDeltaTimeUs = 0;
    uint64_t nextOutputFrameTimeUs = 0;
    // Timer: the next deadline.
    double deadlineUs = 0.0;
    // DisplayLink: when the last swap returned (0: none yet in this mode),
    // its refresh period, the drops found and whether one was reported.
    uint64_t swapReturnUs = 0;
    double refreshPeriodUs = 0.0;
    int pendingDrops = 0;
    bool dropReported = false;
};
