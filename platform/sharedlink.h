// The link through which a plug-in tool talks to the running main program:
// the shared block "QuorvelSharedMem" and the registered message
// "QuorvelSharedMsg" sent to the main program's window.
//
// The block is POSIX shared memory of exactly the block's size, mode 0600,
// named per user. The message travels over a Unix-domain socket (mode 0600)
// in the user's runtime folder: the main program's link thread accepts
// callers, checks that each peer is the same user, reads their requests side
// by side (each within its own time, so a caller that stays silent holds up
// no other) and hands each message to the window with SendMessage, so it is
// served on the user-interface thread while the requester waits for the
// result.
#pragma once

#include <cstddef>
#include <string>

#include "wintypes.h"

// Layout of the shared block; 32-bit words, window handles as 32-bit values.
struct SHARED_LINK_BLOCK {
    DWORD hwndMain;     // the main frame's window, written by the main program
    DWORD hThread;      // the main program's current-thread pseudo-handle
    DWORD dwThreadId;   // id of the main program's user-interface thread
    DWORD hProcess;     // the main program's current-process pseudo-handle
    DWORD dwProcessId;  // id of the main program's process
    DWORD dwKind;       // 0 = forward a message; other = a query whose type is uMsg
    DWORD hwndSender;   // the requester's own main window
    DWORD hwndTarget;   // forward: the window to post to
    DWORD uMsg;         // forward: the message; query: the query type
    DWORD wParam;       // forward: first parameter
    DWORD lParam;       // forward: second parameter
    LONG lResult;       // written by the main program
    char szText[2048];  // zero-terminated text in code page 936
};
static_assert(sizeof(SHARED_LINK_BLOCK) == 2096);
static_assert(offsetof(SHARED_LINK_BLOCK, dwKind) == 20);
static_assert(offsetof(SHARED_LINK_BLOCK, lResult) == 44);
static_assert(offsetof(SHARED_LINK_BLOCK, szText) == 48);

// The name of the link thread.
constexpr char kSharedLinkThreadName[] = "qv-link";

constexpr char kSharedMemName[] = "QuorvelSharedMem";
constexpr char kSharedMsgName[] = "QuorvelSharedMsg";

// The handle values that stand for "the current thread" and "the current
// process" (what the header's two handle words hold).
constexpr DWORD kCurrentThreadPseudoHandle = 0xFFFFFFFE;
constexpr DWORD kCurrentProcessPseudoHandle = 0xFFFFFFFF;

// The shared-memory object's name: "/QuorvelSharedMem-<uid>", or the value
// of QV_SHARED_MEM_NAME (tests run side by side under one user).
std::string GetSharedMemObjectName();
// The socket: <runtime folder>/QuorvelSharedMsg.sock; empty without a safe
// runtime folder.
std::string GetSharedMsgSocketPath();

// The main program's side, on its user-interface thread.
extern int g_hSharedMem;   // the block's descriptor, -1 when there is none
extern UINT g_uSharedMsg;  // the id of "QuorvelSharedMsg", 0 until registered

// Creates the block (zero-filled, with its header for hwndMain and the
// calling thread), registers the message and starts the link thread. TRUE
// when the message id is non-zero and the block was made in this call;
// FALSE when it already existed from an earlier call or cannot be made
// (also when another running copy serves the socket).
BOOL CreateSharedMemLink(HWND hwndMain);
// Stops the link thread, removes the socket and the block. Always TRUE.
// Safe to call from the window's own thread while the link thread waits for
// that window: the thread then finishes that request (its requester is
// answered) before it ends; the program's end waits for it.
BOOL CloseSharedMemLink();

// While the message of a request is being handled: the process id of the
// requester (from the socket's peer credentials); 0 at any other time.
DWORD GetSharedMsgSenderProcessId();
// Called by the handler of a request whose answer in the block's text is
// meant for that requester alone (the log-on identifier): the text is wiped
// as soon as the requester has let the block go (it holds the requesters'
// lock while it reads the answer), at the latest after ten seconds.
void WipeSharedTextAfterRequest();

// A mapped view of the block, for the requester and for the handler.
class CSharedMemView {
public:
    CSharedMemView() = default;
    ~CSharedMemView() { Close(); }
    CSharedMemView(const CSharedMemView&) = delete;
    CSharedMemView& operator=(const CSharedMemView&) = delete;

    // Maps the block; FALSE when there is none, or it is not this user's
    // private block of the right size.
    BOOL Open();
    // The same for a requester: also takes the requesters' lock, so that
    // two requesters never write the block at once. Held until Close; FALSE
    // when it cannot be had within the time.
    BOOL OpenForRequest(DWORD timeoutMs);
    void Close();
    SHARED_LINK_BLOCK* Get() const { return m_block; }

private:
    int m_fd = -1;
    SHARED_LINK_BLOCK* m_block = nullptr;
};

// The requester's side: sends "QuorvelSharedMsg" (wParam, lParam) to the
// main program's window hwnd and waits at most timeoutMs for the result.
// TRUE when the main program took the message; FALSE when nothing serves the
// link, the window is not the main program's main window, or the time ran out.
BOOL SendSharedMsg(HWND hwnd, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result);

// Asks the running main program to raise its window that carries the named
// property (see singleinstance.h). TRUE when such a window took the request;
// answered (when given) tells whether the program answered at all.
BOOL SendRaiseRequest(const std::string& propName, DWORD timeoutMs, LRESULT* result,
                      bool* answered = nullptr);
