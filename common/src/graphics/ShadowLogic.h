#pragma once
// ShadowLogic: the logic twin of ShadowMap. It finds its map by name in the
// graphics engine and switches it on or off with "Shadow:Activate" (one
// value: non-zero activates). The message name does not depend on the
// object's name, so the message reaches every ShadowLogic of a level.
#include "String"

#include "graphics/GraphicsLogic.h"

class ShadowMap;
struct Message;

class ShadowLogic : public GraphicsLogic {
public:
    ShadowLogic();

    // Reads "name" and "target", finds the map and observes the Activate
    // message. 1 (logged) when target names no ShadowMap.
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;

    String messagePrefix;

private:
    // A message without a value is ignored.
    static void onActivate(ShadowMap* map, const Message* m);
};
