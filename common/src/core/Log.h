#pragma once
// The program's one logger. Lines go to the standard error stream as
// "[t/dt %6llu %4llu] message" with the milliseconds since the first line and
// since the previous one. Level 1 marks an error; level 2 is the debug level,
// written only while debug lines are on (off unless the environment sets
// KORUVANT_DEBUG_LOG to a value other than 0, or logSetDebug turns them on);
// higher levels are dropped. Control characters in the text of string and
// character arguments are written as escapes ("\n", "\x1b"), so that no
// argument starts a line of its own.
#include <cstdarg>
#include <cstdint>

void logv(int level, const char* tag, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
void logPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Trace output is compiled in but writes nothing; debug lines are written at
// the debug level.
void logTrace(const char* a, const char* b, ...);
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logSetDebug(bool on);
bool logDebugEnabled();
void logStartTime();

// Microseconds since the process start tick (taken before main runs); the
// System's clock counts from the same tick.
uint64_t processMicros();
