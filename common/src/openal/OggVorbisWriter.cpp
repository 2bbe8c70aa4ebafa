/*
 * Runs the libvorbis encode loop. The header packets go out first on pages of their own. Samples
 * are then requested from the fill callback in chunks of at most 1024 frames, analysed into blocks
 * and packets, and paged into one output string until the end-of-stream page appears. All encoder
 * state lives on the stack and is cleared before return.
 */
#include "openal/OggVorbisWriter.h"

#include <vorbis/vorbisenc.h>

std::string encodeOggVorbis(int channels, int rate, float quality, int serial, int frames, const OggVorbisFill& fill) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A refused setting returns before any other encoder state exists, so only vi needs clearing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        return std::string();
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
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
    // The three header packets stand on pages of their own.
    while (ogg_stream_flush(&os, &page)) append();
    int done = 0;
    bool ended = false, eos = false;
    while (!eos && !ended) {
        if (done < frames) {
            // Chunks are capped at 1024 frames: 2500 frames are requested as 1024, 1024 and 452.
            const int n = frames - done < 1024 ? frames - done : 1024;
            fill(vorbis_analysis_buffer(&vd, n), done, n);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            // No more samples: the encoder closes the stream.
            vorbis_analysis_wrote(&vd, 0);
            // The blocks that this final write releases are drained below in this same pass,
            // before the loop exits.
            ended = true;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                // pageout emits only full pages; eos stops appending once the final page has gone
                // out.
                while (!eos && ogg_stream_pageout(&os, &page)) {
                    append();
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // Whatever the last page-out left behind.
    while (!eos && ogg_stream_flush(&os, &page)) {
        append();
        if (ogg_page_eos(&page)) eos = true;
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}
