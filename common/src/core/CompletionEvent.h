#pragma once
// CompletionEvent: a one-shot signal from a job to the thread waiting for
// it. Once notified it stays done; a new wait needs a new event. The event
// must outlive the job's notify call.
#include <condition_variable>
#include <mutex>

class CompletionEvent {
public:
    CompletionEvent() : done(0) {}
    CompletionEvent(const CompletionEvent&) = delete;
    CompletionEvent& operator=(const CompletionEvent&) = delete;

    // Marks the event done and wakes every waiter.
    void notify();
    // Returns once the event is done (at once if it already is).
    void wait();

private:
    std::mutex lock;
    std::condition_variable condition;
    int done;
};
