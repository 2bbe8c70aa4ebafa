/*
 * Exercises a task queue whose posted closures run on whichever thread calls drain() or
 * runEventLoop(). Delayed tasks are timed against a clock function that can be injected. drain()
 * runs only the tasks that are due when it starts and returns how many ran, so a task posted from
 * inside a task waits for the next drain. The tests check order through a string of marks and
 * backlog through pending(), and they use threads to post work and to stop a waiting loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/TaskQueue.h"

namespace {

// The lambda captures this and reads t each time it is called, so advancing t moves the queue's
// time. The FakeClock must outlive the queue that holds the function.
struct FakeClock {
    double t = 100.0;
    TaskQueue::Clock fn() {
        return [this]() { return t; };
    }
};

TEST(TaskQueue, RunsPostedTasksInOrderAndLaterPostsAtTheNextDrain) {
    TaskQueue q;
    std::string seen;
    q.post([&]() { seen += 'a'; });
    q.post([&]() {
        seen += 'b';
        q.post([&]() { seen += 'd'; });
    });
    q.post([&]() { seen += 'c'; });
    // 'd' is not counted yet because it is only posted while 'b' runs.
    EXPECT_EQ(q.pending(), 3u);
    EXPECT_EQ(q.drain(), 3);
    EXPECT_EQ(seen, "abc");
    // The 'd' task posted during the first drain is picked up here, alone.
    EXPECT_EQ(q.drain(), 1);
    EXPECT_EQ(seen, "abcd");
    EXPECT_EQ(q.drain(), 0);
}

TEST(TaskQueue, DelayedTasksRunOnceDueOnTheQueuesClock) {
    FakeClock clock;
    TaskQueue q(clock.fn());
    std::string seen;
    q.postAfter(0.5, [&]() { seen += '5'; });
    q.postAfter(0.2, [&]() { seen += '2'; });
    // It has the same delay as '2', so the two run in posting order, giving "2x".
    q.postAfter(0.2, [&]() { seen += 'x'; });
    // A negative delay is already due, so this task runs in the first drain after the plain post:
    // "p0".
    q.postAfter(-1.0, [&]() { seen += '0'; });
    q.post([&]() { seen += 'p'; });
    EXPECT_EQ(q.drain(), 2);
    EXPECT_EQ(seen, "p0");
    // At 100.19 neither 0.2 task is due. Adding 0.01 reaches their deadline, and the test expects
    // both to run then.
    clock.t += 0.19;
    EXPECT_EQ(q.drain(), 0);
    clock.t += 0.01;
    EXPECT_EQ(q.drain(), 2);
    EXPECT_EQ(seen, "p02x");
    // At 100.49 the 0.5 task is still early. It runs only after the clock passes 100.5.
    clock.t += 0.29;
    EXPECT_EQ(q.drain(), 0);
    clock.t += 1.0;
    EXPECT_EQ(q.drain(), 1);
    EXPECT_EQ(seen, "p02x5");
    EXPECT_EQ(q.pending(), 0u);
}

TEST(TaskQueue, TasksFromManyThreadsAllRunOnTheDrainingThread) {
    TaskQueue q;
    const int threads = 4, each = 500;
    std::atomic<int> ran{0};
    std::thread::id drainer = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < threads; ++i)
        posters.emplace_back([&]() {
            for (int n = 0; n < each; ++n)
                q.post([&]() {
                    if (std::this_thread::get_id() != drainer) wrongThread = true;
                    ++ran;
                });
        });
    int drained = 0;
    while (drained < threads * each) drained += q.drain();
    for (std::thread& t : posters) t.join();
    EXPECT_EQ(ran.load(), threads * each);
    EXPECT_FALSE(wrongThread.load());
}

TEST(TaskQueue, EventLoopWaitsForWorkAndEnds) {
    TaskQueue q;
    // Once: waits for a task another thread posts, runs it and returns.
    int ran = 0;
    std::thread poster([&]() { q.post([&]() { ++ran; }); });
    // Non-repeating mode blocks until the other thread's task arrives, runs it once and returns.
    q.runEventLoop(false, nullptr);
    poster.join();
    EXPECT_EQ(ran, 1);

    // Repeating: a delayed task stops the loop; later tasks wait.
    q.postAfter(0.01, [&]() {
        ++ran;
        // The stop ends the repeating loop after this pass. The task posted next stays queued and
        // is counted by the drain below.
        q.stop();
        q.post([&]() { ran += 10; });
    });
    q.runEventLoop(true, nullptr);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(q.drain(), 1);

    // Repeating with a flag: ends after the pass that cleared it.
    bool keepRunning = true;
    q.post([&]() { keepRunning = false; });
    q.runEventLoop(true, &keepRunning);
    EXPECT_FALSE(keepRunning);

    // A stop while no loop runs is forgotten.
    q.stop();
    q.post([&]() { ++ran; });
    q.runEventLoop(false, nullptr);
    // The 2 from earlier, plus 10 from the drained task, plus this 1, gives 13. The earlier stop
    // did not keep this loop from running.
    EXPECT_EQ(ran, 13);
}

TEST(TaskQueue, StopFromAnotherThreadEndsAWaitingLoop) {
    TaskQueue q;
    std::thread stopper([&]() {
        // A stop issued before the loop starts is forgotten, so the stopper keeps stopping every 5
        // ms. It quits once pending() shows the task the main thread posts after the loop has
        // returned.
        while (true) {
            q.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (q.pending() == 1) break;
        }
    });
    q.runEventLoop(true, nullptr);
    q.post([]() {});
    stopper.join();
    EXPECT_EQ(q.drain(), 1);
}

}  // namespace
