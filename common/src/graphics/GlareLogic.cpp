/*
 * Connects the level's "Glare:" messages to a GlareManager found by target name, with each message
 * turned into one call on the manager.
 */
#include "graphics/GlareLogic.h"

#include "Logic/MessageValue.h"
#include "graphics/GlareManager.h"

GlareLogic::GlareLogic() : GraphicsLogic("GlareLogic"), prefix("Glare") {}

int GlareLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    GlareManager* manager = find<GlareManager>(graphics, target, "Unable to find GlareManager %s");
    if (!manager || !attach(logic)) return 1;
    // "Off" passes kBloom only because setMode needs a mode; with enable false the mode argument
    // is not read.
    observe(prefix, "Off", [manager](const Message*) { manager->setMode(GlareManager::kBloom, false); });
    observe(prefix, "Bloom", [manager](const Message*) { manager->setMode(GlareManager::kBloom, true); });
    observe(prefix, "Afterglow", [manager](const Message*) { manager->setMode(GlareManager::kAfterglow, true); });
    observe(prefix, "SetStrength", [manager](const Message* m) { onSetStrength(manager, m); });
    observe(prefix, "Prepare", [manager](const Message*) { manager->prepare(); });
    return 0;
}

void GlareLogic::onSetStrength(GlareManager* manager, const Message* m) {
    // A message without a value carries no strength to fade to.
    if (m->value.empty()) return;
    manager->setStrength(m->value.getFloat(0));
}
