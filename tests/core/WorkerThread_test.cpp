#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "RefPtr"
#include "core/CompletionEvent.h"
#include "core/Job.h"
#include "core/WorkerThread.h"

namespace {

// What the jobs did, in order: +id when a job runs, -id when it is destroyed.
class EventLog {
public:
    void add(int e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(e);
    }
    std::vector<int> get() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }

private:
    std::mutex lock;
    std::vector<int> events;
};

class RecordingJob : public Job {
public:
    RecordingJob(int id_, EventLog& log_) : id(id_), log(log_) {}
    ~RecordingJob() override { log.add(-id); }
    void run() override { log.add(id); }

private:
    int id;
    EventLog& log;
};

// +1, -1, +2, -2, ... for the ids from first to last.
std::vector<int> ranAndDestroyed(int first, int last) {
    std::vector<int> v;
    for (int id = first; id <= last; ++id) {
        v.push_back(id);
        v.push_back(-id);
    }
    return v;
}

// Posts a job that signals the event, and waits for it: every job posted
// before it has then run and been destroyed.
void drain(WorkerThread& worker) {
    CompletionEvent done;
    worker.post(mkJob([&done] { done.notify(); }));
    done.wait();
}

TEST(WorkerThread, RunsJobsInPostingOrderAndDestroysEachAfterItsRun) {
    EventLog log;
    RefPtr<WorkerThread> worker(new WorkerThread());
    for (int id = 1; id <= 5; ++id) worker->post(new RecordingJob(id, log));
    drain(*worker);
    EXPECT_EQ(log.get(), ranAndDestroyed(1, 5));
}

TEST(WorkerThread, JobsPostedDuringABatchRunAfterItInOneLaterBatch) {
    EventLog log;
    RefPtr<WorkerThread> worker(new WorkerThread());
    CompletionEvent started, gate;
    worker->post(mkJob([&] {
        started.notify();
        gate.wait();
        log.add(1000);  // the end of the running batch
    }));
    started.wait();
    // 25 jobs gather while the batch runs: the list outgrows its inline room.
    for (int id = 1; id <= 25; ++id) worker->post(new RecordingJob(id, log));
    gate.notify();
    drain(*worker);
    std::vector<int> expected{1000};
    std::vector<int> jobs = ranAndDestroyed(1, 25);
    expected.insert(expected.end(), jobs.begin(), jobs.end());
    EXPECT_EQ(log.get(), expected);

    // The lists are usable again after going back to their inline storage.
    for (int id = 26; id <= 28; ++id) worker->post(new RecordingJob(id, log));
    drain(*worker);
    std::vector<int> more = ranAndDestroyed(26, 28);
    expected.insert(expected.end(), more.begin(), more.end());
    EXPECT_EQ(log.get(), expected);
}

TEST(WorkerThread, JobPostedByAJobRunsLater) {
    EventLog log;
    RefPtr<WorkerThread> worker(new WorkerThread());
    CompletionEvent done;
    WorkerThread* w = worker.get();
    worker->post(mkJob([&log, &done, w] {
        w->post(mkJob([&log, &done] {
            log.add(2);
            done.notify();
        }));
        log.add(1);
    }));
    done.wait();
    EXPECT_EQ(log.get(), (std::vector<int>{1, 2}));
}

TEST(WorkerThread, DestroyingAnIdleWorkerEndsIt) {
    RefPtr<WorkerThread> worker(new WorkerThread());
    EXPECT_FALSE(worker->stopRequested());
    worker.reset();  // joins the thread; a hang here fails on the test timeout
    SUCCEED();
}

TEST(WorkerThread, StopDuringABatchReleasesTheQueuedJobsUnrun) {
    EventLog log;
    RefPtr<WorkerThread> worker(new WorkerThread());
    CompletionEvent started;
    WorkerThread* w = worker.get();
    worker->post(mkJob([&started, &log, w] {
        started.notify();
        while (!w->stopRequested()) std::this_thread::yield();
        log.add(1000);
    }));
    started.wait();
    // Queued behind the running batch; 12 of them, so the list holds heap storage.
    for (int id = 1; id <= 12; ++id) worker->post(new RecordingJob(id, log));
    worker.reset();
    std::vector<int> expected{1000};
    for (int id = 1; id <= 12; ++id) expected.push_back(-id);  // destroyed, never run
    EXPECT_EQ(log.get(), expected);
}

TEST(WorkerThread, StopRightAfterPostingRunsAPrefixAndReleasesTheRest) {
    for (int round = 0; round < 20; ++round) {
        EventLog log;
        {
            RefPtr<WorkerThread> worker(new WorkerThread());
            for (int id = 1; id <= 30; ++id) worker->post(new RecordingJob(id, log));
        }
        // However the stop met the worker, the jobs that ran are the first
        // ones, in order, and every job was destroyed exactly once.
        std::vector<int> events = log.get();
        std::vector<int> ranIds, destroyedIds;
        for (int e : events) (e > 0 ? ranIds : destroyedIds).push_back(e > 0 ? e : -e);
        for (size_t i = 0; i < ranIds.size(); ++i) ASSERT_EQ(ranIds[i], int(i) + 1);
        std::vector<int> all;
        for (int id = 1; id <= 30; ++id) all.push_back(id);
        ASSERT_EQ(destroyedIds, all);
    }
}

TEST(CompletionEvent, WaitAfterNotifyReturnsAtOnce) {
    CompletionEvent e;
    e.notify();
    e.wait();
    e.wait();  // stays done
    SUCCEED();
}

TEST(CompletionEvent, WakesEveryWaiter) {
    CompletionEvent e;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            e.wait();
            ++woken;
        });
    RefPtr<WorkerThread> worker(new WorkerThread());
    worker->post(mkJob([&e] { e.notify(); }));
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 4);
}

TEST(MkJob, KeepsTheCallableByValue) {
    int calls = 0;
    std::vector<int> captured{1, 2, 3};
    Job* job = mkJob([&calls, captured] { calls += int(captured.size()); });
    captured.clear();
    job->run();
    job->run();
    delete job;
    EXPECT_EQ(calls, 6);
}

}  // namespace
