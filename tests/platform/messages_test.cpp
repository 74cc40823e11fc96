/*
 * Tests the message layer that carries calls between threads. A window belongs to a loop, and its
 * handler runs on that loop's thread: a send from there calls the handler directly, a send from
 * another thread is queued and blocks until it is answered, and a post is queued without waiting.
 * Unregistering the target or shutting down releases a blocked sender with 0. The tests of a
 * release first keep the owner thread busy and wait until the sender really blocks, so that the
 * order under test is the one that happens.
 */
#include "platform/messages.h"
#include "testwait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A loop on a thread of its own, standing for the user-interface thread.
class OwnerThread {
public:
    // Returns once the loop exists, so Loop() can be used right away. The loop is made, run and
    // destroyed on the new thread.
    OwnerThread() {
        std::promise<void> ready;
        m_thread = std::thread([&] {
            m_loop = std::make_unique<CMessageLoop>();
            ready.set_value();
            m_loop->Run();
            m_loop.reset();
        });
        ready.get_future().wait();
    }
    ~OwnerThread() {
        // Run has to return before the join, or the join would wait forever.
        m_loop->Quit();
        m_thread.join();
    }
    CMessageLoop* Loop() { return m_loop.get(); }
    // Runs fn on the owner thread and waits for it.
    void Run(std::function<void()> fn) {
        // The lambda may hold the promise and fn by reference because this call does not return
        // before the owner thread has run it. While that thread is busy, the caller waits too.
        std::promise<void> done;
        m_loop->Dispatch([&] {
            fn();
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    std::unique_ptr<CMessageLoop> m_loop;
    std::thread m_thread;
};

// Waits until a sender blocks in SendMessage to the target.
bool SenderBlocks(HWND hwnd) {
    return qvtest::WaitUntil([hwnd] { return GetBlockedSenderCount(hwnd) == 1; });
}

}  // namespace

TEST(Messages, SendFromWorkerBlocksUntilHandledAndReturnsResult) {
    CMessageLoop loop;
    std::atomic<bool> handled{false};
    std::thread::id handlerThread;
    CMessageWindow wnd(&loop, [&](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // The delay exposes a send that returns too early: sawHandled would then be false.
        std::this_thread::sleep_for(50ms);
        handlerThread = std::this_thread::get_id();
        handled = true;
        return static_cast<LRESULT>(msg + w + l);
    });
    std::atomic<LRESULT> result{-1};
    std::atomic<bool> sawHandled{false};
    std::thread worker([&] {
        result = SendMessage(wnd.GetHwnd(), 100, 20, 3);
        sawHandled = handled.load();
        // Nothing else ends the Run below.
        loop.Quit();
    });
    loop.Run();
    worker.join();
    EXPECT_EQ(result, 123);
    EXPECT_TRUE(sawHandled);
    EXPECT_EQ(handlerThread, std::this_thread::get_id());
}

TEST(Messages, SendOnOwnerThreadCallsDirectly) {
    // This loop is not run, so a send that was queued instead of called directly would wait for an
    // answer that cannot come.
    CMessageLoop loop;
    CMessageWindow wnd(&loop, [](UINT, WPARAM w, LPARAM) -> LRESULT { return w * 2; });
    EXPECT_EQ(SendMessage(wnd.GetHwnd(), 1, 21, 0), 42);
}

// The text belongs to the queued call: a handler still reads it after its
// sender was released (here by the target withdrawing itself) and the
// sender's own copy is gone.
TEST(Messages, ATextMessageKeepsItsTextWhenTheSenderIsReleasedEarly) {
    CMessageLoop loop;
    std::atomic<bool> senderBack{false};
    std::string seen;
    // The handler needs the handle of its own window, which is known only after the constructor
    // has returned, hence a variable captured by reference.
    HWND self = 0;
    CMessageWindow wnd(
        &loop, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; },
        [&](UINT msg, WPARAM w, const std::string& text) -> LRESULT {
            EXPECT_EQ(msg, 7u);
            EXPECT_EQ(w, 9u);
            // The sender is released with 0 here while this handler is still running, so the 1 it
            // returns later does not reach the sender.
            UnregisterMessageTarget(self);
            while (!senderBack) std::this_thread::sleep_for(1ms);
            seen = text;
            return 1;
        });
    self = wnd.GetHwnd();
    std::atomic<LRESULT> result{-1};
    std::thread worker([&] {
        {
            // The inner block destroys this text before senderBack is set, so what the handler
            // reads afterwards has to be another copy.
            std::string reply(4096, 'r');
            result = SendTextMessage(self, 7, 9, reply);
        }
        senderBack = true;
    });
    ASSERT_TRUE(loop.RunUntil([&] { return !seen.empty(); }, 5000));
    worker.join();
    EXPECT_EQ(result, 0);  // released, not answered
    EXPECT_EQ(seen, std::string(4096, 'r'));
    // On the owner thread the call is direct; a plain target answers 0.
    CMessageWindow plain(&loop, [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    EXPECT_EQ(SendTextMessage(plain.GetHwnd(), 1, 0, "x"), 0);
}

TEST(Messages, DestroyedTargetAnswersZeroAndDropsPosts) {
    CMessageLoop loop;
    int calls = 0;
    HWND h;
    {
        CMessageWindow wnd(&loop, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++calls; });
        h = wnd.GetHwnd();
        EXPECT_TRUE(IsWindow(h));
        EXPECT_TRUE(PostMessage(h, 1, 0, 0));  // queued, then the window goes
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, 1, 0, 0));
    LRESULT r = -1;
    // From another thread a send to a live window would be queued. A handle whose window is gone
    // has to answer at once, or the join would hang.
    std::thread([&] { r = SendMessage(h, 1, 0, 0); }).join();
    EXPECT_EQ(r, 0);
    // The post made while the window lived was accepted; it has to be dropped now without reaching
    // the handler.
    loop.RunPending();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(IsWindow(0));
}

TEST(Messages, HandlesAreNotReused) {
    CMessageLoop loop;
    std::vector<HWND> seen;
    for (int i = 0; i < 50; ++i) {
        // Each window is gone before the next one is made, so a handle given out again would be
        // stored twice. Sorting then puts equal handles side by side, where unique finds them.
        CMessageWindow w(&loop, nullptr);
        seen.push_back(w.GetHwnd());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(Messages, SenderReleasedWhenTargetGoesAwayWhileWaiting) {
    OwnerThread owner;
    std::unique_ptr<CMessageWindow> wnd;
    std::promise<void> inHandler, releaseHandler;
    auto releaseFuture = releaseHandler.get_future().share();
    owner.Run([&] {
        wnd = std::make_unique<CMessageWindow>(owner.Loop(),
                                               [&](UINT, WPARAM, LPARAM) -> LRESULT { return 7; });
    });
    HWND h = wnd->GetHwnd();
    // Keep the owner busy so that the send stays queued.
    owner.Loop()->Dispatch([&] {
        inHandler.set_value();
        releaseFuture.wait();
    });
    inHandler.get_future().wait();
    auto send = std::async(std::launch::async, [&] { return SendMessage(h, 1, 0, 0); });
    // Without this wait the target could be gone before the send starts, and the 0 would come from
    // the dead handle rather than from a release.
    ASSERT_TRUE(SenderBlocks(h));
    // The window is destroyed from elsewhere; the waiting sender gets 0.
    UnregisterMessageTarget(h);
    ASSERT_EQ(send.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(send.get(), 0);
    // The owner thread is still held in the call above. Without freeing it first, the Run below
    // would wait forever.
    releaseHandler.set_value();
    owner.Run([&] { wnd.reset(); });
}

TEST(Messages, PostsArriveInOrder) {
    CMessageLoop loop;
    std::vector<WPARAM> got;
    CMessageWindow wnd(&loop, [&](UINT, WPARAM w, LPARAM) -> LRESULT {
        got.push_back(w);
        return 0;
    });
    std::thread worker([&] {
        for (WPARAM i = 0; i < 500; ++i) PostMessage(wnd.GetHwnd(), 1, i, 0);
    });
    // After the join all 500 posts are queued, so a single RunPending has to deliver them.
    worker.join();
    loop.RunPending();
    ASSERT_EQ(got.size(), 500u);
    for (WPARAM i = 0; i < 500; ++i) EXPECT_EQ(got[i], i);
}

TEST(Messages, RegisteredMessageIdsAreStablePerName) {
    UINT a = RegisterWindowMessage("QuorvelSharedMsg");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessage("QuorvelSharedMsg"), a);
    // Names compare without regard to case, while an empty name gets no id but 0.
    EXPECT_EQ(RegisterWindowMessage("quorvelsharedmsg"), a);
    EXPECT_NE(RegisterWindowMessage("OtherMsg"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(Messages, WindowPropertiesByName) {
    CMessageLoop loop;
    CMessageWindow wnd(&loop, nullptr);
    EXPECT_EQ(FindWindowWithProp("Quorvel"), 0u);
    EXPECT_TRUE(SetProp(wnd.GetHwnd(), "Quorvel", 1));
    EXPECT_EQ(GetProp(wnd.GetHwnd(), "Quorvel"), 1);
    EXPECT_EQ(FindWindowWithProp("Quorvel"), wnd.GetHwnd());
    EXPECT_EQ(RemoveProp(wnd.GetHwnd(), "Quorvel"), 1);
    EXPECT_EQ(GetProp(wnd.GetHwnd(), "Quorvel"), 0);
    EXPECT_FALSE(SetProp(0, "Quorvel", 1));
}

TEST(Messages, NestedLoopServesSendsFromWorkers) {
    CMessageLoop loop;
    CMessageWindow wnd(&loop, [](UINT, WPARAM w, LPARAM) -> LRESULT { return w + 1; });
    CMessageWindow outer(&loop, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        // A handler that waits in a loop of its own, as a modal dialog does.
        std::atomic<LRESULT> inner{0};
        // This send needs the thread that is busy in the outer handler, so only the nested loop
        // can answer it: 41 + 1 is 42, which the outer handler passes on.
        std::thread worker([&] { inner = SendMessage(wnd.GetHwnd(), 1, 41, 0); });
        bool ok = loop.RunUntil([&] { return inner.load() != 0; }, 2000);
        worker.join();
        return ok ? inner.load() : -1;
    });
    EXPECT_EQ(SendMessage(outer.GetHwnd(), 1, 0, 0), 42);
}

// Shutdown is for good, so the scenario runs in a child process of its own
// and the other tests of this program keep a working message layer.
static int ShutdownReleasesBlockedSender() {
    // Returns 0 on success and a separate exit code for each step that fails: 4 when the sender
    // did not block, 1 when it was not released, 2 when it got something other than 0, 3 when a
    // later send was still answered.
    OwnerThread owner;
    std::unique_ptr<CMessageWindow> wnd;
    std::promise<void> busy, release;
    auto rel = release.get_future().share();
    owner.Run([&] {
        wnd = std::make_unique<CMessageWindow>(owner.Loop(),
                                               [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    });
    owner.Loop()->Dispatch([&] {
        busy.set_value();
        rel.wait();
    });
    busy.get_future().wait();
    auto send = std::async(std::launch::async, [&] { return SendMessage(wnd->GetHwnd(), 1, 0, 0); });
    if (!SenderBlocks(wnd->GetHwnd())) return 4;
    ShutdownMessaging();
    if (send.wait_for(2s) != std::future_status::ready) return 1;
    if (send.get() != 0) return 2;
    if (SendMessage(wnd->GetHwnd(), 1, 0, 0) != 0) return 3;  // refused from now on
    release.set_value();
    // Calls dispatched to the loop still run after the shutdown, so the window can be destroyed on
    // its own thread.
    owner.Run([&] { wnd.reset(); });
    return 0;
}

TEST(MessagesShutdown, BlockedSenderReleasedAtShutdown) {
    // This style starts the program anew for the child, so threads and message state of earlier
    // tests do not come along.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ShutdownReleasesBlockedSender()), ::testing::ExitedWithCode(0), "");
}
