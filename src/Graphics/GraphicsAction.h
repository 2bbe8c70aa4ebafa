#pragma once
// GraphicsAction: starts named actions on any graphics object that performs
// actions ("GraphicsAction": "name", "eventPrefix" E, "eventForResultPrefix"
// R, "target"). A message "E:Name" starts the action "Name"; "R:Name"
// starts it for a result, and each result text the performer reports is
// posted as a message of that name on this object's board. The action name
// is the text between the first and the second colon of the message name.
#include "Logic/LogicBase.h"
#include "RefPtr"
#include "String"
#include "Vector"

class Token;

class GraphicsAction : public LogicBase {
public:
    GraphicsAction() {}
    ~GraphicsAction() override;
    GraphicsAction(const GraphicsAction&) = delete;
    GraphicsAction& operator=(const GraphicsAction&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& visitor,
                    bool flag) override;
    void lateUpdate() override {}

    // The action a message name asks for: its second colon-separated piece.
    static String actionOf(const String& messageName);

    String name;
    Vector<RefPtr<Token>, 10> tokens;
};
