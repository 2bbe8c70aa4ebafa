#pragma once
// ForestLogic: the forest's logic twin ("ForestLogic": "name", "target",
// "terrain"). It turns "<name>:StartType" (a forest type's name),
// "<name>:Pulse" and "<name>:Teardown" into calls on the Forest named by
// "target", and stands the plants on the terrain named by "terrain" after
// every new type and on "FractalTerrain:AtNewLevel". A target that is no
// Forest fails the load; a terrain that is no Terrain counts as none.
#include "String"
#include "graphics/GraphicsLogic.h"

class ForestLogic : public GraphicsLogic {
public:
    ForestLogic() : GraphicsLogic("ForestLogic") {}

    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // The forest type of a "StartType" value; 0 for none of them.
    static int typeOf(const String& value);

    String terrain;
};
