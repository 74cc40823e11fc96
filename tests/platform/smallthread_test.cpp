#include "platform/smallthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "testwait.h"

namespace {

// A gate the jobs wait at until the test opens it.
struct CGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

}  // namespace

// A burst of jobs far larger than the pool runs on no more workers than the
// pool holds, each job once, in the order posted when one worker serves.
TEST(SmallWorkerPool, ABurstRunsOnTheWorkersItHoldsEachJobOnce) {
    for (const size_t workers : {size_t{1}, size_t{3}}) {
        SCOPED_TRACE(workers);
        CSmallWorkerPool pool(workers);
        std::mutex mutex;
        std::vector<int> ran;
        std::set<std::thread::id> threads;
        CGate gate;
        constexpr int kJobs = 200;
        for (int i = 0; i < kJobs; ++i)
            ASSERT_TRUE(pool.Start([&, i] {
                gate.Wait();
                std::lock_guard<std::mutex> lock(mutex);
                ran.push_back(i);
                threads.insert(std::this_thread::get_id());
            }));
        EXPECT_EQ(pool.Count(), workers);
        gate.Open();
        ASSERT_TRUE(qvtest::WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return ran.size() == kJobs;
        }));
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_LE(threads.size(), workers);
        EXPECT_EQ(std::set<int>(ran.begin(), ran.end()).size(), size_t{kJobs});
        if (workers == 1) {
            for (int i = 0; i < kJobs; ++i) EXPECT_EQ(ran[i], i);
        }
    }
}

// Closing lets the running job end, drops what still waits (its captures
// go too), joins the workers, and refuses later jobs.
TEST(SmallWorkerPool, ClosingFinishesTheRunningJobAndDropsTheWaitingOnes) {
    CSmallWorkerPool pool(1);
    CGate gate;
    std::atomic<bool> started{false}, finished{false}, waitingRan{false};
    auto kept = std::make_shared<int>(0);
    ASSERT_TRUE(pool.Start([&] {
        started = true;
        gate.Wait();
        finished = true;
    }));
    ASSERT_TRUE(pool.Start([&, kept] { waitingRan = true; }));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return started.load(); }));
    EXPECT_EQ(kept.use_count(), 2);

    std::thread closer([&] { pool.JoinAll(); });
    // The running job ends only once the pool has closed (it then refuses
    // jobs; the no-op jobs posted before that are dropped with the other).
    EXPECT_TRUE(qvtest::WaitUntil([&] { return !pool.Start([] {}); }));
    gate.Open();
    closer.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(waitingRan);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(pool.Count(), 0u);
}
