#pragma once
// ImageDecoder: turns an image file into raw pixels for the texture loader.
// The loader calls getInfo; when it returns 0, getImageData; then hasMipmaps;
// and deletes the decoder after the upload. Operations return 0 for success
// and a negative code for failure.
#include <cstddef>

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
