#include "platform/timerqueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/debugchecks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Enough for the program's few periodic jobs even when each is held up by a
// slow window; further runs wait for a free worker.
constexpr int kMaxWorkers = 16;

struct Timer {
    HQUEUETIMER id = 0;
    TimerCallback callback;
    void* parameter = nullptr;
    Clock::time_point due;
    std::chrono::milliseconds period{0};
    bool active = true;
    bool scheduled = true;  // a one-shot timer stops being scheduled once it has fired
};

// Everything a queue's threads use; they hold it by shared ownership, so it
// outlives the queue's deletion for as long as one of them still runs.
struct QueueState {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopped = false;
    std::map<HQUEUETIMER, std::shared_ptr<Timer>> timers;
    std::deque<std::shared_ptr<Timer>> work;  // runs that are due, oldest first
    int workers = 0;
    int idle = 0;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<HTIMERQUEUE, std::shared_ptr<QueueState>> queues;
    std::uintptr_t next = 1;
};

Table& Tab() {
    static Table* t = new Table;  // threads abandoned at exit may still look here
    return *t;
}

std::shared_ptr<QueueState> FindQueue(HTIMERQUEUE q) {
    Table& t = Tab();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.queues.find(q);
    return it == t.queues.end() ? nullptr : it->second;
}

void WorkerMain(std::shared_ptr<QueueState> qs) {
    std::unique_lock<std::mutex> lock(qs->mutex);
    for (;;) {
        ++qs->idle;
        qs->cv.wait(lock, [&] { return qs->stopped || !qs->work.empty(); });
        --qs->idle;
        if (qs->stopped) break;
        auto timer = qs->work.front();
        qs->work.pop_front();
        if (!timer->active) continue;
        lock.unlock();
        try {
            timer->callback(timer->parameter, TRUE);
        } catch (...) {
            // A failing job must not take the worker, or the program, down.
            ReportDroppedException("a timer queue callback");
        }
        lock.lock();
    }
    --qs->workers;
}

// Gives a due run to a worker, starting one when none is free.
void HandOut(QueueState& qs, const std::shared_ptr<Timer>& timer,
             const std::shared_ptr<QueueState>& self) {
    qs.work.push_back(timer);
    if (qs.idle < static_cast<int>(qs.work.size()) && qs.workers < kMaxWorkers) {
        try {
            std::thread(WorkerMain, self).detach();
            ++qs.workers;
        } catch (...) {
            // No thread now: a running worker takes the run when it is free.
            ReportDroppedException("the start of a timer queue worker");
        }
    }
    qs.cv.notify_all();
}

void SchedulerMain(std::shared_ptr<QueueState> qs) {
    std::unique_lock<std::mutex> lock(qs->mutex);
    while (!qs->stopped) {
        auto now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (auto& [id, t] : qs->timers) {
            if (!t->active || !t->scheduled) continue;
            if (t->due <= now) {
                HandOut(*qs, t, qs);
                if (t->period.count() > 0) {
                    t->due += t->period;
                    if (t->due <= now) t->due = now + t->period;  // missed ticks are not made up
                } else {
                    t->scheduled = false;
                }
            }
            if (t->scheduled && t->due < next) next = t->due;
        }
        if (next == Clock::time_point::max())
            qs->cv.wait(lock);
        else
            qs->cv.wait_until(lock, next);
    }
}

}  // namespace

HTIMERQUEUE CreateTimerQueue() {
    auto qs = std::make_shared<QueueState>();
    try {
        std::thread(SchedulerMain, qs).detach();
    } catch (...) {
        ReportDroppedException("the start of a timer queue");
        return 0;
    }
    Table& t = Tab();
    std::lock_guard<std::mutex> lock(t.mutex);
    HTIMERQUEUE h = t.next++;
    t.queues.emplace(h, qs);
    return h;
}

BOOL CreateTimerQueueTimer(HQUEUETIMER* newTimer, HTIMERQUEUE queue, TimerCallback callback,
                           void* parameter, DWORD dueTime, DWORD period, DWORD /*flags*/) {
    if (newTimer) *newTimer = 0;
    if (!newTimer || !callback) return FALSE;
    auto qs = FindQueue(queue);
    if (!qs) return FALSE;
    auto timer = std::make_shared<Timer>();
    timer->callback = std::move(callback);
    timer->parameter = parameter;
    timer->period = std::chrono::milliseconds(period);
    timer->due = Clock::now() + std::chrono::milliseconds(dueTime);
    {
        Table& t = Tab();
        std::lock_guard<std::mutex> lock(t.mutex);
        timer->id = t.next++;
    }
    std::lock_guard<std::mutex> lock(qs->mutex);
    if (qs->stopped) return FALSE;
    qs->timers.emplace(timer->id, timer);
    *newTimer = timer->id;
    qs->cv.notify_all();
    return TRUE;
}

BOOL DeleteTimerQueueTimer(HTIMERQUEUE queue, HQUEUETIMER timer) {
    auto qs = FindQueue(queue);
    if (!qs) return FALSE;
    std::lock_guard<std::mutex> lock(qs->mutex);
    auto it = qs->timers.find(timer);
    if (it == qs->timers.end()) return FALSE;
    it->second->active = false;
    qs->timers.erase(it);
    qs->cv.notify_all();
    return TRUE;
}

BOOL DeleteTimerQueueEx(HTIMERQUEUE queue) {
    std::shared_ptr<QueueState> qs;
    {
        Table& t = Tab();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.queues.find(queue);
        if (it == t.queues.end()) return FALSE;
        qs = it->second;
        t.queues.erase(it);
    }
    std::lock_guard<std::mutex> lock(qs->mutex);
    qs->stopped = true;
    for (auto& [id, timer] : qs->timers) timer->active = false;
    qs->timers.clear();
    qs->work.clear();
    qs->cv.notify_all();
    return TRUE;
}
