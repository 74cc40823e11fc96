#include "platform/timerqueue.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/debugchecks.h"
#include "platform/smallthread.h"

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

// One worker thread of a queue. busy is guarded by the queue's mutex and
// set while the worker holds a run; ended is set as the thread leaves.
struct Worker {
    std::thread thread;
    bool busy = false;
    std::atomic<bool> ended{false};
};

// Everything a queue's threads use; they hold it by shared ownership, so it
// outlives the queue's deletion for as long as one of them still runs. The
// thread objects are taken out of it when the queue is deleted.
struct QueueState {
    std::mutex mutex;
    std::condition_variable cv;
    bool stopped = false;
    std::map<HQUEUETIMER, std::shared_ptr<Timer>> timers;
    std::deque<std::shared_ptr<Timer>> work;  // runs that are due, oldest first
    std::thread scheduler;
    std::vector<std::shared_ptr<Worker>> workers;
    int idle = 0;
};

// The live queues, and the workers of deleted queues that were still in a
// callback then: each is joined once it has ended (at the next creation or
// deletion of a queue), and at exit every one is waited for.
struct Table {
    std::mutex mutex;
    std::unordered_map<HTIMERQUEUE, std::shared_ptr<QueueState>> queues;
    std::vector<std::shared_ptr<Worker>> finishing;
    std::uintptr_t next = 1;

    ~Table();
};

Table& Tab() {
    static Table t;
    return t;
}

std::shared_ptr<QueueState> FindQueue(HTIMERQUEUE q) {
    Table& t = Tab();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.queues.find(q);
    return it == t.queues.end() ? nullptr : it->second;
}

void WorkerMain(std::shared_ptr<QueueState> qs, Worker* self) {
    std::unique_lock<std::mutex> lock(qs->mutex);
    for (;;) {
        ++qs->idle;
        qs->cv.wait(lock, [&] { return qs->stopped || !qs->work.empty(); });
        --qs->idle;
        if (qs->stopped) break;
        auto timer = qs->work.front();
        qs->work.pop_front();
        if (!timer->active) continue;
        self->busy = true;
        lock.unlock();
        try {
            timer->callback(timer->parameter, TRUE);
        } catch (...) {
            // A failing job must not take the worker, or the program, down.
            ReportDroppedException("a timer queue callback");
        }
        lock.lock();
        self->busy = false;
    }
    self->ended = true;
}

// Gives a due run to a worker, starting one when none is free.
void HandOut(QueueState& qs, const std::shared_ptr<Timer>& timer,
             const std::shared_ptr<QueueState>& self) {
    qs.work.push_back(timer);
    if (qs.idle < static_cast<int>(qs.work.size()) &&
        static_cast<int>(qs.workers.size()) < kMaxWorkers) {
        try {
            auto worker = std::make_shared<Worker>();
            worker->thread = std::thread(WorkerMain, self, worker.get());
            NameThread(worker->thread, kTimerQueueThreadName);
            qs.workers.push_back(std::move(worker));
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

// Joins the finishing workers that have ended.
void JoinEnded(Table& t) {
    std::vector<std::shared_ptr<Worker>> ended;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto last = std::partition(t.finishing.begin(), t.finishing.end(),
                                   [](const std::shared_ptr<Worker>& w) { return !w->ended; });
        ended.assign(std::make_move_iterator(last), std::make_move_iterator(t.finishing.end()));
        t.finishing.erase(last, t.finishing.end());
    }
    for (auto& w : ended) w->thread.join();
}

// Stops a queue taken out of the table: no run starts any more. The
// scheduler and the idle workers end at once and are joined; a worker in a
// callback (perhaps the caller itself) finishes it first and is left to the
// table.
void StopQueue(Table& t, QueueState& qs) {
    std::thread scheduler;
    std::vector<std::shared_ptr<Worker>> idle, busy;
    {
        std::lock_guard<std::mutex> lock(qs.mutex);
        qs.stopped = true;
        for (auto& [id, timer] : qs.timers) timer->active = false;
        qs.timers.clear();
        qs.work.clear();
        scheduler = std::move(qs.scheduler);
        for (auto& w : qs.workers) (w->busy ? busy : idle).push_back(std::move(w));
        qs.workers.clear();
        qs.cv.notify_all();
    }
    if (scheduler.joinable()) scheduler.join();
    for (auto& w : idle) w->thread.join();
    if (!busy.empty()) {
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto& w : busy) t.finishing.push_back(std::move(w));
    }
    JoinEnded(t);
}

Table::~Table() {
    // Queues nobody deleted stop now; then every callback still running is
    // waited for, so no thread of a queue outlives the program's end. The
    // table's lock is not held meanwhile: a callback may still use it.
    std::vector<std::shared_ptr<QueueState>> live;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& [h, qs] : queues) live.push_back(qs);
        queues.clear();
    }
    for (auto& qs : live) StopQueue(*this, *qs);
    std::vector<std::shared_ptr<Worker>> rest;
    {
        std::lock_guard<std::mutex> lock(mutex);
        rest.swap(finishing);
    }
    for (auto& w : rest) w->thread.join();
}

}  // namespace

HTIMERQUEUE CreateTimerQueue() {
    Table& t = Tab();
    JoinEnded(t);
    auto qs = std::make_shared<QueueState>();
    try {
        qs->scheduler = std::thread(SchedulerMain, qs);
        NameThread(qs->scheduler, kTimerQueueThreadName);
    } catch (...) {
        ReportDroppedException("the start of a timer queue");
        return 0;
    }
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
    Table& t = Tab();
    std::shared_ptr<QueueState> qs;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.queues.find(queue);
        if (it == t.queues.end()) return FALSE;
        qs = it->second;
        t.queues.erase(it);
    }
    StopQueue(t, *qs);
    return TRUE;
}
