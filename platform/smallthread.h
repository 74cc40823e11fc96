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

// A few workers of one owner that take its jobs in their order: workers
// start as jobs come, up to the limit, wait for more while the pool lives,
// and are joined when it goes, so no job outlives its owner and a burst of
// jobs starts no more threads than the limit. Any thread may post a job; the
// pool is closed by its owner's thread, never from a job.
class CSmallWorkerPool {
public:
    explicit CSmallWorkerPool(size_t maxWorkers, std::size_t stackBytes = kSmallThreadStackBytes);
    ~CSmallWorkerPool() { JoinAll(); }
    CSmallWorkerPool(const CSmallWorkerPool&) = delete;
    CSmallWorkerPool& operator=(const CSmallWorkerPool&) = delete;

    // Queues fn for the next free worker. FALSE, with fn destroyed and not
    // run, once the pool was closed, or when no worker runs and none could
    // be started.
    BOOL Start(std::function<void()> fn);
    // Lets every worker finish the job it runs, drops the jobs still
    // waiting, and joins the workers; later starts fail.
    void JoinAll();
    // Workers started and not yet joined.
    size_t Count() const;

private:
    struct CQueue;
    const size_t m_maxWorkers;
    const std::size_t m_stackBytes;
    std::shared_ptr<CQueue> m_queue;
    mutable std::mutex m_mutex;  // m_workers
    std::list<std::unique_ptr<CSmallThread>> m_workers;
};

// Names a thread from the thread that started it, so that it bears the name
// from the moment its start returns: a thread that names itself bears its
// starter's name until it first runs. The name has at most 15 characters.
void NameThread(std::thread& thread, const char* name);
