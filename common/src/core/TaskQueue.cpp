/*
 * Collects tasks from any thread and runs them on the thread that drains. post appends to ready,
 * and postAfter inserts into timed in due order. drain moves everything due into running under the
 * lock, then runs that batch with the lock released. runEventLoop alternates waitForWork and
 * drain, and stop raises stopRequested only while loops is above zero, then wakes the waiter.
 */
#include "core/TaskQueue.h"

#include <algorithm>
#include <chrono>

TaskQueue::TaskQueue() : TaskQueue(&TaskQueue::steadySeconds) {}

TaskQueue::TaskQueue(Clock c) : clock(std::move(c)) {}

TaskQueue::~TaskQueue() {}

double TaskQueue::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TaskQueue::post(Task task) {
    {
        std::lock_guard<std::mutex> g(lock);
        ready.push_back(std::move(task));
    }
    wakeUp.notify_all();
}

void TaskQueue::postAfter(double seconds, Task task) {
    // A zero or negative delay falls due at once, at the current clock reading.
    double due = clock() + (seconds > 0.0 ? seconds : 0.0);
    {
        std::lock_guard<std::mutex> g(lock);
        // Kept in the order the tasks fall due (posting order among equals).
        size_t at = timed.size();
        while (at > 0 && timed[at - 1].due > due) --at;
        // Scanning back from the end puts the task after every task due no later than it. With
        // dues 1, 2, 2, 3 and a new 2, the scan stops at index 3, so the new task follows both 2s.
        timed.insert(timed.begin() + long(at), Timed{due, std::move(task)});
    }
    wakeUp.notify_all();
}

bool TaskQueue::anyDue(double t) const { return !ready.empty() || (!timed.empty() && timed[0].due <= t); }

int TaskQueue::drain() {
    double t = clock();
    {
        std::lock_guard<std::mutex> g(lock);
        // ready takes over running's emptied storage, so both vectors keep their capacity across
        // drains.
        running.swap(ready);
        if (!timed.empty()) {
            // Due timed tasks run after the posted ones, earliest first.
            size_t n = 0;
            while (n < timed.size() && timed[n].due <= t) ++n;
            for (size_t i = 0; i < n; ++i) running.push_back(std::move(timed[i].task));
            timed.erase(timed.begin(), timed.begin() + long(n));
        }
    }
    int count = int(running.size());
    for (size_t i = 0; i < running.size(); ++i) {
        // Moving the task into a local destroys what it captured as soon as it has run.
        Task task = std::move(running[i]);
        task();
    }
    running.clear();
    return count;
}

size_t TaskQueue::pending() {
    std::lock_guard<std::mutex> g(lock);
    return ready.size() + timed.size();
}

bool TaskQueue::waitForWork() {
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        if (stopRequested) return true;
        double t = clock();
        if (anyDue(t)) return false;
        if (timed.empty()) {
            wakeUp.wait(g);
        } else {
            // The clock may be one of the caller's: wait in short steps.
            double wait = std::min(timed[0].due - t, 0.05);
            // The 0.05 second cap makes the loop reread a clock that advances without notifying. A
            // task due in 2 seconds is checked about every 50 milliseconds, and a spurious wakeup
            // just repeats the checks.
            wakeUp.wait_for(g, std::chrono::duration<double>(wait));
        }
    }
}

void TaskQueue::runEventLoop(bool repeat, const bool* keepRunning) {
    {
        std::lock_guard<std::mutex> g(lock);
        ++loops;
    }
    for (;;) {
        if (waitForWork()) break;
        drain();
        if (!repeat) break;
        if (keepRunning && !*keepRunning) break;
        std::lock_guard<std::mutex> g(lock);
        if (stopRequested) break;
    }
    std::lock_guard<std::mutex> g(lock);
    --loops;
    // Each loop that ends clears the request, so a stop never carries over to a later
    // runEventLoop.
    stopRequested = false;
}

void TaskQueue::stop() {
    {
        std::lock_guard<std::mutex> g(lock);
        // Like a run loop's stop: no effect while no loop runs.
        if (loops > 0) stopRequested = true;
    }
    wakeUp.notify_all();
}

TaskQueue& mainQueue() {
    static TaskQueue queue;
    return queue;
}
