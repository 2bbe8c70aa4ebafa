#pragma once
// Ogg Vorbis files for the tests, encoded in memory by the shared writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "openal/OggVorbisWriter.h"

namespace kvtest {

// A sine of the given frequency, encoded as Ogg Vorbis.
inline std::string encodeSine(int channels, int rate, int frames, float hz) {
    auto fill = [channels, rate, hz](float** buffer, int first, int count) {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = 0.5f * std::sin(6.2831853f * hz * float(first + i) / float(rate));
    };
    std::string out = encodeOggVorbis(channels, rate, 0.3f, 7, frames, fill);
    EXPECT_FALSE(out.empty()) << "the Vorbis encoder refused " << channels << " channels at " << rate;
    return out;
}

}  // namespace kvtest
