/*
 * Gives blocking-style TCP calls on top of non-blocking sockets. Connecting, sending and receiving
 * all wait in TcpWait, which polls in short slices and looks at the cancel flag between them.
 * TcpConnect resolves the host, tries its addresses through TcpConnectAddress and returns a
 * descriptor that the caller owns. TcpRecv and the line reader both build on TcpRecvSome, so their
 * time-out starts afresh whenever bytes arrive. The line reader may hold bytes past the last line,
 * so a caller that changes to raw reads must first empty it with ReadBuffered.
 */
#include "media/download/tcpsocket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "media/download/threadkeeper.h"
#include "platform/smallthread.h"

namespace {

constexpr int kSliceMs = 50;

bool Cancelled(TcpCancel cancel) {
    return cancel && cancel->load(std::memory_order_acquire) != 0;
}

// One name lookup on a thread of its own, so that a stop need not wait for
// a name server that does not answer.
struct CLookup {
    // Guards done and addresses. The waiter and the lookup thread share this object through a
    // shared_ptr, so it lives until the later of the two lets go.
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::vector<CTcpAddress> addresses;
};

}  // namespace

std::vector<CTcpAddress> TcpResolveUnless(TcpCancel cancel, const std::string& host, int port,
                                          const TcpResolver& resolver) {
    // Without a flag nothing could end the wait early, so no thread is needed.
    if (!cancel) return resolver ? resolver(host, port) : TcpResolve(host, port);
    auto lookup = std::make_shared<CLookup>();
    std::thread thread;
    try {
        // Captured by value because the thread may outlive this call. Whatever the resolver itself
        // refers to must live as long.
        thread = std::thread([lookup, resolver, host, port] {
            // The lookup runs without the mutex, so the waiter can go on checking the flag
            // meanwhile.
            std::vector<CTcpAddress> found =
                resolver ? resolver(host, port) : TcpResolve(host, port);
            std::lock_guard<std::mutex> lock(lookup->mutex);
            lookup->addresses = std::move(found);
            lookup->done = true;
            lookup->cv.notify_all();
        });
        NameThread(thread, kTcpLookupThreadName);
    } catch (...) {
        // No thread: the lookup runs here, as one that cannot be broken off.
        return resolver ? resolver(host, port) : TcpResolve(host, port);
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // Setting the flag does not notify cv, hence the slices; done is read again after each
    // wake-up, so a spurious one does no harm.
    while (!lookup->done && !Cancelled(cancel))
        lookup->cv.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    if (!lookup->done) {
        // The lookup thread needs this mutex to post its result, and the callback below takes it
        // too.
        lock.unlock();
        // It ends by itself when the name server answers or gives up.
        KeepThreadUntilItEnds(std::move(thread), [lookup] {
            std::lock_guard<std::mutex> hold(lookup->mutex);
            return lookup->done;
        });
        errno = ECANCELED;
        return {};
    }
    // done was seen under the mutex, so the thread has only to return and the join is short.
    std::vector<CTcpAddress> found = std::move(lookup->addresses);
    lock.unlock();
    thread.join();
    return found;
}

// A failed lookup and a host without addresses both give an empty list; TcpConnect turns that into
// EHOSTUNREACH.
std::vector<CTcpAddress> TcpResolve(const std::string& host, int port) {
    std::vector<CTcpAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (host.empty() || ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0)
        return out;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        CTcpAddress t;
        // ai_addr belongs to the list, so the address is copied before the list is freed.
        std::memcpy(&t.addr, a->ai_addr, a->ai_addrlen);
        t.length = a->ai_addrlen;
        out.push_back(t);
    }
    ::freeaddrinfo(list);
    return out;
}

// The deadline is fixed once on the steady clock, so neither slices nor signals prolong it. The
// flag is read before each poll and wins over a ready socket, except that a time-out of 0 or less
// returns before the flag is looked at.
int TcpWait(TcpCancel cancel, int fd, int direction, int timeoutMs) {
    if (timeoutMs <= 0) {
        errno = ETIMEDOUT;
        return kTcpTimeout;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (Cancelled(cancel)) {
            errno = ECANCELED;
            return kTcpCancelled;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        until - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            errno = ETIMEDOUT;
            return kTcpTimeout;
        }
        pollfd p{fd, static_cast<short>(direction == kTcpWritable ? POLLOUT : POLLIN), 0};
        // With 120 ms to go the polls last about 50, 50 and 20 ms.
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
        if (r < 0) {
            if (errno == EINTR) continue;
            return kTcpError;
        }
        if (r > 0) {
            // A hang-up or error still counts as ready: the next call tells.
            if (p.revents & POLLNVAL) {
                // poll reports a bad descriptor in revents and leaves errno alone, so the reason
                // is set here.
                errno = EBADF;
                return kTcpError;
            }
            return kTcpReady;
        }
    }
}

int TcpConnectAddress(TcpCancel cancel, const CTcpAddress& address, int timeoutMs) {
    int fd = ::socket(address.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length);
    if (r != 0 && errno != EINPROGRESS) {
        // close may change errno, so the reason is kept across it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (r != 0) {
        // The connect runs on: it is done when the socket turns writable,
        // and SO_ERROR tells whether it worked.
        if (TcpWait(cancel, fd, kTcpWritable, timeoutMs) != kTcpReady) {
            const int err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof(err);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            // When getsockopt itself failed, err is still 0 and the reason is in errno.
            if (err == 0) err = errno;
            ::close(fd);
            errno = err;
            return -1;
        }
    }
    return fd;
}

// The time-out applies to each address: three that never answer, at 30000 ms each, take 90 seconds
// after the lookup.
int TcpConnect(TcpCancel cancel, const std::string& host, int port, const CTcpOptions& options) {
    if (port <= 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    std::vector<CTcpAddress> addresses = TcpResolveUnless(cancel, host, port, options.resolver);
    // A cancelled lookup also returns an empty list; without this check it would be reported as
    // EHOSTUNREACH.
    if (Cancelled(cancel)) {
        errno = ECANCELED;
        return -1;
    }
    // The last address's reason stands for all.
    int err = EHOSTUNREACH;
    for (const CTcpAddress& a : addresses) {
        if (Cancelled(cancel)) {
            err = ECANCELED;
            break;
        }
        int fd = TcpConnectAddress(cancel, a, options.connectTimeoutMs);
        if (fd >= 0) return fd;
        err = errno;
    }
    errno = err;
    return -1;
}

// The time-out covers each wait, not the whole transfer. After -1 the count of bytes already sent
// is lost.
long TcpSend(TcpCancel cancel, int fd, const void* data, std::size_t length, int idleTimeoutMs) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < length) {
        if (TcpWait(cancel, fd, kTcpWritable, idleTimeoutMs) != kTcpReady) return -1;
        // Without MSG_NOSIGNAL a send to a closed peer raises SIGPIPE, which by default ends the
        // process.
        ssize_t n = ::send(fd, p + done, length - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

long TcpRecvSome(TcpCancel cancel, int fd, void* data, std::size_t length, int idleTimeoutMs) {
    // A zero result would otherwise read as a close by the peer.
    if (length == 0) return 0;
    for (;;) {
        if (TcpWait(cancel, fd, kTcpReadable, idleTimeoutMs) != kTcpReady) return -1;
        ssize_t n = ::recv(fd, data, length, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return -1;
        }
        return static_cast<long>(n);
    }
}

// If 10 bytes are asked for and the peer closes after 4, the result is 4 with ECONNRESET; callers
// must compare the count with length.
long TcpRecv(TcpCancel cancel, int fd, void* data, std::size_t length, int idleTimeoutMs) {
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < length) {
        long n = TcpRecvSome(cancel, fd, p + done, length - done, idleTimeoutMs);
        if (n < 0) return -1;
        if (n == 0) {
            errno = ECONNRESET;  // closed before the rest came
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

bool TcpPeerAddress(int fd, CTcpAddress& address) {
    // In: the room available. Out: the real size of the address.
    address.length = sizeof(address.addr);
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&address.addr), &address.length) == 0;
}

void TcpClose(int& fd) {
    if (fd >= 0) ::close(fd);
    // Makes a second call on the same variable harmless.
    fd = -1;
}

bool CTcpLineReader::Fill(TcpCancel cancel, int idleTimeoutMs) {
    // The buffer is dropped only when fully read, so unread bytes and m_pos stay valid across a
    // call.
    if (m_pos > 0 && m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    char chunk[4096];
    long n = TcpRecvSome(cancel, m_fd, chunk, sizeof(chunk), idleTimeoutMs);
    if (n == 0) errno = ECONNRESET;
    if (n <= 0) return false;
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
}

// From "ab\r\ncd\n" two calls give "ab" and "cd". After a false return, characters already moved
// into line are gone from the buffer, and the next call clears them.
bool CTcpLineReader::ReadLine(TcpCancel cancel, std::string& line, std::size_t maxLength,
                              int idleTimeoutMs) {
    line.clear();
    for (;;) {
        while (m_pos < m_buffer.size()) {
            char c = m_buffer[m_pos];
            if (c == '\n') {
                ++m_pos;
                return true;
            }
            // When the CR is the last byte held, one more must be read to tell CR LF from a bare
            // CR. The CR is still unread then, so Fill keeps it and m_pos stays right.
            if (c == '\r') {
                // CR LF is one line end; after a bare CR the next byte is
                // the start of the next line, never swallowed.
                if (m_pos + 1 >= m_buffer.size() && !Fill(cancel, idleTimeoutMs)) {
                    // The line is complete even though no further byte came, so it is returned.
                    ++m_pos;
                    return true;
                }
                ++m_pos;
                if (m_buffer[m_pos] == '\n') ++m_pos;
                return true;
            }
            // With maxLength 4, "abcd" passes and a fifth character fails.
            if (line.size() >= maxLength) {
                errno = EPROTO;
                return false;
            }
            line.push_back(c);
            ++m_pos;
        }
        if (!Fill(cancel, idleTimeoutMs)) return false;
    }
}

// Never touches the socket: with 4 bytes held and 10 asked for it gives 4, and 0 when nothing is
// held.
long CTcpLineReader::ReadBuffered(void* data, std::size_t length) {
    std::size_t n = std::min(length, m_buffer.size() - m_pos);
    std::memcpy(data, m_buffer.data() + m_pos, n);
    m_pos += n;
    return static_cast<long>(n);
}
