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
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"

class DeferredEngine;
class Token;
class TreeBuilder;
struct Message;

class DeferredEngineLogic : public LogicBase {
public:
    DeferredEngineLogic() {}
    ~DeferredEngineLogic() override;
    DeferredEngineLogic(const DeferredEngineLogic&) = delete;
    DeferredEngineLogic& operator=(const DeferredEngineLogic&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads "name" and "target", finds the engine and observes the two
    // messages. 1 (logged) when target names no DeferredEngine.
    int deSerialize(System* system, AudioSystem* audio, GraphicsEngine* graphics, PhysicsEngine* physics,
                    LogicEngine* logic, TreeVisitor& visitor, bool flag) override;
    void lateUpdate() override {}
    // Writes a "DeferredRendererLogic" element with "name" and "target".
    virtual void serialize(TreeBuilder& builder);

    String name;
    String target;
    Vector<RefPtr<Token>, 10> tokens;

private:
    void onPrepareForResult(DeferredEngine* engine, LogicEngine* logic, const Message* m);
    static void onSetMode(DeferredEngine* engine, const Message* m);
};
