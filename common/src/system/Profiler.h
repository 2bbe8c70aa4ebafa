#pragma once
// Profiler: the block of timing records that the System hands out through
// getProfiler. Users address records by fixed index: the logic engine times
// its update in record 3; the graphics engine uses 2, 4, 5, 8, 10 and 11; the
// texture loader three more. Times are microseconds as System::getTimeUs
// counts them.
#include <cstdint>

class System;

struct ProfileTimer {
    uint64_t startTime = 0;   // start of the running outermost measurement
    uint64_t total = 0;       // accumulated time
    uint64_t last = 0;        // duration of the last completed measurement
    uint64_t total2 = 0;      // second accumulated time (reset by its readers at will)
    int32_t depth = 0;        // nesting depth of open measurements
    int32_t count = 0;        // completed measurements

    // Opens a measurement; nested openings measure the outermost span once.
    void start(uint64_t nowUs) {
        if (depth == 0) startTime = nowUs;
        ++depth;
    }
    // Closes a measurement; at depth 0 records now - start.
    void stop(uint64_t nowUs) {
        if (depth <= 0) return;  // an unmatched stop would corrupt the record
        if (--depth == 0) {
            last = nowUs - startTime;
            total += last;
            total2 += last;
            ++count;
        }
    }
    // Opens and closes with the process clock.
    void start();
    void stop();
};

struct Profiler {
    static const int kTimerCount = 25;

    explicit Profiler(System* owner = nullptr) : system(owner) {}

    ProfileTimer& operator[](int i);
    const ProfileTimer& operator[](int i) const;

    System* system;  // the system that owns the block
    ProfileTimer timers[kTimerCount];
};

// Times the enclosing scope in one record.
class ProfileScope {
public:
    explicit ProfileScope(ProfileTimer& t) : timer(t) { timer.start(); }
    ~ProfileScope() { timer.stop(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    ProfileTimer& timer;
};
