/*
 * Drives a recording Timer subclass through LogicEngine::update and compares the hooks it saw,
 * each stamped with the engine clock, against expected lists. HookTimer appends to a Hooks vector
 * owned by the test and can run a test-supplied action from inside onDone. The cases cover
 * one-shot, repeating and unlimited timers, restarts, re-entry from onDone, a timer stopped by
 * another mid-step, paused engines, the callback template family, and stopping a timer after its
 * engine is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/Timer.h"

namespace {

typedef std::vector<std::string> Hooks;

// %g keeps expected strings short: 0.5 prints "0.5", 1.0 prints "1" and 1.25 prints "1.25". A
// 32-byte buffer holds any %g rendering of a double.
std::string num(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Records every hook with the engine's clock.
class HookTimer : public Timer {
public:
    // The timer does not own the vector, so the Hooks passed in must outlive it.
    HookTimer(LogicEngine* e, Hooks* h) : Timer(e), hooks(h) {}
    void onDelta(float time, float dt) override {
        hooks->push_back("delta " + num(time) + " " + num(dt) + " @" + num(engine->getTime()));
    }
    void onProgress(float p) override { hooks->push_back("progress " + num(p)); }
    void onDone() override {
        hooks->push_back("done @" + num(engine->getTime()));
        // The test's action runs inside the engine's tick, so it can restart this timer or stop
        // another while the engine is iterating its timers.
        if (whenDone) whenDone();
    }
    Hooks* hooks;
    std::function<void()> whenDone;
};

// Duration 0.5 with the default interval: in the expected list, the delta and both progress hooks
// all carry clock 0.5, so they are all reached in the same sub-step rather than spread over the
// four 0.125 steps.
TEST(Timer, OneShotFiresAllHooksInItsSubStep) {
    LogicEngine engine(nullptr, "t");
    Hooks h;
    HookTimer t(&engine, &h);
    t.duration = 0.5;
    t.start();
    for (int i = 0; i < 10; ++i) engine.update(true, 0.125f);
    EXPECT_EQ(h, (Hooks{"delta 0 0 @0.5", "progress 0", "progress 1", "done @0.5"}));
    EXPECT_FALSE(t.running);
    // Once done, the engine no longer holds the timer.
    EXPECT_FALSE(t.isRegistered());
}

TEST(Timer, RepeatingTimerRunsItsDuration) {
    LogicEngine engine(nullptr, "t");
    // A zero-length step before start, so the clocks in the expected list below begin at 0.
    engine.update(true, 0.0f);
    Hooks h;
    HookTimer t(&engine, &h);
    // Interval 0 makes the timer tick on every engine update.
    t.interval = 0.0f;
    t.duration = 1.0;
    t.start();
    // Steps of exactly 0.25: after four of them remaining is exactly 0,
    // which is not below 0, so one more tick is needed.
    for (int i = 0; i < 6; ++i) engine.update(true, 0.25f);
    // Each tick's time is the time since the first tick; time + dt is the
    // next tick's time.
    EXPECT_EQ(h, (Hooks{"delta 0 0 @0", "progress 0", "delta 0.25 0.25 @0.25", "progress 0.25", "delta 0.5 0.25 @0.5",
                        "progress 0.5", "delta 0.75 0.25 @0.75", "progress 0.75", "delta 1 0.25 @1", "progress 1",
                        "delta 1.25 0.25 @1.25", "progress 1", "progress 1", "done @1.25"}));
}

// No duration is set here, so every progress reported is 0 and done is never reached.
TEST(Timer, UnlimitedTimerReportsProgressZeroUntilStopped) {
    LogicEngine engine(nullptr, "t");
    Hooks h;
    HookTimer t(&engine, &h);
    t.interval = 0.0f;
    t.start();
    for (int i = 0; i < 3; ++i) engine.update(true, 0.5f);
    t.stop();
    engine.update(true, 0.5f);
    for (const std::string& s : h)
        if (s.rfind("progress", 0) == 0) {
            EXPECT_EQ(s, "progress 0");
        }
    // After stop and one more update, the last record is still a progress line, so neither stop
    // nor the later update produced a done.
    EXPECT_EQ(h.back().substr(0, 5), "progr");
    EXPECT_EQ(std::count(h.begin(), h.end(), std::string("done @1.5")), 0);
    EXPECT_FALSE(t.running);
}

// Halfway through a one-second run, start is called again.
TEST(Timer, RestartReplacesTheRegistrationWithoutDone) {
    LogicEngine engine(nullptr, "t");
    engine.update(true, 0.0f);
    Hooks h;
    HookTimer t(&engine, &h);
    t.interval = 0.0f;
    t.duration = 1.0;
    t.start();
    engine.update(true, 0.5f);
    engine.update(true, 0.5f);
    // Clearing the record isolates what the second start produces.
    h.clear();
    t.start();
    engine.update(true, 0.25f);
    engine.update(true, 0.25f);
    // The elapsed time restarts from 0 at clock 1, and no done from the first run appears.
    EXPECT_EQ(h, (Hooks{"delta 0 0 @1", "progress 0", "delta 0.25 0.25 @1.25", "progress 0.25"}));
}

// Each run lasts 0.25. The callback restarts while restarts is 0 or 1. On the third done it
// increments to 3 without restarting, so the runs end at 0.25, 0.5 and 0.75 and eight 0.125 steps
// suffice.
TEST(Timer, DoneMayRestartItsOwnTimer) {
    LogicEngine engine(nullptr, "t");
    Hooks h;
    HookTimer t(&engine, &h);
    t.duration = 0.25;
    int restarts = 0;
    t.whenDone = [&]() {
        if (restarts++ < 2) t.start();
    };
    t.start();
    for (int i = 0; i < 8; ++i) engine.update(true, 0.125f);
    EXPECT_EQ(std::count(h.begin(), h.end(), std::string("done @0.25")), 1);
    EXPECT_EQ(std::count(h.begin(), h.end(), std::string("done @0.5")), 1);
    EXPECT_EQ(std::count(h.begin(), h.end(), std::string("done @0.75")), 1);
    EXPECT_EQ(restarts, 3);
}

// first's done stops second and records how many hooks second has logged at that moment.
TEST(Timer, TimerStoppedByAnotherInTheSameStepIsNotTicked) {
    LogicEngine engine(nullptr, "t");
    Hooks h1, h2;
    HookTimer first(&engine, &h1);
    HookTimer second(&engine, &h2);
    first.duration = 0.25;
    second.interval = 0.0f;
    size_t atStop = 0;
    first.whenDone = [&]() {
        second.stop();
        atStop = h2.size();
    };
    first.start();
    second.start();
    for (int i = 0; i < 4; ++i) engine.update(true, 0.125f);
    EXPECT_EQ(h1.back(), "done @0.25");
    // second must have ticked before the stop, or the size check below would prove nothing.
    ASSERT_GT(atStop, 0u);
    // No hook reaches second after the stop, neither later in the same update nor in later
    // updates.
    EXPECT_EQ(h2.size(), atStop);
}

// A paused update leaves a normal timer untouched. The done clock of 0.5 after the next 0.125 step
// shows that the paused step still moved the engine's clock.
TEST(Timer, PausedEngineKeepsTimersWaiting) {
    LogicEngine engine(nullptr, "t");
    Hooks h;
    HookTimer t(&engine, &h);
    t.duration = 0.25;
    t.start();
    engine.update(false, 0.5f);
    EXPECT_TRUE(h.empty());
    engine.update(true, 0.125f);
    EXPECT_EQ(h.back(), "done @0.5");

    Hooks hp;
    HookTimer bg(&engine, &hp);
    bg.duration = 0.25;
    // With runsWhilePaused set, the timer advances and finishes within a paused update.
    bg.runsWhilePaused = true;
    bg.start();
    engine.update(false, 0.5f);
    EXPECT_EQ(hp.back(), "done @0.875");
}

// Exercises the template timers that forward to member functions or a functor instead of being
// subclassed.
TEST(Timer, FamilyHooks) {
    struct Target {
        std::vector<std::string> calls;
        void progress(float p) { calls.push_back("p" + num(p)); }
        void done() { calls.push_back("done"); }
        void withArg(std::string& s) { calls.push_back("arg:" + s); }
        void delta(float t, float dt) { calls.push_back("d" + num(t) + "/" + num(dt)); }
    } target;
    LogicEngine engine(nullptr, "t");
    engine.update(true, 0.0f);

    RefPtr<Timer> rep(new RepeatingTimer0<Target>(&engine, &target, &Target::progress, &Target::done));
    rep->interval = 0.0f;
    rep->duration = 0.5;
    rep->start();
    for (int i = 0; i < 4; ++i) engine.update(true, 0.25f);
    // The progress callback is clamped to 1 for the ticks past the end, then done is called once.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"p0", "p0.5", "p1", "p1", "p1", "done"}));

    target.calls.clear();
    // Both callbacks are null and the duration is 0: nothing is recorded, so null members are
    // skipped rather than called.
    RefPtr<Timer> quiet(new RepeatingTimer0<Target>(&engine, &target, nullptr, nullptr));
    quiet->duration = 0.0;
    quiet->start();
    engine.update(true, 0.25f);
    EXPECT_TRUE(target.calls.empty());

    RefPtr<Timer> t0(new Timer0<Target>(&engine, &target, &Target::done));
    RefPtr<Timer> t1(new Timer1<Target, std::string>(&engine, &target, &Target::withArg, "x"));
    bool fired = false;
    auto fn = [&fired]() { fired = true; };
    RefPtr<Timer> tf(new TimerF<decltype(fn)>(&engine, fn));
    RefPtr<Timer> td(new TimerDelta0<Target>(&engine, &target, &Target::delta));
    td->interval = 0.0f;
    td->duration = 0.25;
    // All four share one 0.125-second run except the delta timer, which runs 0.25 seconds with
    // interval 0.
    for (Timer* t : {t0.get(), t1.get(), tf.get(), td.get()}) {
        if (t != td.get()) t->duration = 0.125;
        t->start();
    }
    engine.update(true, 0.125f);
    engine.update(true, 0.125f);
    engine.update(true, 0.125f);
    EXPECT_TRUE(fired);
    // Within a step the calls follow the start order, and the delta timer logs each tick's time
    // and dt.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"d0/0", "done", "arg:x", "d0.125/0.125", "d0.25/0.125"}));
}

// The engine is destroyed while the timer is still registered.
TEST(Timer, StopAndDestroyAfterTheEngineIsGone) {
    Hooks h;
    HookTimer* t = nullptr;
    {
        LogicEngine engine(nullptr, "gone");
        t = new HookTimer(&engine, &h);
        t->duration = 5.0;
        t->start();
        engine.update(true, 0.1f);
    }
    // Stop and delete must work without the engine.
    t->stop();
    delete t;
    // The 0.1 step never reached a hook of the five-second run.
    EXPECT_TRUE(h.empty());
}

}  // namespace
