#pragma once
// ShadowLogic: the logic twin of ShadowMap. It finds its map by name in the
// graphics engine and switches it on or off with "Shadow:Activate" (one
// value: non-zero activates). The message name does not depend on the
// object's name, so the message reaches every ShadowLogic of a level.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"

class ShadowMap;
class Token;
struct Message;

class ShadowLogic : public LogicBase {
public:
    ShadowLogic();
    ~ShadowLogic() override;
    ShadowLogic(const ShadowLogic&) = delete;
    ShadowLogic& operator=(const ShadowLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads "name" and "target", finds the map and observes the Activate
    // message. 1 (logged) when target names no ShadowMap.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void lateUpdate() override {}

    String name;
    String target;
    String messagePrefix;
    Vector<RefPtr<Token>, 10> tokens;

private:
    // A message without a value is ignored.
    static void onActivate(ShadowMap* map, const Message* m);
};
