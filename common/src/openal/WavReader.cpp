/*
 * Parses a RIFF/WAVE file held in memory into a WavSound that points into the file's bytes. It
 * checks the RIFF header, walks the chunks up to the RIFF size and keeps the first "fmt " and the
 * first "data" chunk. It then validates the format fields. Every refusal logs one line through
 * refuse and leaves out default-constructed.
 */
#include "openal/WavReader.h"

#include <cstring>

#include "core/Log.h"

namespace {

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool refuse(const String& name, const char* why) {
    logError("WavReader: %s: %s", name.c_str(), why);
    return false;
}

const uint16_t kLinearPcm = 1;

}  // namespace

bool readWav(const String& name, const uint8_t* bytes, uint64_t length, WavSound& out) {
    // out is reset first, so every false return leaves it empty.
    out = WavSound();
    if (!bytes || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        return refuse(name, "not a RIFF/WAVE file");
    // The RIFF size does not count its own 8-byte header; the sum is taken in 64 bits so that it
    // cannot wrap.
    if (uint64_t(le32(bytes + 4)) + 8 > length) return refuse(name, "the RIFF chunk runs past the end of the file");
    uint64_t end = uint64_t(le32(bytes + 4)) + 8;
    const uint8_t* format = nullptr;
    uint32_t formatSize = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    // The loop goes on only while a full 8-byte chunk header fits, so a shorter tail is ignored.
    for (uint64_t at = 12; at + 8 <= end;) {
        const uint8_t* chunk = bytes + at;
        uint64_t size = le32(chunk + 4);
        // Example: with end 100, a chunk at 36 with size 60 reaches 36 + 8 + 60 = 104, which is
        // past 100, so it is refused.
        if (at + 8 + size > end) return refuse(name, "a chunk runs past the end of the file");
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !format) {
            format = chunk + 8;
            formatSize = uint32_t(size);
        } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
            data = chunk + 8;
            dataSize = uint32_t(size);
        }
        // Chunks are padded to an even size.
        at += 8 + size + (size & 1);
    }
    // Sixteen bytes cover every field read below; the last is the bits per sample at offset 14.
    if (!format || formatSize < 16) return refuse(name, "no format chunk");
    if (!data) return refuse(name, "no data chunk");
    uint16_t tag = le16(format);
    int channels = le16(format + 2);
    uint32_t frequency = le32(format + 4);
    int blockAlign = le16(format + 12);
    int bits = le16(format + 14);
    if (tag != kLinearPcm) return refuse(name, "not linear PCM (compressed or extensible data)");
    if (channels != 1 && channels != 2) return refuse(name, "not one or two channels");
    if (bits != 8 && bits != 16) return refuse(name, "not 8- or 16-bit samples");
    // Example: 16-bit stereo must declare a block align of 4.
    if (blockAlign != channels * bits / 8) return refuse(name, "the frame size does not match the format");
    // The upper bound keeps the rate within int for out.frequency.
    if (frequency == 0 || frequency > 0x7fffffffu) return refuse(name, "no sample rate");
    out.channels = channels;
    out.bitsPerSample = bits;
    out.frequency = int(frequency);
    out.samples = data;
    // A trailing partial frame is dropped: 1003 data bytes at a block align of 4 give 1000.
    out.size = dataSize - dataSize % uint32_t(blockAlign);
    return true;
}
