#pragma once
// Counts the heap allocations of a benchmark program with the test support's
// counting operator new (SizedAllocations.h); include it in exactly one file
// of the program. Sanitizer builds keep their own allocator, so there the
// count is not taken and KV_COUNT_ALLOCATIONS is 0.
#include <benchmark/benchmark.h>

#include "SizedAllocations.h"

namespace kvbench {

// Allocations since the program started.
using kvtest::allocations;

// Reports the allocations counted since `before` over `frames` frames as
// "allocs_per_frame" and stops the run with an error when there were any
// (nothing in sanitizer builds, which do not count).
inline void reportSteadyAllocations(benchmark::State& state, long before, long frames) {
    if (!KV_COUNT_ALLOCATIONS) return;
    long allocated = allocations.load() - before;
    state.counters["allocs_per_frame"] = frames ? double(allocated) / double(frames) : 0.0;
    if (allocated != 0) state.SkipWithError("the frame allocates in steady state");
}

}  // namespace kvbench
