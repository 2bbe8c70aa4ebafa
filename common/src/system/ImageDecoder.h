#pragma once
// ImageDecoder: turns an image file into raw pixels for the texture loader.
// The loader calls getInfo; when it returns 0, getImageData; then hasMipmaps;
// and deletes the decoder after the upload. Operations return 0 for success
// and a negative code for failure.
#include <cstddef>
#include <cstdint>

#include "String"

class ImageDecoder {
public:
    virtual ~ImageDecoder() {}
    // A short name of the format and pixel depth.
    virtual String getFormatName() = 0;
    // Reads the header: width and height in pixels and the bits per pixel;
    // first receives the bytes per row.
    virtual int getInfo(int* first, int* width, int* height, int* bitsPerPixel) = 0;
    // Decodes the whole image. The decoder owns the pixel buffer.
    virtual int getImageData(void** data, size_t* size) = 0;
    // Whether the pixels include the smaller mipmap levels after the full image.
    virtual bool hasMipmaps() = 0;
};

// The largest image, all mip levels included, that a decoder accepts.
const uint64_t kMaxImageBytes = uint64_t(1) << 30;

// Deflate cannot expand data by more than 1032:1, so compressed bytes never
// inflate to more than this: an image header asking for more is refused
// before anything is allocated.
inline uint64_t maxInflatedSize(uint64_t compressed) { return compressed * 1032 + 1024; }
