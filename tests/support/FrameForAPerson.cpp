/*
 * Saves a GL read-back frame as a PNG for a person to look at. It checks the buffer size, flips
 * the rows to top-down, encodes them, and writes the file to the build-time frames folder under
 * the frame's name and KV_GL_VARIANT. Each failure adds a non-fatal test failure and returns "".
 */
#include "FrameForAPerson.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Vector"
#include "system/PNGEncoder.h"

namespace kvtest {

std::string framesForAPersonDir() {
    std::string dir = KV_TEST_FRAMES_DIR;
    // The mkdir result is ignored: a folder that already exists is the usual case, and a real
    // failure shows when the file cannot be written.
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string saveFrameForAPerson(const std::string& name, int width, int height, const std::vector<uint8_t>& bottomUp) {
    const size_t row = size_t(width) * 4;
    // A larger buffer is accepted, and only its first height rows are used.
    if (width <= 0 || height <= 0 || bottomUp.size() < row * size_t(height)) {
        ADD_FAILURE() << "frame " << name << ": " << bottomUp.size() << " bytes for " << width << " x " << height;
        return std::string();
    }
    std::vector<uint8_t> topDown(row * size_t(height));
    // Output row y takes source row height-1-y: with height 16, output row 0 copies source bytes
    // [15*row, 16*row).
    for (int y = 0; y < height; ++y)
        std::copy(bottomUp.begin() + long(size_t(height - 1 - y) * row),
                  bottomUp.begin() + long(size_t(height - y) * row), topDown.begin() + long(size_t(y) * row));
    Vector<uint8_t> png;
    if (!encodePNG(width, height, topDown.data(), png)) {
        ADD_FAILURE() << "frame " << name << " could not be encoded";
        return std::string();
    }
    const char* variant = std::getenv("KV_GL_VARIANT");
    // A frame "sky" under KV_GL_VARIANT=core32 becomes "<dir>/sky_core32.png"; an unset or empty
    // variant gives "sky_default.png".
    std::string path = framesForAPersonDir() + "/" + name + "_" + (variant && *variant ? variant : "default") + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.begin()), std::streamsize(png.size()));
    if (!out) {
        ADD_FAILURE() << "frame " << name << " could not be written to " << path;
        return std::string();
    }
    std::printf("frame for a person: %s\n", path.c_str());
    return path;
}

}  // namespace kvtest
