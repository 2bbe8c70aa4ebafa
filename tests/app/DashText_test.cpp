// Text lines without GL: metrics, the glyph mesh with its alignments and
// cells, the band, the banner with its cursor, and the typewriter.
#include "DashText.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

// Every text here uses this 8 x 7 glyph sheet unless a case passes its own grid.
const Vec2f kGrid(8, 7);
const Vec2f kSquare(1, 1);

RefPtr<DashText> makeText(const char* text, float charWidth, float spacing, float showDuration = -1,
                          const Vec2f& viewport = kSquare, const Vec2f& grid = kGrid) {
    return RefPtr<DashText>(new DashText(RefPtr<Texture>(), RefPtr<UniformSet>(), RefPtr<UniformSet>(), String(text),
                                         &grid, charWidth, spacing, showDuration, &viewport, nullptr));
}

TEST(DashText, MetricsAndAlignment) {
    // charWidth 0.1, spacing -0.1: glyphs 0.11 wide, gap -0.01, advance 0.1.
    RefPtr<DashText> t = makeText("LEVEL 3", 0.1f, -0.1f);
    EXPECT_NEAR(t->glyphWidth, 0.11f, 1e-6f);
    EXPECT_NEAR(t->gap, -0.01f, 1e-6f);
    // Six advances of 0.1 plus one glyph of 0.11 give 0.71 for seven characters.
    EXPECT_NEAR(t->width(), 0.71f, 1e-6f);
    // A 4:3 screen and an 8 x 7 sheet: glyph height 0.1 / (0.75 x 7/8).
    RefPtr<DashText> wide = makeText("A", 0.1f, 0, -1, Vec2f(1, 0.75f));
    EXPECT_NEAR(wide->height(), 0.1f / (0.75f * 7 / 8.0f), 1e-6f);
    struct Case {
        const char* name;
        int align;
        float x;
    };
    // Centring shifts the line left by half of 0.71, which is 0.355; right alignment shifts it
    // left by 0.7.
    const Case cases[] = {{"left", 0, 0.2f}, {"centred", 1, 0.2f - 0.355f}, {"right", 2, 0.2f - 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t->layoutGlyphs(Vec2f(0.2f, 0.3f), c.align);
        EXPECT_NEAR(t->position.x, c.x, 1e-6f);
        // Each glyph takes four vertices and six indices: 7 x 4 = 28 and 7 x 6 = 42. Vertex 4
        // starts the second glyph one advance to the right, and vertex 24 starts the last glyph on
        // the pen line y = 0.3.
        ASSERT_EQ(t->glyphVertices.size(), 28u);
        ASSERT_EQ(t->glyphIndices.size(), 42u);
        EXPECT_NEAR(t->glyphVertices[0].x, c.x, 1e-6f);
        EXPECT_NEAR(t->glyphVertices[4].x, c.x + 0.1f, 1e-6f);
        EXPECT_NEAR(t->glyphVertices[24].y, 0.3f, 1e-6f);
    }
}

TEST(DashText, GlyphCellsAndNarrowCharacters) {
    RefPtr<DashText> t = makeText("aZ0.!?#", 0.1f, -0.1f);
    kvtest::StderrCapture capture;
    t->layoutGlyphs(Vec2f(), 0);
    // '#' has no cell in the sheet, so it is logged and its UVs are set to -1.
    EXPECT_NE(capture.text().find("Unable to create a texture origo for \"#\""), std::string::npos);
    struct Cell {
        int glyph;
        float u, v;
    };
    // Cell k: ((k mod 8) / 8, (k div 8) / 7); '#' samples (-1, -1).
    const Cell cells[] = {{0, 0, 0},
                          {1, 1 / 8.0f, 3 / 7.0f},
                          {2, 2 / 8.0f, 3 / 7.0f},
                          {3, 4 / 8.0f, 4 / 7.0f},
                          {4, 6 / 8.0f, 4 / 7.0f},
                          {5, 1 / 8.0f, 5 / 7.0f},
                          {6, -1, -1}};
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.glyph);
        const DashText::GlyphVertex* q = &t->glyphVertices[4 * c.glyph];
        // The quad rises above the pen line: the top-left vertex holds the cell corner.
        EXPECT_NEAR(q[3].u, c.u, 1e-6f);
        EXPECT_NEAR(q[3].v, c.v, 1e-6f);
        EXPECT_NEAR(q[0].v, c.v + 1 / 7.0f, 1e-6f);
        EXPECT_NEAR(q[1].u, c.u + 1 / 8.0f, 1e-6f);
        EXPECT_NEAR(q[2].y - q[1].y, t->charHeight, 1e-6f);
    }
    // '.' and '!' advance by -0.01 + 0.11 / 3.
    const float narrow = -0.01f + 0.11f / 3;
    EXPECT_NEAR(t->glyphVertices[16].x - t->glyphVertices[12].x, narrow, 1e-6f);
    EXPECT_NEAR(t->glyphVertices[20].x - t->glyphVertices[16].x, narrow, 1e-6f);
    // After '0' the advance is the normal 0.1; only the two narrow characters shrink theirs.
    EXPECT_NEAR(t->glyphVertices[12].x - t->glyphVertices[8].x, 0.1f, 1e-6f);
    // The second glyph repeats the first glyph's index pattern offset by its four vertices.
    const uint16_t second[6] = {4, 5, 6, 6, 7, 4};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(t->glyphIndices[6 + k], second[k]);
}

TEST(DashText, BandSpansTheLine) {
    RefPtr<DashText> t = makeText("AB", 0.1f, 0);
    t->layoutGlyphs(Vec2f(0.1f, 0.2f), 0);
    t->layoutBand();
    ASSERT_EQ(t->bandVertices.size(), 4u);
    // From the first vertex to the last one, widened by a glyph.
    EXPECT_NEAR(t->bandVertices[0].x, 0.1f, 1e-6f);
    // "AB" with spacing 0 has glyphs 0.1 wide and no gap, so the last glyph starts at 0.2 and the
    // band ends at 0.3.
    EXPECT_NEAR(t->bandVertices[3].x, 0.3f, 1e-6f);
    EXPECT_NEAR(t->bandVertices[3].y, 0.2f + t->charHeight, 1e-6f);
    // Without characters there is no band.
    RefPtr<DashText> empty = makeText("", 0.1f, 0);
    empty->layoutGlyphs(Vec2f(), 0);
    empty->layoutBand();
    EXPECT_TRUE(empty->bandVertices.empty());
}

TEST(DashText, BannerTypewriterAndCursor) {
    RefPtr<DashText> t = makeText("ABCDEFGHIJKLMNOPQRST", 0.05f, 0, 2.0f);
    t->layoutBanner();
    EXPECT_NEAR(t->typingDuration, 1.0f, 1e-6f);
    EXPECT_NEAR(t->showDuration, 2.5f, 1e-6f);
    EXPECT_NEAR(t->position.x, -0.5f, 1e-6f);
    EXPECT_NEAR(t->position.y, -0.9f, 1e-6f);
    EXPECT_NEAR(t->bandVertices[0].x, -1.0f, 1e-6f);
    EXPECT_NEAR(t->bandVertices[2].y, -0.9f + t->charHeight + 0.01f, 1e-6f);
    ASSERT_EQ(t->cursorVertices.size(), 4u);
    EXPECT_NEAR(t->cursorVertices[3].u, 7 / 8.0f, 1e-6f);  // '_' is cell 39
    EXPECT_NEAR(t->cursorVertices[3].v, 4 / 7.0f, 1e-6f);
    struct Step {
        float dt;
        int revealed;
        bool alive;
    };
    // Elapsed time runs 0.4, 1.0, 1.5, 2.5 and 2.6 s. Nothing is typed at 0.4, 10 of 20 characters
    // by 1.0 and all by 1.5. animate returns false only once 2.6 passes the showDuration of 2.5.
    const Step steps[] = {{0.4f, 0, true}, {0.6f, 10, true}, {0.5f, 20, true}, {1.0f, 20, true}, {0.1f, 20, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(t->elapsed + s.dt);
        EXPECT_EQ(t->animate(s.dt), s.alive);
        EXPECT_EQ(t->revealed, s.revealed);
    }
    // The cursor shows for the first 0.175 s of every 0.35 s.
    RefPtr<DashText> c = makeText("A", 0.05f, 0);
    const float times[] = {0.01f, 0.17f, 0.18f, 0.34f, 0.36f};
    // 0.18 and 0.34 fall in the hidden half of the first period, and 0.36 in the visible half of
    // the next.
    const bool visible[] = {true, true, false, false, true};
    for (int i = 0; i < 5; ++i) {
        c->elapsed = times[i];
        EXPECT_EQ(c->cursorVisible(), visible[i]) << times[i];
    }
    // A negative display time never ends.
    RefPtr<DashText> forever = makeText("A", 0.05f, 0, -1);
    EXPECT_TRUE(forever->animate(1e6f));
}

TEST(DashText, UnusableGridOrViewportIsLoggedNotDivided) {
    kvtest::StderrCapture capture;
    // A zero viewport and a grid without columns must not be divided by. charHeight stays 0, and
    // each of the two glyphs still gets four vertices with UV -1.
    RefPtr<DashText> t = makeText("AB", 0.1f, 0, -1, Vec2f(0, 0), Vec2f(0, 7));
    t->layoutGlyphs(Vec2f(), 0);
    EXPECT_NE(capture.text().find("the glyph grid 0 x 7 has no cells"), std::string::npos);
    EXPECT_EQ(t->charHeight, 0.0f);
    ASSERT_EQ(t->glyphVertices.size(), 8u);
    EXPECT_EQ(t->glyphVertices[3].u, -1.0f);
}

TEST(DashText, TextBeyondSixteenBitIndicesIsCut) {
    // 20000 glyphs would need 80000 vertices. Cut to 16384 glyphs they need exactly 65536, all
    // addressable by 16-bit indices, and the last glyph's base index is 65532.
    RefPtr<DashText> t = makeText(std::string(20000, 'A').c_str(), 0.01f, 0);
    kvtest::StderrCapture capture;
    t->layoutGlyphs(Vec2f(), 0);
    EXPECT_NE(capture.text().find("DashText: a text of 20000 characters is cut to 16384"), std::string::npos);
    EXPECT_EQ(t->glyphVertices.size(), 65536u);
    EXPECT_EQ(t->glyphIndices.last(), 65532);
    EXPECT_NEAR(t->width(), 16384 * 0.01f, 1e-3f);
}

}  // namespace
