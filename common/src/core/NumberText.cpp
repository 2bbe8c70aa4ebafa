/*
 * Parses numbers with strtol and strtod and accepts a value only when every character was consumed
 * and errno stays clear.
 */
#include "core/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool parseLongText(const char* text, long& out) {
    if (!text || !*text) return false;
    // The library sets errno on failure but never clears it, so a stale error is cleared first.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text || *end || errno == ERANGE) return false;
    out = v;
    return true;
}

bool parseFiniteText(const char* text, double& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || *end || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseSizeText(const char* text, int maxSide, int& width, int& height) {
    if (!text) return false;
    errno = 0;
    char* end = nullptr;
    long w = std::strtol(text, &end, 10);
    // The width must stop exactly at 'x': "640x480" reads 640, then 480 from after the x. strtol
    // also skips white space before either number.
    if (end == text || *end != 'x' || errno) return false;
    const char* h0 = end + 1;
    long h = std::strtol(h0, &end, 10);
    if (end == h0 || *end || errno) return false;
    if (w < 1 || h < 1 || w > maxSide || h > maxSide) return false;
    width = int(w);
    height = int(h);
    return true;
}
