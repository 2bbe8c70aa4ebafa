#include "Graphics/MeadowLogic.h"

#include "Graphics/Meadow.h"
#include "Graphics/Terrain.h"
#include "Logic/LogicEngine.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageObserver.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsEngine.h"

const MeadowLogic::Level MeadowLogic::kLevelTable[MeadowLogic::kLevels] = {
    {false, 10000, 20.0f},   {false, 20000, 30.0f},    {true, 80000, 45.0f},
    {true, 1000000, 95.0f}, {true, 2500000, 100.0f}, {true, 10000000, 100.0f},
};

namespace {

const Vec3f kAmbientOffset(0.2f, 0.3f, 0.25f);

}  // namespace

MeadowLogic::~MeadowLogic() { tokens.clear(); }

void MeadowLogic::selectLevel(int level) {
    if (level < 0 || level >= kLevels) return;
    const Level& l = kLevelTable[level];
    extent = l.extent;
    clumps = l.clumps;
    useShadowProgram = l.useShadowProgram;
}

int MeadowLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    visitor.attr("name", &name).attr("target", &target).attr("terrain", &terrain);
    Meadow* meadow = dynamic_cast<Meadow*>(graphics ? graphics->findGraphics(target) : nullptr);
    if (!meadow) {
        logError("Unable to find Meadow %s", target.c_str());
        return 1;
    }
    Terrain* ground = dynamic_cast<Terrain*>(graphics->findGraphics(terrain));
    useShadowProgram = false;
    if (!logic) return 0;
    MessageBoard* board = logic->getMessageBoard();
    const String ready = String::format("%s:AtNewLevel", prefix.c_str());
    tokens.push_back(board->observe(
        String::format("%s:SetLevelForResult", prefix.c_str()),
        makeMessageFnCallback([this, meadow, ground, board, ready](const Message* m) {
            // A message without a level counts as an unknown level: the
            // stored settings start the meadow.
            if (!m->value.empty()) selectLevel(m->value.words[0]);
            meadow->start(
                ground, clumps, [board, ready](const String&) { board->post(ready); }, kAmbientOffset,
                useShadowProgram, extent);
        })));
    tokens.push_back(board->observe(String::format("%s:Teardown", prefix.c_str()),
                                    makeMessageFnCallback([meadow](const Message*) { meadow->teardown(); })));
    return 0;
}
