#include "graphics/GlareLogic.h"

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GlareManager.h"
#include "graphics/GraphicsEngine.h"

GlareLogic::GlareLogic() : prefix("Glare") {}

GlareLogic::~GlareLogic() { tokens.clear(); }

int GlareLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name);
    visitor.attr("target", &target);
    // Anything but a GlareManager under that name counts as not found.
    GlareManager* manager = dynamic_cast<GlareManager*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!manager) {
        logError("Unable to find GlareManager %s", target.c_str());
        return 1;
    }
    if (!logic) {
        logError("GlareLogic %s: no logic engine to observe messages on", name.c_str());
        return 1;
    }
    MessageBoard* board = logic->getMessageBoard();
    const char* p = prefix.c_str();
    auto observe = [&](const char* pattern, auto handler) {
        tokens.push_back(board->observe(String::format(pattern, p), makeMessageFnCallback(handler)));
    };
    observe("%s:Off", [manager](const Message*) { manager->setMode(GlareManager::kBloom, false); });
    observe("%s:Bloom", [manager](const Message*) { manager->setMode(GlareManager::kBloom, true); });
    observe("%s:Afterglow", [manager](const Message*) { manager->setMode(GlareManager::kAfterglow, true); });
    observe("%s:SetStrength", [manager](const Message* m) { onSetStrength(manager, m); });
    return 0;
}

void GlareLogic::onSetStrength(GlareManager* manager, const Message* m) {
    // A message without a value carries no strength to fade to.
    if (m->value.empty()) return;
    manager->setStrength(m->value.getFloat(0));
}
