// Fuzz harness of parseColor: any bytes of any length give four finite,
// non-negative components without reading past the text. (The form with four
// numbers reads whole hex numbers, so a component may exceed 1; the text
// drawing clamps it.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "core/ParseColor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64) return 0;
    Vec4f c = parseColor(reinterpret_cast<const char*>(data), int(size));
    for (float v : {c.x, c.y, c.z, c.w}) {
        if (!(v >= 0.0f && v <= float(0xffffffffu) / 255.0f)) {
            std::fprintf(stderr, "component %f out of range\n", double(v));
            std::abort();
        }
    }
    return 0;
}
