/*
 * Implements the monotonic clock and the pacer's modes: setMode picks the swap interval and the
 * mode that really paces, waitForTick waits and advances the render clock through stamp, and
 * framePresented records swap returns for DisplayLink.
 */
#include "platform/linux/FramePacer.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include "core/Log.h"

uint64_t MonotonicClock::nowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

bool MonotonicClock::sleepUntilUs(uint64_t deadline) {
    timespec ts;
    ts.tv_sec = time_t(deadline / 1000000u);
    ts.tv_nsec = long(deadline % 1000000u) * 1000;
    // The sleep is absolute, so time spent before the call does not lengthen it; a nonzero result,
    // such as a signal cutting it short, gives false.
    return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == 0;
}

void FramePacer::setMode(SyncMode mode) {
    if (modeSet && mode == requested) return;
    modeSet = true;
    requested = mode;
    applied = mode;
    if (mode == SyncMode::DisplayLink) {
        double hz = swap.refreshRateHz();
        bool interval = swap.setSwapInterval(1);
        // !(hz > 0.0) also rejects a NaN rate; at 60 Hz the period becomes 16666.7 microseconds.
        if (!interval || !(hz > 0.0)) {
            if (!fallbackLogged)
                logError("Display sync: %s; pacing by the timer instead",
                         interval ? "the display reports no refresh rate" : "the swap interval cannot be set");
            fallbackLogged = true;
            applied = SyncMode::Timer;
        } else {
            refreshPeriodUs = 1e6 / hz;
        }
    } else if (mode == SyncMode::Timer) {
        if (!swap.setSwapInterval(1) && !swapRefusalLogged) {
            logError("Display sync: swap interval 1 refused; the timer alone paces the frames");
            swapRefusalLogged = true;
        }
    } else {
        swap.setSwapInterval(0);
    }
    // After a mode change the first tick is due at once, and no swap time from before carries
    // over.
    deadlineUs = double(clock.nowUs());
    swapReturnUs = 0;
    resetNextDelta = true;
}

void FramePacer::stamp(uint64_t now) {
    uint64_t delta = resetNextDelta ? 0 : now - lastOutputFrameTimeUs;
    lastOutputDeltaTimeUs = delta;
    lastOutputFrameTimeUs = now;
    // The render clock is the sum of the steps, so the zero step after a reset keeps it from
    // jumping across a mode change.
    nextOutputFrameTimeUs += delta;
    resetNextDelta = false;
}

bool FramePacer::waitForTick() {
    if (!modeSet) setMode(requested);
    if (applied == SyncMode::Timer) {
        uint64_t now = clock.nowUs();
        if (double(now) < deadlineUs) {
            if (!clock.sleepUntilUs(uint64_t(std::ceil(deadlineUs)))) return false;
            now = clock.nowUs();
        }
        stamp(now);
        // The next deadline after now: those missed are skipped.
        deadlineUs += kTimerPeriodUs;
        if (deadlineUs <= double(now))
            deadlineUs += std::floor((double(now) - deadlineUs) / kTimerPeriodUs + 1.0) * kTimerPeriodUs;
        return true;
    }
    if (applied == SyncMode::DisplayLink && swapReturnUs != 0) {
        stamp(swapReturnUs);
        return true;
    }
    // Off, or DisplayLink before its first swap in this mode, stamps the present time.
    stamp(clock.nowUs());
    return true;
}

void FramePacer::framePresented() {
    if (applied != SyncMode::DisplayLink) return;
    uint64_t now = clock.nowUs();
    // A frame that outlasted one and a half refreshes left the previous one
    // in flight: reported once, as the largest backlog is never above one.
    if (swapReturnUs != 0 && !dropReported && double(now - swapReturnUs) > 1.5 * refreshPeriodUs) {
        dropReported = true;
        ++pendingDrops;
    }
    swapReturnUs = now;
}

int FramePacer::takeDroppedFrames() {
    int n = pendingDrops;
    pendingDrops = 0;
    return n;
}
