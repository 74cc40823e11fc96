#pragma once
// Worker threads with a small, explicit stack. A std::thread gets the
// process default (8 MiB here), and mapping, touching and unmapping that
// much for every short job was most of what a refresh cost.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wintypes.h"

// Enough for an HTTP transfer (the resolver, TLS, the transfer library's
// own frames) with room to spare; the sanitizers' builds get more, since
// their frames are several times larger.
constexpr std::size_t kSmallThreadStackBytes = 256 * 1024;

// One joinable thread with a small stack. Its owner joins it: Join, or the
// destructor, waits for the routine to return. An exception the routine lets
// out is reported and dropped, never allowed to end the program.
class CSmallThread {
public:
    CSmallThread() = default;
    ~CSmallThread();
    CSmallThread(const CSmallThread&) = delete;
    CSmallThread& operator=(const CSmallThread&) = delete;

    // Runs fn on a new thread whose stack is stackBytes (at least the
    // system's minimum). FALSE when no thread could be started, or one was
    // started already: fn is then not run and has been destroyed.
    BOOL Start(std::function<void()> fn, std::size_t stackBytes = kSmallThreadStackBytes);
    // Waits for the routine to return; at once when none was started or it
    // was joined already. Never from the thread itself.
    void Join();
    // The routine has returned (the thread may still be ending).
    bool Finished() const;
    bool Started() const;

private:
    struct CState;
    std::shared_ptr<CState> m_state;
};

// Threads of one owner, each running one job: the set joins every one of
// them when it goes, so no job outlives its owner. Threads whose job has
// ended are joined and forgotten as new ones start. Any thread may start a
// job; the set is destroyed by its owner's thread, never from a job.
class CSmallThreadSet {
public:
    CSmallThreadSet() = default;
    ~CSmallThreadSet() { JoinAll(); }
    CSmallThreadSet(const CSmallThreadSet&) = delete;
    CSmallThreadSet& operator=(const CSmallThreadSet&) = delete;

    // As CSmallThread::Start; FALSE also once the set was joined for good.
    BOOL Start(std::function<void()> fn, std::size_t stackBytes = kSmallThreadStackBytes);
    // Waits for every job; later starts fail.
    void JoinAll();
    // Threads started and not yet joined.
    size_t Count() const;

private:
    // Joins the threads whose job has ended; m_mutex held.
    void ReapFinished();

    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<CSmallThread>> m_threads;
    bool m_closed = false;
};

// Names a thread from the thread that started it, so that it bears the name
// from the moment its start returns: a thread that names itself bears its
// starter's name until it first runs. The name has at most 15 characters.
void NameThread(std::thread& thread, const char* name);
