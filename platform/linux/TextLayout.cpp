/*
 * Lays out and rasterizes styled text. layout() turns plain text, or a small XML markup (b, i, p,
 * br, outline, center, font), into runs of one style each. It shapes each run with HarfBuzz into
 * glyph, space and break items measured in 26.6 fixed point, wraps them into lines at a width
 * limit, drops lines past a height limit and records the text's size. place() positions each glyph
 * on a bitmap of a given size, taking filled and/or stroked glyph images from the sized fonts, and
 * TextImage composites them into an alpha-only or premultiplied RGBA buffer. runs, items and lines
 * are rebuilt by each layout() and read by place(), so place() follows a layout().
 */
#include "platform/linux/TextLayout.h"

#include <hb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/Log.h"
#include "core/ParseColor.h"
#include "core/QuickXmlDocument.h"
#include "platform/linux/FontLibrary.h"

namespace {

// Compared by length and bytes, because the node gives its name as a pointer and a length.
bool isName(const QuickXmlNode* n, const char* name) {
    return n->nameLength == std::strlen(name) && std::memcmp(n->name, name, n->nameLength) == 0;
}

// The first attribute of that name, or an empty String; callers cannot tell an empty value from a
// missing one.
String attribute(const QuickXmlNode* n, const char* name) {
    size_t len = std::strlen(name);
    for (const QuickXmlAttribute& a : n->attributes)
        if (a.nameLength == len && std::memcmp(a.name, name, len) == 0) return String(a.value, 0, a.valueLength);
    return String();
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// (alpha, red, green, blue) as parsed into (red, green, blue, alpha).
void colourFromText(const String& text, float out[4]) {
    Vec4f c = parseColor(text.c_str(), int(text.length()));
    out[0] = c.y;
    out[1] = c.z;
    out[2] = c.w;
    out[3] = c.x;
}

uint8_t toByte(float v) {
    // The negated test also sends NaN to 0. Rounded, e.g. 0.5 gives 128.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return uint8_t(v * 255.0f + 0.5f);
}

// Pixels to 26.6 with the size cap; a cut is logged.
int32_t sizeTo26(float pixels) {
    // Sizes under one pixel, and NaN, become one pixel (64). E.g. 12.3 px gives lround(787.2) =
    // 787.
    if (!(pixels >= 1.0f)) return 64;
    if (pixels > float(maxFontPixels)) {
        logError("TextRendering: font size %.1f cut to %d pixels", double(pixels), maxFontPixels);
        return maxFontPixels * 64;
    }
    return int32_t(std::lround(pixels * 64.0f));
}

// Coverage composited over dst with "source over".
inline uint8_t over(uint8_t src, uint8_t dst, uint8_t srcAlpha) {
    // src is already premultiplied by srcAlpha, so only dst is scaled, by (255 - srcAlpha)/255
    // with rounding. E.g. src 128 over dst 200 at alpha 128: 128 + 25527/255 = 228.
    return uint8_t(src + (dst * (255 - srcAlpha) + 127) / 255);
}

template <class Blend>
void blit(const GlyphImage& g, int penX, int penY, int width, int height, Blend blend) {
    // The glyph's top row sits g.top above the pen's baseline and its first column g.left right of
    // the pen. Rows outside the bitmap are skipped, and zero coverage never reaches blend.
    int x0 = penX + g.left, y0 = penY - g.top;
    for (int y = 0; y < g.rows; ++y) {
        int ty = y0 + y;
        if (ty < 0 || ty >= height) continue;
        const uint8_t* row = &g.coverage[size_t(y) * size_t(g.width)];
        int xs = x0 < 0 ? -x0 : 0;
        // Columns are clipped to the bitmap: x0 = -3, glyph width 10 and bitmap width 5 give x =
        // 3..7, i.e. bitmap columns 0..4.
        int xe = x0 + g.width > width ? width - x0 : g.width;
        for (int x = xs; x < xe; ++x)
            if (row[x]) blend(size_t(ty) * size_t(width) + size_t(x0 + x), row[x]);
    }
}

}  // namespace

void colourFromArgb(uint32_t argb, float out[4]) {
    // 0xAARRGGBB to RGBA in 0..1, e.g. 0x80FF0000 gives (1, 0, 0, 0.502).
    out[0] = float((argb >> 16) & 0xff) / 255.0f;
    out[1] = float((argb >> 8) & 0xff) / 255.0f;
    out[2] = float(argb & 0xff) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

void TextImage::drawAlpha(uint8_t* dst) const {
    // The alpha bitmap carries no colour, so markup colours are lost here; drawing still goes on.
    if (coloured) logError("WARNING: monochrome text shader with colored text!");
    std::memset(dst, 0, size_t(bitmapWidth) * size_t(bitmapHeight));
    // Coverage is both value and alpha, so overlaps give c + dst*(255-c)/255 and never pass 255;
    // each glyph's fill is drawn before its stroke.
    auto white = [dst](size_t at, uint8_t c) { dst[at] = over(c, dst[at], c); };
    for (const Placed& p : glyphs) {
        if (p.fill) blit(*p.fill, p.x, p.y, bitmapWidth, bitmapHeight, white);
        if (p.stroke) blit(*p.stroke, p.x, p.y, bitmapWidth, bitmapHeight, white);
    }
}

void TextImage::drawRGBA(uint8_t* dst) const {
    std::memset(dst, 0, size_t(bitmapWidth) * size_t(bitmapHeight) * 4);
    for (const Placed& p : glyphs) {
        for (int pass = 0; pass < 2; ++pass) {
            const GlyphImage* g = pass == 0 ? p.fill.get() : p.stroke.get();
            if (!g) continue;
            const uint8_t* c = pass == 0 ? p.colour : p.strokeColour;
            // Pass 0 draws the fill, pass 1 the stroke over it. Each colour is scaled by coverage,
            // e.g. (255,0,0,255) at coverage 128 gives (128,0,0,128), then composited over the
            // pixel.
            blit(*g, p.x, p.y, bitmapWidth, bitmapHeight, [dst, c](size_t at, uint8_t cov) {
                uint8_t* px = dst + at * 4;
                uint8_t a = uint8_t((c[3] * cov + 127) / 255);
                for (int k = 0; k < 4; ++k) px[k] = over(uint8_t((c[k] * cov + 127) / 255), px[k], a);
            });
        }
    }
}

TextLayout::TextLayout(FontLibrary& f) : fonts(f) {}

TextLayout::~TextLayout() {}

void TextLayout::addText(const char* text, size_t length, const TextStyle& style) {
    size_t start = 0;
    // One text run per newline-free segment, with a break run between segments; i == length closes
    // the last segment. Empty segments add no run, so "a\n\nb" gives a, break, break, b, and a
    // trailing newline adds only a break.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '\n') continue;
        if (i > start) {
            Run r;
            r.style = style;
            r.text = String(text, start, i - start);
            runs.push_back(r);
            // producedText lets a later <p> break only after content exists.
            producedText = true;
        }
        if (i < length) addBreak(style);
        start = i + 1;
    }
}

void TextLayout::addBreak(const TextStyle& style) {
    Run r;
    r.style = style;
    r.isBreak = true;
    runs.push_back(r);
    producedText = true;
}

TextStyle TextLayout::styledFace(const TextStyle& style, bool bold) {
    TextStyle out = style;
    const FontFace& from = fonts.face(style.face);
    // One flag is forced on and the other is kept from the current face, so <b> inside <i> asks
    // for bold italic.
    int f = fonts.styled(style.face, bold ? true : from.bold, bold ? from.italic : true);
    if (f < 0) {
        // The face named by the PostScript name's stem and the style word.
        const char* ps = from.postScriptName.c_str();
        // Fallback: the PostScript name up to its last dash plus "-Bold" or "-It", e.g.
        // Sans-Regular gives Sans-Bold; without a dash the whole name is used.
        const char* dash = std::strrchr(ps, '-');
        String name = dash ? String(ps, 0, size_t(dash - ps)) : from.postScriptName;
        f = fonts.find(name + (bold ? "-Bold" : "-It"));
    }
    if (f < 0) {
        logError(bold ? "TextRendering: failed to create bold variant of %s"
                      : "TextRendering: failed to create italic variant of %s",
                 from.displayName.c_str());
        // The style is returned unchanged, so the text still draws in the current face.
        return out;
    }
    out.face = f;
    return out;
}

void TextLayout::walk(const QuickXmlNode* node, const TextStyle& inherited) {
    const QuickXmlList<QuickXmlNode*>& children = node->children;
    for (size_t c = 0; c < children.size(); ++c) {
        const QuickXmlNode* child = children[c];
        if (!child->hasName()) {
            // The reader may split one text into several nodes (white space
            // apart): they are read as one.
            String collapsed;
            // Consecutive unnamed children are read as text nodes; one that does not hold exactly
            // one attribute is skipped. A run of white space of any kind collapses to one space,
            // across node boundaries too. The inner loop stops on the next named child, so --c
            // lets the outer ++c reach it.
            bool lastWhite = false;
            for (; c < children.size() && !children[c]->hasName(); ++c) {
                if (children[c]->attributes.size() != 1) continue;
                const QuickXmlAttribute& t = children[c]->attributes[0];
                for (size_t i = 0; i < t.valueLength; ++i) {
                    bool white = isWhite(t.value[i]);
                    if (white && lastWhite) continue;
                    collapsed += white ? ' ' : t.value[i];
                    lastWhite = white;
                }
            }
            --c;
            // Text made only of white space between tags, such as a newline and indent, is
            // dropped.
            if (collapsed == " ") continue;
            addText(collapsed.c_str(), collapsed.length(), inherited);
            continue;
        }
        // A copy of the inherited style, so changes reach only this element's subtree.
        TextStyle style = inherited;
        if (isName(child, "b")) {
            style = styledFace(style, true);
        } else if (isName(child, "i")) {
            style = styledFace(style, false);
        } else if (isName(child, "p")) {
            // A leading <p> adds no empty line; <br> always breaks.
            if (producedText) addBreak(style);
        } else if (isName(child, "br")) {
            addBreak(style);
        } else if (isName(child, "outline")) {
            String width = attribute(child, "width");
            // The width is a percentage of the font size (see place()); text that does not parse
            // reads as 0, which place() draws as no stroke. The colour defaults to opaque black.
            style.strokeWidth = width.isEmpty() ? 3.0f : std::strtof(width.c_str(), nullptr);
            String colour = attribute(child, "color");
            if (colour.isEmpty()) {
                style.strokeColour[0] = style.strokeColour[1] = style.strokeColour[2] = 0.0f;
                style.strokeColour[3] = 1.0f;
            } else {
                colourFromText(colour, style.strokeColour);
            }
            // Marks the text as coloured, which the image takes over and drawAlpha warns about.
            coloured = true;
        } else if (isName(child, "center")) {
            style.centred = true;
        } else if (isName(child, "font")) {
            String colour = attribute(child, "color");
            if (!colour.isEmpty()) {
                colourFromText(colour, style.colour);
                coloured = true;
            }
            String name = attribute(child, "name");
            if (!name.isEmpty()) {
                const FontFace& from = fonts.face(style.face);
                int f = -1;
                // A face of the named family with the current bold and italic comes first; then
                // "monospace" maps to the library's monospace face, else a lookup by name. An
                // unknown name keeps the face.
                for (int i = 0; i < fonts.faceCount() && f < 0; ++i) {
                    const FontFace& c = fonts.face(i);
                    if (c.familyName == name && c.bold == from.bold && c.italic == from.italic) f = i;
                }
                if (f < 0) f = name == "monospace" ? fonts.monospaceFace() : fonts.find(name);
                if (f >= 0) style.face = f;
            }
            String size = attribute(child, "size");
            // Sizes from markup are multiplied by options.scale; the base size o.size is used as
            // given.
            if (!size.isEmpty()) style.size = std::strtof(size.c_str(), nullptr) * options.scale;
        }
        walk(child, style);
    }
}

bool TextLayout::shape() {
    hb_buffer_t* buffer = hb_buffer_create();
    bool ok = true;
    // One HarfBuzz buffer serves all runs. Every run, breaks included, gets a sized font, because
    // closeLine reads a break's metrics; a missing font stops shaping and fails the layout.
    for (size_t r = 0; r < runs.size(); ++r) {
        Run& run = runs[r];
        run.font = fonts.sized(run.style.face, sizeTo26(run.style.size));
        if (!run.font) {
            ok = false;
            break;
        }
        if (run.isBreak) {
            Item it;
            it.run = uint32_t(r);
            it.kind = Item::Break;
            items.push_back(it);
            continue;
        }
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, run.text.c_str(), int(run.text.length()), 0, int(run.text.length()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(run.font->hbFont, buffer, nullptr, 0);
        unsigned int n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (unsigned int i = 0; i < n; ++i) {
            Item it;
            it.run = uint32_t(r);
            it.glyph = info[i].codepoint;
            it.advance = pos[i].x_advance;
            it.xOffset = pos[i].x_offset;
            it.yOffset = pos[i].y_offset;
            // Spaces are found from the first byte of the glyph's cluster: only ' ' and '\t'
            // become wrap points, and a cluster past the text counts as a glyph.
            char c = info[i].cluster < run.text.length() ? run.text.c_str()[info[i].cluster] : 0;
            it.kind = c == ' ' || c == '\t' ? Item::Space : Item::Glyph;
            items.push_back(it);
        }
    }
    hb_buffer_destroy(buffer);
    return ok;
}

void TextLayout::closeLine(size_t begin, size_t end, bool keepTrailing) {
    Line line;
    line.begin = begin;
    line.end = end;
    int64_t width = 0, inked = 0;
    for (size_t i = begin; i < end; ++i) {
        const Item& it = items[i];
        if (it.kind == Item::Break) continue;
        width += it.advance;
        // width sums every advance; inked stops at the last non-space item. E.g. glyph 640, space
        // 256, space 256 gives width 1152 and inked 640, so trailing spaces count only with
        // keepTrailing.
        if (it.kind != Item::Space) inked = width;
    }
    line.width = keepTrailing ? width : inked;
    // The line's height and baseline: the tallest face on it, or the face
    // of the break that ends an empty line.
    size_t last = end < items.size() ? end : items.size();
    bool any = false;
    for (size_t i = begin; i < last; ++i) {
        const Run& run = runs[items[i].run];
        int32_t h = run.font->height;
        // The line height is the larger of the face's height and ascender minus descender, over
        // every item on the line; centring follows the first item.
        if (run.font->ascender - run.font->descender > h) h = run.font->ascender - run.font->descender;
        if (run.font->ascender > line.ascent) line.ascent = run.font->ascender;
        if (h > line.height) line.height = h;
        if (!any) line.centred = run.style.centred;
        any = true;
    }
    // An empty line (a break right after a break or at the start) takes its metrics from the break
    // that ends it, so blank lines keep their style's height.
    if (!any && end < items.size()) {
        const Run& run = runs[items[end].run];
        line.ascent = run.font->ascender;
        line.height = run.font->height;
        line.centred = run.style.centred;
    }
    lines.push_back(line);
}

void TextLayout::breakLines(float limit, bool keepTrailing) {
    // A negative limit means no wrapping; otherwise it is floored into 26.6, e.g. 100.5 px gives
    // 6432.
    int64_t limit26 = limit < 0.0f ? -1 : int64_t(std::floor(double(limit) * 64.0));
    size_t start = 0, lastBreak = 0;
    int64_t x = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        if (it.kind == Item::Break) {
            closeLine(start, i, false);
            start = lastBreak = i + 1;
            x = 0;
            continue;
        }
        if (it.kind == Item::Space) {
            x += it.advance;
            lastBreak = i + 1;
            continue;
        }
        // An item that would cross the limit closes the line at the last space since start, else
        // just before itself, so a word longer than the line breaks between glyphs. i > start
        // keeps at least one item per line. The items between cut and i move to the new line and x
        // is rebuilt from them. E.g. limit 1000 and advances of 300 for "ab cd": at c, 900 + 300 >
        // 1000, so the line is "ab " (width 600) and x becomes 300.
        if (limit26 >= 0 && i > start && x + it.advance > limit26) {
            size_t cut = lastBreak > start ? lastBreak : i;
            closeLine(start, cut, false);
            start = lastBreak = cut;
            x = 0;
            for (size_t k = cut; k < i; ++k) x += items[k].advance;
        }
        x += it.advance;
    }
    // Only the last line follows keepTrailing; if items end with a break, no empty last line is
    // added.
    if (start < items.size()) closeLine(start, items.size(), keepTrailing);
}

bool TextLayout::layout(const String& text, const Options& o) {
    // All state from the previous call is reset, so one object can lay out text again and again.
    options = o;
    runs.clear();
    items.clear();
    lines.clear();
    producedText = false;
    coloured = false;
    textWidth = textHeight = 0.0f;
    if (o.baseFace < 0) return false;
    fonts.trimSizes();
    TextStyle base;
    base.face = o.baseFace;
    base.size = o.size;
    colourFromArgb(o.colour, base.colour);
    bool plain = true;
    // Markup is parsed only when enabled and the text starts with '<'; only the root's first
    // element is walked.
    if (o.markup && !text.isEmpty() && text.c_str()[0] == '<') {
        plain = false;
        QuickXmlDocument doc(reinterpret_cast<const uint8_t*>(text.c_str()), text.length(), QuickXmlDocument::Xml,
                             QuickXmlDocument::KeepText);
        const QuickXmlNode* root = doc.root();
        for (const QuickXmlNode* child : root->children) {
            if (child->hasName()) {
                walk(child, base);
                break;
            }
        }
    } else {
        addText(text.c_str(), text.length(), base);
    }
    // lines stays empty here, so a later place() gives an image with no glyphs.
    if (!shape()) {
        logError("TextRendering: no font to draw \"%s\" with", text.c_str());
        runs.clear();
        items.clear();
        return false;
    }
    // Trailing spaces are kept only for plain text.
    breakLines(o.widthLimit, plain && o.keepTrailingSpaces);
    int64_t width = 0, height = 0;
    int64_t heightLimit = o.heightLimit < 0.0f ? -1 : int64_t(std::floor(double(o.heightLimit) * 64.0));
    for (size_t i = 0; i < lines.size(); ++i) {
        // The first line stays even when it is taller than the limit: a
        // quad's automatic font size (0.7 of its height) gives lines taller
        // than the height less the margins for faces with tall ascenders,
        // and such text would otherwise draw nothing at all.
        if (i > 0 && heightLimit >= 0 && height + lines[i].height > heightLimit) {
            // Lines past the limit are removed, so place() never draws them and textHeight counts
            // only kept lines. E.g. a 40 px limit (2560) with lines of 1152 keeps two lines
            // (2304).
            lines.resize(i);
            break;
        }
        if (lines[i].width > width) width = lines[i].width;
        height += lines[i].height;
    }
    textWidth = float(double(width) / 64.0);
    textHeight = float(double(height) / 64.0);
    return true;
}

RefPtr<TextImage> TextLayout::place(int width, int height, float left, float top) {
    RefPtr<TextImage> image(new TextImage());
    image->bitmapWidth = width;
    image->bitmapHeight = height;
    image->coloured = coloured;
    double lineTop = double(top);
    for (const Line& line : lines) {
        double penX = double(left);
        // Centred lines move by half the gap to the widest line, e.g. textWidth 200 and a 120 px
        // line give 40.
        if (line.centred) penX += (double(textWidth) - double(line.width) / 64.0) / 2.0;
        double baseline = lineTop + double(line.ascent) / 64.0;
        // Glyphs far outside the bitmap are not placed (their positions need
        // not even fit an int).
        const double reach = double(maxTextPixels);
        bool lineVisible = baseline > -reach && baseline < double(height) + reach;
        // A line whose baseline lies more than maxTextPixels outside the bitmap places nothing,
        // but lineTop still advances past it.
        for (size_t i = line.begin; i < line.end && lineVisible; ++i) {
            const Item& it = items[i];
            // Past the right reach nothing more can show; glyphs far to the left are skipped, but
            // the pen still advances over them.
            if (penX > double(width) + reach) break;
            if (it.kind == Item::Glyph && penX > -2.0 * reach) {
                const Run& run = runs[it.run];
                TextImage::Placed p;
                p.x = int(std::lround(penX + double(it.xOffset) / 64.0));
                // yOffset points up and bitmap rows go down, hence the subtraction.
                p.y = int(std::lround(baseline - double(it.yOffset) / 64.0));
                const TextStyle& s = run.style;
                // strokeWidth 0 gives fill only, a positive one stroke only, a negative one both.
                if (s.strokeWidth <= 0.0f) p.fill = run.font->glyph(it.glyph, 0, fonts.stroker());
                if (s.strokeWidth != 0.0f) {
                    // The stroke's full width is a percentage of the size.
                    double radius = std::fabs(double(s.strokeWidth)) / 100.0 * double(run.font->size26) / 2.0;
                    int32_t r26 = int32_t(std::lround(radius < 32.0 ? 32.0 : radius));
                    p.stroke = run.font->glyph(it.glyph, r26, fonts.stroker());
                }
                for (int k = 0; k < 3; ++k) {
                    // Colour bytes are premultiplied by alpha for drawRGBA, e.g. red 1.0 at alpha
                    // 0.5 gives 128 with alpha 128.
                    p.colour[k] = toByte(s.colour[k] * s.colour[3]);
                    p.strokeColour[k] = toByte(s.strokeColour[k] * s.strokeColour[3]);
                }
                p.colour[3] = toByte(s.colour[3]);
                p.strokeColour[3] = toByte(s.strokeColour[3]);
                // A glyph for which the font gives no image is not kept.
                if (p.fill || p.stroke) image->glyphs.push_back(p);
            }
            // Spaces and skipped glyphs still move the pen; breaks do not.
            if (it.kind != Item::Break) penX += double(it.advance) / 64.0;
        }
        lineTop += double(line.height) / 64.0;
    }
    return image;
}
