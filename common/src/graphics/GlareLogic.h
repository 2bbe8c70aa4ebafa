#pragma once
// GlareLogic: the logic twin of GlareManager. It finds its manager in the
// graphics engine by name and turns the level's messages "Glare:Off",
// "Glare:Bloom", "Glare:Afterglow" and "Glare:SetStrength" (a float value)
// into fades of the glare.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"

class GlareManager;
struct Message;

class GlareLogic : public LogicBase {
public:
    GlareLogic();
    ~GlareLogic() override;
    GlareLogic(const GlareLogic&) = delete;
    GlareLogic& operator=(const GlareLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads "name" and "target" and observes the four messages. 1 (logged)
    // when target names no GlareManager.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void lateUpdate() override {}

    String name;
    String target;
    // The message names are built from this, not from name or target.
    String prefix;
    Vector<RefPtr<Token>, 10> tokens;

private:
    static void onSetStrength(GlareManager* manager, const Message* m);
};
