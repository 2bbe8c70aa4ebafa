/*
 * Runs state machines loaded from documents, driven by message-board posts. deSerialize reads the
 * states with their OnEnter/OnLeave actions, On/When handlers and Goto. initialize then subscribes
 * every handler name, enable/disable name, reset name and the machine's goto message, seeds the
 * random pair, and enters the start state directly. Actions run at once or through per-action
 * timers, and emit, reset, inc, add or request a goto. requestGoto only posts the goto message
 * with a priority and records it in pendingGoto; handleGoto resolves the target when the board
 * delivers it, and gotoState performs the leave, enter and condition steps.
 */
#include "Logic/StateMachine.h"

#include <cmath>
#include <cstdlib>

#include "Logic/LogicEngine.h"
#include "core/Log.h"
#include "core/Random.h"
#include "core/TreeVisitor.h"

using sm_int::Action;
using sm_int::Handler;
using sm_int::State;

namespace {

typedef Timer1<StateMachine, Action> ActionTimer;

// The first word of a value, read as signed; a value without words reads
// as 0.
int32_t firstWord(const MessageValue& v) { return v.empty() ? 0 : v.words.data[0]; }

// Returns the whole string when c is absent; "door,1" gives "door".
String textBefore(const String& s, char c) {
    long at = s.find(c);
    return at < 0 ? s : s.substring(0, size_t(at));
}

}  // namespace

// currentState stays null until the first goto made by initialize.
StateMachine::StateMachine()
    : randomPair{3236713080u, 1058254215u},
      lastState(nullptr),
      debug(false),
      enabled(true),
      start("init"),
      currentState(nullptr),
      board(nullptr),
      engine(nullptr),
      background(false),
      pendingGotoPriority(1) {}

// The machine owns every State in states and deletes them here.
StateMachine::~StateMachine() {
    for (size_t i = 0; i < states.size(); ++i) delete states[i];
    states.clear();
    currentState = nullptr;
    lastState = nullptr;
    handlerTokens.clear();
    machineTokens.clear();
}

const char* StateMachine::currentName() const { return currentState ? currentState->name.c_str() : "N/A"; }

// Linear search by exact name. The first state with a name wins, so a duplicate name is never
// found.
State* StateMachine::findState(const String& stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i]->name == stateName) return states[i];
    return nullptr;
}

// Runs one multiply-with-carry step on each half. runGoto takes the result modulo the candidate
// count.
uint32_t StateMachine::nextRandom() {
    uint32_t& w = randomPair[0];
    uint32_t& z = randomPair[1];
    z = 36969u * (z & 0xffffu) + (z >> 16);
    w = 18000u * (w & 0xffffu) + (w >> 16);
    return (z << 16) + w;
}

// ---------------------------------------------------------------------------
// Reading and initialisation

void StateMachine::readAction(TreeVisitor& v, Action& a) {
    // Reads the attributes shared by OnEnter, OnLeave, On and When; absent attributes keep the
    // Action defaults.
    v.attr("reset", &a.reset)
        .attr("emit", &a.emit)
        .attr("inc", &a.inc)
        .attr("add", &a.add)
        .attr("goto", &a.gotoList)
        .attr("select", &a.select)
        .attr("selectVar", &a.selectVar)
        .attr("delay", &a.delay);
    bool passOnData = false, runOnLeave = false;
    v.attr("passOnData", &passOnData).attr("runOnLeave", &runOnLeave);
    // Both flags pack into one byte that runEmit and stopStateTimers test.
    a.flags = uint8_t((passOnData ? Action::PassOnData : 0) | (runOnLeave ? Action::RunOnLeave : 0));
    String prio;
    v.attr("prio", &prio);
    // "high" means 2 and any other text is parsed as a number. Without prio, a delayed action gets
    // 0 and an immediate one gets 1. A goto at priority 0 is then blocked by any pending goto.
    if (prio == "high")
        a.prio = 2;
    else if (!prio.isEmpty())
        a.prio = int32_t(std::strtol(prio.c_str(), nullptr, 10));
    else
        a.prio = a.delay > 0.0f ? 0 : 1;
}

// Loads the machine attributes, then each State child; children with other names at that level are
// skipped.
int StateMachine::deSerialize(System*, LogicEngine* logicEngine, TreeVisitor& v, bool) {
    v.attr("name", &name)
        .attr("start", &start)
        .attr("resetOn", &resetOn)
        .attr("enableOn", &enableOn)
        .attr("disableOn", &disableOn)
        .attr("enabled", &enabled)
        .attr("disabledState", &disabledState)
        .attr("background", &background)
        .attr("debug", &debug);
    if (v.enterFirstChild()) {
        while (v.next()) {
            if (v.name() != "State") continue;
            State* state = new State();
            v.attr("name", &state->name)
                .attr("enabled", &state->enabled)
                .attr("enableOn", &state->enableOn)
                .attr("disableOn", &state->disableOn);
            // A state with enableOn starts disabled, whatever its enabled attribute says, until
            // its enable message arrives.
            if (!state->enableOn.isEmpty()) state->enabled = false;
            if (v.enterFirstChild()) {
                while (v.next()) {
                    String child = v.name();
                    if (child == "OnEnter" || child == "OnLeave") {
                        Action a;
                        readAction(v, a);
                        (child == "OnEnter" ? state->enterActions : state->leaveActions).push_back(a);
                    } else if (child == "On" || child == "When") {
                        Handler h;
                        // On is an event handler and When a conditional one. An On with a
                        // condition gets both bits, so it acts on its event only while the
                        // condition's latch holds.
                        h.kind = child == "On" ? Handler::Event : Handler::Conditional;
                        v.attr("event", &h.event).attr("condition", &h.condition);
                        readAction(v, h.action);
                        if (h.kind == Handler::Event && !h.condition.isEmpty()) h.kind |= Handler::Conditional;
                        state->handlers.push_back(h);
                    } else if (child == "Goto") {
                        // Goto is a follow-on step: gotoState requests it right after entering, at
                        // the priority of the goto that entered.
                        v.attr("state", &state->gotoState);
                        String delay;
                        v.attr("delay", &delay);
                        if (!delay.isEmpty())
                            logError(
                                "ERROR: Goto does not support delay! (use <OnEnter goto=\"..\" delay=\"..\"> "
                                "instead) [state %s]",
                                state->name.c_str());
                    } else {
                        logError("ERROR: invalid state action \"%s\": %s", child.c_str(), v.toString().c_str());
                    }
                }
                v.leave();
            }
            states.push_back(state);
            // gotoState runs OnLeave actions through runAction, where any delay still means a
            // timer.
            for (size_t i = 0; i < state->leaveActions.size(); ++i) {
                if (!(state->leaveActions[i].delay == 0.0f))
                    logError("StateMachine[%s] [state %s] ERROR: delay on OnLeave does not make sense!", name.c_str(),
                             state->name.c_str());
            }
        }
        v.leave();
    }
    // initialize needs the whole state list, so it runs only after every child has been read.
    initialize(name, logicEngine);
    logicEngine->add(this);
    return 0;
}

void StateMachine::compileHandler(State* state, int index) {
    Handler& h = state->handlers[size_t(index)];
    if (!h.event.isEmpty()) {
        String eventName;
        // Example: event "key,3" observes "key" and stores Int 3 as the expected value, which
        // onHandlerMessage compares word by word.
        parseMessageSpec(h.event, eventName, h.expected);
        h.event = eventName;
        handlerTokens.push_back(board->observe(h.event, new MessageMethodCallback_A2<StateMachine, State*, int>(
                                                            this, &StateMachine::onHandlerMessage, state, index)));
    }
    if (!(h.kind & Handler::Conditional) || h.condition.isEmpty()) return;
    h.condition.split(',', h.conditionNames);
    String& first = h.conditionNames[0];
    // The prefixes are tried in order and the first match sets op. The numeric ones read the
    // number right after the prefix, and everything up to the colon is cut from the first name. So
    // "GT5:a,b" compares the sum of a and b against 5.
    static const struct {
        const char* prefix;
        const char* op;
        bool number;
    } prefixes[] = {{"ANY:", "ANY", false}, {"NONE:", "NONE", false}, {"ALL:", "ALL", false}, {"!ALL:", "!ALL", false},
                    {"EQ", "EQ", true},     {"LT", "LT", true},       {"GT", "GT", true},     {"GEQ", "GEQ", true}};
    for (const auto& p : prefixes) {
        if (!first.startsWith(p.prefix)) continue;
        h.op = p.op;
        if (p.number) h.compareValue = std::strtoll(first.c_str() + std::strlen(p.prefix), nullptr, 10);
        long colon = first.find(':');
        if (colon >= 0) first = first.substring(size_t(colon) + 1, first.length());
        break;
    }
    // Each condition name gets its own observer with the same state and index as the event.
    // onHandlerMessage tells them apart by the message name.
    for (size_t i = 0; i < h.conditionNames.size(); ++i)
        handlerTokens.push_back(
            board->observe(h.conditionNames[i], new MessageMethodCallback_A2<StateMachine, State*, int>(
                                                    this, &StateMachine::onHandlerMessage, state, index)));
}

// Needs the states to be read already. It sets up every subscription and ends by entering the
// start state.
void StateMachine::initialize(const String& machineName, LogicEngine* logicEngine) {
    name = machineName;
    // An unnamed machine is named after the low 32 bits of its address in hex.
    if (name.isEmpty()) name = String::format("%x", unsigned(uintptr_t(this) & 0xffffffffu));
    engine = logicEngine;
    board = engine->getMessageBoard();

    for (size_t s = 0; s < states.size(); ++s) {
        State* state = states[s];
        // Only the part before the comma is observed; onStateEnable reads the number after it.
        if (!state->enableOn.isEmpty())
            machineTokens.push_back(board->observe(
                textBefore(state->enableOn, ','),
                new MessageMethodCallback_MA1<StateMachine, State*>(this, &StateMachine::onStateEnable, state)));
        if (!state->disableOn.isEmpty())
            machineTokens.push_back(board->observe(
                textBefore(state->disableOn, ','),
                new MessageMethodCallback_MA1<StateMachine, State*>(this, &StateMachine::onStateDisable, state)));
        for (size_t i = 0; i < state->handlers.size(); ++i) compileHandler(state, int(i));
    }

    // Machines created at different moments draw different sequences.
    uint32_t seed = uint32_t(processMicros() * 1213917313ull);
    // The complement keeps the two seeds from both being zero.
    randomPair[0] = seed;
    randomPair[1] = ~seed;

    // Every goto comes back through this observer into handleGoto, including the posts that
    // requestGoto makes.
    machineTokens.push_back(
        board->observe(gotoMessageName(), new MessageMethodCallback<StateMachine>(this, &StateMachine::handleGoto)));
    if (!resetOn.isEmpty()) {
        Vector<String> pieces;
        // resetOn lists names separated by blanks; each one restarts the machine from start.
        resetOn.split(' ', pieces);
        for (size_t i = 0; i < pieces.size(); ++i)
            machineTokens.push_back(
                board->observe(pieces[i], new MessageMethodCallback_0<StateMachine>(this, &StateMachine::onReset)));
    }
    if (!enableOn.isEmpty())
        machineTokens.push_back(board->observe(
            enableOn, new MessageMethodCallback_A1<StateMachine, bool>(this, &StateMachine::setEnabled, true)));
    if (!disableOn.isEmpty())
        machineTokens.push_back(board->observe(
            disableOn, new MessageMethodCallback_A1<StateMachine, bool>(this, &StateMachine::setEnabled, false)));

    // Enter the start state now, while the document is still loading.
    Message* m = board->allocMessage();
    m->name = gotoMessageName();
    // Builds the same layout that requestGoto posts. handleGoto is called directly instead of
    // posting, so the start state is entered before initialize returns.
    m->value.appendInt(0);
    m->value.appendString(start);
    handleGoto(m);
    board->releaseMessage(m);
}

// ---------------------------------------------------------------------------
// Conditions and event observation

void StateMachine::onHandlerMessage(const Message* m, State* state, int index) {
    // Every state's handlers stay subscribed, so messages for a state that is not current, or that
    // arrive while disabled, are dropped here.
    if (!enabled || state != currentState) return;
    Handler& h = state->handlers[size_t(index)];
    if (h.kind & Handler::Conditional) {
        bool named = false;
        // A message for a condition name re-reads every condition name and updates the latch. A
        // pure When runs its action whenever the latch is true after such a message.
        for (size_t i = 0; i < h.conditionNames.size() && !named; ++i) named = h.conditionNames[i] == m->name;
        if (named) {
            h.latch = evalCond(board, h, false);
            if (h.latch && !(h.kind & Handler::Event)) runAction(h.action, m);
        }
    }
    if (!(h.kind & Handler::Event)) return;
    bool matches = m->name == h.event;
    // An event name ending in * is also tried with matchWildcard.
    if (!matches && h.event.length() > 0 && h.event.c_str()[h.event.length() - 1] == '*')
        matches = m->name.matchWildcard(h.event);
    if (!matches) return;
    // An expected value needs the same type, length and words. Expected Int 3 rejects UInt 3 and
    // Int 3,0.
    if (h.expected.type != MessageValue::Empty) {
        const MessageValue& v = m->value;
        if (v.type != h.expected.type || v.size() != h.expected.size()) return;
        for (size_t i = 0; i < v.size(); ++i)
            if (v.words.data[i] != h.expected.words.data[i]) return;
    }
    // An On with a condition acts only while the latch from the last evaluation is set.
    if (!(h.kind & Handler::Conditional) || h.latch) runAction(h.action, m);
}

// Reads each condition name, with peek when entering a state and read otherwise. Each value is
// folded into a sum, a count of names holding words, and a count of names that are positive or
// empty. A name with no message adds nothing.
bool StateMachine::evalCond(MessageBoard* b, Handler& h, bool peek) {
    if (h.condition.isEmpty()) return false;
    int64_t sum = 0;
    int32_t valued = 0;
    int32_t positive = 0;
    for (size_t i = 0; i < h.conditionNames.size(); ++i) {
        const String& n = h.conditionNames[i];
        const Message* m;
        if (peek) {
            if (n.isEmpty()) logError("MessageBoard[%s] read: WARNING: empty tag", b->getName().c_str());
            m = b->peek(n);
        } else {
            m = b->read(n);
        }
        if (!m) continue;
        const MessageValue& value = m->value;
        int64_t v = 0;
        switch (value.type) {
            case MessageValue::Text:
                logError(
                    "StateMachine[%s]::evalCond warning in state \"%s\", expecting integer but got string, possibly "
                    "inefficient and unexpected [msg %s]",
                    name.c_str(), currentName(), m->name.c_str());
                // Text is parsed as a decimal number from its bytes.
                v = int32_t(std::strtol(value.toString(0).c_str(), nullptr, 10));
                break;
            case MessageValue::Int:
                v = firstWord(value);
                break;
            case MessageValue::UInt:
                v = uint32_t(firstWord(value));
                break;
            case MessageValue::Int64Low:
            case MessageValue::Int64High: {
                uint64_t low = uint32_t(firstWord(value));
                uint64_t high = value.size() >= 2 ? uint64_t(uint32_t(value.words.data[1])) : 0;
                // The first word is the low half and the second word the high half.
                v = int64_t(low | high << 32);
                break;
            }
            default:
                logError(
                    "StateMachine[%s]::evalCond warning in state \"%s\", expecting integer but got type %d, "
                    "ignoring [msg %s]",
                    name.c_str(), currentName(), int(value.type), m->name.c_str());
                v = 0;
                break;
        }
        sum += v;
        if (!value.empty()) ++valued;
        // An empty value counts as positive. So ALL over two names, one holding Int 0 and one
        // empty, gets positive 1 of 2 and fails.
        if (v > 0 || value.empty()) ++positive;
    }
    // n includes names that read as no message, so ALL fails and !ALL holds when any of them is
    // missing.
    int32_t n = int32_t(h.conditionNames.size());
    if (h.op == "ANY") return positive > 0;
    if (h.op == "NONE") return positive == 0;
    if (h.op == "ALL") return positive == n;
    if (h.op == "!ALL") return positive != n;
    // Comparisons need at least one name holding words. GT5 over a=3 and b=4 holds with sum 7,
    // while GEQ0 over names without words is false.
    if (h.op == "EQ") return valued > 0 && sum == h.compareValue;
    if (h.op == "LT") return valued > 0 && sum < h.compareValue;
    if (h.op == "GT") return valued > 0 && sum > h.compareValue;
    if (h.op == "GEQ") return valued > 0 && sum >= h.compareValue;
    return false;
}

// With a number after the comma and a one-word value, only ",1" enables, and only when that word
// read as fixed-point exceeds 0.5. An Int 1 word reads as 1/4096 and does not enable. Without a
// number, or with another word count, every post enables.
void StateMachine::onStateEnable(const Message* m, State* state) {
    long comma = state->enableOn.find(',');
    if (comma >= 0 && m->value.size() == 1) {
        long n = std::strtol(state->enableOn.c_str() + comma + 1, nullptr, 10);
        if (n == 1 && m->value.getFloat(0) > 0.5f) state->enabled = true;
        return;
    }
    state->enabled = true;
}

// Mirrors onStateEnable: ",0" disables only when the word read as fixed-point is below 0.5, so an
// Int 1 word (1/4096) does disable.
void StateMachine::onStateDisable(const Message* m, State* state) {
    long comma = state->disableOn.find(',');
    if (comma >= 0 && m->value.size() == 1) {
        long n = std::strtol(state->disableOn.c_str() + comma + 1, nullptr, 10);
        if (n == 0 && m->value.getFloat(0) < 0.5f) state->enabled = false;
        return;
    }
    state->enabled = false;
}

// ---------------------------------------------------------------------------
// Actions

void StateMachine::runDelayedAction(Action& action) { runAction(action, nullptr); }

// Assigns the whole value to the board's slot for the name.
void StateMachine::emitMessage(const String& messageName, const MessageValue& value) {
    board->post(messageName) = value;
}

void StateMachine::runAction(Action& action, const Message* trigger) {
    // A delayed action builds its timer once, from a copy with delay 0, so the timer's run
    // executes the steps immediately. The original keeps the delay and the timer, and
    // runsWhilePaused follows background.
    if (!(action.delay == 0.0f)) {
        if (!action.timer) {
            Action copy = action;
            copy.delay = 0.0f;
            ActionTimer* t = new ActionTimer(engine, this, &StateMachine::runDelayedAction, copy);
            t->interval = -1.0f;
            t->runsWhilePaused = background;
            action.timer = RefPtr<Timer>(t);
        }
        // A run still pending is moved, not repeated.
        action.timer->duration = double(action.delay);
        action.timer->start();
        return;
    }
    // The steps run in this fixed order, so a goto sees the board after the emit, reset, inc and
    // add of the same action.
    if (!action.emit.isEmpty()) runEmit(action, trigger);
    if (!action.reset.isEmpty()) runReset(action);
    if (!action.inc.isEmpty()) runInc(action);
    if (!action.add.isEmpty()) runAdd(action, trigger);
    if (!action.gotoList.isEmpty()) runGoto(action);
}

// emit holds entries separated by ';'. With select set and at least two entries, one entry is
// chosen; otherwise all are emitted in order.
void StateMachine::runEmit(Action& action, const Message* trigger) {
    Vector<String> entries;
    action.emit.split(';', entries);
    size_t count = entries.size();
    if (count >= 2 && !action.select.isEmpty()) {
        int32_t index;
        if (action.select == "%{RANDOM}") {
            // Scales the draw by count and shifts out 15 bits, so a draw of 20000 with three
            // entries gives index 1.
            index = int32_t((uint32_t(random15()) * uint32_t(count)) >> 15);
        } else {
            // select "name/d" divides name's first word, read as unsigned, by d. 7 with "/2" picks
            // entry 3, and without a slash d is 1. A missing or empty message emits nothing.
            long slash = action.select.find('/');
            String selName = slash < 0 ? action.select : action.select.substring(0, size_t(slash));
            uint32_t divisor = slash < 0 ? 1u : uint32_t(std::strtol(action.select.c_str() + slash + 1, nullptr, 10));
            if (divisor == 0) {
                logError("StateMachine[%s:%s] ERROR: divisor 0 in select \"%s\", nothing emitted", name.c_str(),
                         currentName(), action.select.c_str());
                return;
            }
            const Message* m = board->read(selName);
            if (!m || m->value.empty())
                index = -1;
            else
                index = int32_t(uint32_t(firstWord(m->value)) / divisor);
        }
        if (index < 0) return;
        if (size_t(index) >= count) {
            logError("StateMachine[%s:%s] WARNING, index %d out of bounds for [%s], ignoring", name.c_str(),
                     currentName(), index, String::join(entries, ' ').c_str());
            return;
        }
        emitEntry(entries[size_t(index)], action, trigger);
        return;
    }
    for (size_t i = 0; i < count; ++i) emitEntry(entries[i], action, trigger);
}

// Emits one "name,value..." entry. The name may hold a ${ref} or a %{RANDOM(lo:hi)} suffix.
void StateMachine::emitEntry(const String& entry, Action& action, const Message* trigger) {
    Vector<String> parts;
    entry.split(',', parts);
    String first = parts.empty() ? String() : parts[0];
    String target = first;

    // A reference in the name: prefix${ref}suffix.
    long dollar = first.find('$');
    if (dollar >= 0 && size_t(dollar) + 1 < first.length() && first.c_str()[dollar + 1] == '{') {
        long close = first.find('}', size_t(dollar) + 2);
        // The reference needs at least two characters between the braces. "lamp${id}" with id Int
        // 2 becomes "lamp2", and Text inserts its bytes. A missing message leaves prefix+suffix.
        if (close >= 0 && close - (dollar + 2) >= 2) {
            String prefix = first.substring(0, size_t(dollar));
            String ref = first.substring(size_t(dollar) + 2, size_t(close));
            String suffix = first.substring(size_t(close) + 1, first.length());
            const Message* m = board->read(ref);
            if (!m)
                target = prefix + suffix;
            else if (m->value.type == MessageValue::Text)
                target = prefix + m->value.toString(0) + suffix;
            else
                target = String::format("%s%d%s", prefix.c_str(), firstWord(m->value), suffix.c_str());
        }
    }

    // A random suffix: name%{RANDOM(lo:hi)}.
    Vector<String> pieces;
    // This test reads first, not the resolved target, so a matching random suffix replaces any ${}
    // result. "bell%{RANDOM(1:3)}" posts bell followed by randomRange(1,3).
    first.split('%', pieces);
    if (pieces.size() == 2 && pieces[1].startsWith("{RANDOM(") && pieces[1].endsWith(")}")) {
        Vector<int> range;
        pieces[1].substring(8, pieces[1].length() - 2).toIntList(range, ':');
        if (range.size() >= 2)
            target = String::format("%s%d", pieces[0].c_str(), randomRange(range[0], range[1]));
        else
            logError("StateMachine[%s:%s] ERROR: \"%s\" needs two numbers, emitted without a random suffix",
                     name.c_str(), currentName(), first.c_str());
    }

    MessageValue value;
    // Without a value part, the posted value is empty, or the trigger's value when PassOnData is
    // set.
    if (parts.size() < 2) {
        if ((action.flags & Action::PassOnData) && trigger) value = trigger->value;
    } else {
        const String& p = parts[1];
        size_t len = p.length();
        // For ${name|fallback}, the posted value is the named message's value if it exists.
        // Otherwise it is UInt 0xffffffff without a fallback, UInt n for int(n), or else the
        // fallback as text.
        if (p.startsWith("${") && p.endsWith("}") && len >= 3) {
            Vector<String> refs;
            p.substring(2, len - 1).split('|', refs);
            const Message* m = board->read(refs.empty() ? String() : refs[0]);
            if (m) {
                value = m->value;
            } else if (refs.size() < 2) {
                value.appendUInt(0xffffffffu);
            } else if (refs[1].startsWith("int(") && refs[1].endsWith(")")) {
                value.appendUInt(uint32_t(std::strtol(refs[1].c_str() + 4, nullptr, 10)));
            } else {
                value.setString(refs[1]);
            }
        } else if (len >= 2 && p.c_str()[0] == '\'' && p.c_str()[len - 1] == '\'') {
            // Quoted text turns \n into a newline, and '' stays an empty value. The entry was
            // split on commas first, so this holds only the text up to the next comma.
            if (len > 2) {
                String text;
                for (size_t i = 1; i < len - 1; ++i) {
                    char c = p.c_str()[i];
                    if (c == '\\' && i + 1 < len - 1 && p.c_str()[i + 1] == 'n') {
                        text += '\n';
                        ++i;
                    } else {
                        text += c;
                    }
                }
                value.setString(text);
            }
        } else if (len > 0 && p.c_str()[len - 1] == 'f') {
            // A trailing f makes one fixed-point word from this part alone.
            value.appendFloat(std::strtof(p.c_str(), nullptr));
        } else {
            // Otherwise every part becomes an Int word, so "pos,3,4" posts Int 3,4.
            for (size_t i = 1; i < parts.size(); ++i)
                value.appendInt(int32_t(std::strtol(parts[i].c_str(), nullptr, 10)));
        }
    }
    emitMessage(target, value);
}

// With select and selectVar both set, reset posts the select entry indexed by selectVar's first
// word, clamped to the last entry. Select "10,20,30" with selectVar 5, or a negative index, posts
// 30. A missing selectVar posts nothing.
void StateMachine::runReset(Action& action) {
    if (!action.select.isEmpty() && !action.selectVar.isEmpty()) {
        const Message* m = board->read(action.selectVar);
        if (!m) {
            logError("StateMachine[%s] Failed to read selectVar \"%s\"", name.c_str(), action.selectVar.c_str());
            return;
        }
        Vector<String> list;
        action.select.split(',', list);
        uint32_t i = uint32_t(firstWord(m->value));
        if (i > uint32_t(list.size() - 1)) i = uint32_t(list.size() - 1);
        board->post(action.reset).appendInt(int32_t(std::strtol(list[i].c_str(), nullptr, 10)));
        return;
    }
    Vector<String> entries;
    action.reset.split(';', entries);
    for (size_t e = 0; e < entries.size(); ++e) {
        const String& entry = entries[e];
        // Otherwise each ';' entry is "name", "name,n" or "name,${ref}", posting 0, n, or ref's
        // first word (0 when missing).
        long comma = entry.find(',');
        String target = comma < 0 ? entry : entry.substring(0, size_t(comma));
        int32_t value = 0;
        if (comma >= 0) {
            String v = entry.substring(size_t(comma) + 1, entry.length());
            if (v.startsWith("${") && v.endsWith("}") && v.length() >= 3) {
                const Message* m = board->read(v.substring(2, v.length() - 1));
                value = m ? firstWord(m->value) : 0;
            } else {
                value = int32_t(std::strtol(v.c_str(), nullptr, 10));
            }
        }
        board->post(target).appendInt(value);
    }
}

// Entries are "name", "name,step" or "name,step,mod", and a missing message counts from 0.
void StateMachine::runInc(Action& action) {
    Vector<String> entries;
    action.inc.split(';', entries);
    for (size_t e = 0; e < entries.size(); ++e) {
        const String& entry = entries[e];
        long comma = entry.find(',');
        String target = comma < 0 ? entry : entry.substring(0, size_t(comma));
        int32_t step = 1;
        int32_t modulus = 0;
        if (comma >= 0) {
            String rest = entry.substring(size_t(comma) + 1, entry.length());
            long second = rest.find(',');
            if (second > 0) {
                step = int32_t(std::strtol(rest.substring(0, size_t(second)).c_str(), nullptr, 10));
                modulus = int32_t(std::strtol(rest.c_str() + second + 1, nullptr, 10));
            } else {
                step = int32_t(std::strtol(rest.c_str(), nullptr, 10));
            }
        }
        const Message* m = board->read(target);
        // 32-bit signed arithmetic that wraps instead of overflowing.
        int32_t value = int32_t(uint32_t(step) + uint32_t(m ? firstWord(m->value) : 0));
        // -1 forces 0, and other moduli use the C++ remainder, which keeps the sign. 7 with step
        // -9 and mod 4 gives -2.
        if (modulus == -1)
            value = 0;
        else if (modulus != 0)
            value = value % modulus;
        board->post(target).appendInt(value);
    }
}

// Adds the trigger's first word, or 1 for a delayed run that has no trigger, to an existing
// message and posts the result as UInt. A name with no message yet is left alone.
void StateMachine::runAdd(Action& action, const Message* trigger) {
    int32_t amount = trigger ? firstWord(trigger->value) : 1;
    const Message* m = board->read(action.add);
    if (!m) return;
    board->post(action.add).appendUInt(uint32_t(amount) + uint32_t(firstWord(m->value)));
}

// Picks one candidate from the ','-separated list by select and requests it at the action's
// priority. Without a recognised select, the first candidate is requested.
void StateMachine::runGoto(Action& action) {
    Vector<String> candidates;
    action.gotoList.split(',', candidates);
    uint32_t count = uint32_t(candidates.size());
    const String& select = action.select;
    int32_t i = 0;
    if (select == "random") {
        i = int32_t(nextRandom() % count);
    } else if (select.startsWith("weighted-random:")) {
        Vector<String> pieces;
        select.substring(16, select.length()).split(',', pieces);
        if (pieces.size() == count) {
            Vector<int32_t> weights;
            for (size_t k = 0; k < pieces.size(); ++k)
                weights.push_back(int32_t(std::strtol(pieces[k].c_str(), nullptr, 10)));
            i = weightedRandomIndex(randomPair, int(count), weights.data);
            if (i < 0) {
                logError("StateMachine[%s] weighted-random %s picked no candidate, no goto", name.c_str(),
                         select.c_str());
                return;
            }
        } else {
            logError("StateMachine[%s] invalid weighted-random selector %s, exactly %d weights are required!",
                     name.c_str(), select.c_str(), int(count));
            // A weight count mismatch falls back to the first candidate.
            i = 0;
        }
    } else if (select.startsWith("random-once:")) {
        // random-once:mask keeps a bitmask of used candidates in the message named mask, with
        // candidate k at bit k%32. Mask 5 with three candidates leaves only candidate 1.
        String mask = select.substring(12, select.length());
        // Looked at without counting a read: the draw below reads it.
        const NameState* s = board->getNameState(mask);
        uint32_t used = s ? uint32_t(firstWord(s->current->value)) : 0;
        bool anyLeft = false;
        for (uint32_t k = 0; k < count && !anyLeft; ++k) anyLeft = !(used & (1u << (k % 32)));
        if (!anyLeft) {
            logError("StateMachine[%s] random-once %s: every candidate of [%s] has been used, no goto", name.c_str(),
                     mask.c_str(), action.gotoList.c_str());
            return;
        }
        // Draws until an unused bit comes up, then posts the mask with that bit set. The check
        // above has already found a free bit.
        for (;;) {
            i = int32_t(nextRandom() % count);
            const Message* m = board->read(mask);
            used = m ? uint32_t(firstWord(m->value)) : 0;
            if (!(used & (1u << (uint32_t(i) % 32)))) break;
        }
        board->post(mask).appendInt(int32_t(used | (1u << (uint32_t(i) % 32))));
    } else if (select == "sequence") {
        // sequence uses selectVar's current index and stores the next one modulo count, giving
        // 0,1,2,0 with three candidates. A missing selectVar gives candidate 0 and stores nothing.
        const Message* m = board->read(action.selectVar);
        if (m) {
            i = firstWord(m->value);
            board->post(action.selectVar).appendInt(int32_t((int64_t(i) + 1) % int64_t(count)));
        }
    } else if (select.startsWith("$")) {
        // For ${name}, name's single word is the index; a missing name or a value with any other
        // word count gives 0.
        String ref = select.length() >= 3 ? select.substring(2, select.length() - 1) : String();
        const Message* m = board->read(ref);
        i = m && m->value.size() == 1 ? firstWord(m->value) : 0;
    }
    if (i < 0 || uint32_t(i) >= count) {
        logError("StateMachine[%s] goto index %d out of range for [%s], no goto", name.c_str(), i,
                 action.gotoList.c_str());
        return;
    }
    requestGoto(candidates[size_t(i)], action.prio);
}

// ---------------------------------------------------------------------------
// Transitions

void StateMachine::requestGoto(const String& target, int priority) {
    // A pending goto of equal or higher priority blocks new requests, and a repeat of the same
    // target is dropped quietly. A higher priority replaces the pending target, so the earlier
    // post no longer matches when handleGoto sees it and is ignored there.
    if (!pendingGoto.isEmpty() && pendingGotoPriority >= priority) {
        if (pendingGoto == target) return;
        logError(
            "StateMachine[%s] WARNING: multiple active gotos in the same state, ignoring! [goto %s -> %d %s] "
            "[active %d %s]",
            name.c_str(), currentName(), priority, target.c_str(), pendingGotoPriority, pendingGoto.c_str());
        return;
    }
    pendingGoto = target;
    pendingGotoPriority = priority;
    // This is the layout handleGoto reads: the priority word, then the target's characters.
    MessageValue& v = board->post(gotoMessageName());
    v.appendInt(priority);
    v.appendString(target);
}

// Runs when the board delivers the goto message, or directly from initialize.
void StateMachine::handleGoto(const Message* m) {
    if (m->name != gotoMessageName()) logError("StateMachine inconsistency (handleGoto called for non-goto event)!");
    int32_t priority = firstWord(m->value);
    String target = m->value.toString(1);
    // Once a target is pending, only that target passes; with none pending, any goto message is
    // accepted.
    if (!pendingGoto.isEmpty() && pendingGoto != target) {
        logPrintf(priority < pendingGotoPriority ? 3 : 2,
                  "StateMachine[%s] gotoState %s prio %d ignored due to [progress %s %d]", name.c_str(), target.c_str(),
                  priority, pendingGoto.c_str(), pendingGotoPriority);
        return;
    }
    // Cleared before entering, so actions of the new state can request their own goto.
    pendingGoto = String();
    if (target == "<last>") {
        if (!lastState) return;
        // <last> returns to the previous state, or to start if that state is disabled. With no
        // previous state, nothing happens.
        target = lastState->enabled ? lastState->name : start;
    }
    // ${name|fallback} resolves to the state named by name's text, else to fallback, and is
    // requested anew through the board. When neither is a state, the literal text goes to
    // gotoState.
    if (target.matchWildcard("${*}")) {
        Vector<String> pieces;
        target.substring(2, target.length() - 1).split('|', pieces);
        const Message* ref = board->read(pieces.empty() ? String() : pieces[0]);
        String resolved;
        bool found = false;
        if (ref && findState(ref->value.toString(0))) {
            resolved = ref->value.toString(0);
            found = true;
        } else if (pieces.size() > 1 && findState(pieces[1])) {
            resolved = pieces[1];
            found = true;
        }
        if (found) {
            requestGoto(resolved, priority);
            return;
        }
    }
    gotoState(target, priority, m);
}

// Stops the running timers of enter actions and handlers. When runPending is set, the ones flagged
// RunOnLeave first run their steps at once.
void StateMachine::stopStateTimers(State* state, bool runPending) {
    Vector<Action*, 10> actions;
    for (size_t i = 0; i < state->enterActions.size(); ++i) actions.push_back(&state->enterActions[i]);
    for (size_t i = 0; i < state->handlers.size(); ++i) actions.push_back(&state->handlers[i].action);
    for (size_t i = 0; i < actions.size(); ++i) {
        Action& a = *actions[i];
        if (!a.timer || !a.timer->isRegistered()) continue;
        // The copy has delay 0, so runAction executes the steps immediately instead of restarting
        // the timer.
        if (runPending && (a.flags & Action::RunOnLeave)) {
            Action copy = a;
            copy.delay = 0.0f;
            runAction(copy, nullptr);
        }
        a.timer->stop();
    }
}

// On a change of state, the order is: leave actions, then pending timers, then enter actions. Then
// every handler's condition is evaluated with peek, true When handlers run, and any Goto is
// requested.
void StateMachine::gotoState(const String& target, int priority, const Message* m) {
    String oldName = currentState ? currentState->name : String();
    State* found = findState(target);
    if (!found) {
        logError("ERROR: StateMachine[%s]::gotoState: Unknown state \"%s\" (in state \"%s\")", name.c_str(),
                 target.c_str(), oldName.c_str());
        return;
    }
    // A disabled target is ignored without a log.
    if (!found->enabled) return;
    if (currentState && currentState != found) {
        for (size_t i = 0; i < currentState->leaveActions.size(); ++i)
            runAction(currentState->leaveActions[i], nullptr);
        stopStateTimers(currentState, true);
    }
    // lastState is set even when re-entering the same state, so <last> can then name the current
    // state.
    lastState = currentState;
    currentState = found;
    // Re-entering the same state skips the enter actions but still re-evaluates handlers and its
    // Goto. After onReset, oldName is empty, so the enter actions run.
    if (found->name != oldName) {
        for (size_t i = 0; i < found->enterActions.size(); ++i) runAction(found->enterActions[i], nullptr);
    }
    // peek is used so that evaluating conditions on entry does not count as a read.
    for (size_t i = 0; i < found->handlers.size(); ++i) {
        Handler& h = found->handlers[i];
        h.latch = evalCond(board, h, true);
        if (h.latch && !(h.kind & Handler::Event)) runAction(h.action, m);
    }
    if (!found->gotoState.isEmpty()) requestGoto(found->gotoState, priority);
}

// Drops running timers without running RunOnLeave actions, and clears currentState so the start
// state's enter actions run again. No leave actions run.
void StateMachine::onReset() {
    if (currentState) stopStateTimers(currentState, false);
    currentState = nullptr;
    requestGoto(start, 1);
}

// Disabling requests disabledState and enabling returns through <last>. The flag changes after the
// request, and handleGoto does not test it.
void StateMachine::setEnabled(bool on) {
    if (enabled && !on) requestGoto(disabledState, 1);
    if (!enabled && on) requestGoto("<last>", 1);
    enabled = on;
}
