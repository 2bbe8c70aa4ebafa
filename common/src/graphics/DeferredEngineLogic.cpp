#include "graphics/DeferredEngineLogic.h"

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "graphics/DeferredEngine.h"

int DeferredEngineLogic::deSerialize(System*, AudioSystem*, GraphicsEngine* graphics, PhysicsEngine*,
                                     LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    DeferredEngine* engine =
        find<DeferredEngine>(graphics, target, "DeferredEngineLogic is unable to find its target: %s");
    if (!engine || !attach(logic)) return 1;
    observe("PrepareForResult", [this, engine, logic](const Message* m) { onPrepareForResult(engine, logic, m); });
    observe("SetMode", [engine](const Message* m) { onSetMode(engine, m); });
    return 0;
}

void DeferredEngineLogic::onPrepareForResult(DeferredEngine* engine, LogicEngine* logic, const Message* m) {
    logDebug("PrepareForResult");
    String result = m->value.toString();
    // The answer comes in a later frame; it carries the names it posts, so
    // it does not depend on this object still being there.
    String ownName = name;
    engine->prepareForResult([logic, ownName, result](const String& failure) {
        MessageBoard* board = logic->getMessageBoard();
        if (failure.isEmpty()) {
            board->post(String::format("%s:%s", ownName.c_str(), result.c_str()));
        } else {
            board->post(String::format("%s:Error", ownName.c_str()));
        }
    });
}

void DeferredEngineLogic::onSetMode(DeferredEngine* engine, const Message* m) {
    String text = m->value.toString();
    if (text == "FadingInChannels") {
        engine->setMode(DeferredEngine::kFadingInChannels);
    } else if (text == "FadingInComposite") {
        engine->setMode(DeferredEngine::kFadingInComposite);
    } else if (text == "None") {
        // Hands the opaque list back to the graphics engine, so the levels
        // after this one draw again.
        engine->withdraw();
    }
}

void DeferredEngineLogic::serialize(TreeBuilder& builder) {
    builder.enter("DeferredRendererLogic");
    builder.attr("name", name).attr("target", target);
    builder.leave();
}
