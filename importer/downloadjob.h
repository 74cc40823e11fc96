// The page downloads of the tool: one job per contact, each on a worker
// thread of its own, and the queue that lists the running jobs.
//
// A job reports to its owner window by posting WM_JOB_NOTIFY (wParam = code,
// lParam = the job). Its status text, body and counters may be read while a
// notice is handled; the worker writes them under the job's own lock. After
// its final notice (JOB_DONE, JOB_ABORTED or JOB_ERROR) the worker touches
// the job no more.
//
// Ownership: a job handed to StartDownloadJob belongs to the queue when the
// start succeeds (to the caller when it fails). DelQueue destroys the job it
// is given, and only that job; the queue destroys what is left when it goes
// (aborting and joining the workers first), so no thread outlives it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

constexpr UINT WM_JOB_NOTIFY = 0x8064;  // WM_APP + 100

constexpr WPARAM JOB_DONE = 0;
constexpr WPARAM JOB_STATUS = 1;
constexpr WPARAM JOB_ABORTED = 2;
constexpr WPARAM JOB_ERROR = 3;
constexpr WPARAM JOB_STARTED = 4;
constexpr WPARAM JOB_PROGRESS = 5;

// A member page larger than this fails its job: pages are outside input.
constexpr long long kMaxPageBytes = 2LL << 20;
// The error number in the status text of a reply without Content-Length.
constexpr int kHeaderNotFoundError = 12150;

struct CJobSignal;

class CDownloadJob {
public:
    CDownloadJob(HWND owner, std::string key, std::string url, BOOL useAuth = FALSE,
                 std::string user = {}, std::string password = {});
    // Joins the worker (which has ended once its final notice was posted).
    ~CDownloadJob();
    CDownloadJob(const CDownloadJob&) = delete;
    CDownloadJob& operator=(const CDownloadJob&) = delete;

    const std::string& GetKey() const { return m_key; }
    const std::string& GetUrl() const { return m_url; }
    HWND GetOwner() const { return m_owner; }
    std::string GetStatusText() const;
    std::string GetBodyText() const;
    long long GetContentLength() const { return m_contentLength; }
    long long GetBytesReceived() const { return m_bytesReceived; }
    // Bytes received × 100 / content length; -1 while the length is 0.
    int GetPercent() const;

    void Abort() { m_abort = true; }
    bool IsAborted() const { return m_abort; }
    // The worker has ended (its final notice is posted).
    bool IsFinished() const { return m_finished; }

    // What the callbacks of one transfer share with the worker.
    struct CTransfer;

private:
    friend class CDownloadQueue;
    friend void DownloadJobThreadProc(CDownloadJob* job);

    void SetStatusText(const std::string& text);
    void AppendBody(const char* data, size_t n);
    BOOL Post(WPARAM code);
    void CloseHandles();
    void Run();

    HWND m_owner;
    std::string m_key;
    std::string m_url;
    BOOL m_useAuth;
    std::string m_user;
    std::string m_password;

    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_finished{false};
    std::atomic<long long> m_contentLength{0};
    std::atomic<long long> m_bytesReceived{0};
    mutable std::mutex m_textLock;
    std::string m_body;
    std::string m_status;

    void* m_curl = nullptr;  // the transfer's handle while it is open
    std::thread m_thread;
    std::shared_ptr<CJobSignal> m_signal;
    // The queue's network, handed when the job starts.
    std::shared_ptr<const CHttpNetwork> m_network;
};

// The worker of one job: fetches the page and posts the notices.
void DownloadJobThreadProc(CDownloadJob* job);

class CDownloadQueue {
public:
    CDownloadQueue();
    // Shutdown.
    ~CDownloadQueue();
    CDownloadQueue(const CDownloadQueue&) = delete;
    CDownloadQueue& operator=(const CDownloadQueue&) = delete;

    // 0 when a queued job has the same key (byte-wise), else appends it, 1.
    int AddQueue(CDownloadJob* job);
    // Destroys the job. 1 when it was queued (it leaves the queue), 0 when
    // it was not; a different job with the same key is left alone.
    int DelQueue(CDownloadJob* job);
    int GetQueueCount() const;
    void AbortQueue();
    // Aborts every job, takes them off the queue and waits until their
    // workers have ended, running pumpMessages between waits (at most 200 ms
    // apart) and once at the end, so their final notices are handled
    // meanwhile. Returns at once when no job was queued. The jobs stay alive
    // until their final notices reach DelQueue.
    void ClearQueue(const std::function<void()>& pumpMessages);
    // Queues the job and starts its worker. FALSE, with no request made,
    // when its key is already queued or no thread can be had; the caller
    // then keeps the job.
    bool StartDownloadJob(CDownloadJob* job);
    // Whether the job is one of this queue's (queued, or taken off by
    // ClearQueue and not yet destroyed): a notice's job is looked up here
    // before it is read.
    bool IsLiveJob(const CDownloadJob* job) const;
    // Aborts every job, waits for every worker and destroys every job that
    // DelQueue has not. Called at exit.
    void Shutdown();
    // The network whose options and offline switch the jobs' transfers
    // follow: the queue's own.
    CHttpNetwork& Network() const { return *m_network; }

private:
    mutable std::recursive_mutex m_cs;
    std::vector<CDownloadJob*> m_jobs;     // the queue
    std::vector<CDownloadJob*> m_cleared;  // off the queue, awaiting DelQueue
    std::shared_ptr<CJobSignal> m_signal;
    const std::shared_ptr<CHttpNetwork> m_network = std::make_shared<CHttpNetwork>();
};
