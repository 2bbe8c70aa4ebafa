/*
 * Finds the target among the graphics objects, then registers two wildcard observers on the logic
 * engine's message board and keeps their tokens. Each incoming message has its action name cut
 * from its name and passed to the performer, either plainly or with a callback that posts each
 * result on the board.
 */
#include "Graphics/GraphicsAction.h"

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/ActionPerformer.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"

GraphicsAction::~GraphicsAction() { tokens.clear(); }

// Splits on every colon, so "E:Open:x" gives "Open", and a name without a colon gives an empty
// String.
String GraphicsAction::actionOf(const String& messageName) {
    Vector<String> pieces = messageName.split(':');
    return pieces.size() >= 2 ? pieces[1] : String();
}

int GraphicsAction::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v, bool) {
    String eventPrefix, resultPrefix, target;
    v.attr("name", &name);
    v.attr("eventPrefix", &eventPrefix);
    v.attr("eventForResultPrefix", &resultPrefix);
    v.attr("target", &target);
    GraphicsBase* g = graphics ? graphics->findGraphics(target) : nullptr;
    ActionPerformer* performer = dynamic_cast<ActionPerformer*>(g);
    // A missing engine, an unknown target and a target that does not perform actions all fail the
    // same way, before any observer is registered.
    if (!g || !performer || !logic) {
        logError("%s: Cannot find ActionPerformer \"%s\"", name.c_str(), target.c_str());
        return -1;
    }
    MessageBoard* board = logic->getMessageBoard();
    tokens.push_back(board->observe(resultPrefix + ":*", makeMessageFnCallback([performer, board](const Message* m) {
                                        performer->startActionForResult(
                                            actionOf(m->name), [board](const String& result) { board->post(result); });
                                    })));
    tokens.push_back(board->observe(eventPrefix + ":*", makeMessageFnCallback([performer](const Message* m) {
                                        performer->startAction(actionOf(m->name));
                                    })));
    return 0;
}
