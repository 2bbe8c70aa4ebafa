#pragma once
// TextLayout: plain text or markup laid out with HarfBuzz over the faces of
// a FontLibrary and drawn with FreeType into 8-bit coverage or premultiplied
// RGBA. It serves the text renderer service and the System's three text
// operations alike.
//
// Markup (text whose first character is '<') is read as XML: "b" and "i"
// switch to the bold or italic face of the family, "p" starts a paragraph,
// "br" breaks the line, "outline" strokes the glyphs (its "width" in percent
// of the font size, 3 by default: positive strokes only, negative fills and
// strokes), "center" centres the lines and "font" changes the "name",
// "color" and "size". White space in markup collapses to single spaces.
// Lines break greedily at spaces (inside a word that is longer than the
// line, at the glyph that does not fit); '\n' breaks a line. Sizes are in
// pixels.
#include <cstdint>
#include <memory>

#include "RefPtr"
#include "String"
#include "Vector"
#include "system/TextRenderer.h"

class FontLibrary;
class QuickXmlNode;
class SizedFont;
struct GlyphImage;

// The largest side of a text bitmap, in pixels.
const int maxTextPixels = 4096;
// The largest font size, in pixels: twice the tallest glyph a full-height
// line on a 4K screen needs. Rasterizing and stroking a glyph costs with
// its area, and one outlined glyph of 4096 pixels took seconds.
const int maxFontPixels = 1024;

struct TextStyle {
    int face = -1;
    float size = 16.0f;              // pixels
    float colour[4] = {1, 1, 1, 1};  // red, green, blue, alpha
    float strokeWidth = 0.0f;        // percent of the size; 0: no stroke
    float strokeColour[4] = {0, 0, 0, 1};
    bool centred = false;
};

// A drawn text: the placed glyphs of a layout over a bitmap of a given size.
class TextImage : public RenderedText {
public:
    struct Placed {
        std::shared_ptr<GlyphImage> fill;
        std::shared_ptr<GlyphImage> stroke;
        int x, y;           // pen position in the bitmap, y counted from the top
        uint8_t colour[4];  // premultiplied RGBA
        uint8_t strokeColour[4];
    };
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    bool coloured = false;  // markup set a colour
    Vector<Placed, 16> glyphs;

    int width() const override { return bitmapWidth; }
    int height() const override { return bitmapHeight; }
    // Coverage with every glyph white; warns when markup set a colour.
    void drawAlpha(uint8_t* dst) const override;
    void drawRGBA(uint8_t* dst) const override;
};

class TextLayout {
public:
    struct Options {
        int baseFace = -1;
        float size = 16.0f;             // pixels, the scale applied
        float scale = 1.0f;             // for "size" in markup
        uint32_t colour = 0xffffffffu;  // 0xAARRGGBB
        bool markup = true;             // read text beginning with '<' as markup
        // Trailing spaces of plain text count in the width.
        bool keepTrailingSpaces = true;
        float widthLimit = -1.0f;  // text width, pixels; negative: none
        // Text height, pixels; lines after the first that do not fit are
        // left out.
        float heightLimit = -1.0f;
    };

    explicit TextLayout(FontLibrary& fonts);
    ~TextLayout();

    // Reads and lays out the text; the measured size is then textWidth and
    // textHeight. False when there is no face to draw with.
    bool layout(const String& text, const Options& options);

    float textWidth = 0.0f;
    float textHeight = 0.0f;
    bool coloured = false;

    // Places the laid-out text in a bitmap of the given size, the text's
    // box (its top-left corner) at (left, top) pixels from the top-left.
    RefPtr<TextImage> place(int width, int height, float left, float top);

    // A stretch of text in one style, or a line break.
    struct Run {
        TextStyle style;
        String text;
        bool isBreak = false;
        SizedFont* font = nullptr;
    };
    // A shaped glyph (26.6 pixels), a space or a line break.
    struct Item {
        enum Kind : uint8_t { Glyph, Space, Break };
        uint32_t run = 0;
        uint32_t glyph = 0;
        int32_t advance = 0, xOffset = 0, yOffset = 0;
        Kind kind = Glyph;
    };
    struct Line {
        size_t begin = 0, end = 0;  // items
        int64_t width = 0;          // without trailing spaces (26.6)
        int32_t ascent = 0, height = 0;
        bool centred = false;
    };

private:
    void walk(const QuickXmlNode* node, const TextStyle& style);
    TextStyle styledFace(const TextStyle& style, bool bold);
    void addText(const char* text, size_t length, const TextStyle& style);
    void addBreak(const TextStyle& style);
    bool shape();
    void breakLines(float limit, bool keepTrailing);
    void closeLine(size_t begin, size_t end, bool keepTrailing);

    FontLibrary& fonts;
    Options options;
    Vector<Run, 8> runs;
    Vector<Item, 64> items;
    Vector<Line, 8> lines;
    bool producedText = false;
};

// Reads 0xAARRGGBB into (red, green, blue, alpha) fractions.
void colourFromArgb(uint32_t argb, float out[4]);
