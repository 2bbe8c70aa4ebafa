#pragma once
// DashboardInfoBox: the HUD's list of GL features. One row per feature: its
// title in the monospace glyph sheet and, right of it, an icon telling
// whether the context lacks the feature ("featNA"), offers it unused
// ("featReady") or is using it now ("featActive"); a change cross-fades
// the icon. Below the rows it can show a framed box of message lines.
//
// A graphics object of the scene ("DashboardInfoBox") that draws nothing in
// the engine's passes: the dashboard draws it with its own sprites and sets
// its opacity and layout. Render effects and scene objects find it by name
// and report the features they switch on and off (IFeatureInfoBox); the
// three built-in slots (bloom, reflections, shadows) only count uses.
#include <cstdint>

#include "DashNinePatch.h"
#include "DashQuad.h"
#include "DashText.h"
#include "HashMap"
#include "Logic/RenderCallback.h"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"
#include "gl/UniformSet.h"
#include "graphics/Animatable.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"
#include "graphics/IFeatureInfoBox.h"

class GLCapabilities;
class TreeBuilder;

class DashboardInfoBox : public AnimatedGraphicsObject, public RenderCallback, public IFeatureInfoBox {
public:
    enum FeatureState { NotAvailable = 0, Ready = 1, Active = 2 };

    // One row, or one message line (only text filled).
    struct Feature {
        String name;
        String title;
        RefPtr<DashText> text;
        int useCount = 0;
        int previousState = Ready;
        int state = NotAvailable;
        float changeTime = -100.0f;
        float fadeDuration = 0.75f;
    };

    // One icon draw of a row: the sprite's name and its opacity.
    struct IconDraw {
        const String* sprite;
        float alpha;
    };

    DashboardInfoBox();
    ~DashboardInfoBox() override;

    // GraphicsBase
    void render(RenderInfo& info) override;
    bool isVisible() override { return opacity > 0.0f; }
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool update) override;
    const Vec3f* getPosition() override { return &position3d; }
    void serialize(TreeBuilder& builder);
    // Attributes, then (unless update) one row per "Feature" child. 0.
    int deSerialize(TreeVisitor& visitor, bool update);

    // RenderCallback: in pass 0 the titles follow the aspect factors.
    void renderCallback(int pass, RenderInfo& info) override;
    // Animatable: the box clock and the titles' own clocks.
    void animate(float dt) override;

    // IFeatureInfoBox
    void activateFeature(const String& name) override;
    void deactivateFeature(const String& name) override;
    void addFeatureUse(int slot) override;
    void removeFeatureUse(int slot) override;
    RefPtr<IInfoTextQuad> makeTextQuad(const String& text) override;
    // The same text as a DashText.
    RefPtr<DashText> makeText(const String& text);

    // False for a slot outside 0..2.
    bool isFeatureInUse(int slot) const;
    void setOpacity(float o) { opacity = o; }
    void setLayout(const Vec2f& offset, const Vec2f& position, const Vec2f& step);
    void draw(RenderInfo& info, HashMap<String, RefPtr<DashQuad>>& sprites,
              HashMap<String, RefPtr<DashNinePatch>>& ninePatches);
    // One message line per piece of text split at newlines.
    void showMessage(const String& text);

    // The first row ("VAO", from the capabilities) and the states the
    // capabilities allow for every row.
    void addVaoRow(const GLCapabilities& caps);
    void probeFeatures(const GLCapabilities& caps);
    // The icon of a row at the box clock.
    IconDraw iconFor(const Feature& feature) const;
    // New titles for every row from the stored aspect factors.
    void buildTitles();

    int32_t builtinUses[3] = {0, 0, 0};
    GLContext* glContext = nullptr;
    float opacity = 0.0f;
    Vec2f aspect;
    Vec3f position3d;
    RefPtr<Texture> font;
    String texture;
    Vec2f charsPerSide;
    float charWidth = 0.028f;
    float charSpacingFactor = 0.1f;
    int textureDimension = 0;
    RefPtr<UniformSet> textProgram;
    RefPtr<UniformSet> backgroundProgram;
    Vector<RefPtr<Feature>> features;
    Vector<RefPtr<Feature>> messageLines;
    Vector<RefPtr<Token>> tokens;
    Vec2f offset;
    Vec2f position;
    Vec2f lineStep;
    float clock = 0.0f;

private:
    void setState(Feature& f, int state);

    GraphicsEngine* engine = nullptr;
    bool titlesBuilt = false;
};
