// How a dialog runs a request "synchronously": the caller waits for the
// answer as if the call blocked, but the transfer runs on a worker thread
// while this thread serves its event loop, so the busy strip keeps playing
// and windows keep painting. Meanwhile the wait cursor shows and no window
// takes input.
#pragma once

#include <wx/utils.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "controls/pictures/gifanimator.h"
#include "core/storage/database.h"
#include "platform/debugchecks.h"

class wxWindow;

// The dialog's busy time: the wait cursor (unless not wanted), every
// window's input off, the strip (when it loaded) playing at its position.
// The end stops the strip and repaints the dialog under it.
class CBusyScope {
public:
    CBusyScope(wxWindow* dialog, CGifAnimator* strip, bool waitCursor = true);
    ~CBusyScope();
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;

private:
    wxWindow* m_dialog;
    CGifAnimator* m_strip;
    std::optional<wxBusyCursor> m_cursor;
    std::unique_ptr<wxWindowDisabler> m_disabler;
};

// Runs work on a worker thread and returns when it has ended, serving this
// thread's events meanwhile. work must not touch windows or the database.
// Returns FALSE when no thread could be started (work did not run).
BOOL RunOnWorker(const std::function<void()>& work);

// How a window runs an import, under the caller's busy scope (CBusyScope:
// the wait cursor, no window takes input): read (the file, no database) on
// a worker, then store here, in one transaction whose slices take turns
// with the display: between two of them progress shows the figures (show),
// and the windows paint and the timers run. While store runs the messages
// for this thread's targets wait (CWxDispatcher::Hold), so nothing joins
// its transaction. FALSE when a part fails.
struct CImportPump {
    std::function<void(size_t done, size_t total)> show;

    BOOL Run(const std::function<BOOL()>& read,
             const std::function<BOOL(const CSliceProgress&)>& store) const;
    // The pump as an import takes it (it must outlive the import).
    CImportRunner Runner() const {
        return [this](const std::function<BOOL()>& read,
                      const std::function<BOOL(const CSliceProgress&)>& store) {
            return Run(read, store);
        };
    }
};

// The request under the busy scope; its answer, or failure when it throws
// or cannot start.
template <class R>
R RunSyncRequest(wxWindow* dialog, CGifAnimator* strip, const std::function<R()>& transfer,
                 R failure) {
    CBusyScope busy(dialog, strip);
    R result = failure;
    const BOOL ran = RunOnWorker([&] {
        try {
            result = transfer();
        } catch (...) {
            ReportDroppedException("a dialog's server transfer");
            result = failure;
        }
    });
    return ran ? result : failure;
}
