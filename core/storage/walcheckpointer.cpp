#include "core/storage/walcheckpointer.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class CWalCheckpointer {
public:
    explicit CWalCheckpointer(std::string path)
        : m_path(std::move(path)), m_thread([this] { Run(); }) {}
    ~CWalCheckpointer() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    CWalCheckpointer(const CWalCheckpointer&) = delete;
    CWalCheckpointer& operator=(const CWalCheckpointer&) = delete;

    // From the commit's hook: the thread copies the log when it can.
    void Request() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wanted = true;
        }
        m_wake.notify_all();
    }

private:
    void Run() {
        sqlite3* db = nullptr;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_wanted || m_stop; });
                if (m_stop) break;
                m_wanted = false;
            }
            // A new connection knows the file's log only once it has read
            // the file.
            if (!db &&
                (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
                     SQLITE_OK ||
                 sqlite3_exec(db, "PRAGMA journal_mode", nullptr, nullptr, nullptr) != SQLITE_OK)) {
                sqlite3_close_v2(db);
                db = nullptr;
                continue;
            }
            // Passive: it copies what no reader still needs, and the
            // program's next commit goes on meanwhile; a later request
            // copies the rest.
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
    }

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stop = false;
    std::thread m_thread;  // last: it starts once the rest is made
};

int OnCommit(void* checkpointer, sqlite3*, const char*, int pages) {
    if (pages >= kWalCheckpointPages) static_cast<CWalCheckpointer*>(checkpointer)->Request();
    return SQLITE_OK;
}

}  // namespace

void AttachWalCheckpointer(sqlite3* db, const std::string& path) {
    if (!db) return;
    // The hook replaces the connection's own checkpoints; the checkpointer
    // lives as long as the hook (DetachWalCheckpointer takes it back).
    auto* checkpointer = new CWalCheckpointer(path);
    sqlite3_wal_hook(db, OnCommit, checkpointer);
}

void DetachWalCheckpointer(sqlite3* db) {
    if (!db) return;
    void* previous = sqlite3_wal_hook(db, nullptr, nullptr);
    if (previous) delete static_cast<CWalCheckpointer*>(previous);
    sqlite3_wal_autocheckpoint(db, kWalCheckpointPages);
}
