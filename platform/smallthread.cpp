/*
 * Runs functions on pthreads with a chosen stack size, singly through CSmallThread or queued
 * through CSmallWorkerPool. A thread shares ownership of its state, and a worker that of the
 * queue, so neither vanishes while still in use. The pool's Start queues a job, adds a worker when
 * the idle ones are too few and the limit allows, and wakes one; JoinAll closes the queue and
 * waits. Where both pool locks are needed, the one for the worker list is taken before the
 * queue's.
 */
#include "platform/smallthread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <memory>

#include "platform/debugchecks.h"
#include "platform/log.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented code uses larger stack frames; a request for 64 KiB becomes 256 KiB.
constexpr std::size_t kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr std::size_t kStackScale = 4;
#else
constexpr std::size_t kStackScale = 1;
#endif
#else
constexpr std::size_t kStackScale = 1;
#endif

void RunReported(std::function<void()>& fn) {
    // An exception leaving a thread's routine would end the whole program.
    try {
        fn();
    } catch (...) {
        ReportDroppedException("a worker thread");
    }
    fn = nullptr;  // what it holds goes on this thread, before it counts as ended
}

// Starts routine(arg) on a thread with a stack of stackBytes (scaled for the
// sanitizers, at least the system's minimum).
bool CreateThread(pthread_t* thread, std::size_t stackBytes, void* (*routine)(void*), void* arg) {
    std::size_t size = stackBytes * kStackScale;
    // pthread_attr_setstacksize refuses a size below this minimum.
    if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    const bool started = pthread_attr_setstacksize(&attr, size) == 0 &&
                         pthread_create(thread, &attr, routine, arg) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

}  // namespace

struct CSmallThread::CState {
    std::function<void()> fn;
    pthread_t thread{};
    pid_t process = 0;  // the process the thread runs in
    bool joinable = false;
    std::atomic<bool> finished{false};

    static void* Main(void* raw) {
        // The thread keeps the state while it runs, whatever its owner does.
        std::unique_ptr<std::shared_ptr<CState>> self(static_cast<std::shared_ptr<CState>*>(raw));
        CState& st = **self;
        RunReported(st.fn);
        // Set after the function object has been destroyed, so Finished also means that its
        // captures are gone. The thread itself may still be returning.
        st.finished.store(true);
        return nullptr;
    }
};

CSmallThread::~CSmallThread() {
    Join();
}

BOOL CSmallThread::Start(std::function<void()> fn, std::size_t stackBytes) {
    // m_state stays set after Join, so an object runs one thread in its life.
    if (!fn || m_state) return FALSE;
    std::shared_ptr<CState> st;
    std::unique_ptr<std::shared_ptr<CState>> arg;
    try {
        st = std::make_shared<CState>();
        st->fn = std::move(fn);
        arg = std::make_unique<std::shared_ptr<CState>>(st);
    } catch (...) {
        ReportDroppedException("the start of a worker thread");
        return FALSE;
    }
    st->process = getpid();
    // On failure arg still owns the heap copy and frees it on return.
    if (!CreateThread(&st->thread, stackBytes, &CState::Main, arg.get())) return FALSE;
    // The thread may have freed the copy by now; release only forgets the pointer.
    arg.release();  // the thread owns it now
    st->joinable = true;
    m_state = std::move(st);
    return TRUE;
}

void CSmallThread::Join() {
    if (!m_state || !m_state->joinable) return;
    // Cleared first so that a second Join, such as the destructor's, does nothing; joining a
    // pthread twice is undefined.
    m_state->joinable = false;
    // A forked child has none of its parent's threads: nothing to wait for.
    if (m_state->process != getpid()) return;
    if (pthread_equal(m_state->thread, pthread_self())) {
        // Its own owner cannot wait for itself; the state stays with the
        // thread until it returns.
        LogPrintf(ELogLevel::Error, "a worker thread was asked to join itself");
        pthread_detach(m_state->thread);
        return;
    }
    pthread_join(m_state->thread, nullptr);
}

bool CSmallThread::Finished() const {
    return m_state && m_state->finished.load();
}

bool CSmallThread::Started() const {
    return m_state != nullptr;
}

struct CSmallWorkerPool::CQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    // Workers inside the wait, including one already notified that has not yet got the mutex back.
    size_t idle = 0;
    bool closed = false;

    void Work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ++idle;
            // The condition is tested before sleeping, so a job queued while this worker was busy
            // is taken without a new notification.
            wake.wait(lock, [this] { return closed || !jobs.empty(); });
            --idle;
            if (closed) return;
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            // The job runs unlocked, so other workers can take jobs meanwhile and the job may
            // itself call Start.
            lock.unlock();
            RunReported(job);
            lock.lock();
        }
    }
};

CSmallWorkerPool::CSmallWorkerPool(size_t maxWorkers, std::size_t stackBytes)
    : m_maxWorkers(maxWorkers ? maxWorkers : 1),
      m_stackBytes(stackBytes),
      m_queue(std::make_shared<CQueue>()) {}

BOOL CSmallWorkerPool::Start(std::function<void()> fn) {
    if (!fn) return FALSE;
    // Held to the end, so two callers cannot both pass the limit check and add a worker too many.
    std::lock_guard<std::mutex> workersLock(m_mutex);
    bool needWorker = false;
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        if (m_queue->closed) return FALSE;
        try {
            m_queue->jobs.push_back(std::move(fn));
        } catch (...) {
            ReportDroppedException("the queueing of a worker's job");
            return FALSE;
        }
        // Compares with the queue's length, not with zero: one idle worker and two queued jobs
        // call for another worker. At the limit the job waits until a worker is free.
        needWorker = m_queue->idle < m_queue->jobs.size() && m_workers.size() < m_maxWorkers;
    }
    if (needWorker) {
        bool started = false;
        try {
            auto worker = std::make_unique<CSmallThread>();
            started = worker->Start([queue = m_queue] { queue->Work(); }, m_stackBytes);
            if (started) m_workers.push_back(std::move(worker));
        } catch (...) {
            ReportDroppedException("the start of a worker thread");
        }
        if (!started && m_workers.empty()) {
            // Nobody would ever take it.
            std::lock_guard<std::mutex> lock(m_queue->mutex);
            m_queue->jobs.pop_back();
            return FALSE;
        }
    }
    m_queue->wake.notify_one();
    return TRUE;
}

void CSmallWorkerPool::JoinAll() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->closed = true;
        // Jobs not yet begun are discarded, not run, and are destroyed after the queue's lock is
        // released.
        dropped.swap(m_queue->jobs);
    }
    // All waiting workers must see closed, not just one.
    m_queue->wake.notify_all();
    std::list<std::unique_ptr<CSmallThread>> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
    }
    // Joined outside the lock: a job may still post or count.
    workers.clear();
}

// Counts started workers, idle ones included; the number falls only in JoinAll.
size_t CSmallWorkerPool::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workers.size();
}

void NameThread(std::thread& thread, const char* name) {
    // Linux allows 15 characters; a longer name is refused and the thread keeps its old one.
    pthread_setname_np(thread.native_handle(), name);
}
