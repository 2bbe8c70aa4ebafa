/*
 * Binds the clockless start and stop of ProfileTimer to processMicros, finds a record of a
 * System's profiler, and checks record indexes against kTimerCount.
 */
#include "system/Profiler.h"

#include "KvAssert"
#include "core/Log.h"
#include "system/System.h"

void ProfileTimer::start() { start(processMicros()); }

void ProfileTimer::stop() { stop(processMicros()); }

// Null when system is null or its getProfiler returns null, which makes ProfileSection and
// profileMark do nothing.
ProfileTimer* profileRecord(System* system, ProfileRecord record) {
    Profiler* profiler = system ? system->getProfiler() : nullptr;
    return profiler ? &(*profiler)[record] : nullptr;
}

ProfileTimer& Profiler::operator[](int i) {
    KV_ASSERT(i >= 0 && i < kTimerCount, "common/src/system/Profiler.h", "operator[]");
    return timers[i];
}

const ProfileTimer& Profiler::operator[](int i) const {
    KV_ASSERT(i >= 0 && i < kTimerCount, "common/src/system/Profiler.h", "operator[]");
    return timers[i];
}
