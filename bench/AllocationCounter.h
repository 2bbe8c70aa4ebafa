#pragma once
// Counts the heap allocations of a benchmark program by replacing the global
// operator new; include it in exactly one file of the program. Sanitizer
// builds keep their own allocator (it checks that new and delete match), so
// there the count is not taken and KV_COUNT_ALLOCATIONS is 0.
#include <atomic>
#include <cstdlib>
#include <new>

namespace kvbench {

// Allocations since the program started.
inline std::atomic<long> allocations{0};

}  // namespace kvbench

#if defined(__SANITIZE_ADDRESS__)
#define KV_COUNT_ALLOCATIONS 0
#else
#define KV_COUNT_ALLOCATIONS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    kvbench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    std::abort();  // out of memory
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

#include <benchmark/benchmark.h>

namespace kvbench {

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
