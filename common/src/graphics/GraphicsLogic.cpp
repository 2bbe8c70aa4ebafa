/*
 * Implements the base that graphics logic twins share: reading name and target, logging a missing
 * object with a pattern the caller supplies, and binding to a logic engine. addObserver sends each
 * observation through that engine's board and keeps its token, so attach must succeed before any
 * observe call.
 */
#include "graphics/GraphicsLogic.h"

#include <cassert>

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"

// Dropping the tokens ends every observation made through addObserver.
GraphicsLogic::~GraphicsLogic() { tokens.clear(); }

void GraphicsLogic::readNameAndTarget(TreeVisitor& visitor) {
    visitor.attr("name", &name);
    visitor.attr("target", &target);
}

void GraphicsLogic::logMissing(const char* missingLine, const String& objectName) {
    logError(missingLine, objectName.c_str());
}

bool GraphicsLogic::attach(LogicEngine* logic) {
    if (!logic) {
        logError("%s %s: no logic engine to observe messages on", className, name.c_str());
        return false;
    }
    logicEngine = logic;
    return true;
}

MessageBoard* GraphicsLogic::messageBoard() const { return logicEngine->getMessageBoard(); }

void GraphicsLogic::addObserver(const String& message, MessageObserver* observer) {
    // Observing before attach is a twin's own fault, not the document's.
    assert(logicEngine);
    tokens.push_back(logicEngine->getMessageBoard()->observe(message, observer));
}
