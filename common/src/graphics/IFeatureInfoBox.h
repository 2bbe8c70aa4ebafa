#pragma once
// What the render effects and the scene objects need of the heads-up box
// that lists the GL features in use. The box is a graphics object of the
// HUD (a layer above this one) named "DashInfoBox"; the engine's users find
// it by name and recognise it by this interface.
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec4f"

class RenderInfo;

// A line of text in the info box's font, drawn in clip coordinates.
class IInfoTextQuad {
public:
    virtual ~IInfoTextQuad() {}
    // Rebuilds the text geometry with this alignment (0: left).
    virtual void align(int alignment) = 0;
    // Draws the text at position (clip coordinates) moved by offset.
    virtual void draw(RenderInfo& info, const Vec4f& colour, const Vec2f& offset, const Vec2f& position, bool flagA,
                      bool flagB) = 0;
};

class IFeatureInfoBox {
public:
    // Built-in feature slots counted by index: bloom, dynamic reflections, shadows.
    enum BuiltinFeature { kFeatureBloom = 0, kFeatureReflections = 1, kFeatureShadows = 2 };

    virtual ~IFeatureInfoBox() {}
    // Raises the use count of a named feature and shows it as active.
    virtual void activateFeature(const String& name) = 0;
    // Lowers it; at a count of 1 or below the feature shows as ready again.
    virtual void deactivateFeature(const String& name) = 0;
    // Raise or lower the use count of a built-in feature slot.
    virtual void addFeatureUse(int feature) = 0;
    virtual void removeFeatureUse(int feature) = 0;
    // A text quad in the box's font.
    virtual RefPtr<IInfoTextQuad> makeTextQuad(const String& text) = 0;
};
