#include "Graphics/ForestLogic.h"

#include "Graphics/Forest.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"

namespace {

const char* const kTypeNames[] = {"Lonely",      "Spooky",  "SomeTrees",     "LotsOfTrees",  "BillionsOfTrees",
                                  "SomeFlowers", "Flowers", "LotsOfFlowers", "FlowersDeLuxe"};

}  // namespace

ForestLogic::~ForestLogic() { tokens.clear(); }

int ForestLogic::typeOf(const String& value) {
    for (int i = 0; i < 9; ++i)
        if (value == kTypeNames[i]) return i + 1;
    return 0;
}

int ForestLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name).attr("target", &target).attr("terrain", &terrain);
    Forest* forest = dynamic_cast<Forest*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!forest) {
        logError("Unable to find Forest %s", target.c_str());
        return 1;
    }
    Terrain* ground = dynamic_cast<Terrain*>(graphics->findGraphics(terrain));
    if (!logic) return 0;
    MessageBoard* board = logic->getMessageBoard();
    if (ground)
        tokens.push_back(board->observe(String("FractalTerrain:AtNewLevel"),
                                        makeMessageFnCallback([forest, ground](const Message*) {
                                            forest->placeOnTerrain(ground);
                                        })));
    const String twin = name;
    tokens.push_back(board->observe(
        String::format("%s:StartType", name.c_str()), makeMessageFnCallback([forest, ground, twin](const Message* m) {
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
        })));
    tokens.push_back(board->observe(String::format("%s:Pulse", name.c_str()),
                                    makeMessageFnCallback([forest](const Message*) {
                                        forest->pulse();
                                    })));
    tokens.push_back(board->observe(String::format("%s:Teardown", name.c_str()),
                                    makeMessageFnCallback([forest](const Message*) {
                                        forest->teardown();
                                    })));
    return 0;
}
