#pragma once
// encodePNG: 8-bit RGBA pixels (rows packed, the first row the top of the
// image) as the bytes of a PNG file, through libpng. Used to write frames
// and images that other programs read.
#include <cstdint>

#include "Vector"

// False (out untouched past what was written) when libpng refuses.
bool encodePNG(int width, int height, const uint8_t* rgba, Vector<uint8_t>& out);
