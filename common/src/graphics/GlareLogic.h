#pragma once
// GlareLogic: the logic twin of GlareManager. It finds its manager in the
// graphics engine by name and turns the level's messages "Glare:Off",
// "Glare:Bloom", "Glare:Afterglow" and "Glare:SetStrength" (a float value)
// into fades of the glare, and "Glare:Prepare" into the making of its
// buffer over the next frames (a level posts it some time before the glare
// is first switched on).
#include "String"

#include "graphics/GraphicsLogic.h"

class GlareManager;
struct Message;

class GlareLogic : public GraphicsLogic {
public:
    GlareLogic();

    // Reads "name" and "target" and observes the five messages. 1 (logged)
    // when target names no GlareManager.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    // The message names are built from this, not from name or target.
    String prefix;

private:
    static void onSetStrength(GlareManager* manager, const Message* m);
};
