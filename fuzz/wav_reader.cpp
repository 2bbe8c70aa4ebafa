// Reads arbitrary bytes as a WAV file and, when they are taken, touches
// every sample byte and the duration, as a sound buffer's upload would.
#include <cstddef>
#include <cstdint>

#include "openal/WavReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WavSound sound;
    if (!readWav(String("fuzz.wav"), data, size, sound)) return 0;
    volatile uint32_t sum = 0;
    for (uint32_t i = 0; i < sound.size; ++i) sum = sum + sound.samples[i];
    volatile float seconds = sound.duration();
    (void)seconds;
    return 0;
}
