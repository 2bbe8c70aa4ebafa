#pragma once
// The RIFF/WAVE reader of the sound back end: finds the format and the PCM
// samples of a WAV file held in memory. Only linear PCM of 8 or 16 bits in
// one or two channels is taken (the formats a sound buffer plays); every
// chunk must lie inside the file. The samples are not copied: they point
// into the file's bytes.
#include <cstdint>

#include "String"

struct WavSound {
    int channels = 0;       // 1 or 2
    int bitsPerSample = 0;  // 8 or 16
    int frequency = 0;      // samples per second, above 0
    const uint8_t* samples = nullptr;
    uint32_t size = 0;  // bytes of samples, whole frames only

    // 0 8-bit mono, 1 16-bit mono, 2 8-bit stereo, 3 16-bit stereo: bytes
    // per frame / channels + 2 x channels - 3.
    int formatIndex() const { return bitsPerSample / 8 + 2 * channels - 3; }
    // Frames / frequency.
    float duration() const { return float(size / uint32_t(channels) / uint32_t(bitsPerSample / 8)) / float(frequency); }
};

// Reads the file; false, with a log line naming the file and what is wrong,
// when it is not a WAV file of those formats or a chunk runs past its end.
bool readWav(const String& name, const uint8_t* bytes, uint64_t length, WavSound& out);
