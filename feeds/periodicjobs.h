// The three periodic jobs of the feed engine on the program's timer queue:
// the message poll (asks the account server for new messages), the refresh
// tick (asks the main window to queue the feeds that are due) and the queue
// pump (starts queued refreshes). Each run happens on a worker thread of the
// queue and reaches the main window only through SendMessage.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/dates/datetime.h"
#include "core/settings/settings.h"
#include "platform/wintypes.h"

class CIDQueue_Helper;

// Sent by the tick to the main window: wParam 0, lParam 0.
constexpr UINT WM_AUTO_REFRESH_BLOGS = 0xFBB;
// Sent by the pump to the main window: wParam = feed id, lParam 0.
constexpr UINT WM_REFRESH_BLOG = 0xFBD;

// While fewer than this many feeds are refreshed, the pump starts up to this
// many more.
constexpr int kRefreshStartLimit = 5;

// Job numbers: the timer's parameter.
enum PeriodicJob {
    kJobMessagePoll = 0,
    kJobRefreshTick = 1,
    kJobQueuePump = 2,
    kPeriodicJobCount = 3
};

struct CPeriodicJobTimes {
    DWORD firstRun = 0;  // ms after the timers are made
    DWORD period = 0;    // ms
};
// The program's times are 3 s / 10 min, 5 s / 1 min and 7 s / 5 s; tests and
// the benchmark shorten them before the jobs are created.
void SetPeriodicJobTimes(int job, CPeriodicJobTimes times);
CPeriodicJobTimes GetPeriodicJobTimes(int job);
void ResetPeriodicJobTimes();
// The message shown when the job's timer cannot be made.
const char* GetPeriodicJobFailureText(int job);

// Creates the timer queue once; TRUE in every case (a missing queue shows up
// when the timers are made).
BOOL InitTimerQueue();
// TRUE when a queue was made.
BOOL CreateAppTimerQueue();
// Stops the jobs: no run starts after this returns. A run still in progress
// finishes on its own; everything it reaches lives as long as the process.
void ReleaseTimerQueue();
void DeleteAppTimerQueue();
// TRUE from ReleaseTimerQueue until the next InitTimerQueue: the program is
// closing and no new automatic refresh may begin.
BOOL ArePeriodicJobsReleased();

// Start-up step of the application object: makes the three timers, the
// pump serving the main window's refresh queue and the poll asking with the
// program's settings and message mark (both held until the jobs are released); for each one that
// cannot be made, showMessage gets its text and start-up goes on. Returns
// the number of timers made.
int CreatePeriodicJobs(std::shared_ptr<CIDQueue_Helper> queue,
                       std::shared_ptr<const CProgramSettings> settings,
                       const std::function<void(const std::string&)>& showMessage);
// Waits until no job run is in progress (used at exit after the window
// messages were shut down, so no run is blocked); TRUE when none is left.
BOOL WaitForPeriodicJobs(int timeoutMs);

// The timers' callback: parameter 0 polls, 1 ticks, 2 pumps.
void PeriodicTimerCallback(void* parameter, BOOL timerOrWaitFired);

// Starts the poll request to SERVER + "/AD.aspx" (request id 0, answer to
// the main window), from one consistent copy of the settings and the mark.
void PollServerMessages(const CProgramSettings& settings);
// The poll's body for the log-on identifier and the last message time.
std::string BuildMessagePollBody(const std::string& guid, const CDateTime& lastTime);
// The poll's body for the account logged on in the copy, from its own mark.
std::string BuildMessagePollBody(const CProgramSettings::CPollCopy& copy);
// Sends WM_AUTO_REFRESH_BLOGS to the main window and waits for it.
void SendAutoRefreshTick();
// When fewer than kRefreshStartLimit refreshes run, takes up to
// kRefreshStartLimit queued feeds, in the queue's order, and sends
// WM_REFRESH_BLOG for each. Also
// called on the user-interface thread right after feeds were queued and
// whenever a refresh ends, so that a free place is taken at once; the
// timer's runs are the backstop.
void StartQueuedRefreshes(CIDQueue_Helper& queue);
