#pragma once
// Counts heap allocations, for the tests and the benchmarks alike: every
// allocation of the program (kvtest::allocations, which the benchmarks read
// through bench/AllocationCounter.h), and those of one size made on the
// calling thread (SizedAllocations: a test shows with it that a pass takes
// no storage of that size again; the recording fake GL allocates the text of
// every call, so a count of all allocations would say nothing there).
// Include it in exactly one file of a program: in plain builds it replaces
// the global operator new. Under a sanitizer, whose allocator must stay, it
// installs the sanitizer's allocation hook instead, which serves the sized
// count; the count of all allocations is not taken there
// (KV_COUNT_ALLOCATIONS is 0). It needs no test framework.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kvtest {

// Allocations since the program started (plain builds only).
inline std::atomic<long> allocations{0};

inline thread_local size_t watchedAllocationSize = 0;
inline thread_local long watchedAllocations = 0;

inline void noteAllocation(size_t size) {
    if (watchedAllocationSize != 0 && size == watchedAllocationSize) ++watchedAllocations;
}

// While it lives, counts this thread's allocations of exactly `size` bytes.
class SizedAllocations {
public:
    explicit SizedAllocations(size_t size) {
        watchedAllocations = 0;
        watchedAllocationSize = size;
    }
    ~SizedAllocations() { watchedAllocationSize = 0; }
    SizedAllocations(const SizedAllocations&) = delete;
    SizedAllocations& operator=(const SizedAllocations&) = delete;
    long count() const { return watchedAllocations; }
};

}  // namespace kvtest

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KV_COUNT_ALLOCATIONS 0
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace kvtest {
namespace {
void sanitizerMallocHook(const volatile void*, size_t size) { noteAllocation(size); }
void sanitizerFreeHook(const volatile void*) {}
[[maybe_unused]] const int kHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(sanitizerMallocHook, sanitizerFreeHook);
}  // namespace
}  // namespace kvtest
#else
#define KV_COUNT_ALLOCATIONS 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    kvtest::allocations.fetch_add(1, std::memory_order_relaxed);
    kvtest::noteAllocation(size);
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
