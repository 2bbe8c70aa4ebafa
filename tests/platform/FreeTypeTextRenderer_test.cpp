/*
 * Tests the FreeType text renderer through a LinuxSystem whose main fonts are loaded before each
 * test. Every render goes through the fixture's draw, which asks for an image and reads back both
 * its alpha coverage and its RGBA pixels, then measures where the ink lies. The assertions compare
 * those bounds and buffers across requests: margins, wrapping and height limits, alignment flags
 * and offsets, markup runs, colours, size caps, face lookup by name, and the messages logged when
 * fonts or faces are missing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TextTestSupport.h"
#include "platform/linux/FreeTypeTextRenderer.h"
#include "platform/linux/LinuxSystem.h"

using kvtest::Ink;
using kvtest::inkOf;

namespace {

// Result of one render; when renderText returns null it stays 0 by 0 with empty buffers, so a
// failed render reads as an empty image.
struct Drawn {
    int w = 0, h = 0;
    // alpha holds one byte per pixel and rgba four, both sized w * h.
    std::vector<uint8_t> alpha, rgba;
    Ink ink;  // of the coverage
};

class TextRendering : public ::testing::Test {
protected:
    LinuxSystem sys;
    FreeTypeTextRenderer* r = nullptr;
    void SetUp() override {
        // Fonts must be loaded before the renderer is fetched; the ASSERT ends the test early if
        // there is no renderer, so every test body can use r.
        kvtest::loadMainFonts(sys, KV_MAIN_PACKAGE);
        r = sys.textRenderer();
        ASSERT_NE(r, nullptr);
    }
    // A maxWidth or maxHeight of -1 leaves that side unlimited, which the margin test relies on;
    // flags 0 is left and bottom aligned.
    static TextRequest request(int size = 20, int maxWidth = -1, int maxHeight = -1, bool wrap = false, int flags = 0) {
        TextRequest q;
        q.fontName = "SourceSansPro-Regular";
        q.size = size;
        q.maxWidth = maxWidth;
        q.maxHeight = maxHeight;
        q.wrap = wrap;
        q.flags = flags;
        return q;
    }
    Drawn draw(const char* text, const TextRequest& q) {
        Drawn d;
        RefPtr<RenderedText> image = r->renderText(text, q);
        if (!image) return d;
        d.w = image->width();
        d.h = image->height();
        // Both buffers are prefilled with 0xEE, so any pixel the draw calls leave unwritten counts
        // as ink and breaks the margin and equality checks.
        d.alpha.assign(size_t(d.w) * size_t(d.h), 0xEE);
        d.rgba.assign(size_t(d.w) * size_t(d.h) * 4, 0xEE);
        image->drawAlpha(d.alpha.data());
        image->drawRGBA(d.rgba.data());
        // Ink bounds and sum come from the alpha coverage only, not from the RGBA image.
        d.ink = inkOf(d.alpha.data(), d.w, d.h);
        return d;
    }
    // The height of one line of the regular face at size 20.
    int lineHeight() { return draw("Hg", request()).h - 4; }
};

TEST_F(TextRendering, UnlimitedTextFitsItsBitmapWithTwoPixelMargins) {
    Drawn d = draw("Hello, world", request());
    ASSERT_FALSE(d.ink.empty());
    // Ink starting at 2 or later and ending at w - 3 or earlier leaves two untouched rows and
    // columns on every side.
    EXPECT_GE(d.ink.minX, 2);
    EXPECT_GE(d.ink.minY, 2);
    EXPECT_LE(d.ink.maxX, d.w - 3);
    EXPECT_LE(d.ink.maxY, d.h - 3);
    // The box is the text's advance and line height, not its ink.
    EXPECT_LE(d.w - 4 - d.ink.width(), 6);
    EXPECT_GE(d.h - 4, 20);
    EXPECT_LE(d.h - 4, 32);
    // Twice the size, about twice the bitmap.
    Drawn big = draw("Hello, world", request(40));
    EXPECT_NEAR(double(big.w - 4) / double(d.w - 4), 2.0, 0.1);
    // Scale multiplies the size.
    TextRequest scaled = request();
    scaled.scale = 2.0f;
    // Size 20 at scale 2 must give exactly the width of size 40 at scale 1.
    EXPECT_EQ(draw("Hello, world", scaled).w, big.w);
}

TEST_F(TextRendering, PlainTextKeepsTrailingSpacesAndTags) {
    Drawn word = draw("Word", request());
    Drawn spaced = draw("Word   ", request());
    // Three trailing spaces add more than 6 pixels of width but no ink.
    EXPECT_GT(spaced.w, word.w + 6);
    EXPECT_EQ(spaced.ink.width(), word.ink.width());
    // Markup drops them: a trailing space adds nothing there.
    EXPECT_EQ(draw("<t>Word   </t>", request()).w, word.w);
    // Not beginning with '<': the tags are text.
    Drawn markup = draw("<t><b>x</b></t>", request());
    // The leading space means the string does not start with '<', so every tag is drawn as glyphs
    // and the bitmap is over three times wider.
    Drawn plain = draw(" <t><b>x</b></t>", request());
    EXPECT_GT(plain.w, 3 * markup.w);
}

TEST_F(TextRendering, ShrinkFlagAndWrapWidth) {
    const int line = lineHeight();
    Drawn shortWord = draw("Hi", request(20, 200, -1, true));
    EXPECT_LT(shortWord.w, 200);
    // With wrap on, a short word shrinks the bitmap to its own width and one line.
    EXPECT_EQ(shortWord.h, line + 4);
    Drawn fixed = draw("Hi", request(20, 200, -1, false));
    // With wrap off, the bitmap takes the full maxWidth even for a short word.
    EXPECT_EQ(fixed.w, 200);
    const char* sentence = "The quick brown fox jumps over the lazy dog and keeps running far away";
    Drawn wrapped = draw(sentence, request(20, 200, -1, true));
    EXPECT_LE(wrapped.w, 200);
    // A width above 150 shows that the wrapped lines are filled close to the 200-pixel limit.
    EXPECT_GT(wrapped.w, 150);
    EXPECT_LE(wrapped.ink.maxX, 198);
    EXPECT_GE(wrapped.h, 3 * line + 4);
    // A word longer than the line is cut at a glyph.
    Drawn longWord = draw("Pneumonoultramicroscopicsilicovolcanoconiosis", request(20, 100, -1, true));
    EXPECT_LE(longWord.w, 100);
    EXPECT_LE(longWord.ink.maxX, 98);
    EXPECT_GE(longWord.h, 2 * line + 4);
    // A height limit leaves out the lines that do not fit.
    Drawn limited = draw(sentence, request(20, 200, line + 4, true));
    EXPECT_EQ(limited.h, line + 4);
    EXPECT_LE(limited.ink.maxY, line + 3);
    // A limit below one line still draws that line, centred in the bitmap
    // and cut at its edges, as a quad's automatic font size asks.
    Drawn squeezed = draw("Hi", request(20, -1, line - 4, false, 0x10));
    EXPECT_EQ(squeezed.h, line - 4);
    EXPECT_GT(squeezed.w, 10);
    EXPECT_FALSE(squeezed.ink.empty());
}

TEST_F(TextRendering, AlignmentPlacesTheTextInALargerBitmap) {
    Drawn natural = draw("Mid", request());
    const int tw = natural.w, th = natural.h;
    const struct {
        const char* name;
        int flags;
        double x, y;  // expected share of the free room left and above
    } cases[] = {
        {"left bottom", 0x00, 0.0, 1.0},  {"centre", 0x11, 0.5, 0.5},   {"right top", 0x22, 1.0, 0.0},
        {"right bottom", 0x02, 1.0, 1.0}, {"left top", 0x20, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d = draw("Mid", request(20, 200, 100, false, c.flags));
        ASSERT_EQ(d.w, 200);
        ASSERT_EQ(d.h, 100);
        // The expected shift is the share of the free room; centring 40-pixel-wide text in 200
        // moves its ink 80 pixels right, within 1.5.
        EXPECT_NEAR(d.ink.minX - natural.ink.minX, c.x * (200 - tw), 1.5);
        EXPECT_NEAR(d.ink.minY - natural.ink.minY, c.y * (100 - th), 1.5);
    }
    // Offsets move the text right and up.
    TextRequest moved = request(20, 200, 100, false, 0x20);
    moved.offsets[0] = 10;
    // A y offset of -7 shows up as ink 7 rows further down the bitmap, so this offset counts
    // opposite to the row index.
    moved.offsets[1] = -7;
    Drawn d = draw("Mid", moved);
    EXPECT_NEAR(d.ink.minX - natural.ink.minX, 10, 1);
    EXPECT_NEAR(d.ink.minY - natural.ink.minY, 7, 1);
}

TEST_F(TextRendering, MarkupRuns) {
    const int line = lineHeight();
    Drawn regular = draw("<t>Sample</t>", request());
    EXPECT_EQ(regular.h, line + 4);
    struct Case {
        const char* name;
        const char* text;
        int lines;
    };
    const Case cases[] = {
        {"p first adds no break", "<t><p>Sample</p></t>", 1},
        {"p after text breaks", "<t>One<p>Two</p></t>", 2},
        {"br always breaks", "<t><br/>Sample</t>", 2},
        {"white space collapses", "<t>Sample\n\n\t   text</t>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A tolerance of 1 pixel allows for rounding of the line height.
        EXPECT_NEAR(draw(c.text, request()).h, c.lines * line + 4, 1);
    }
    // Spaces next to elements stay; a text that is only a space goes.
    Drawn joined = draw("<t>a<b>b</b>c</t>", request());
    EXPECT_GT(draw("<t>a <b>b</b> c</t>", request()).w, joined.w + 6);
    // The lone space between </b> and <i> is a text node holding only a space, so it is dropped
    // and the width equals the joined one.
    EXPECT_EQ(draw("<t>a<b>b</b> <i></i>c</t>", request()).w, joined.w);
    Drawn bold = draw("<t><b>Sample</b></t>", request());
    Drawn italic = draw("<t><i>Sample</i></t>", request());
    // Bold must carry over 10% more total coverage than regular.
    EXPECT_GT(bold.ink.sum, regular.ink.sum * 11 / 10);
    EXPECT_NE(italic.alpha, regular.alpha);
    // Without a bold italic face, the PostScript name's stem with "-Bold"
    // gives the bold face; the monospace face has neither, which is logged.
    EXPECT_EQ(draw("<t><i><b>Sample</b></i></t>", request()).alpha, bold.alpha);
    {
        kvtest::StderrCapture cap;
        TextRequest mono = request();
        mono.fontName = "monospace";
        // The monospace face has no bold variant, so bold draws pixel for pixel like regular.
        EXPECT_EQ(draw("<t><b>Sample</b></t>", mono).alpha, draw("<t>Sample</t>", mono).alpha);
        EXPECT_NE(cap.text().find("TextRendering: failed to create bold variant of DejaVu Sans Mono"),
                  std::string::npos)
            << cap.text();
    }
    Drawn sized = draw("<t><font size=\"40\">Sample</font></t>", request());
    EXPECT_NEAR(double(sized.w - 4) / double(regular.w - 4), 2.0, 0.1);
    TextRequest scaled = request();
    scaled.scale = 0.5f;
    // Scale applies to markup sizes too: 40 at scale 0.5 gives the width of regular size 20.
    EXPECT_EQ(draw("<t><font size=\"40\">Sample</font></t>", scaled).w, regular.w);
    // Font names: the family in the current style, an unknown name ignored.
    EXPECT_EQ(draw("<t><font name=\"Source Sans Pro\"><b>Sample</b></font></t>", request()).alpha, bold.alpha);
    EXPECT_EQ(draw("<t><font name=\"No Such Face\">Sample</font></t>", request()).alpha, regular.alpha);
    // A centred short line under a long one.
    Drawn centred = draw("<t><center>Long line of text<br/>x</center></t>", request());
    Drawn left = draw("<t>Long line of text<br/>x</t>", request());
    // The second line's band starts at row line + 2, past the top margin and one line, and is one
    // line tall.
    Ink lastLine = inkOf(centred.alpha.data() + size_t(line + 2) * size_t(centred.w), centred.w, line);
    Ink lastLeft = inkOf(left.alpha.data() + size_t(line + 2) * size_t(left.w), left.w, line);
    // minX + maxX equal to the width means the ink sits centred.
    EXPECT_NEAR(lastLine.minX + lastLine.maxX, centred.w, 3);
    EXPECT_LT(lastLeft.minX, 5);
}

TEST_F(TextRendering, ColoursArePremultipliedAndWhiteInAlphaImages) {
    TextRequest q = request(30);
    // The top byte 0x80 is the alpha the test expects (128); the next byte lands in the red
    // channel, as the checks on p[0] and p[3] show.
    q.colour = 0x80FF0000;
    Drawn d = draw("Red", q);
    int maxA = 0;
    bool premultiplied = true;
    for (size_t i = 0; i < d.rgba.size(); i += 4) {
        const uint8_t* p = &d.rgba[i];
        maxA = std::max(maxA, int(p[3]));
        // Premultiplied: red never exceeds alpha by more than 1, and green and blue stay zero.
        premultiplied = premultiplied && p[0] <= p[3] + 1 && p[1] == 0 && p[2] == 0;
    }
    EXPECT_TRUE(premultiplied);
    EXPECT_NEAR(maxA, 128, 2);
    // Markup colours: the alpha image is white coverage, with a warning.
    kvtest::StderrCapture cap;
    Drawn green = draw("<t><font color=\"#00FF00\">Red</font></t>", q);
    EXPECT_NE(cap.text().find("WARNING: monochrome text shader with colored text!"), std::string::npos);
    // The alpha image ignores the markup colour and matches an uncoloured render of the same text.
    EXPECT_EQ(green.alpha, draw("Red", request(30)).alpha);
    // inkOf with a stride of 4 and a channel index reads one colour channel; the markup green
    // replaces the request's red.
    Ink greenInk = inkOf(green.rgba.data(), green.w, green.h, 4, 1);
    Ink redInk = inkOf(green.rgba.data(), green.w, green.h, 4, 0);
    EXPECT_FALSE(greenInk.empty());
    EXPECT_TRUE(redInk.empty());
    // An outline strokes in its colour, wider than the fill.
    Drawn outlined = draw("<t><outline color=\"#FF0000FF\" width=\"8\">O</outline></t>", request(40));
    Drawn filled = draw("<t>O</t>", request(40));
    Ink blue = inkOf(outlined.rgba.data(), outlined.w, outlined.h, 4, 2);
    EXPECT_GT(blue.width(), filled.ink.width());
    // The test expects this eight-digit outline colour to land in the blue channel, with the red
    // channel empty.
    EXPECT_TRUE(inkOf(outlined.rgba.data(), outlined.w, outlined.h, 4, 0).empty());
}

TEST_F(TextRendering, HugeSizesAreCutAndLogged) {
    kvtest::StderrCapture cap;
    // A size of 100000 is cut to 1024 pixels, and the bitmap stays within 4096 on each side.
    Drawn d = draw("<t><font size=\"100000\">W</font></t>", request());
    EXPECT_LE(d.w, 4096);
    EXPECT_LE(d.h, 4096);
    EXPECT_NE(cap.text().find("font size 100000.0 cut to 1024 pixels"), std::string::npos) << cap.text();
    // An outlined glyph asked far above the largest size is drawn at it.
    Drawn outlined =
        draw("<t><outline color=\"#FF0000FF\" width=\"8\"><font size=\"5000\">W</font></outline></t>", request());
    EXPECT_FALSE(outlined.ink.empty());
    Drawn wide = draw("x", request(20, 100000, -1, false));
    // Without wrap, a huge maxWidth is clamped to a 4096-pixel bitmap.
    EXPECT_EQ(wide.w, 4096);
}

TEST_F(TextRendering, FacesByNameAndMonospace) {
    FontLibrary& fonts = r->fontLibrary();
    int bold = fonts.find("SourceSansPro-Bold");
    ASSERT_GE(bold, 0);
    EXPECT_EQ(fonts.face(bold).postScriptName, "SourceSansPro-Bold");
    // A file name with its .otf suffix finds the same face as the PostScript name.
    EXPECT_EQ(fonts.find("SourceSansPro-It.otf"), fonts.find("SourceSansPro-It"));
    int family = fonts.find("Source Sans Pro");
    ASSERT_GE(family, 0);
    // A family name resolves to its face that is neither bold nor italic.
    EXPECT_FALSE(fonts.face(family).bold || fonts.face(family).italic);
    EXPECT_EQ(fonts.find("Nonexistent"), -1);
    // Unknown names draw with the default face.
    TextRequest unknown = request();
    unknown.fontName = "Nonexistent";
    EXPECT_EQ(draw("Same", unknown).alpha, draw("Same", request()).alpha);
    // Monospace: equal advances.
    TextRequest mono = request();
    mono.fontName = "monospace";
    EXPECT_EQ(draw("iiii", mono).w, draw("MMMM", mono).w);
    // Equal widths for narrow and wide glyphs hold only for monospace, not for the proportional
    // face.
    EXPECT_NE(draw("iiii", request()).w, draw("MMMM", request()).w);
    EXPECT_EQ(draw("<t><font name=\"monospace\">iiii</font></t>", request()).alpha, draw("<t>iiii</t>", mono).alpha);
}

TEST_F(TextRendering, FontFilesThatAreMissingOrNoFontsAreLogged) {
    kvtest::StderrCapture cap;
    r->loadFont("common:res/nothing.otf");
    // A missing file and a file that is not a font log different messages.
    r->loadFont("common:res/build.prop");
    std::string log = cap.text();
    EXPECT_NE(log.find("Failed to find font \"common:res/nothing.otf\""), std::string::npos);
    EXPECT_NE(log.find("Failed to load font"), std::string::npos);
}

TEST_F(TextRendering, DrawTextIsCappedAt512By64) {
    uint8_t* bitmap = nullptr;
    int w = 0, h = 0;
    // The caller owns the returned bitmap and frees it with delete[]; 200 W characters are clamped
    // to 512 pixels wide.
    sys.drawText(std::string(200, 'W').c_str(), 20, &bitmap, &w, &h);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(w, 512);
    EXPECT_LT(h, 64);
    EXPECT_FALSE(inkOf(bitmap, w, h).empty());
    delete[] bitmap;
    // At size 200 the height is clamped to 64.
    sys.drawText("Tall", 200, &bitmap, &w, &h);
    EXPECT_EQ(h, 64);
    EXPECT_LT(w, 512);
    delete[] bitmap;
}

TEST_F(TextRendering, DrawStringToTextureWithAnUnknownFontDrawsNothing) {
    // The -5 sentinels show that the outputs stay untouched when the font is unknown.
    int w = -5, h = -5;
    kvtest::StderrCapture cap;
    sys.drawStringToTexture("text", "Nonexistent", 20, 0xffffffffu, 0, 0, 100, 100, &w, &h);
    EXPECT_NE(cap.text().find("drawStringToTexture cannot find font \"Nonexistent\""), std::string::npos);
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -5);
}

TEST(TextRenderingWithoutFonts, NoFaceGivesNoImage) {
    LinuxSystem sys;
    kvtest::StderrCapture cap;
    TextRequest q;
    q.fontName = "Anything";
    // With no fonts loaded a renderer still exists but gives no image; the log names the default
    // regular face it tried to load.
    EXPECT_FALSE(sys.textRenderer()->renderText("text", q));
    EXPECT_NE(cap.text().find("Failed to find font \"common:res/SourceSansPro-Regular.otf\""), std::string::npos);
}

}  // namespace
