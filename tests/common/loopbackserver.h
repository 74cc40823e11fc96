// A TCP server on 127.0.0.1: every accepted connection runs the handler on a
// thread of its own with the raw socket, so a test can speak any protocol
// byte by byte (cut replies, wrong ranges, drips, stalls, early closes).
// Stopping ends every connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

class CLoopbackServer {
public:
    using Handler = std::function<void(int fd, CLoopbackServer& server)>;

    explicit CLoopbackServer(Handler handler) : m_handler(std::move(handler)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_listen, 32) != 0)
            return;
        socklen_t len = sizeof(addr);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_accept = std::thread([this] { AcceptLoop(); });
        // Named before the server is handed out, and so every connection's
        // thread too (a new thread takes the name of the thread that makes
        // it): a test that counts the threads bearing the program's name
        // never counts the server's.
        pthread_setname_np(m_accept.native_handle(), "qv-loopback");
    }
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;
    ~CLoopbackServer() { Stop(); }

    void Stop() {
        m_stopping = true;
        if (m_accept.joinable()) m_accept.join();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int fd : m_open) ::shutdown(fd, SHUT_RDWR);
        }
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& w : workers) w.join();
        if (m_listen >= 0) ::close(m_listen);
        m_listen = -1;
    }

    int Port() const { return m_port; }
    bool Stopping() const { return m_stopping; }
    int Connections() const { return m_connections; }

    // Sends everything (false when the peer went away).
    static bool SendAll(int fd, const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (n > 0) {
            ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }
    static bool SendAll(int fd, const std::string& s) { return SendAll(fd, s.data(), s.size()); }

    // Reads until the text ends with the terminator (or gives up after the
    // time); the text read so far is returned either way.
    std::string ReadUntil(int fd, const std::string& terminator, int timeoutMs = 5000) {
        std::string got;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_stopping && std::chrono::steady_clock::now() < until) {
            if (got.size() >= terminator.size() &&
                got.compare(got.size() - terminator.size(), terminator.size(), terminator) == 0)
                break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char c;
            if (::recv(fd, &c, 1, 0) != 1) break;
            got.push_back(c);
        }
        return got;
    }
    // Reads exactly n bytes; false on close or time-out.
    bool ReadExactly(int fd, std::string& out, size_t n, int timeoutMs = 5000) {
        out.clear();
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n && !m_stopping && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t k = ::recv(fd, buf, std::min(sizeof(buf), n - out.size()), 0);
            if (k <= 0) return false;
            out.append(buf, static_cast<size_t>(k));
        }
        return out.size() == n;
    }
    // Waits until the server is stopped or the time has passed.
    void Sleep(int ms) {
        for (int i = 0; i < ms / 10 && !m_stopping; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

private:
    void AcceptLoop() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++m_connections;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open.push_back(fd);
            m_workers.emplace_back([this, fd] {
                m_handler(fd, *this);
                {
                    std::lock_guard<std::mutex> l(m_mutex);
                    m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
                }
                ::close(fd);
            });
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<int> m_open;
    std::vector<std::thread> m_workers;
};

// Reproducible bytes for file contents.
inline std::string TestBytes(size_t n, unsigned seed = 7) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

}  // namespace qvtest
