#pragma once
// TerrainLogic: the terrain's logic twin ("TerrainLogic": "name", "target").
// It turns "FractalTerrain:SetGeoLevelForResult" (the level as the first
// value) into a level request with the level's colour, glow and program
// mode, and "FractalTerrain:Hide" into Terrain::hide. The request's callback
// posts the terrain's progress messages, without a value, on this twin's
// board. The names do not depend on the twin's name. A missing target, or
// one that is no Terrain, observes nothing, silently.
#include "Logic/LogicBase.h"
#include "RefPtr"
#include "String"
#include "Vec3f"
#include "Vector"

class Terrain;
class Token;
struct Message;

class TerrainLogic : public LogicBase {
public:
    // What a level is shown with.
    struct LevelLook {
        Vec3f colour;
        float glow;
        int mode;
    };
    static constexpr float kGridScale = 0.75f;
    static LevelLook lookOf(int level);

    TerrainLogic() {}
    ~TerrainLogic() override;
    TerrainLogic(const TerrainLogic&) = delete;
    TerrainLogic& operator=(const TerrainLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void lateUpdate() override {}

    String name;
    String target;
    Vector<RefPtr<Token>> tokens;
};
