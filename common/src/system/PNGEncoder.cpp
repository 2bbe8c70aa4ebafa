/*
 * Encodes 8-bit RGBA pixels, top row first, into a PNG in memory with libpng, and writes such a
 * PNG to a file. encodePNG sends libpng's output through appendBytes into the caller's vector. It
 * catches libpng errors with setjmp and destroys the write structures on every path after they are
 * created. writePNGFile can first reverse the row order into a temporary buffer, then encodes the
 * image and writes the bytes with a single fwrite.
 */
#include "system/PNGEncoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The write callback: it appends each block of output to the Vector given as the io pointer.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    Vector<uint8_t>* out = static_cast<Vector<uint8_t>*>(png_get_io_ptr(png));
    for (png_size_t i = 0; i < length; ++i) out->push_back(data[i]);
}

// Output goes to memory, so a flush has nothing to do.
void noFlush(png_structp) {}

}  // namespace

bool encodePNG(int width, int height, const uint8_t* rgba, Vector<uint8_t>& out) {
    if (width <= 0 || height <= 0 || !rgba) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports a failure by jumping back here.
    if (setjmp(png_jmpbuf(png))) {
        // Both structures exist by this point, so both are destroyed.
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // Bytes are appended after whatever out already holds.
    png_set_write_fn(png, &out, &appendBytes, &noFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed with no padding: row y starts y * width * 4 bytes into rgba.
    for (int y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>(rgba + size_t(y) * size_t(width) * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writePNGFile(const char* path, int width, int height, const uint8_t* rgba, bool bottomRowFirst) {
    if (width <= 0 || height <= 0 || !rgba) return false;
    const uint8_t* rows = rgba;
    std::vector<uint8_t> flipped;
    if (bottomRowFirst) {
        // Example: with a height of 3, output row 0 takes input row 2 and output row 2 takes input
        // row 0.
        size_t row = size_t(width) * 4;
        flipped.resize(row * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(&flipped[size_t(y) * row], rgba + size_t(height - 1 - y) * row, row);
        rows = flipped.data();
    }
    Vector<uint8_t> bytes;
    if (!encodePNG(width, height, rows, bytes)) return false;
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool written = std::fwrite(bytes.begin(), 1, bytes.size(), f) == bytes.size();
    // fclose runs even when fwrite came up short; either failure makes the result false.
    return std::fclose(f) == 0 && written;
}
