#include "controls/toolkit/syncrequest.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

#include "controls/toolkit/wxdispatcher.h"

CBusyScope::CBusyScope(wxWindow* dialog, CGifAnimator* strip, bool waitCursor)
    : m_dialog(dialog), m_strip(strip) {
    if (waitCursor) m_cursor.emplace();
    m_disabler = std::make_unique<wxWindowDisabler>(true);
    if (m_strip && m_strip->IsLoaded()) m_strip->Start();
}

CBusyScope::~CBusyScope() {
    if (m_strip && m_strip->IsLoaded()) {
        m_strip->Stop();
        if (m_dialog) m_dialog->RefreshRect(m_strip->GetRect(), true);
    }
    m_disabler.reset();
    m_cursor.reset();
}

namespace {

// Waits in a loop of its own until the flag is up. A poll of the flag ends
// the loop also when the worker's wake-up was served by a deeper loop (a
// message box some timer opened meanwhile).
void WaitInLocalLoop(const std::shared_ptr<std::atomic<bool>>& done,
                     const std::shared_ptr<wxGUIEventLoop*>& current) {
    wxGUIEventLoop loop;
    *current = &loop;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (done->load() && wxEventLoopBase::GetActive() == &loop) loop.Exit();
    });
    poll.Start(20);
    if (!done->load()) loop.Run();
    poll.Stop();
    *current = nullptr;
}

}  // namespace

BOOL RunOnWorker(const std::function<void()>& work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto current = std::make_shared<wxGUIEventLoop*>(nullptr);
    std::thread worker;
    try {
        worker = std::thread([&work, done, current] {
            work();
            done->store(true);
            // Wake the waiting loop at once instead of at its next poll.
            if (wxTheApp)
                wxTheApp->CallAfter([done, current] {
                    wxGUIEventLoop* loop = *current;
                    if (loop && wxEventLoopBase::GetActive() == loop) loop->Exit();
                });
        });
    } catch (...) {
        ReportDroppedException("the start of a dialog's server transfer");
        return FALSE;
    }
    WaitInLocalLoop(done, current);
    worker.join();
    return TRUE;
}

BOOL CImportPump::Run(const std::function<BOOL()>& read,
                      const std::function<BOOL(const CSliceProgress&)>& store) const {
    BOOL readOk = FALSE;
    const auto guarded = [](const char* what, const std::function<BOOL()>& part) {
        try {
            return part();
        } catch (...) {
            ReportDroppedException(what);
            return FALSE;
        }
    };
    if (!RunOnWorker([&] { readOk = guarded("an import's reading", read); }) || !readOk)
        return FALSE;
    CWxDispatcher& dispatcher = CWxDispatcher::Get();
    dispatcher.Hold();
    // The turns between the slices go to the running loop, or to one of
    // their own when none runs (a step called outside any loop).
    std::unique_ptr<wxGUIEventLoop> own;
    std::unique_ptr<wxEventLoopActivator> activator;
    if (!wxEventLoopBase::GetActive()) {
        own = std::make_unique<wxGUIEventLoop>();
        activator = std::make_unique<wxEventLoopActivator>(own.get());
    }
    const BOOL stored = guarded("an import's store", [&] {
        return store([&](size_t done, size_t total) {
            if (show) show(done, total);
            // Paint, size and timers; input is off, and the messages wait.
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_TIMER);
        });
    });
    activator.reset();
    own.reset();
    dispatcher.Release();
    return stored;
}
