#pragma once
// TouchRouter: offers every "input:touch" to an ordered list of handlers
// ("targets", highest priority first) and stops at the first that takes
// it. A handler is a graphics object that handles touches (a QuadGraphics,
// which hit-tests and passes the touch on to its own handlers) or a logic
// object that does (a touch target, a page scroller, the score list). A
// press that no handler takes posts "txunhandled".
//
// The router is not listed in the logic engine: nothing finds it by name.
// Logic handlers must stand earlier in the loaded documents.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "graphics/ScreenGraphicsHandler.h"

class TouchRouter : public LogicBase {
public:
    TouchRouter() = default;
    ~TouchRouter() override;
    TouchRouter(const TouchRouter&) = delete;
    TouchRouter& operator=(const TouchRouter&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, PhysicsEngine* physics, LogicEngine* logic,
                    TreeVisitor& v, bool flag) override;
    void lateUpdate() override {}

    void onInputTouch(const Message* m);

    String name;
    String targetNames;
    Vector<ScreenGraphicsHandler*, 10> handlers;
    Vector<RefPtr<Token>, 10> tokens;
    String txUnhandled;
    MessageBoard* board = nullptr;
};
