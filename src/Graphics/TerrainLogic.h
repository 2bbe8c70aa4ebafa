#pragma once
// TerrainLogic: the terrain's logic twin ("TerrainLogic": "name", "target").
// It turns "FractalTerrain:SetGeoLevelForResult" (the level as the first
// value) into a level request with the level's colour, glow and program
// mode, and "FractalTerrain:Hide" into Terrain::hide. The request's callback
// posts the terrain's progress messages, without a value, on this twin's
// board. The names do not depend on the twin's name. A missing target, or
// one that is no Terrain, observes nothing, silently.
#include "String"
#include "Vec3f"
#include "graphics/GraphicsLogic.h"

class Terrain;
struct Message;

class TerrainLogic : public GraphicsLogic {
public:
    // What a level is shown with.
    struct LevelLook {
        Vec3f colour;
        float glow;
        int mode;
    };
    static constexpr float kGridScale = 0.75f;
    static LevelLook lookOf(int level);

    TerrainLogic() : GraphicsLogic("TerrainLogic") {}

    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
};
