#include "graphics/ShadowLogic.h"

#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"
#include "graphics/ShadowMap.h"

ShadowLogic::ShadowLogic() : messagePrefix("Shadow") {}

ShadowLogic::~ShadowLogic() { tokens.clear(); }

int ShadowLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name);
    visitor.attr("target", &target);
    // Another class under the target's name is no map to switch.
    ShadowMap* map = dynamic_cast<ShadowMap*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!map) {
        logError("Unable to find ShadowMap %s", target.c_str());
        return 1;
    }
    if (!logic) {
        logError("ShadowLogic %s: no logic engine to observe messages on", name.c_str());
        return 1;
    }
    tokens.push_back(logic->getMessageBoard()->observe(String::format("%s:Activate", messagePrefix.c_str()),
                                                       makeMessageFnCallback([map](const Message* m) {
                                                           onActivate(map, m);
                                                       })));
    return 0;
}

void ShadowLogic::onActivate(ShadowMap* map, const Message* m) {
    if (m->value.empty()) return;
    map->setActive(m->value.words[0] != 0);
}
