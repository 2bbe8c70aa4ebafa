#pragma once
// Helpers of the HUD element tests: reading one element from a document
// text and applying matrices to points.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Mat4f"
#include "Vec2f"
#include "core/QuickXmlTreeVisitor.h"
#include "system/PNGEncoder.h"

namespace hudtest {

// A visitor standing on the first element of xml (single quotes read as
// double quotes); the document lives as long as the reader.
class ElementReader {
public:
    ElementReader(std::string xml, const char* element)
        : text(swapQuotes(xml)), visitor(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr, nullptr) {
        entered = visitor.enter(element);
    }
    ~ElementReader() {
        if (entered) visitor.leave();
    }
    static std::string swapQuotes(std::string s) {
        std::replace(s.begin(), s.end(), '\'', '"');
        return s;
    }

    std::string text;
    QuickXmlTreeVisitor visitor;
    bool entered = false;
};

// An RGBA image (rows from the top) as PNG bytes, through the one PNG
// writer.
inline std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba) {
    Vector<uint8_t> bytes;
    if (!encodePNG(width, height, rgba.data(), bytes)) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes.begin()), bytes.size());
}

// Decodes PNG bytes to RGBA rows from the top; false when they are not a PNG.
inline bool decodePng(const std::string& bytes, int& width, int& height, std::vector<uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    width = int(image.width);
    height = int(image.height);
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

// An RGBA image under construction: rectangles of one colour (0xRRGGBBAA).
struct Image {
    int width, height;
    std::vector<uint8_t> rgba;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    void fill(int x0, int y0, int w, int h, uint32_t colour) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                for (int c = 0; c < 4; ++c)
                    rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] = uint8_t(colour >> (24 - 8 * c));
    }
    std::string png() const { return encodePng(width, height, rgba); }
};

inline Vec2f apply(const Mat4f& m, float x, float y) {
    Vec4f r = m * Vec4f(x, y, 0.0f, 1.0f);
    return Vec2f(r.x, r.y);
}

// The leftmost and rightmost x of a text line's glyph vertices (x, y of
// the result); zero for a line without glyphs.
template <class Line>
Vec2f glyphSpan(const Line& line) {
    if (line.glyphVertices.empty()) return Vec2f(0.0f, 0.0f);
    Vec2f span(line.glyphVertices[0].x, line.glyphVertices[0].x);
    for (const auto& v : line.glyphVertices) {
        span.x = std::min(span.x, v.x);
        span.y = std::max(span.y, v.x);
    }
    return span;
}

#define EXPECT_VEC2_NEAR(actual, ex, ey, eps)  \
    do {                                       \
        Vec2f a_ = (actual);                   \
        EXPECT_NEAR(a_.x, (ex), (eps)) << "x"; \
        EXPECT_NEAR(a_.y, (ey), (eps)) << "y"; \
    } while (0)

}  // namespace hudtest
