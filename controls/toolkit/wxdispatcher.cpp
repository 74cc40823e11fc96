#include "controls/toolkit/wxdispatcher.h"

#include <wx/app.h>
#include <wx/nonownedwnd.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <mutex>

#include "platform/debugchecks.h"
#include "platform/singleinstance.h"

CWxDispatcher& CWxDispatcher::Get() {
    // Never destroyed: closures queued late may still ask it at exit.
    static CWxDispatcher* d = [] {
        // wx runs its windows on the main thread: that is the program's
        // user-interface thread.
        if (wxThread::IsMain()) MarkUiThread();
        return new CWxDispatcher;
    }();
    return *d;
}

namespace {

// How long closures may run before the display's turn, and how long that
// turn lasts at least.
constexpr std::chrono::milliseconds kSlice{8};
constexpr std::chrono::milliseconds kDisplayTurn{2};

}  // namespace

class CWxDispatcher::CResumeTimer : public wxTimer {
public:
    explicit CResumeTimer(CWxDispatcher& owner) : m_owner(owner) {}
    void Notify() override {
        {
            std::lock_guard<std::mutex> lock(m_owner.m_queueMutex);
            m_owner.m_resumeArmed = false;
        }
        m_owner.RunSlice();
    }

private:
    CWxDispatcher& m_owner;
};

CWxDispatcher::CWxDispatcher() = default;
CWxDispatcher::~CWxDispatcher() = default;

bool CWxDispatcher::Dispatch(std::function<void()> fn) {
    // Held shared while queuing, so Stop cannot slip between the test and
    // the call.
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    if (m_stopped || !wxTheApp) return false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> queue(m_queueMutex);
        m_queue.push_back(std::move(fn));
        wake = !m_wakeQueued;
        m_wakeQueued = true;
    }
    if (wake) wxTheApp->CallAfter([this] { Wake(); });
    return true;
}

void CWxDispatcher::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_wakeQueued = false;
        // The display's turn: the timer runs the next slice.
        if (m_resumeArmed && std::chrono::steady_clock::now() < m_resumeAt) return;
    }
    RunSlice();
}

void CWxDispatcher::RunSlice() {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(m_queueMutex);
            if (m_queue.empty() || m_holds > 0) return;
            if (std::chrono::steady_clock::now() - start >= kSlice) {
                // The rest after the display's turn. A closure that runs a
                // modal loop runs slices of its own from that loop, so this
                // one may find the queue done when it returns.
                if (!m_resumeArmed) {
                    m_resumeArmed = true;
                    m_resumeAt = std::chrono::steady_clock::now() + kDisplayTurn;
                    if (!m_timer) m_timer = std::make_unique<CResumeTimer>(*this);
                    m_timer->StartOnce(static_cast<int>(kDisplayTurn.count()));
                }
                return;
            }
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
    }
}

bool CWxDispatcher::IsOwnerThread() const {
    return wxThread::IsMain();
}

void CWxDispatcher::Stop() {
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_stopped = true;
    }
    UnregisterTargetsOf(this);
    // What is queued runs no more (every closure finds its target gone); the
    // timer must not outlive the application.
    if (wxThread::IsMain()) m_timer.reset();
}

void CWxDispatcher::Hold() {
    QV_UI_THREAD_ONLY("CWxDispatcher::Hold");
    std::lock_guard<std::mutex> lock(m_queueMutex);
    ++m_holds;
}

void CWxDispatcher::Release() {
    QV_UI_THREAD_ONLY("CWxDispatcher::Release");
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        if (m_holds > 0 && --m_holds == 0 && !m_queue.empty() && !m_wakeQueued) {
            m_wakeQueued = true;
            wake = true;
        }
    }
    if (wake && wxTheApp) wxTheApp->CallAfter([this] { Wake(); });
}

bool CWxDispatcher::IsStopped() const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_stopped;
}

// ---------------------------------------------------------------------------

// The registered target: answers the raise request itself and hands every
// other message to the window's own handler.
class CWxMessageTarget::CProxy : public IMessageTarget {
public:
    explicit CProxy(CWxMessageTarget* owner) : m_owner(owner) {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg != 0 && msg == GetRaiseWindowMessage()) {
            RaiseTopLevelWindow(m_owner->m_window);
            return 1;
        }
        return m_owner->OnMessage(msg, wParam, lParam);
    }
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) override {
        return m_owner->OnTextMessage(msg, wParam, text);
    }

private:
    CWxMessageTarget* m_owner;
};

CWxMessageTarget::CWxMessageTarget() : m_proxy(std::make_unique<CProxy>(this)) {}

CWxMessageTarget::~CWxMessageTarget() {
    DetachMessageTarget();
}

HWND CWxMessageTarget::AttachMessageTarget(wxWindow* window) {
    if (m_hwnd) return m_hwnd;
    if (!window) return 0;
    QV_UI_THREAD_ONLY("AttachMessageTarget");
    m_hwnd = RegisterMessageTarget(m_proxy.get(), &CWxDispatcher::Get());
    if (!m_hwnd) return 0;
    m_window = window;
    m_window->Bind(wxEVT_DESTROY, &CWxMessageTarget::OnWindowDestroy, this);
    return m_hwnd;
}

void CWxMessageTarget::DetachMessageTarget() {
    if (m_window) m_window->Unbind(wxEVT_DESTROY, &CWxMessageTarget::OnWindowDestroy, this);
    m_window = nullptr;
    if (m_hwnd) UnregisterMessageTarget(m_hwnd);
    m_hwnd = 0;
}

void CWxMessageTarget::OnWindowDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    // The event also passes up from child windows.
    if (event.GetEventObject() != m_window) return;
    if (m_hwnd) UnregisterMessageTarget(m_hwnd);
    m_hwnd = 0;
    // The window takes its handlers with it; nothing to unbind later.
    m_window = nullptr;
}

void RaiseTopLevelWindow(wxWindow* window) {
    if (!window) return;
    auto* top = wxDynamicCast(wxGetTopLevelParent(window), wxTopLevelWindow);
    if (!top) return;
    if (top->IsIconized()) top->Iconize(false);
    if (!top->IsShown()) top->Show(true);
    top->Raise();
    wxTopLevelWindow* popup = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
        auto* t = wxDynamicCast(w, wxTopLevelWindow);
        if (t && t != top && t->GetParent() == top && t->IsShown()) popup = t;
    }
    if (popup) popup->Raise();
}
