/*
 * Feeds libvorbisfile an Ogg Vorbis file held in memory, through callbacks that read, seek and
 * tell over data, size and cursor, and decodes it into signed 16-bit little-endian PCM. open must
 * succeed before decode, seek and position do anything. Each open resets the cursor and the error
 * flag. close runs on every open and in the destructor, and releases the decoder state only while
 * opened is set. A decoding error sets failed, which stops decode until a seek clears it.
 */
#include "openal/VorbisStream.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

#include "core/Log.h"

namespace {

// The read callback, in fread style: it copies as many whole items of size bytes as remain, at
// most count, and returns how many it copied. Example: with 10 bytes left, size 4 and count 5, it
// copies 2 items (8 bytes) and the cursor moves 8.
size_t readBytes(void* out, size_t size, size_t count, void* source) {
    VorbisStream* s = static_cast<VorbisStream*>(source);
    if (size == 0 || s->cursor >= s->size) return 0;
    uint64_t items = (s->size - s->cursor) / size;
    if (items > count) items = count;
    std::memcpy(out, s->data + s->cursor, size_t(items * size));
    s->cursor += items * size;
    return size_t(items);
}

long tellBytes(void* source) { return long(static_cast<VorbisStream*>(source)->cursor); }

OggVorbis_File* vf(void* file) { return static_cast<OggVorbis_File*>(file); }

}  // namespace

VorbisStream::VorbisStream() : file(new OggVorbis_File()) {}

int VorbisStream::seekInBytes(void* source, int64_t offset, int whence) {
    VorbisStream* s = static_cast<VorbisStream*>(source);
    // base is computed before whence is checked; for an unknown whence the next line returns -1
    // without using it.
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(s->cursor) : int64_t(s->size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return -1;
    // Kept inside the file: a seek before its start or past its end fails.
    if (offset < -base || offset > int64_t(s->size) - base) return -1;
    // Example: with size 100, SEEK_END and offset -10, the check passes and the cursor becomes 90;
    // an offset of 1 fails the check.
    s->cursor = uint64_t(base + offset);
    return 0;
}

VorbisStream::~VorbisStream() {
    close();
    delete vf(file);
}

void VorbisStream::close() {
    if (opened) ov_clear(vf(file));
    opened = false;
}

bool VorbisStream::open(const String& fileName, const uint8_t* bytes, uint64_t length) {
    close();
    name = fileName;
    data = bytes;
    // A null pointer gives an empty file, so every read returns 0 and the open below fails.
    size = bytes ? length : 0;
    cursor = 0;
    failed = false;
    // There is no close callback, so ov_clear never releases the caller's bytes.
    ov_callbacks callbacks = {readBytes, seekInBytes, nullptr, tellBytes};
    if (ov_open_callbacks(this, vf(file), nullptr, 0, callbacks) != 0) {
        logError("VorbisStream: %s: not an Ogg Vorbis file", name.c_str());
        return false;
    }
    // This is set before the format check so that close, on a refusal, clears the decoder state.
    opened = true;
    vorbis_info* info = ov_info(vf(file), -1);
    if (!info || (info->channels != 1 && info->channels != 2) || info->rate <= 0) {
        logError("VorbisStream: %s: not one or two channels at a sample rate", name.c_str());
        close();
        return false;
    }
    channelCount = info->channels;
    rate = int(info->rate);
    // ov_pcm_total returns a negative error when the length is unknown, and that is stored as 0.
    ogg_int64_t total = ov_pcm_total(vf(file), -1);
    frameCount = total > 0 ? int64_t(total) : 0;
    return true;
}

uint32_t VorbisStream::decode(uint8_t* out, uint32_t capacity) {
    if (!opened || failed) return 0;
    uint32_t frameBytes = uint32_t(2 * channelCount);
    // Only whole frames are asked for: stereo frames are 4 bytes, so a capacity of 4099 becomes
    // 4096.
    uint32_t want = capacity - capacity % frameBytes;
    uint32_t done = 0;
    // A gap in the data is skipped; a run of them ends the decode.
    int holes = 0;
    while (done < want) {
        int section = 0;
        // Arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, written into the
        // unfilled part of out.
        long got = ov_read(vf(file), reinterpret_cast<char*>(out + done), int(want - done), 0, 2, 1, &section);
        // A hole is skipped up to 63 times in one call; the 64th falls through to the error branch
        // below.
        if (got == OV_HOLE && ++holes < 64) continue;
        if (got < 0) {
            logError("VorbisStream: %s: decoding failed (%ld)", name.c_str(), got);
            failed = true;
            break;
        }
        if (got == 0) break;
        done += uint32_t(got);
    }
    return done - done % frameBytes;
}

bool VorbisStream::seek(int64_t frame) {
    if (!opened) return false;
    if (frame < 0) frame = 0;
    // A frameCount of 0 means the length is unknown, so there is no upper clamp then.
    if (frameCount > 0 && frame > frameCount) frame = frameCount;
    // Clearing failed lets decode run again after an error.
    failed = false;
    return ov_pcm_seek(vf(file), frame) == 0;
}

int64_t VorbisStream::position() { return opened ? int64_t(ov_pcm_tell(vf(file))) : 0; }
