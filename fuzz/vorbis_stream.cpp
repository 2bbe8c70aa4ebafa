// Opens arbitrary bytes as an Ogg Vorbis stream and, when they open,
// decodes them in pieces, seeks into the middle and back, and decodes
// again, as a music player refilling its buffers would.
#include <cstddef>
#include <cstdint>

#include "openal/VorbisStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VorbisStream stream;
    if (!stream.open(String("fuzz.ogg"), data, size)) return 0;
    static uint8_t buffer[16384];
    // Bounded, so that a long stream does not stall the fuzzer.
    for (int i = 0; i < 64 && stream.decode(buffer, sizeof buffer) > 0; ++i) {
    }
    stream.seek(stream.frames() / 2);
    stream.decode(buffer, 4096);
    stream.seek(0);
    stream.decode(buffer, 1000);
    (void)stream.position();
    return 0;
}
