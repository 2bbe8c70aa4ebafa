#pragma once
// ScreenGraphicsHandler: everything in the 2D interface that takes pointer
// input. A touch router offers each touch to an ordered list of handlers
// until one takes it; a QuadGraphics among them hit-tests its quads and
// offers the touch, named after the quad hit, to the handlers registered
// with it (touch targets, page scrollers, the score list).
//
// Positions and sizes are in layout units (x from 0 to 1 across the screen
// width, y from 0 at the top; one unit is the screen width on both axes).
#include "String"
#include "Vec2f"

class ScreenGraphicsHandler {
public:
    // Touch phases. Phases other than these pass through a QuadGraphics
    // unchanged (a host may send 3 for a cancelled touch); only Press and
    // Move are refused by an object that is hidden or translucent.
    enum Phase { Press = 0, Release = 1, Move = 2 };
    // Results of handleTouch.
    enum Result {
        NotHandled = 0,  // the caller offers the touch further
        Handled = 1,
        Capture = 2  // handled; the following events of this pointer come here first
    };

    virtual ~ScreenGraphicsHandler() {}

    // One touch event.
    // - phase: Press, Release, Move (or another value, passed on).
    // - pointerId: the pointer (the mouse is 0); captures are kept per id.
    // - extra: passed through unchanged (the router passes 1 for the mouse).
    // - size: from a QuadGraphics the hit quad's width and height, (0, 0)
    //   for the whole-object notification; from the router the screen's
    //   extents.
    // - name: what was hit: empty from the router; from a QuadGraphics the
    //   quad's name, behind the incoming name and ':' when that is not
    //   empty; the object's own name for the whole-object notification.
    // - x, y: the position relative to the receiver: from the router to the
    //   screen, from a QuadGraphics to the hit quad's top-left corner.
    // - inside: 1 when the position lies inside the target; 0 only for a
    //   capturing handler whose pointer has left its quad.
    // - captured: 1 when the call goes to the handler holding the capture.
    // Returns a Result.
    virtual int handleTouch(int phase, int pointerId, int extra, const Vec2f* size, const String* name, float x,
                            float y, int inside, int captured) = 0;
};
