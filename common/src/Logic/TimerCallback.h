#pragma once
// What the logic engine's timer step drives: tick once per due step (false
// asks the engine to finish the timer), finish once at the end.
class TimerCallback {
public:
    virtual ~TimerCallback() {}
    virtual bool tick(void* userData, float time, float dt) = 0;
    virtual void finish(void* userData) = 0;
};

// One registration with an engine, created and owned by the engine.
struct TimerEntry {
    TimerCallback* callback;
    double nextTime;
    float interval;
    float duration;
    void* userData;
    bool started;
    double elapsed;
    double lastTickEnd;
    bool runsWhilePaused;
};
