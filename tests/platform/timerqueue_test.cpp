#include "platform/timerqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "namedthreads.h"
#include "peerprocess.h"
#include "testwait.h"

using namespace std::chrono_literals;

namespace {

struct Counter {
    std::atomic<int> runs{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    void* lastParam = nullptr;
    BOOL lastFired = FALSE;
};

// A timer of its own queue that counts its runs: while it runs on, the
// periods a stopped timer would have run in have passed.
class CClock {
public:
    explicit CClock(DWORD period) : m_queue(CreateTimerQueue()) {
        HQUEUETIMER t = 0;
        auto runs = m_runs;
        CreateTimerQueueTimer(
            &t, m_queue, [runs](void*, BOOL) { ++*runs; }, nullptr, 0, period);
    }
    ~CClock() { DeleteTimerQueueEx(m_queue); }
    // Waits until the clock has run count more times.
    bool Passes(int count) {
        const int from = *m_runs;
        return qvtest::WaitUntil([&] { return *m_runs >= from + count; });
    }

private:
    HTIMERQUEUE m_queue;
    std::shared_ptr<std::atomic<int>> m_runs = std::make_shared<std::atomic<int>>(0);
};

}  // namespace

TEST(TimerQueue, RunsOnWorkersWithItsParameterThenEveryPeriod) {
    HTIMERQUEUE q = CreateTimerQueue();
    ASSERT_NE(q, 0u);
    auto c = std::make_shared<Counter>();
    int tag = 0;
    HQUEUETIMER t = 0;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t, q,
        [c](void* p, BOOL fired) {
            ++c->running;
            {
                std::lock_guard<std::mutex> lock(c->mutex);
                c->lastParam = p;
                c->lastFired = fired;
                c->threads.insert(std::this_thread::get_id());
                ++c->runs;
            }
            --c->running;
        },
        &tag, 20, 10));
    EXPECT_NE(t, 0u);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return c->runs >= 4; }));
    {
        std::lock_guard<std::mutex> lock(c->mutex);
        EXPECT_EQ(c->lastParam, &tag);
        EXPECT_EQ(c->lastFired, TRUE);
        EXPECT_EQ(c->threads.count(std::this_thread::get_id()), 0u);
    }
    CClock clock(10);
    EXPECT_TRUE(DeleteTimerQueueEx(q));
    // A run handed out before the delete may still come and end (two
    // periods of the clock); then five periods pass without another.
    ASSERT_TRUE(clock.Passes(2));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return c->running == 0; }));
    int after = c->runs;
    ASSERT_TRUE(clock.Passes(5));
    EXPECT_EQ(c->runs, after);
    EXPECT_FALSE(DeleteTimerQueueEx(q));  // already gone
}

TEST(TimerQueue, OneShotRunsOnceAndEachTimerStopsOnItsOwn) {
    HTIMERQUEUE q = CreateTimerQueue();
    ASSERT_NE(q, 0u);
    auto once = std::make_shared<std::atomic<int>>(0);
    auto a = std::make_shared<std::atomic<int>>(0);
    auto b = std::make_shared<std::atomic<int>>(0);
    HQUEUETIMER t1, t2, t3;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t1, q, [once](void*, BOOL) { ++*once; }, nullptr, 0, 0));
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t2, q, [a](void*, BOOL) { ++*a; }, nullptr, 5, 5));
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t3, q, [b](void*, BOOL) { ++*b; }, nullptr, 5, 5));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return *a >= 3 && *b >= 3; }));
    EXPECT_EQ(*once, 1);

    EXPECT_TRUE(DeleteTimerQueueTimer(q, t2));
    EXPECT_FALSE(DeleteTimerQueueTimer(q, t2));
    int aStopped = *a;
    int bBefore = *b;
    ASSERT_TRUE(qvtest::WaitUntil([&] { return *b >= bBefore + 3; }));
    EXPECT_EQ(*a, aStopped);
    EXPECT_EQ(*once, 1);

    // Wrong queue, unknown handles and empty callbacks are refused.
    HQUEUETIMER bad = 99;
    EXPECT_FALSE(DeleteTimerQueueTimer(q + 1000, t3));
    EXPECT_FALSE(CreateTimerQueueTimer(
        &bad, q + 1000, [](void*, BOOL) {}, nullptr, 0, 0));
    EXPECT_EQ(bad, 0u);
    EXPECT_FALSE(CreateTimerQueueTimer(&bad, q, TimerCallback(), nullptr, 0, 0));
    EXPECT_TRUE(DeleteTimerQueueEx(q));
}

TEST(TimerQueue, DeletingTheQueueDoesNotWaitForARunningCallback) {
    HTIMERQUEUE q = CreateTimerQueue();
    ASSERT_NE(q, 0u);
    // The callback's state is shared, so it outlives the queue and this test's frame.
    struct State {
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released{release.get_future().share()};
        std::atomic<int> runs{0};
        std::atomic<bool> finished{false};
    };
    auto st = std::make_shared<State>();
    HQUEUETIMER t;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t, q,
        [st](void*, BOOL) {
            if (st->runs++ == 0) {
                st->entered.set_value();
                st->released.wait();
                st->finished = true;
            }
        },
        nullptr, 0, 5));
    ASSERT_EQ(st->entered.get_future().wait_for(3s), std::future_status::ready);
    auto del = std::async(std::launch::async, [q] { return DeleteTimerQueueEx(q); });
    ASSERT_EQ(del.wait_for(2s), std::future_status::ready);  // not held up by the callback
    EXPECT_TRUE(del.get());
    EXPECT_FALSE(st->finished);
    {
        // Runs overlap: only the held one and those begun before the delete
        // count, and none starts in the periods after it.
        CClock clock(5);
        ASSERT_TRUE(clock.Passes(2));
        int runs = st->runs;
        st->release.set_value();
        ASSERT_TRUE(qvtest::WaitUntil([&] { return st->finished.load(); }));
        ASSERT_TRUE(clock.Passes(6));
        EXPECT_EQ(st->runs, runs);  // nothing started after the delete
    }
    // The worker that held the callback goes once it has returned.
    EXPECT_TRUE(
        qvtest::WaitUntil([] { return qvtest::CountThreadsNamed(kTimerQueueThreadName) == 0; }));
}

// The threads of a deleted queue are joined, not merely told to end: a
// worker has ended (its thread's own objects are gone) when the deletion
// returns.
TEST(TimerQueue, DeletingTheQueueJoinsItsThreads) {
    struct ExitMark {
        std::shared_ptr<std::atomic<bool>> ended;
        ~ExitMark() {
            if (ended) *ended = true;
        }
    };
    ASSERT_TRUE(
        qvtest::WaitUntil([] { return qvtest::CountThreadsNamed(kTimerQueueThreadName) == 0; }));
    for (int round = 0; round < 20; ++round) {
        HTIMERQUEUE q = CreateTimerQueue();
        ASSERT_NE(q, 0u);
        auto ran = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        HQUEUETIMER t;
        ASSERT_TRUE(CreateTimerQueueTimer(
            &t, q,
            [ran, ended](void*, BOOL) {
                thread_local ExitMark mark;
                mark.ended = ended;
                *ran = true;
            },
            nullptr, 0, 0));
        // The run is over and its worker, like the time keeper, waits: no
        // callback runs when the queue goes.
        ASSERT_TRUE(qvtest::WaitUntil([&] {
            return *ran && qvtest::CountThreadsNamedWaiting(kTimerQueueThreadName) == 2;
        }));
        EXPECT_TRUE(DeleteTimerQueueEx(q));
        ASSERT_TRUE(*ended) << "round " << round;
        EXPECT_EQ(qvtest::CountThreadsNamedWaiting(kTimerQueueThreadName), 0);
    }
}

// A callback still running when its queue is deleted, and the program ends
// meanwhile: the end waits for it, so it finishes its work.
TEST(TimerQueue, TheProgramsEndWaitsForACallbackStillRunning) {
    CPeerProcess peer("TimerQueuePeer.DISABLED_EndsWhileACallbackRuns");
    ASSERT_EQ(peer.ReadLine(), "DELETED");
    ASSERT_EQ(peer.ReadLine(), "EXITING");
    peer.WriteLine("go");
    EXPECT_EQ(peer.ReadLine(), "DONE");
    EXPECT_EQ(peer.Wait(), 0);
}

TEST(TimerQueuePeer, DISABLED_EndsWhileACallbackRuns) {
    HTIMERQUEUE q = CreateTimerQueue();
    ASSERT_NE(q, 0u);
    auto entered = std::make_shared<std::promise<void>>();
    HQUEUETIMER t;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t, q,
        [entered](void*, BOOL) {
            entered->set_value();
            ReadFromParent();
            ReportToParent("DONE");
        },
        nullptr, 0, 0));
    ASSERT_EQ(entered->get_future().wait_for(5s), std::future_status::ready);
    ASSERT_TRUE(DeleteTimerQueueEx(q));
    ReportToParent("DELETED");
    // The test program returns from main now; this runs on the way out,
    // before the queues' own end.
    std::atexit([] { ReportToParent("EXITING"); });
}

TEST(TimerQueue, RunsOfASlowTimerOverlap) {
    HTIMERQUEUE q = CreateTimerQueue();
    ASSERT_NE(q, 0u);
    auto c = std::make_shared<Counter>();
    auto gate = std::make_shared<std::promise<void>>();
    auto open = gate->get_future().share();
    HQUEUETIMER t;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &t, q,
        [c, open](void*, BOOL) {
            int now = ++c->running;
            int seen = c->maxRunning;
            while (now > seen && !c->maxRunning.compare_exchange_weak(seen, now)) {
            }
            open.wait();
            --c->running;
        },
        nullptr, 0, 10));
    EXPECT_TRUE(qvtest::WaitUntil([&] { return c->maxRunning >= 2; }));
    EXPECT_TRUE(DeleteTimerQueueEx(q));
    gate->set_value();
    EXPECT_TRUE(qvtest::WaitUntil([&] { return c->running == 0; }));
}

TEST(TimerQueue, ACallbackMayDeleteItsOwnTimerAndQueue) {
    HTIMERQUEUE q = CreateTimerQueue();
    ASSERT_NE(q, 0u);
    struct State {
        HTIMERQUEUE q = 0;
        HQUEUETIMER t = 0;
        std::atomic<int> runs{0};
        std::atomic<int> results{0};
    };
    auto st = std::make_shared<State>();
    st->q = q;
    ASSERT_TRUE(CreateTimerQueueTimer(
        &st->t, q,
        [st](void*, BOOL) {
            if (st->runs++ > 0) return;
            st->results += DeleteTimerQueueTimer(st->q, st->t);
            st->results += DeleteTimerQueueEx(st->q);
        },
        nullptr, 0, 50));
    CClock clock(50);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return st->results == 2; }));
    ASSERT_TRUE(clock.Passes(3));  // three more periods: no further run came
    EXPECT_EQ(st->runs, 1);
}
