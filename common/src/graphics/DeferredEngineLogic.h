#pragma once
// DeferredEngineLogic: the logic twin of DeferredEngine. It finds its engine
// by name in the graphics engine and turns two messages of the level's
// board into engine calls:
//   "<name>:PrepareForResult" (text: a result name) asks the engine to
//     prepare; when it is done the twin posts "<name>:<result name>", or
//     "<name>:Error" when it failed;
//   "<name>:SetMode" (text) "FadingInChannels" or "FadingInComposite"
//     starts display mode 1 or 3; "None" withdraws the engine (display
//     mode 0, the opaque list drawn again, no shadow maps); other texts do
//     nothing.
#include "graphics/GraphicsLogic.h"

class DeferredEngine;
class TreeBuilder;
struct Message;

class DeferredEngineLogic : public GraphicsLogic {
public:
    DeferredEngineLogic() : GraphicsLogic("DeferredEngineLogic") {}

    // Reads "name" and "target", finds the engine and observes the two
    // messages. 1 (logged) when target names no DeferredEngine.
    int deSerialize(System* system, AudioSystem* audio, GraphicsEngine* graphics, PhysicsEngine* physics,
                    LogicEngine* logic, TreeVisitor& visitor, bool flag) override;
    // Writes a "DeferredRendererLogic" element with "name" and "target".
    virtual void serialize(TreeBuilder& builder);

private:
    void onPrepareForResult(DeferredEngine* engine, LogicEngine* logic, const Message* m);
    static void onSetMode(DeferredEngine* engine, const Message* m);
};
