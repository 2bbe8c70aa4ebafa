#pragma once
// FrameClock: counts dropped frames against a fixed 60 Hz clock. Every
// update moves the frame clock on by exactly one frame while the real clock
// follows the measured time, held between 2 and 10 frames ahead. A host
// that keeps up stays 2 frames ahead; each slow tick moves the lead up by
// the frames it took beyond one; once the lead passes 10 frames, every
// further frame of delay is one dropped frame and the real clock is pulled
// back to a lead of 10. Quicker ticks bring the lead back down, never below
// 2. All in float: the small drift of the sums is part of the count.
class FrameClock {
public:
    static constexpr float kFramePeriod = 1.0f / 60.0f;
    static constexpr float kMaxLead = 10.0f;
    static constexpr float kMinLead = 2.0f;

    // Advances by a measured step of dt seconds; returns the frames dropped.
    int advance(float dt);
    // Both clocks back to 0 (a new run).
    void reset() {
        realClock = 0.0f;
        frameClock = 0.0f;
    }

    // Seconds of measured time since the run started.
    float realClock = 0.0f;
    // Seconds of the 60 Hz clock since the run started.
    float frameClock = 0.0f;
};
