/*
 * Gives each level its colour, glow and program mode, and connects this twin's message observers
 * to its target terrain. A level request message becomes a setGeoLevel call with that level's
 * look. The terrain's progress strings are posted back on the twin's board.
 */
#include "Graphics/TerrainLogic.h"

#include "Graphics/Terrain.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "core/Log.h"

// Levels 4, 6, 7 and 9 get a tint and every other level stays white. Glow is 0.35 up to level 6
// and 0.2 above it. The mode is 2 below 7, 4 at 7 and 5 above 7; for example, level 8 gives white,
// glow 0.2 and mode 5.
TerrainLogic::LevelLook TerrainLogic::lookOf(int level) {
    Vec3f colour(1.0f, 1.0f, 1.0f);
    switch (level) {
        case 4:
            colour = Vec3f(1.0f, 0.5f, 0.5f);
            break;
        case 6:
            colour = Vec3f(1.0f, 1.0f, 0.5f);
            break;
        case 7:
            colour = Vec3f(0.5f, 1.0f, 0.5f);
            break;
        case 9:
            colour = Vec3f(0.5f, 0.5f, 1.0f);
            break;
        default:
            break;
    }
    const float glow = level <= 6 ? 0.35f : 0.2f;
    const int mode = level < 7 ? 2 : level == 7 ? 4 : 5;
    return LevelLook{colour, glow, mode};
}

int TerrainLogic::deSerialize(System*, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor, bool) {
    readNameAndTarget(visitor);
    Terrain* terrain = find<Terrain>(graphics, target);
    // Without a terrain or a logic engine the twin observes nothing, silently.
    if (!terrain || !logic) return 0;
    attach(logic);
    MessageBoard* board = messageBoard();
    const String twin = name;
    observeMessage(String("FractalTerrain:AtNewLevel"), [](const Message*) {});
    observeMessage(String("FractalTerrain:Hide"), [terrain](const Message*) { terrain->hide(); });
    // The board pointer and a copy of the name are captured by value, so the handler and the
    // request's callback do not refer to this call's locals.
    observeMessage(String("FractalTerrain:SetGeoLevelForResult"), [terrain, board, twin](const Message* m) {
        if (m->value.empty()) {
            logError("TerrainLogic %s: FractalTerrain:SetGeoLevelForResult carries no level, ignored", twin.c_str());
            return;
        }
        // Only the first word is read, and any further values are ignored.
        const int level = m->value.words[0];
        const LevelLook look = lookOf(level);
        terrain->setGeoLevel(
            level, [board](const String& message) { board->post(message); }, look.mode, look.colour, look.glow,
            kGridScale);
    });
    return 0;
}
