// Feeds one input to each compressed texture reader's header check (legacy
// PVR, PVR 3, ATITC, PKM, DDS) with a few flag sets, and stops the run when
// a layout lists a level outside the input or an impossible size.
#include <cstdint>
#include <cstdlib>

#include "gl/TextureLayout.h"

namespace {

void check(const TextureLayout& layout, TextureLayout::Result result, uint64_t size) {
    if (result != TextureLayout::Ready) return;
    if (layout.levels.empty() || layout.width <= 0 || layout.height <= 0) abort();
    if (layout.truncated && layout.levels.size() != 1) abort();
    if (layout.mipmapped != (layout.levels.size() > 1)) abort();
    for (const TextureLevel& l : layout.levels) {
        if (l.size == 0 || l.width <= 0 || l.height <= 0) abort();
        if (l.offset > size || l.size > size - l.offset) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t flagSets[] = {0, 1, 0x20, 0x41};
    for (uint32_t flags : flagSets) {
        TextureLayout layout;
        if (size >= TextureLayout::PvrHeaderSize) {
            check(layout, layout.readPvrLegacy(data, size, flags), size);
            check(layout, layout.readPvr3(data, size, flags), size);
        }
        if (size >= TextureLayout::AtitcHeaderSize) {
            check(layout, layout.readAtitc(data, size, flags), size);
            check(layout, layout.readPkm(data, size, flags), size);
        }
        if (size >= TextureLayout::DdsHeaderSize) check(layout, layout.readDds(data, size, flags), size);
    }
    return 0;
}
