/*
 * Runs one thread that takes commands from a FIFO under a single mutex, counting queued and
 * finished commands so sync can wait for its own ticket, and calls the refill step on a timer
 * whenever the queue is empty.
 */
#include "openal/SoundWorker.h"

#include <chrono>
#include <utility>

// A period of zero or less becomes 1 ms so the timer cannot spin.
SoundWorker::SoundWorker(int millis) : refillMillis(millis > 0 ? millis : 1) {
    thread = std::thread([this] { run(); });
}

SoundWorker::~SoundWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        ending = true;
    }
    wake.notify_all();
    thread.join();
}

void SoundWorker::async(Command command) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(std::move(command));
        ++queued;
    }
    wake.notify_all();
}

void SoundWorker::sync(Command command) {
    // Waiting here would block the very thread that must run the command.
    if (onWorker()) {
        if (command) command();
        return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    commands.push_back(std::move(command));
    // done counts commands run in queue order, so done >= ticket means this one and all before it
    // ran; with two queued ahead, the ticket is 3.
    long ticket = ++queued;
    wake.notify_all();
    finished.wait(lock, [this, ticket] { return done >= ticket; });
}

void SoundWorker::setRefill(Command step) {
    std::lock_guard<std::mutex> lock(mutex);
    refill = std::move(step);
}

long SoundWorker::refills() const {
    std::lock_guard<std::mutex> lock(mutex);
    return refillCount;
}

void SoundWorker::run() {
    std::unique_lock<std::mutex> lock(mutex);
    auto nextRefill = std::chrono::steady_clock::now();
    for (;;) {
        if (!commands.empty()) {
            Command command = std::move(commands.front());
            commands.pop_front();
            lock.unlock();
            if (command) command();
            lock.lock();
            ++done;
            finished.notify_all();
            continue;
        }
        if (ending) break;
        auto now = std::chrono::steady_clock::now();
        if (refill && now >= nextRefill) {
            // Copied so a setRefill during the step leaves the running one intact; the next pass
            // is timed from when this one ends.
            Command step = refill;
            lock.unlock();
            step();
            lock.lock();
            ++refillCount;
            nextRefill = std::chrono::steady_clock::now() + std::chrono::milliseconds(refillMillis);
            continue;
        }
        if (refill)
            wake.wait_until(lock, nextRefill);
        else
            wake.wait(lock);
    }
}
