#include "platform/sharedlink.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/debugchecks.h"
#include "platform/messages.h"
#include "platform/runtimefolder.h"
#include "platform/singleinstance.h"
#include "platform/smallthread.h"

int g_hSharedMem = -1;
UINT g_uSharedMsg = 0;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRequestMagic = 0x314C5651;  // "QVL1"
constexpr std::uint32_t kReplyMagic = 0x324C5651;    // "QVL2"
constexpr std::uint32_t kOpSend = 1;
constexpr std::uint32_t kOpRaise = 2;
constexpr int kPeerReadMs = 2000;  // a peer that does not finish its request in time is dropped
constexpr int kCloseGraceMs = 500;
constexpr size_t kMaxPendingPeers = 16;
constexpr int kIdlePollMs = 200;
// While a wipe waits for the requester to let the block go.
constexpr int kWipePollMs = 10;
// A requester that keeps the block longer loses the text all the same.
constexpr int kWipeWaitMs = 10000;

struct LinkRequest {
    std::uint32_t magic;
    std::uint32_t op;
    std::uint32_t hwnd;
    std::uint32_t wParam;
    std::uint32_t lParam;
    std::uint32_t nameLength;
    char name[256];
};

struct LinkReply {
    std::uint32_t magic;
    std::uint32_t handled;
    std::int32_t result;
};

std::atomic<DWORD> g_senderPid{0};

// What the link thread uses; shared with it, since the thread may be left to
// finish a send after CloseSharedMemLink.
struct ServerState {
    std::mutex mutex;
    std::condition_variable idle;  // inSend went back to false
    bool stop = false;
    bool inSend = false;
    int listenFd = -1;
    int wakeFd = -1;
    int blockFd = -1;  // the link's own descriptor of the block
    // The text of the block is to be wiped once the requester answered last
    // lets the block go (guarded by mutex).
    bool wipeDue = false;
    Clock::time_point wipeDeadline;
    HWND hwndMain = 0;
    UINT msg = 0;
    std::string path;
    ino_t inode = 0;
    std::atomic<bool> ended{false};  // the thread has left its loop

    // The descriptors go with the last owner, so the stopping side can still
    // wake a thread that has already left its loop.
    ~ServerState() {
        if (listenFd >= 0) close(listenFd);
        if (wakeFd >= 0) close(wakeFd);
        if (blockFd >= 0) close(blockFd);
    }
};

// The link thread and its state. A thread that a close found in a send to
// a window (perhaps the closer's own) finishes that send first; it is joined
// once it has ended, by the next start or close of the link, at the latest
// at the program's end (which releases every send first).
struct Link {
    std::mutex mutex;  // guards the fields below
    std::shared_ptr<ServerState> server;
    std::thread thread;
    std::vector<std::pair<std::shared_ptr<ServerState>, std::thread>> finishing;

    ~Link();
};

Link& TheLink() {
    static Link link;
    return link;
}

int RemainingMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// Reads exactly size bytes before the deadline; a write to wakeFd (when
// given) breaks off.
bool ReadFull(int fd, void* buf, size_t size, Clock::time_point deadline, int wakeFd = -1) {
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < size) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int n = poll(fds, wakeFd >= 0 ? 2 : 1, RemainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return false;
        ssize_t r = recv(fd, p + done, size - done, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool WriteFull(int fd, const void* buf, size_t size) {
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < size) {
        ssize_t r = send(fd, p + done, size - done, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

bool PeerCredentials(int fd, ucred& cred) {
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
}

// Hands one message to the window on its thread, unless the link is
// stopping; the requester's pid is visible to the handler meanwhile.
bool Deliver(ServerState& st, HWND hwnd, UINT msg, WPARAM w, LPARAM l, DWORD pid, LRESULT& out) {
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (st.stop) return false;
        st.inSend = true;
    }
    bool live = IsWindow(hwnd) && !IsMessagingShutDown();
    g_senderPid = pid;
    out = live ? SendMessage(hwnd, msg, w, l) : 0;
    g_senderPid = 0;
    std::lock_guard<std::mutex> lock(st.mutex);
    st.inSend = false;
    st.idle.notify_all();
    return live;
}

// A caller whose request is still on its way. Callers are read side by
// side, each against its own deadline, so one that connects and stays
// silent holds up nobody but itself.
struct PendingPeer {
    int fd = -1;
    DWORD pid = 0;
    Clock::time_point deadline;
    LinkRequest req{};
    size_t got = 0;
};

// Serves one complete request and writes the reply.
void ServeRequest(ServerState& st, const PendingPeer& peer) {
    const LinkRequest& req = peer.req;
    if (req.magic != kRequestMagic || req.nameLength >= sizeof req.name) return;
    LinkReply reply{kReplyMagic, 0, 0};
    LRESULT result = 0;
    if (req.op == kOpSend) {
        // The link carries its own message to the main window, nothing else.
        if (req.hwnd != 0 && req.hwnd == st.hwndMain &&
            Deliver(st, req.hwnd, st.msg, req.wParam, static_cast<LPARAM>(req.lParam), peer.pid,
                    result))
            reply.handled = 1;
    } else if (req.op == kOpRaise) {
        std::string name(req.name, req.nameLength);
        HWND hwnd = name.empty() ? 0 : FindWindowWithProp(name);
        UINT raise = GetRaiseWindowMessage();
        if (hwnd && raise && Deliver(st, hwnd, raise, 0, 0, peer.pid, result)) reply.handled = 1;
    } else {
        return;
    }
    reply.result = static_cast<std::int32_t>(result);
    // The reply is a few bytes on a fresh connection: it fits the socket's
    // buffer at once. A requester that gave up is not an error.
    WriteFull(peer.fd, &reply, sizeof reply);
}

// Takes a new caller: only this user's own processes may talk to the program.
void AcceptPeer(ServerState& st, std::vector<PendingPeer>& peers) {
    const int fd = accept4(st.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred cred{};
    if (!PeerCredentials(fd, cred) || cred.uid != geteuid()) {
        close(fd);
        return;
    }
    // Room for the newest: the caller that has waited longest goes.
    if (peers.size() >= kMaxPendingPeers) {
        close(peers.front().fd);
        peers.erase(peers.begin());
    }
    PendingPeer peer;
    peer.fd = fd;
    peer.pid = static_cast<DWORD>(cred.pid);
    peer.deadline = Clock::now() + std::chrono::milliseconds(kPeerReadMs);
    peers.push_back(peer);
}

// Reads what the caller sent; true when it is done with (served, gone or
// broken) and its connection closed.
bool ReadPeer(ServerState& st, PendingPeer& peer) {
    auto* p = reinterpret_cast<char*>(&peer.req);
    const ssize_t r = recv(peer.fd, p + peer.got, sizeof peer.req - peer.got, 0);
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (r > 0) peer.got += static_cast<size_t>(r);
    if (r > 0 && peer.got < sizeof peer.req) return false;
    if (peer.got == sizeof peer.req) ServeRequest(st, peer);
    close(peer.fd);
    return true;
}

// Once the requester that was answered last has let the block go (its
// requesters' lock is free), the block's text is wiped. With force, now.
void WipeTextWhenReleased(ServerState& st, bool force = false) {
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (!st.wipeDue) return;
        if (Clock::now() >= st.wipeDeadline) force = true;
    }
    const bool held = flock(st.blockFd, LOCK_EX | LOCK_NB) == 0;
    if (!held && !force) return;
    void* view =
        mmap(nullptr, sizeof(SHARED_LINK_BLOCK), PROT_READ | PROT_WRITE, MAP_SHARED, st.blockFd, 0);
    if (view != MAP_FAILED) {
        std::memset(static_cast<SHARED_LINK_BLOCK*>(view)->szText, 0,
                    sizeof(SHARED_LINK_BLOCK::szText));
        munmap(view, sizeof(SHARED_LINK_BLOCK));
    }
    if (held) flock(st.blockFd, LOCK_UN);
    std::lock_guard<std::mutex> lock(st.mutex);
    st.wipeDue = false;
}

bool IsWipeDue(ServerState& st) {
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.wipeDue;
}

void ServerMain(std::shared_ptr<ServerState> st) {
    std::vector<PendingPeer> peers;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(st->mutex);
            if (st->stop) break;
        }
        // Shutdown of the message layer ends the link too: nothing could be
        // served any more, so requesters should find no server.
        if (IsMessagingShutDown()) {
            struct stat sb;
            if (stat(st->path.c_str(), &sb) == 0 && sb.st_ino == st->inode)
                unlink(st->path.c_str());
            break;
        }
        WipeTextWhenReleased(*st);
        int timeout = IsWipeDue(*st) ? kWipePollMs : kIdlePollMs;
        for (const PendingPeer& peer : peers)
            timeout = std::min(timeout, RemainingMs(peer.deadline));
        std::vector<pollfd> fds = {{st->listenFd, POLLIN, 0}, {st->wakeFd, POLLIN, 0}};
        for (const PendingPeer& peer : peers) fds.push_back({peer.fd, POLLIN, 0});
        const int n = poll(fds.data(), fds.size(), timeout);
        if (n > 0 && (fds[1].revents & POLLIN)) continue;  // woken to stop
        // Callers are read before any is dropped: one whose request came
        // while another was being served is not taken for a silent one.
        for (size_t i = peers.size(); n > 0 && i-- > 0;) {
            if (fds[i + 2].revents == 0) continue;
            if (ReadPeer(*st, peers[i])) peers.erase(peers.begin() + static_cast<long>(i));
        }
        const Clock::time_point now = Clock::now();
        for (auto it = peers.begin(); it != peers.end();) {
            if (it->deadline > now) {
                ++it;
                continue;
            }
            close(it->fd);
            it = peers.erase(it);
        }
        if (n > 0 && (fds[0].revents & POLLIN)) AcceptPeer(*st, peers);
    }
    for (const PendingPeer& peer : peers) close(peer.fd);
    // The link ends: an answer waiting to be wiped goes now.
    WipeTextWhenReleased(*st, true);
    st->ended = true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

// Connects to the link socket and checks that the other end is this user.
int ConnectLink(Clock::time_point deadline) {
    sockaddr_un addr;
    if (!FillAddress(GetSharedMsgSocketPath(), addr)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EAGAIN && errno != EINPROGRESS) {
            close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (poll(&p, 1, RemainingMs(deadline)) != 1 ||
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
            close(fd);
            return -1;
        }
    }
    ucred cred{};
    if (!PeerCredentials(fd, cred) || cred.uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

BOOL Call(const LinkRequest& req, DWORD timeoutMs, LRESULT* result, bool* answered = nullptr) {
    if (result) *result = 0;
    if (answered) *answered = false;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int fd = ConnectLink(deadline);
    if (fd < 0) return FALSE;
    LinkReply reply{};
    bool ok = WriteFull(fd, &req, sizeof req) && ReadFull(fd, &reply, sizeof reply, deadline) &&
              reply.magic == kReplyMagic;
    close(fd);
    if (!ok) return FALSE;
    if (answered) *answered = true;
    if (result) *result = reply.result;
    return reply.handled ? TRUE : FALSE;
}

// Starts the link thread on a fresh socket; false when the socket cannot be
// had, or another live program serves it.
std::shared_ptr<ServerState> StartServer(HWND hwndMain, UINT msg) {
    auto st = std::make_shared<ServerState>();
    st->hwndMain = hwndMain;
    st->msg = msg;
    st->path = GetSharedMsgSocketPath();
    sockaddr_un addr;
    if (!FillAddress(st->path, addr)) return nullptr;
    // A socket left behind by a copy that died is removed; one that answers
    // belongs to a running copy and is left alone.
    struct stat sb;
    if (lstat(st->path.c_str(), &sb) == 0) {
        if (!S_ISSOCK(sb.st_mode)) return nullptr;
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive =
            probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) close(probe);
        if (alive) return nullptr;
        unlink(st->path.c_str());
    }
    st->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (st->listenFd < 0) return nullptr;
    if (bind(st->listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        chmod(st->path.c_str(), 0600) != 0 || listen(st->listenFd, 8) != 0 ||
        stat(st->path.c_str(), &sb) != 0) {
        unlink(st->path.c_str());
        return nullptr;
    }
    st->inode = sb.st_ino;
    st->wakeFd = eventfd(0, EFD_CLOEXEC);
    if (st->wakeFd < 0) {
        unlink(st->path.c_str());
        return nullptr;
    }
    return st;
}

// Joins the finished threads that have ended.
void JoinEndedLocked(Link& link) {
    for (auto it = link.finishing.begin(); it != link.finishing.end();) {
        if (!it->first->ended) {
            ++it;
            continue;
        }
        it->second.join();
        it = link.finishing.erase(it);
    }
}

void StopServerLocked(Link& link) {
    JoinEndedLocked(link);
    const std::shared_ptr<ServerState> server = std::move(link.server);
    if (!server) return;
    bool busy;
    {
        // A request being answered right now is given a moment to finish, so
        // that its requester gets the reply.
        std::unique_lock<std::mutex> lock(server->mutex);
        server->stop = true;
        server->idle.wait_for(lock, std::chrono::milliseconds(kCloseGraceMs),
                              [&] { return !server->inSend; });
        busy = server->inSend;
    }
    std::uint64_t one = 1;
    (void)!write(server->wakeFd, &one, sizeof one);
    struct stat sb;
    if (stat(server->path.c_str(), &sb) == 0 && sb.st_ino == server->inode)
        unlink(server->path.c_str());
    // A thread waiting for a window may be waiting for the caller's own
    // thread: it ends once that send completes, and is joined later.
    if (link.thread.joinable()) {
        if (busy)
            link.finishing.emplace_back(server, std::move(link.thread));
        else
            link.thread.join();
    }
}

Link::~Link() {
    std::vector<std::pair<std::shared_ptr<ServerState>, std::thread>> rest;
    {
        std::lock_guard<std::mutex> lock(mutex);
        StopServerLocked(*this);
        rest.swap(finishing);
    }
    // Not under the lock: the window a send waits for may still want it.
    for (auto& [server, thread] : rest) thread.join();
}

}  // namespace

std::string GetSharedMemObjectName() {
    const char* own = std::getenv("QV_SHARED_MEM_NAME");
    if (own && own[0] == '/' && own[1] && !std::strchr(own + 1, '/')) return own;
    return "/" + std::string(kSharedMemName) + "-" + std::to_string(geteuid());
}

std::string GetSharedMsgSocketPath() {
    std::string dir = GetUserRuntimeFolder();
    return dir.empty() ? std::string() : dir + "/" + kSharedMsgName + ".sock";
}

BOOL CreateSharedMemLink(HWND hwndMain) {
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    JoinEndedLocked(link);
    g_uSharedMsg = RegisterWindowMessage(kSharedMsgName);
    if (g_hSharedMem >= 0) return FALSE;

    auto server = StartServer(hwndMain, g_uSharedMsg);
    if (!server) return FALSE;

    std::string name = GetSharedMemObjectName();
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    struct stat sb;
    bool ok = fd >= 0 && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == geteuid() &&
              fchmod(fd, 0600) == 0 && ftruncate(fd, sizeof(SHARED_LINK_BLOCK)) == 0;
    void* view =
        ok ? mmap(nullptr, sizeof(SHARED_LINK_BLOCK), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
           : MAP_FAILED;
    if (view == MAP_FAILED) {
        if (fd >= 0) close(fd);
        // The server's socket is closed again: there is no link without a block.
        close(server->listenFd);
        close(server->wakeFd);
        unlink(server->path.c_str());
        return FALSE;
    }
    auto* block = static_cast<SHARED_LINK_BLOCK*>(view);
    std::memset(block, 0, sizeof *block);
    block->hwndMain = hwndMain;
    block->hThread = kCurrentThreadPseudoHandle;
    block->dwThreadId = static_cast<DWORD>(syscall(SYS_gettid));
    block->hProcess = kCurrentProcessPseudoHandle;
    block->dwProcessId = static_cast<DWORD>(getpid());
    munmap(view, sizeof *block);
    g_hSharedMem = fd;
    server->blockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);

    try {
        link.thread = std::thread(ServerMain, server);
        NameThread(link.thread, kSharedLinkThreadName);
        link.server = server;
    } catch (...) {
        ReportDroppedException("the start of the plug-in link");
        close(server->listenFd);
        close(server->wakeFd);
        unlink(server->path.c_str());
    }
    return g_uSharedMsg != 0 ? TRUE : FALSE;
}

BOOL CloseSharedMemLink() {
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    StopServerLocked(link);
    if (g_hSharedMem >= 0) {
        shm_unlink(GetSharedMemObjectName().c_str());
        close(g_hSharedMem);
        g_hSharedMem = -1;
    }
    return TRUE;
}

DWORD GetSharedMsgSenderProcessId() {
    return g_senderPid;
}

void WipeSharedTextAfterRequest() {
    Link& link = TheLink();
    std::lock_guard<std::mutex> lock(link.mutex);
    if (!link.server) return;
    std::lock_guard<std::mutex> hold(link.server->mutex);
    link.server->wipeDue = true;
    link.server->wipeDeadline = Clock::now() + std::chrono::milliseconds(kWipeWaitMs);
}

BOOL CSharedMemView::Open() {
    Close();
    int fd = shm_open(GetSharedMemObjectName().c_str(), O_RDWR, 0);
    if (fd < 0) return FALSE;
    struct stat sb;
    // Someone else's object of that name, or one too small to map safely,
    // is not our block.
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_uid != geteuid() ||
        (sb.st_mode & 077) != 0 || sb.st_size < static_cast<off_t>(sizeof(SHARED_LINK_BLOCK))) {
        close(fd);
        return FALSE;
    }
    void* view =
        mmap(nullptr, sizeof(SHARED_LINK_BLOCK), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        close(fd);
        return FALSE;
    }
    m_fd = fd;
    m_block = static_cast<SHARED_LINK_BLOCK*>(view);
    return TRUE;
}

BOOL CSharedMemView::OpenForRequest(DWORD timeoutMs) {
    if (!Open()) return FALSE;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) return TRUE;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Close();
    return FALSE;
}

void CSharedMemView::Close() {
    if (m_block) munmap(m_block, sizeof(SHARED_LINK_BLOCK));
    if (m_fd >= 0) close(m_fd);  // also releases the requesters' lock
    m_block = nullptr;
    m_fd = -1;
}

BOOL SendSharedMsg(HWND hwnd, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
    LinkRequest req{};
    req.magic = kRequestMagic;
    req.op = kOpSend;
    req.hwnd = hwnd;
    req.wParam = static_cast<std::uint32_t>(wParam);
    req.lParam = static_cast<std::uint32_t>(lParam);
    return Call(req, timeoutMs, result);
}

BOOL SendRaiseRequest(const std::string& propName, DWORD timeoutMs, LRESULT* result,
                      bool* answered) {
    if (answered) *answered = false;
    if (result) *result = 0;
    LinkRequest req{};
    if (propName.empty() || propName.size() >= sizeof req.name) return FALSE;
    req.magic = kRequestMagic;
    req.op = kOpRaise;
    req.nameLength = static_cast<std::uint32_t>(propName.size());
    std::memcpy(req.name, propName.data(), propName.size());
    return Call(req, timeoutMs, result, answered);
}
