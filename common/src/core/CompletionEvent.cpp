/*
 * Sets the done flag under the mutex; wait loops on it against spurious wakeups.
 */
#include "core/CompletionEvent.h"

void CompletionEvent::notify() {
    std::lock_guard<std::mutex> guard(lock);
    done = 1;
    condition.notify_all();
}

void CompletionEvent::wait() {
    std::unique_lock<std::mutex> guard(lock);
    while (!done) condition.wait(guard);
}
