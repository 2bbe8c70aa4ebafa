#pragma once
// ForestLogic: the forest's logic twin ("ForestLogic": "name", "target",
// "terrain"). It turns "<name>:StartType" (a forest type's name),
// "<name>:Pulse" and "<name>:Teardown" into calls on the Forest named by
// "target", and stands the plants on the terrain named by "terrain" after
// every new type and on "FractalTerrain:AtNewLevel". A target that is no
// Forest fails the load; a terrain that is no Terrain counts as none.
#include "Logic/LogicBase.h"
#include "RefPtr"
#include "String"
#include "Vector"

class Token;

class ForestLogic : public LogicBase {
public:
    ForestLogic() {}
    ~ForestLogic() override;
    ForestLogic(const ForestLogic&) = delete;
    ForestLogic& operator=(const ForestLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void lateUpdate() override {}

    // The forest type of a "StartType" value; 0 for none of them.
    static int typeOf(const String& value);

    String name;
    String target;
    String terrain;
    Vector<RefPtr<Token>, 10> tokens;
};
