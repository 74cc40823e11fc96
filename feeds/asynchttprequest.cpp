#include "feeds/asynchttprequest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/text/texthelpers.h"
#include "core/transport/httptransport.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"
#include "platform/smallthread.h"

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

// Request threads wait a while after their request for the next one:
// starting a thread (and faulting its stack in again) cost more than many a
// request of a refresh burst. A request never waits for a busy thread: with
// none idle a new one starts, so a trickling server holds up only its own
// requests.
class CRequestThreads {
public:
    // Never destroyed: idle threads may still be waiting when the program ends.
    static CRequestThreads& Instance() {
        static auto* threads = new CRequestThreads;
        return *threads;
    }

    // FALSE when no thread could take the job (it has then been destroyed).
    bool Run(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Each queued job has an idle thread of its own to take it.
            if (m_idle > m_jobs.size()) {
                m_jobs.push_back(std::move(job));
                m_wake.notify_one();
                return true;
            }
        }
        return StartDetachedThread(
                   [this, first = std::move(job)]() mutable { Work(std::move(first)); }) != FALSE;
    }

private:
    static constexpr std::chrono::seconds kIdleTime{10};

    void Work(std::function<void()> job) {
        for (;;) {
            job();
            job = nullptr;  // what it holds goes before the wait
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_idle;
            const bool got = m_wake.wait_for(lock, kIdleTime, [this] { return !m_jobs.empty(); });
            --m_idle;
            if (!got) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    size_t m_idle = 0;
};

// A reply with an error status is the server saying the request failed; it
// must not pass for the document that was asked for.
bool IsErrorStatus(int status) {
    return status >= 400;
}

unsigned RunRequest(CAsyncHttpRequestArgs* raw, bool post) {
    std::unique_ptr<CAsyncHttpRequestArgs> args(raw);
    const HWND wnd = args->hWnd;
    const WPARAM id = static_cast<WPARAM>(static_cast<DWORD>(args->nRequestId));
    bool ok = false;
    std::string reply, failure;
    try {
        // The record is copied and released before the transfer starts.
        const CAsyncHttpRequestArgs a = *args;
        args.reset();
        RunHook(AsyncRequestStage::kTransfer, a);
        int status = 0;
        BOOL done =
            post ? HttpPost(a.strUrl, a.bAuth, a.strUser, a.strPwd, a.strBody, reply, &status,
                            &failure)
                 : HttpGet(a.strUrl, a.bAuth, a.strUser, a.strPwd, reply, TRUE, &status, &failure);
        ok = done && !IsErrorStatus(status);
        if (done && !ok) failure = "HTTP " + std::to_string(status);
    } catch (const std::exception& e) {
        ReportDroppedException("a request thread");
        ok = false;
        failure = e.what();
    } catch (...) {
        ReportDroppedException("a request thread");
        ok = false;
        failure = "an unknown error";
    }
    // The messaging layer checks that the window is alive in the same step
    // as the delivery, so a window that goes meanwhile simply gets nothing.
    // The reply (or the reason) moves into the message: it stays valid for
    // the handler even when this thread is released from its wait early.
    try {
        if (ok)
            SendTextMessage(wnd, WM_ASYNC_REQUEST_DONE, id, std::move(reply));
        else
            SendTextMessage(wnd, WM_ASYNC_REQUEST_FAILED, id, std::move(failure));
    } catch (...) {
        // Only the copy into the queued call can throw (out of memory): the
        // window then never hears of this request.
        ReportDroppedException("the answer of a request thread");
    }
    --g_activeRequests;
    return 1;
}

}  // namespace

unsigned AsyncHttpGetThreadProc(CAsyncHttpRequestArgs* args) {
    return RunRequest(args, false);
}

unsigned AsyncHttpPostThreadProc(CAsyncHttpRequestArgs* args) {
    return RunRequest(args, true);
}

void CAsyncHttpRequest::Get(HWND wnd, int requestId, const std::string& url, BOOL auth,
                            const std::string& user, const std::string& password) {
    auto* args = new CAsyncHttpRequestArgs;
    args->nRequestId = requestId;
    args->strUrl = Trim(url);
    args->hWnd = wnd;
    args->bAuth = auth;
    args->strUser = user;
    args->strPwd = password;
    Start(args, false);
}

void CAsyncHttpRequest::Post(HWND wnd, int requestId, const std::string& url, BOOL auth,
                             const std::string& user, const std::string& password,
                             const std::string& body) {
    auto* args = new CAsyncHttpRequestArgs;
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
    // The HTTP library is set up before any request thread can use it.
    InitHttpTransport();
    const HWND wnd = args->hWnd;
    const WPARAM id = static_cast<WPARAM>(static_cast<DWORD>(args->nRequestId));
    ++g_activeRequests;
    try {
        RunHook(AsyncRequestStage::kStart, *args);
        CAsyncHttpRequestArgs* owned = args.get();
        if (!CRequestThreads::Instance().Run([owned, post] {
                if (post)
                    AsyncHttpPostThreadProc(owned);
                else
                    AsyncHttpGetThreadProc(owned);
            }))
            throw std::runtime_error("no request thread");
        args.release();  // the thread owns it now
    } catch (...) {
        ReportDroppedException("the start of a request thread");
        --g_activeRequests;
        // No thread: the answer is posted, not sent, so the caller (often the
        // window's own handler) is not re-entered before it returns.
        PostTextMessage(wnd, WM_ASYNC_REQUEST_FAILED, id, "no request thread could start");
    }
}

void SetAsyncRequestFaultHookForTesting(AsyncRequestFaultHook hook) {
    std::lock_guard<std::mutex> lock(HookMutex());
    Hook() = std::move(hook);
}

int GetActiveAsyncRequestCount() {
    return g_activeRequests.load();
}
