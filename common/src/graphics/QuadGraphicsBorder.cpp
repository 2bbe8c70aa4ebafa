// Sprite-only borders of QuadGraphics: a "Border" element without texture
// or sprite frames its target with nine atlas sprites (sixteen with a notch
// that reaches out to another quad), each a quad placed purely by layout
// rules against the target, so the frame follows it wherever it is placed.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/QuickXmlTree.h"
#include "graphics/QuadGraphics.h"

namespace {

// The pieces whose sprite names an element may give, in reading order.
const char* const kSpritePieces[] = {"mid", "tl", "top", "tr", "right", "br", "bottom", "bl", "left"};
enum SpritePiece { Mid, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// The outline a pen follows around a notched frame: for each step the
// piece (by its place among the appended pieces) and its direction in
// eighths of a turn.
struct OutlineStep {
    int piece;
    int direction;
};
const OutlineStep kLeftOutline[13] = {{11, 0}, {7, 1}, {9, 2}, {0, 1},  {1, 0}, {2, 7}, {3, 6},
                                      {4, 5},  {5, 4}, {6, 3}, {10, 2}, {8, 3}, {12, 4}};
const OutlineStep kRightOutline[13] = {{10, 4}, {6, 3}, {8, 2}, {2, 3}, {1, 4}, {0, 5}, {14, 6},
                                       {5, 7},  {4, 0}, {3, 1}, {9, 2}, {7, 1}, {11, 0}};

}  // namespace

bool QuadGraphics::parseNotch(const String& outlet, Notch& notch) {
    notch = Notch();
    Vector<String> parts = outlet.split(':');
    if (parts.size() != 4) return false;
    if (parts[0] != "left" && parts[0] != "right") return false;
    notch.side = parts[0];
    notch.anchor = parts[1];
    notch.prefix = parts[2];
    const char* text = parts[3].c_str();
    char* end = nullptr;
    double v = std::strtod(text, &end);
    notch.offset = end == text ? 0.0f : float(v);
    return true;
}

String QuadGraphics::addSpriteQuad(const BorderDescription& border, TreeVisitor& element, const String& sprite,
                                   const String& piece, const String& halign, const String& valign,
                                   const Vec2f& extraOffset) {
    // Written as a document and read back, so that the piece reads exactly
    // as a "Quad" element would, with the border element's references. The
    // piece stands inside an element named like this object, so that its
    // floats (fxValue above all) bind under (object, piece) as a written
    // quad's do.
    QuickXmlTree tree(&element, String("QuadGraphics"));
    TreeBuilder& b = tree.builder;
    b.attr("name", name);
    b.enter("Quad");
    tree.visitor.enter("Quad");
    String pieceName = border.name + "_" + piece;
    b.attr("pulse", border.pulse).attr("sprite", sprite).attr("offsetIsInPixels", true);
    b.attr("interactive", border.interactive ? 1 : 0).attr("valign", valign).attr("halign", halign);
    b.attr("texScale", border.texScale);
    b.attr("offsetX", border.offsetX + extraOffset.x).attr("offsetY", extraOffset.y + border.offsetY);
    b.attr("placeholder", border.placeholder).attr("fxValue", 0.0f).attr("name", pieceName);
    b.copyAttr("opacity", element);
    RefPtr<Quad> quad(new Quad());
    quad->name = pieceName;
    parseQuad(*quad, tree.visitor, false);
    quads.push_back(std::move(quad));
    return pieceName;
}

void QuadGraphics::addSpriteBorder(const BorderDescription& border, TreeVisitor& element) {
    String S[9];
    for (int i = 0; i < 9; ++i) {
        if (!border.prefix.isEmpty()) S[i] = border.prefix + kSpritePieces[i];
        element.attr(kSpritePieces[i], &S[i]);
    }
    Notch notch;
    const bool notched = parseNotch(border.outlet, notch);
    const bool right = notched && notch.side == "right";
    const bool left = notched && notch.side == "left";
    const size_t first = quads.size();
    const String& T = border.target;
    const Vec2f none(0.0f, 0.0f);
    auto add = [&](const String& sprite, const String& piece, const String& halign, const String& valign,
                   const Vec2f& extra) { return addSpriteQuad(border, element, sprite, piece, halign, valign, extra); };

    add(S[TopLeft], "tl", "LeftOf:" + T, "Above:" + T, none);
    add(S[Top], "top", "Match:" + T, "Above:" + T, none);
    add(S[TopRight], "tr", "RightOf:" + T, "Above:" + T, none);
    if (!right) add(S[Right], "right", "RightOf:" + T, "Match:" + T, none);
    add(S[BottomRight], "br", "RightOf:" + T, "Below:" + T, none);
    add(S[Bottom], "bottom", "Match:" + T, "Below:" + T, none);
    add(S[BottomLeft], "bl", "LeftOf:" + T, "Below:" + T, none);
    if (notched) {
        // The notch interrupts the side column at the anchor's height:
        // corner pieces beside the anchor's top and bottom (moved outwards
        // by the notch offset), the column above and below them, bridges
        // along the anchor's edges, and the middle sprite filling the gap
        // between target and corners.
        const String Sc = right ? "Right" : "Left", Oc = right ? "Left" : "Right";
        const String c1 = right ? "bl" : "br", c2 = right ? "tl" : "tr";
        const String& A = notch.anchor;
        const String& P = notch.prefix;
        const Vec2f out(notch.offset * border.texScale, 0.0f);
        String n1 = add(P + c1, "outlet1_inv-" + c1, Sc + "Of:" + T, "Above:" + A, out);
        String n2 = add(P + c2, "outlet2_inv-" + c2, Sc + "Of:" + T, "Below:" + A, out);
        add(border.prefix + notch.side, "outlet3_" + notch.side, Sc + "Of:" + T, "TopBorder:" + T + " Above:" + n1,
            none);
        add(border.prefix + notch.side, "outlet4_" + notch.side, Sc + "Of:" + T, "Below:" + n2 + " BottomBorder:" + T,
            none);
        add(P + "bottom", "outlet5_inv-top", Sc + "Border:" + A + " " + Sc + "Of:" + n1, "Above:" + A, none);
        add(P + "top", "outlet6_inv-bottom", Sc + "Border:" + A + " " + Sc + "Of:" + n2, "Below:" + A, none);
        add(S[Mid], "outlet_mid1", Oc + "Of:" + n1 + " " + Sc + "Of:" + T, "Match:" + n1, none);
        add(S[Mid], "outlet_mid2", Oc + "Of:" + n2 + " " + Sc + "Of:" + T, "Match:" + n2, none);
    }
    if (!left) add(S[Left], "left", "LeftOf:" + T, "Match:" + T, none);
    add(S[Mid], "mid", "Match:" + T, "Match:" + T, none);
    if (!notched) return;

    const OutlineStep* steps = right ? kRightOutline : kLeftOutline;
    for (int i = 0; i < 13; ++i) {
        Quad& q = *quads[first + size_t(steps[i].piece)];
        q.outlineIndex = i;
        const double theta = 45.0 * steps[i].direction * M_PI / 180.0;
        const float k = steps[i].direction % 2 == 0 ? 0.99f : 0.99f * 0.8f;
        const float c = float(std::cos(theta)) * k, s = float(std::sin(theta)) * k;
        q.fxMatrix = Mat2f(c, s, -s, c);
    }
}
