#pragma once
// Colours written as text, shared by the rich-text markup and the screen
// quads.
#include "Vec4f"

// Reads a colour into (alpha, red, green, blue) in x, y, z, w, each a
// component value divided by 255. By the text's length:
//   - '#' and eight hex digits: AARRGGBB;
//   - 11 characters: four hex numbers (white space before each skipped):
//     alpha, red, green, blue;
//   - otherwise starting with '#': RRGGBB, alpha 1;
//   - otherwise three hex numbers: red, green, blue, alpha 1.
// A component that does not parse reads 0.
Vec4f parseColor(const char* text, int length);
Vec4f parseColor(const char* text);
