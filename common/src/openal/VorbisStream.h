#pragma once
// VorbisStream: an Ogg Vorbis file held in memory, opened with libvorbisfile
// through read, seek and tell callbacks that never leave the file's bytes,
// and decoded on request into 16-bit little-endian PCM for a streaming
// source. Positions are sample frames.
#include <cstdint>

#include "String"

class VorbisStream {
public:
    VorbisStream();
    ~VorbisStream();
    VorbisStream(const VorbisStream&) = delete;
    VorbisStream& operator=(const VorbisStream&) = delete;

    // Opens the bytes, which must outlive the stream; false, with a log line
    // naming the file, when they are not Ogg Vorbis of one or two channels.
    bool open(const String& name, const uint8_t* bytes, uint64_t length);
    bool isOpen() const { return opened; }

    int channels() const { return channelCount; }
    int frequency() const { return rate; }
    // Sample frames in the whole file; 0 when it cannot tell.
    int64_t frames() const { return frameCount; }

    // Decodes up to capacity bytes (whole frames) from the current
    // position into out; the bytes written, 0 at the end of the file or on
    // a decoding error (logged once).
    uint32_t decode(uint8_t* out, uint32_t capacity);
    // Moves to a frame (clamped to the file); false when the file cannot
    // seek there.
    bool seek(int64_t frame);
    // The next frame decode would give.
    int64_t position();

    // The decoder's seek callback over the bytes (source: the stream): 0, or
    // -1 with the cursor unchanged for a seek before the start or past the
    // end, or an unknown whence.
    static int seekInBytes(void* source, int64_t offset, int whence);

    // The read position inside the bytes, for the callbacks.
    uint64_t cursor = 0;
    const uint8_t* data = nullptr;
    uint64_t size = 0;

private:
    void close();

    String name;
    void* file;  // the decoder's state, an OggVorbis_File
    bool opened = false;
    bool failed = false;
    int channelCount = 0;
    int rate = 0;
    int64_t frameCount = 0;
};
