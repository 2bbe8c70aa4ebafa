#pragma once
// Timer: turns the engine's raw ticks into the hooks logic objects use: a
// delta per tick, a progress from 0 to 1 and a done call. A one-shot timer
// (interval < 0) fires once, duration seconds after start; a repeating one
// ticks every interval seconds (0: every sub-step) for duration seconds
// (below 0: until stopped).
#include <utility>

#include "RefPtr"
#include "Vector"

#include "Logic/TimerCallback.h"

class LogicEngine;

class Timer : public TimerCallback {
public:
    explicit Timer(LogicEngine* engine) : engine(engine) {}
    ~Timer() override { tokens.clear(); }

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool tick(void* userData, float time, float dt) override;
    void finish(void* userData) override;

    virtual void onDelta(float, float) {}
    virtual void onProgress(float) {}
    virtual void onDone() = 0;

    // (Re)starts: an earlier registration ends without the done hook.
    void start();
    // Ends the registration without any hook.
    void stop();
    // Whether the timer holds a registration with its engine.
    bool isRegistered() const { return !tokens.empty(); }

    LogicEngine* engine;
    Vector<RefPtr<Token>, 10> tokens;
    float delay = 0.0f;
    float interval = -1.0f;
    double duration = -1.0;
    double remaining = 0.0;
    bool running = false;
    bool runsWhilePaused = false;
    float lastTickTime = -1.0f;
};

// Progress and done bound to operations of an object; either may be null.
template <class T>
class RepeatingTimer0 : public Timer {
public:
    typedef void (T::*ProgressFn)(float);
    typedef void (T::*DoneFn)();
    RepeatingTimer0(LogicEngine* engine, T* object, ProgressFn progress, DoneFn done)
        : Timer(engine), object(object), progressFn(progress), doneFn(done) {}
    void onProgress(float p) override {
        if (progressFn) (object->*progressFn)(p);
    }
    void onDone() override {
        if (doneFn) (object->*doneFn)();
    }

private:
    T* object;
    ProgressFn progressFn;
    DoneFn doneFn;
};

template <class T>
class Timer0 : public Timer {
public:
    typedef void (T::*DoneFn)();
    Timer0(LogicEngine* engine, T* object, DoneFn done) : Timer(engine), object(object), doneFn(done) {}
    void onDone() override { (object->*doneFn)(); }

private:
    T* object;
    DoneFn doneFn;
};

// Done calls the operation with a copy of the stored argument, so the
// operation may restart or replace this timer.
template <class T, class A>
class Timer1 : public Timer {
public:
    typedef void (T::*DoneFn)(A&);
    Timer1(LogicEngine* engine, T* object, DoneFn done, const A& arg)
        : Timer(engine), object(object), doneFn(done), arg(arg) {}
    void onDone() override {
        A copy(arg);
        (object->*doneFn)(copy);
    }
    A& argument() { return arg; }

private:
    T* object;
    DoneFn doneFn;
    A arg;
};

template <class T>
class TimerDelta0 : public Timer {
public:
    typedef void (T::*DeltaFn)(float, float);
    TimerDelta0(LogicEngine* engine, T* object, DeltaFn delta) : Timer(engine), object(object), deltaFn(delta) {}
    void onDelta(float time, float dt) override { (object->*deltaFn)(time, dt); }
    void onDone() override {}

private:
    T* object;
    DeltaFn deltaFn;
};

template <class F>
class TimerF : public Timer {
public:
    TimerF(LogicEngine* engine, F f) : Timer(engine), fn(std::move(f)) {}
    void onDone() override { fn(); }

private:
    F fn;
};
