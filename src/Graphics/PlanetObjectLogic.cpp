#include "Graphics/PlanetObjectLogic.h"

#include "Graphics/PlanetNormal.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsBase.h"
#include "graphics/IPlanet.h"

PlanetObjectLogic::~PlanetObjectLogic() { tokens.clear(); }

void PlanetObjectLogic::readAttributes(TreeVisitor& visitor) {
    visitor.attr("name", &name);
    visitor.attr("target", &target);
    visitor.attr("planet", &planet);
    whoText = String::format("%s %s", className, name.c_str());
}

int PlanetObjectLogic::missing(int code) {
    if (code == 1)
        logError("%s is unable to find graphics: %s", className, target.c_str());
    else
        logError("%s is unable to find planet: %s", className, name.c_str());
    return code;
}

int PlanetObjectLogic::findPlanet(GraphicsEngine* graphics, LogicEngine* logic) {
    surface = dynamic_cast<IPlanet*>(graphics->findGraphics(planet));
    if (!surface) return missing(2);
    if (!logic) {
        logError("%s: no logic engine to observe messages on", whoText.c_str());
        return 1;
    }
    logicEngine = logic;
    return 0;
}

void PlanetObjectLogic::observe(const char* verb, std::function<void(const Message*)> callback) {
    tokens.push_back(logicEngine->getMessageBoard()->observe(String::format("%s:%s", name.c_str(), verb),
                                                             makeMessageFnCallback(std::move(callback))));
}

void PlanetObjectLogic::observePlanetNormal(std::function<void()> placed) {
    observe("PlanetNormal", [this, placed](const Message* m) {
        Vec3f d;
        if (!parsePlanetNormal(m->value.toString(), whoText.c_str(), &d)) return;
        lastNormal = d;
        lastPosition = surface->surfacePosition(d);
        if (placed) placed();
    });
}

void PlanetObjectLogic::serialize(TreeBuilder& builder) {
    builder.enter(className);
    builder.attr("name", name).attr("target", target).attr("planet", planet);
    builder.leave();
}
