#include "platform/smallthread.h"

#include <limits.h>
#include <pthread.h>

#include <memory>

#include "platform/debugchecks.h"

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

void* ThreadMain(void* raw) {
    std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(raw));
    try {
        (*fn)();
    } catch (...) {
        ReportDroppedException("a worker thread");
    }
    return nullptr;
}

}  // namespace

BOOL StartDetachedThread(std::function<void()> fn, std::size_t stackBytes) {
    if (!fn) return FALSE;
    std::size_t size = stackBytes * kStackScale;
    if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
    std::unique_ptr<std::function<void()>> owned;
    try {
        owned = std::make_unique<std::function<void()>>(std::move(fn));
    } catch (...) {
        ReportDroppedException("the start of a worker thread");
        return FALSE;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return FALSE;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attr, size) == 0 &&
                         pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0 &&
                         pthread_create(&thread, &attr, ThreadMain, owned.get()) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return FALSE;
    owned.release();  // the thread owns it now
    return TRUE;
}
