// The reading view's renderings off the user-interface thread: the feed's
// document and the style's transformation run on a worker thread of the
// view's own, one rendering after the other. A new rendering cancels the one
// before it (its transformation stops at its next instruction); the page
// reaches the view on the user-interface thread only for the last rendering
// asked for and only while the worker lives. The worker is joined when it
// goes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "feeds/displaystyles.h"

class CPageRenderWorker {
public:
    using Done = std::function<void(CStyledPage&)>;

    CPageRenderWorker();
    // Cancels what runs and joins the thread; no page is delivered after.
    ~CPageRenderWorker();
    CPageRenderWorker(const CPageRenderWorker&) = delete;
    CPageRenderWorker& operator=(const CPageRenderWorker&) = delete;

    // Runs the job; done gets its page on the user-interface thread (not for
    // a rendering cancelled or replaced meanwhile).
    void Run(CStyledPageJob job, Done done);
    // Drops the rendering asked for last, if it has not been delivered.
    void Cancel();
    // A rendering runs or waits for its page to be delivered.
    bool IsBusy() const { return m_busy; }

private:
    struct CTask {
        CStyledPageJob job;
        Done done;
        std::shared_ptr<std::atomic<bool>> cancel;
        unsigned serial = 0;
    };
    void Loop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::unique_ptr<CTask> m_pending;
    std::shared_ptr<std::atomic<bool>> m_runningCancel;
    bool m_stop = false;
    unsigned m_serial = 0;  // of the last rendering asked for (user-interface thread)
    bool m_busy = false;
    // Tells a queued delivery whether the worker still lives.
    std::shared_ptr<CPageRenderWorker*> m_alive;
    std::thread m_thread;
};
