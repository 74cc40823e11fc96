// Checks of the rules that comments state, active in debug builds (NDEBUG not
// defined): calls that belong to the user-interface thread, and exceptions
// that a catch-all handler swallows.
#pragma once

#include <exception>

#include "platform/log.h"

// Marks the calling thread as the user-interface thread: the thread that owns
// the windows, the program's database connection and the settings objects.
// Opening the database and the wx message dispatcher mark it.
void MarkUiThread();
// True on the marked thread, and while no thread is marked.
bool IsUiThread();
// Prints what was called off the user-interface thread and aborts.
[[noreturn]] void ReportWrongThread(const char* what);

#ifdef NDEBUG
#define QV_UI_THREAD_ONLY(what) ((void)0)
#else
#define QV_UI_THREAD_ONLY(what) (IsUiThread() ? (void)0 : ReportWrongThread(what))
#endif

// Called inside a catch (...) handler that goes on without the exception:
// logs where the exception was dropped and what it was.
inline void ReportDroppedException(const char* where) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        LogPrintf(ELogLevel::Error, "exception dropped in %s: %s", where, e.what());
    } catch (...) {
        LogPrintf(ELogLevel::Error, "exception dropped in %s", where);
    }
}
