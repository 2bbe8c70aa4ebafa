#pragma once
// OggVorbisWriter: encodes floating-point samples as an Ogg Vorbis file in
// memory with libvorbisenc. The content tools make the music with it and the
// audio tests make the files they decode. With the same samples and settings
// it gives the same bytes.
#include <functional>
#include <string>

// Writes `count` frames, starting at frame `first`, into the encoder's
// buffers: buffer[channel][i] for i below count, samples in [-1, 1].
typedef std::function<void(float** buffer, int first, int count)> OggVorbisFill;

// Encodes `frames` frames of `channels` channels at `rate` frames a second,
// variable bit rate at `quality` (-0.1 to 1), as the logical stream `serial`,
// with empty comments. Empty when the encoder refuses the settings.
std::string encodeOggVorbis(int channels, int rate, float quality, int serial, int frames, const OggVorbisFill& fill);
