#pragma once
// One logic world: a clock, a message board, the timers of its logic
// objects and a list of objects that want to be found by name. update
// advances the clock in sub-steps that alternate message dispatch and timer
// steps, so a timer falling due inside a frame fires at its own time and the
// reactions to it are delivered within the same frame.
#include "RefPtr"
#include "String"
#include "Vector"

#include "Logic/LifeFlag.h"
#include "Logic/LogicBase.h"
#include "Logic/MessageBoard.h"
#include "Logic/TimerCallback.h"

class System;
struct ProfileTimer;

class LogicEngine {
public:
    // At most this many dispatch passes run before a sub-step's timer step.
    static const int kDispatchPasses = 11;

    LogicEngine(System* system, const String& name);
    ~LogicEngine();

    LogicEngine(const LogicEngine&) = delete;
    LogicEngine& operator=(const LogicEngine&) = delete;

    void add(LogicBase* object);
    LogicBase* find(const String& name);
    void update(bool running, float dt);
    void lateUpdate();
    double getTime() const { return clock; }
    MessageBoard* getMessageBoard() { return board; }

    RegTokenRet addTimer(TimerCallback* callback, void* userData, bool runsWhilePaused, float delay, float interval,
                         float duration);
    void removeTimer(TimerCallback* callback);

    const String& getName() const { return name; }
    float getCarry() const { return carry; }

private:
    // Fires the due timers of one sub-step; returns the earliest clock time
    // at which a waiting timer needs a sub-step to end.
    double timerStep(double start, float step, bool running);
    void onDebugMsg(const Message* m);
    void onDebugDump(const Message* m);

    String name;
    double clock;
    float carry;
    float nextStep;
    Vector<LogicBase*, 10> objects;
    MessageBoard* board;
    Vector<TimerEntry*, 10> timers;
    Vector<TimerEntry*, 10> newTimers;
    ProfileTimer* profileCounter;
    Vector<RefPtr<Token>, 10> tokens;
    LifeFlagRef life;
};
