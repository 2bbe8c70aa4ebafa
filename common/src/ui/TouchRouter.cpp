/*
 * Routes each "input:touch" to the handlers named in "targets" in listed order, stopping at the
 * first that returns non-zero. A phase 0 touch that no handler takes posts txunhandled as a bare
 * name.
 */
#include "ui/TouchRouter.h"

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"
#include "ui/TouchMessage.h"

TouchRouter::~TouchRouter() { tokens.clear(); }

int TouchRouter::deSerialize(System*, GraphicsEngine* engine, PhysicsEngine*, LogicEngine* logic, TreeVisitor& v,
                             bool) {
    v.attr("name", &name).attr("targets", &targetNames).attr("txunhandled", &txUnhandled);
    Vector<String> names;
    if (!targetNames.isEmpty()) targetNames.split(',', names);
    for (const String& piece : names) {
        GraphicsBase* g = engine ? engine->findGraphics(piece) : nullptr;
        if (ScreenGraphicsHandler* h = dynamic_cast<ScreenGraphicsHandler*>(g)) {
            handlers.push_back(h);
            continue;
        }
        // A name is looked up as a graphics object first, then as a logic object; a name that is
        // neither kind of handler is logged and dropped.
        LogicBase* l = logic->find(piece);
        if (ScreenGraphicsHandler* h = dynamic_cast<ScreenGraphicsHandler*>(l)) {
            handlers.push_back(h);
            continue;
        }
        logError("TouchRouter[%s] cannot find target \"%s\"", name.c_str(), piece.c_str());
    }
    board = logic->getMessageBoard();
    tokens.push_back(
        board->observe("input:touch", new MessageMethodCallback<TouchRouter>(this, &TouchRouter::onInputTouch)));
    return 0;
}

void TouchRouter::onInputTouch(const Message* m) {
    TouchEvent e = TouchEvent::read(m->value);
    const String empty;
    bool taken = false;
    for (ScreenGraphicsHandler* h : handlers) {
        // Every handler gets the touch as inside (1), not captured (0), with an empty hit name, so
        // any hit-testing is up to the handler.
        if (h->handleTouch(e.phase, e.pointerId, e.value, &e.size, &empty, e.x, e.y, 1, 0) != 0) {
            taken = true;
            break;
        }
    }
    if (e.phase == 0 && !taken) postMessageName(board, txUnhandled);
}
