/*
 * Advances one logic world's clock. update splits each frame's dt into sub-steps whose ends fall
 * on timer due times, and every sub-step dispatches the board, steps the timers and then
 * dispatches once more. addTimer queues entries in newTimers, which timerStep merges into the
 * timers slots before walking them. A removal blanks a slot, so a walk in progress keeps its
 * indices. nextStep, the planned length of the next sub-step, survives between frames and is
 * shortened by addTimer and by the horizon that timerStep returns.
 */
#include "Logic/LogicEngine.h"

#include <cmath>

#include "core/Log.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace {

// The System's timing record of logic engine updates.

}  // namespace

LogicEngine::LogicEngine(System* system, const String& engineName)
    : name(engineName),
      clock(0.0),
      carry(0.0f),
      nextStep(0.0f),
      board(new MessageBoard("MB/" + engineName)),
      profileCounter(nullptr),
      life(new LifeFlag()) {
    profileCounter = profileRecord(system, kProfileLogicUpdate);
    tokens.push_back(
        board->observe("debug:msg", new MessageMethodCallback<LogicEngine>(this, &LogicEngine::onDebugMsg)));
    tokens.push_back(
        board->observe("debug:msg-dump", new MessageMethodCallback<LogicEngine>(this, &LogicEngine::onDebugDump)));
}

LogicEngine::~LogicEngine() {
    // This comes before the board is deleted because a released token reaches only a live board.
    // Without it, the board would log these registrations as still observed.
    tokens.clear();
    objects.clear();
    delete board;
    board = nullptr;
    // Timer tokens released from now on find the engine gone.
    life->alive = false;
    for (size_t i = 0; i < timers.size(); ++i) delete timers[i];
    for (size_t i = 0; i < newTimers.size(); ++i) delete newTimers[i];
}

void LogicEngine::onDebugMsg(const Message* m) {
    String text = m->value.toText();
    (void)text;
}

void LogicEngine::onDebugDump(const Message*) { board->dump(); }

void LogicEngine::add(LogicBase* object) { objects.push_back(object); }

LogicBase* LogicEngine::find(const String& objectName) {
    if (objectName.isEmpty()) {
        logError("LogicEngine::find ERROR empty name!");
        return nullptr;
    }
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i]->getName() == objectName) return objects[i];
    return nullptr;
}

void LogicEngine::lateUpdate() {
    size_t n = objects.size();
    // n is fixed at the start, so objects added during a lateUpdate wait for the next call; the
    // size check stops the loop if objects are removed meanwhile.
    for (size_t i = 0; i < n && i < objects.size(); ++i) objects[i]->lateUpdate();
}

RegTokenRet LogicEngine::addTimer(TimerCallback* callback, void* userData, bool runsWhilePaused, float delay,
                                  float interval, float duration) {
    TimerEntry* e =
        new TimerEntry{callback, clock + double(delay), interval, duration, userData, false, 0.0, 0.0, runsWhilePaused};
    // A positive delay shorter than the planned sub-step shortens that sub-step, so it ends
    // exactly on the due time.
    if (delay > 0.0f && delay < nextStep) nextStep = delay;
    newTimers.push_back(e);
    LifeFlagRef flag = life;
    LogicEngine* engine = this;
    return makeRegToken([flag, engine, callback]() {
        if (flag->alive) engine->removeTimer(callback);
    });
}

void LogicEngine::removeTimer(TimerCallback* callback) {
    for (size_t i = 0; i < newTimers.size(); ++i) {
        if (newTimers[i]->callback == callback) {
            delete newTimers[i];
            newTimers.removeAt(i);
            return;
        }
    }
    for (size_t i = 0; i < timers.size(); ++i) {
        if (timers[i] && timers[i]->callback == callback) {
            // The timer step may be walking the list: blank the slot only.
            delete timers[i];
            timers[i] = nullptr;
            return;
        }
    }
}

double LogicEngine::timerStep(double start, float s, bool running) {
    double horizon = start + 1000.0;
    size_t slot = 0;
    for (size_t k = 0; k < newTimers.size(); ++k) {
        while (slot < timers.size() && timers[slot]) ++slot;
        if (slot < timers.size())
            timers[slot] = newTimers[k];
        else
            timers.push_back(newTimers[k]);
    }
    newTimers.clear();

    size_t n = timers.size();
    for (size_t i = 0; i < n; ++i) {
        TimerEntry* e = timers[i];
        if (!e) continue;
        if (!running && !e->runsWhilePaused) continue;
        bool ok = true;
        bool finishNow = false;
        if (clock >= e->nextTime) {
            if (!e->started) {
                ok = e->callback->tick(e->userData, 0.0f, s);
                // The callback removed its own timer and so freed the entry; it is not touched
                // again.
                if (timers[i] != e) continue;
                e->elapsed = 0.0;
                e->lastTickEnd = s;
                e->started = true;
            } else if (e->duration >= 0.0f && e->elapsed > e->duration) {
                // Once past its duration, the timer finishes without another tick; a negative
                // duration means no limit.
                ok = false;
            } else {
                if (e->duration >= 0.0f) {
                    double h = clock + (e->duration - e->elapsed);
                    if (h < horizon) horizon = h;
                }
                ok = e->callback->tick(e->userData, float(e->elapsed), float(e->elapsed - e->lastTickEnd + s));
                if (timers[i] != e) continue;
                e->lastTickEnd = e->elapsed + s;
            }
            // A negative interval makes a one-shot that finishes after this tick; otherwise the
            // next due time is interval after this step's start.
            if (e->interval < 0.0f)
                finishNow = true;
            else
                e->nextTime = clock + e->interval;
        } else if (e->interval <= 0.0f && e->nextTime < horizon) {
            // Only waiting timers with an interval of 0 or less pull the horizon to their due
            // time.
            horizon = e->nextTime;
        }
        if (!finishNow) {
            if (!ok) {
                finishNow = true;
            } else if (e->started) {
                e->elapsed += s;
                if (e->duration >= 0.0f) {
                    double h = clock + e->duration;
                    if (h < horizon) horizon = h;
                }
            }
        }
        if (finishNow) {
            e->callback->finish(e->userData);
            // finish may have removed the timer itself; the slot check keeps the entry from being
            // deleted twice.
            if (i < timers.size() && timers[i] == e) {
                delete e;
                timers[i] = nullptr;
            }
        }
    }
    return horizon;
}

void LogicEngine::update(bool running, float dt) {
    if (!std::isfinite(dt)) {
        logError("LogicEngine[%s]: time step %f refused (not a finite number)", name.c_str(), double(dt));
        return;
    }
    // A nested update of the same engine is measured once, inside the
    // outer one: the record counts its nesting depth.
    if (profileCounter) profileCounter->start();
    float budget = carry + dt;
    for (;;) {
        int passes = 0;
        // Reactions to messages are delivered within the same sub-step, for at most
        // kDispatchPasses passes; a pass that delivers nothing stops the loop early.
        while (passes < kDispatchPasses) {
            ++passes;
            if (board->dispatch() <= 0) break;
        }
        float step = nextStep < dt ? nextStep : dt;
        // nextStep is reset so that only this sub-step's horizon, the remaining budget and timers
        // added meanwhile set the next length.
        nextStep = 1000.0f;
        double horizon = timerStep(clock, step, running);
        board->dispatch();
        float left = budget - step;
        if (step > 0.0f && !(left < budget)) {
            // The step is below the precision of a huge budget and would
            // never use it up: the rest of the budget goes in this sub-step.
            step = budget;
            left = 0.0f;
        }
        budget = left;
        double newClock = clock + double(step);
        // The gap is taken in double precision: rounding the horizon to a
        // float first would leave a sliver of a sub-step (about 1e-9 s)
        // whenever the sub-step already ends exactly on a due time.
        float gap = float(horizon - newClock);
        // Example: clock 10.0, step 0.005 and a waiting timer due at 10.012 give a gap of 0.007,
        // so the next sub-step ends on that due time.
        if (gap > 0.0f && gap < nextStep) nextStep = gap;
        if (budget > 0.0f) {
            if (budget < nextStep) nextStep = budget;
            clock = newClock;
            continue;
        }
        clock = newClock;
        // The leftover is zero or negative and is added to the next frame's budget.
        carry = budget;
        break;
    }
    if (profileCounter) profileCounter->stop();
}
