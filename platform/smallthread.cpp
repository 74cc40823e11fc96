#include "platform/smallthread.h"

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <memory>

#include "platform/debugchecks.h"
#include "platform/log.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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
        st.finished.store(true);
        return nullptr;
    }
};

CSmallThread::~CSmallThread() {
    Join();
}

BOOL CSmallThread::Start(std::function<void()> fn, std::size_t stackBytes) {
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
    if (!CreateThread(&st->thread, stackBytes, &CState::Main, arg.get())) return FALSE;
    arg.release();  // the thread owns it now
    st->joinable = true;
    m_state = std::move(st);
    return TRUE;
}

void CSmallThread::Join() {
    if (!m_state || !m_state->joinable) return;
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

BOOL CSmallThreadSet::Start(std::function<void()> fn, std::size_t stackBytes) {
    if (!fn) return FALSE;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return FALSE;
    ReapFinished();
    try {
        m_threads.push_back(std::make_unique<CSmallThread>());
    } catch (...) {
        ReportDroppedException("the start of a worker thread");
        return FALSE;
    }
    if (m_threads.back()->Start(std::move(fn), stackBytes)) return TRUE;
    m_threads.pop_back();
    return FALSE;
}

void CSmallThreadSet::JoinAll() {
    std::list<std::unique_ptr<CSmallThread>> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        threads.swap(m_threads);
    }
    // Joined outside the lock: a job may still start or count others.
    threads.clear();
}

size_t CSmallThreadSet::Count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threads.size();
}

void CSmallThreadSet::ReapFinished() {
    m_threads.remove_if([](const std::unique_ptr<CSmallThread>& t) { return t->Finished(); });
}

void NameThread(std::thread& thread, const char* name) {
    pthread_setname_np(thread.native_handle(), name);
}
