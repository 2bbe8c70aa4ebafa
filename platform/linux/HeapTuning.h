#pragma once
// Heap settings for the benchmark's processes.
//
// The meadow hands its generated lists over to GL patch by patch: each list
// (about 2 MB) is freed right after its upload while the driver's copies grow.
// glibc's malloc raises its mmap threshold every time such a block is freed,
// so later lists come from the main heap, and the heap's freed middle cannot
// go back to the kernel while the driver's blocks sit above it. Fixing the
// threshold keeps every large block in its own mapping, returned at free: the
// peak stays near the meadow's own lists plus the driver's copies.
void tuneHeapForLargeBuffers();
