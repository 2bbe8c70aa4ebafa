#pragma once
// StateMachine: the logic object that runs the benchmark's flow. A machine
// is read from one "StateMachine" element of a logic document: named states
// with actions run on entering and leaving, message handlers that run
// actions while the state is current, and an optional follow-up state. It
// reads only named messages on its engine's board and acts only by posting
// messages and by changing its own state. Every change of state is
// requested as a goto message ("SM:" + name + ":goto") and carried out when
// that message arrives, with priorities deciding between competing
// requests.
#include <cstdint>

#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/MessageValue.h"
#include "Logic/Timer.h"

class LogicEngine;
class StateMachine;

namespace sm_int {

// One action: what an OnEnter, OnLeave, On or When does.
struct Action {
    enum Flags : uint8_t { PassOnData = 1, RunOnLeave = 2 };

    String reset;
    String emit;
    String inc;
    String add;
    String gotoList;  // the "goto" attribute
    String select;
    String selectVar;
    uint8_t flags = 0;
    float delay = 0.0f;
    // The delay timer, created on the first delayed run and shared by copies.
    RefPtr<Timer> timer;
    int32_t prio = 1;
};

// One "On" (kind bit 0) or "When" (kind bit 1 only); an "On" with a
// condition has both bits.
struct Handler {
    enum Kind { Event = 1, Conditional = 2 };

    int32_t kind = 0;
    String event;
    MessageValue expected;
    String condition;
    Action action;
    bool latch = false;
    String op;
    int64_t compareValue = 0;
    Vector<String, 10> conditionNames;
};

struct State {
    String name;
    Vector<Action, 1> enterActions;
    Vector<Action, 1> leaveActions;
    Vector<Handler, 1> handlers;
    String gotoState;  // the "Goto" child's target
    bool enabled = true;
    String enableOn;
    String disableOn;
};

}  // namespace sm_int

class StateMachine : public LogicBase {
public:
    StateMachine();
    ~StateMachine() override;

    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    String getName() override { return name; }
    using LogicBase::deSerialize;
    // Reads the element the visitor stands on, initializes and registers
    // with the engine. Never fails.
    int deSerialize(System* system, LogicEngine* engine, TreeVisitor& visitor, bool flag) override;
    // Subscribes to every message the machine will need and enters the
    // start state.
    void initialize(const String& name, LogicEngine* engine);

    // Reactions to messages.
    void onHandlerMessage(const Message* message, sm_int::State* state, int index);
    bool evalCond(MessageBoard* board, sm_int::Handler& handler, bool peek);
    void onStateEnable(const Message* message, sm_int::State* state);
    void onStateDisable(const Message* message, sm_int::State* state);

    // Actions.
    void runAction(sm_int::Action& action, const Message* trigger);
    void runDelayedAction(sm_int::Action& action);
    void emitMessage(const String& name, const MessageValue& value);

    // Transitions.
    void requestGoto(const String& target, int priority);
    void handleGoto(const Message* message);
    void gotoState(const String& target, int priority, const Message* message);
    void onReset();
    void setEnabled(bool on);

    // Inspection, for tools and tests.
    const sm_int::State* getCurrentState() const { return currentState; }
    const sm_int::State* getLastState() const { return lastState; }
    const Vector<sm_int::State*, 10>& getStates() const { return states; }
    bool isEnabled() const { return enabled; }
    const String& getPendingGoto() const { return pendingGoto; }
    String gotoMessageName() const { return "SM:" + name + ":goto"; }

private:
    void readAction(TreeVisitor& v, sm_int::Action& action);
    void compileHandler(sm_int::State* state, int index);
    sm_int::State* findState(const String& stateName) const;
    const char* currentName() const;
    // Stops the pending delayed runs of a state's enter and handler actions,
    // first running those marked runOnLeave when runPending is set.
    void stopStateTimers(sm_int::State* state, bool runPending);
    void runEmit(sm_int::Action& action, const Message* trigger);
    void emitEntry(const String& entry, sm_int::Action& action, const Message* trigger);
    void runReset(sm_int::Action& action);
    void runInc(sm_int::Action& action);
    void runAdd(sm_int::Action& action, const Message* trigger);
    void runGoto(sm_int::Action& action);
    // One multiply-with-carry step of the machine's random pair.
    uint32_t nextRandom();

public:
    // The multiply-with-carry pair (w, z) used by the goto selections.
    uint32_t randomPair[2];

private:
    String name;
    String resetOn;
    String enableOn;
    String disableOn;
    String disabledState;
    sm_int::State* lastState;
    bool debug;
    bool enabled;
    String start;
    sm_int::State* currentState;
    Vector<sm_int::State*, 10> states;
    MessageBoard* board;
    LogicEngine* engine;
    bool background;
    String pendingGoto;
    int32_t pendingGotoPriority;
    Vector<RefPtr<Token>, 10> machineTokens;
    Vector<RefPtr<Token>, 10> handlerTokens;
};
