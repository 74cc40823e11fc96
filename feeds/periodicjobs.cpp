#include "feeds/periodicjobs.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/settings/settings.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/xml/xmldocument.h"
#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "platform/debugchecks.h"
#include "platform/messages.h"
#include "platform/timerqueue.h"

namespace {

constexpr CPeriodicJobTimes kDefaultTimes[kPeriodicJobCount] = {
    {3000, 600000},
    {5000, 60000},
    {7000, 5000},
};

const char* const kFailureTexts[kPeriodicJobCount] = {
    "创建消息通知失败!",
    "创建自动刷新博客失败!",
    "创建自动刷新博客监控失败!",
};

// Process-lifetime state (never destroyed), so a run abandoned at exit still
// finds it.
struct JobState {
    std::mutex mutex;
    std::condition_variable idle;
    HTIMERQUEUE queue = 0;
    bool initDone = false;
    bool released = false;
    int running = 0;                                       // runs in progress
    std::shared_ptr<CIDQueue_Helper> pumpQueue;            // the queue the pump serves
    std::shared_ptr<const CProgramSettings> pollSettings;  // what the poll asks with
    CPeriodicJobTimes times[kPeriodicJobCount] = {kDefaultTimes[0], kDefaultTimes[1],
                                                  kDefaultTimes[2]};
};

JobState& Jobs() {
    static auto* s = new JobState;
    return *s;
}

bool ValidJob(int job) {
    return job >= 0 && job < kPeriodicJobCount;
}

}  // namespace

void SetPeriodicJobTimes(int job, CPeriodicJobTimes times) {
    if (!ValidJob(job)) return;
    std::lock_guard<std::mutex> lock(Jobs().mutex);
    Jobs().times[job] = times;
}

CPeriodicJobTimes GetPeriodicJobTimes(int job) {
    if (!ValidJob(job)) return {};
    std::lock_guard<std::mutex> lock(Jobs().mutex);
    return Jobs().times[job];
}

void ResetPeriodicJobTimes() {
    std::lock_guard<std::mutex> lock(Jobs().mutex);
    for (int i = 0; i < kPeriodicJobCount; ++i) Jobs().times[i] = kDefaultTimes[i];
}

const char* GetPeriodicJobFailureText(int job) {
    return ValidJob(job) ? kFailureTexts[job] : "";
}

BOOL InitTimerQueue() {
    {
        std::lock_guard<std::mutex> lock(Jobs().mutex);
        Jobs().released = false;
        if (Jobs().initDone) return TRUE;
        Jobs().initDone = true;
    }
    CreateAppTimerQueue();
    return TRUE;
}

BOOL CreateAppTimerQueue() {
    HTIMERQUEUE q = CreateTimerQueue();
    std::lock_guard<std::mutex> lock(Jobs().mutex);
    Jobs().queue = q;
    return q != 0 ? TRUE : FALSE;
}

void DeleteAppTimerQueue() {
    HTIMERQUEUE q;
    {
        std::lock_guard<std::mutex> lock(Jobs().mutex);
        q = Jobs().queue;
        Jobs().queue = 0;
    }
    if (q) DeleteTimerQueueEx(q);
}

void ReleaseTimerQueue() {
    bool had;
    {
        std::lock_guard<std::mutex> lock(Jobs().mutex);
        Jobs().released = true;
        had = Jobs().initDone;
        Jobs().initDone = false;
        Jobs().pumpQueue.reset();
        Jobs().pollSettings.reset();
    }
    if (had) DeleteAppTimerQueue();
}

BOOL ArePeriodicJobsReleased() {
    std::lock_guard<std::mutex> lock(Jobs().mutex);
    return Jobs().released ? TRUE : FALSE;
}

int CreatePeriodicJobs(std::shared_ptr<CIDQueue_Helper> queue,
                       std::shared_ptr<const CProgramSettings> settings,
                       const std::function<void(const std::string&)>& showMessage) {
    HTIMERQUEUE q;
    CPeriodicJobTimes times[kPeriodicJobCount];
    {
        std::lock_guard<std::mutex> lock(Jobs().mutex);
        q = Jobs().queue;
        Jobs().pumpQueue = std::move(queue);
        Jobs().pollSettings = std::move(settings);
        for (int i = 0; i < kPeriodicJobCount; ++i) times[i] = Jobs().times[i];
    }
    int made = 0;
    for (int job = 0; job < kPeriodicJobCount; ++job) {
        HQUEUETIMER timer = 0;
        void* param = reinterpret_cast<void*>(static_cast<std::intptr_t>(job));
        if (q && CreateTimerQueueTimer(&timer, q, PeriodicTimerCallback, param, times[job].firstRun,
                                       times[job].period, 0)) {
            ++made;
        } else if (showMessage) {
            showMessage(kFailureTexts[job]);
        }
    }
    return made;
}

BOOL WaitForPeriodicJobs(int timeoutMs) {
    std::unique_lock<std::mutex> lock(Jobs().mutex);
    return Jobs().idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [] { return Jobs().running == 0; })
               ? TRUE
               : FALSE;
}

void PeriodicTimerCallback(void* parameter, BOOL /*timerOrWaitFired*/) {
    const auto job = static_cast<int>(reinterpret_cast<std::intptr_t>(parameter));
    if (!ValidJob(job)) return;
    std::shared_ptr<CIDQueue_Helper> pumpQueue;
    std::shared_ptr<const CProgramSettings> pollSettings;
    {
        std::lock_guard<std::mutex> lock(Jobs().mutex);
        // A run that a worker took up just before the jobs were released must
        // not begin: the exit may already have waited for the runs it could
        // see and be taking the program apart.
        if (Jobs().released) return;
        ++Jobs().running;
        pumpQueue = Jobs().pumpQueue;
        pollSettings = Jobs().pollSettings;
    }
    try {
        switch (job) {
            case kJobMessagePoll:
                if (pollSettings) PollServerMessages(*pollSettings);
                break;
            case kJobRefreshTick:
                SendAutoRefreshTick();
                break;
            case kJobQueuePump:
                if (pumpQueue) StartQueuedRefreshes(*pumpQueue);
                break;
        }
    } catch (...) {
        // A failed run must not end the worker; the next run tries again.
        ReportDroppedException("a periodic job");
    }
    std::lock_guard<std::mutex> lock(Jobs().mutex);
    if (--Jobs().running == 0) Jobs().idle.notify_all();
}

std::string BuildMessagePollBody(const std::string& guid, const CDateTime& lastTime) {
    // The identifier comes from the server: BuildInfoRequest escapes it, so
    // it cannot change the document's mark-up.
    return BuildInfoRequest({{"GUID", guid}, {"LASTDATE", lastTime.Format("%Y-%m-%d %H:%M:%S")}});
}

std::string BuildMessagePollBody(const CProgramSettings::CPollCopy& copy) {
    return BuildMessagePollBody(copy.logon.USERGUID, copy.ad.MarkOf(copy.logon.USERID).PollDate());
}

void PollServerMessages(const CProgramSettings& settings) {
    // One copy of the three: all from the same moment.
    const CProgramSettings::CPollCopy copy = settings.PollCopy();
    const CNetworkSettings& net = copy.network;
    // No server, no messages: nothing is asked and nothing warned about.
    if (!HasAccountServer(net)) return;
    CAsyncHttpRequest request;
    request.Post(net.transport, GetAppMainWindow(), 0, AccountServerUrl(net, kMessagePollPath),
                 net.ISPROXY, net.PROXYNAME, net.PROXYPWD, BuildMessagePollBody(copy));
}

void SendAutoRefreshTick() {
    const HWND main = GetAppMainWindow();
    if (main) SendMessage(main, WM_AUTO_REFRESH_BLOGS, 0, 0);
}

void StartQueuedRefreshes(CIDQueue_Helper& queue) {
    // Fewer than the limit running: up to that many more start at once, so
    // the limit is a threshold for taking more, not a cap (up to
    // 2 * limit - 1 run).
    if (queue.GetStartCount() >= kRefreshStartLimit) return;
    std::vector<DWORD> ids;
    for (int i = 0; i < kRefreshStartLimit; ++i)
        if (DWORD id = queue.GetID()) ids.push_back(id);
    for (DWORD id : ids) {
        const HWND main = GetAppMainWindow();
        if (main && SendMessage(main, WM_REFRESH_BLOG, id, 0) == 1) continue;
        // Nobody started its requests (the window is gone or closing): the
        // entry must not stay running for ever.
        queue.SetBlog(id);
        queue.SetUser(id);
        queue.DelID(id);
    }
}
