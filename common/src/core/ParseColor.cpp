/*
 * Turns colour text into a Vec4f of alpha, red, green and blue, each a component over 255.
 * parseColor chooses a layout from the length and a leading '#'. readHex reads each number in
 * turn, and the shared position advances only past digits it has read.
 */
#include "ParseColor.h"

#include <cstdint>
#include <cstring>

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads one hex number at pos (white space before it skipped), as a scan
// with "%x" would, without reading past end. Gives 0 and leaves pos where it
// was when no digit follows. Values saturate instead of wrapping.
uint32_t readHex(const char* text, int end, int& pos) {
    int p = pos;
    while (p < end && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r' || text[p] == '\f' ||
                       text[p] == '\v'))
        ++p;
    if (p + 1 < end && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X') && p + 2 < end &&
        hexDigit(text[p + 2]) >= 0)
        p += 2;
    // With no digit, pos stays before any white space. So "12 zz 34" gives 0x12, then 0 for both
    // later reads, which stop at the same z.
    if (p >= end || hexDigit(text[p]) < 0) return 0;
    uint64_t value = 0;
    while (p < end && hexDigit(text[p]) >= 0) {
        value = value * 16 + uint64_t(hexDigit(text[p]));
        // Clamping at every digit keeps a long run of digits from overflowing value.
        if (value > 0xffffffffu) value = 0xffffffffu;
        ++p;
    }
    pos = p;
    return uint32_t(value);
}

float byteAt(uint32_t value, int shift) { return float((value >> shift) & 0xffu) / 255.0f; }

}  // namespace

Vec4f parseColor(const char* text, int length) {
    if (!text || length <= 0) return Vec4f(1.0f, 0.0f, 0.0f, 0.0f);
    if (length == 9 && text[0] == '#') {
        int pos = 1;
        uint32_t v = readHex(text, length, pos);
        // For example, "#80ff0000" gives alpha 128/255, about 0.5, red 1, and green and blue 0.
        return Vec4f(byteAt(v, 24), byteAt(v, 16), byteAt(v, 8), byteAt(v, 0));
    }
    if (length == 11) {
        int pos = 0;
        // These numbers are not masked as byteAt's are, so a number above ff yields a component
        // above 1.
        float a = float(readHex(text, length, pos)) / 255.0f;
        float r = float(readHex(text, length, pos)) / 255.0f;
        float g = float(readHex(text, length, pos)) / 255.0f;
        float b = float(readHex(text, length, pos)) / 255.0f;
        return Vec4f(a, r, g, b);
    }
    // Any other '#' text is read as RRGGBB from the low 24 bits: "#ff8000" gives (1, 1, 128/255,
    // 0).
    if (text[0] == '#') {
        int pos = 1;
        uint32_t v = readHex(text, length, pos);
        return Vec4f(1.0f, byteAt(v, 16), byteAt(v, 8), byteAt(v, 0));
    }
    int pos = 0;
    float r = float(readHex(text, length, pos)) / 255.0f;
    float g = float(readHex(text, length, pos)) / 255.0f;
    float b = float(readHex(text, length, pos)) / 255.0f;
    return Vec4f(1.0f, r, g, b);
}

Vec4f parseColor(const char* text) { return parseColor(text, text ? int(strlen(text)) : 0); }
