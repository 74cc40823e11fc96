#include "feeds/asynchttprequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/text/texthelpers.h"
#include "core/transport/httptransport.h"
#include "core/transport/transferthread.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"

namespace {

std::mutex& HookMutex() {
    static auto* m = new std::mutex;
    return *m;
}
AsyncRequestFaultHook& Hook() {
    static auto* h = new AsyncRequestFaultHook;
    return *h;
}

void RunHook(AsyncRequestStage stage, const CAsyncHttpRequestArgs& args) {
    AsyncRequestFaultHook hook;
    {
        std::lock_guard<std::mutex> lock(HookMutex());
        hook = Hook();
    }
    if (hook) hook(stage, args);
}

std::atomic<int> g_activeRequests{0};

// The one transfer thread of the requests, made with the first one. It goes
// at the program's end (ShutdownAsyncRequests, or at the latest with the
// other objects of static duration), joined, its transfers cancelled.
CTransferThread& RequestTransfers() {
    static CTransferThread transfers;
    return transfers;
}

// A reply with an error status is the server saying the request failed; it
// must not pass for the document that was asked for.
bool IsErrorStatus(int status) {
    return status >= 400;
}

// The answer of a finished transfer, on the transfer thread. It is posted,
// never sent: the one thread that serves every request must not wait for a
// window's handler (an import, a message box) while other transfers run.
// The window handles it as it handled a sent answer, in its OnTextMessage.
void Answer(HWND wnd, WPARAM id, CHttpExchange& exchange, const std::shared_ptr<void>& counted) {
    const bool ok = exchange.Succeeded() && !IsErrorStatus(exchange.Status());
    try {
        // The messaging layer checks that the window is alive when the
        // answer is delivered, so a window that goes meanwhile gets nothing.
        if (ok)
            PostTextMessage(wnd, WM_ASYNC_REQUEST_DONE, id, std::move(exchange.Reply()), counted);
        else
            PostTextMessage(wnd, WM_ASYNC_REQUEST_FAILED, id,
                            exchange.Succeeded() ? "HTTP " + std::to_string(exchange.Status())
                                                 : exchange.Failure(),
                            counted);
    } catch (...) {
        // Only the copy into the queued call can throw (out of memory): the
        // window then never hears of this request.
        ReportDroppedException("the answer of a request");
    }
}

}  // namespace

void CAsyncHttpRequest::Get(std::shared_ptr<const CHttpNetwork> network, HWND wnd, int requestId,
                            const std::string& url, BOOL auth, const std::string& user,
                            const std::string& password) {
    auto* args = new CAsyncHttpRequestArgs;
    args->network = std::move(network);
    args->nRequestId = requestId;
    args->strUrl = Trim(url);
    args->hWnd = wnd;
    args->bAuth = auth;
    args->strUser = user;
    args->strPwd = password;
    Start(args, false);
}

void CAsyncHttpRequest::Post(std::shared_ptr<const CHttpNetwork> network, HWND wnd, int requestId,
                             const std::string& url, BOOL auth, const std::string& user,
                             const std::string& password, const std::string& body) {
    auto* args = new CAsyncHttpRequestArgs;
    args->network = std::move(network);
    args->nRequestId = requestId;
    args->strBody = body;
    args->strUrl = Trim(url);
    args->hWnd = wnd;
    args->bAuth = auth;
    args->strUser = user;
    args->strPwd = password;
    Start(args, true);
}

void CAsyncHttpRequest::Start(CAsyncHttpRequestArgs* raw, bool post) {
    std::unique_ptr<CAsyncHttpRequestArgs> args(raw);
    const HWND wnd = args->hWnd;
    const WPARAM id = static_cast<WPARAM>(static_cast<DWORD>(args->nRequestId));
    // The request counts as active until its answer has been handled or
    // dropped: the count goes with the last holder of this.
    ++g_activeRequests;
    std::shared_ptr<void> counted(nullptr, [](void*) { --g_activeRequests; });
    try {
        RunHook(AsyncRequestStage::kStart, *args);
        CHttpExchange::CRequest request;
        request.method = post ? CHttpExchange::EMethod::kPost : CHttpExchange::EMethod::kGet;
        request.url = args->strUrl;
        request.auth = args->bAuth;
        request.user = args->strUser;
        request.password = args->strPwd;
        request.body = args->strBody;
        // The exchange refers to the network; the answer's closure keeps it.
        request.network = args->network.get();
        std::shared_ptr<const CHttpNetwork> network = args->network;
        // Feed replies are normalised, as a GET of the transport does; a
        // POST's reply is the server's text as it came.
        request.normalize = !post;
        auto exchange = std::make_unique<CHttpExchange>(std::move(request));
        std::shared_ptr<const CAsyncHttpRequestArgs> hookArgs(std::move(args));
        if (!RequestTransfers().Add(
                std::move(exchange),
                [hookArgs] { RunHook(AsyncRequestStage::kTransfer, *hookArgs); },
                [wnd, id, counted, network](CHttpExchange& done) {
                    Answer(wnd, id, done, counted);
                }))
            throw std::runtime_error("no transfer thread");
    } catch (...) {
        ReportDroppedException("the start of a request");
        counted.reset();
        // Not started: the answer is posted, so the caller (often the
        // window's own handler) is not re-entered before it returns.
        PostTextMessage(wnd, WM_ASYNC_REQUEST_FAILED, id, "no request thread could start");
    }
}

void ShutdownAsyncRequests() {
    RequestTransfers().Shutdown();
}

void SetAsyncRequestFaultHookForTesting(AsyncRequestFaultHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

int GetActiveAsyncRequestCount() {
    return g_activeRequests.load();
}
