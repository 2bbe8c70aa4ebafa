#pragma once
// Profiler: the block of timing records that the System hands out through
// getProfiler. Users address records by their fixed index, named in
// ProfileRecord. Times are microseconds as System::getTimeUs counts them.
#include <cstdint>

class System;

struct ProfileTimer {
    uint64_t startTime = 0;  // start of the running outermost measurement
    uint64_t total = 0;      // accumulated time
    uint64_t last = 0;       // duration of the last completed measurement
    uint64_t total2 = 0;     // second accumulated time (reset by its readers at will)
    int32_t depth = 0;       // nesting depth of open measurements
    int32_t count = 0;       // completed measurements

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
// The records of the System's block and what each one times.
enum ProfileRecord {
    kProfileAnimate = 2,         // graphics engine: animating the objects
    kProfileLogicUpdate = 3,     // logic engine: one update
    kProfilePreRender = 4,       // graphics engine: the pre-render pass
    kProfileClear = 5,           // graphics engine: clearing the screen
    kProfileObjects = 8,         // graphics engine: drawing the object lists
    kProfilePost = 10,           // graphics engine: the post pass
    kProfileFrame = 11,          // graphics engine: the whole frame
    kProfileTextureSearch = 16,  // texture: finding the file of a name
    kProfileTextureDecode = 17,  // texture: decoding an image
    kProfileTextureMark = 18,    // texture: a mark after each loaded texture
    kProfileTextureUpload = 19,  // texture: uploading levels
    kProfileResourceLoad = 20,   // meshes: reading a geometry resource
    kProfileShaderCompile = 22,  // shader program: compiling its stages
    kProfileShaderLink = 23,     // shader program: linking
};

// The record of the system's block; null without a system or a profiler.
ProfileTimer* profileRecord(System* system, ProfileRecord record);

// Times the enclosing scope in a record of the system's block when there is
// one; does nothing otherwise.
class ProfileSection {
public:
    ProfileSection(System* system, ProfileRecord record) : timer(profileRecord(system, record)) {
        if (timer) timer->start();
    }
    ~ProfileSection() {
        if (timer) timer->stop();
    }
    ProfileSection(const ProfileSection&) = delete;
    ProfileSection& operator=(const ProfileSection&) = delete;

private:
    ProfileTimer* timer;
};

// Counts an empty measurement in a record (a mark), when there is one.
inline void profileMark(System* system, ProfileRecord record) { ProfileSection mark(system, record); }

class ProfileScope {
public:
    explicit ProfileScope(ProfileTimer& t) : timer(t) { timer.start(); }
    ~ProfileScope() { timer.stop(); }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    ProfileTimer& timer;
};
