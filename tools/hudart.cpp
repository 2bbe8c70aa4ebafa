// hudart: draws the images of the heads-up display into a folder.
//
//   hudart --out DIR --mono FONT --letters FONT
//
// writes, below DIR/textures:
//   dashboard.png          the 1024 x 1024 RGBA atlas of the dashboard
//   dashboard_regions.txt  its region table, one "name x y width height" a
//                          line, in pixels from the top-left corner
//   monoalphabet.png       the 8 x 7 glyph sheet from FONT given by --mono
//   tovialphabet.png       the 8 x 7 letter sheet from FONT given by --letters
//   gameover.png           1024 x 122
//   fa-desktop.png, fa-mobile-phone.png, fa-tablet.png, fa-question-circle.png
// and prints the path of every file written. Glyph sheets hold white glyphs
// with their coverage in alpha, cells filled row by row from the top-left:
// A to Z, 0 to 9, ". - ! _", the space and "?". Exits 1 on failure.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/PNGEncoder.h"

namespace {

struct Colour {
    float r, g, b, a;
};

Colour rgb(uint32_t v, float a = 1.0f) {
    return Colour{float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f, a};
}

// A premultiplied-free RGBA canvas with "over" compositing and coverage
// from 4 x 4 supersampling for shapes.
class Canvas {
public:
    Canvas(int w, int h) : width(w), height(h), px(size_t(w) * size_t(h) * 4, 0.0f) {}

    void blend(int x, int y, const Colour& c, float coverage) {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f) return;
        float a = c.a * std::min(coverage, 1.0f);
        float* p = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
        float outA = a + p[3] * (1.0f - a);
        if (outA <= 0.0f) return;
        for (int k = 0; k < 3; ++k) {
            float src = k == 0 ? c.r : k == 1 ? c.g : c.b;
            p[k] = (src * a + p[k] * p[3] * (1.0f - a)) / outA;
        }
        p[3] = outA;
    }

    // Fills the pixels of the box whose centres pass inside(x, y), with
    // 16 samples per pixel.
    template <class F>
    void shape(int x0, int y0, int x1, int y1, const Colour& c, F inside) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        if (inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f)) ++hits;
                blend(x, y, c, float(hits) / 16.0f);
            }
    }

    void rect(float x, float y, float w, float h, const Colour& c) {
        shape(int(x), int(y), int(std::ceil(x + w)), int(std::ceil(y + h)), c,
              [&](float px_, float py) { return px_ >= x && px_ < x + w && py >= y && py < y + h; });
    }
    void roundRect(float x, float y, float w, float h, float r, const Colour& c) {
        shape(int(x), int(y), int(std::ceil(x + w)), int(std::ceil(y + h)), c, [&](float px_, float py) {
            float cx = std::clamp(px_, x + r, x + w - r), cy = std::clamp(py, y + r, y + h - r);
            return px_ >= x && px_ < x + w && py >= y && py < y + h &&
                   (px_ - cx) * (px_ - cx) + (py - cy) * (py - cy) <= r * r;
        });
    }
    // A ring between radii r0 and r1 about (cx, cy); angles in degrees,
    // counter-clockwise from +x with y up, limited to [a0, a1].
    void ring(float cx, float cy, float r0, float r1, float a0, float a1, const Colour& c) {
        shape(int(cx - r1), int(cy - r1), int(cx + r1) + 1, int(cy + r1) + 1, c, [&](float x, float y) {
            float dx = x - cx, dy = cy - y, d = std::sqrt(dx * dx + dy * dy);
            float a = std::atan2(dy, dx) * 57.2957795f;
            if (a < 0) a += 360.0f;
            return d >= r0 && d <= r1 && a >= a0 && a <= a1;
        });
    }
    void disc(float cx, float cy, float r, const Colour& c) { ring(cx, cy, 0.0f, r, 0.0f, 360.0f, c); }
    // A convex polygon given clockwise or counter-clockwise.
    void polygon(const std::vector<std::pair<float, float>>& pts, const Colour& c) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (auto& p : pts) {
            x0 = std::min(x0, p.first), y0 = std::min(y0, p.second);
            x1 = std::max(x1, p.first), y1 = std::max(y1, p.second);
        }
        shape(int(x0), int(y0), int(x1) + 1, int(y1) + 1, c, [&](float x, float y) {
            bool pos = false, neg = false;
            for (size_t i = 0; i < pts.size(); ++i) {
                auto& a = pts[i];
                auto& b = pts[(i + 1) % pts.size()];
                float cr = (b.first - a.first) * (y - a.second) - (b.second - a.second) * (x - a.first);
                (cr >= 0 ? pos : neg) = true;
            }
            return !(pos && neg);
        });
    }
    // A thick line segment.
    void line(float ax, float ay, float bx, float by, float w, const Colour& c) {
        float dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
        if (len <= 0) return;
        float nx = -dy / len * w / 2, ny = dx / len * w / 2;
        polygon({{ax + nx, ay + ny}, {bx + nx, by + ny}, {bx - nx, by - ny}, {ax - nx, ay - ny}}, c);
    }

    bool save(const std::string& path) const {
        std::vector<uint8_t> rgba(px.size());
        for (size_t i = 0; i < px.size(); ++i) rgba[i] = uint8_t(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255.0f));
        return writePNGFile(path.c_str(), width, height, rgba.data(), false);
    }

    int width, height;
    std::vector<float> px;
};

// One face of a font; glyphs are drawn fitted into boxes.
class Font {
public:
    bool open(FT_Library lib, const std::string& path) { return FT_New_Face(lib, path.c_str(), 0, &face) == 0; }
    ~Font() {
        if (face) FT_Done_Face(face);
    }

    // Draws the text centred in the box, its cap height fill times the box
    // height, in colour c (no wider than the box).
    void draw(Canvas& cv, const std::string& text, float x, float y, float w, float h, float fill, const Colour& c) {
        int size = std::max(4, int(h * fill * 1.4f));
        for (; size > 4; --size) {
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
            float capH = capHeight();
            if (capH <= h * fill && advance(text) <= w * 0.94f) break;
        }
        float capH = capHeight();
        float pen = x + (w - advance(text)) / 2.0f;
        float base = y + (h + capH) / 2.0f;
        for (char ch : text) {
            if (FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_RENDER)) continue;
            FT_GlyphSlot g = face->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned col = 0; col < g->bitmap.width; ++col) {
                    uint8_t v = g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col];
                    int px_ = int(std::lround(pen)) + g->bitmap_left + int(col);
                    int py = int(std::lround(base)) - g->bitmap_top + int(r);
                    // Nothing leaves the box (a cell of a sheet).
                    if (float(px_) < x || float(px_) >= x + w || float(py) < y || float(py) >= y + h) continue;
                    cv.blend(px_, py, c, float(v) / 255.0f);
                }
            pen += float(g->advance.x) / 64.0f;
        }
    }

private:
    float capHeight() {
        if (FT_Load_Char(face, 'H', FT_LOAD_DEFAULT)) return 0;
        return float(face->glyph->metrics.height) / 64.0f;
    }
    float advance(const std::string& text) {
        float a = 0;
        for (char ch : text)
            if (!FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_DEFAULT)) a += float(face->glyph->advance.x) / 64.0f;
        return a;
    }

    FT_Face face = nullptr;
};

const char kSheetOrder[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-!_ ?";

// fill is the cap height's share of a cell: the info box draws its titles
// at about ten pixels per cell, so the monospace sheet fills its cells (a
// small fill reads as spaced dots there). The underscore, below the line,
// keeps the smaller fill so that it stays inside its cell.
bool glyphSheet(Font& font, const std::string& path, float fill) {
    const int cell = 64;
    Canvas cv(8 * cell, 7 * cell);
    Colour white = rgb(0xffffff);
    for (int k = 0; kSheetOrder[k]; ++k) {
        char ch = kSheetOrder[k];
        if (ch == ' ') continue;
        font.draw(cv, std::string(1, ch), float((k % 8) * cell), float((k / 8) * cell), float(cell), float(cell),
                  ch == '_' ? std::min(fill, 0.6f) : fill, white);
    }
    return cv.save(path);
}

struct Region {
    const char* name;
    int x, y, w, h;
};

// Regions cut by name; the fixed instrument areas (ring, health column,
// digits, feature-box frame) are listed too.
const Region kRegions[] = {
    {"mainDial", 0, 0, 400, 420},        {"heart", 400, 0, 96, 96},          {"star", 496, 0, 96, 96},
    {"runClean", 592, 0, 96, 96},        {"runTampered", 688, 0, 96, 96},    {"shadows", 784, 0, 80, 80},
    {"bloom", 864, 0, 80, 80},           {"reflections", 944, 0, 80, 80},    {"featNA", 400, 96, 48, 48},
    {"featReady", 448, 96, 48, 48},      {"featActive", 496, 96, 48, 48},    {"frame", 400, 144, 48, 48},
    {"playerFrame", 448, 144, 48, 48},   {"playerBubble", 496, 144, 48, 48}, {"geoMeter", 544, 96, 150, 24},
    {"batchMeter", 544, 120, 150, 24},   {"lightsMeter", 544, 144, 150, 24}, {"progressMeter", 544, 168, 150, 24},
    {"instruments", 784, 96, 240, 96},   {"btPrevious", 400, 200, 64, 64},   {"btPause", 464, 200, 64, 64},
    {"btPlay", 528, 200, 64, 64},        {"btFast", 592, 200, 64, 64},       {"btNext", 656, 200, 64, 64},
    {"btRestart", 720, 200, 64, 64},     {"btStar", 784, 200, 64, 64},       {"btStarInvincible", 848, 200, 64, 64},
    {"btInfo", 912, 200, 64, 64},        {"logo", 400, 272, 400, 80},        {"frameRateRing", 46, 464, 360, 360},
    {"healthColumn", 429, 527, 80, 302}, {"digits", 7, 876, 1015, 141},      {"featureBoxFrame", 530, 646, 471, 71},
};

void star(Canvas& cv, float cx, float cy, float r, const Colour& c) {
    for (int i = 0; i < 5; ++i) {
        float a = (-90.0f + 72.0f * float(i)) * 0.0174533f;
        float b = a + 36.0f * 0.0174533f, d = a - 36.0f * 0.0174533f;
        cv.polygon({{cx, cy},
                    {cx + 0.4f * r * std::cos(d), cy + 0.4f * r * std::sin(d)},
                    {cx + r * std::cos(a), cy + r * std::sin(a)},
                    {cx + 0.4f * r * std::cos(b), cy + 0.4f * r * std::sin(b)}},
                   c);
    }
}

void heart(Canvas& cv, float x, float y, float s, const Colour& c) {
    cv.disc(x + s * 0.3f, y + s * 0.35f, s * 0.22f, c);
    cv.disc(x + s * 0.7f, y + s * 0.35f, s * 0.22f, c);
    cv.polygon({{x + s * 0.1f, y + s * 0.42f}, {x + s * 0.9f, y + s * 0.42f}, {x + s * 0.5f, y + s * 0.9f}}, c);
}

// A nine-patch source: 3 x 3 cells of s / 3 pixels, a rounded border.
void ninePatch(Canvas& cv, int x, int y, int s, const Colour& fill, const Colour& border) {
    float r = float(s) / 3.0f;
    cv.roundRect(float(x), float(y), float(s), float(s), r, border);
    cv.roundRect(float(x) + 3, float(y) + 3, float(s) - 6, float(s) - 6, r - 3, fill);
}

// A bar with caps: rounded ends and a flat core.
void meter(Canvas& cv, const Region& g, const Colour& c) {
    cv.roundRect(float(g.x) + 2, float(g.y) + 4, float(g.w) - 4, float(g.h) - 8, float(g.h - 8) / 2.0f, c);
}

void button(Canvas& cv, const Region& g, Font& font, const char* sign, const Colour& c) {
    cv.roundRect(float(g.x) + 4, float(g.y) + 4, float(g.w) - 8, float(g.h) - 8, 10, rgb(0x1c2330, 0.85f));
    font.draw(cv, sign, float(g.x), float(g.y), float(g.w), float(g.h), 0.45f, c);
}

const Region& region(const char* name) {
    for (const Region& r : kRegions)
        if (!std::strcmp(r.name, name)) return r;
    return kRegions[0];
}

// Main dial: the quarter of a disc from the left to the top about the
// point where the frame-rate ring's segments turn (406, 416), of the ring's
// radius 360: the segments' band (300 to 352) as a dark track, a rim just
// outside it and a tick between every two segments. The digits stand
// inside the band; nothing crosses x 400, where the region ends.
void mainDial(Canvas& cv, const Colour& cyan, const Colour& dark) {
    const float pivotX = 406, pivotY = 416;
    auto quarter = [&](float r0, float r1, const Colour& c) {
        cv.shape(0, 0, 400, 420, c, [&](float x, float y) {
            float dx = x - pivotX, dy = pivotY - y, d = std::sqrt(dx * dx + dy * dy);
            return dx <= 0 && dy >= 0 && d >= r0 && d <= r1;
        });
    };
    quarter(0, 374, dark);
    quarter(300, 352, rgb(0x1f2b3a));
    quarter(358, 368, cyan);
    for (int k = 0; k < 15; ++k) {
        float a = (180.0f - 6.0f * float(k)) * 0.0174533f;
        cv.line(pivotX + 352 * std::cos(a), pivotY - 352 * std::sin(a), pivotX + 360 * std::cos(a),
                pivotY - 360 * std::sin(a), 3, cyan);
    }
    cv.rect(32, 412, 368, 4, cyan);
}

// The heart, the star, the validity marks (a green tick and a red cross in
// rings) and the feature icons: shadows (a disc over its shadow), bloom (a
// glowing sun), reflections (a shape over its mirror image).
void statusIcons(Canvas& cv, const Colour& white) {
    heart(cv, 400, 0, 96, rgb(0xff3b4e));
    star(cv, 544, 48, 44, rgb(0xffd23f));
    cv.ring(640, 48, 36, 44, 0, 360, rgb(0x39d353));
    cv.line(620, 50, 636, 66, 8, rgb(0x39d353));
    cv.line(636, 66, 664, 32, 8, rgb(0x39d353));
    cv.ring(736, 48, 36, 44, 0, 360, rgb(0xff3b4e));
    cv.line(718, 30, 754, 66, 8, rgb(0xff3b4e));
    cv.line(754, 30, 718, 66, 8, rgb(0xff3b4e));
    cv.disc(824, 56, 24, rgb(0x000000, 0.6f));
    cv.disc(816, 32, 20, white);
    for (int i = 0; i < 8; ++i) {
        float a = float(i) * 45.0f * 0.0174533f;
        cv.line(904 + 22 * std::cos(a), 40 + 22 * std::sin(a), 904 + 34 * std::cos(a), 40 + 34 * std::sin(a), 5,
                rgb(0xffe08a));
    }
    cv.disc(904, 40, 16, rgb(0xfff3c4));
    cv.polygon({{964, 40}, {984, 8}, {1004, 40}}, white);
    cv.polygon({{964, 44}, {984, 76}, {1004, 44}}, rgb(0xffffff, 0.4f));
}

// The info box's feature states (not available, ready, active) and the
// nine-patch frames.
void infoBoxParts(Canvas& cv, const Colour& cyan, const Colour& white) {
    cv.ring(424, 120, 14, 20, 0, 360, rgb(0x777777));
    cv.line(410, 134, 438, 106, 5, rgb(0x777777));
    cv.ring(472, 120, 14, 20, 0, 360, rgb(0x39d353));
    cv.disc(520, 120, 20, rgb(0x4fd3ff));
    cv.ring(520, 120, 20, 23, 0, 360, white);
    ninePatch(cv, 400, 144, 48, rgb(0x0b0f16, 0.75f), cyan);
    ninePatch(cv, 448, 144, 48, rgb(0x0b0f16, 0.8f), rgb(0x5a6b80));
    ninePatch(cv, 496, 144, 48, rgb(0x1c2330, 0.9f), white);
}

// The four meter bars and the labelled panel they are drawn on.
void instrumentPanel(Canvas& cv, Font& mono, const Colour& cyan, const Colour& dark) {
    meter(cv, region("geoMeter"), rgb(0x4fd3ff));
    meter(cv, region("batchMeter"), rgb(0x7dff8a));
    meter(cv, region("lightsMeter"), rgb(0xffd23f));
    meter(cv, region("progressMeter"), rgb(0xff8a3d));
    const Region& ins = region("instruments");
    cv.roundRect(float(ins.x), float(ins.y), float(ins.w), float(ins.h), 12, dark);
    // The labels fill the panel's pixels 8 to 74; the meter bars (150 wide)
    // are placed from pixel 90 on, so no bar covers its label.
    const char* labels[] = {"GEO", "BATCH", "LIGHTS", "LEVEL"};
    for (int i = 0; i < 4; ++i)
        mono.draw(cv, labels[i], float(ins.x) + 8, float(ins.y + 4 + 22 * i), 66, 20, 0.6f, cyan);
}

// The player's buttons; the two star buttons carry a star, bright or grey.
void playerButtons(Canvas& cv, Font& mono, const Colour& white) {
    button(cv, region("btPrevious"), mono, "<<", white);
    button(cv, region("btPause"), mono, "||", white);
    button(cv, region("btPlay"), mono, ">", white);
    button(cv, region("btFast"), mono, ">>", white);
    button(cv, region("btNext"), mono, ">|", white);
    button(cv, region("btRestart"), mono, "R", white);
    const Region& bs = region("btStar");
    button(cv, bs, mono, "", white);
    star(cv, float(bs.x + 32), float(bs.y + 33), 20, rgb(0xffd23f));
    const Region& bi = region("btStarInvincible");
    button(cv, bi, mono, "", white);
    star(cv, float(bi.x + 32), float(bi.y + 33), 20, rgb(0x777777));
    button(cv, region("btInfo"), mono, "?", white);
}

// The frame-rate ring: 15 segments of 6 degrees on the rim of the circle
// about (406, 824) with radius 360, from 90 to 180 degrees.
void frameRateRing(Canvas& cv) {
    for (int k = 0; k < 15; ++k) {
        float g0 = 180.0f - 6.0f * float(k);
        Colour c = rgb(k < 5 ? 0xff3b4e : k < 10 ? 0xffd23f : 0x39d353);
        cv.ring(406, 824, 300, 352, g0 - 5.2f, g0 - 0.8f, c);
    }
}

// The health column: ten stacked segments, x 429 to 509, 829 up to 527.
void healthColumn(Canvas& cv) {
    for (int k = 0; k < 10; ++k) {
        float bottom = 829.0f - float(k) * 30.2f;
        cv.roundRect(433, bottom - 27.0f, 72, 24, 6, rgb(k < 3 ? 0xff3b4e : 0x39d353));
    }
}

// Twelve digit cells of 84.55 pixels from x 7, rows 876 to 1017: 0 to 9,
// the level separator and the decimal point, white for tinting.
void digitCells(Canvas& cv, Font& mono, const Colour& white) {
    const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "-", "."};
    // The decimal point's cell is drawn at 1.92 advances of the rate digits,
    // the tenths at 2.25: the point's ink stands a quarter into its cell, in
    // the gap between the ones and the tenths, not in the middle under the
    // tenths.
    for (int i = 0; i < 12; ++i) {
        float shift = i == 11 ? -0.26f * 84.5542f : 0.0f;
        mono.draw(cv, digits[i], 7.0f + float(i) * 84.5542f + shift, 876, 84.5542f, 141, 0.8f, white);
    }
}

// The feature-box frame: a top cap (646 to 662), a stretchable middle
// (659 to 662) and a bottom cap (659 to 717), x 530 to 1001.
void featureBoxFrame(Canvas& cv, const Colour& cyan) {
    cv.rect(530, 646, 471, 16, rgb(0x0b0f16, 0.8f));
    cv.rect(530, 646, 471, 3, cyan);
    cv.rect(530, 662, 471, 55, rgb(0x0b0f16, 0.8f));
    cv.rect(530, 714, 471, 3, cyan);
}

// The region table: one line "name x y w h" per region.
bool writeRegions(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (const Region& r : kRegions) std::fprintf(f, "%s %d %d %d %d\n", r.name, r.x, r.y, r.w, r.h);
    return std::fclose(f) == 0;
}

bool atlas(Font& mono, Font& letters, const std::string& dir) {
    Canvas cv(1024, 1024);
    Colour cyan = rgb(0x4fd3ff), white = rgb(0xffffff), dark = rgb(0x10141c, 0.85f);
    mainDial(cv, cyan, dark);
    statusIcons(cv, white);
    infoBoxParts(cv, cyan, white);
    instrumentPanel(cv, mono, cyan, dark);
    playerButtons(cv, mono, white);
    const Region& logo = region("logo");
    letters.draw(cv, "KORUVANT", float(logo.x), float(logo.y), float(logo.w), float(logo.h), 0.7f, white);
    frameRateRing(cv);
    healthColumn(cv);
    digitCells(cv, mono, white);
    featureBoxFrame(cv, cyan);
    return cv.save(dir + "/dashboard.png") && writeRegions(dir + "/dashboard_regions.txt");
}

bool gameOver(Font& letters, const std::string& path) {
    Canvas cv(1024, 122);
    cv.roundRect(0, 0, 1024, 122, 20, rgb(0x10141c, 0.7f));
    letters.draw(cv, "GAME OVER", 0, 0, 1024, 122, 0.72f, rgb(0xff3b4e));
    return cv.save(path);
}

bool icons(Font& letters, const std::string& dir) {
    Colour c = rgb(0xffffff);
    Canvas desktop(64, 64);
    desktop.roundRect(4, 8, 56, 36, 4, c);
    desktop.rect(8, 12, 48, 28, rgb(0x1c2330));
    desktop.rect(28, 44, 8, 8, c);
    desktop.roundRect(16, 52, 32, 5, 2, c);
    Canvas phone(64, 64);
    phone.roundRect(20, 4, 24, 56, 5, c);
    phone.rect(23, 11, 18, 40, rgb(0x1c2330));
    phone.disc(32, 55, 2.5f, rgb(0x1c2330));
    Canvas tablet(64, 64);
    tablet.roundRect(10, 4, 44, 56, 6, c);
    tablet.rect(14, 10, 36, 42, rgb(0x1c2330));
    tablet.disc(32, 56, 2.5f, rgb(0x1c2330));
    Canvas question(64, 64);
    question.disc(32, 32, 28, c);
    letters.draw(question, "?", 4, 4, 56, 56, 0.6f, rgb(0x1c2330));
    return desktop.save(dir + "/fa-desktop.png") && phone.save(dir + "/fa-mobile-phone.png") &&
           tablet.save(dir + "/fa-tablet.png") && question.save(dir + "/fa-question-circle.png");
}

int usage(FILE* to) {
    std::fprintf(to,
                 "usage: hudart --out DIR --mono FONT --letters FONT\n"
                 "Draws the HUD's images into DIR/textures: the dashboard atlas and its region table, the\n"
                 "glyph sheets monoalphabet.png (--mono) and tovialphabet.png (--letters), gameover.png and\n"
                 "the score-list icons; prints every file written.\n");
    return to == stdout ? 0 : 1;
}

}  // namespace

// Where the images go and the fonts they are drawn with, from the switches.
struct HudartOptions {
    std::string out, mono, letters;
    bool help = false;

    // False when a switch is unknown, lacks its value, or one is missing.
    bool parse(int argc, char** argv) {
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--help") {
                help = true;
                return true;
            }
            if (i + 1 >= argc) return false;
            if (a == "--out")
                out = argv[++i];
            else if (a == "--mono")
                mono = argv[++i];
            else if (a == "--letters")
                letters = argv[++i];
            else
                return false;
        }
        return !out.empty() && !mono.empty() && !letters.empty();
    }
};

int main(int argc, char** argv) {
    HudartOptions options;
    if (!options.parse(argc, argv)) return usage(stderr);
    if (options.help) return usage(stdout);
    const std::string& out = options.out;
    const std::string& mono = options.mono;
    const std::string& letters = options.letters;
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "hudart: FreeType did not start\n");
        return 1;
    }
    int status = 0;
    {
        Font monoFont, letterFont;
        if (!monoFont.open(lib, mono) || !letterFont.open(lib, letters)) {
            std::fprintf(stderr, "hudart: cannot open the fonts %s and %s\n", mono.c_str(), letters.c_str());
            status = 1;
        } else {
            std::string dir = out + "/textures";
            struct Step {
                const char* file;
                bool ok;
            };
            const Step steps[] = {
                {"dashboard.png", atlas(monoFont, letterFont, dir)},
                {"monoalphabet.png", glyphSheet(monoFont, dir + "/monoalphabet.png", 0.75f)},
                {"tovialphabet.png", glyphSheet(letterFont, dir + "/tovialphabet.png", 0.6f)},
                {"gameover.png", gameOver(letterFont, dir + "/gameover.png")},
                {"fa-*.png", icons(letterFont, dir)},
            };
            for (const Step& s : steps) {
                if (!s.ok) {
                    std::fprintf(stderr, "hudart: cannot write %s/%s\n", dir.c_str(), s.file);
                    status = 1;
                } else {
                    std::printf("%s/%s\n", dir.c_str(), s.file);
                }
            }
        }
    }
    FT_Done_FreeType(lib);
    return status;
}
