/*
 * Resolves a planet-placed object's twin and tracks where it sits. readAttributes reads name,
 * target and planet and builds the log prefix, findPlanet looks up the IPlanet and attaches to
 * logic, and observePlanetNormal turns each parsable normal message into a surface point through
 * that planet.
 */
#include "Graphics/PlanetObjectLogic.h"

#include "Graphics/PlanetNormal.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeBuilder.h"
#include "core/TreeVisitor.h"
#include "graphics/IPlanet.h"

void PlanetObjectLogic::readAttributes(TreeVisitor& visitor) {
    readNameAndTarget(visitor);
    visitor.attr("planet", &planet);
    // Built after readNameAndTarget, so name already holds the read value.
    whoText = String::format("%s %s", className, name.c_str());
}

// Code 1 blames the target and code 2 the planet; the code is returned unchanged so callers can
// return it directly.
int PlanetObjectLogic::missing(int code) {
    if (code == 1)
        logError("%s is unable to find graphics: %s", className, target.c_str());
    else
        logError("%s is unable to find planet: %s", className, name.c_str());
    return code;
}

int PlanetObjectLogic::findPlanet(GraphicsEngine* graphics, LogicEngine* logic) {
    surface = find<IPlanet>(graphics, planet);
    if (!surface) return missing(2);
    return attach(logic) ? 0 : 1;
}

void PlanetObjectLogic::observePlanetNormal(std::function<void()> placed) {
    observe("PlanetNormal", [this, placed](const Message* m) {
        Vec3f d;
        if (!parsePlanetNormal(m->value.toString(), whoText.c_str(), &d)) return;
        lastNormal = d;
        // Needs surface set by a successful find before any message arrives.
        lastPosition = surface->surfacePosition(d);
        if (placed) placed();
    });
}

void PlanetObjectLogic::serialize(TreeBuilder& builder) {
    builder.enter(className);
    builder.attr("name", name).attr("target", target).attr("planet", planet);
    builder.leave();
}
