#include "controls/toolkit/wxdispatcher.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/singleinstance.h"
#include "testwait.h"
#include "wxtestutil.h"

using namespace std::chrono_literals;

namespace {

// A frame that takes messages through the mixin.
class CTestFrame : public wxFrame, public CWxMessageTarget {
public:
    CTestFrame() : wxFrame(nullptr, wxID_ANY, "test") { AttachMessageTarget(this); }
    std::function<LRESULT(UINT, WPARAM, LPARAM)> handler;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return handler ? handler(msg, wParam, lParam) : 0;
    }
};

// Calls a function once, from the event loop, after a delay.
class COneShot : public wxTimer {
public:
    explicit COneShot(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void Notify() override { m_fn(); }

private:
    std::function<void()> m_fn;
};

}  // namespace

TEST(WxDispatcher, SendFromAWorkerIsServedInsideAModalDialog) {
    auto* frame = new CTestFrame;
    frame->Show();
    HWND hwnd = frame->GetSafeHwnd();
    ASSERT_NE(hwnd, 0u);
    auto* dialog = new wxDialog(frame, wxID_ANY, "modal");

    std::atomic<bool> inModal{false};
    bool servedInModal = false, servedOnMain = false;
    frame->handler = [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        servedInModal = dialog->IsModal();
        servedOnMain = wxThread::IsMain();
        if (msg == 2) {
            dialog->EndModal(7);
            return 9;
        }
        return 42;
    };
    // Marks the moment the modal loop runs; a second timer ends a stuck test.
    COneShot mark([&] { inModal = dialog->IsModal(); });
    COneShot guard([&] { dialog->EndModal(-1); });
    mark.StartOnce(20);
    guard.StartOnce(10000);

    auto worker = std::async(std::launch::async, [&] {
        while (!inModal) std::this_thread::sleep_for(2ms);
        LRESULT first = SendMessage(hwnd, 1, 0, 0);
        LRESULT second = SendMessage(hwnd, 2, 0, 0);
        return std::make_pair(first, second);
    });
    EXPECT_EQ(dialog->ShowModal(), 7);
    guard.Stop();
    ASSERT_EQ(worker.wait_for(5s), std::future_status::ready);
    auto [first, second] = worker.get();
    EXPECT_EQ(first, 42);
    EXPECT_EQ(second, 9);
    EXPECT_TRUE(servedInModal);
    EXPECT_TRUE(servedOnMain);
    dialog->Destroy();
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame) && !TopLevelStands(dialog); }));
}

TEST(WxDispatcher, PostsFromAWorkerArriveInOrder) {
    auto* frame = new CTestFrame;
    std::vector<WPARAM> got;
    frame->handler = [&](UINT msg, WPARAM w, LPARAM) -> LRESULT {
        if (msg == WM_USER) got.push_back(w);
        return 0;
    };
    HWND hwnd = frame->GetSafeHwnd();
    std::thread worker([hwnd] {
        for (WPARAM i = 0; i < 300; ++i) PostMessage(hwnd, WM_USER, i, 0);
    });
    worker.join();
    ASSERT_TRUE(RunEventLoopUntil([&] { return got.size() >= 300; }));
    for (WPARAM i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], i);
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
}

TEST(WxDispatcher, DestroyingTheWindowReleasesSendersWithZero) {
    auto* frame = new CTestFrame;
    frame->handler = [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; };
    HWND hwnd = frame->GetSafeHwnd();
    EXPECT_TRUE(IsWindow(hwnd));
    // The user-interface thread does not pump now, so this send waits...
    auto waiting = std::async(std::launch::async, [hwnd] { return SendMessage(hwnd, 1, 0, 0); });
    ASSERT_TRUE(qvtest::WaitUntil([hwnd] { return GetBlockedSenderCount(hwnd) == 1; }));
    delete frame;  // ...until the window goes away
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    auto later = std::async(std::launch::async, [hwnd] { return SendMessage(hwnd, 1, 0, 0); });
    ASSERT_EQ(later.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(later.get(), 0);
    EXPECT_FALSE(PostMessage(hwnd, 1, 0, 0));
    EXPECT_TRUE(RunQueuedCalls());  // the queued closure finds no target and does nothing

    // Destroy(), which top-level windows carry out later, withdraws the handle too.
    auto* other = new CTestFrame;
    HWND h2 = other->GetSafeHwnd();
    other->Destroy();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !IsWindow(h2); }));
}

TEST(WxDispatcher, RaiseRequestShowsAHiddenFrameAndItsPopup) {
    auto* frame = new CTestFrame;
    frame->handler = [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    auto* popup = new wxDialog(frame, wxID_ANY, "popup");
    popup->Show();
    frame->Hide();  // minimised to the notification area
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_FALSE(frame->IsShown());
    EXPECT_EQ(SendMessage(frame->GetSafeHwnd(), GetRaiseWindowMessage(), 0, 0), 1);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(popup->IsShown());
    popup->Destroy();
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame) && !TopLevelStands(popup); }));
}

TEST(WxDispatcher, AStoppedDispatcherRefusesWorkAndWithdrawsItsTargets) {
    CWxDispatcher own;
    CMessageWindow wnd(&own, [](UINT, WPARAM, LPARAM) -> LRESULT { return 3; });
    ASSERT_TRUE(IsWindow(wnd.GetHwnd()));
    EXPECT_TRUE(own.IsOwnerThread());
    std::atomic<bool> ran{false};
    EXPECT_TRUE(own.Dispatch([&] { ran = true; }));
    ASSERT_TRUE(RunEventLoopUntil([&] { return ran.load(); }));
    own.Stop();
    EXPECT_TRUE(own.IsStopped());
    EXPECT_FALSE(own.Dispatch([] {}));
    EXPECT_FALSE(IsWindow(wnd.GetHwnd()));
    EXPECT_EQ(SendMessage(wnd.GetHwnd(), 1, 0, 0), 0);
    // The process-wide instance is untouched.
    EXPECT_FALSE(CWxDispatcher::Get().IsStopped());
}

// While other threads keep sending, the event loop still gets its turns:
// its timers fire (and its windows would paint) between the slices of
// messages, and every message is still served, in order for each sender.
TEST(WxDispatcher, BusySendersLeaveTheEventLoopItsTurns) {
    CMessageWindow target(&CWxDispatcher::Get(), [](UINT, WPARAM, LPARAM) -> LRESULT {
        const auto until = std::chrono::steady_clock::now() + 1ms;
        while (std::chrono::steady_clock::now() < until) {
        }
        return 1;
    });
    std::atomic<bool> streaming{true};
    std::atomic<int> ticks{0};
    COneShot counter([&] {
        if (streaming) ++ticks;
    });
    counter.Start(20);
    constexpr int kSenders = 10, kEach = 150;
    std::atomic<int> served{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) served += SendMessage(target.GetHwnd(), 1, 0, 0);
        });
    // The senders keep the thread busy for well over a second.
    ASSERT_TRUE(RunEventLoopUntil([&] { return served == kSenders * kEach; }, 60000));
    streaming = false;
    for (auto& t : senders) t.join();
    counter.Stop();
    // The stream lasts at least 1.5 s of handler time: a loop starved until
    // the senders end sees no tick of its 20 ms timer in it. A loaded
    // machine may give the loop fewer turns than its timer asks for, so a
    // few ticks are proof enough of the turns.
    EXPECT_GE(ticks.load(), 3);
}
