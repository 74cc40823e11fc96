// Window handles and messages between threads.
//
// Every object that takes messages (a wx window or a headless target) registers
// and gets a handle; the handle is withdrawn when it goes away and is never
// reused within a run. Messages are delivered on the target's owner thread by
// that thread's dispatcher: wxWidgets' event loop in the programs, a
// CMessageLoop in tests and helper threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "wintypes.h"

// Runs closures on one owner thread.
class IDispatcher {
public:
    virtual ~IDispatcher() = default;
    // Queues a closure for the owner thread; returns false once the
    // dispatcher no longer runs anything.
    virtual bool Dispatch(std::function<void()> fn) = 0;
    // True on the owner thread.
    virtual bool IsOwnerThread() const = 0;
};

// Something that handles messages.
class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // A message that carries a text (SendTextMessage). The text belongs to
    // the call that delivers it and lives until the handler returns. Targets
    // that take no texts answer 0.
    virtual LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) { return 0; }
};

// A target made of functions, for small listeners.
class CFunctionTarget : public IMessageTarget {
public:
    using Handler = std::function<LRESULT(UINT, WPARAM, LPARAM)>;
    using TextHandler = std::function<LRESULT(UINT, WPARAM, const std::string&)>;
    explicit CFunctionTarget(Handler h, TextHandler t = {})
        : m_handler(std::move(h)), m_textHandler(std::move(t)) {}
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        return m_handler ? m_handler(msg, wParam, lParam) : 0;
    }
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) override {
        return m_textHandler ? m_textHandler(msg, wParam, text) : 0;
    }

private:
    Handler m_handler;
    TextHandler m_textHandler;
};

// Registers a target served by the given dispatcher; the dispatcher must
// outlive the registration. Returns the new handle, 0 after shutdown.
HWND RegisterMessageTarget(IMessageTarget* target, IDispatcher* dispatcher);
// Withdraws a handle: later posts are dropped, pending and blocked sends to it
// complete with 0, and a handler running on another thread is waited for.
void UnregisterMessageTarget(HWND hwnd);

BOOL IsWindow(HWND hwnd);
// Queues the message for the target's owner thread and returns at once;
// FALSE when the target is gone.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// On the owner thread calls the handler directly; from any other thread
// queues the call and blocks until it has run. Returns 0 at once when the
// target is gone, goes away while waiting, or the layer shuts down.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// How many threads are blocked in SendMessage to this target now (their call
// is queued and has not completed). Tests use it to know that a sender waits.
int GetBlockedSenderCount(HWND hwnd);
// SendMessage for a message that carries a text, handled by the target's
// OnTextMessage. The text moves into the queued call, so the handler reads
// it safely even when the sender stops waiting (its target withdrawn, the
// layer shut down) while the handler still runs.
LRESULT SendTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::string text);
// PostMessage for a message that carries a text, handled by the target's
// OnTextMessage; the text moves into the queued call.
BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::string text);
// As above, with something the message keeps: it is released once the
// handler has run, or at once when the target is gone or goes before that,
// or the layer shuts down, so its owner learns when the message is done
// with.
BOOL PostTextMessage(HWND hwnd, UINT msg, WPARAM wParam, std::string text,
                     std::shared_ptr<void> keep);

// The same id for the same name within the process, in 0xC000..0xFFFF;
// 0 for an empty name or when the range is used up.
UINT RegisterWindowMessage(const std::string& name);

// Named properties of a window (the running-instance mark and the like).
BOOL SetProp(HWND hwnd, const std::string& name, std::intptr_t value);
std::intptr_t GetProp(HWND hwnd, const std::string& name);
std::intptr_t RemoveProp(HWND hwnd, const std::string& name);
// The first live window carrying the named property, 0 when none does.
HWND FindWindowWithProp(const std::string& name);

// Withdraws every target served by the dispatcher (called when a dispatcher
// stops for good, so no closure can reach it afterwards).
void UnregisterTargetsOf(IDispatcher* dispatcher);

// Refuses new sends, releases every blocked sender with 0 and drops queued
// work. Called once at exit, before threads are stopped or abandoned.
void ShutdownMessaging();
BOOL IsMessagingShutDown();

// A plain message loop for tests and headless threads.
class CMessageLoop : public IDispatcher {
public:
    CMessageLoop();  // owned by the constructing thread
    ~CMessageLoop() override;
    bool Dispatch(std::function<void()> fn) override;
    bool IsOwnerThread() const override;

    // Runs until Quit; returns the exit code.
    int Run();
    // Runs until the predicate holds or the time runs out; true when it held.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);
    // Runs what is queued now without waiting; returns how many ran.
    int RunPending();
    void Quit(int code = 0);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A registered target that lives as long as this object, for code that
// wants a handle without writing a class.
class CMessageWindow {
public:
    CMessageWindow(IDispatcher* dispatcher, CFunctionTarget::Handler handler,
                   CFunctionTarget::TextHandler textHandler = {});
    ~CMessageWindow();
    CMessageWindow(const CMessageWindow&) = delete;
    CMessageWindow& operator=(const CMessageWindow&) = delete;
    HWND GetHwnd() const { return m_hwnd; }

private:
    CFunctionTarget m_target;
    HWND m_hwnd = 0;
};
