#include "core/WorkerThread.h"

#include "core/Log.h"

WorkerThread::WorkerThread() : stopFlag(false), current(0) { thread = std::thread(&WorkerThread::run, this); }

WorkerThread::~WorkerThread() {
    {
        std::lock_guard<std::mutex> guard(listLock);
        stopFlag = true;
        wakeUp.notify_all();
    }
    thread.join();
    // Jobs posted behind the last batch were never run: they still belong
    // to the worker.
    releaseJobs(lists[0]);
    releaseJobs(lists[1]);
}

void WorkerThread::post(Job* job) {
    std::lock_guard<std::mutex> guard(listLock);
    lists[current].push_back(job);
    wakeUp.notify_all();
}

bool WorkerThread::stopRequested() {
    std::lock_guard<std::mutex> guard(listLock);
    return stopFlag;
}

void WorkerThread::releaseJobs(Vector<Job*, 10>& list) {
    for (Job* job : list) delete job;
    list.clear();
}

void WorkerThread::run() {
    for (;;) {
        int batch;
        {
            std::unique_lock<std::mutex> guard(listLock);
            while (!stopFlag && lists[current].empty()) wakeUp.wait(guard);
            batch = current;
            current ^= 1;
            if (!lists[current].empty()) {
                // The list that now collects jobs should have been emptied
                // after its last batch; its entries are released unrun.
                logError("WorkerThread[%p] worker confused, %d jobs left", static_cast<void*>(this),
                         int(lists[current].size()));
                releaseJobs(lists[current]);
            }
            lists[current].clear();
        }
        // The batch list is not touched by post until the next flip.
        for (Job* job : lists[batch]) {
            job->run();
            delete job;
        }
        lists[batch].clear();
        std::lock_guard<std::mutex> guard(listLock);
        if (stopFlag) return;
    }
}
