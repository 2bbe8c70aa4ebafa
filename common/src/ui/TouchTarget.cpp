/*
 * Turns touches on named areas of a QuadGraphics into focus, unfocus and select messages.
 * deSerialize reads the Area children and registers the object as a screen handler on the
 * QuadGraphics; with systemTouch it also feeds it raw "input:touch". handleTouch tracks, for each
 * area, whether it is pressed and by which pointer. onGamePause releases every pressed area.
 */
#include "ui/TouchTarget.h"

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/QuadGraphics.h"
#include "ui/TouchMessage.h"

TouchTarget::~TouchTarget() { tokens.clear(); }

int TouchTarget::deSerialize(System*, GraphicsEngine* engine, LogicEngine* logic, TreeVisitor& v, bool loadOnly) {
    v.attr("name", &name)
        .attr("graphics", &graphicsName)
        .attr("txselect", &txSelect)
        .attr("txunhandled", &txUnhandled)
        .attr("debug", &debug)
        .attr("systemTouch", &systemTouch);
    // The graphics name doubles as the object's name when none is given.
    if (name.isEmpty()) name = graphicsName;
    if (v.enterFirstChild()) {
        while (v.next()) {
            if (v.name() != "Area") continue;
            Area area;
            v.attr("name", &area.name)
                .attr("txfocus", &area.txFocus)
                .attr("txunfocus", &area.txUnfocus)
                .attr("txselect", &area.txSelect);
            areas.push_back(area);
        }
        v.leave();
    }
    // loadOnly stops after reading areas, with no handler registration, subscriptions or engine
    // listing.
    if (loadOnly) return 0;

    if (!graphicsName.isEmpty() && engine) {
        GraphicsBase* found = engine->findGraphics(graphicsName);
        graphics = dynamic_cast<QuadGraphics*>(found);
        if (found && !graphics)
            logError("TouchTarget[%s] graphics \"%s\" is not a QuadGraphics", name.c_str(), graphicsName.c_str());
        if (graphics) tokens.push_back(graphics->addScreenGraphicsHandler(this));
    }
    board = logic->getMessageBoard();
    if (systemTouch) {
        if (graphics)
            tokens.push_back(board->observe("input:touch",
                                            new MessageMethodCallback<TouchTarget>(this, &TouchTarget::onInputTouch)));
        else
            logError("TouchTarget[%s] cannot find graphics \"%s\"", name.c_str(), graphicsName.c_str());
    }
    tokens.push_back(
        board->observe("game:pause", new MessageMethodCallback<TouchTarget>(this, &TouchTarget::onGamePause)));
    logic->add(this);
    return 0;
}

void TouchTarget::onInputTouch(const Message* m) {
    if (!graphics) return;
    TouchEvent e = TouchEvent::read(m->value);
    const String empty;
    int result = graphics->handleTouch(e.phase, e.pointerId, e.value, &e.size, &empty, e.x, e.y, 1, 0);
    // A phase 0 touch for which the graphics object returns 0 posts txunhandled.
    if (e.phase == 0 && result == 0) postMessageName(board, txUnhandled);
}

// Unfocuses every pressed area so that none stays focused across a pause.
void TouchTarget::onGamePause(const Message*) {
    for (Area& area : areas) {
        if (!area.pressed) continue;
        area.pressed = false;
        area.touchId = -1;
        postMessageText(board, area.txUnfocus);
    }
}

int TouchTarget::handleTouch(int phase, int pointerId, int, const Vec2f*, const String* hitName, float, float,
                             int inside, int captured) {
    // A captured pointer that is no longer inside releases the first area it owned and reports
    // NotHandled; the rest of the areas are not looked at.
    if (!inside && captured) {
        for (Area& area : areas) {
            if (!area.pressed || area.touchId != pointerId) continue;
            area.pressed = false;
            area.touchId = -1;
            postMessageText(board, area.txUnfocus);
            return NotHandled;
        }
    }
    const String empty;
    const String& hit = hitName ? *hitName : empty;
    bool acted = false;
    bool anyPressed = false;
    for (Area& area : areas) {
        if (area.name != hit) continue;
        // An area owned by another pointer ignores this one but still counts toward anyPressed.
        if (area.touchId == -1 || area.touchId == pointerId) {
            switch (phase) {
                // Phase 0 focuses an unpressed area and claims the pointer; a press on an area
                // already pressed changes nothing and does not count as acted.
                case 0:
                    if (!area.pressed) {
                        postMessageText(board, area.txFocus);
                        area.touchId = pointerId;
                        acted = true;
                    }
                    area.pressed = true;
                    break;
                // Phase 1 on a pressed area posts unfocus, then the area's select, then the
                // object's select, in that order.
                case 1:
                    if (area.pressed) {
                        postMessageText(board, area.txUnfocus);
                        postMessageText(board, area.txSelect);
                        postMessageText(board, txSelect);
                        area.pressed = false;
                        area.touchId = -1;
                        acted = true;
                    }
                    break;
                // Phase 2 counts as acted for any matching area, pressed or not.
                case 2:
                    acted = true;
                    break;
                // Phase 3 unfocuses without selecting.
                case 3:
                    if (area.pressed) {
                        postMessageText(board, area.txUnfocus);
                        area.pressed = false;
                        area.touchId = -1;
                        acted = true;
                    }
                    break;
                default:
                    break;
            }
        }
        if (area.pressed) anyPressed = true;
    }
    // For example, a press that focuses an area returns Capture while that area stays pressed;
    // release and cancel always return Handled once they acted.
    if (!acted) return NotHandled;
    if (phase == 1 || phase == 3) return Handled;
    return anyPressed ? Capture : Handled;
}
