#pragma once
#include <cstddef>
// Heap settings for the benchmark's processes.
//
// The meadow hands its generated lists over to GL patch by patch: each list
// (about 2 MB) is freed right after its upload while the driver's copies grow.
// glibc's malloc raises its mmap threshold every time such a block is freed,
// so later lists come from the main heap, and the heap's freed middle cannot
// go back to the kernel while the driver's blocks sit above it. Fixing the
// threshold keeps every large block in its own mapping, returned at free: the
// peak stays near the meadow's own lists plus the driver's copies.
//
// Blocks below the threshold come from the heap, whose top is given back to
// the kernel only past the trim threshold: high enough that a steady frame's
// temporaries reuse the same pages frame after frame (no brk, no page fault).

// Blocks of at least this size get a mapping of their own.
const size_t kHeapMmapThreshold = 256 * 1024;
// Free memory the heap's top keeps before it is given back.
const size_t kHeapTrimThreshold = 64 * 1024 * 1024;

void tuneHeapForLargeBuffers();
