#pragma once
// encodePNG: 8-bit RGBA pixels (rows packed, the first row the top of the
// image) as the bytes of a PNG file, through libpng: the one PNG writer of
// the programs, tools and tests. Used to write frames and images that other
// programs read.
#include <cstdint>

#include "Vector"

// False (out untouched past what was written) when libpng refuses.
bool encodePNG(int width, int height, const uint8_t* rgba, Vector<uint8_t>& out);

// Writes the pixels as the PNG file path. bottomRowFirst: rgba holds the
// bottom row first, as GL reads a framebuffer back. False when the image
// cannot be encoded or the file written.
bool writePNGFile(const char* path, int width, int height, const uint8_t* rgba, bool bottomRowFirst);
