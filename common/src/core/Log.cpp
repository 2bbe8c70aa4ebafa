#include "core/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "RefPtr"

namespace {

uint64_t monotonicNanos() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// The process start tick. It is read on first use, and at the latest during
// static initialisation, before main runs.
uint64_t startTick() {
    static const uint64_t tick = monotonicNanos();
    return tick;
}
const uint64_t startTickTaken = startTick();

struct LogState {
    std::mutex lock;
    std::once_flag startOnce;
    uint64_t logStart = 0;  // microseconds since the process start
    uint64_t previous = 0;  // t of the last prefixed line
};

LogState& state() {
    static LogState* s = new LogState();  // never released before exit
    return *s;
}

}  // namespace

uint64_t processMicros() { return (monotonicNanos() - startTick()) / 1000ull; }

void logStartTime() { state().logStart = processMicros(); }

void logv(int level, const char* tag, const char* format, va_list args) {
    if (level > 1) return;
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    va_list copy;
    va_copy(copy, args);
    char buf[1000];
    int n = vsnprintf(buf, sizeof buf, format, args);
    if (n >= 1000) {
        // Too long for the line buffer: written bare, without the prefix, but
        // still ended with a newline so that the next line starts on its own.
        vfprintf(stderr, format, copy);
        va_end(copy);
        fputc('\n', stderr);
        return;
    }
    va_end(copy);
    // The formatter reported an error (an unconvertible wide character, say):
    // what it left in the buffer is not trusted; the line is written with an
    // empty message.
    if (n < 0) buf[0] = 0;
    std::call_once(s.startOnce, logStartTime);
    uint64_t t = (processMicros() - s.logStart) / 1000ull;
    uint64_t dt = t - s.previous;
    s.previous = t;
    if (tag) {
        fprintf(stderr, "[t/dt %6llu %4llu] [%-10s|%c] %s\n", (unsigned long long)t, (unsigned long long)dt, tag,
                level == 1 ? 'E' : '_', buf);
    } else {
        fprintf(stderr, "[t/dt %6llu %4llu] %s\n", (unsigned long long)t, (unsigned long long)dt, buf);
    }
}

void logPrintf(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(level, nullptr, format, args);
    va_end(args);
}

void logError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logv(1, nullptr, format, args);
    va_end(args);
}

void logTrace(const char*, const char*, ...) {}

void logDebug(const char*, ...) {}

void logRegTokenDropped() {
    logError("Registration/RegTokenRet::~RegTokenRet() WARNING: observer token released before assigned!");
}
