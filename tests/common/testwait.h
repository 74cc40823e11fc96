// Waiting in headless tests for something another thread does.
#pragma once

#include <chrono>
#include <thread>

namespace qvtest {

// Looks at the predicate every millisecond or two until it holds or the time
// is up; true when it held.
template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace qvtest
