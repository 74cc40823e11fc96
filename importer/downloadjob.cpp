/*
 * Downloads pages with libcurl, one worker thread per job, and keeps the queue that owns the
 * running jobs. StartDownloadJob enters a job and starts its thread; Run makes the transfer, and
 * the curl callbacks record the reply in a CTransfer, store the body and post JOB_ messages to the
 * owner window. A transfer ends with one of JOB_DONE, JOB_ERROR or JOB_ABORTED, after which the
 * thread sets the finished flag. Jobs are stopped by a flag that the callbacks poll, and DelQueue
 * or Shutdown destroys them, joining the worker first.
 */
#include "importer/downloadjob.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/transport/httptransport.h"
#include "feeds/namedlock.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"

// Shared by the queue and its started jobs through a shared_ptr, so the mutex and the condition
// live as long as one of them still holds it.
struct CJobSignal {
    std::mutex mutex;
    std::condition_variable cv;
};

namespace {

constexpr char kAgent[] = "Kestrin";
// The body is stored in pieces of this size, with an abort check and a JOB_PROGRESS for each: 2500
// bytes make pieces of 1000, 1000 and 500.
constexpr size_t kPieceBytes = 1000;

// The pattern must hold exactly one %ld; a longer result is cut to 159 characters.
std::string Format(const char* pattern, long value) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

// What the callbacks of one transfer share with the worker.
struct CDownloadJob::CTransfer {
    // The struct lives on Run's stack and is used only by the worker thread, so its own fields
    // need no lock.
    CDownloadJob* job = nullptr;
    CURL* curl = nullptr;
    bool started = false;        // the reply was accepted and JOB_STARTED posted
    long refusedStatus = 0;      // a final reply other than 200
    bool missingLength = false;  // a 200 reply without Content-Length
    bool tooLarge = false;
    bool aborted = false;
    long headerStatus = 0;  // status of the reply whose headers arrive
    bool headerLocation = false;
    bool connecting = false;  // a new connection is being made

    // The abort check of every step: true when the job is to stop.
    bool CheckAbort() {
        // Once set, aborted stays set, so Run can tell an abort from other failures whatever error
        // code curl returns for the stopped callback.
        if (job->IsAborted()) aborted = true;
        return aborted;
    }
    // A status callback: the text, or "正在中断..." once abort is asked.
    bool Status(const char* text) {
        if (job->IsAborted()) {
            job->SetStatusText("正在中断...");
            job->Post(JOB_STATUS);
            aborted = true;
            return false;
        }
        // The text is set before the message goes out. The message carries only the code and the
        // job, so a window that reads the text late gets the newest one.
        job->SetStatusText(text);
        job->Post(JOB_STATUS);
        return true;
    }
};

CDownloadJob::CDownloadJob(HWND owner, std::string key, std::string url, BOOL useAuth,
                           std::string user, std::string password)
    : m_owner(owner),
      m_key(std::move(key)),
      m_url(std::move(url)),
      m_useAuth(useAuth),
      m_user(std::move(user)),
      m_password(std::move(password)) {}

CDownloadJob::~CDownloadJob() {
    // The flag makes the worker stop at its next callback. The join must come before CloseHandles,
    // because the worker uses the curl handle until it ends; the destructor must therefore not run
    // on the worker itself.
    m_abort = true;
    if (m_thread.joinable()) m_thread.join();
    CloseHandles();
}

std::string CDownloadJob::GetStatusText() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_status;
}

std::string CDownloadJob::GetBodyText() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return m_body;
}

int CDownloadJob::GetPercent() const {
    // Copied once so that the test and the division use the same value while the worker may change
    // it. 250 of 1000 bytes give 25; an unknown or zero length gives -1.
    const long long length = m_contentLength;
    if (length <= 0) return -1;
    return static_cast<int>(std::min<long long>(m_bytesReceived * 100 / length, 1000000));
}

void CDownloadJob::SetStatusText(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_textLock);
    m_status = text;
}

void CDownloadJob::AppendBody(const char* data, size_t n) {
    // The page text ends at its first zero byte.
    const void* zero = std::memchr(data, 0, n);
    const size_t keep = zero ? static_cast<const char*>(zero) - data : n;
    std::lock_guard<std::mutex> lock(m_textLock);
    m_body.append(data, keep);
}

BOOL CDownloadJob::Post(WPARAM code) {
    // Without a window the job still runs to its end; only its messages are dropped. PostMessage
    // does not wait for the window, so the window's own thread can join a worker without a
    // deadlock.
    if (m_owner == 0 || !IsWindow(m_owner)) return FALSE;
    return PostMessage(m_owner, WM_JOB_NOTIFY, code, reinterpret_cast<LPARAM>(this));
}

void CDownloadJob::CloseHandles() {
    if (m_curl) curl_easy_cleanup(static_cast<CURL*>(m_curl));
    // Cleared so that the destructor can call this again after Run has already closed the handle.
    m_curl = nullptr;
}

namespace {

int OnResolverStart(void*, void*, void* clientp) {
    auto* t = static_cast<CDownloadJob::CTransfer*>(clientp);
    return t->Status("正在解析主机...") ? 0 : 1;
}

curl_socket_t OnOpenSocket(void* clientp, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<CDownloadJob::CTransfer*>(clientp);
    // curl asks for a socket once it has an address, so this one call marks both the end of
    // resolving and the start of connecting.
    if (!t->Status("解析主机完毕") || !t->Status("正在连接主机...")) return CURL_SOCKET_BAD;
    t->connecting = true;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnPrereq(void* clientp, char*, char*, int, int) {
    auto* t = static_cast<CDownloadJob::CTransfer*>(clientp);
    // Called before every request; only a new connection is news.
    if (!t->connecting) return t->CheckAbort() ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
    // A request on a reused connection, such as a redirect to the same host, finds this false and
    // reports no second connect.
    t->connecting = false;
    return t->Status("连接主机完毕") ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

size_t OnHeader(char* data, size_t size, size_t count, void* userp) {
    auto* t = static_cast<CDownloadJob::CTransfer*>(userp);
    const size_t n = size * count;
    // curl takes any return value other than n as a failure and ends the transfer.
    if (t->CheckAbort()) return 0;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "HTTP/") == 0) {
        size_t blank = line.find(' ');
        // "HTTP/1.1 302 Found" gives 302: atol reads from behind the first blank and stops at the
        // next.
        t->headerStatus = blank == std::string::npos ? 0 : std::atol(line.c_str() + blank + 1);
        // Each reply in a redirect chain starts afresh, so the Location of an earlier one does not
        // count for it.
        t->headerLocation = false;
    } else if (line.size() > 9 && strncasecmp(line.c_str(), "Location:", 9) == 0) {
        t->headerLocation = true;
    } else if (line.empty() && t->headerStatus >= 300 && t->headerStatus < 400 &&
               t->headerLocation) {
        // The empty line ends the header block; only here are both the status and the presence of
        // a Location known.
        if (!t->Status("正在重定向...")) return 0;
    }
    return n;
}

// The first bytes of the final reply decide whether the page is taken.
bool AcceptReply(CDownloadJob::CTransfer* t) {
    long code = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
    // Only 200 is taken; other successes such as 204 or 206 are refused too. The reason is kept in
    // t, because curl itself would only report a failed write.
    if (code != 200) {
        t->refusedStatus = code;
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // curl gives -1 when the length is unknown, as with a chunked reply. A length of 0 is
    // accepted.
    if (length < 0) {
        t->missingLength = true;
        return false;
    }
    t->started = true;
    return true;
}

int OnProgress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<CDownloadJob::CTransfer*>(clientp);
    // curl also calls this while no data arrives, so an abort is noticed during a long wait for
    // the server.
    return t->CheckAbort() ? 1 : 0;
}

}  // namespace

void DownloadJobThreadProc(CDownloadJob* job) {
    job->Run();
    // The final notice is out; nothing of the job is touched after this but
    // the flag that lets the queue's wait end.
    std::shared_ptr<CJobSignal> signal = job->m_signal;
    if (signal) {
        // The flag changes under the mutex so that ClearQueue cannot miss the notification between
        // testing its condition and starting to wait.
        std::lock_guard<std::mutex> lock(signal->mutex);
        job->m_finished = true;
        signal->cv.notify_all();
    } else {
        job->m_finished = true;
    }
}

void CDownloadJob::Run() {
    CTransfer t;
    t.job = this;
    // Both endings keep one order: the text first, so it is there when the message is handled,
    // then the handle, and the final message last.
    auto fail = [&](const std::string& text) {
        SetStatusText(text);
        CloseHandles();
        Post(JOB_ERROR);
    };
    auto aborted = [&] {
        SetStatusText("用户中断");
        CloseHandles();
        Post(JOB_ABORTED);
    };

    // The address: as given, or with "http://" in front.
    CURLU* url = curl_url();
    if (!url) return fail(Format("错误:AfxParseURL %ld", CURLUE_OUT_OF_MEMORY));
    CURLUcode uc = curl_url_set(url, CURLUPART_URL, m_url.c_str(), 0);
    if (uc != CURLUE_OK) uc = curl_url_set(url, CURLUPART_URL, ("http://" + m_url).c_str(), 0);
    if (uc != CURLUE_OK) {
        curl_url_cleanup(url);
        return fail(Format("错误:AfxParseURL %ld", uc));
    }

    CURL* curl = curl_easy_init();
    if (!curl) {
        curl_url_cleanup(url);
        return fail(Format("错误:InternetOpen %ld", CURLE_FAILED_INIT));
    }
    // From here CloseHandles frees the curl handle on every way out. The url handle is not covered
    // by it, so each early return cleans that up itself.
    m_curl = curl;
    t.curl = curl;
    if (t.CheckAbort()) {
        curl_url_cleanup(url);
        return aborted();
    }

    // The status callbacks.
    CURLcode rc = CURLE_OK;
    // Every option is tried and the last failure is kept. A libcurl that does not know one of them
    // ends the job here instead of running without its status messages.
    for (auto set : {curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, OnResolverStart),
                     curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &t),
                     curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket),
                     curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &t),
                     curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnPrereq),
                     curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t)})
        if (set != CURLE_OK) rc = set;
    if (rc != CURLE_OK) {
        curl_url_cleanup(url);
        return fail(Format("错误:InternetSetStatusCallback %ld", rc));
    }
    if (t.CheckAbort()) {
        curl_url_cleanup(url);
        return aborted();
    }

    // The connection: the program's transfer rules (protocols, redirects,
    // TLS, time-outs, the system's proxy); the page's own credentials go to
    // the member host, and only when asked for.
    const CHttpNetwork& network = *m_network;
    const CHttpTransportOptions options = network.Options();
    // Applied before the job's own options: when an option is set twice the last value wins, so
    // the settings below hold.
    ApplyHttpTransferRules(curl, network, FALSE, std::string(), std::string());
    // To curl a time-out of 0 means no limit, so 0 is raised to one second.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, std::max(1L, options.totalTimeoutSeconds));
    // Lets curl refuse a declared length above the limit; the write callback counts the bytes that
    // really arrive.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
    curl_easy_setopt(curl, CURLOPT_CURLU, url);
    if (m_useAuth) {
        // With CURLAUTH_ANY curl first learns which methods the server offers and then picks one,
        // which can cost an extra request.
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
        // Credentials never follow a redirect to another host.
        curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    if (t.CheckAbort()) {
        curl_url_cleanup(url);
        return aborted();
    }

    // The request: a fresh GET for any type.
    curl_slist* headers = curl_slist_append(nullptr, "Accept: */*");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    // curl keeps the pointer and makes no copy, so the list is freed only after the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    // Progress calls are off by default; without this OnProgress would not run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // The + turns the lambda into a plain function pointer, which the variadic curl_easy_setopt
    // needs.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* userp) {
            auto* t = static_cast<CTransfer*>(userp);
            const size_t n = size * count;
            if (t->CheckAbort()) return size_t{0};
            if (!t->started) {
                if (!AcceptReply(t)) return size_t{0};
                // The length is stored before JOB_STARTED goes out, so GetPercent can already work
                // when the window handles that message.
                t->job->m_contentLength = [&] {
                    curl_off_t length = 0;
                    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                    return static_cast<long long>(length);
                }();
                t->job->Post(JOB_STARTED);
            }
            // Tested for the whole block before any of it is stored, so the received bytes never
            // pass the limit; reaching it exactly is allowed.
            if (t->job->m_bytesReceived + static_cast<long long>(n) > kMaxPageBytes) {
                t->tooLarge = true;
                return size_t{0};
            }
            for (size_t done = 0; done < n;) {
                const size_t piece = std::min(kPieceBytes, n - done);
                if (t->CheckAbort()) return size_t{0};
                t->job->AppendBody(data + done, piece);
                t->job->m_bytesReceived += static_cast<long long>(piece);
                t->job->Post(JOB_PROGRESS);
                done += piece;
            }
            return n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);

    rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    // curl still holds the url pointer, so it is detached before the url is freed.
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);
    curl_url_cleanup(url);

    // The order of these checks matters: a callback that stops the transfer shows up in rc as a
    // general error, so the recorded reasons are looked at before rc.
    if (t.CheckAbort() || rc == CURLE_ABORTED_BY_CALLBACK) return aborted();
    // A reply without a body never reached the write callback.
    if (rc == CURLE_OK && !t.started && t.refusedStatus == 0 && !t.missingLength) {
        // An empty 200 reply is accepted here and goes on to JOB_DONE; an empty 404 is recorded as
        // refused and reported below.
        if (AcceptReply(&t)) {
            m_contentLength = 0;
            Post(JOB_STARTED);
        }
    }
    if (t.refusedStatus == 401 || t.refusedStatus == 407) return fail("验证错误:用户-密码错误!");
    if (t.refusedStatus != 0)
        return fail(Format("错误:HttpQueryInfo StatusCode %ld", t.refusedStatus));
    if (t.missingLength)
        return fail(Format("错误:HttpQueryInfo Content_Length %ld", kHeaderNotFoundError));
    if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        return fail(Format("错误:InternetReadFile %ld", CURLE_FILESIZE_EXCEEDED));
    if (rc != CURLE_OK) {
        // Before a reply: the request could not be sent (name, connection,
        // TLS, time-out); after it: the body could not be read.
        return fail(t.started ? Format("错误:InternetReadFile %ld", rc)
                              : Format("错误:HttpSendRequest %ld", rc));
    }

    // Makes GetPercent end at exactly 100 even when the stored bytes differ from the declared
    // length; with a length of 0 it stays -1.
    m_bytesReceived = m_contentLength.load();
    Post(JOB_PROGRESS);
    // Abort is no longer checked from here on, so JOB_DONE follows even if it is asked for during
    // the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SetStatusText("解析完毕.");
    CloseHandles();
    Post(JOB_DONE);
}

// --- the queue ---------------------------------------------------------

CDownloadQueue::CDownloadQueue() : m_signal(std::make_shared<CJobSignal>()) {}

CDownloadQueue::~CDownloadQueue() {
    Shutdown();
}

int CDownloadQueue::AddQueue(CDownloadJob* job) {
    CNamedLock lock(&m_cs, "AddQueue");
    if (!job) return 0;
    // Only m_jobs is searched, so a page can be queued again while its cleared job is still
    // ending. On 0 the job stays with the caller.
    for (const CDownloadJob* queued : m_jobs)
        if (queued->GetKey() == job->GetKey()) return 0;
    m_jobs.push_back(job);
    return 1;
}

int CDownloadQueue::DelQueue(CDownloadJob* job) {
    if (!job) return 0;
    int result = 0;
    {
        CNamedLock lock(&m_cs, "DelQueue");
        // By identity: another job of the same key (a reload after a stop)
        // may be running and must not be destroyed under its worker.
        auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
        if (it != m_jobs.end()) {
            m_jobs.erase(it);
            result = 1;
        }
        m_cleared.erase(std::remove(m_cleared.begin(), m_cleared.end(), job), m_cleared.end());
    }
    // Deleted outside the lock, since the destructor waits for the worker and would block every
    // other queue call. The job is destroyed even when the result is 0, so the pointer must still
    // be live.
    delete job;
    return result;
}

int CDownloadQueue::GetQueueCount() const {
    CNamedLock lock(&m_cs, "GetQueueCount");
    return static_cast<int>(m_jobs.size());
}

void CDownloadQueue::AbortQueue() {
    CNamedLock lock(&m_cs, "AbortQueue");
    for (CDownloadJob* job : m_jobs) job->Abort();
}

void CDownloadQueue::ClearQueue(const std::function<void()>& pumpMessages) {
    // Must come before the swap, because AbortQueue reaches only the jobs in m_jobs.
    AbortQueue();
    std::vector<CDownloadJob*> waiting;
    {
        CNamedLock lock(&m_cs, "ClearQueue");
        waiting.swap(m_jobs);
        // Cleared jobs stay known to IsLiveJob, so their last messages can still be handled and
        // end in DelQueue.
        m_cleared.insert(m_cleared.end(), waiting.begin(), waiting.end());
    }
    if (waiting.empty()) return;
    // The jobs cannot go while this waits: only DelQueue destroys them, and
    // it runs on this thread, inside pumpMessages. So each is asked whether
    // it is still live before it is looked at.
    auto allEnded = [&] {
        for (CDownloadJob* job : waiting)
            if (IsLiveJob(job) && !job->IsFinished()) return false;
        return true;
    };
    while (!allEnded()) {
        {
            // The mutex is released before pumpMessages: a DelQueue in there joins a worker that
            // needs this mutex to finish. allEnded takes m_cs while holding it, so code that holds
            // m_cs must not lock it.
            std::unique_lock<std::mutex> lock(m_signal->mutex);
            m_signal->cv.wait_for(lock, std::chrono::milliseconds(200), allEnded);
        }
        if (pumpMessages) pumpMessages();
    }
    // The final messages were posted before the finished flags were set, so this last round can
    // still deliver them.
    if (pumpMessages) pumpMessages();
}

bool CDownloadQueue::StartDownloadJob(CDownloadJob* job) {
    if (!job) return false;
    InitHttpTransport();
    if (!AddQueue(job)) return false;
    // Both are set before the thread starts, because the worker reads them without a lock.
    // Whenever this method returns false, the job still belongs to the caller.
    job->m_signal = m_signal;
    job->m_network = m_network;
    try {
        job->m_thread = std::thread(DownloadJobThreadProc, job);
    } catch (...) {
        ReportDroppedException("the start of a page download");
        CNamedLock lock(&m_cs, "AddQueue");
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
        job->m_signal.reset();
        return false;
    }
    return true;
}

bool CDownloadQueue::IsLiveJob(const CDownloadJob* job) const {
    CNamedLock lock(&m_cs, "GetQueueCount");
    // Only pointer values are compared, so this may be asked about a job that has already been
    // deleted.
    return std::find(m_jobs.begin(), m_jobs.end(), job) != m_jobs.end() ||
           std::find(m_cleared.begin(), m_cleared.end(), job) != m_cleared.end();
}

void CDownloadQueue::Shutdown() {
    std::vector<CDownloadJob*> all;
    {
        CNamedLock lock(&m_cs, "ClearQueue");
        all.swap(m_jobs);
        all.insert(all.end(), m_cleared.begin(), m_cleared.end());
        m_cleared.clear();
    }
    // All are asked to stop before the first delete, so the workers wind down together instead of
    // one after the other. The lists are already empty, so a second call does nothing.
    for (CDownloadJob* job : all) job->Abort();
    // Each destructor joins its worker.
    for (CDownloadJob* job : all) delete job;
}
