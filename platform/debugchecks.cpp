/*
 * Keeps the marked thread's id in one process-wide atomic, so other threads can compare themselves
 * with it without a lock.
 */
#include "platform/debugchecks.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<std::thread::id>& UiThread() {
    static std::atomic<std::thread::id> id{};
    return id;
}

}  // namespace

void MarkUiThread() {
    UiThread().store(std::this_thread::get_id());
}

bool IsUiThread() {
    const std::thread::id ui = UiThread().load();
    // A default id means that no thread is marked yet.
    return ui == std::thread::id() || ui == std::this_thread::get_id();
}

void ReportWrongThread(const char* what) {
    std::fprintf(stderr, "quorvel: %s called off the user-interface thread\n", what);
    std::abort();
}
