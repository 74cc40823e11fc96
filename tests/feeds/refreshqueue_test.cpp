// The refresh queue, its lock and the closing countdown's reading of it.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "feeds/closingcountdown.h"
#include "feeds/idqueuehelper.h"
#include "feeds/namedlock.h"

namespace {

class RefreshQueueTest : public ::testing::Test {
protected:
    void Add(DWORD id, BOOL front) { m_queue.AddID(id, front); }
    std::vector<DWORD> TakeAll() {
        std::vector<DWORD> out;
        while (DWORD id = m_queue.GetID()) out.push_back(id);
        return out;
    }
    void Finish(DWORD id) {
        m_queue.SetBlog(id);
        m_queue.SetUser(id);
    }

    CIDQueue_Helper m_queue;
};

TEST_F(RefreshQueueTest, ManualRefreshIsServedFirstAndPeriodicOnesAfterWhatWaits) {
    // X and Y wait; a manual refresh of A, B, C adds C, B, A at the front.
    Add(24, FALSE);  // X
    Add(25, FALSE);  // Y
    for (DWORD id : {3u, 2u, 1u}) Add(id, TRUE);
    // A tick adds Q, then P, at the far end.
    Add(17, FALSE);  // Q
    Add(16, FALSE);  // P
    EXPECT_EQ(TakeAll(), (std::vector<DWORD>{1, 2, 3, 24, 25, 17, 16}));
}

TEST_F(RefreshQueueTest, OneEntryPerFeedUntilItIsRemoved) {
    Add(7, FALSE);
    Add(7, TRUE);  // waiting: no second entry, and it does not move
    EXPECT_EQ(m_queue.GetCount(), 1);
    EXPECT_EQ(m_queue.GetID(), 7u);
    Add(7, FALSE);  // running: still one
    EXPECT_EQ(m_queue.GetCount(), 1);
    EXPECT_EQ(m_queue.GetID(), 0u);

    Finish(7);
    // A finished entry does not keep the feed out.
    Add(7, FALSE);
    EXPECT_TRUE(m_queue.DelID(7));  // the finished one goes first
    EXPECT_EQ(m_queue.GetCount(), 1);
    EXPECT_EQ(m_queue.GetID(), 7u);
    Finish(7);
    EXPECT_TRUE(m_queue.DelID(7));
    EXPECT_FALSE(m_queue.DelID(7));
    Add(7, FALSE);
    EXPECT_EQ(m_queue.GetCount(), 1);
    // Id 0 means "nothing waits" and is never queued.
    Add(0, FALSE);
    EXPECT_EQ(m_queue.GetCount(), 1);
}

TEST_F(RefreshQueueTest, CountsAndRunningStateFollowTheEntryThroughItsLife) {
    Add(5, FALSE);
    EXPECT_EQ(m_queue.GetCount(), 1);
    EXPECT_EQ(m_queue.GetStartCount(), 0);
    EXPECT_FALSE(m_queue.IsID(5));  // waiting

    ASSERT_EQ(m_queue.GetID(), 5u);
    EXPECT_EQ(m_queue.GetStartCount(), 1);
    EXPECT_TRUE(m_queue.IsID(5));

    // Either part alone leaves it running; DelID passes over it.
    m_queue.SetUser(5);
    EXPECT_FALSE(m_queue.DelID(5));
    EXPECT_TRUE(m_queue.IsID(5));
    m_queue.SetBlog(5);
    EXPECT_FALSE(m_queue.IsID(5));  // finished
    EXPECT_EQ(m_queue.GetCount(), 0);
    EXPECT_EQ(m_queue.GetStartCount(), 0);
    EXPECT_TRUE(m_queue.DelID(5));
    EXPECT_FALSE(m_queue.IsID(5));

    // Marks for a feed without entry change nothing.
    m_queue.SetBlog(99);
    m_queue.SetUser(99);
    EXPECT_FALSE(m_queue.DelID(99));
}

TEST_F(RefreshQueueTest, DelAllKeepsOnlyRunningEntries) {
    for (DWORD id = 1; id <= 5; ++id) Add(id, FALSE);
    Add(6, FALSE);
    ASSERT_EQ(m_queue.GetID(), 1u);
    ASSERT_EQ(m_queue.GetID(), 2u);
    ASSERT_EQ(m_queue.GetID(), 3u);
    Finish(3);  // finished, not running
    m_queue.DelAll();
    EXPECT_EQ(m_queue.GetCount(), 2);
    EXPECT_EQ(m_queue.GetStartCount(), 2);
    EXPECT_FALSE(m_queue.DelID(3));  // gone with the waiting ones
    EXPECT_EQ(m_queue.GetID(), 0u);
}

TEST_F(RefreshQueueTest, PumpAndUserInterfaceThreadsNeverTakeAnIdTwice) {
    constexpr DWORD kIds = 1500;
    std::atomic<bool> stop{false};
    std::vector<DWORD> taken;  // the pump's own until it is joined
    std::thread pump([&] {
        // Count, then take, as the timer job does.
        while (!stop) {
            DWORD id = 0;
            if (m_queue.GetStartCount() < 40) id = m_queue.GetID();
            if (id)
                taken.push_back(id);
            else
                std::this_thread::yield();
        }
    });
    // The other side queues, marks and removes, as the reply handlers do.
    auto finishRunning = [&](DWORD upTo) {
        for (DWORD id = 1; id <= upTo; ++id) {
            if (!m_queue.IsID(id)) continue;
            m_queue.SetBlog(id);
            m_queue.SetUser(id);
            EXPECT_TRUE(m_queue.DelID(id));
        }
    };
    for (DWORD id = 1; id <= kIds; ++id) {
        m_queue.AddID(id, id % 3 == 0);
        if (id % 25 == 0) finishRunning(id);
    }
    while (m_queue.GetCount() > 0) finishRunning(kIds);
    stop = true;
    pump.join();
    std::set<DWORD> unique(taken.begin(), taken.end());
    EXPECT_EQ(unique.size(), taken.size()) << "an id was taken twice";
    EXPECT_EQ(taken.size(), kIds);
}

TEST(NamedLock, KeepsItsHolderNameAndReleasesOnEveryPath) {
    std::recursive_mutex cs;
    {
        CNamedLock lock(&cs, "Job::Run");
        EXPECT_EQ(lock.GetName(), "Job::Run");
        lock.Lock();  // recursive for its owner
        lock.Unlock();
        std::thread other([&] { EXPECT_FALSE(cs.try_lock()); });
        other.join();
        lock.Lock();  // held twice when it goes out of scope
    }
    std::thread other([&] {
        ASSERT_TRUE(cs.try_lock());
        cs.unlock();
    });
    other.join();
    CNamedLock none(nullptr, nullptr);  // nothing to lock: harmless
    EXPECT_EQ(none.GetName(), "");
}

TEST_F(RefreshQueueTest, ClosingCountdownEndsWhenTheQueueEmptiesOrTheTicksRunOut) {
    CClosingCountdown idle(m_queue);
    idle.Start();
    EXPECT_TRUE(idle.IsFinished());  // nothing runs: no wait

    for (DWORD id : {41u, 42u, 43u}) Add(id, FALSE);
    for (int i = 0; i < 3; ++i) m_queue.GetID();
    CClosingCountdown cd(m_queue);
    cd.Start();
    EXPECT_EQ(cd.GetText(), "关闭中...");
    EXPECT_EQ(cd.GetRange(), 3);
    EXPECT_EQ(cd.GetPosition(), 3);
    EXPECT_FALSE(cd.Tick());
    EXPECT_EQ(cd.GetText(), "关闭中..9");
    Finish(41);
    m_queue.DelID(41);
    EXPECT_FALSE(cd.Tick());
    EXPECT_EQ(cd.GetPosition(), 2);
    Finish(42);
    Finish(43);
    EXPECT_TRUE(cd.Tick());
    EXPECT_EQ(cd.GetTicksLeft(), 7);

    Add(44, FALSE);
    m_queue.GetID();
    CClosingCountdown stuck(m_queue, 10);
    stuck.Start();
    int ticks = 0;
    while (!stuck.Tick()) ++ticks;
    EXPECT_EQ(ticks, 9);  // the tenth tick ends it
    EXPECT_EQ(stuck.GetText(), "关闭中..0");
    EXPECT_EQ(stuck.GetPosition(), 1);
}

}  // namespace
