/*
 * Maps a request's font name to a face, lays the text out with TextLayout and sizes the bitmap
 * around it. drawRichText adds margins, limits and alignment; drawLine draws one plain line at the
 * origin. Both cut each side with capSide.
 */
#include "platform/linux/FreeTypeTextRenderer.h"

#include <cmath>

#include "core/Log.h"

namespace {

const float margin = 2.0f;

// A bitmap side in 64 bits, cut to the largest side with a log line.
int capSide(int64_t side, const char* what) {
    if (side < 0) return 0;
    if (side > maxTextPixels) {
        logError("TextRendering: bitmap %s %lld cut to %d pixels", what, static_cast<long long>(side), maxTextPixels);
        return maxTextPixels;
    }
    return int(side);
}

// Any value other than 1 or 2 aligns like 0.
float alignShare(int a) { return a == 2 ? 1.0f : a == 1 ? 0.5f : 0.0f; }

}  // namespace

FreeTypeTextRenderer::FreeTypeTextRenderer(System* system) : fonts(system), layout(fonts) {}

FreeTypeTextRenderer::~FreeTypeTextRenderer() {}

void FreeTypeTextRenderer::loadFont(const String& path) { fonts.load(path); }

int FreeTypeTextRenderer::faceFor(const String& name) {
    // When the monospace file is missing, the name is looked up like any other and then falls back
    // to the default face.
    if (name == "monospace") {
        int f = fonts.monospaceFace();
        if (f >= 0) return f;
    }
    int f = fonts.find(name);
    return f >= 0 ? f : fonts.defaultFace();
}

RefPtr<RenderedText> FreeTypeTextRenderer::renderText(const String& text, const TextRequest& request) {
    return RefPtr<RenderedText>(drawRichText(text, request));
}

RefPtr<TextImage> FreeTypeTextRenderer::drawRichText(const String& text, const TextRequest& r) {
    TextLayout::Options o;
    o.baseFace = faceFor(r.fontName);
    o.size = float(r.size) * r.scale;
    o.scale = r.scale;
    o.colour = r.colour;
    // The limit leaves out both margins: maxWidth 100 leaves 96 for text, never below 0.
    if (r.maxWidth >= 0) o.widthLimit = std::max(0.0f, float(r.maxWidth) - 2 * margin);
    if (r.maxHeight >= 0) o.heightLimit = std::max(0.0f, float(r.maxHeight) - 2 * margin);
    if (!layout.layout(text, o)) return RefPtr<TextImage>();
    double boxWidth = double(layout.textWidth) + 2 * margin;
    double boxHeight = double(layout.textHeight) + 2 * margin;
    // A width limit without wrap keeps the whole maxWidth, which leaves room to align in.
    int64_t w = r.wrap || r.maxWidth < 0 ? int64_t(std::ceil(boxWidth)) : int64_t(r.maxWidth);
    int64_t h = r.maxHeight < 0 ? int64_t(std::ceil(boxHeight)) : int64_t(r.maxHeight);
    int width = capSide(w, "width");
    int height = capSide(h, "height");
    // Placement measured from the bottom-left corner, y up.
    double x0 = double(r.offsets[0]) + (double(width) - boxWidth) * alignShare(r.flags & 0xf);
    double y0 = double(r.offsets[1]) + (double(height) - boxHeight) * alignShare((r.flags >> 4) & 0xf);
    // Turns the bottom-up position into a distance from the top: height 40, text 20 high,
    // bottom-aligned with y0 0, gives top 18, which leaves the 2-pixel margin below.
    double top = double(height) - (y0 + margin + double(layout.textHeight));
    return layout.place(width, height, float(x0 + margin), float(top));
}

RefPtr<TextImage> FreeTypeTextRenderer::drawLine(const String& text, int face, float size, uint32_t colour,
                                                 int64_t maxWidth, int64_t maxHeight) {
    TextLayout::Options o;
    o.baseFace = face;
    o.size = size;
    o.colour = colour;
    o.markup = false;
    if (!layout.layout(text, o)) return RefPtr<TextImage>();
    // The sizes are truncated, not rounded up, and then clipped to the limits.
    int64_t w = int64_t(layout.textWidth), h = int64_t(layout.textHeight);
    if (maxWidth >= 0 && w > maxWidth) w = maxWidth;
    if (maxHeight >= 0 && h > maxHeight) h = maxHeight;
    return layout.place(capSide(w, "width"), capSide(h, "height"), 0.0f, 0.0f);
}

TextRenderer* createFreeTypeTextRenderer(System* system) { return new FreeTypeTextRenderer(system); }
