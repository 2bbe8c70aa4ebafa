// The layout rules of screen quads: the rule text, and the solver's
// rectangles and matrices for rule cases computed by hand on a 400 x 300
// point screen (layout extents 1 x 0.75).
#include "graphics/ScreenLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

const float kEps = 1e-5f;

// At scale 1, one point is 1/400 of the layout width.
ScreenLayout::Screen screen400x300() {
    ScreenLayout::Screen s;
    s.pixelWidth = 400;
    s.pixelHeight = 300;
    s.scale = 1.0f;
    s.width = 1.0f;
    s.height = 0.75f;
    return s;
}

// Formats each entry as "alignType:reference", so a whole list can be compared in one assertion.
std::vector<std::string> rules(const Vector<LayoutEntry, 10>& list) {
    std::vector<std::string> out;
    for (const LayoutEntry& e : list) out.push_back(std::to_string(e.alignType) + ":" + e.reference.c_str());
    return out;
}

Rect rect(float x, float y, float w, float h) {
    Rect r;
    r.position = Vec2f(x, y);
    r.size = Vec2f(w, h);
    return r;
}

TEST(ScreenLayoutRules, TextBecomesEntriesOfItsAxis) {
    // The last two cases give the enum values: Top 0, Center 1, Bottom 2, Left 3, Right 4,
    // LeftBorder 5, TopBorder 6, BottomBorder 7, RightBorder 8, LeftOf 9, Above 10, Below 11,
    // RightOf 12, Match 13, CenterIn 14, GrowTo 15.
    const struct {
        const char* name;
        const char* text;
        bool vertical;
        std::vector<std::string> entries;
    } cases[] = {
        {"two rules with references", "Top:header Below:title", true, {"0:header", "11:title"}},
        {"empty text adds nothing", "", false, {}},
        {"unknown horizontal name is Left", "Centre", false, {"3:"}},
        {"horizontal name in valign is Top", "LeftOf:A", true, {"0:A"}},
        {"text after a second colon is ignored", "Match:a:b", false, {"13:a"}},
        {"an empty piece counts", "Top  Bottom", true, {"0:", "0:", "2:"}},
        {"every horizontal name",
         "Left Center Right LeftBorder RightBorder LeftOf RightOf Match CenterIn GrowTo",
         false,
         {"3:", "1:", "4:", "5:", "8:", "9:", "12:", "13:", "14:", "15:"}},
        {"every vertical name",
         "Top Center Bottom TopBorder BottomBorder Above Below Match CenterIn GrowTo",
         true,
         {"0:", "1:", "2:", "6:", "7:", "10:", "11:", "13:", "14:", "15:"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenLayout layout;
        layout.appendRules(String(c.text), c.vertical);
        EXPECT_EQ(rules(c.vertical ? layout.vertical : layout.horizontal), c.entries);
        // Rules go only to the axis named by the flag.
        EXPECT_TRUE((c.vertical ? layout.horizontal : layout.vertical).empty());
    }
    // A second reading appends.
    ScreenLayout layout;
    layout.appendRules(String("Top"), true);
    // A second call appends to the list rather than replacing it.
    layout.appendRules(String("Bottom"), true);
    EXPECT_EQ(rules(layout.vertical), (std::vector<std::string>{"0:", "2:"}));
}

TEST(ScreenLayoutSolve, RuleCasesPlaceTheQuad) {
    ScreenLayout::Outlets outlets;
    // A spans x 0.3 to 0.5 and y 0.4 to 0.5. L ends at x 0.3 and y 0.3. R starts at x 0.7. Tall is
    // 0.5 on each side.
    outlets.set(String("A"), rect(0.3f, 0.4f, 0.2f, 0.1f));
    outlets.set(String("L"), rect(0.1f, 0.2f, 0.2f, 0.1f));
    outlets.set(String("R"), rect(0.7f, 0.0f, 0.1f, 0.1f));
    outlets.set(String("Tall"), rect(0.0f, 0.0f, 0.5f, 0.5f));

    const struct {
        const char* name;
        std::function<void(ScreenLayout&)> setup;
        Rect expected;
    } cases[] = {
        {"Left with an offset",
         [](ScreenLayout& l) {
             l.appendRules("Left", false);
             l.offset = Vec2f(0.1f, 0);
             l.width = 0.3f;
             // The aspect is height over width, so the height is 0.3 × 0.5 = 0.15.
             l.aspect = 0.5f;
         },
         rect(0.1f, 0, 0.3f, 0.15f)},
        {"Right with an offset",
         [](ScreenLayout& l) {
             l.appendRules("Right", false);
             l.offset = Vec2f(0.1f, 0);
             // The offset moves the quad in from the right edge: x = 1 − 0.3 − 0.1 = 0.6.
             l.width = 0.3f;
             l.aspect = 0.5f;
         },
         rect(0.6f, 0, 0.3f, 0.15f)},
        {"Left and Right stretch",
         [](ScreenLayout& l) {
             l.appendRules("Left Right", false);
             // Both edges move in by 0.05, so the width is 0.9. With no height and no aspect, the
             // height stays 0.
             l.offset = Vec2f(0.05f, 0);
         },
         rect(0.05f, 0, 0.9f, 0)},
        {"no rules: the offset does nothing",
         [](ScreenLayout& l) {
             // With no rules the offset is not applied, and the quad stays at the origin.
             l.offset = Vec2f(0.3f, 0.3f);
             l.width = 0.2f;
             l.aspect = 1;
         },
         rect(0, 0, 0.2f, 0.2f)},
        {"Center with centerOffset moves the centre",
         [](ScreenLayout& l) {
             l.appendRules("Center", false);
             l.appendRules("Center", true);
             // The offset moves the centre. The horizontal centre is 0.5 + 0.1 = 0.6, so x = 0.5.
             // The vertical centre is 0.375 − 0.1, so y = 0.275.
             l.centerOffset = true;
             l.offset = Vec2f(0.1f, 0);
             l.width = 0.2f;
             l.aspect = 1;
         },
         rect(0.5f, 0.275f, 0.2f, 0.2f)},
        {"Left with centerOffset places the centre",
         [](ScreenLayout& l) {
             l.appendRules("Left", false);
             l.centerOffset = true;
             // The centre lands at 0.5, so the left edge is at 0.5 − 0.1 = 0.4.
             l.offset = Vec2f(0.5f, 0);
             l.width = 0.2f;
             l.aspect = 1;
         },
         rect(0.4f, 0, 0.2f, 0.2f)},
        {"offset in points",
         [](ScreenLayout& l) {
             l.appendRules("Left", false);
             l.appendRules("Top", true);
             // 40 and 30 points on a 400-point-wide screen give 0.1 and 0.075, with no 0.75 factor
             // on y.
             l.offsetUnit = ScreenLayout::Points;
             l.offset = Vec2f(40, 30);
             l.width = 0.2f;
             l.aspect = 1;
         },
         rect(0.1f, 0.075f, 0.2f, 0.2f)},
        {"offset in layout units",
         [](ScreenLayout& l) {
             l.appendRules("Left", false);
             l.appendRules("Top", true);
             // The offset is used as it stands on both axes, so y is 0.1 and not 0.075.
             l.offsetUnit = ScreenLayout::MinSide;
             l.offset = Vec2f(0.1f, 0.1f);
             l.width = 0.2f;
             l.aspect = 1;
         },
         rect(0.1f, 0.1f, 0.2f, 0.2f)},
        {"Bottom with an offset of the screen height",
         [](ScreenLayout& l) {
             l.appendRules("Bottom", true);
             // In the default unit, vertical values scale by 0.75: the offset becomes 0.075 and
             // the height 0.15, so y = 0.75 − 0.15 − 0.075 = 0.525.
             l.offset = Vec2f(0, 0.1f);
             l.height = 0.2f;
             l.width = 0.1f;
         },
         rect(0, 0.525f, 0.1f, 0.15f)},
        {"natural size from the texture rectangle",
         [](ScreenLayout& l) {
             l.texWidth = 100;
             l.texHeight = 50;
             // The size is 100 × 2 / 400 = 0.5 wide and 50 × 2 / 400 = 0.25 high.
             l.texScale = 2;
         },
         rect(0, 0, 0.5f, 0.25f)},
        {"natural height from pixWidth and aspect",
         [](ScreenLayout& l) {
             // 40 / 400 = 0.1 wide, and the aspect gives 0.05 high.
             l.pixWidth = 40;
             l.aspect = 0.5f;
         },
         rect(0, 0, 0.1f, 0.05f)},
        {"height and aspect give the width",
         [](ScreenLayout& l) {
             // The height is 0.4 × 0.75 = 0.3, and the width is 0.3 / 0.5 = 0.6.
             l.height = 0.4f;
             l.aspect = 0.5f;
         },
         rect(0, 0, 0.6f, 0.3f)},
        {"Match widened by pixWidth",
         [](ScreenLayout& l) {
             l.appendRules("Match:A", false);
             l.appendRules("Match:A", true);
             // 20 points add 0.05 of width around A's centre 0.4, giving 0.25 wide starting at
             // 0.275.
             l.pixWidth = 20;
         },
         rect(0.275f, 0.4f, 0.25f, 0.1f)},
        {"GrowTo alone takes the larger width",
         [](ScreenLayout& l) {
             // The width grows to Tall's 0.5. The height stays at the 0.2 computed from the aspect
             // before the growth.
             l.appendRules("GrowTo:Tall", false);
             l.width = 0.2f;
             l.aspect = 1;
         },
         rect(0, 0, 0.5f, 0.2f)},
        {"vertical GrowTo compares the current height",
         [](ScreenLayout& l) {
             // Top at 0.075 and bottom at 0.675 span 0.6; the reference's 0.5
             // exceeds the quad's own 0.075, so the edges move in by 0.05.
             l.appendRules("Top Bottom GrowTo:Tall", true);
             l.offset = Vec2f(0, 0.1f);
             l.height = 0.1f;
             l.width = 0.1f;
         },
         rect(0, 0.125f, 0.1f, 0.5f)},
        {"Match on both axes preserving the aspect",
         [](ScreenLayout& l) {
             l.appendRules("Match:A", false);
             l.appendRules("Match:A", true);
             // A's height of 0.1 and left edge of 0.3 are kept, and the width shrinks to 0.1 / 2 =
             // 0.05 to hold the aspect.
             l.alwaysPreserveAspect = true;
             l.aspect = 2;
         },
         rect(0.3f, 0.4f, 0.05f, 0.1f)},
        {"RightOf and LeftOf span the gap", [](ScreenLayout& l) { l.appendRules("RightOf:L LeftOf:R", false); },
         rect(0.3f, 0, 0.4f, 0)},
        {"Below with an offset",
         [](ScreenLayout& l) {
             // L's bottom at 0.3 plus 0.1 × 0.75 puts the top at 0.375.
             l.appendRules("Below:L", true);
             l.offset = Vec2f(0, 0.1f);
             l.width = 0.1f;
             l.aspect = 1;
         },
         rect(0, 0.375f, 0.1f, 0.1f)},
        {"CenterIn",
         [](ScreenLayout& l) {
             // A's centre (0.4, 0.45) minus half of 0.1 by 0.05 gives (0.35, 0.425).
             l.appendRules("CenterIn:A", false);
             l.appendRules("CenterIn:A", true);
             l.width = 0.1f;
             l.aspect = 0.5f;
         },
         rect(0.35f, 0.425f, 0.1f, 0.05f)},
        {"a missing reference is the empty rectangle",
         [](ScreenLayout& l) {
             // An unknown name gives a zero rectangle at the origin. Its left border 0 plus the
             // offset puts x at 0.1.
             l.appendRules("LeftBorder:missing", false);
             l.offset = Vec2f(0.1f, 0);
         },
         rect(0.1f, 0, 0, 0)},
        {"clipToScreenSize cuts at the left edge",
         [](ScreenLayout& l) {
             l.appendRules("Left", false);
             // x = −0.1 is cut to 0, leaving a width of 0.4. The height stays 0.25 because y = 0
             // is not cut.
             l.offset = Vec2f(-0.1f, 0);
             l.width = 0.5f;
             l.aspect = 0.5f;
             l.clipToScreenSize = true;
         },
         rect(0, 0, 0.4f, 0.25f)},
        {"scaleSize scales the published rectangle about its centre",
         [](ScreenLayout& l) {
             l.width = 0.4f;
             l.aspect = 0.5f;
             // The 0.4 × 0.2 rectangle centred at (0.2, 0.1) halves to 0.2 × 0.1 at (0.1, 0.05).
             l.scaleSize = 0.5f;
         },
         rect(0.1f, 0.05f, 0.2f, 0.1f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenLayout layout;
        layout.name = "q";
        c.setup(layout);
        ScreenLayout::Result result;
        // solve also writes solvedWidth and solvedHeight back into the layout.
        ScreenLayout::solve(layout, screen400x300(), outlets, result);
        EXPECT_NEAR(result.rect.position.x, c.expected.position.x, kEps);
        EXPECT_NEAR(result.rect.position.y, c.expected.position.y, kEps);
        EXPECT_NEAR(result.rect.size.x, c.expected.size.x, kEps);
        EXPECT_NEAR(result.rect.size.y, c.expected.size.y, kEps);
    }
}

TEST(ScreenLayoutSolve, ClippingKeepsAFractionOfTheTexture) {
    ScreenLayout layout;
    layout.appendRules("Left", false);
    layout.appendRules("Top", true);
    // x = −0.1 cuts 0.1 off a width of 0.5, leaving 0.8 of the texture across.
    layout.offset = Vec2f(-0.1f, -0.1f);
    layout.width = 0.5f;
    layout.aspect = 0.5f;
    layout.clipToScreenSize = true;
    layout.texHeight = 100;
    // texHeight × texScale = 200 is the divisor of offset.y in the second term of the expected
    // uvOffset.y.
    layout.texScale = 2;
    ScreenLayout::Result result;
    ScreenLayout::solve(layout, screen400x300(), ScreenLayout::Outlets(), result);
    EXPECT_NEAR(result.uvScale.x, 0.8f, kEps);
    // y = -0.075 of a height of 0.25 is cut: 0.7 is kept.
    EXPECT_NEAR(result.uvScale.y, 0.7f, kEps);
    EXPECT_NEAR(result.uvOffset.y, -0.15f - (-0.1f / 200.0f), kEps);
    // The solved height is 0.25 − 0.075 after the top is cut.
    EXPECT_NEAR(layout.solvedHeight, 0.175f, kEps);

    // Without a texture height the offset term is 0 (no division by 0).
    layout.texHeight = 0;
    // The solved sizes written by the first solve are cleared, so the second solve starts from the
    // same state as the first.
    layout.solvedWidth = layout.solvedHeight = 0;
    ScreenLayout::solve(layout, screen400x300(), ScreenLayout::Outlets(), result);
    EXPECT_NEAR(result.uvOffset.y, -0.15f, kEps);
}

TEST(ScreenLayoutSolve, MatricesMapTheUnitSquare) {
    const struct {
        const char* name;
        std::function<void(ScreenLayout&)> setup;
        Vec3f corner;  // a corner of the unit square
        Vec3f expected;
    } cases[] = {
        {"translation and size",
         [](ScreenLayout& l) {
             l.appendRules("Left", false);
             l.appendRules("Top", true);
             // The quad sits at x 0.1 and y 0.2 × 0.75 = 0.15, and the unit square is scaled to
             // 0.2, so (1, 1) lands at (0.3, 0.35).
             l.offset = Vec2f(0.1f, 0.2f);
         },
         Vec3f(1, 1, 0), Vec3f(0.3f, 0.35f, 0)},
        {"adjustSize shrinks the drawn quad about its centre", [](ScreenLayout& l) { l.adjustSize = 0.5f; },
         Vec3f(0, 0, 0), Vec3f(0.05f, 0.05f, 0)},
        {"z rotation about the centre",
         [](ScreenLayout& l) {
             // Around the centre (0.1, 0.1), corner (0, 0) sits at (−0.1, −0.1) and turns to (0.1,
             // −0.1), which ends at (0.2, 0).
             l.angle.z = 90;
             l.rotationPoint = "Center";
         },
         Vec3f(0, 0, 0), Vec3f(0.2f, 0, 0)},
        {"z rotation about the top-left corner", [](ScreenLayout& l) { l.angle.z = 90; }, Vec3f(1, 0, 0),
         Vec3f(0, 0.2f, 0)},
        {"x rotation about the top edge",
         [](ScreenLayout& l) {
             l.appendRules("Top", true);
             // With Top the pivot is the top edge y = 0. Corner (0, 1), 0.2 below it, goes to y =
             // 0.2·cos60° = 0.1 and z = 0.2·sin60°. Without a vertical rule the pivot is the
             // bottom edge, and corner (0, 0) ends at the same point.
             l.angle.x = 60;
         },
         Vec3f(0, 1, 0), Vec3f(0, 0.1f, 0.17320508f)},
        {"x rotation about the bottom edge", [](ScreenLayout& l) { l.angle.x = 60; }, Vec3f(0, 0, 0),
         Vec3f(0, 0.1f, 0.17320508f)},
        {"y rotation about the right edge",
         [](ScreenLayout& l) {
             l.appendRules("Right", false);
             // Right puts the quad at x 0.8 to 1.0, and it pivots on the edge at 1.0. Corner (0,
             // 0), 0.2 left of that edge, swings to x 1.0, z 0.2.
             l.angle.y = 90;
         },
         Vec3f(0, 0, 0), Vec3f(1.0f, 0, 0.2f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenLayout layout;
        // Every case starts from a 0.2 square placed at the origin by default.
        layout.width = 0.2f;
        layout.aspect = 1;
        c.setup(layout);
        ScreenLayout::Result result;
        ScreenLayout::solve(layout, screen400x300(), ScreenLayout::Outlets(), result);
        Vec3f p = result.transform.transform(c.corner, 1.0f);
        EXPECT_NEAR(p.x, c.expected.x, kEps);
        EXPECT_NEAR(p.y, c.expected.y, kEps);
        EXPECT_NEAR(p.z, c.expected.z, kEps);
    }
}

TEST(ScreenLayoutSolve, ARuleOfTheOtherAxisIsReportedAndSkipped) {
    ScreenLayout layout;
    layout.name = "badge";
    layout.appendRules("Right", false);
    LayoutEntry wrong;
    // Below (11) is a vertical rule. In the horizontal list it is logged as unknown and skipped,
    // while Right still sets x to 1 − 0.2 = 0.8.
    wrong.alignType = ScreenLayout::Below;
    layout.horizontal.push_back(wrong);
    layout.width = 0.2f;
    layout.aspect = 1;
    ScreenLayout::Result result;
    kvtest::StderrCapture capture;
    ScreenLayout::solve(layout, screen400x300(), ScreenLayout::Outlets(), result);
    EXPECT_NE(capture.text().find("ScreenLayout[badge] ERROR Unknown align type 11"), std::string::npos);
    EXPECT_NEAR(result.rect.position.x, 0.8f, kEps);
}

}  // namespace
