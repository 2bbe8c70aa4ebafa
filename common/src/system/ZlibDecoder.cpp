/*
 * Reads the container header at construction, recording pixel format, size and mip flag. On
 * demand, it inflates the payload after the 16 header bytes into one malloc'd buffer sized by
 * expectedSize. getImageData checks the header with headerUsable and refuses a size the payload
 * could not yield before it allocates anything. registerZlibDecoders maps each magic to a factory
 * that fixes the version, so byte 2 must repeat that version digit; otherwise the size stays 0 and
 * every later call fails.
 */
#include "system/ZlibDecoder.h"

#include <zlib.h>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "system/System.h"

namespace {

// Parses four ASCII hex digits, e.g. "0100" gives 256. strtol stops at the first non-hex
// character, so text with no leading digit gives 0.
int hexField(const uint8_t* b) {
    char text[5];
    std::memcpy(text, b, 4);
    text[4] = 0;
    return int(std::strtol(text, nullptr, 16));
}

ImageDecoder* makeVersion1(RefPtr<Resource> r) { return new ZlibDecoder(r, 1); }
ImageDecoder* makeVersion2(RefPtr<Resource> r) { return new ZlibDecoder(r, 2); }
ImageDecoder* makeVersion3(RefPtr<Resource> r) { return new ZlibDecoder(r, 3); }
ImageDecoder* makeVersion4(RefPtr<Resource> r) { return new ZlibDecoder(r, 4); }

}  // namespace

ZlibDecoder::ZlibDecoder(RefPtr<Resource> res, int version) : resource(res), version(version) {
    if (!resource || resource->getSize() < 16) {
        logError("ZlibDecoder: %s is shorter than its 16-byte header",
                 resource ? resource->getName().c_str() : "(no resource)");
        return;
    }
    // complete is set only here, once 16 bytes are known to exist, so a short or absent resource
    // makes every later call fail.
    complete = true;
    const uint8_t* b = resource->getData();
    if (b[2] == uint8_t('0' + version)) {
        if (version == 1) {
            String format(reinterpret_cast<const char*>(b), 4, 8);
            if (format == "ARGB8888") {
                bitsPerPixel = 32;
            } else if (format == "_RGB_888") {
                bitsPerPixel = 24;
            } else if (format == "_RGB_565") {
                bitsPerPixel = 16;
            } else {
                logError("ZlibDecoder unknown format \"%s\"", format.c_str());
            }
            // Version 1 stores its size as big-endian 16-bit numbers: bytes 1 and 0 give 256. Its
            // mip flag is not read and keeps the true default.
            width = b[12] * 256 + b[13];
            height = b[14] * 256 + b[15];
        } else {
            String format(reinterpret_cast<const char*>(b), 4, 4);
            if (format == "8888") {
                bitsPerPixel = 32;
            } else if (format == "_888") {
                bitsPerPixel = 24;
            } else if (format == "_565") {
                bitsPerPixel = 16;
            } else if (format == "___8") {
                bitsPerPixel = 8;
            } else {
                logError("ZlibDecoder unknown format \"%s\"", format.c_str());
            }
            width = hexField(b + 8);
            height = hexField(b + 12);
            // Only an upper-case Z in byte 3 marks mip levels; versions 2 and 4 are registered
            // under both cases.
            mipmapped = b[3] == 'Z';
        }
    }
    // The payload is set even when the version or format did not match. headerUsable then rejects
    // the file by its zero size or zero bit depth.
    payload = b + 16;
    payloadSize = resource->getSize() - 16;
}

ZlibDecoder::~ZlibDecoder() { std::free(pixels); }

String ZlibDecoder::getFormatName() { return String::format("QVZ%d", bitsPerPixel); }

bool ZlibDecoder::hasMipmaps() { return mipmapped && width == height; }

// Example: 4 x 4 at 32 bits with mips gives 64 bytes, then 16 for 2 x 2 and 4 for 1 x 1, 84 in
// all. Halving stops at 1, and a non-square image counts only its full level.
uint64_t ZlibDecoder::expectedSize() const {
    if (width <= 0 || height <= 0) return 0;
    uint64_t bpp = uint64_t(bitsPerPixel);
    uint64_t total = uint64_t(width) * bpp * uint64_t(height) / 8;
    if (width == height && mipmapped && width >= 2) {
        uint64_t s = uint64_t(width);
        do {
            s /= 2;
            total += s * s * bpp / 8;
        } while (s >= 2);
    }
    return total;
}

bool ZlibDecoder::headerUsable() {
    if (!complete) return false;
    if (width <= 0 || height <= 0) {
        logError("ZlibDecoder: %s has no usable size (%d x %d)", resource->getName().c_str(), width, height);
        return false;
    }
    // Without a known pixel format the image has no pixels to give: an
    // empty payload would otherwise pass as an image of 0 bytes.
    if (bitsPerPixel == 0) {
        logError("ZlibDecoder: %s has an unknown pixel format, refused", resource->getName().c_str());
        return false;
    }
    return true;
}

int ZlibDecoder::getInfo(int* first, int* w, int* h, int* bpp) {
    if (!headerUsable()) return -1;
    // first is the byte count of one row, e.g. 256 pixels at 24 bits give 768.
    if (first) *first = int(int64_t(width) * bitsPerPixel / 8);
    if (w) *w = width;
    if (h) *h = height;
    if (bpp) *bpp = bitsPerPixel;
    return 0;
}

int ZlibDecoder::getImageData(void** data, size_t* size) {
    if (!headerUsable()) return -1;
    uint64_t total = expectedSize();
    // This check runs before allocating, so a header claiming a huge image from a small payload
    // fails without reserving memory.
    if (total > kMaxImageBytes || total > maxInflatedSize(payloadSize)) {
        logError("ZlibDecoder: %s asks for %llu bytes of pixels, more than its %llu-byte payload can hold",
                 resource->getName().c_str(), (unsigned long long)total, (unsigned long long)payloadSize);
        return -1;
    }
    // A second call frees the earlier buffer, so a pointer handed out before is no longer valid.
    // The decoder owns the buffer until it is destroyed, including on the early returns below.
    std::free(pixels);
    pixels = static_cast<uint8_t*>(std::malloc(total ? size_t(total) : 1));
    if (!pixels) {
        logError("ZlibDecoder: %s: no memory for %llu bytes of pixels", resource->getName().c_str(),
                 (unsigned long long)total);
        return -1;
    }
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // zlib counts in 32 bits: the payload is fed in slices.
    uint64_t fed = 0;
    // Window bits 31 (15 plus 16) make zlib expect a gzip wrapper for versions 1 and 2; 15 expects
    // a zlib wrapper.
    int rc = inflateInit2(&z, version <= 2 ? 31 : 15);
    if (rc != Z_OK) return rc;
    z.next_out = pixels;
    z.avail_out = uInt(total);
    for (;;) {
        if (z.avail_in == 0 && fed < payloadSize) {
            uint64_t slice = payloadSize - fed;
            if (slice > (1u << 30)) slice = 1u << 30;
            z.next_in = const_cast<Bytef*>(payload + fed);
            z.avail_in = uInt(slice);
            fed += slice;
        }
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            uint64_t produced = z.total_out;
            inflateEnd(&z);
            if (produced != total) {
                // A stream that ends early would leave pixels unwritten.
                logError("DecoderZlib.getImageData error.");
                return -1;
            }
            *data = pixels;
            *size = size_t(total);
            return 0;
        }
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
            logError("ZlibDecoder: %s: the payload is not a valid %s stream", resource->getName().c_str(),
                     version <= 2 ? "gzip" : "zlib");
            inflateEnd(&z);
            return Z_DATA_ERROR;
        }
        if (rc == Z_MEM_ERROR) {
            logError("ZlibDecoder: %s: out of memory while inflating", resource->getName().c_str());
            inflateEnd(&z);
            return rc;
        }
        // Z_BUF_ERROR comes when no progress is possible, for example when the input runs out
        // before the stream ends, or when the buffer fills while data remains.
        if (rc == Z_BUF_ERROR || rc == Z_STREAM_ERROR) {
            logError("DecoderZlib.getImageData error.");
            inflateEnd(&z);
            return -1;
        }
    }
}

void registerZlibDecoders(System* system) {
    system->registerImageDecoder("QV1Z", makeVersion1);
    system->registerImageDecoder("QV2z", makeVersion2);
    system->registerImageDecoder("QV2Z", makeVersion2);
    system->registerImageDecoder("QV3Z", makeVersion3);
    system->registerImageDecoder("QV4z", makeVersion4);
    system->registerImageDecoder("QV4Z", makeVersion4);
}
