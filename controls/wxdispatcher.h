// Window messages on wxWidgets: the dispatcher that runs closures on the
// user-interface thread, and the mixin through which a wx window becomes a
// message target with a handle.
#pragma once

#include <memory>
#include <shared_mutex>

#include "platform/messages.h"

class wxWindow;
class wxWindowDestroyEvent;

// Queues closures with wxTheApp->CallAfter, which every running event loop,
// nested modal loops included, serves.
class CWxDispatcher : public IDispatcher {
public:
    // The process-wide instance every wx window registers with.
    static CWxDispatcher& Get();

    bool Dispatch(std::function<void()> fn) override;
    bool IsOwnerThread() const override;
    // At exit, before the application object goes: Dispatch refuses from
    // now on and every target served here is withdrawn (its blocked senders
    // get 0).
    void Stop();
    bool IsStopped() const;

private:
    mutable std::shared_mutex m_mutex;
    bool m_stopped = false;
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
