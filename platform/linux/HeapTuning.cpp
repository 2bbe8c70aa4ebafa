#include "platform/linux/HeapTuning.h"

// Any C library header defines __GLIBC__ under glibc.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneHeapForLargeBuffers() {
#if defined(__GLIBC__)
    // 256 KB: larger than the per-frame and parse-time blocks, which stay on
    // the heap; setting it also turns off the dynamic raise.
    mallopt(M_MMAP_THRESHOLD, int(kHeapMmapThreshold));
    // Setting the mmap threshold also fixes the trim threshold at its 128 KB
    // default: every frame's temporaries (ours and the driver's, some near
    // 200 KB) would grow the heap's top and give it back again, two brk
    // calls and dozens of page faults each. The top keeps up to this much
    // free memory instead; larger blocks have their own mappings anyway.
    mallopt(M_TRIM_THRESHOLD, int(kHeapTrimThreshold));
#endif
}
