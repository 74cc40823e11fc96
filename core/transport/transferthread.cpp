/*
 * Runs many curl transfers at once on a single worker thread. Add queues a job under m_mutex and
 * wakes the thread; Run takes the whole queue, starts each exchange on an easy handle, drives them
 * all through m_multi and passes each outcome to the job's done callback by way of Finish.
 * Callbacks run on that thread with the mutex free, so a slow one holds up the other transfers.
 * Shutdown cancels whatever is queued or running.
 */
#include "core/transport/transferthread.h"

#include <curl/curl.h>

#include <exception>
#include <map>
#include <utility>

#include "platform/debugchecks.h"

namespace {

// The longest the thread sleeps without a wake-up; the transfer library
// wakes it sooner for its own time-outs.
constexpr int kPollMs = 1000;

}  // namespace

CTransferThread::CTransferThread() {
    InitHttpTransport();
    m_multi = curl_multi_init();
}

CTransferThread::~CTransferThread() {
    Shutdown();
    if (m_multi) curl_multi_cleanup(m_multi);
}

// On false the job was not queued and done is not called.
bool CTransferThread::Add(std::unique_ptr<CHttpExchange> exchange, Before before, Done done) {
    if (!exchange || !m_multi) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) return false;
        // The first accepted job starts the thread; holding the lock keeps two callers from both
        // starting it.
        if (!m_thread.Started() && !m_thread.Start([this] { Run(); })) return false;
        m_waiting.push_back(CJob{std::move(exchange), std::move(before), std::move(done)});
    }
    // curl remembers a wake-up sent before the poll begins, so a job queued just after Run emptied
    // the queue doesn't wait out kPollMs.
    curl_multi_wakeup(m_multi);
    return true;
}

void CTransferThread::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    if (m_multi) curl_multi_wakeup(m_multi);
    m_thread.Join();
}

void CTransferThread::Finish(CJob& job) {
    try {
        if (job.done) job.done(*job.exchange);
    } catch (...) {
        ReportDroppedException("the answer of a transfer");
    }
}

void CTransferThread::Run() {
    std::map<CURL*, CJob> running;
    for (;;) {
        std::deque<CJob> fresh;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Queue and flag are read under one lock: Add refuses jobs once m_stopping is set, so
            // a stopping pass sees the last of them.
            fresh.swap(m_waiting);
            stopping = m_stopping;
        }
        if (stopping) {
            for (CJob& job : fresh) {
                job.exchange->Fail("the transfer was cancelled");
                Finish(job);
            }
            break;
        }
        for (CJob& job : fresh) {
            try {
                if (job.before) job.before();
            } catch (const std::exception& e) {
                ReportDroppedException("a transfer");
                job.exchange->Fail(e.what());
                Finish(job);
                continue;
            } catch (...) {
                ReportDroppedException("a transfer");
                job.exchange->Fail("an unknown error");
                Finish(job);
                continue;
            }
            CURL* easy = curl_easy_init();
            if (!job.exchange->Begin(easy)) {
                if (easy) curl_easy_cleanup(easy);
                Finish(job);
                continue;
            }
            bool added = false;
            try {
                added = curl_multi_add_handle(m_multi, easy) == CURLM_OK;
                // If emplace runs out of memory, job has not been moved from yet, so the failure
                // path below can still use its exchange.
                if (added) running.emplace(easy, std::move(job));
            } catch (...) {
                ReportDroppedException("the start of a transfer");
                curl_multi_remove_handle(m_multi, easy);
                added = false;
            }
            if (!added) {
                curl_easy_cleanup(easy);
                job.exchange->Fail("the transfer could not start");
                Finish(job);
            }
        }

        int active = 0;
        curl_multi_perform(m_multi, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Both values are copied first because removing the handle invalidates msg.
            CURL* easy = msg->easy_handle;
            const CURLcode rc = msg->data.result;
            curl_multi_remove_handle(m_multi, easy);
            auto it = running.find(easy);
            if (it == running.end()) {
                curl_easy_cleanup(easy);
                continue;
            }
            CJob job = std::move(it->second);
            running.erase(it);
            job.exchange->End(easy, rc);
            // The handle points into the exchange: it goes first.
            curl_easy_cleanup(easy);
            Finish(job);
        }
        // Sleeps even with no transfer running, which keeps the loop from spinning.
        curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
    }
    // Shut down: what is under way ends here, unanswered by its server.
    for (auto& [easy, job] : running) {
        curl_multi_remove_handle(m_multi, easy);
        curl_easy_cleanup(easy);
        job.exchange->Fail("the transfer was cancelled");
        Finish(job);
    }
}
