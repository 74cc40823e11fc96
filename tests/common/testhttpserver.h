// A small HTTP/1.1 server on 127.0.0.1 (a free port chosen by the system) for
// the test suites: canned replies per path, stalling replies, error replies,
// handlers of the test's own, and a record of every request it saw.
//
// Header-only on POSIX sockets, so every test program can use it without
// linking anything more. One connection per request ("Connection: close").
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// Orders header names without regard to case, so a multimap keyed with it finds "content-length"
// when asked for "Content-Length". Names that differ only in case count as the same key.
struct CCaseless {
    bool operator()(const std::string& a, const std::string& b) const {
        return ::strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

// Decodes in one pass, so the result of an escape is never decoded again. An escape needs two hex
// digits; a cut or malformed one such as "%4" or "%zz" is copied as it stands. With plusIsSpace,
// "a%20b+c" becomes "a b c"; without it, "a b+c", which is the rule for paths, where a plus is an
// ordinary character.
inline std::string PercentDecode(const std::string& s, bool plusIsSpace) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The casts matter: isxdigit is undefined for a negative char, which bytes above 127 are
        // where char is signed.
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own ++i then steps past the last of them.
            i += 2;
        } else if (plusIsSpace && s[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// One request as Serve parsed it. It is recorded only once its whole body has arrived, so a
// connection that breaks off earlier leaves no record.
struct CRecordedRequest {
    std::string method;
    std::string path;                                // decoded, without the query
    std::string target;                              // as sent, query included
    std::multimap<std::string, std::string> params;  // decoded query values
    // A multimap, so repeated headers are all kept.
    std::multimap<std::string, std::string, CCaseless> headers;
    // Exactly Content-Length bytes; empty when the header is absent.
    std::string body;

    bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
    // Gives an empty string both for a missing header and for an empty one; HasHeader tells them
    // apart. Of repeated headers it gives just one; go through headers to see them all.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool HasParam(const std::string& name) const { return params.count(name) > 0; }
    std::string Param(const std::string& name) const {
        auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
};

// The answer a handler or HandleUnknown fills in. It comes preset to status 200 with an empty XML
// body, so a handler sets only what differs. Content-Length and Connection are written by Serve
// and do not belong in headers.
struct CTestResponse {
    int status = 200;
    std::string contentType = "text/xml";
    std::string body;
    std::map<std::string, std::string> headers;
    void Set(const std::string& text, const std::string& type) {
        body = text;
        contentType = type;
    }
};

// A canned reply; a stalling reply sends nothing until the server is stopped,
// ReleaseStalls is called or maxStall has passed.
struct CCannedReply {
    int status = 200;
    std::string contentType = "text/xml";
    std::string body;
    std::map<std::string, std::string> headers;
    // When true, the status, type, body and headers above are ignored, as the connection closes
    // without an answer.
    bool stall = false;
    std::chrono::milliseconds maxStall{30000};
};

// A port on 127.0.0.1 where nothing listens (a connection is refused).
inline int UnusedLoopbackPort() {
    // Binding to port 0 lets the system choose a free port, and getsockname reads the choice back.
    // The socket never listens, and nothing holds the port once it is closed here, so use the
    // number soon.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// An accept thread hands each connection to a worker thread of its own, which runs Serve: read,
// record, pick the answer, send, close. Tests may change replies and read the record while it
// runs, since both sides take m_mutex. Finished workers stay in m_workers until Stop joins them.
class CTestHttpServer {
public:
    using Handler = std::function<void(const CRecordedRequest&, CTestResponse&)>;

    // Listens on the port of 127.0.0.1 (0: one the system picks); Port() is
    // 0 when it cannot.
    explicit CTestHttpServer(int port = 0) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // Lets a test take a fixed port again while old connections to it still linger in
        // TIME_WAIT.
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_listen, 64) != 0) {
            ::close(m_listen);
            m_listen = -1;
            return;
        }
        // For port 0 this is where the number the system picked becomes known.
        socklen_t len = sizeof(addr);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, when the socket and port are set, because the loop reads m_listen without
        // a lock.
        m_acceptThread = std::thread([this] { AcceptLoop(); });
    }
    CTestHttpServer(const CTestHttpServer&) = delete;
    CTestHttpServer& operator=(const CTestHttpServer&) = delete;
    // A derived class's members are already gone when this runs. One whose HandleUnknown uses them
    // must call Stop in its own destructor, so that no worker is still inside the override.
    virtual ~CTestHttpServer() { Stop(); }

    // Stops listening (later connections are refused) and ends every
    // connection, stalled ones included.
    void Stop() {
        // Wakes stalled workers first; otherwise the joins below could wait for as long as
        // maxStall.
        ReleaseStalls();
        m_stopping = true;
        // Joined before the socket is closed, so the loop never polls a closed descriptor, and
        // before the workers are collected, so no new one can be added afterwards. A second Stop
        // finds nothing left to do.
        if (m_acceptThread.joinable()) m_acceptThread.join();
        if (m_listen >= 0) {
            ::close(m_listen);
            m_listen = -1;
        }
        // Moved out under the lock but joined without it: a worker needs m_mutex to finish its
        // request, so joining while holding it would deadlock.
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& w : workers) w.join();
    }

    int Port() const { return m_port; }
    // A server that failed to bind or listen has no positive port, so it counts as not listening.
    bool IsListening() const { return m_port > 0 && !m_stopping; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string Url(const std::string& pathAndQuery) const { return BaseUrl() + pathAndQuery; }

    // A canned reply for every method on this path.
    void SetReply(const std::string& path, CCannedReply reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[path] = std::move(reply);
    }
    void SetReply(const std::string& path, int status, const std::string& contentType,
                  const std::string& body) {
        CCannedReply r;
        r.status = status;
        r.contentType = contentType;
        r.body = body;
        // Takes no lock of its own, since the other overload locks and m_mutex is not recursive.
        SetReply(path, std::move(r));
    }
    void SetStall(const std::string& path) {
        CCannedReply r;
        r.stall = true;
        SetReply(path, std::move(r));
    }
    // The path then falls back to its handler, if one is set, or to HandleUnknown.
    void ClearReply(const std::string& path) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.erase(path);
    }
    // A handler of the test's own for the path (when no canned reply is set).
    void SetHandler(const std::string& path, Handler handler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlers[path] = std::move(handler);
    }

    // Lasts for the server's life: m_released is never reset, so later requests to a stalling path
    // are closed at once, also without an answer.
    void ReleaseStalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_stallCv.notify_all();
    }

    // Returns a copy, which later requests do not change.
    std::vector<CRecordedRequest> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t RequestCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }
    // Compares decoded paths, so requests that differ only in their query count together.
    size_t RequestCount(const std::string& path) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                                 [&](const auto& r) { return r.path == path; }));
    }
    // An empty record when nothing has been received. With parallel requests, the last is the one
    // whose reading finished last.
    CRecordedRequest LastRequest() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.empty() ? CRecordedRequest() : m_requests.back();
    }
    void ClearRequests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.clear();
    }

protected:
    // The answer when neither a canned reply nor a handler is set for a path.
    virtual void HandleUnknown(const CRecordedRequest&, CTestResponse& res) {
        res.status = 404;
        res.Set("<html><body>Not Found</body></html>", "text/html");
    }

private:
    void AcceptLoop() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            // Waits at most 20 ms at a time, so the loop soon notices m_stopping.
            if (::poll(&p, 1, 20) <= 0) continue;
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            // Held while the thread is stored, as m_workers is guarded by m_mutex. The new worker
            // may have to wait for it before it can record its request.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    // Reads with a short poll so Stop() is never held up by a silent client.
    bool ReadMore(int fd, std::string& buf) {
        for (int waited = 0; waited < 10000 && !m_stopping; waited += 20) {
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 20);
            if (r < 0) return false;
            if (r == 0) continue;
            char chunk[8192];
            ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0) return false;
            buf.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    // Handles one connection from start to end; the caller closes fd. Each early return drops the
    // connection without an answer.
    void Serve(int fd) {
        std::string buf;
        size_t headEnd;
        // Reads up to the blank line that ends the head, giving up beyond 1 MiB. buf may by then
        // hold the start of the body too.
        while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore(fd, buf) || buf.size() > (1 << 20)) return;
        CRecordedRequest rec;
        std::string head = buf.substr(0, headEnd);
        size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        // The target lies between the first and the last space. In "GET /a?b=1 HTTP/1.1" these are
        // at 3 and 10, so six characters from 4 give "/a?b=1". With a single space both positions
        // are equal and the request is dropped.
        size_t sp1 = requestLine.find(' ');
        size_t sp2 = requestLine.rfind(' ');
        if (sp1 == std::string::npos || sp2 <= sp1) return;
        rec.method = requestLine.substr(0, sp1);
        rec.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        // A proxy forwards the absolute form; keep what follows the host.
        std::string local = rec.target;
        if (local.rfind("http://", 0) == 0) {
            size_t slash = local.find('/', 7);
            local = slash == std::string::npos ? "/" : local.substr(slash);
            rec.target = local;
        }
        // Split before decoding, so an escaped "%3F" stays part of the path.
        size_t q = local.find('?');
        rec.path = PercentDecode(local.substr(0, q), false);
        if (q != std::string::npos) {
            std::string query = local.substr(q + 1);
            size_t start = 0;
            // Pairs are also split before decoding, so "%26" inside a value does not end it.
            // "a=1&&b" gives a with "1" and b with an empty value; the empty piece between is
            // skipped.
            while (start <= query.size()) {
                size_t amp = query.find('&', start);
                std::string pair =
                    query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
                if (!pair.empty()) {
                    size_t eq = pair.find('=');
                    rec.params.emplace(PercentDecode(pair.substr(0, eq), true),
                                       eq == std::string::npos
                                           ? std::string()
                                           : PercentDecode(pair.substr(eq + 1), true));
                }
                if (amp == std::string::npos) break;
                start = amp + 1;
            }
        }
        // Headers start after the request line; without any, pos is at the end and the loop does
        // not run.
        size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t e = head.find("\r\n", pos);
            if (e == std::string::npos) e = head.size();
            std::string line = head.substr(pos, e - pos);
            size_t colon = line.find(':');
            // Lines without a colon are ignored. Leading spaces of a value are dropped, trailing
            // ones kept.
            if (colon != std::string::npos) {
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ') ++v;
                rec.headers.emplace(line.substr(0, colon), line.substr(v));
            }
            pos = e + 2;
        }
        size_t length = 0;
        if (rec.HasHeader("Content-Length")) length = std::stoul(rec.Header("Content-Length"));
        // What came in along with the head counts towards the body; only the rest is still read.
        std::string body = buf.substr(headEnd + 4);
        while (body.size() < length)
            if (!ReadMore(fd, body)) return;
        rec.body = body.substr(0, length);

        CTestResponse res;
        CCannedReply reply;
        bool canned = false;
        Handler handler;
        {
            // The request is recorded before it is answered, so a client that has its reply can
            // count on finding it in Requests, and stalled requests show up too. The reply or
            // handler is copied out, so a test may replace it while this one is being served.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(rec);
            if (auto it = m_replies.find(rec.path); it != m_replies.end()) {
                reply = it->second;
                canned = true;
            } else if (auto h = m_handlers.find(rec.path); h != m_handlers.end()) {
                handler = h->second;
            }
        }
        if (canned) {
            if (reply.stall) {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The wait gives up m_mutex while it sleeps, so other requests go on. The
                // predicate also covers a release that came before the wait began.
                m_stallCv.wait_for(lock, reply.maxStall, [this] { return m_released; });
                return;  // closes without an answer
            }
            res.status = reply.status;
            res.contentType = reply.contentType;
            res.body = reply.body;
            res.headers = reply.headers;
        } else if (handler) {
            handler(rec, res);
        } else {
            HandleUnknown(rec, res);
        }
        // Content-Length gives the full body size even for HEAD, where the body itself is left
        // out.
        std::string out = "HTTP/1.1 " + std::to_string(res.status) + " " + Reason(res.status) +
                          "\r\nContent-Length: " + std::to_string(res.body.size()) +
                          "\r\nConnection: close\r\n";
        // An empty contentType sends no Content-Type header at all.
        if (!res.contentType.empty()) out += "Content-Type: " + res.contentType + "\r\n";
        for (const auto& h : res.headers) out += h.first + ": " + h.second + "\r\n";
        out += "\r\n";
        if (rec.method != "HEAD") out += res.body;
        size_t sent = 0;
        while (sent < out.size()) {
            // MSG_NOSIGNAL turns a client that has gone into an error here instead of a SIGPIPE
            // that would end the test process. send may take only part of the data, hence the
            // loop.
            ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        // Let the client read everything before the socket goes.
        std::string rest;
        // Closing a socket with unread input can make TCP reset the connection and lose the reply
        // on its way. This reads on until the client closes, falls silent, the server stops, or 1
        // MiB has come.
        while (ReadMore(fd, rest) && rest.size() < (1 << 20)) {
        }
    }

    // The text is only for the status line; a code not listed still goes out with its number and
    // the word "Status".
    static const char* Reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 401:
                return "Unauthorized";
            case 403:
                return "Forbidden";
            case 404:
                return "Not Found";
            case 407:
                return "Proxy Authentication Required";
            case 500:
                return "Internal Server Error";
            case 503:
                return "Service Unavailable";
            default:
                return "Status";
        }
    }

    int m_listen = -1;
    int m_port = -1;
    // Atomic because the accept loop and the workers read it without m_mutex.
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    std::vector<std::thread> m_workers;
    // Guards the workers, the release flag, the replies, the handlers and the recorded requests.
    // Mutable so that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_stallCv;
    bool m_released = false;
    std::map<std::string, CCannedReply> m_replies;
    std::map<std::string, Handler> m_handlers;
    std::vector<CRecordedRequest> m_requests;
};

}  // namespace qvtest
