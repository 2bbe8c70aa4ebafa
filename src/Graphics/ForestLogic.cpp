/*
 * Turns logic messages into calls on a Forest. deSerialize reads the name, target and terrain,
 * finds the Forest (failing the load when it is absent) and the optional Terrain, then registers
 * observers whose lambdas hold raw pointers to both.
 */
#include "Graphics/ForestLogic.h"

#include "Graphics/Forest.h"
#include "Graphics/Terrain.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"

namespace {

const char* const kTypeNames[] = {"Lonely",      "Spooky",  "SomeTrees",     "LotsOfTrees",  "BillionsOfTrees",
                                  "SomeFlowers", "Flowers", "LotsOfFlowers", "FlowersDeLuxe"};

}  // namespace

int ForestLogic::typeOf(const String& value) {
    for (int i = 0; i < 9; ++i)
        if (value == kTypeNames[i]) return i + 1;
    return 0;
}

int ForestLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    visitor.attr("terrain", &terrain);
    Forest* forest = find<Forest>(graphics, target, "Unable to find Forest %s");
    if (!forest) return 1;
    Terrain* ground = find<Terrain>(graphics, terrain);
    // Without a logic engine the load still succeeds, but no observer is registered, so no message
    // ever reaches the forest.
    if (!logic) return 0;
    attach(logic);
    if (ground)
        observeMessage(String("FractalTerrain:AtNewLevel"),
                       [forest, ground](const Message*) { forest->placeOnTerrain(ground); });
    const String twin = name;
    observe("StartType", [forest, ground, twin](const Message* m) {
        // An absent value becomes an empty string, which typeOf answers with 0, so it is logged as
        // an unknown type.
        const String value = m->value.empty() ? String() : m->value.toString(0);
        if (value == "Teardown") {
            logError("Did you mean to call teardown directly?");
            return;
        }
        const int type = typeOf(value);
        if (type == 0) {
            logError("ForestLogic %s: unknown forest type \"%s\", the forest is unchanged", twin.c_str(),
                     value.c_str());
            return;
        }
        forest->startType(Forest::ForestType(type));
        forest->placeOnTerrain(ground);
    });
    observe("Pulse", [forest](const Message*) { forest->pulse(); });
    observe("Teardown", [forest](const Message*) { forest->teardown(); });
    return 0;
}
