#pragma once
// ScreenLayout: the rules that place one quad of the 2D interface, and the
// solver that turns them into a rectangle and a drawing matrix.
//
// Layout units: x runs from 0 at the left screen edge to 1 at the right
// edge, y from 0 at the top down to height / width at the bottom, so one
// unit is the screen width on both axes. A point is a pixel divided by the
// screen scale; "pixels" offsets and natural sizes are in points.
//
// A rule ("valign" / "halign" entry) says for one axis which edge or centre
// of the quad goes where: against the screen, against the edge of another
// named rectangle (an outlet), or spanning it. Several rules on one axis
// apply in order, a later one overriding an edge an earlier one set.
#include "HashMap"
#include "Mat4f"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"

// A rectangle in layout units: top-left corner and size.
struct Rect {
    Vec2f position;
    Vec2f size;
};

// One rule: an align type and the outlet name it refers to (empty for
// rules against the screen).
struct LayoutEntry {
    int alignType = 0;
    String reference;
};

class ScreenLayout {
public:
    enum AlignType {
        Top = 0,
        Center = 1,
        Bottom = 2,
        Left = 3,
        Right = 4,
        LeftBorder = 5,
        TopBorder = 6,
        BottomBorder = 7,
        RightBorder = 8,
        LeftOf = 9,
        Above = 10,
        Below = 11,
        RightOf = 12,
        Match = 13,
        CenterIn = 14,
        GrowTo = 15
    };
    // Units of offset.
    enum OffsetUnit { Points = 0, MinSide = 1, SameSide = 2 };

    // The solver's view of the screen: pixels, pixels per point and the
    // extents in layout units (1 and height / width).
    struct Screen {
        int pixelWidth = 0;
        int pixelHeight = 0;
        float scale = 1.0f;
        float width = 1.0f;
        float height = 1.0f;
    };

    // A solved placement. transform maps the unit square onto the drawn
    // quad; uvScale and uvOffset describe what clipping to the screen kept.
    struct Result {
        Rect rect;
        Vec2f uvOrigin;
        Vec2f uvScale;
        Vec2f uvOffset;
        Mat4f transform;
    };

    typedef HashMap<String, Rect> Outlets;

    String name;
    Vector<LayoutEntry, 10> vertical;
    Vector<LayoutEntry, 10> horizontal;
    String clippedBy;
    bool layoutDebug = false;
    Vec2f offset;
    float offsetZ = 0.0f;
    float opacity = 1.0f;
    bool visible = true;
    float width = -1.0f;
    float maxWidth = -1.0f;
    float height = -1.0f;
    float maxHeight = -1.0f;
    float minHeight = -1.0f;
    float pixWidth = 0.0f;
    float pixHeight = 0.0f;
    float solvedWidth = 0.0f;
    float solvedHeight = 0.0f;
    Vec3f angle;
    int texX = -1;
    int texY = -1;
    int texWidth = 0;
    int texHeight = 0;
    float adjustSize = 1.0f;
    float scaleSize = 1.0f;
    float texScale = 1.0f;
    float aspect = -1.0f;
    bool alwaysPreserveAspect = false;
    bool centerOffset = false;
    String rotationPoint{"Left"};
    int offsetUnit = SameSide;
    bool clipToScreenSize = false;
    bool placeholder = false;
    bool mayShrink = false;
    int outlineIndex = -1;
    // Registrations of the layout attributes' variable bindings; copies
    // share them.
    Vector<RefPtr<Token>, 10> tokens;

    // Appends the rules of a "valign" (vertical) or "halign" text: entries
    // separated by single spaces, each a type name optionally followed by
    // ':' and a reference. A name the axis does not know gives Top
    // (vertical) or Left (horizontal); an empty text adds nothing.
    void appendRules(const String& text, bool verticalAxis);
    // The align type of a rule keyword on one axis.
    static int alignTypeByName(const char* word, size_t length, bool verticalAxis);

    // Places layout on screen against the outlets: fills every field of
    // result and the layout's solved sizes.
    static void solve(ScreenLayout& layout, const Screen& screen, const Outlets& outlets, Result& result);
};

// An object whose layouts a layout manager solves (QuadGraphics).
class LayoutedBase {
public:
    virtual ~LayoutedBase() {}
    // Whether the layout is solved in this pass; an inactive layout keeps
    // its previous placement.
    virtual bool isLayoutActive(const ScreenLayout& layout) = 0;
    // The owner's own scale factor, multiplied by the render scale.
    virtual float getLayoutScale(float renderScale) = 0;
    // Stores a solved placement in the owner's quad named layout.name.
    virtual void setLayoutResult(const ScreenLayout& layout, const ScreenLayout::Result& result) = 0;
};
