// Window messages on wxWidgets: the dispatcher that runs closures on the
// user-interface thread, and the mixin through which a wx window becomes a
// message target with a handle.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/messages.h"

class wxWindow;
class wxWindowDestroyEvent;

// Runs closures on the user-interface thread in the order they came, woken
// with wxTheApp->CallAfter, which every running event loop, nested modal
// loops included, serves. wx runs every event queued that way before it
// turns to the display again, so while other threads keep sending the
// windows would never paint or take input: closures run in slices of a few
// milliseconds, and after a slice the rest waits for a timer, which lets the
// event loop serve the display first.
class CWxDispatcher : public IDispatcher {
public:
    // The process-wide instance every wx window registers with.
    static CWxDispatcher& Get();
    CWxDispatcher();
    ~CWxDispatcher() override;

    bool Dispatch(std::function<void()> fn) override;
    bool IsOwnerThread() const override;
    // At exit, before the application object goes: Dispatch refuses from
    // now on and every target served here is withdrawn (its blocked senders
    // get 0).
    void Stop();
    bool IsStopped() const;
    // While a hold lasts (user-interface thread, they nest), queued
    // closures wait; they run in order once the last hold ends. For a step
    // that keeps a database transaction open while the windows paint: no
    // message handler may join it.
    void Hold();
    void Release();

private:
    class CResumeTimer;

    // Woken by CallAfter: runs a slice unless the display's turn is on.
    void Wake();
    // Runs closures until none is left or the slice is spent.
    void RunSlice();

    mutable std::shared_mutex m_mutex;  // m_stopped
    bool m_stopped = false;
    std::mutex m_queueMutex;  // the members below
    std::deque<std::function<void()>> m_queue;
    bool m_wakeQueued = false;
    // After a full slice, until this time the display has its turn and the
    // timer brings the next slice.
    std::chrono::steady_clock::time_point m_resumeAt;
    bool m_resumeArmed = false;
    int m_holds = 0;
    std::unique_ptr<CResumeTimer> m_timer;  // user-interface thread only
};

// Derive a window class from this as well, implement OnMessage (and
// OnTextMessage for messages with a text), and call
// AttachMessageTarget once the window exists. The handle is withdrawn when
// the window is destroyed or this object goes, whichever comes first. The
// registered raise message (singleinstance.h) is answered here: the window's
// frame is restored, shown and raised with its last active popup.
class CWxMessageTarget : public IMessageTarget {
public:
    CWxMessageTarget();
    ~CWxMessageTarget() override;
    CWxMessageTarget(const CWxMessageTarget&) = delete;
    CWxMessageTarget& operator=(const CWxMessageTarget&) = delete;

    // Registers the window; returns its handle (the same one when called
    // again), 0 after shutdown.
    HWND AttachMessageTarget(wxWindow* window);
    void DetachMessageTarget();
    HWND GetSafeHwnd() const { return m_hwnd; }
    wxWindow* GetTargetWindow() const { return m_window; }

private:
    class CProxy;
    void OnWindowDestroy(wxWindowDestroyEvent& event);

    std::unique_ptr<CProxy> m_proxy;
    wxWindow* m_window = nullptr;
    HWND m_hwnd = 0;
};

// Restores, shows and raises the window's top-level frame and then its last
// shown popup (a dialog owned by it).
void RaiseTopLevelWindow(wxWindow* window);
