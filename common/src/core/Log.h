#pragma once
// The program's one logger. Lines go to the standard error stream as
// "[t/dt %6llu %4llu] message" with the milliseconds since the first line and
// since the previous one. Level 1 marks an error; levels above 1 are dropped.
#include <cstdarg>
#include <cstdint>

void logv(int level, const char* tag, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
void logPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Trace and debug output are compiled in but write nothing.
void logTrace(const char* a, const char* b, ...);
void logDebug(const char* format, ...);
void logStartTime();

// Microseconds since the process start tick (taken before main runs); the
// System's clock counts from the same tick.
uint64_t processMicros();
