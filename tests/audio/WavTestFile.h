/*
 * Builds byte strings for the WAV tests: `le16` and `le32` write little-endian fields, and `wav`
 * assembles a whole linear-PCM file from a 16-byte format chunk and one data chunk.
 */
#pragma once
// WAV files for the back-end tests.
#include <cstdint>
#include <string>

namespace kvtest {

// Least significant byte first, so 0x12345678 becomes the bytes 78 56 34 12.
inline std::string le32(uint32_t v) {
    return std::string{char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}
inline std::string le16(uint16_t v) { return std::string{char(v & 0xff), char(v >> 8 & 0xff)}; }

// A WAV file of silence.
inline std::string wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t bytes) {
    uint16_t block = uint16_t(channels * bits / 8);
    std::string fmt = le16(1) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits);
    // Eight-bit PCM is unsigned with its midpoint at 128, so silence is 0x80; sixteen-bit samples
    // are signed, so silence is zero.
    std::string body = "WAVEfmt " + le32(16) + fmt + "data" + le32(bytes) + std::string(bytes, bits == 8 ? '\x80' : 0);
    // The RIFF size counts everything after the first 8 bytes, which is the body beginning with
    // "WAVE".
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

}  // namespace kvtest
