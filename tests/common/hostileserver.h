// An HTTP server on 127.0.0.1 that behaves as a hostile or broken one does:
// a body that never ends, a declared length of gigabytes, a compression bomb,
// a reply that trickles a few bytes a second, or a plain good reply. Each
// connection has a thread of its own; Stop (or the destructor) ends them all.
#pragma once

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "commandoutput.h"
#include "loopbackserver.h"

namespace qvtest {

class CHostileServer {
public:
    enum class Mode {
        good,        // the body as given, with its length
        endless,     // a body that never ends, no length
        hugeLength,  // "Content-Length: 5000000000", then an endless body
        gzipBomb,    // the body given (gzip bytes) sent as Content-Encoding: gzip
        trickle,     // the body given, two bytes a second
    };

    CHostileServer() = default;
    ~CHostileServer() { Stop(); }
    CHostileServer(const CHostileServer&) = delete;
    CHostileServer& operator=(const CHostileServer&) = delete;

    void Route(const std::string& path, Mode mode, std::string body = std::string()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[path] = {mode, std::move(body)};
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + path;
    }
    bool IsListening() const { return m_server.Port() > 0; }
    void Stop() { m_server.Stop(); }

private:
    struct CRoute {
        Mode mode = Mode::good;
        std::string body;
    };

    bool Send(int fd, const std::string& bytes) {
        return !m_server.Stopping() && CLoopbackServer::SendAll(fd, bytes);
    }

    void Serve(int fd) {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        const size_t sp = request.find(' ');
        const size_t sp2 = sp == std::string::npos ? sp : request.find(' ', sp + 1);
        std::string path =
            sp2 == std::string::npos ? std::string() : request.substr(sp + 1, sp2 - sp - 1);
        path = path.substr(0, path.find('?'));
        CRoute route;
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (auto it = m_routes.find(path); it != m_routes.end()) {
                route = it->second;
                found = true;
            }
        }
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
        const std::string block(65536, 'x');
        if (!found) {
            Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (route.mode == Mode::good) {
            Send(fd, head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n" +
                         route.body);
        } else if (route.mode == Mode::endless || route.mode == Mode::hugeLength) {
            std::string h = head;
            if (route.mode == Mode::hugeLength) h += "Content-Length: 5000000000\r\n";
            if (Send(fd, h + "\r\n<rss><channel><title>"))
                while (!m_server.Stopping() && Send(fd, block)) {
                }
        } else if (route.mode == Mode::gzipBomb) {
            Send(fd, head + "Content-Encoding: gzip\r\nContent-Length: " +
                         std::to_string(route.body.size()) + "\r\n\r\n" + route.body);
        } else if (route.mode == Mode::trickle) {
            if (Send(fd,
                     head + "Content-Length: " + std::to_string(route.body.size()) + "\r\n\r\n"))
                for (size_t i = 0; i < route.body.size() && !m_server.Stopping(); i += 2) {
                    if (!Send(fd, route.body.substr(i, 2))) break;
                    for (int t = 0; t < 20 && !m_server.Stopping(); ++t)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
        }
    }

    std::mutex m_mutex;
    std::map<std::string, CRoute> m_routes;
    // Last, so that it stops its connections before the routes go.
    CLoopbackServer m_server{[this](int fd, CLoopbackServer&) { Serve(fd); }};
};

// count bytes of zeros compressed with gzip (a compression bomb of the size
// wanted), made with the system's gzip.
inline std::string GzipOfZeros(size_t count) {
    return CommandOutput("head -c " + std::to_string(count) + " /dev/zero | gzip -c -9", true);
}

}  // namespace qvtest
