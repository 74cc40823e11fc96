// One HTTP request (GET or POST) on the requests' transfer thread, answered
// to a window with WM_ASYNC_REQUEST_DONE or WM_ASYNC_REQUEST_FAILED and the
// caller's request id. Every request that was asked for ends with one answer
// while its window exists: a failed transfer, an error status, an exception
// on the thread or a request the thread cannot take all answer
// WM_ASYNC_REQUEST_FAILED. One thread serves every request at once (a
// server that trickles holds up only its own); it is joined at the
// program's end, when the requests still under way are cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

// wParam = request id; the reply text (UTF-8) travels with the message
// (a text message), so it reaches the window's OnTextMessage.
constexpr UINT WM_ASYNC_REQUEST_DONE = 0x103C;
// wParam = request id; the reason travels with the message as its text
// (curl's reason, "HTTP <status>" for an error status, or what went wrong
// in the thread), so it reaches the window's OnTextMessage as well.
constexpr UINT WM_ASYNC_REQUEST_FAILED = 0x103D;
// Set in the request id of a refresh's feed GET; the owner POST carries the
// plain feed id.
constexpr DWORD REQUEST_FEED_BIT = 0x80000000u;

// The arguments of one request, as the fault hook sees them.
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
    // The network the request follows (CNetworkSettings::transport).
    std::shared_ptr<const CHttpNetwork> network;
};

class CAsyncHttpRequest {
public:
    virtual ~CAsyncHttpRequest() = default;

    // Start the request and return at once; the transfer never refers to
    // this object, which may live on the caller's stack. It follows the
    // network's options and offline switch (CNetworkSettings::transport).
    void Get(std::shared_ptr<const CHttpNetwork> network, HWND wnd, int requestId,
             const std::string& url, BOOL auth, const std::string& user,
             const std::string& password);
    void Post(std::shared_ptr<const CHttpNetwork> network, HWND wnd, int requestId,
              const std::string& url, BOOL auth, const std::string& user,
              const std::string& password, const std::string& body);

private:
    void Start(CAsyncHttpRequestArgs* args, bool post);
};

// Fault injection for tests: called before the request is handed to the
// transfer thread (kStart) and on that thread before the transfer
// (kTransfer); whatever it throws is handled as a request the thread cannot
// take or an error on the thread. Empty to remove.
enum class AsyncRequestStage { kStart, kTransfer };
using AsyncRequestFaultHook = std::function<void(AsyncRequestStage, const CAsyncHttpRequestArgs&)>;
void SetAsyncRequestFaultHookForTesting(AsyncRequestFaultHook hook);

// Requests asked for whose answer has not yet been handled or dropped.
int GetActiveAsyncRequestCount();

// Cancels the requests under way (their windows get a failure, or nothing
// once messaging has shut down) and joins the transfer thread; later
// requests fail at once. Called once at the program's end.
void ShutdownAsyncRequests();
