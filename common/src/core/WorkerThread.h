#pragma once
// WorkerThread: one background thread that runs posted jobs one at a time,
// in the order they were posted. Geometry generation that would stall a
// frame is moved here by the object that owns the worker.
//
// Two job lists: post appends to the current one while the worker runs the
// other as a batch, so the list lock is never held while a job runs and a
// job posted during a batch runs in the next one.
//
// Destroying the worker stops it: a worker waiting for work runs what was
// already posted and ends; a worker in the middle of a batch finishes that
// batch and ends. Jobs it did not run are destroyed without being run.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Vector"
#include "core/Job.h"

class WorkerThread {
public:
    WorkerThread();
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Hands the job to the worker, which runs and then destroys it.
    void post(Job* job);

    // True once the owner has begun destroying the worker; a long job may
    // look at it to finish early.
    bool stopRequested();

private:
    void run();
    static void releaseJobs(Vector<Job*, 10>& list);

    std::mutex listLock;  // guards lists, current and stopFlag
    std::condition_variable wakeUp;
    bool stopFlag;
    Vector<Job*, 10> lists[2];
    int current;  // the list post appends to
    std::thread thread;
};
