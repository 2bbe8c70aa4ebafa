// Sprite-only borders: the pieces a "Border" element without texture or
// sprite appends, with and without a notch, and the notch descriptions
// that give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QuadDocuments.h"
#include "graphics/QuadGraphics.h"

namespace {

// Shorthand for the piece type that the border appends to the graphics' quads.
typedef QuadGraphics::Quad Quad;

// Writes each layout entry as its numeric alignType, a colon and its reference, so two entry lists
// compare as string vectors.
std::vector<std::string> rules(const Vector<LayoutEntry, 10>& list) {
    std::vector<std::string> out;
    for (const LayoutEntry& e : list) out.push_back(std::to_string(e.alignType) + ":" + e.reference.c_str());
    return out;
}

// The entries a rule text gives, to compare with a piece's.
std::vector<std::string> rulesOf(const char* text, bool vertical) {
    ScreenLayout l;
    l.appendRules(String(text), vertical);
    return rules(vertical ? l.vertical : l.horizontal);
}

// The expected values of one border piece, in the order the border appends them.
struct Piece {
    const char* name;
    const char* sprite;
    const char* halign;
    const char* valign;
    float offsetX;
    int outline;    // -1: not on the outline
    int direction;  // eighths of a turn of the effect matrix
};

// first is the number of quads declared before the Border element; the pieces must follow them in
// exactly this order and number.
void expectPieces(const QuadGraphics& g, size_t first, const std::vector<Piece>& pieces) {
    ASSERT_EQ(g.quads.size(), first + pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        const Quad& q = *g.quads[first + i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(std::string(q.name.c_str()), p.name);
        EXPECT_EQ(std::string(q.sprite.c_str()), p.sprite);
        EXPECT_EQ(rules(q.horizontal), rulesOf(p.halign, false));
        EXPECT_EQ(rules(q.vertical), rulesOf(p.valign, true));
        EXPECT_FLOAT_EQ(q.offset.x, p.offsetX);
        // Every test border sets offsetY to -1, and every piece carries it in points.
        EXPECT_FLOAT_EQ(q.offset.y, -1.0f);
        EXPECT_EQ(q.offsetUnit, int(ScreenLayout::Points));
        EXPECT_EQ(q.fxValue, 0.0f);
        EXPECT_EQ(q.outlineIndex, p.outline);
        // Pieces off the outline keep the identity matrix.
        if (p.outline < 0) {
            EXPECT_EQ(q.fxMatrix.m[0], 1.0f);
            EXPECT_EQ(q.fxMatrix.m[1], 0.0f);
            EXPECT_EQ(q.fxMatrix.m[2], 0.0f);
            EXPECT_EQ(q.fxMatrix.m[3], 1.0f);
        } else {
            // The matrix rotates by direction × 45° and scales by 0.99, times a further 0.8 on odd
            // (diagonal) directions. For example, direction 3 gives 135° and k = 0.792, so m[0] ≈
            // -0.560 and m[1] ≈ 0.560.
            double theta = p.direction * M_PI / 4.0;
            double k = p.direction % 2 == 0 ? 0.99 : 0.99 * 0.8;
            EXPECT_NEAR(q.fxMatrix.m[0], k * std::cos(theta), 1e-6);
            EXPECT_NEAR(q.fxMatrix.m[1], k * std::sin(theta), 1e-6);
            EXPECT_NEAR(q.fxMatrix.m[2], -k * std::sin(theta), 1e-6);
            EXPECT_NEAR(q.fxMatrix.m[3], k * std::cos(theta), 1e-6);
        }
    }
}

TEST(SpriteBorder, NinePiecesWithoutNotch) {
    // The tl attribute replaces the sprite of the top-left piece only; every other piece gets
    // prefix plus its suffix.
    std::unique_ptr<QuadGraphics> g = kvtest::readQuadGraphics(
        "<QuadGraphics name='g'><Quad name='box'/>"
        "<Border name='b' target='box' prefix='frame_' tl='corner' offsetX='4' offsetY='-1' opacity='0.5'"
        " interactive='true'/></QuadGraphics>");
    // Without a notch the nine pieces run clockwise from the top left, with the middle last, and
    // none lies on the outline.
    expectPieces(*g, 1,
                 {
                     {"b_tl", "corner", "LeftOf:box", "Above:box", 4, -1, 0},
                     {"b_top", "frame_top", "Match:box", "Above:box", 4, -1, 0},
                     {"b_tr", "frame_tr", "RightOf:box", "Above:box", 4, -1, 0},
                     {"b_right", "frame_right", "RightOf:box", "Match:box", 4, -1, 0},
                     {"b_br", "frame_br", "RightOf:box", "Below:box", 4, -1, 0},
                     {"b_bottom", "frame_bottom", "Match:box", "Below:box", 4, -1, 0},
                     {"b_bl", "frame_bl", "LeftOf:box", "Below:box", 4, -1, 0},
                     {"b_left", "frame_left", "LeftOf:box", "Match:box", 4, -1, 0},
                     {"b_mid", "frame_mid", "Match:box", "Match:box", 4, -1, 0},
                 });
    // Opacity and interactive are copied from the Border element to every piece it added.
    for (size_t i = 1; i < g->quads.size(); ++i) {
        EXPECT_EQ(g->quads[i]->opacity, 0.5f);
        EXPECT_EQ(g->quads[i]->interactive, 1);
    }
}

TEST(SpriteBorder, NotchOnTheRight) {
    // The outlet's four fields are side, anchor quad, sprite prefix of the notch, and offset.
    std::unique_ptr<QuadGraphics> g = kvtest::readQuadGraphics(
        "<QuadGraphics name='g'><Quad name='box'/><Quad name='btn'/>"
        "<Border name='b' target='box' prefix='frame_' texScale='2' offsetX='4' offsetY='-1'"
        " outlet='right:btn:notch_:6pt'/></QuadGraphics>");
    // The right-hand piece gives way to two right pieces around the notch, plus two inverted
    // corners, two inverted edges and two middle fillers, for 16 pieces. The two inverted corners
    // sit at x 16, which matches offsetX 4 plus the 6pt offset times texScale 2.
    expectPieces(
        *g, 2,
        {
            {"b_tl", "frame_tl", "LeftOf:box", "Above:box", 4, 5, 5},
            {"b_top", "frame_top", "Match:box", "Above:box", 4, 4, 4},
            {"b_tr", "frame_tr", "RightOf:box", "Above:box", 4, 3, 3},
            {"b_br", "frame_br", "RightOf:box", "Below:box", 4, 9, 1},
            {"b_bottom", "frame_bottom", "Match:box", "Below:box", 4, 8, 0},
            {"b_bl", "frame_bl", "LeftOf:box", "Below:box", 4, 7, 7},
            {"b_outlet1_inv-bl", "notch_bl", "RightOf:box", "Above:btn", 16, 1, 3},
            {"b_outlet2_inv-tl", "notch_tl", "RightOf:box", "Below:btn", 16, 11, 1},
            {"b_outlet3_right", "frame_right", "RightOf:box", "TopBorder:box Above:b_outlet1_inv-bl", 4, 2, 2},
            {"b_outlet4_right", "frame_right", "RightOf:box", "Below:b_outlet2_inv-tl BottomBorder:box", 4, 10, 2},
            {"b_outlet5_inv-top", "notch_bottom", "RightBorder:btn RightOf:b_outlet1_inv-bl", "Above:btn", 4, 0, 4},
            {"b_outlet6_inv-bottom", "notch_top", "RightBorder:btn RightOf:b_outlet2_inv-tl", "Below:btn", 4, 12, 0},
            {"b_outlet_mid1", "frame_mid", "LeftOf:b_outlet1_inv-bl RightOf:box", "Match:b_outlet1_inv-bl", 4, -1, 0},
            {"b_outlet_mid2", "frame_mid", "LeftOf:b_outlet2_inv-tl RightOf:box", "Match:b_outlet2_inv-tl", 4, -1, 0},
            {"b_left", "frame_left", "LeftOf:box", "Match:box", 4, 6, 6},
            {"b_mid", "frame_mid", "Match:box", "Match:box", 4, -1, 0},
        });
}

TEST(SpriteBorder, NotchOnTheLeft) {
    // Neither "t" nor "a" is declared as a quad, and the rules still name them, so the border's
    // pieces start at index 0.
    std::unique_ptr<QuadGraphics> g = kvtest::readQuadGraphics(
        "<QuadGraphics name='g'><Border name='f' target='t' prefix='p_' offsetY='-1' outlet='left:a:n_:x'/>"
        "</QuadGraphics>");
    // The left-hand notch mirrors the right-hand one: the outline indices run the other way round,
    // and the directions are mirrored, for example 1 on the top left against 5.
    expectPieces(
        *g, 0,
        {
            {"f_tl", "p_tl", "LeftOf:t", "Above:t", 0, 3, 1},
            {"f_top", "p_top", "Match:t", "Above:t", 0, 4, 0},
            {"f_tr", "p_tr", "RightOf:t", "Above:t", 0, 5, 7},
            {"f_right", "p_right", "RightOf:t", "Match:t", 0, 6, 6},
            {"f_br", "p_br", "RightOf:t", "Below:t", 0, 7, 5},
            {"f_bottom", "p_bottom", "Match:t", "Below:t", 0, 8, 4},
            {"f_bl", "p_bl", "LeftOf:t", "Below:t", 0, 9, 3},
            {"f_outlet1_inv-br", "n_br", "LeftOf:t", "Above:a", 0, 1, 1},
            {"f_outlet2_inv-tr", "n_tr", "LeftOf:t", "Below:a", 0, 11, 3},
            {"f_outlet3_left", "p_left", "LeftOf:t", "TopBorder:t Above:f_outlet1_inv-br", 0, 2, 2},
            {"f_outlet4_left", "p_left", "LeftOf:t", "Below:f_outlet2_inv-tr BottomBorder:t", 0, 10, 2},
            {"f_outlet5_inv-top", "n_bottom", "LeftBorder:a LeftOf:f_outlet1_inv-br", "Above:a", 0, 0, 0},
            {"f_outlet6_inv-bottom", "n_top", "LeftBorder:a LeftOf:f_outlet2_inv-tr", "Below:a", 0, 12, 4},
            {"f_outlet_mid1", "p_mid", "RightOf:f_outlet1_inv-br LeftOf:t", "Match:f_outlet1_inv-br", 0, -1, 0},
            {"f_outlet_mid2", "p_mid", "RightOf:f_outlet2_inv-tr LeftOf:t", "Match:f_outlet2_inv-tr", 0, -1, 0},
            {"f_mid", "p_mid", "Match:t", "Match:t", 0, -1, 0},
        });
}

TEST(SpriteBorder, MalformedOutletsGiveNoNotch) {
    // The cases are a missing field, an extra field, an unknown side, a capitalised side, empty
    // fields, a bare side and a trailing colon.
    const char* const outlets[] = {"",    "right:a:n_", "right:a:n_:1:2", "top:a:n_:1",  "Right:a:n_:1",
                                   ":::", "::::",       "right",          "left:a:n_:1:"};
    for (const char* outlet : outlets) {
        SCOPED_TRACE(outlet);
        std::unique_ptr<QuadGraphics> g =
            kvtest::readQuadGraphics(std::string("<QuadGraphics name='g'><Border name='b' target='t'"
                                                 " outlet='") +
                                     outlet + "'/></QuadGraphics>");
        // Each malformed outlet falls back to the nine plain pieces. Their sprites are empty
        // because no prefix was given.
        ASSERT_EQ(g->quads.size(), 9u);
        for (const RefPtr<Quad>& q : g->quads) {
            EXPECT_EQ(q->outlineIndex, -1);
            EXPECT_TRUE(q->sprite.isEmpty());
        }
        // Index 7 is the left piece in the plain order, which shows no notch pieces were put in.
        EXPECT_EQ(std::string(g->quads[7]->name.c_str()), "b_left");
    }
}

TEST(SpriteBorder, NotchOffsets) {
    const struct {
        const char* text;
        float offset;
    } cases[] = {{"6", 6.0f}, {"-2.5px", -2.5f}, {"px", 0.0f}, {"", 0.0f}, {"1e1", 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QuadGraphics::Notch n;
        ASSERT_TRUE(QuadGraphics::parseNotch(String("left:a:p:") + c.text, n));
        EXPECT_EQ(n.offset, c.offset);
        EXPECT_EQ(std::string(n.anchor.c_str()), "a");
        EXPECT_EQ(std::string(n.prefix.c_str()), "p");
    }
}

}  // namespace
