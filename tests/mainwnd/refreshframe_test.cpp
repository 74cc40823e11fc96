// The main frame's side of the refresh road in this process: it becomes the
// window the feed engine answers to, handles the refresh messages of other
// threads, and the closing countdown keeps serving them in its modal loop.
#include "feeds/refreshframe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/boxes/closingdialog.h"
#include "mainwnd/frame/mainframe.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

class RefreshFrameTest : public qvtest::CFrameTest {
protected:
    RefreshFrameTest() : CFrameTest("qv-refresh-frame") {}
    std::string StatusText() const {
        return m_frame->GetStatusBar()->GetStatusText(0).utf8_string();
    }
};

TEST_F(RefreshFrameTest, TheFrameIsTheFeedEnginesWindowAndAnswersItsMessages) {
    const HWND hwnd = m_frame->GetSafeHwnd();
    EXPECT_EQ(GetAppMainWindow(), hwnd);

    // A request thread's answers, from another thread: a failure, then a
    // reply whose text travels with the message.
    std::atomic<LRESULT> failed{0}, done{0};
    std::thread worker([&] {
        failed = SendTextMessage(hwnd, WM_ASYNC_REQUEST_FAILED, 0, "HTTP 503");
        done = SendTextMessage(hwnd, WM_ASYNC_REQUEST_DONE, 0, "not a document");
    });
    const bool answered = RunEventLoopUntil([&] { return done != 0; }, 10000);
    // A frame that never answers is closed, which ends the waiting sends.
    if (!answered) m_frame->Close(true);
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(failed.load(), 1);
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(StatusText(), "警告：KX服务器获取系统通知消息失败!");

    m_frame->Close(true);
    m_frame = nullptr;
    ASSERT_TRUE(WaitFrameGone());
    EXPECT_EQ(GetAppMainWindow(), 0u);
}

TEST_F(RefreshFrameTest, TheCountdownServesTheLastAnswersAndEndsWithThem) {
    CClosingCountdownDialog idle(nullptr, *m_frame->GetRefreshQueue(), 50);
    EXPECT_EQ(idle.ShowModal(), wxID_OK);  // nothing runs: no wait

    constexpr DWORD kFeed = 4711;
    m_frame->GetRefreshQueue()->AddID(kFeed, FALSE);
    ASSERT_EQ(m_frame->GetRefreshQueue()->GetID(), kFeed);
    const HWND hwnd = m_frame->GetSafeHwnd();
    std::atomic<LRESULT> owner{0}, feed{0};
    std::atomic<bool> modal{false};
    std::thread worker([&] {
        // The refresh's two answers arrive while the countdown is modal.
        if (!qvtest::WaitUntil([&] { return modal.load(); }, 10000)) return;
        owner = SendTextMessage(hwnd, WM_ASYNC_REQUEST_FAILED, kFeed, "HTTP 500");
        feed = SendTextMessage(hwnd, WM_ASYNC_REQUEST_FAILED, kFeed | REQUEST_FEED_BIT, "HTTP 404");
    });
    // Ticks of half a second: the answers have five seconds to come.
    auto* dialog = new CClosingCountdownDialog(nullptr, *m_frame->GetRefreshQueue(), 500);
    // Run by the dialog's own loop: the countdown is on the screen and modal.
    wxTheApp->CallAfter([&] { modal = dialog->IsModal(); });
    EXPECT_EQ(dialog->GetCountdown().GetRange(), 1);
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    const int ticksLeft = dialog->GetCountdown().GetTicksLeft();
    dialog->Destroy();
    worker.join();
    EXPECT_EQ(owner.load(), 1);
    EXPECT_EQ(feed.load(), 1);
    EXPECT_EQ(m_frame->GetRefreshQueue()->GetCount(), 0);
    EXPECT_GT(ticksLeft, 0);  // ended by the answers, not by the clock
}

TEST_F(RefreshFrameTest, TheCountdownGivesUpAfterItsTicks) {
    constexpr DWORD kFeed = 4712;
    m_frame->GetRefreshQueue()->AddID(kFeed, FALSE);
    ASSERT_EQ(m_frame->GetRefreshQueue()->GetID(), kFeed);
    auto* dialog = new CClosingCountdownDialog(nullptr, *m_frame->GetRefreshQueue(), 20);
    EXPECT_EQ(dialog->ShowModal(), wxID_OK);
    EXPECT_EQ(dialog->GetCountdown().GetTicksLeft(), 0);
    EXPECT_EQ(dialog->GetCountdown().GetText(), "关闭中..0");
    dialog->Destroy();
    EXPECT_EQ(m_frame->GetRefreshQueue()->GetCount(), 1);
    m_frame->GetRefreshQueue()->SetBlog(kFeed);
    m_frame->GetRefreshQueue()->SetUser(kFeed);
    EXPECT_TRUE(m_frame->GetRefreshQueue()->DelID(kFeed));
}

}  // namespace
