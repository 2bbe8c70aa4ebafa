#pragma once
// PageScroller: scrolls the quads of one QuadGraphics (the target)
// vertically while a finger drags a quad of another or the same
// QuadGraphics (the input). The input quad's laid-out rectangle is the view;
// the content is measured from the target's outlet, or from its first and
// last quads that do not float. The offset stays between two bounds (with
// a margin in item sizes, or centred on the first and last item), follows
// the finger with a rubber band beyond them, coasts after release with a
// decaying velocity, can snap to whole items and can scroll by itself.
// Pulling the content well past its upper bound posts "txrefresh" once per
// drag. scrollToItem brings an item to the top (the score list uses it).
//
// It moves nothing while its target or input is missing, and while it is
// inactive (between the "off" and the "on" messages) only re-measures.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/Timer.h"
#include "graphics/ScreenGraphicsHandler.h"

class LayoutManager;
class QuadGraphics;

class PageScroller : public LogicBase, public ScreenGraphicsHandler {
public:
    static constexpr float kAutoscrollSpeed = 0.15f;
    // Pulling this far past the upper bound posts the refresh message.
    static constexpr float kRefreshPull = 0.25f;
    static constexpr float kMaxVelocity = 2.5f;

    PageScroller() = default;
    ~PageScroller() override;
    PageScroller(const PageScroller&) = delete;
    PageScroller& operator=(const PageScroller&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, PhysicsEngine* physics, LogicEngine* logic,
                    TreeVisitor& v, bool loadOnly) override;
    void lateUpdate() override {}

    int handleTouch(int phase, int pointerId, int extra, const Vec2f* size, const String* hitName, float x, float y,
                    int inside, int captured) override;

    // Re-measures view and content: overflow, itemSize and the bounds.
    // Writes nothing to the target.
    void refresh();
    // Remembers index and, while the content overflows, puts that item at
    // the top at once. Callers refresh first.
    void scrollToItem(int index);
    void activate();
    void deactivate();
    void step(float time, float dt);
    void onInputTouch(const Message* m);
    void onCameraAspect(const Message* m);
    void onLayout(Vec2f position, Vec2f size);
    void onActivate(const Message*) { activate(); }
    void onDeactivate(const Message*) { deactivate(); }

    float clampToBounds(float v) const;
    // Whether both the target and the input were found.
    bool isComplete() const { return target && input; }

    String name;
    String onMessage;
    String offMessage;
    String pan;
    String txRefresh;
    bool refreshArmed = false;
    float minOffset = 0.0f;
    float maxOffset = 0.0f;
    String targetName;
    String targetOutletName;
    String inputName;
    String inputQuadName;
    LayoutManager* layoutManager = nullptr;
    QuadGraphics* input = nullptr;
    float viewTop = 0.0f;
    bool positioned = false;
    bool active = false;
    float dragStartOffset = 0.0f;
    float previousOffset = 0.0f;
    float offset = 0.0f;
    float dragOffset = 0.0f;
    float velocity = 0.0f;
    float dragVelocity = 0.0f;
    bool autoscroll = false;
    bool coasting = false;
    float autoscrollSpeed = kAutoscrollSpeed;
    int boundHits = 0;
    float restOffset = 0.0f;
    bool centerFocus = false;
    bool wholeTarget = false;
    bool snap = false;
    float itemSize = 0.0f;
    float margin = 0.0f;
    bool scrollWhenAllVisible = true;
    bool overflow = false;
    bool debug = false;
    QuadGraphics* target = nullptr;
    MessageBoard* board = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    bool dragging = false;
    int activeTouch = -1;
    float touchStartY = 0.0f;
    int pendingItem = -1;
    RefPtr<TimerDelta0<PageScroller>> timer;

private:
    void writeOffset();
    void startTimer();
    void stopTimer();
};
