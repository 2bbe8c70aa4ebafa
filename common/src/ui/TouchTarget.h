#pragma once
// TouchTarget: turns touches on the quads of one QuadGraphics into
// messages. Each "Area" child is tied to a quad by name and says what to
// post when a finger presses it ("txfocus"), lets go of it or slides off
// it ("txunfocus") and lifts off over it ("txselect", then the object's own
// "txselect").
//
// The target registers itself as a handler of its QuadGraphics, which
// hit-tests the touches and calls it with the name of the quad hit. With
// "systemTouch" (the default) it feeds the universe's "input:touch" to the
// graphics itself; without, a TouchRouter does so. "txunhandled" is posted
// when a press it fed in found no taker; "game:pause" lets go of every
// pressed area.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "graphics/ScreenGraphicsHandler.h"

class QuadGraphics;

class TouchTarget : public LogicBase, public ScreenGraphicsHandler {
public:
    struct Area {
        String name;
        String txFocus;
        String txUnfocus;
        String txSelect;
        bool pressed = false;
        // The pointer holding the area; -1 exactly while it is not pressed.
        int32_t touchId = -1;
    };

    TouchTarget() = default;
    ~TouchTarget() override;
    TouchTarget(const TouchTarget&) = delete;
    TouchTarget& operator=(const TouchTarget&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads the element and its areas; unless loadOnly, finds the graphics
    // (a QuadGraphics, anything else is refused with a log line), registers
    // with it, observes the messages and joins the logic engine. Always 0.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v,
                    bool loadOnly) override;
    void lateUpdate() override {}

    int handleTouch(int phase, int pointerId, int extra, const Vec2f* size, const String* hitName, float x, float y,
                    int inside, int captured) override;

    void onInputTouch(const Message* m);
    void onGamePause(const Message* m);

    String name;
    String graphicsName;
    Vector<Area, 10> areas;
    bool systemTouch = true;
    bool debug = false;
    QuadGraphics* graphics = nullptr;
    MessageBoard* board = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    String txSelect;
    String txUnhandled;
};
