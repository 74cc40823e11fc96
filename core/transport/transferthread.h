// One thread that runs many HTTP transfers at once on the transfer library's
// multi interface: each request is a CHttpExchange (httptransport.h) set up
// as the synchronous calls set theirs up, and a server that trickles holds
// up only its own transfers. The thread belongs to this object, which joins
// it when it goes; transfers still under way then are cancelled.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/transport/httptransport.h"
#include "platform/smallthread.h"

class CTransferThread {
public:
    // Runs on the transfer thread before the transfer is set up; whatever it
    // throws fails the exchange with the exception's text.
    using Before = std::function<void()>;
    // Runs on the transfer thread once the exchange has its outcome (a
    // cancelled one too). It must not wait for the transfer thread's owner.
    using Done = std::function<void(CHttpExchange&)>;

    CTransferThread();
    // Shutdown.
    ~CTransferThread();
    CTransferThread(const CTransferThread&) = delete;
    CTransferThread& operator=(const CTransferThread&) = delete;

    // Queues the exchange and returns at once; the thread starts with the
    // first one. FALSE when the thread cannot take it (it could not start,
    // or it was shut down): neither function then runs.
    bool Add(std::unique_ptr<CHttpExchange> exchange, Before before, Done done);
    // Cancels every transfer under way or waiting (each ends failed with
    // "the transfer was cancelled" and its Done runs) and joins the thread;
    // later Adds fail. Never from the transfer thread itself.
    void Shutdown();

private:
    struct CJob {
        std::unique_ptr<CHttpExchange> exchange;
        Before before;
        Done done;
    };
    void Run();
    static void Finish(CJob& job);

    CURLM* m_multi = nullptr;  // made with the object, so Add can wake the thread
    std::mutex m_mutex;
    std::deque<CJob> m_waiting;
    bool m_stopping = false;
    CSmallThread m_thread;
};
