// Ogg Vorbis streams over bytes in memory: files encoded here with
// libvorbisenc are opened, measured, decoded whole and from a seek; broken
// and cut files are refused, never read outside their bytes.
#include "openal/VorbisStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "OggTestFile.h"
#include "TestSupport.h"

namespace {

using kvtest::encodeSine;

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Decodes to the end in pieces of the given size; the peak sample too.
uint64_t decodeAll(VorbisStream& s, uint32_t piece, int* peak = nullptr) {
    std::vector<uint8_t> buffer(piece);
    uint64_t total = 0;
    for (uint32_t got; (got = s.decode(buffer.data(), piece)) > 0;) {
        total += got;
        for (uint32_t i = 0; peak && i + 1 < got; i += 2) {
            int v = std::abs(int(int16_t(uint16_t(buffer[i] | buffer[i + 1] << 8))));
            if (v > *peak) *peak = v;
        }
    }
    return total;
}

TEST(VorbisStream, OpensMeasuresAndDecodesWholeFiles) {
    struct Case {
        int channels;
        int rate;
        int frames;
    };
    for (const Case& c : {Case{1, 22050, 22050}, Case{2, 44100, 11025}}) {
        SCOPED_TRACE(c.channels);
        std::string ogg = encodeSine(c.channels, c.rate, c.frames, 440.0f);
        VorbisStream s;
        kvtest::StderrCapture log;
        ASSERT_TRUE(s.open("music/a.ogg", bytes(ogg), ogg.size()));
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(s.channels(), c.channels);
        EXPECT_EQ(s.frequency(), c.rate);
        EXPECT_EQ(s.frames(), c.frames);
        int peak = 0;
        // A piece that is not whole frames is cut to whole frames.
        EXPECT_EQ(decodeAll(s, 4097, &peak), uint64_t(c.frames) * 2u * uint64_t(c.channels));
        EXPECT_GT(peak, 12000);
        EXPECT_LT(peak, 20000);
        EXPECT_EQ(s.position(), c.frames);
    }
}

TEST(VorbisStream, SeeksToAFrame) {
    std::string ogg = encodeSine(1, 22050, 22050, 220.0f);
    VorbisStream s;
    ASSERT_TRUE(s.open("music/a.ogg", bytes(ogg), ogg.size()));
    EXPECT_TRUE(s.seek(11025));
    EXPECT_EQ(s.position(), 11025);
    EXPECT_EQ(decodeAll(s, 16384), 11025u * 2u);
    // Back to the start, and past the end clamped to it.
    EXPECT_TRUE(s.seek(-5));
    EXPECT_EQ(s.position(), 0);
    EXPECT_TRUE(s.seek(1 << 30));
    EXPECT_EQ(decodeAll(s, 16384), 0u);
}

// The decoder's seek callback stays inside the bytes: a seek that would
// leave them fails and leaves the cursor where it was.
TEST(VorbisStream, SeekCallbackStaysInsideTheBytes) {
    const std::string file(100, 'x');
    const struct {
        const char* name;
        int64_t offset;
        int whence;
        int result;
        uint64_t cursor;
    } cases[] = {
        {"to the start", 0, SEEK_SET, 0, 0},
        {"to the end", 100, SEEK_SET, 0, 100},
        {"before the start", -1, SEEK_SET, -1, 40},
        {"past the end", 101, SEEK_SET, -1, 40},
        {"back to the start from the cursor", -40, SEEK_CUR, 0, 0},
        {"back before the start from the cursor", -41, SEEK_CUR, -1, 40},
        {"on past the end from the cursor", 61, SEEK_CUR, -1, 40},
        {"the end itself", 0, SEEK_END, 0, 100},
        {"past the end from the end", 1, SEEK_END, -1, 40},
        {"before the start from the end", -101, SEEK_END, -1, 40},
        {"an unknown whence", 0, 7, -1, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VorbisStream s;
        s.data = bytes(file);
        s.size = file.size();
        s.cursor = 40;
        EXPECT_EQ(VorbisStream::seekInBytes(&s, c.offset, c.whence), c.result);
        EXPECT_EQ(s.cursor, c.cursor);
    }
}

TEST(VorbisStream, RefusesWhatIsNotWholeVorbis) {
    std::string ogg = encodeSine(1, 8000, 8000, 300.0f);
    std::string wav = "RIFF\x24\0\0\0WAVEfmt ";
    std::string noise(4000, '\0');
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u) >> 3);
    struct Case {
        const char* name;
        std::string file;
    };
    // A file cut in its audio has no last page to measure it by.
    const Case refused[] = {{"empty", ""},
                            {"a WAV file", wav},
                            {"noise", noise},
                            {"headers cut", ogg.substr(0, 60)},
                            {"audio cut", ogg.substr(0, ogg.size() / 2)}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        std::string copy = c.file;
        VorbisStream s;
        kvtest::StderrCapture log;
        EXPECT_FALSE(s.open("music/bad.ogg", copy.empty() ? nullptr : bytes(copy), copy.size()));
        EXPECT_NE(log.text().find("VorbisStream: music/bad.ogg: "), std::string::npos);
        uint8_t buffer[64];
        EXPECT_EQ(s.decode(buffer, sizeof buffer), 0u);
        EXPECT_FALSE(s.seek(0));
    }
}

}  // namespace
