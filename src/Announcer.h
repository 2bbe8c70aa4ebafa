#pragma once
// Announcer: short text banners over the scene. Each banner is one line
// from the letter atlas "tovialphabet.png", centred at the configured
// height, typed out letter by letter behind a band and dropped when its
// display time is over or when the banners are cleared. The banners are
// drawn as an overlay, oldest first. Its logic twin is AnnouncerLogic.
#include "RefPtr"
#include "String"
#include "Vec2f"
#include "Vec3f"
#include "Vector"

#include "DashText.h"
#include "Logic/RenderCallback.h"
#include "gl/Texture.h"
#include "gl/UniformSet.h"
#include "graphics/Animatable.h"
#include "graphics/GraphicsInfo.h"
#include "graphics/GraphicsObject.h"

class TreeBuilder;

class Announcer : public AnimatedGraphicsObject, public RenderCallback {
public:
    Announcer();
    ~Announcer() override;
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    void render(RenderInfo& info) override;
    // Reads the element, loads the atlas and programs (not without a GL
    // context) and registers with the engine. Always 0.
    int initialize(System* system, GLContext* context, GraphicsEngine* engine, TreeVisitor& visitor,
                   bool flag) override;
    // Pass 0 keeps the frame's aspect factors for the banners made next.
    void renderCallback(int pass, RenderInfo& info) override;
    // Advances the banners and drops those whose time is over.
    void animate(float dt) override;
    void serialize(TreeBuilder& builder);
    int deSerialize(TreeVisitor& visitor, bool flag);

    // A new banner; a negative duration never expires.
    void announce(const String& text, float duration);
    // Removes every banner.
    void clear();

    Vector<RefPtr<DashText>, 10> banners;
    Vec2f aspect;
    RefPtr<UniformSet> textProgram;
    RefPtr<UniformSet> backgroundProgram;
    RefPtr<Texture> font;
    String texture;
    Vec2f charsPerSide;
    int textureDimension = 0;
    GLContext* glContext = nullptr;
    GraphicsEngine* engine = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    float verticalOffset = 1.0f;
};
