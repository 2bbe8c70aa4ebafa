#pragma once
// A Linux system with a main package mounted as "common" and its three
// Source Sans Pro faces loaded, and the inked box of a drawn text. Used by
// the host's text tests, its benchmark and its fuzz harness.
#include <cstdint>
#include <vector>

#include "platform/linux/FreeTypeTextRenderer.h"
#include "platform/linux/LinuxSystem.h"

namespace kvtest {

// The faces are loaded as the benchmark loads them: through the system's
// first text service.
inline void loadMainFonts(LinuxSystem& sys, const char* package) {
    sys.addResourcePackage("common", package);
    RefPtr<TextRenderer> r = sys.getService(String());
    for (const char* f : {"common:res/SourceSansPro-Regular.otf", "common:res/SourceSansPro-Bold.otf",
                          "common:res/SourceSansPro-It.otf"})
        r->loadFont(f);
}

// One such system for the whole process (benchmarks, fuzzing), made on
// first use and never destroyed.
inline LinuxSystem& sharedSystemWithMainFonts(const char* package) {
    static LinuxSystem* sys = [package]() {
        LinuxSystem* s = new LinuxSystem();
        loadMainFonts(*s, package);
        return s;
    }();
    return *sys;
}

// The bounding box of the pixels over a threshold; empty (-1) when none.
struct Ink {
    int minX = -1, minY = -1, maxX = -1, maxY = -1;  // inclusive, y from the top
    long sum = 0;                                    // of all values
    bool empty() const { return minX < 0; }
    int width() const { return empty() ? 0 : maxX - minX + 1; }
    int height() const { return empty() ? 0 : maxY - minY + 1; }
};

// stride: bytes a pixel; channel: the byte read.
inline Ink inkOf(const uint8_t* px, int w, int h, int stride = 1, int channel = 0, int threshold = 40) {
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int v = px[(size_t(y) * size_t(w) + size_t(x)) * size_t(stride) + size_t(channel)];
            ink.sum += v;
            if (v <= threshold) continue;
            if (ink.empty()) {
                ink.minX = ink.maxX = x;
                ink.minY = ink.maxY = y;
            }
            if (x < ink.minX) ink.minX = x;
            if (x > ink.maxX) ink.maxX = x;
            if (y < ink.minY) ink.minY = y;
            if (y > ink.maxY) ink.maxY = y;
        }
    return ink;
}

}  // namespace kvtest
