#include "graphics/ScreenLayout.h"

#include <cstring>

#include "core/Log.h"

namespace {

struct AlignName {
    const char* name;
    int type;
};

const AlignName kVerticalNames[] = {
    {"Top", ScreenLayout::Top},
    {"Center", ScreenLayout::Center},
    {"Bottom", ScreenLayout::Bottom},
    {"TopBorder", ScreenLayout::TopBorder},
    {"BottomBorder", ScreenLayout::BottomBorder},
    {"Above", ScreenLayout::Above},
    {"Below", ScreenLayout::Below},
    {"Match", ScreenLayout::Match},
    {"CenterIn", ScreenLayout::CenterIn},
    {"GrowTo", ScreenLayout::GrowTo},
};
const AlignName kHorizontalNames[] = {
    {"Left", ScreenLayout::Left},
    {"Center", ScreenLayout::Center},
    {"Right", ScreenLayout::Right},
    {"LeftBorder", ScreenLayout::LeftBorder},
    {"RightBorder", ScreenLayout::RightBorder},
    {"LeftOf", ScreenLayout::LeftOf},
    {"RightOf", ScreenLayout::RightOf},
    {"Match", ScreenLayout::Match},
    {"CenterIn", ScreenLayout::CenterIn},
    {"GrowTo", ScreenLayout::GrowTo},
};

bool hasRule(const Vector<LayoutEntry, 10>& rules, int type) {
    for (const LayoutEntry& e : rules)
        if (e.alignType == type) return true;
    return false;
}

void unknownType(const ScreenLayout& layout, int type) {
    logError("ScreenLayout[%s] ERROR Unknown align type %d", layout.name.c_str(), type);
}

// The two candidate edges of one axis.
struct Edges {
    float low = 0.0f, high = 0.0f;
    bool lowSet = false, highSet = false;
    void setLow(float v) {
        low = v;
        lowSet = true;
    }
    void setHigh(float v) {
        high = v;
        highSet = true;
    }
};

// What a rule does on its axis, whichever axis that is.
enum AxisRule {
    NotOnAxis,
    Start,         // Left, Top: low edge at the offset
    Middle,        // Center: centred on the screen
    End,           // Right, Bottom: high edge at the extent minus the offset
    InsideStart,   // LeftBorder, TopBorder
    InsideEnd,     // RightBorder, BottomBorder
    OutsideStart,  // LeftOf, Above: high edge before the reference
    OutsideEnd,    // RightOf, Below: low edge after the reference
    Span,          // Match
    CentreIn,      // CenterIn
    Grow           // GrowTo
};

AxisRule axisRule(int type, bool verticalAxis) {
    switch (type) {
        case ScreenLayout::Center:
            return Middle;
        case ScreenLayout::Match:
            return Span;
        case ScreenLayout::CenterIn:
            return CentreIn;
        case ScreenLayout::GrowTo:
            return Grow;
        default:
            break;
    }
    if (verticalAxis) {
        switch (type) {
            case ScreenLayout::Top:
                return Start;
            case ScreenLayout::Bottom:
                return End;
            case ScreenLayout::TopBorder:
                return InsideStart;
            case ScreenLayout::BottomBorder:
                return InsideEnd;
            case ScreenLayout::Above:
                return OutsideStart;
            case ScreenLayout::Below:
                return OutsideEnd;
            default:
                return NotOnAxis;
        }
    }
    switch (type) {
        case ScreenLayout::Left:
            return Start;
        case ScreenLayout::Right:
            return End;
        case ScreenLayout::LeftBorder:
            return InsideStart;
        case ScreenLayout::RightBorder:
            return InsideEnd;
        case ScreenLayout::LeftOf:
            return OutsideStart;
        case ScreenLayout::RightOf:
            return OutsideEnd;
        default:
            return NotOnAxis;
    }
}

// The rules of one axis in order. o is the offset, extent the screen's
// extent, margin what Match widens each side by, size the quad's solved
// size on the axis (GrowTo may set it).
Edges applyRules(const ScreenLayout& layout, bool verticalAxis, float o, float extent, float margin, float& size,
                 const ScreenLayout::Outlets& outlets) {
    Edges e;
    for (const LayoutEntry& rule : verticalAxis ? layout.vertical : layout.horizontal) {
        const Rect r = outlets.get(rule.reference);
        const float refPos = verticalAxis ? r.position.y : r.position.x;
        const float refSize = verticalAxis ? r.size.y : r.size.x;
        switch (axisRule(rule.alignType, verticalAxis)) {
            case Start:
                e.setLow(o);
                break;
            case Middle:
                e.setLow(o + extent / 2 - size / 2);
                break;
            case End:
                e.setHigh(extent - o);
                break;
            case InsideStart:
                e.setLow(refPos + o);
                break;
            case InsideEnd:
                e.setHigh(refPos + refSize - o);
                break;
            case OutsideStart:
                e.setHigh(refPos - o);
                break;
            case OutsideEnd:
                e.setLow(refPos + refSize + o);
                break;
            case Span:
                e.setLow(refPos + o);
                e.setHigh(e.low + refSize);
                if (e.high > e.low) {
                    e.low -= margin;
                    e.high += margin;
                }
                break;
            case CentreIn:
                e.setLow(refPos + refSize / 2 - size / 2 + o);
                break;
            case Grow:
                if (e.lowSet && e.highSet) {
                    // Horizontally the span of the two edges is compared,
                    // vertically the quad's current height.
                    float current = verticalAxis ? size : e.high - e.low;
                    if (refSize > current) {
                        float grow = (refSize - (e.high - e.low)) / 2;
                        e.low -= grow;
                        e.high += grow;
                    }
                } else if (refSize >= size) {
                    size = refSize;
                }
                break;
            case NotOnAxis:
                unknownType(layout, rule.alignType);
                break;
        }
    }
    return e;
}

}  // namespace

int ScreenLayout::alignTypeByName(const char* word, size_t length, bool verticalAxis) {
    const AlignName* names = verticalAxis ? kVerticalNames : kHorizontalNames;
    for (size_t i = 0; i < 10; ++i) {
        if (std::strlen(names[i].name) == length && std::memcmp(names[i].name, word, length) == 0) return names[i].type;
    }
    return verticalAxis ? Top : Left;
}

void ScreenLayout::appendRules(const String& text, bool verticalAxis) {
    if (text.isEmpty()) return;
    Vector<LayoutEntry, 10>& rules = verticalAxis ? vertical : horizontal;
    const char* s = text.c_str();
    size_t n = text.length();
    size_t start = 0;
    for (size_t i = 0; i <= n; ++i) {
        if (i < n && s[i] != ' ') continue;
        // One entry: the keyword up to ':', the reference up to a second ':'.
        size_t colon = start;
        while (colon < i && s[colon] != ':') ++colon;
        LayoutEntry entry;
        entry.alignType = alignTypeByName(s + start, colon - start, verticalAxis);
        if (colon < i) {
            size_t end = colon + 1;
            while (end < i && s[end] != ':') ++end;
            entry.reference = String(s, colon + 1, end - colon - 1);
        }
        rules.push_back(entry);
        start = i + 1;
    }
}

namespace {

// The passes of ScreenLayout::solve, in their order. W and H are the screen's
// extents in layout units, Pw and Ph its size in points.
struct SolveFrame {
    float W, H, Pw, Ph;
};

// The offset in layout units.
Vec2f offsetOf(const ScreenLayout& layout, const SolveFrame& f) {
    if (layout.offsetUnit == ScreenLayout::Points)
        return Vec2f(layout.offset.x / f.Pw * f.W, layout.offset.y / f.Ph * f.H);
    if (layout.offsetUnit == ScreenLayout::MinSide) return Vec2f(layout.offset.x, layout.offset.y);
    return Vec2f(layout.offset.x * f.W, layout.offset.y * f.H);
}

// The size before any rule: the given height or width, else the texture's
// or pixel size in points.
void sizeOf(const ScreenLayout& layout, const SolveFrame& f, float& w, float& h) {
    if (layout.height > 0.0f) {
        h = layout.height * f.H;
        w = layout.width >= 0.0f ? layout.width : h / layout.aspect;
    } else if (layout.width > 0.0f) {
        w = layout.width;
        h = layout.aspect * layout.width;
    } else {
        float nw = layout.texWidth != 0 ? float(layout.texWidth) : layout.pixWidth;
        float nh = layout.texHeight != 0     ? float(layout.texHeight)
                   : layout.pixHeight > 0.0f ? layout.pixHeight
                   : layout.aspect > 0.0f    ? layout.aspect * layout.pixWidth
                                             : 0.0f;
        w = nw * layout.texScale / f.Pw * f.W;
        h = nh * layout.texScale / f.Ph * f.H;
    }
}

// The alignment rules of both axes: the top-left corner (x, y), and the size
// where two edges or the kept aspect set it.
void placeByRules(const ScreenLayout& layout, const SolveFrame& f, Vec2f o, const ScreenLayout::Outlets& outlets,
                  float& x, float& y, float& w, float& h) {
    // Horizontal rules: low is the left edge, high the right edge.
    const Edges ex = applyRules(layout, false, o.x, f.W, layout.pixWidth / f.Pw * f.W / 2, w, outlets);
    x = 0.0f;
    if (ex.lowSet && ex.highSet) {
        w = ex.high - ex.low;
        if (layout.alwaysPreserveAspect && layout.aspect > 0.0f) h = w * layout.aspect;
        x = ex.low;
    } else if (ex.highSet) {
        x = ex.high - w;
    } else if (ex.lowSet) {
        x = ex.low;
    }

    // Vertical rules: low is the top edge, high the bottom edge.
    const Edges ey = applyRules(layout, true, o.y, f.H, layout.pixHeight / f.Ph * f.H / 2, h, outlets);
    y = 0.0f;
    if (ey.lowSet && ey.highSet) {
        h = ey.high - ey.low;
        if (layout.alwaysPreserveAspect && layout.aspect > 0.0f) {
            w = h / layout.aspect;
            if (ex.highSet && !ex.lowSet) x = ex.high - w;
        }
        y = ey.low;
    } else if (ey.highSet) {
        y = ey.high - h;
    } else if (ey.lowSet) {
        y = ey.low;
    }
}

// Clipping to the screen: the part on screen, and the texture's share of it.
void clipToScreen(const ScreenLayout& layout, const SolveFrame& f, float& x, float& y, float& w, float& h,
                  ScreenLayout::Result& result) {
    float cx = x < 0.0f ? -x : 0.0f;
    float cy = y < 0.0f ? -y : 0.0f;
    float w2 = w - cx;
    float h2 = h - cy;
    if (w2 > f.W) w2 = f.W;
    if (h2 > f.H) h2 = f.H;
    result.uvScale = Vec2f(w2 / w, h2 / h);
    w = w2;
    h = h2;
    x += cx;
    y += cy;
    if (hasRule(layout.vertical, ScreenLayout::Top)) {
        // Without a texture height the offset cannot be expressed in
        // texture units: it then shifts nothing.
        float texPixels = float(layout.texHeight) * layout.texScale;
        float shift = texPixels != 0.0f ? layout.offset.y / texPixels : 0.0f;
        result.uvOffset.y = -(1.0f - result.uvScale.y) / 2 - shift;
    }
}

// The drawing matrix: the unit square moved to (x, y), tilted, rotated and
// scaled to the placed size.
Mat4f transformOf(const ScreenLayout& layout, float x, float y, float w, float h) {
    const float s = layout.scaleSize;
    const float a = layout.adjustSize;
    Mat4f t = Mat4f::translation(Vec3f(x, y, 0.0f));
    if (layout.angle.x != 0.0f) {
        if (hasRule(layout.vertical, ScreenLayout::Top)) {
            t.rotate(Vec3f(1, 0, 0), layout.angle.x);
        } else {
            t = t * Mat4f::translation(Vec3f(0, h, 0));
            t.rotate(Vec3f(1, 0, 0), -layout.angle.x);
            t = t * Mat4f::translation(Vec3f(0, -h, 0));
        }
    }
    if (layout.angle.y != 0.0f) {
        if (hasRule(layout.horizontal, ScreenLayout::Right)) {
            t = t * Mat4f::translation(Vec3f(w, 0, 0));
            t.rotate(Vec3f(0, 1, 0), layout.angle.y);
            t = t * Mat4f::translation(Vec3f(-w, 0, 0));
        } else if (hasRule(layout.horizontal, ScreenLayout::Left)) {
            t.rotate(Vec3f(0, 1, 0), -layout.angle.y);
        }
    }
    if (layout.angle.z != 0.0f) {
        if (layout.rotationPoint == "Center") {
            t = t * Mat4f::translation(Vec3f(w / 2, h / 2, 0));
            t.rotate(Vec3f(0, 0, 1), layout.angle.z);
            t = t * Mat4f::translation(Vec3f(-w / 2, -h / 2, 0));
        } else {
            t.rotate(Vec3f(0, 0, 1), layout.angle.z);
        }
    }
    t = t * Mat4f::translation(Vec3f((w - s * a * w) / 2, (h - s * a * h) / 2, 0));
    return t * Mat4f::scaling(Vec3f(s * a * w, s * a * h, 1));
}

}  // namespace

void ScreenLayout::solve(ScreenLayout& layout, const Screen& screen, const Outlets& outlets, Result& result) {
    const SolveFrame f{screen.width, screen.height, float(screen.pixelWidth) / screen.scale,
                       float(screen.pixelHeight) / screen.scale};
    Vec2f o = offsetOf(layout, f);
    float& w = layout.solvedWidth;
    float& h = layout.solvedHeight;
    sizeOf(layout, f, w, h);
    if (layout.centerOffset) {
        if (!hasRule(layout.horizontal, Center)) o.x -= w / 2;
        if (!hasRule(layout.vertical, Center)) o.y -= h / 2;
    }
    float x, y;
    placeByRules(layout, f, o, outlets, x, y, w, h);

    result.uvOrigin = Vec2f(0.0f, 0.0f);
    result.uvScale = Vec2f(1.0f, 1.0f);
    result.uvOffset = Vec2f(0.0f, 0.0f);
    if (layout.clipToScreenSize) clipToScreen(layout, f, x, y, w, h, result);

    const float s = layout.scaleSize;
    result.rect.position = Vec2f(x + (w - s * w) / 2, y + (h - s * h) / 2);
    result.rect.size = Vec2f(s * w, s * h);
    result.transform = transformOf(layout, x, y, w, h);
}
