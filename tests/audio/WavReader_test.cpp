// The WAV reader over files written here: the formats a sound buffer plays,
// chunks in any order and padding, and every kind of broken file, which is
// refused with a log line that names it.
#include "openal/WavReader.h"

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "WavTestFile.h"

namespace {

using kvtest::le16;
using kvtest::le32;

// A four-byte id, the body's length little-endian, the body, then one zero byte when the length is
// odd, so the next chunk starts on an even offset. For example, chunk("LIST", samples(3)) is 12
// bytes, but its size field says 3.
std::string chunk(const char* id, const std::string& body) {
    return std::string(id, 4) + le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}

// The 16-byte format body holds the tag, channels, rate, byte rate (rate × block), block align and
// bits. The block align defaults to channels × bits / 8, which is 4 for 16-bit stereo; passing it
// explicitly builds a header whose block align disagrees with the other fields.
std::string fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
    uint16_t block = blockAlign < 0 ? uint16_t(channels * bits / 8) : uint16_t(blockAlign);
    return chunk("fmt ", le16(tag) + le16(channels) + le32(rate) + le32(rate * block) + le16(block) + le16(bits));
}

// The size field counts "WAVE" plus the chunks, so it is always consistent with the bytes that
// follow.
std::string riff(const std::string& chunks) { return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

// Only the byte count matters; the value 0x10 is arbitrary filler.
std::string samples(size_t n) { return std::string(n, '\x10'); }

// Each case gives the expected format index: 8-bit mono is 0, 16-bit mono 1, 8-bit stereo 2 and
// 16-bit stereo 3. The duration is size / (rate × block); for 16-bit mono, 88200 / (44100 × 2) =
// 1.0.
TEST(WavReader, ReadsPcmOfEightAndSixteenBitsInOneOrTwoChannels) {
    struct Case {
        const char* name;
        std::string file;
        int format;
        int frequency;
        uint32_t size;
        float duration;
    };
    // In the partial-frame case, 403 bytes of 4-byte stereo frames keep 400, and 400 / (100 × 4) =
    // 1.0. The odd length of 403 also makes chunk() add a pad byte.
    const Case cases[] = {
        {"16-bit mono", riff(fmt(1, 1, 44100, 16) + chunk("data", samples(88200))), 1, 44100, 88200, 1.0f},
        {"16-bit stereo", riff(fmt(1, 2, 44100, 16) + chunk("data", samples(176400))), 3, 44100, 176400, 1.0f},
        {"8-bit mono", riff(fmt(1, 1, 8000, 8) + chunk("data", samples(4000))), 0, 8000, 4000, 0.5f},
        {"8-bit stereo", riff(fmt(1, 2, 22050, 8) + chunk("data", samples(22050))), 2, 22050, 22050, 0.5f},
        {"other chunks, odd sizes padded",
         riff(chunk("LIST", samples(3)) + fmt(1, 1, 1000, 16) + chunk("fact", samples(4)) +
              chunk("data", samples(2000))),
         1, 1000, 2000, 1.0f},
        {"data before the format", riff(chunk("data", samples(200)) + fmt(1, 1, 100, 16)), 1, 100, 200, 1.0f},
        {"a partial last frame is left out", riff(fmt(1, 2, 100, 16) + chunk("data", samples(403))), 3, 100, 400, 1.0f},
        {"no samples", riff(fmt(1, 1, 100, 16) + chunk("data", "")), 1, 100, 0, 0.0f},
        {"trailing bytes after the RIFF chunk", riff(fmt(1, 1, 100, 8) + chunk("data", samples(100))) + "junk", 0, 100,
         100, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSound s;
        kvtest::StderrCapture log;
        // A successful read writes nothing to stderr.
        ASSERT_TRUE(readWav("t.wav", reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), s));
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(s.formatIndex(), c.format);
        EXPECT_EQ(s.frequency, c.frequency);
        EXPECT_EQ(s.size, c.size);
        EXPECT_FLOAT_EQ(s.duration(), c.duration);
        // The samples point into the file.
        if (c.size) {
            EXPECT_GE(s.samples, reinterpret_cast<const uint8_t*>(c.file.data()));
            EXPECT_LE(s.samples + s.size, reinterpret_cast<const uint8_t*>(c.file.data()) + c.file.size());
        }
    }
}

// Every refusal leaves the WavSound empty and logs one line that names both the file and the
// reason.
TEST(WavReader, RefusesWhatItCannotPlayOrWhatRunsPastTheEnd) {
    std::string good = riff(fmt(1, 1, 100, 16) + chunk("data", samples(200)));
    // The data header claims 1000 bytes, but only 200 follow, while the RIFF size, computed from
    // the real length, is still right.
    std::string longData = riff(fmt(1, 1, 100, 16) + std::string("data") + le32(1000) + samples(200));
    std::string longRiff = good;
    // Setting the RIFF size to the whole file's length claims 8 bytes more than follow the header.
    longRiff.replace(4, 4, le32(uint32_t(good.size())));
    struct Case {
        const char* name;
        std::string file;
        const char* why;
    };
    // A format body of 12 bytes is shorter than 16 and counts as no format chunk. The "no
    // channels" and "frame size mismatch" cases pass the block align explicitly, because the
    // computed one would be 0 or correct.
    const Case cases[] = {
        {"empty", "", "not a RIFF/WAVE file"},
        {"too short", "RIFF", "not a RIFF/WAVE file"},
        {"another container", "RIFX" + good.substr(4), "not a RIFF/WAVE file"},
        {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), "not a RIFF/WAVE file"},
        {"RIFF size past the end", longRiff, "the RIFF chunk runs past the end"},
        {"data size past the end", longData, "a chunk runs past the end"},
        {"no format", riff(chunk("data", samples(10))), "no format chunk"},
        {"short format", riff(chunk("fmt ", samples(12)) + chunk("data", samples(10))), "no format chunk"},
        {"no data", riff(fmt(1, 1, 100, 16)), "no data chunk"},
        {"compressed", riff(fmt(2, 1, 100, 4, 256) + chunk("data", samples(10))), "not linear PCM"},
        {"extensible", riff(fmt(0xfffe, 2, 100, 16) + chunk("data", samples(10))), "not linear PCM"},
        {"no channels", riff(fmt(1, 0, 100, 16, 2) + chunk("data", samples(10))), "not one or two channels"},
        {"three channels", riff(fmt(1, 3, 100, 16) + chunk("data", samples(12))), "not one or two channels"},
        {"24-bit", riff(fmt(1, 1, 100, 24) + chunk("data", samples(12))), "not 8- or 16-bit"},
        {"frame size mismatch", riff(fmt(1, 2, 100, 16, 2) + chunk("data", samples(12))), "frame size"},
        {"no sample rate", riff(fmt(1, 1, 0, 16) + chunk("data", samples(12))), "no sample rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WavSound s;
        kvtest::StderrCapture log;
        // A copy of its own size, so that a read past the end is caught.
        std::string bytes = c.file;
        // The refusal is checked on a copy of the case's bytes.
        EXPECT_FALSE(readWav("sounds/bad.wav", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), s));
        std::string text = log.text();
        EXPECT_NE(text.find("WavReader: sounds/bad.wav: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.why), std::string::npos) << text;
        // After a refusal the output struct still has zero channels and null samples, so nothing
        // points into the rejected bytes.
        EXPECT_EQ(s.channels, 0);
        EXPECT_EQ(s.samples, nullptr);
    }
}

}  // namespace
