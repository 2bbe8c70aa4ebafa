#pragma once
// SoundWorker: the sound back end's own thread. It runs queued commands one
// at a time in the order they were queued (async, or sync to wait for them)
// and, between them, a refill step every few milliseconds that keeps the
// playing music sources fed, so music does not depend on the frame loop.
// Commands and refills never overlap.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SoundWorker {
public:
    typedef std::function<void()> Command;

    // Starts the thread; the refill step, when set, runs every
    // refillMillis milliseconds between commands.
    explicit SoundWorker(int refillMillis = 5);
    // Runs every command queued so far, then ends the thread.
    ~SoundWorker();
    SoundWorker(const SoundWorker&) = delete;
    SoundWorker& operator=(const SoundWorker&) = delete;

    // Queues a command and returns at once.
    void async(Command command);
    // Queues a command and returns when it and every command before it
    // have run. On the worker itself the command runs at once.
    void sync(Command command = Command());
    // The step run between commands; an empty one runs nothing. Takes
    // effect with the next pass.
    void setRefill(Command refill);
    // Whether the caller runs on the worker's thread.
    bool onWorker() const { return std::this_thread::get_id() == thread.get_id(); }
    // Refill passes run so far.
    long refills() const;

private:
    void run();

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    std::deque<Command> commands;
    Command refill;
    long queued = 0;
    long done = 0;
    long refillCount = 0;
    bool ending = false;
    int refillMillis;
    std::thread thread;
};
