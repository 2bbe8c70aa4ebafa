#pragma once
// TaskQueue: work handed to one thread (the main thread) from any thread.
// Tasks posted with post run at the next drain; tasks posted with postAfter
// run at the first drain once their delay has passed on the queue's clock.
// The main loop drains the queue every frame, and runEventLoop drains it
// while it waits for work. HTTP replies, canned answers and the audio back
// ends' end notices arrive through the process's main queue.
//
// Tasks run in the order they became due (posting order among equals); a
// task posted while the queue drains runs at the next drain. The queue
// holds its lock only while it moves tasks, never while one runs.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class TaskQueue {
public:
    typedef std::function<void()> Task;
    // Seconds on a monotonic clock.
    typedef std::function<double()> Clock;

    // A queue on the steady clock, or on the given one (tests step a clock
    // of their own and drain by hand).
    TaskQueue();
    explicit TaskQueue(Clock clock);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void post(Task task);
    void postAfter(double seconds, Task task);

    // Runs every task that is due now; returns how many ran.
    int drain();

    // Waits for due tasks and runs them: once (repeat false), or until stop
    // is called or, after a pass, *keepRunning is false.
    void runEventLoop(bool repeat, const bool* keepRunning);
    // Ends the runEventLoop in progress (from any thread, or from a task).
    void stop();

    // Tasks posted and not yet run (due or not).
    size_t pending();
    double now() const { return clock(); }

    // The steady clock in seconds.
    static double steadySeconds();

private:
    struct Timed {
        double due;
        Task task;
    };
    bool anyDue(double t) const;
    // Waits until a task is due or stop was called; true on stop.
    bool waitForWork();

    Clock clock;
    std::mutex lock;  // guards ready, timed (in due order), loops and stopRequested
    std::condition_variable wakeUp;
    std::vector<Task> ready;
    std::vector<Timed> timed;
    std::vector<Task> running;  // the batch being run, kept for its capacity
    int loops = 0;              // runEventLoop calls in progress
    bool stopRequested = false;
};

// The main thread's queue, made on first use.
TaskQueue& mainQueue();
