#include "core/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

const size_t kPageBytes = 4096;
const size_t kHeapLimit = kLargeBlockBytes / 2;

size_t roundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

size_t largeBlockSpan(size_t bytes) {
    if (bytes < kHeapLimit) return bytes;
    const size_t units = roundUp(bytes, kLargeBlockBytes);
    return units - bytes <= kLargeBlockBytes / 4 ? units : roundUp(bytes, kPageBytes);
}

void* allocLargeBlock(size_t bytes) {
    if (bytes < kHeapLimit) return malloc(bytes ? bytes : 1);
    // Mapped with room to spare, then trimmed to a run that starts on a 2 MB
    // boundary: only aligned 2 MB runs can become huge pages.
    const size_t size = largeBlockSpan(bytes);
    const size_t span = size + kLargeBlockBytes;
    if (span < size) return nullptr;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kLargeBlockBytes - 1) & ~uintptr_t(kLargeBlockBytes - 1);
    const size_t head = size_t(aligned - start);
    const size_t tail = span - head - size;
    if (head) munmap(mapped, head);
    if (tail) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, size, MADV_HUGEPAGE);  // a hint: without huge pages the block works all the same
    return block;
}

void freeLargeBlock(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < kHeapLimit)
        free(block);
    else
        munmap(block, largeBlockSpan(bytes));
}
