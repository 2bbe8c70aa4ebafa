/*
 * Connects the meadow logic twin to its Meadow. deSerialize finds the target Meadow and the
 * optional Terrain, then observes two messages under the "Meadow" prefix. "SetLevelForResult"
 * stores a row of the level table through selectLevel and starts the meadow with the stored clump
 * count, extent and program choice, and the start's callback posts "Meadow:AtNewLevel" on the
 * board. "Teardown" goes straight to the meadow's teardown.
 */
#include "Graphics/MeadowLogic.h"

#include "Graphics/Meadow.h"
#include "Graphics/Terrain.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "core/TreeVisitor.h"

// Rows are {useShadowProgram, clumps, extent}: level 3, for example, gives 1,000,000 clumps over a
// 95-unit square with the shadow program.
const MeadowLogic::Level MeadowLogic::kLevelTable[MeadowLogic::kLevels] = {
    {false, 10000, 20.0f},  {false, 20000, 30.0f},   {true, 80000, 45.0f},
    {true, 1000000, 95.0f}, {true, 2500000, 100.0f}, {true, 10000000, 100.0f},
};

namespace {

const Vec3f kAmbientOffset(0.2f, 0.3f, 0.25f);

}  // namespace

void MeadowLogic::selectLevel(int level) {
    // An out-of-range level leaves the stored settings, so the meadow repeats the last level;
    // before any valid level they are 0 clumps over extent 0.
    if (level < 0 || level >= kLevels) return;
    const Level& l = kLevelTable[level];
    extent = l.extent;
    clumps = l.clumps;
    useShadowProgram = l.useShadowProgram;
}

int MeadowLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    visitor.attr("terrain", &terrain);
    Meadow* meadow = find<Meadow>(graphics, target, "Unable to find Meadow %s");
    if (!meadow) return 1;
    Terrain* ground = find<Terrain>(graphics, terrain);
    useShadowProgram = false;
    // Without a logic engine the twin loads but observes nothing.
    if (!logic) return 0;
    attach(logic);
    MessageBoard* board = messageBoard();
    // The reply name is built once here and captured by value, so each ready callback posts the
    // same message.
    const String ready = String::format("%s:AtNewLevel", prefix.c_str());
    observe(prefix, "SetLevelForResult", [this, meadow, ground, board, ready](const Message* m) {
        // A message without a level counts as an unknown level: the stored
        // settings start the meadow.
        if (!m->value.empty()) selectLevel(m->value.words[0]);
        meadow->start(
            ground, clumps, [board, ready](const String&) { board->post(ready); }, kAmbientOffset, useShadowProgram,
            extent);
    });
    observe(prefix, "Teardown", [meadow](const Message*) { meadow->teardown(); });
    return 0;
}
