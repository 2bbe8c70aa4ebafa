/*
 * Drives LogicEngine::update through raw timers, message observers and logic objects, and pins
 * down its stepping. The first update starts with a zero-length sub-step, and a timer falling due
 * inside a frame splits it. A sub-step runs up to twelve dispatch passes, and non-finite steps are
 * refused with a log line. A paused update runs only timers flagged for it. Observers may run
 * nested updates, which are profiled once in record three. Tokens may be released after the engine
 * is gone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Logic/LogicEngine.h"
#include "Logic/Timer.h"
#include "TestSupport.h"
#include "system/Profiler.h"
#include "system/System.h"

namespace {

// A raw engine timer that records the clock and the step of every tick.
class StepRecorder : public TimerCallback {
public:
    // The engine pointer may be set after construction, as the last test does once its engine
    // exists.
    explicit StepRecorder(LogicEngine* e) : engine(e) {}
    bool tick(void*, float, float dt) override {
        clocks.push_back(engine->getTime());
        steps.push_back(dt);
        return true;
    }
    void finish(void*) override { ++finished; }
    LogicEngine* engine;
    std::vector<double> clocks;
    std::vector<float> steps;
    int finished = 0;
};

class Named : public LogicBase {
public:
    // Two objects may share a name, so find's choice between them can be checked.
    Named(const char* n, int id) : name(n), id(id) {}
    String getName() override { return name; }
    void lateUpdate() override { ++late; }
    String name;
    int id;
    int late = 0;
};

TEST(LogicEngine, FirstUpdateStartsWithAZeroLengthSubStep) {
    LogicEngine engine(nullptr, "t");
    StepRecorder rec(&engine);
    RefPtr<Token> t = engine.addTimer(&rec, nullptr, false, 0.0f, 0.0f, -1.0f);
    engine.update(true, 0.016f);
    // The first update ticks the timer twice, once for the zero-length sub-step and once for the
    // frame, yet the clock moves only by the frame's 0.016.
    EXPECT_EQ(rec.steps, (std::vector<float>{0.0f, 0.016f}));
    EXPECT_DOUBLE_EQ(engine.getTime(), double(0.016f));
    engine.update(true, 0.016f);
    EXPECT_DOUBLE_EQ(engine.getTime(), 2.0 * double(0.016f));
    // Whole frames leave no carry behind.
    EXPECT_EQ(engine.getCarry(), 0.0f);
    EXPECT_EQ(rec.steps.size(), 3u);
}

TEST(LogicEngine, ZeroStepDeliversWithoutMovingTheClock) {
    LogicEngine engine(nullptr, "t");
    int seen = 0;
    RefPtr<Token> t = engine.getMessageBoard()->observe("m", makeMessageFnCallback([&](const Message*) { ++seen; }));
    engine.update(true, 0.5f);
    engine.getMessageBoard()->post("m");
    // A zero step still runs the message dispatch, so the post made between the updates is
    // delivered.
    engine.update(true, 0.0f);
    EXPECT_EQ(seen, 1);
    EXPECT_DOUBLE_EQ(engine.getTime(), 0.5);
}

TEST(LogicEngine, SelfRepostingObserverGetsTwelveDeliveriesPerSubStep) {
    LogicEngine engine(nullptr, "t");
    // This update runs ahead of the observer so its zero-length first sub-step is spent. The
    // update counted below then has one sub-step, and so twelve passes.
    engine.update(true, 0.016f);
    MessageBoard* board = engine.getMessageBoard();
    int seen = 0;
    RefPtr<Token> t = board->observe("loop", makeMessageFnCallback([&](const Message*) {
                                         ++seen;
                                         board->post("loop");
                                     }));
    board->post("loop");
    engine.update(true, 0.016f);
    // Each delivery reposts, and a post made during dispatch waits for the next pass, so each pass
    // delivers one message: twelve in all, with one left pending.
    EXPECT_EQ(seen, 12);
    EXPECT_EQ(board->getPending().size(), 1u);
    engine.update(true, 0.016f);
    // The next frame delivers the pending one and reposts eleven more times.
    EXPECT_EQ(seen, 24);
}

TEST(LogicEngine, DelayedTimerSplitsTheFrame) {
    LogicEngine engine(nullptr, "t");
    engine.update(true, 0.016f);
    double c0 = engine.getTime();
    StepRecorder steps(&engine);
    RefPtr<Token> t1 = engine.addTimer(&steps, nullptr, false, 0.0f, 0.0f, -1.0f);
    engine.update(true, 0.0f);  // merge the step recorder
    // Clears the ticks from the merge update so that only the next frame is seen.
    steps.clocks.clear();
    steps.steps.clear();
    StepRecorder shot(&engine);
    RefPtr<Token> t2 = engine.addTimer(&shot, nullptr, false, 0.005f, -1.0f, 0.0f);
    engine.update(true, 0.016f);
    ASSERT_EQ(shot.clocks.size(), 1u);
    EXPECT_EQ(shot.finished, 1);
    // The one-shot tick sees the clock exactly at its due time, 0.005 s after the frame began.
    EXPECT_DOUBLE_EQ(shot.clocks[0], c0 + double(0.005f));
    // Two sub-steps: the first ends where the timer falls due.
    EXPECT_EQ(steps.steps, (std::vector<float>{0.005f, 0.016f - 0.005f}));
    // The two sub-steps add up to the whole frame.
    EXPECT_NEAR(engine.getTime(), c0 + 0.016, 1e-7);
}

TEST(LogicEngine, ClockAdvancesByTheFrameStepsOverManyUpdates) {
    LogicEngine engine(nullptr, "t");
    StepRecorder shot(&engine);
    RefPtr<Token> t = engine.addTimer(&shot, nullptr, false, 0.3f, 0.1f, -1.0f);
    for (int i = 0; i < 100; ++i) engine.update(true, 1.0f / 60.0f);
    // A hundred frames of 1/60 s must add up to 100/60 s, so the splitting at timer due times
    // loses no time.
    EXPECT_NEAR(engine.getTime(), 100.0 / 60.0, 1e-5);
    EXPECT_LE(engine.getCarry(), 0.0f);
    // Due at 0.3, then every 0.1 s on the first sub-step at or after.
    ASSERT_FALSE(shot.clocks.empty());
    // The first tick comes at the 0.3 s due time, not at some later sub-step.
    EXPECT_NEAR(shot.clocks[0], 0.3, 1e-6);
}

// A step that is not a finite number is refused; a finite step of any size
// ends, even when a sub-step is below the float precision of the budget.
TEST(LogicEngine, StepsOfEverySizeEnd) {
    // Refused steps must log and leave the clock at 0.5. Accepted steps must log nothing and carry
    // the clock at least to the step.
    const struct {
        const char* name;
        float dt;
        bool refused;
    } cases[] = {
        {"infinite", std::numeric_limits<float>::infinity(), true},
        {"negative infinite", -std::numeric_limits<float>::infinity(), true},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), true},
        {"past float precision of a sub-step", 1.7e10f, false},
        {"largest float", std::numeric_limits<float>::max(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogicEngine engine(nullptr, "t");
        StepRecorder rec(&engine);
        RefPtr<Token> t = engine.addTimer(&rec, nullptr, false, 0.0f, 0.0f, -1.0f);
        // A first, normal update fixes the clock at 0.5 for the refused cases to compare against.
        engine.update(true, 0.5f);
        kvtest::StderrCapture cap;
        engine.update(true, c.dt);
        if (c.refused) {
            EXPECT_NE(cap.text().find("LogicEngine[t]: time step"), std::string::npos) << cap.text();
            EXPECT_DOUBLE_EQ(engine.getTime(), 0.5);
        } else {
            EXPECT_EQ(cap.text(), "");
            // The slack of one part in a million allows for float steps being summed into a double
            // clock.
            EXPECT_GE(engine.getTime(), double(c.dt) * (1.0 - 1e-6));
        }
        // The engine goes on normally afterwards.
        double before = engine.getTime();
        size_t ticks = rec.steps.size();
        engine.update(true, 0.25f);
        // After any case the timer ticks again and the clock does not move back.
        EXPECT_GT(rec.steps.size(), ticks);
        EXPECT_GE(engine.getTime(), before);
    }
}

// An observer that answers every message with two more (a forwarder of
// everything to two names) doubles the queue on every pass: the full queue
// cuts the storm, so a frame costs at most the cap per dispatch pass, and
// the frames go on.
TEST(LogicEngine, MessageStormIsCutAtTheFullQueue) {
    LogicEngine engine(nullptr, "t");
    MessageBoard* board = engine.getMessageBoard();
    // One sub-step of 12 passes (the first frame two) at the cap each.
    const long kFrameMost = 2L * 12 * MessageBoard::kMaxPending;
    long deliveries = 0;
    long frameStart = 0;
    RefPtr<Token> t = board->observe("*", makeMessageFnCallback([&](const Message*) {
                                         ++deliveries;
                                         // A frame past the cap stops feeding the storm, so that a
                                         // broken cap fails here at once instead of growing without
                                         // bound.
                                         if (deliveries - frameStart > kFrameMost) return;
                                         board->post("a");
                                         board->post("b");
                                     }));
    kvtest::StderrCapture cap;
    // The single "go" starts the doubling. After ten passes 1024 messages wait, and the next
    // pass's posts hit the full queue.
    board->post("go");
    for (int frame = 0; frame < 2; ++frame) {
        frameStart = deliveries;
        engine.update(true, 0.016f);
        ASSERT_LE(deliveries - frameStart, kFrameMost) << "frame " << frame;
        ASSERT_LE(board->getPending().size(), size_t(MessageBoard::kMaxPending)) << "frame " << frame;
    }
    // Each delivery posts "a" before "b", so the first post refused on the full queue is an "a".
    EXPECT_NE(cap.text().find("MessageBoard[MB/t]: 1024 messages wait for delivery, \"a\" dropped"), std::string::npos);
}

TEST(LogicEngine, FindAndLateUpdate) {
    LogicEngine engine(nullptr, "t");
    Named a("obj", 1), b("obj", 2), c("other", 3);
    engine.add(&a);
    engine.add(&b);
    engine.add(&c);
    // Of the two objects named "obj", find returns the one added first.
    EXPECT_EQ(static_cast<Named*>(engine.find("obj"))->id, 1);
    EXPECT_EQ(engine.find("other"), &c);
    EXPECT_EQ(engine.find("none"), nullptr);
    kvtest::StderrCapture cap;
    EXPECT_EQ(engine.find(""), nullptr);
    // An empty name returns null and logs an error rather than matching anything.
    EXPECT_NE(cap.text().find("LogicEngine::find ERROR empty name!"), std::string::npos);
    engine.lateUpdate();
    // lateUpdate reaches each of the three added objects once.
    EXPECT_EQ(a.late + b.late + c.late, 3);
}

TEST(LogicEngine, PausedEngineRunsOnlyPausableTimers) {
    LogicEngine engine(nullptr, "t");
    StepRecorder normal(&engine), background(&engine);
    RefPtr<Token> t1 = engine.addTimer(&normal, nullptr, false, 0.0f, 0.0f, -1.0f);
    RefPtr<Token> t2 = engine.addTimer(&background, nullptr, true, 0.0f, 0.0f, -1.0f);
    int seen = 0;
    RefPtr<Token> t3 = engine.getMessageBoard()->observe("m", makeMessageFnCallback([&](const Message*) { ++seen; }));
    engine.getMessageBoard()->post("m");
    // A paused update (false) leaves the ordinary timer alone. It still ticks the pausable one
    // twice, for the zero-length first sub-step and the frame, and still delivers messages.
    engine.update(false, 0.016f);
    EXPECT_TRUE(normal.clocks.empty());
    EXPECT_EQ(background.clocks.size(), 2u);
    EXPECT_EQ(seen, 1);
    engine.update(true, 0.016f);
    // Unpaused, the ordinary timer ticks once; the zero-length sub-step belonged to the engine's
    // first update only.
    EXPECT_EQ(normal.clocks.size(), 1u);
}

TEST(LogicEngine, DebugDumpMessage) {
    LogicEngine engine(nullptr, "UI");
    engine.getMessageBoard()->post("x").appendInt(1);
    // Delivering this name makes the update print the board dump, whose name is the engine name
    // prefixed with "MB/".
    engine.getMessageBoard()->post("debug:msg-dump");
    kvtest::StderrCapture cap;
    engine.update(true, 0.0f);
    std::string log = cap.text();
    EXPECT_NE(log.find("MessageBoard: MB/UI"), std::string::npos);
    // The dump lists the message "x" posted alongside.
    EXPECT_NE(log.find(" x "), std::string::npos);
}

// An observer that advances its own engine from inside a delivery, as the
// level analyzer skips ahead.
TEST(LogicEngine, NestedUpdateFromAnObserver) {
    // The "skip" observer posts "inner", adds a 0.5 s one-shot timer and runs a whole 1 s update,
    // all while "skip" is still being delivered.
    LogicEngine engine(nullptr, "test");
    MessageBoard* board = engine.getMessageBoard();
    engine.update(true, 0.016f);
    std::vector<std::string> seen;
    StepRecorder shot(&engine);
    RefPtr<Token> t0;
    RefPtr<Token> t1 = board->observe("skip", makeMessageFnCallback([&](const Message* m) {
                                          seen.push_back("skip");
                                          board->post("inner").appendInt(m->value.words[0]);
                                          // The token is stored outside the callback so the timer
                                          // stays registered after the callback returns.
                                          t0 = engine.addTimer(&shot, nullptr, false, 0.5f, -1.0f, 0.0f);
                                          engine.update(true, 1.0f);
                                          // still intact after the nested update
                                          seen.push_back("skip-after:" + std::to_string(m->value.words[0]));
                                      }));
    RefPtr<Token> t2 = board->observe(
        "*", makeMessageFnCallback([&](const Message* m) { seen.push_back(std::string("w:") + m->name.c_str()); }));
    double c0 = engine.getTime();
    board->post("skip").appendInt(9);
    board->post("after");
    engine.update(true, 0.016f);
    // Exact observers come before wildcards, so the nested update delivers "inner" to the wildcard
    // before the outer "skip" gets there. After that, "skip" still reads 9, and "after" follows
    // last.
    EXPECT_EQ(seen, (std::vector<std::string>{"skip", "w:inner", "skip-after:9", "w:skip", "w:after"}));
    // The one-shot timer falls due and finishes within the nested 1 s update.
    EXPECT_EQ(shot.finished, 1);
    // The clock holds both the nested second and the outer frame.
    EXPECT_NEAR(engine.getTime(), c0 + 1.0 + 0.016, 1e-6);
}

// A System whose only working part is a Profiler, so that the engine's timing can be read back.
class ProfiledSystem : public System {
public:
    Profiler* getProfiler() override { return &profiler; }
    PropertyTable* getVariables() override { return nullptr; }
    RefPtr<Resource> getResource(const String&, const String&) override { return RefPtr<Resource>(); }
    void addResourcePackage(const String&, const String&) override {}
    void removeResourcePackage(const String&) override {}
    void addSearchPackage(const String&) override {}
    Profiler profiler;
};

TEST(LogicEngine, UpdatesAreTimedOnceInRecordThree) {
    ProfiledSystem sys;
    LogicEngine engine(&sys, "t");
    bool nested = false;
    RefPtr<Token> t = engine.getMessageBoard()->observe("skip", makeMessageFnCallback([&](const Message*) {
                                                            nested = true;
                                                            engine.update(true, 0.5f);
                                                        }));
    engine.update(true, 0.016f);
    engine.getMessageBoard()->post("skip");
    engine.update(true, 0.016f);
    EXPECT_TRUE(nested);
    // Three updates, one of them nested inside another: two measurements.
    EXPECT_EQ(sys.profiler[3].count, 2);
    EXPECT_EQ(sys.profiler[3].depth, 0);
    // No other profiler record is touched by updates.
    for (int i = 0; i < Profiler::kTimerCount; ++i) {
        if (i != 3) {
            EXPECT_EQ(sys.profiler[i].count, 0) << i;
        }
    }
}

TEST(LogicEngine, TimerTokenReleasedAfterTheEngineIsGone) {
    StepRecorder rec(nullptr);
    RefPtr<Token> t;
    RefPtr<Token> obs;
    {
        LogicEngine engine(nullptr, "gone");
        rec.engine = &engine;
        // Due after 1 s, so the 0.1 s update leaves the timer still waiting when the engine is
        // destroyed.
        t = engine.addTimer(&rec, nullptr, false, 1.0f, -1.0f, 0.0f);
        engine.update(true, 0.1f);
        kvtest::StderrCapture cap;
        obs = engine.getMessageBoard()->observe("a", makeMessageFnCallback([](const Message*) {}));
    }
    // Both tokens outlive the engine and its board, and releasing them must not touch either; the
    // test passes if nothing goes wrong.
    t.reset();
    obs.reset();
    SUCCEED();
}

}  // namespace
