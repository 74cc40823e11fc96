/*
 * Renders pages one at a time on a worker thread and passes results back through the application's
 * event queue. Run() puts a task in a one-place slot, Loop() takes it, and the queued delivery
 * calls done. m_lock guards the slot, the running task's cancel flag and m_stop, but not m_serial
 * or m_busy.
 */
#include "mainwnd/reading/pagerenderworker.h"

#include <wx/app.h>

#include <utility>

#include "platform/debugchecks.h"

// m_thread is declared last, so the members Loop() uses are constructed before it starts.
CPageRenderWorker::CPageRenderWorker()
    : m_alive(std::make_shared<CPageRenderWorker*>(this)), m_thread([this] { Loop(); }) {}

CPageRenderWorker::~CPageRenderWorker() {
    *m_alive = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_pending.reset();
        if (m_runningCancel) m_runningCancel->store(true);
    }
    m_wake.notify_all();
    m_thread.join();
}

void CPageRenderWorker::Run(CStyledPageJob job, Done done) {
    auto task = std::make_unique<CTask>();
    task->job = std::move(job);
    task->done = std::move(done);
    task->cancel = std::make_shared<std::atomic<bool>>(false);
    task->serial = ++m_serial;
    m_busy = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_runningCancel) m_runningCancel->store(true);
        m_pending = std::move(task);
    }
    m_wake.notify_all();
}

void CPageRenderWorker::Cancel() {
    ++m_serial;
    m_busy = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending.reset();
    if (m_runningCancel) m_runningCancel->store(true);
}

void CPageRenderWorker::Loop() {
    for (;;) {
        std::unique_ptr<CTask> task;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || m_pending; });
            if (m_stop) return;
            task = std::move(m_pending);
            // Set under the lock that empties the slot, so Run() and Cancel() find a task either
            // pending or running.
            m_runningCancel = task->cancel;
        }
        auto page = std::make_shared<CStyledPage>();
        try {
            *page = RunStyledPage(task->job, task->cancel.get());
        } catch (...) {
            // The default page still goes on to delivery, so a failure can reach done.
            ReportDroppedException("a reading page's rendering");
            *page = CStyledPage();
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_runningCancel.reset();
            if (m_stop) return;
        }
        if (task->cancel->load() || page->cancelled || !wxTheApp) continue;
        std::weak_ptr<CPageRenderWorker*> alive = m_alive;
        const unsigned serial = task->serial;
        wxTheApp->CallAfter([alive, serial, page, done = std::move(task->done)] {
            auto self = alive.lock();
            // After two Run() calls, a delivery queued with serial 1 finds m_serial at 2 and
            // returns, leaving m_busy set for the second.
            if (!self || !*self || (*self)->m_serial != serial) return;
            (*self)->m_busy = false;
            done(*page);
        });
    }
}
