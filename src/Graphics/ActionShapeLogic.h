#pragma once
// ActionShapeLogic: the logic twin of an ActionShape ("ActionShapeLogic":
// "name", "target", "terrain", "prefix"). With the prefix P it observes
// "P:SuperReflective", "P:Action" and "P:StopAction" (an action name),
// "P:Show", "P:Hide", "P:SetPosition", "P:SetDirection" and "P:Goto" (two
// numbers "x y"), and posts "P:Arrived" when a walk ends. With a terrain it
// also sets the shape back onto the ground on the terrain's
// "<terrain>:AtNewLevel"; positions and directions take their height from
// the terrain, or keep the shape's height without one.
#include "String"
#include "graphics/GraphicsLogic.h"

class ActionShapeLogic : public GraphicsLogic {
public:
    ActionShapeLogic() : GraphicsLogic("ActionShapeLogic") {}

    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    String terrain;
    String prefix;
};
