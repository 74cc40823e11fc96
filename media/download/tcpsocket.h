// Cancellable TCP for the stream download engines. Every wait, the name
// lookup's too, runs in slices of 50 ms and ends as soon as the caller's
// cancel flag (the engine's stop flag) is set; every connect and every read has a time-out, so a
// server that stalls without closing ends in a failure instead of a hang.
//
// A call that fails leaves the reason in errno: ECONNREFUSED and the other
// connect errors as the system gives them, EHOSTUNREACH for a host without
// an address, ETIMEDOUT for a wait that ran out, ECANCELED for the flag,
// ECONNRESET for a peer that closed before what was asked for came, and
// EPROTO for a line longer than allowed.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Cancel flag owned by the caller; null is never cancelled.
using TcpCancel = const std::atomic<int>*;

// The addresses of a host, in the order they are tried. Tests inject their
// own to put an address that refuses first.
struct CTcpAddress {
    sockaddr_storage addr{};
    socklen_t length = 0;
};
using TcpResolver = std::function<std::vector<CTcpAddress>(const std::string& host, int port)>;
// getaddrinfo, IPv4 and IPv6, stream sockets.
std::vector<CTcpAddress> TcpResolve(const std::string& host, int port);
// The name of the thread a lookup runs on.
constexpr char kTcpLookupThreadName[] = "qv-lookup";
// The lookup (resolver, or TcpResolve when it is empty) on a thread of its
// own, waited for in slices of 50 ms: a set flag ends the wait at once (no
// addresses, ECANCELED) and the lookup is left to end by itself.
std::vector<CTcpAddress> TcpResolveUnless(TcpCancel cancel, const std::string& host, int port,
                                          const TcpResolver& resolver);

struct CTcpOptions {
    int connectTimeoutMs = 30000;  // per address
    int idleTimeoutMs = 60000;     // a read or write that waits longer fails
    TcpResolver resolver;          // empty: TcpResolve
};

// Connects to each address in turn until one accepts; the socket is
// non-blocking. -1 when none did, the time ran out or the flag was set.
int TcpConnect(TcpCancel cancel, const std::string& host, int port, const CTcpOptions& options);
// Connects to one address (used for a data connection to a known peer).
int TcpConnectAddress(TcpCancel cancel, const CTcpAddress& address, int timeoutMs);

enum TcpWaitResult { kTcpReady = 0, kTcpError = 1, kTcpCancelled = 2, kTcpTimeout = 3 };
enum TcpDirection { kTcpReadable = 1, kTcpWritable = 2 };
// Waits for the socket in slices of 50 ms; 3 at once for a time-out of 0 or less.
int TcpWait(TcpCancel cancel, int fd, int direction, int timeoutMs);

// Sends all bytes; the count sent, or -1 on an error, a cancel or a time-out.
long TcpSend(TcpCancel cancel, int fd, const void* data, std::size_t length, int idleTimeoutMs);
// Receives exactly length bytes unless the peer closes first; the count
// received (less at a close), or -1 on an error, a cancel or a time-out.
long TcpRecv(TcpCancel cancel, int fd, void* data, std::size_t length, int idleTimeoutMs);
// One receive of at most length bytes once data is there: the count, 0 when
// the peer closed, -1 on an error, a cancel or a time-out.
long TcpRecvSome(TcpCancel cancel, int fd, void* data, std::size_t length, int idleTimeoutMs);

// The peer address of a connected socket.
bool TcpPeerAddress(int fd, CTcpAddress& address);
void TcpClose(int& fd);

// Buffered line reading from a socket. A line ends in LF, CR LF or a bare
// CR; the byte after a bare CR starts the next line.
class CTcpLineReader {
public:
    explicit CTcpLineReader(int fd = -1) : m_fd(fd) {}
    void Reset(int fd) {
        m_fd = fd;
        m_buffer.clear();
        m_pos = 0;
    }
    // The line without its end; false on a failure, a close, a cancel, a
    // time-out or a line longer than maxLength.
    bool ReadLine(TcpCancel cancel, std::string& line, std::size_t maxLength, int idleTimeoutMs);
    // Bytes already read past the last line (interleaved data follows lines).
    long ReadBuffered(void* data, std::size_t length);
    std::size_t Buffered() const { return m_buffer.size() - m_pos; }

private:
    bool Fill(TcpCancel cancel, int idleTimeoutMs);
    int m_fd;
    std::string m_buffer;
    std::size_t m_pos = 0;
};
