// The network of one profile: the options every transfer of it follows and
// its offline switch. The application object's settings own one
// (CProgramSettings::Transport) and every copy of their network settings
// refers to it, so a request reaches the network of the profile it belongs
// to, and two profiles in one process keep theirs apart. Workers read it
// while the user-interface thread changes it: every member is thread-safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

struct CHttpTransportOptions {
    long connectTimeoutSeconds = 30;
    // A transfer slower than lowSpeedBytes per second for lowSpeedSeconds
    // seconds (waiting for the reply included) is abandoned.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 60;
    // The whole transfer, redirects included, ends after this many seconds
    // (feeds and server replies are small; a server that sends a few bytes a
    // second must not hold a refresh slot for ever).
    long totalTimeoutSeconds = 120;
    // A reply body larger than this, after decompression, fails the transfer.
    size_t maxReplyBytes = size_t{32} << 20;
    // The proxy to use ("http://host:port"); empty: the system's proxy.
    std::string proxy;
};

class CHttpNetwork {
public:
    CHttpNetwork() = default;
    ~CHttpNetwork();
    CHttpNetwork(const CHttpNetwork&) = delete;
    CHttpNetwork& operator=(const CHttpNetwork&) = delete;

    // The options of every later transfer.
    void SetOptions(const CHttpTransportOptions& options) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_options = options;
    }
    CHttpTransportOptions Options() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_options;
    }

    // The offline switch: while it is on, no transfer starts. The requests
    // fail at once, and every transfer that takes its rules from
    // ApplyHttpTransferRules fails before it opens a connection.
    void SetWorkOffline(bool offline) { m_offline.store(offline); }
    bool IsWorkOffline() const { return m_offline.load(); }

    // The idle transfer handles the synchronous requests of this network
    // borrow (httptransport.cpp): a cache, so it changes on a const network.
    // Take gives null when none is idle; Keep is FALSE when the handle could
    // not be kept (the caller then ends it).
    void* TakeIdleHandle() const;
    bool KeepIdleHandle(void* curl) const;

private:
    mutable std::mutex m_mutex;
    CHttpTransportOptions m_options;
    std::atomic<bool> m_offline{false};
    mutable std::mutex m_handlesMutex;
    mutable std::vector<void*> m_idleHandles;
};
