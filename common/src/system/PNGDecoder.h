#pragma once
// PNGDecoder: decodes PNG files straight from the resource's bytes with
// libpng. It hands out 8-bit grey, RGB and RGBA pixels as the file holds
// them, rows packed, the first row first; every other depth or colour type is
// refused by getImageData.
#include <cstdint>

#include "RefPtr"
#include "system/ImageDecoder.h"
#include "system/Resource.h"

class System;

class PNGDecoder : public ImageDecoder {
public:
    explicit PNGDecoder(RefPtr<Resource> resource);
    ~PNGDecoder() override;

    PNGDecoder(const PNGDecoder&) = delete;
    PNGDecoder& operator=(const PNGDecoder&) = delete;

    String getFormatName() override;
    int getInfo(int* first, int* width, int* height, int* bitsPerPixel) override;
    int getImageData(void** data, size_t* size) override;
    bool hasMipmaps() override { return false; }

    // What libpng's read callback serves: the bytes and how many were handed out.
    struct ReadSource {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        uint64_t offset = 0;
    };

private:
    void destroyReader();
    int readHeader();
    int readPixels(uint8_t** rows);

    RefPtr<Resource> resource;
    uint8_t* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int channels = 0;
    ReadSource readSource;
    void* png = nullptr;      // libpng's read structure
    void* info = nullptr;     // info before the image data
    void* endInfo = nullptr;  // info after it
};

// Registers the PNG decoder under the first four bytes of the PNG signature.
void registerPNGDecoder(System* system);
