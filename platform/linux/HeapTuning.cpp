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
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
