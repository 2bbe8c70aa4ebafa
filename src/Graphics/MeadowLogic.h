#pragma once
// MeadowLogic: the meadow's logic twin ("MeadowLogic": "name", "target",
// "terrain"). "Meadow:SetLevelForResult" with a level from 0 to 5 starts a
// meadow of that level's size (10,000 to 10,000,000 clumps) on the terrain;
// any other level, or none, starts the settings of the last level again.
// "Meadow:AtNewLevel" follows once the grass is generated. "Meadow:Teardown"
// shrinks the meadow away. The message names always begin with "Meadow",
// whatever the twin's name. A target that is no Meadow fails the load; a
// terrain that is no Terrain counts as none (clumps at z 0).
#include "String"
#include "graphics/GraphicsLogic.h"

class MeadowLogic : public GraphicsLogic {
public:
    // One row of the level table.
    struct Level {
        bool useShadowProgram;
        int clumps;
        float extent;
    };
    static constexpr int kLevels = 6;
    static const Level kLevelTable[kLevels];

    MeadowLogic() : GraphicsLogic("MeadowLogic") {}

    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // Stores the settings of level 0-5; any other level keeps the stored ones.
    void selectLevel(int level);

    String terrain;
    const String prefix{"Meadow"};
    float extent = 0.0f;
    int clumps = 0;
    bool useShadowProgram = false;
};
