// One HTTP request (GET or POST) on a request thread, answered to a window
// with WM_ASYNC_REQUEST_DONE or WM_ASYNC_REQUEST_FAILED and the caller's
// request id. Every request that was asked for ends with one answer while
// its window exists: a failed transfer, an error status, an exception in the
// thread or a thread that cannot start all answer WM_ASYNC_REQUEST_FAILED.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/wintypes.h"

// wParam = request id; the reply text (UTF-8) travels with the message
// (SendTextMessage), so it reaches the window's OnTextMessage.
constexpr UINT WM_ASYNC_REQUEST_DONE = 0x103C;
// wParam = request id; the reason travels with the message as its text
// (curl's reason, "HTTP <status>" for an error status, or what went wrong
// in the thread), so it reaches the window's OnTextMessage as well.
constexpr UINT WM_ASYNC_REQUEST_FAILED = 0x103D;
// Set in the request id of a refresh's feed GET; the owner POST carries the
// plain feed id.
constexpr DWORD REQUEST_FEED_BIT = 0x80000000u;

// The arguments of one request; owned by its thread once started.
class CAsyncHttpRequestArgs {
public:
    virtual ~CAsyncHttpRequestArgs() = default;

    int nRequestId = -1;
    std::string strBody;  // POST only
    std::string strUrl;   // white space trimmed at both ends
    HWND hWnd = 0;        // receives the answer
    BOOL bAuth = FALSE;   // offer the user and password to a proxy
    std::string strUser;
    std::string strPwd;
};

class CAsyncHttpRequest {
public:
    virtual ~CAsyncHttpRequest() = default;

    // Start the request and return at once; the thread never refers to this
    // object, which may live on the caller's stack.
    void Get(HWND wnd, int requestId, const std::string& url, BOOL auth, const std::string& user,
             const std::string& password);
    void Post(HWND wnd, int requestId, const std::string& url, BOOL auth, const std::string& user,
              const std::string& password, const std::string& body);

private:
    void Start(CAsyncHttpRequestArgs* args, bool post);
};

// The thread routines; each takes ownership of the record. Exit code 1.
unsigned AsyncHttpGetThreadProc(CAsyncHttpRequestArgs* args);
unsigned AsyncHttpPostThreadProc(CAsyncHttpRequestArgs* args);

// Fault injection for tests: called before a thread is started (kStart) and
// in the thread before the transfer (kTransfer); whatever it throws is
// handled as a failed thread start or an error inside the thread. Empty to
// remove.
enum class AsyncRequestStage { kStart, kTransfer };
using AsyncRequestFaultHook = std::function<void(AsyncRequestStage, const CAsyncHttpRequestArgs&)>;
void SetAsyncRequestFaultHookForTesting(AsyncRequestFaultHook hook);

// Request threads that have started and not yet ended.
int GetActiveAsyncRequestCount();
