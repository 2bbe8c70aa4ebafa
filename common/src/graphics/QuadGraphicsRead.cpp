// Reading of QuadGraphics: the "QuadGraphics" element, its "Quad" and
// "Border" children (optionally inside "Quads"), in create mode (a new
// object) or update mode (re-reading into the existing quads by name).
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Log.h"
#include "core/ParseColor.h"
#include "core/QuickXmlTree.h"
#include "gl/Texture.h"
#include "graphics/QuadGraphics.h"

namespace {

// Keeps a binding's token when the attribute was there.
void keep(Vector<RefPtr<Token>, 10>& tokens, RegTokenRet&& ret) {
    // Only bindings that actually found their attribute leave a token to keep.
    if (ret.token) tokens.push_back(RefPtr<Token>(ret));
}

struct BlendName {
    const char* name;
    GLenum factor;
};
// Names are matched exactly as written. Any name not listed falls back to the caller's default
// factor.
const BlendName kBlendNames[] = {
    {"zero", GL_ZERO},           {"one", GL_ONE},
    {"src_color", GL_SRC_COLOR}, {"one_minus_src_color", GL_ONE_MINUS_SRC_COLOR},
    {"src_alpha", GL_SRC_ALPHA}, {"one_minus_src_alpha", GL_ONE_MINUS_SRC_ALPHA},
    {"dst_alpha", GL_DST_ALPHA}, {"one_minus_dst_alpha", GL_ONE_MINUS_DST_ALPHA},
};

}  // namespace

// NaN gives 0, values beyond the int range clamp to its ends, and the rest truncate toward zero:
// -2.7 gives -2 and 3e9 gives 2147483647.
int QuadGraphics::truncateToInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

GLenum QuadGraphics::blendFactorByName(const String& factorName, GLenum fallback) {
    for (const BlendName& b : kBlendNames)
        if (factorName == b.name) return b.factor;
    return fallback;
}

// Create mode reads the object's identity and fills new quads. Update mode keeps the identity,
// re-reads quads that match by name, and ignores Border elements. Both modes end by recomputing
// transparency and marking every text dirty. The return is -1 when no name can be found.
int QuadGraphics::deSerialize(TreeVisitor& v, bool update) {
    if (!update) {
        needsBlending = false;
        v.attr("name", &name).attr("texture", &textureName).attr("textureAtlas", &textureAtlasName);
        v.attr("useFiltering", &useFiltering).attr("shaderNames", &shaderNames);
    }
    if (name.isEmpty()) name = textureName;
    if (name.isEmpty()) return -1;

    v.attr("shaderTag", &shaderTag).attr("fixedSize", &fixedSize).attr("fillViewport", &fillViewport);
    v.attr("layer", &position.z).attr("placeholder", &placeholder);
    // opacityChanged and scaleChanged are the flags that render and renderCallback check before
    // acting on these bindings.
    keep(tokens, v.varAttr("opacity", &opacity, update, &opacityChanged));
    v.attr("visible", &visible).attr("globalOffset", &globalOffset);
    keep(tokens, v.varAttr("globalOffsetX", &globalOffset.x, update, nullptr));
    keep(tokens, v.varAttr("globalOffsetY", &globalOffset.y, update, nullptr));
    v.attr("interactive", &interactive);
    keep(tokens, v.varAttr("globalScale", &globalScale, update, &scaleChanged));
    keep(tokens, v.varAttr("offsetTop", &offsetTop, update, nullptr));
    keep(tokens, v.varAttr("offsetBottom", &offsetBottom, update, nullptr));
    keep(tokens, v.varAttr("fontScale", &fontScale, update, &scaleChanged));

    // The quads may sit inside a "Quads" wrapper or directly under the element. Children are read
    // from whichever is current.
    bool inQuads = v.enter("Quads");
    if (v.enterFirstChild()) {
        while (v.next()) {
            String element = v.name();
            if (element == "Quad") {
                String quadName;
                v.attr("name", &quadName);
                if (!update) {
                    RefPtr<Quad> quad(new Quad());
                    quad->name = quadName;
                    parseQuad(*quad, v, false);
                    quads.push_back(std::move(quad));
                    continue;
                }
                // Only the first quad with a matching name is updated, so a duplicate name is
                // never reached.
                Quad* found = nullptr;
                for (RefPtr<Quad>& q : quads) {
                    if (q->name == quadName) {
                        found = q.get();
                        break;
                    }
                }
                if (found)
                    parseQuad(*found, v, true);
                else
                    logError("QuadGraphics[%s]::deSerialize quad could not find \"%s\"", name.c_str(),
                             quadName.c_str());
            } else if (element == "Border" && !update) {
                readBorder(v);
            }
        }
        v.leave();
    }
    if (inQuads) v.leave();
    updateTransparency();
    for (RefPtr<Quad>& q : quads) q->textDirty = true;
    return 0;
}

// Reads one quad's attributes in a fixed order; the text and colour must be read before the checks
// that depend on them. Bindings that feed layout and opacity go to the quad's own token list, and
// the rest go to the object's list.
void QuadGraphics::parseQuad(Quad& quad, TreeVisitor& v, bool update) {
    Vector<RefPtr<Token>, 10>& layoutTokens = quad.tokens;

    // interactive accepts "true", "false" or an integer. An absent attribute keeps the previous
    // value in update mode.
    if (!update) quad.interactive = 0;
    String interactiveText;
    v.attr("interactive", &interactiveText);
    if (!interactiveText.isEmpty()) {
        if (interactiveText == "true")
            quad.interactive = 1;
        else if (interactiveText == "false")
            quad.interactive = 0;
        else
            quad.interactive = int(interactiveText.toInt());
    }
    // "border" writes the object-wide borderWidth, so the last quad that gives it decides the
    // frame in buildMesh.
    v.attr("sprite", &quad.sprite).attr("border", &borderWidth);
    v.attr("blendsrc", &quad.blendSrcName).attr("blenddst", &quad.blendDstName);
    v.attr("cacheTag", &quad.cacheTag).attr("hitTolerance", &quad.hitTolerance);
    v.attr("float", &quad.floating).attr("pulse", &quad.pulse);
    quad.blendSrc = blendFactorByName(quad.blendSrcName, GL_SRC_ALPHA);
    quad.blendDst = blendFactorByName(quad.blendDstName, GL_ONE_MINUS_SRC_ALPHA);
    keep(tokens, v.varAttr("texRot", &quad.texRot, update, nullptr));
    v.attr("layer", &quad.layer);
    // Each parse, including an update, resets the fx rotation to identity.
    quad.fxMatrix = Mat2f::identity();
    keep(tokens, v.varAttr("fxValue", &quad.fxValue, update, nullptr));
    const char* colorText = nullptr;
    size_t colorLength = 0;
    v.attr("color", &colorText, &colorLength);
    if (colorText) quad.color = parseColor(colorText, int(colorLength));
    if (quad.opacity < 1.0f || quad.color.x < 1.0f) needsBlending = true;

    v.attr("texture", &quad.textureName);
    // Defaults to the current key, so an absent attribute changes nothing. A change in either the
    // literal text or the key marks the text dirty.
    String resource = quad.textKey;
    v.attr("resource", &resource).attr("font", &quad.font).attr("textalign", &quad.textAlign);
    String centerText;
    v.attr("centertext", &centerText);
    String textBefore = quad.text;
    keep(tokens, v.varAttr("text", &quad.text, update, &quad.textDirty));
    keep(tokens, v.varAttr("fontSize", &quad.fontSize, update, &quad.textDirty));
    keep(tokens, v.varAttr("textOffsetX", &quad.textOffset.x, update, &quad.textDirty));
    keep(tokens, v.varAttr("textOffsetY", &quad.textOffset.y, update, &quad.textDirty));
    if (quad.text != textBefore || resource != quad.textKey) {
        quad.textKey = resource;
        quad.textDirty = true;
    }
    if (centerText == "true") quad.textAlign = "center";

    v.attr("offsetZ", &quad.offsetZ).attr("maxHeight", &quad.maxHeight).attr("minHeight", &quad.minHeight);
    String valign, halign;
    v.attr("valign", &valign).attr("halign", &halign);
    // valign rules are passed with true and halign rules with false.
    quad.appendRules(valign, true);
    quad.appendRules(halign, false);
    v.attr("aspect", &quad.aspect).attr("alwaysPreserveAspect", &quad.alwaysPreserveAspect);
    v.attr("rotationPoint", &quad.rotationPoint).attr("centerOffset", &quad.centerOffset);
    // offsetIsInPixels takes priority over offsetUnit. An unknown unit name leaves the unit as it
    // was.
    bool inPixels = false;
    v.attr("offsetIsInPixels", &inPixels);
    if (inPixels) {
        quad.offsetUnit = ScreenLayout::Points;
    } else {
        String unit;
        v.attr("offsetUnit", &unit);
        if (unit == "pixels")
            quad.offsetUnit = ScreenLayout::Points;
        else if (unit == "minSide")
            quad.offsetUnit = ScreenLayout::MinSide;
        else if (unit == "sameSide")
            quad.offsetUnit = ScreenLayout::SameSide;
    }
    v.attr("clipToScreenSize", &quad.clipToScreenSize).attr("layoutDebug", &quad.layoutDebug);
    v.attr("clippedBy", &quad.clippedBy);
    keep(layoutTokens, v.varAttr("texScale", &quad.texScale, update, nullptr));
    keep(layoutTokens, v.varAttr("adjustSize", &quad.adjustSize, update, nullptr));
    keep(layoutTokens, v.varAttr("scaleSize", &quad.scaleSize, update, nullptr));
    keep(layoutTokens, v.varAttr("opacity", &quad.opacity, update, &opacityChanged));
    v.attr("visible", &quad.visible).attr("placeholder", &quad.placeholder);
    v.attr("angleX", &quad.angle.x).attr("angleY", &quad.angle.y).attr("angleZ", &quad.angle.z);
    v.attr("texX", &quad.texX).attr("texY", &quad.texY);
    v.attr("texWidth", &quad.texWidth).attr("texHeight", &quad.texHeight);
    keep(layoutTokens, v.varAttr("offsetX", &quad.offset.x, update, nullptr));
    keep(layoutTokens, v.varAttr("offsetY", &quad.offset.y, update, nullptr));
    keep(layoutTokens, v.varAttr("width", &quad.width, update, nullptr));
    keep(layoutTokens, v.varAttr("height", &quad.height, update, nullptr));
    keep(layoutTokens, v.varAttr("maxWidth", &quad.maxWidth, update, nullptr));
    keep(layoutTokens, v.varAttr("pixWidth", &quad.pixWidth, update, nullptr));
    keep(layoutTokens, v.varAttr("pixHeight", &quad.pixHeight, update, nullptr));
    v.attr("mayShrink", &quad.mayShrink);

    // A provisional aspect from the pixel rectangle; without a width the
    // loaded texture sets it.
    if (quad.height <= 0.0f && quad.aspect <= 0.0f && quad.texWidth != 0 &&
        (!textureName.isEmpty() || !quad.textureName.isEmpty() || !quad.text.isEmpty()))
        quad.aspect = float(quad.texHeight) / float(quad.texWidth);

    // In update mode the quad may already have a texture, so its texel rectangle is refreshed from
    // the new pixel coordinates.
    Texture* t = quad.texture.get();
    if (t && t->width > 0 && t->height > 0 && quad.texX != -1 && quad.texY != -1)
        quad.texRect = texelRect(quad.texX, quad.texY, quad.texWidth, quad.texHeight, t->width, t->height);
}

// A border with a texture or sprite is cut into nine pieces of that image, each aligned to an
// edge, a corner or the middle of the target. Negative texture coordinates and sizes count back
// from the image's far edge.
void QuadGraphics::readBorder(TreeVisitor& v) {
    BorderDescription b;
    v.attr("name", &b.name).attr("target", &b.target).attr("texScale", &b.texScale).attr("prefix", &b.prefix);
    v.attr("texture", &b.texture).attr("sprite", &b.sprite).attr("fitInside", &b.fitInside);
    v.attr("interactive", &b.interactive).attr("insets", &b.insets);
    v.attr("offsetX", &b.offsetX).attr("offsetY", &b.offsetY).attr("outlet", &b.outlet);
    v.attr("placeholder", &b.placeholder).attr("pulse", &b.pulse);
    // Without texture or sprite the frame is made of separately named
    // atlas sprites.
    if (b.texture.isEmpty() && b.sprite.isEmpty()) {
        addSpriteBorder(b, v);
        return;
    }

    // Insets are texture pixels; capped so that their sums stay ints.
    auto inset = [](float v) { return truncateToInt(std::max(-1.0e6f, std::min(v, 1.0e6f))); };
    const int L = inset(b.insets.x), T = inset(b.insets.y), R = inset(b.insets.z), B = inset(b.insets.w);
    const float ox = b.offsetX, oy = b.offsetY;
    // fitInside blends between two placements. At 0, s = texScale and k = 0, so the corners sit
    // outside the target by their full inset. At 1, s = 0, so the corners sit inside, and the
    // middle pieces shrink by (L+R)·k pixels and shift by (L−R)·k/2.
    const float s = float((1.0 - double(b.fitInside)) * double(b.texScale));
    const float k = b.texScale * b.fitInside;
    const float mx = ox + float(L) * k - float(L + R) * k * 0.5f;
    const float my = oy + float(T) * k - float(T + B) * k * 0.5f;
    const String t = b.target;
    const String lb = "LeftBorder:" + t, rb = "RightBorder:" + t, tb = "TopBorder:" + t, bb = "BottomBorder:" + t,
                 match = "Match:" + t;

    // A corner's texture origin sits at the image corner: on a 64-wide image with R = 8, texX -8
    // resolves to 56. The middle width -(L+R) resolves to 48 when L = 8.
    addBorderQuad(b, "tl", lb, tb, 0, 0, ox - L * s, oy - T * s, 0, 0, L, T);
    addBorderQuad(b, "tr", rb, tb, -R, 0, ox - R * s, oy - T * s, 0, 0, R, T);
    // The bottom pieces use -oy, so one offset moves the top and bottom rows in opposite
    // directions.
    addBorderQuad(b, "br", rb, bb, -R, -B, ox - R * s, -oy - B * s, 0, 0, R, B);
    addBorderQuad(b, "bl", lb, bb, 0, -B, ox - L * s, -oy - B * s, 0, 0, L, B);
    addBorderQuad(b, "mid", match, match, L, T, mx, my, -(L + R) * k, -(T + B) * k, -(L + R), -(T + B));
    addBorderQuad(b, "top", match, tb, L, 0, mx, oy - T * s, -(L + R) * k, 0, -(L + R), T);
    addBorderQuad(b, "left", lb, match, 0, T, ox - L * s, my, 0, -(T + B) * k, L, -(T + B));
    addBorderQuad(b, "bottom", match, bb, L, -B, mx, -oy - B * s, -(L + R) * k, 0, -(L + R), B);
    addBorderQuad(b, "right", rb, match, -R, T, ox - R * s, my, 0, -(T + B) * k, R, -(T + B));
}

// Writes the piece as a "Quad" document and parses it as if it had been read, so it follows the
// same defaults and rules. Zero offsets and pixel sizes are left out so the quad's own defaults
// apply, and the piece is named after the border and the piece.
void QuadGraphics::addBorderQuad(const BorderDescription& border, const char* piece, const String& halign,
                                 const String& valign, int texX, int texY, float offsetX, float offsetY, float pixWidth,
                                 float pixHeight, int texWidth, int texHeight) {
    QuickXmlTree tree(nullptr, String("Quad"));
    TreeBuilder& b = tree.builder;
    b.attr("pulse", border.pulse).attr("texture", border.texture).attr("sprite", border.sprite);
    b.attr("offsetIsInPixels", true).attr("interactive", border.interactive ? 1 : 0);
    b.attr("valign", valign).attr("halign", halign).attr("texScale", border.texScale);
    b.attr("texX", texX).attr("texY", texY).attr("texWidth", texWidth).attr("texHeight", texHeight);
    b.attr("placeholder", border.placeholder);
    if (offsetX != 0.0f) b.attr("offsetX", offsetX);
    if (offsetY != 0.0f) b.attr("offsetY", offsetY);
    if (pixWidth != 0.0f) b.attr("pixWidth", pixWidth);
    if (pixHeight != 0.0f) b.attr("pixHeight", pixHeight);
    RefPtr<Quad> quad(new Quad());
    quad->name = border.name + "_" + piece;
    parseQuad(*quad, tree.visitor, false);
    quads.push_back(std::move(quad));
}
