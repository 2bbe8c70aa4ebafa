/*
 * Links a named ShadowMap to the logic engine so that the Activate message under messagePrefix
 * switches that map on or off.
 */
#include "graphics/ShadowLogic.h"

#include "Logic/MessageValue.h"
#include "graphics/ShadowMap.h"

ShadowLogic::ShadowLogic() : GraphicsLogic("ShadowLogic"), messagePrefix("Shadow") {}

int ShadowLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    ShadowMap* map = find<ShadowMap>(graphics, target, "Unable to find ShadowMap %s");
    if (!map || !attach(logic)) return 1;
    observe(messagePrefix, "Activate", [map](const Message* m) { onActivate(map, m); });
    return 0;
}

void ShadowLogic::onActivate(ShadowMap* map, const Message* m) {
    // Only the first word counts: zero deactivates and any other value activates.
    if (m->value.empty()) return;
    map->setActive(m->value.words[0] != 0);
}
