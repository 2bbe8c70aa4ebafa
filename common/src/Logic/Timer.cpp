/*
 * Registers the timer with its engine, then turns each engine tick into delta and clamped progress
 * hooks; the finish call gives progress 1 and then the done hook.
 */
#include "Logic/Timer.h"

#include "Logic/LogicEngine.h"

void Timer::start() {
    tokens.clear();
    RefPtr<Token> token;
    if (interval >= 0.0f)
        token = engine->addTimer(this, nullptr, runsWhilePaused, delay, interval, -1.0f);
    else
        token = engine->addTimer(this, nullptr, runsWhilePaused, float(duration), -1.0f, 0.0f);
    tokens.push_back(token);
    remaining = duration;
    running = true;
    lastTickTime = -1.0f;
}

void Timer::stop() {
    tokens.clear();
    running = false;
}

bool Timer::tick(void*, float time, float dt) {
    float prev = lastTickTime;
    lastTickTime = time;
    if (!running) return true;
    // The first tick after a start counts no time, so progress begins at 0.
    float d = prev < 0.0f ? 0.0f : dt;
    onDelta(time, d);
    remaining -= d;
    float raw = duration > 0.0 ? float(remaining / duration) : 1.0f;
    if (prev < 0.0f || d > 0.0f) {
        float p = 1.0f - raw;
        onProgress(p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p));
    }
    // False once a bounded duration is used up: duration 0.5 with 0.2 s ticks leaves 0.5, 0.3,
    // 0.1, then -0.1, ending on the fourth tick.
    return !(duration >= 0.0 && remaining < 0.0);
}

void Timer::finish(void*) {
    onProgress(1.0f);
    tokens.clear();
    running = false;
    onDone();
}
