/*
 * Writes a value into graphics attributes and system properties when one of its event messages
 * arrives, then posts its tx messages. deSerialize reads the element's own attributes as defaults
 * for each Set child, resolves each target to a graphics object once, and subscribes onEvent.
 * apply picks the value by precedence and may expand "${name}" placeholders through interpolate
 * and spliceText. It then hands the graphics object a small document to re-read.
 */
#include "ui/SetParam.h"

#include <cinttypes>
#include <cstdint>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/Property.h"
#include "core/PropertyTable.h"
#include "core/QuickXmlDocument.h"
#include "core/QuickXmlTreeBuilder.h"
#include "core/QuickXmlTreeVisitor.h"
#include "core/TreeVisitor.h"
#include "graphics/GraphicsBase.h"
#include "graphics/GraphicsEngine.h"
#include "system/System.h"
#include "ui/TargetText.h"
#include "ui/TouchMessage.h"

namespace {
// The source line the "cannot find target" message has always named.
constexpr int kTargetLogLine = 86;
}  // namespace

SetParam::~SetParam() { tokens.clear(); }

// An absent or empty "target" leaves set.target and set.element as they were, so a child keeps the
// element's target.
void SetParam::readSet(Set& set, TreeVisitor& v) {
    String targetText;
    v.attr("target", &targetText);
    splitTargetText(targetText, set.target, set.element);
    v.attr("variable", &set.variable)
        .attr("debug", &set.debug)
        .attr("interpolateText", &set.interpolateText)
        .attr("attribute", &set.attribute)
        .attr("property", &set.property)
        .attr("to", &set.to)
        .attr("toResId", &set.toResId);
}

int SetParam::deSerialize(System* sys, GraphicsEngine* engine, LogicEngine* logic, TreeVisitor& v, bool loadOnly) {
    system = sys;
    logicEngine = logic;
    String event;
    v.attr("name", &name).attr("event", &event).attr("tx", &tx);
    // Without an event nothing is read into sets and nothing is observed, though the object is
    // still added to the logic engine.
    if (!event.isEmpty()) {
        events.push_back(event);
        Set defaults;
        readSet(defaults, v);
        tokens.push_back(v.varAttr("toFloat", &toFloat, false, nullptr));
        if (v.enterFirstChild()) {
            while (v.next()) {
                if (v.name() != "Set") continue;
                // Each child starts as a copy of the element's defaults, so attributes it leaves
                // unset are inherited.
                RefPtr<Set> set(new Set(defaults));
                readSet(*set, v);
                tokens.push_back(v.varAttr("toFloat", &set->toFloat, false, nullptr));
                if (!set->target.isEmpty()) {
                    set->graphics = engine ? engine->findGraphics(set->target) : nullptr;
                    if (!set->graphics)
                        logError("SetParam[%s]:%d cannot find target \"%s\"", name.c_str(), kTargetLogLine,
                                 set->target.c_str());
                }
                sets.push_back(set);
            }
            v.leave();
        }
        // With no Set children the element itself becomes the single entry, and a missing target
        // is not logged.
        if (sets.empty() && !defaults.target.isEmpty()) {
            RefPtr<Set> set(new Set(defaults));
            set->graphics = engine ? engine->findGraphics(set->target) : nullptr;
            sets.push_back(set);
        }
        if (sets.empty()) logError("SetParam[%s]: WARNING, no targets.", name.c_str());
    }
    // loadOnly still resolves targets but neither registers nor subscribes.
    if (!loadOnly) {
        logic->add(this);
        for (const String& e : events)
            tokens.push_back(
                logic->getMessageBoard()->observe(e, new MessageMethodCallback<SetParam>(this, &SetParam::onEvent)));
    }
    return 0;
}

// Sets apply only for a listed event name. tx is posted on every call, split at spaces, each piece
// as its own message text.
void SetParam::onEvent(const Message* m) {
    bool matches = false;
    for (const String& e : events)
        if (e == m->name) matches = true;
    if (matches)
        for (RefPtr<Set>& set : sets) apply(*set, m);
    if (tx.isEmpty()) return;
    Vector<String> pieces;
    tx.split(' ', pieces);
    MessageBoard* board = logicEngine->getMessageBoard();
    for (const String& piece : pieces) {
        String msgName;
        MessageValue value;
        parseMessageSpec(piece, msgName, value);
        board->post(msgName) = value;
    }
}

void SetParam::apply(Set& set, const Message* m) {
    MessageBoard* board = logicEngine->getMessageBoard();
    String value;
    // toResId wins over every other source. A "${msg}" key drops its first two and last character,
    // so "${lang}" reads message "lang" and uses its text as the key.
    if (!set.toResId.isEmpty()) {
        String key = set.toResId;
        if (key.startsWith("${") && key.length() >= 3) {
            const Message* keyMessage = board->read(key.substring(2, key.length() - 1));
            if (keyMessage) key = keyMessage->value.toString(0);
        }
        // Without a system, the key itself becomes the value.
        value = system ? system->getString(key) : key;
        if (set.interpolateText) value = interpolate(value);
    } else {
        if (!set.to.isEmpty())
            value = set.to;
        else if (!set.toFloat.isEmpty())
            value = set.toFloat;
        else if (!toFloat.isEmpty())
            value = toFloat;
        else
            value = m->value.toString(0);
        // A value starting with "${" is expanded even without interpolateText.
        if (set.interpolateText || value.startsWith("${")) value = interpolate(value);
    }

    // The variable is written only when the table returns a property for the name.
    if (!set.variable.isEmpty() && system)
        if (Property* p = system->getVariables()->get(set.variable)) p->set(value);

    if (!set.graphics) return;
    // The document built here is <PT attribute=value>, or with an element <PT><Quads><Quad
    // name=element attribute=value>. A property becomes a named child value at the innermost
    // level.
    QuickXmlDocument doc;
    QuickXmlTreeBuilder builder(doc);
    builder.enter("PT");
    if (!set.element.isEmpty()) {
        builder.enter("Quads");
        builder.enter("Quad");
        builder.attr("name", set.element);
    }
    if (!set.attribute.isEmpty()) builder.attr(set.attribute.c_str(), value);
    if (!set.property.isEmpty()) builder.value(set.property.c_str(), value);
    if (!set.element.isEmpty()) {
        builder.leave();
        builder.leave();
    }
    builder.leave();
    QuickXmlTreeVisitor visitor(doc, nullptr, nullptr);
    if (!visitor.enter("PT")) return;
    set.graphics->initialize(nullptr, nullptr, nullptr, visitor, true);
}

// Types 2 and 3 give one signed int. Types 4 and 5 join two words low then high, so 1 and 1 give
// 4294967297. A single word reads unsigned, so -1 gives 4294967295. Type 6 gives a float.
String SetParam::spliceText(const MessageValue& value) {
    switch (value.type) {
        case MessageValue::Text:
            return value.toString(0);
        case 2:
        case 3:
            return value.empty() ? String() : String::format("%d", value.words[0]);
        case 4:
        case 5: {
            if (value.empty()) return String();
            if (value.size() < 2) return String::format("%lld", (long long)uint32_t(value.words[0]));
            int64_t n = int64_t((uint64_t(uint32_t(value.words[1])) << 32) | uint32_t(value.words[0]));
            return String::format("%lld", (long long)n);
        }
        case 6:
            return value.empty() ? String() : String::format("%f", double(value.getFloat(0)));
        default:
            return value.toText();
    }
}

// For example, "a${b}c" with message b holding int 5 gives "a5c". A '$' without a following "{"
// and closing "}" is copied as is, and a missing message keeps "${b}" in the text.
String SetParam::interpolate(const String& text) {
    MessageBoard* board = logicEngine->getMessageBoard();
    String out;
    const char* s = text.c_str();
    size_t n = text.length();
    size_t i = 0;
    while (i < n) {
        if (s[i] != '$') {
            out += s[i];
            ++i;
            continue;
        }
        // close ends at the first '}' from the key's first character on, or at n when there is
        // none.
        size_t close = i + 2;
        while (close < n && s[close] != '}') ++close;
        bool opens = i + 1 < n && s[i + 1] == '{' && i + 3 < n && close < n;
        if (!opens) {
            out += '$';
            ++i;
            continue;
        }
        String key = text.substring(i + 2, close);
        const Message* m = board->read(key);
        if (m) {
            out += spliceText(m->value);
        } else {
            logError("SetParam[%s] cannot find \"%s\"", name.c_str(), key.c_str());
            out += text.substring(i, close + 1);
        }
        i = close + 1;
    }
    return out;
}
