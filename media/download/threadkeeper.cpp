/*
 * Keeps one process-wide list of threads, each paired with a callback that tells when it has
 * finished. Handing in a thread sweeps out the finished ones, which are joined after the lock is
 * released.
 */
#include "media/download/threadkeeper.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

class CThreadKeeper {
public:
    ~CThreadKeeper() {
        std::vector<CKept> rest;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            rest.swap(m_kept);
        }
        // Does not ask ended: the program's exit waits for the slowest kept thread.
        for (CKept& k : rest) k.thread.join();
    }

    void Keep(std::thread thread, std::function<bool()> ended) {
        std::vector<CKept> done;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto it = m_kept.begin(); it != m_kept.end();) {
                // Runs under m_mutex, so ended must not call back into the keeper.
                if (it->ended()) {
                    done.push_back(std::move(*it));
                    it = m_kept.erase(it);
                } else {
                    ++it;
                }
            }
            m_kept.push_back({std::move(thread), std::move(ended)});
        }
        for (CKept& k : done) k.thread.join();
    }

private:
    struct CKept {
        std::thread thread;
        std::function<bool()> ended;
    };
    std::mutex m_mutex;
    std::vector<CKept> m_kept;
};

CThreadKeeper& Keeper() {
    static CThreadKeeper keeper;
    return keeper;
}

}  // namespace

void KeepThreadUntilItEnds(std::thread thread, std::function<bool()> ended) {
    // A thread that is not joinable would make join throw.
    if (thread.joinable()) Keeper().Keep(std::move(thread), std::move(ended));
}
