#pragma once
// ZlibDecoder: reads the system's compressed image container (".qvz"): a
// 16-byte header (magic "QV", version digit, mip flag, pixel format, width,
// height) and a gzip (versions 1, 2) or zlib (versions 3, 4) stream holding
// the pixels, with the smaller mip levels after the full image when the file
// carries them.
#include <cstdint>

#include "RefPtr"
#include "system/ImageDecoder.h"
#include "system/Resource.h"

class System;

class ZlibDecoder : public ImageDecoder {
public:
    // Keeps the resource and reads the header at once.
    ZlibDecoder(RefPtr<Resource> resource, int version);
    ~ZlibDecoder() override;

    ZlibDecoder(const ZlibDecoder&) = delete;
    ZlibDecoder& operator=(const ZlibDecoder&) = delete;

    String getFormatName() override;
    int getInfo(int* first, int* width, int* height, int* bitsPerPixel) override;
    int getImageData(void** data, size_t* size) override;
    bool hasMipmaps() override;

    // Bytes of the full image and, when carried, all its mip levels; 0 when
    // the header gives no usable size.
    uint64_t expectedSize() const;

private:
    bool headerUsable();

    RefPtr<Resource> resource;
    const uint8_t* payload = nullptr;
    uint64_t payloadSize = 0;
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int version;
    bool mipmapped = true;
    bool complete = false;  // the file holds the whole 16-byte header
};

// Registers the container's six magics on system.
void registerZlibDecoders(System* system);
