// A request that waits "synchronously" in a real dialog: the transfer runs
// on a worker thread while the strip plays, the windows take no input and
// the wait cursor shows; the answer comes back to the caller.
#include "controls/toolkit/syncrequest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "controls/skin/skindialog.h"
#include "wxtestutil.h"

namespace {

// The strip as it plays, for a look at it (build/artifacts/).
void Screenshot(const std::string& name) {
    wxWindow* top = wxTheApp->GetTopWindow();
    for (wxWindow* w : wxTopLevelWindows) {
        if (w->IsShown()) top = w;
    }
    if (top) {
        EXPECT_TRUE(SaveScreenshot(top, name).IsOk());
    }
}

class SyncRequestTest : public testing::Test {
protected:
    void SetUp() override {
        m_dlg = new CSkinDialog(0, nullptr);
        m_dlg->OnInitDialog();
        m_dlg->Show();
        EXPECT_TRUE(WaitLaidOut(m_dlg));
        m_strip.Init(m_dlg);
        ASSERT_TRUE(m_strip.LoadGifResource(IDR_GIF_BUSY_STRIP));
        m_strip.SetPosition(1, 168);
    }
    void TearDown() override {
        m_strip.Unload();
        m_dlg->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(m_dlg); }));
    }
    CSkinDialog* m_dlg = nullptr;
    CGifAnimator m_strip;
};

}  // namespace

TEST_F(SyncRequestTest, StripPlaysWhileTheWorkerRuns) {
    std::atomic<bool> release{false};
    bool busy = false, disabled = false;
    int stepsSeen = 0;
    // Looks at the dialog from this thread while the request runs, and lets
    // the request end once the strip has moved on a few frames.
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        busy = wxIsBusy();
        disabled = !m_dlg->IsEnabled();
        stepsSeen = m_strip.GetStepCount();
        if (stepsSeen >= 4 && !release) {
            Screenshot("busystrip_playing");
            release = true;
        }
    });
    watch.Start(10);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id ranOn;
    const int answer = RunSyncRequest<int>(
        m_dlg, &m_strip,
        [&] {
            ranOn = std::this_thread::get_id();
            while (!release && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return release ? 42 : -2;
        },
        -1);
    watch.Stop();
    EXPECT_EQ(answer, 42);
    EXPECT_NE(ranOn, ui);
    EXPECT_GE(stepsSeen, 4);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(disabled);
    // Afterwards: the strip is stopped and gone, input and cursor are back.
    EXPECT_EQ(m_strip.GetState(), CGifAnimator::kStopped);
    EXPECT_FALSE(m_strip.GetStripWindow()->IsShown());
    EXPECT_TRUE(m_dlg->IsEnabled());
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(m_strip.GetStripWindow()->GetRect(), wxRect(1, 168, 300, 9));
    // A stopped strip starts again from its first frame.
    EXPECT_EQ(m_strip.Stop(), CGifAnimator::kStopped);
}

TEST_F(SyncRequestTest, FailuresComeBackAsTheFailureAnswer) {
    const int thrown = RunSyncRequest<int>(
        m_dlg, &m_strip, []() -> int { throw std::runtime_error("transfer broke"); }, -1);
    EXPECT_EQ(thrown, -1);
    EXPECT_TRUE(m_dlg->IsEnabled());
    // A strip that did not load is no obstacle.
    CGifAnimator none;
    none.Init(m_dlg);
    EXPECT_EQ(RunSyncRequest<int>(
                  m_dlg, &none, [] { return 7; }, -1),
              7);
    EXPECT_EQ(RunSyncRequest<int>(
                  m_dlg, nullptr, [] { return 8; }, -1),
              8);
    EXPECT_EQ(none.GetState(), CGifAnimator::kIdle);
}

TEST_F(SyncRequestTest, ClosuresPostedMeanwhileRunAndRequestsNest) {
    // Messages posted to this thread while it waits are served at once.
    std::atomic<bool> served{false};
    int inner = 0;
    const int outer = RunSyncRequest<int>(
        m_dlg, &m_strip,
        [&] {
            wxTheApp->CallAfter([&] {
                served = true;
                // Another waiting request from inside the wait.
                inner = RunSyncRequest<int>(
                    m_dlg, nullptr, [] { return 5; }, -1);
            });
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!served && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return served ? 1 : 0;
        },
        -1);
    EXPECT_EQ(outer, 1);
    // The inner request ran in the outer one's loop.
    EXPECT_TRUE(RunEventLoopUntil([&] { return inner == 5; }));
}
