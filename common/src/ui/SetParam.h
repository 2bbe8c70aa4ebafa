#pragma once
// SetParam: when its "event" message arrives, sets values at once and then
// posts its "tx" messages. Each "Set" entry (or the element itself when it
// has none) writes one value into an attribute or a named child value of a
// graphics object (for a QuadGraphics, its own or one quad's, "target"
// being "object:quad") and/or into a system property ("variable").
//
// The value is, in this order of precedence: the resource string of
// "toResId" (a "${msg}" key names a message whose value is the key), "to",
// the entry's "toFloat", the element's "toFloat" (both may follow a
// property), else the triggering message's own value as text. Message
// values are spliced into it at "${name}" placeholders with
// "interpolateText" (always for a "to" starting with "${").
//
// The graphics object re-reads its attributes from a small document built
// for the one value (initialize in update mode), so nothing here points
// into it.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"

class GraphicsBase;

class SetParam : public LogicBase {
public:
    struct Set {
        String target;
        String element;
        String variable;
        GraphicsBase* graphics = nullptr;
        String attribute;
        String property;
        String to;
        String toFloat;
        String toResId;
        bool debug = false;
        bool interpolateText = false;
    };

    SetParam() = default;
    ~SetParam() override;
    SetParam(const SetParam&) = delete;
    SetParam& operator=(const SetParam&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    int deSerialize(System* system, GraphicsEngine* graphics, LogicEngine* logic, TreeVisitor& v,
                    bool loadOnly) override;
    void lateUpdate() override {}

    void onEvent(const Message* m);
    // Reads the entry attributes (all but "toFloat") of the current element.
    void readSet(Set& set, TreeVisitor& v);
    // Replaces every "${name}" whose message the board holds by that
    // message's value; misses are logged and kept.
    String interpolate(const String& text);

    System* system = nullptr;
    LogicEngine* logicEngine = nullptr;
    Vector<RefPtr<Token>, 10> tokens;
    String name;
    Vector<String, 10> events;
    String toFloat;
    String tx;
    Vector<RefPtr<Set>, 10> sets;

private:
    void apply(Set& set, const Message* m);
    // The value's text by its type tag, for splicing.
    static String spliceText(const MessageValue& value);
};
