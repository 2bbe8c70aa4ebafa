// The sound worker: commands in order, sync waiting for what came before,
// refills between commands and never during one, the drain at destruction.
#include "openal/SoundWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(SoundWorker, RunsCommandsInOrderAndSyncWaitsForThem) {
    SoundWorker worker;
    std::vector<int> order;  // touched only on the worker until sync returns
    for (int i = 0; i < 100; ++i) worker.async([&order, i] { order.push_back(i); });
    bool inside = false;
    worker.sync([&] {
        inside = worker.onWorker();
        order.push_back(100);
    });
    EXPECT_TRUE(inside);
    EXPECT_FALSE(worker.onWorker());
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[size_t(i)], i);
    // A sync on the worker runs in place instead of waiting for itself.
    int nested = 0;
    worker.sync([&] { worker.sync([&] { nested = 1; }); });
    EXPECT_EQ(nested, 1);
}

TEST(SoundWorker, RefillsBetweenCommandsNeverDuringOne) {
    SoundWorker worker(1);
    std::atomic<bool> inCommand{false};
    std::atomic<int> overlaps{0};
    std::atomic<int> refills{0};
    worker.setRefill([&] {
        if (inCommand) ++overlaps;
        ++refills;
    });
    for (int i = 0; i < 20; ++i) {
        worker.async([&] {
            inCommand = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            inCommand = false;
        });
    }
    worker.sync();
    for (int i = 0; i < 200 && refills < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(refills.load(), 5);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GE(worker.refills(), 5);
    // No refill step: the worker waits for commands only.
    worker.setRefill(SoundWorker::Command());
    worker.sync();
    long before = worker.refills();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(worker.refills(), before);
}

TEST(SoundWorker, DestructionRunsWhatWasQueued) {
    std::atomic<int> ran{0};
    {
        SoundWorker worker;
        for (int i = 0; i < 50; ++i)
            worker.async([&ran] {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace
