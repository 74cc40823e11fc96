// A loopback HTTP server that plays scripted replies byte for byte: the
// member pages of the import tests (good, slow, failing, redirecting,
// chunked, asking for a password). Each connection has a thread of its own;
// Stop (or the destructor) ends them all, slow replies included.
#pragma once

#include <pthread.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "loopbackserver.h"

namespace qvtest {

class CPageServer {
public:
    struct CReply {
        std::string head;  // status line and headers, without the blank line
        std::string body;
        int pieceBytes = 0;  // > 0: the body goes out in pieces this large...
        int pieceGapMs = 0;  // ...this far apart
    };

    CPageServer() = default;
    ~CPageServer() { Stop(); }
    CPageServer(const CPageServer&) = delete;
    CPageServer& operator=(const CPageServer&) = delete;

    // A 200 reply with Content-Length.
    static CReply Page(const std::string& body, int pieceBytes = 0, int gapMs = 0) {
        return {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                    std::to_string(body.size()),
                body, pieceBytes, gapMs};
    }
    void Route(const std::string& path, CReply reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = std::move(reply);
    }
    // The name of the threads that serve a connection.
    static constexpr const char* kThreadName = "qv-pageserver";

    int Port() const { return m_server.Port(); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }
    std::string Url(const std::string& path) const { return "http://" + Host() + path; }
    // The request targets seen, in order, and their header blocks.
    std::vector<std::string> Targets() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    void Stop() { m_server.Stop(); }

private:
    bool Send(int fd, const std::string& bytes) {
        return !m_server.Stopping() && CLoopbackServer::SendAll(fd, bytes);
    }

    void Serve(int fd) {
        // Named, so that a test can tell the server's threads from its own.
        pthread_setname_np(pthread_self(), kThreadName);
        // Keep-alive: several requests may come on one connection (a retry
        // with credentials does).
        std::string pending;
        char buf[4096];
        while (!m_server.Stopping()) {
            size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos &&
                   pending.size() < 65536) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) return;
                pending.append(buf, static_cast<size_t>(n));
            }
            if (end == std::string::npos) break;
            const std::string request = pending.substr(0, end + 4);
            pending.erase(0, end + 4);
            const size_t sp = request.find(' ');
            const size_t sp2 = sp == std::string::npos ? sp : request.find(' ', sp + 1);
            const std::string target =
                sp2 == std::string::npos ? std::string() : request.substr(sp + 1, sp2 - sp - 1);
            CReply reply;
            bool found = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_targets.push_back(target);
                m_requests.push_back(request);
                if (auto it = m_routes.find(target); it != m_routes.end()) {
                    reply = it->second;
                    found = true;
                }
            }
            if (!found) reply = {"HTTP/1.1 404 Not Found\r\nContent-Length: 0", ""};
            if (!Send(fd, reply.head + "\r\n\r\n")) break;
            if (reply.pieceBytes <= 0) {
                if (!Send(fd, reply.body)) break;
            } else {
                for (size_t i = 0; i < reply.body.size() && !m_server.Stopping();
                     i += reply.pieceBytes) {
                    if (!Send(fd, reply.body.substr(i, reply.pieceBytes))) break;
                    for (int t = 0; t < reply.pieceGapMs && !m_server.Stopping(); t += 10)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
            }
            if (reply.head.find("Connection: close") != std::string::npos) break;
        }
    }

    mutable std::mutex m_mutex;
    std::map<std::string, CReply> m_routes;
    std::vector<std::string> m_targets;
    std::vector<std::string> m_requests;
    // Last, so that it stops its connections before the routes go.
    CLoopbackServer m_server{[this](int fd, CLoopbackServer&) { Serve(fd); }};
};

}  // namespace qvtest
