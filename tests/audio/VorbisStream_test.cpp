// Ogg Vorbis streams over bytes in memory: files encoded here with
// libvorbisenc are opened, measured, decoded whole and from a seek; broken
// and cut files are refused, never read outside their bytes.
#include "openal/VorbisStream.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

// A sine of the given frequency, encoded as Ogg Vorbis.
std::string encodeSine(int channels, int rate, int frames, float hz) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.3f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    std::string out;
    ogg_page page;
    auto append = [&out, &page] {
        out.append(reinterpret_cast<const char*>(page.header), size_t(page.header_len));
        out.append(reinterpret_cast<const char*>(page.body), size_t(page.body_len));
    };
    while (ogg_stream_flush(&os, &page)) append();
    int done = 0;
    bool ended = false, eos = false;
    while (!eos) {
        if (done < frames) {
            int n = frames - done < 1024 ? frames - done : 1024;
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = 0.5f * std::sin(6.2831853f * hz * float(done + i) / float(rate));
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else if (!ended) {
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    append();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        if (ended && !eos) {
            while (ogg_stream_flush(&os, &page)) {
                append();
                if (ogg_page_eos(&page)) eos = true;
            }
            eos = true;
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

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
