// The program's main frame as a start makes it, for the tests that drive the
// whole frame: a program home of the test's own (its folder, the shipped
// database opened, fresh settings), the process pointed at it while the
// test runs (runtime folder, registry files, shared-memory name, so the
// frame's link never meets a reader the user runs, and the log that message
// boxes answer into; what the variables were is put back after), then the
// frame made with the home's settings, loaded from its resources and shown.
// The frame's refresh queue is kept past the frame, so a test that closes
// the frame still reads what the close left in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/files/installdir.h"
#include "feeds/idqueuehelper.h"
#include "frametesthome.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/mainframe.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace qvtest {

class CFrameTest : public testing::Test {
protected:
    // The program folder: the home, which holds no page templates (the
    // frame reports them missing into the log), or the one the build made
    // (QV_PROGRAM_DIR), for tests that show the frame's own pages.
    enum class EProgramFolder { kHome, kBuilt };

    // tag names the home's folder and the shared memory.
    explicit CFrameTest(std::string tag, EProgramFolder folder = EProgramFolder::kHome)
        : m_tag(std::move(tag)), m_folder(folder), m_home(m_tag) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenHome());
        ASSERT_NO_FATAL_FAILURE(StartFrame());
    }
    // The frame goes first, then the database and the folders it used.
    void TearDown() override {
        CloseFrame();
        CloseHome();
    }

    // What a suite adds to the home before the frame is made (rows, settings).
    virtual void PrepareHome() {}
    // What a suite does to the loaded frame before it is shown.
    virtual void PrepareFrame() {}

    void OpenHome() {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open());
        for (const auto& [name, value] : ProgramVariables(m_home.Dir(), "/" + m_tag + "-"))
            m_env.push_back(std::make_unique<testfiles::CScopedEnv>(name.c_str(), value));
        if (m_folder == EProgramFolder::kBuilt) {
            const char* built = std::getenv("QV_PROGRAM_DIR");
            ASSERT_TRUE(built && *built) << "QV_PROGRAM_DIR names the program folder of the build";
            SetInstallDir(built);
        }
        ASSERT_NO_FATAL_FAILURE(PrepareHome());
    }
    void CloseHome() {
        m_home.Close();
        m_env.clear();
    }

    // Makes, loads and shows the frame; returns when it is on the screen and
    // what it queued while starting has run.
    void StartFrame() {
        m_frame = new CMainFrame(TestStore(), m_home.SharedSettings(), m_home.SharedApp());
        m_gone = std::make_shared<bool>(false);
        m_frame->Bind(wxEVT_DESTROY, [gone = m_gone, frame = m_frame](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == frame) *gone = true;
            e.Skip();
        });
        m_queue = m_frame->SharedRefreshQueue();
        ASSERT_TRUE(m_frame->LoadFrame(IDR_MAINFRAME));
        ASSERT_NO_FATAL_FAILURE(PrepareFrame());
        m_frame->Show();
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsShownOnScreen(); }))
            << "the frame is on the screen";
        ASSERT_TRUE(RunFrameCalls()) << "the frame's start has run";
    }
    // Runs the loop until the calls the frame has queued so far have run.
    bool RunFrameCalls() {
        auto ran = std::make_shared<bool>(false);
        m_frame->CallAfter([ran] { *ran = true; });
        return RunEventLoopUntil([&] { return *ran; });
    }
    // Waits until the frame is destroyed (its deletion runs in the loop's
    // idle time, after the close).
    bool WaitFrameGone() {
        return !m_gone || RunEventLoopUntil([&] { return *m_gone; }, 10000);
    }
    // Closes the frame for good (the close box only hides it) unless the
    // test did (and set m_frame to null), and waits until it is gone.
    void CloseFrame() {
        if (m_frame && m_gone && !*m_gone) m_frame->Close(true);
        EXPECT_TRUE(WaitFrameGone()) << "the frame is destroyed";
        m_frame = nullptr;
    }

    const std::filesystem::path& Dir() const { return m_home.Dir(); }
    // The log the message boxes answer into.
    std::filesystem::path MessageLog() const { return m_home.Dir() / "messages.log"; }
    CIDQueue_Helper& Queue() { return *m_queue; }
    CProgramHome& Home() { return m_home; }

    CMainFrame* m_frame = nullptr;

private:
    std::string m_tag;
    EProgramFolder m_folder;
    CProgramHome m_home;
    std::vector<std::unique_ptr<testfiles::CScopedEnv>> m_env;
    std::shared_ptr<bool> m_gone;
    std::shared_ptr<CIDQueue_Helper> m_queue;
};

}  // namespace qvtest
