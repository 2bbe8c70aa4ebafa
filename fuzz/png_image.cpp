// Decodes arbitrary bytes as a PNG file and reads every pixel byte reported.
#include <cstddef>
#include <cstdint>

#include "system/MemResource.h"
#include "system/PNGDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RefPtr<Resource> res(new MemResource("fuzz", "fuzz", "fuzz.png", data, 0, size, false));
    PNGDecoder decoder(res);
    int first, width, height, bpp;
    // A nonzero result means the header was not accepted, which is no fault here.
    if (decoder.getInfo(&first, &width, &height, &bpp) != 0) return 0;
    void* pixels = nullptr;
    size_t n = 0;
    if (decoder.getImageData(&pixels, &n) != 0) return 0;
    // The buffer must hold exactly width × height × bpp/8 bytes, e.g. 4 × 3 at 32 bpp gives 48;
    // any other size traps.
    if (n != size_t(width) * size_t(height) * size_t(bpp / 8)) __builtin_trap();
    volatile uint8_t sum = 0;
    const uint8_t* p = static_cast<const uint8_t*>(pixels);
    // Summing into a volatile keeps every read, so a buffer shorter than reported is caught.
    for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + p[i]);
    return 0;
}
