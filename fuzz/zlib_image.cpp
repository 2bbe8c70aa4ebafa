// Decodes arbitrary bytes as the compressed image container with every
// decoder version and reads every pixel byte reported.
#include <cstddef>
#include <cstdint>

#include "system/MemResource.h"
#include "system/ZlibDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int version = 1; version <= 4; ++version) {
        RefPtr<Resource> res(new MemResource("fuzz", "fuzz", "fuzz.qvz", data, 0, size, false));
        ZlibDecoder decoder(res, version);
        int first, width, height, bpp;
        if (decoder.getInfo(&first, &width, &height, &bpp) != 0) continue;
        void* pixels = nullptr;
        size_t n = 0;
        if (decoder.getImageData(&pixels, &n) != 0) continue;
        volatile uint8_t sum = 0;
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        for (size_t i = 0; i < n; ++i) sum = uint8_t(sum + p[i]);
        decoder.hasMipmaps();
    }
    return 0;
}
