#pragma once
// DashPlayer: the HUD's playback bar, a row of touch buttons along the
// bottom of the screen on a nine-patch frame, with an information bubble
// above it naming what a button does or which level a skip goes to. The bar
// never posts messages itself: it decides when an action fires and with
// which level, through the function the caller passes with each touch, and
// keeps the visual state (toggle faces, the bubble's text and fades).
//
// Button modes: "onUp" fires on release, "onFadeOut" when its bubble starts
// to fade out, "onDownUp" fires "action" on press and "altAction" on
// release; any other mode never fires.
#include <cstdint>
#include <functional>

#include "DashNinePatch.h"
#include "DashQuad.h"
#include "DashText.h"
#include "HashMap"
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vector"
#include "gl/UniformSet.h"

class GLContext;
class GraphicsEngine;
class RenderInfo;
class System;
class TreeVisitor;

// The bubble's text: one line from the 8 x 7 glyph sheet "monoalphabet.png".
class PlayerLabel {
public:
    PlayerLabel(System* system, GLContext* context);

    // A new centred line of the text for the frame's screen.
    void setText(RenderInfo& info, const String& text);
    void draw(RenderInfo& info, const Vec2f& origin, float opacity);

    RefPtr<Texture> sheet;
    Vec2f grid = Vec2f(8.0f, 7.0f);
    float charWidth = 0.1f;
    RefPtr<UniformSet> program;
    RefPtr<DashText> text;
    GLContext* context = nullptr;
};

class DashPlayer {
public:
    typedef std::function<void(const String& action, int level)> ActionFn;

    struct Button {
        // 0 idle, 1 chosen, 2 bubble showing, 3 released or fading out.
        int32_t state = 0;
        String name, mode, quad, action, msg, altQuad, altAction, altMsg;
        // Counts choices; odd shows the alternate face.
        int32_t toggle = 0;
        float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

        bool alternate() const { return (toggle & 1) != 0; }
    };

    DashPlayer();
    ~DashPlayer();

    // Reads "Player" and its "Button" children, then makes the label.
    // Always 0.
    int deSerialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor, bool update);
    void setMaxLevel(int level) { maxLevel = level; }
    String getName() const { return name; }

    // Sizes and places the frame and the buttons for the frame's screen.
    void layout(RenderInfo& info, HashMap<String, RefPtr<DashQuad>>& pictures,
                HashMap<String, RefPtr<DashNinePatch>>& ninePatches);
    void render(RenderInfo& info, float opacity);
    void animate(float dt);
    // phase 0 down, 1 up, 2 drag; x, y in clip coordinates (y up); level is
    // the dashboard's current level (major x 100 + stage).
    void handleTouch(int level, int phase, const ActionFn& fire, float x, float y);
    // Star buttons show their normal face while frame drops count.
    void setStar(bool vulnerable);

    // The picture a button shows now.
    const String& faceOf(const Button& b) const;

    HashMap<String, RefPtr<DashQuad>> quads;
    RefPtr<DashNinePatch> frame;
    RefPtr<DashNinePatch> infoFrame;
    Vec2f infoPad;
    Vector<RefPtr<Button>> buttons;
    String name, ninePatchName, infoNinePatchName;
    float verticalOffset = 0.0f;
    float width = 1.0f;
    float barHeight = 1.0f;
    float buttonWidth = 1.0f, buttonHeight = 1.0f;
    float margin = 0.01f;
    float marginY = 0.1f;
    float opacityFactor = 1.0f;
    double time = 0.0;
    double infoShownAt;
    double infoDuration = 3.0;
    Button* current = nullptr;
    String currentAction;
    String infoText;
    bool sameAction = false;
    bool paused = false;
    RefPtr<PlayerLabel> label;
    ActionFn pendingAction;
    int32_t targetLevel = -1;
    int32_t maxLevel = 400;

    // The opacities of the bubble's frame and text drawn by the last render
    // (0 when no bubble showed).
    float bubbleFrameAlpha = 0.0f;
    float bubbleTextAlpha = 0.0f;

private:
    void restorePauseBubble();
    void release(Button& b, int level, const ActionFn& fire);
};
