#include "platform/sharedlink.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/app/commands.h"
#include "peerprocess.h"
#include "platform/messages.h"
#include "platform/singleinstance.h"
#include "testfiles.h"
#include "testwait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kInstanceProp[] = "QuorvelTestInstance";

// A private runtime folder and block name for each test, handed on to the
// peer processes through the environment.
class SharedLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        chmod(m_dir.c_str(), 0700);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_oldRuntime = old ? old : "";
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        static int n = 0;
        m_shmName = "/qvtest-link-" + std::to_string(getpid()) + "-" + std::to_string(++n);
        setenv("QV_SHARED_MEM_NAME", m_shmName.c_str(), 1);
    }
    void TearDown() override {
        shm_unlink(m_shmName.c_str());
        unsetenv("QV_SHARED_MEM_NAME");
        if (m_oldRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_oldRuntime.c_str(), 1);
    }

    // Writes a query into the block, sends the message and returns the result word.
    LONG Query(DWORD type, std::string* text = nullptr, const char* arg = "") {
        CSharedMemView view;
        EXPECT_TRUE(view.OpenForRequest(2000));
        SHARED_LINK_BLOCK* b = view.Get();
        if (!b) return -100;
        b->dwKind = 1;
        b->hwndSender = 0;
        b->uMsg = type;
        b->lResult = -1;
        std::snprintf(b->szText, sizeof b->szText, "%s", arg);
        LRESULT r = 0;
        EXPECT_TRUE(SendSharedMsg(b->hwndMain, 0, 0, 5000, &r));
        EXPECT_EQ(r, 1);  // the handler's own return value
        if (text) *text = b->szText;
        return b->lResult;
    }

    testfiles::CTempDir m_tmp{"qvlink"};
    fs::path m_dir;
    std::string m_oldRuntime;
    std::string m_shmName;
};

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Leaves a socket file behind as a copy that died would.
void MakeStaleSocket(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
}

// A request of the link sent from a thread of its own; its result and answer.
std::future<std::pair<BOOL, LRESULT>> SendFromAnotherThread(HWND mainWnd) {
    return std::async(std::launch::async, [mainWnd] {
        LRESULT r = -1;
        BOOL ok = SendSharedMsg(mainWnd, 0, 0, 20000, &r);
        return std::make_pair(ok, r);
    });
}

}  // namespace

TEST_F(SharedLinkTest, RequestsAreServedOnTheServersUserInterfaceThread) {
    EXPECT_FALSE(SendSharedMsg(0x100, 0, 0, 500, nullptr));  // nobody serves yet
    CSharedMemView none;
    EXPECT_FALSE(none.Open());
    MakeStaleSocket(GetSharedMsgSocketPath());

    CPeerProcess server("LinkPeer.DISABLED_Server");
    ASSERT_EQ(server.ReadLine(), "READY");

    // Only this user may open the block or the socket.
    EXPECT_EQ(ModeOf("/dev/shm" + m_shmName), 0600);
    EXPECT_EQ(ModeOf(GetSharedMsgSocketPath()), 0600);

    CSharedMemView view;
    ASSERT_TRUE(view.Open());
    const SHARED_LINK_BLOCK* b = view.Get();
    EXPECT_NE(b->hwndMain, 0u);
    EXPECT_EQ(b->dwProcessId, static_cast<DWORD>(server.Pid()));
    EXPECT_NE(b->dwThreadId, 0u);
    EXPECT_EQ(b->hThread, kCurrentThreadPseudoHandle);
    EXPECT_EQ(b->hProcess, kCurrentProcessPseudoHandle);
    HWND mainWnd = b->hwndMain;
    view.Close();

    std::string text;
    EXPECT_EQ(Query(1, &text), 1);
    EXPECT_EQ(text, "8.0");
    // The handler ran on the server's loop thread and knew who asked.
    EXPECT_EQ(Query(7, &text), 1);
    EXPECT_EQ(text, std::to_string(getpid()) + " ui");
    EXPECT_EQ(Query(5, &text), 0);  // a type the handler does not know

    // A forward: posted by the handler, run after the send has returned.
    {
        CSharedMemView v;
        ASSERT_TRUE(v.OpenForRequest(2000));
        SHARED_LINK_BLOCK* r = v.Get();
        r->dwKind = 0;
        r->hwndTarget = r->hwndMain;
        r->uMsg = WM_COMMAND;
        r->wParam = ID_ORGANIZE_BLOG_TREE;
        r->lParam = 0;
        r->lResult = 0;
        std::memset(r->szText, 0, sizeof r->szText);
        // While one requester holds the block, another has to wait.
        CSharedMemView second;
        EXPECT_FALSE(second.OpenForRequest(50));
        LRESULT res = 0;
        EXPECT_TRUE(SendSharedMsg(r->hwndMain, 0, 0, 5000, &res));
        EXPECT_NE(r->lResult, 0);
    }
    EXPECT_EQ(Query(8, &text), 1);
    EXPECT_EQ(text, "1");  // the forwarded command arrived once

    // The link carries its message to the main window only.
    LRESULT res = 5;
    EXPECT_FALSE(SendSharedMsg(mainWnd + 2, 0, 0, 2000, &res));
    EXPECT_EQ(res, 0);

    // A second start asks the running copy to raise its marked window.
    EXPECT_TRUE(SendRaiseRequest(kInstanceProp, 2000, &res));
    EXPECT_EQ(res, 77);
    EXPECT_TRUE(RaiseRunningInstance(kInstanceProp));
    EXPECT_FALSE(RaiseRunningInstance("NoSuchWindowMark"));
    EXPECT_EQ(Query(6, &text), 1);
    EXPECT_EQ(text, "2");  // raised twice

    EXPECT_EQ(Query(9), 1);  // asks the server to close the link and end
    EXPECT_EQ(server.ReadLine(), "CLOSED");
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_FALSE(fs::exists(GetSharedMsgSocketPath()));
    EXPECT_FALSE(view.Open());
    EXPECT_FALSE(SendSharedMsg(mainWnd, 0, 0, 500, nullptr));
}

TEST_F(SharedLinkTest, ShutdownReleasesAWaitingRequesterAndStopsTheLinkThread) {
    CPeerProcess server("LinkPeer.DISABLED_ShutdownServer");
    ASSERT_EQ(server.ReadLine(), "READY");
    CSharedMemView view;
    ASSERT_TRUE(view.Open());
    HWND mainWnd = view.Get()->hwndMain;
    auto start = std::chrono::steady_clock::now();
    // The server's window thread is busy, so this send waits there (the
    // server sees it waiting before it goes on)...
    auto send = std::async(std::launch::async, [&] {
        LRESULT r = -1;
        SendSharedMsg(mainWnd, 0, 0, 20000, &r);
        return r;
    });
    server.WriteLine("shutdown");  // ...until the server shuts its messaging down
    ASSERT_EQ(send.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(send.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(server.ReadLine(), "STOPPED");
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(SharedLinkTest, ClosingFromTheWindowThreadWhileARequestWaitsForItDoesNotHang) {
    CPeerProcess server("LinkPeer.DISABLED_CloseWhileWaiting");
    ASSERT_EQ(server.ReadLine(), "READY");
    CSharedMemView view;
    ASSERT_TRUE(view.Open());
    auto send = SendFromAnotherThread(view.Get()->hwndMain);
    server.WriteLine("close");
    EXPECT_EQ(server.ReadLine(), "CLOSED");
    // The request that was already waiting is still answered.
    ASSERT_EQ(send.wait_for(10s), std::future_status::ready);
    auto [ok, r] = send.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(r, 11);
    server.WriteLine("end");
    EXPECT_EQ(server.Wait(), 0);
}

// The link closed while a request waits for the window, and the program
// ends without serving it: the window's going releases the request, and the
// end waits for the link thread to answer it.
TEST_F(SharedLinkTest, TheProgramsEndWaitsForTheLinkThreadToAnswer) {
    CPeerProcess server("LinkPeer.DISABLED_EndWhileWaiting");
    ASSERT_EQ(server.ReadLine(), "READY");
    CSharedMemView view;
    ASSERT_TRUE(view.Open());
    auto send = SendFromAnotherThread(view.Get()->hwndMain);
    server.WriteLine("close");
    ASSERT_EQ(send.wait_for(10s), std::future_status::ready);
    auto [ok, r] = send.get();
    EXPECT_TRUE(ok);  // answered: taken, though never served
    EXPECT_EQ(r, 0);
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(SharedLinkTest, AnotherUserCannotOpenTheBlockOrTheSocket) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    CPeerProcess server("LinkPeer.DISABLED_Server");
    ASSERT_EQ(server.ReadLine(), "READY");
    setenv("QV_TEST_SOCKET", GetSharedMsgSocketPath().c_str(), 1);
    {
        CPeerProcess stranger("LinkPeer.DISABLED_Stranger");
        EXPECT_EQ(stranger.ReadLine(), "REFUSED");
        EXPECT_EQ(stranger.Wait(), 0);
    }
    // Even with the folder and the socket opened up, the link thread itself
    // turns away a peer of another user.
    fs::path sock = GetSharedMsgSocketPath();
    chmod(m_dir.c_str(), 0711);
    chmod(sock.c_str(), 0666);
    {
        CPeerProcess stranger("LinkPeer.DISABLED_StrangerAsks");
        EXPECT_EQ(stranger.ReadLine(), "NO ANSWER");
        EXPECT_EQ(stranger.Wait(), 0);
    }
    chmod(sock.c_str(), 0600);
    chmod(m_dir.c_str(), 0700);
    unsetenv("QV_TEST_SOCKET");
    std::string text;
    EXPECT_EQ(Query(6, &text), 1);
    EXPECT_EQ(text, "0");  // the stranger's raise request was not served
    EXPECT_EQ(Query(9), 1);
    EXPECT_EQ(server.Wait(), 0);
}

namespace {

// Connects to the link and writes the first bytes of a request, then
// nothing more: a caller that hangs.
int ConnectSilently(size_t bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, GetSharedMsgSocketPath().c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    const std::uint32_t magic = 0x314C5651;
    const size_t n = std::min(bytes, sizeof magic);
    if (n > 0) {
        EXPECT_EQ(send(fd, &magic, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    }
    return fd;
}

}  // namespace

TEST_F(SharedLinkTest, SilentCallersHoldUpNoOtherRequest) {
    CPeerProcess server("LinkPeer.DISABLED_Server");
    ASSERT_EQ(server.ReadLine(), "READY");
    std::vector<int> silent;
    for (size_t bytes : {0, 2, 4}) silent.push_back(ConnectSilently(bytes));
    for (int fd : silent) ASSERT_GE(fd, 0);
    // Each silent caller has two seconds to finish; the tool behind them (the
    // link takes its callers in the order they connected) asks with a
    // shorter time-out and is answered all the same.
    CSharedMemView view;
    ASSERT_TRUE(view.OpenForRequest(2000));
    SHARED_LINK_BLOCK* b = view.Get();
    b->dwKind = 1;
    b->uMsg = 1;
    b->lResult = -1;
    LRESULT r = 0;
    EXPECT_TRUE(SendSharedMsg(b->hwndMain, 0, 0, 1000, &r)) << "answered within its time-out";
    EXPECT_EQ(b->lResult, 1);
    EXPECT_STREQ(b->szText, "8.0");
    view.Close();
    for (int fd : silent) close(fd);
    EXPECT_EQ(Query(9), 1);
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(SharedLinkTest, AnAnswerForTheRequesterAloneIsWipedOnceItLetsTheBlockGo) {
    CPeerProcess server("LinkPeer.DISABLED_Server");
    ASSERT_EQ(server.ReadLine(), "READY");
    {
        CSharedMemView view;
        ASSERT_TRUE(view.OpenForRequest(2000));
        SHARED_LINK_BLOCK* b = view.Get();
        b->dwKind = 1;
        b->uMsg = 2;
        LRESULT r = 0;
        ASSERT_TRUE(SendSharedMsg(b->hwndMain, 0, 0, 5000, &r));
        // The requester reads its answer at its own pace while it holds the
        // block.
        std::this_thread::sleep_for(300ms);
        EXPECT_STREQ(b->szText, "{secret-id}");
    }
    CSharedMemView other;
    ASSERT_TRUE(other.Open());
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (other.Get()->szText[0] != 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_STREQ(other.Get()->szText, "");
    other.Close();
    EXPECT_EQ(Query(9), 1);
    EXPECT_EQ(server.Wait(), 0);
}

TEST_F(SharedLinkTest, ASecondLinkIsRefusedWhileACopyServesTheSocket) {
    CPeerProcess server("LinkPeer.DISABLED_Server");
    ASSERT_EQ(server.ReadLine(), "READY");
    CPeerProcess second("LinkPeer.DISABLED_SecondServer");
    EXPECT_EQ(second.ReadLine(), "REFUSED");
    EXPECT_EQ(second.Wait(), 0);
    std::string text;
    EXPECT_EQ(Query(1, &text), 1);  // the first copy's link is untouched
    EXPECT_EQ(text, "8.0");
    EXPECT_EQ(Query(9), 1);
    EXPECT_EQ(server.Wait(), 0);
}

// --- peer roles, run only in the processes the tests above start ---------

TEST(LinkPeer, DISABLED_Server) {
    CMessageLoop loop;
    auto uiThread = std::this_thread::get_id();
    bool quit = false;
    int forwarded = 0, raised = 0;
    HWND self = 0;
    CMessageWindow wnd(&loop, [&](UINT msg, WPARAM wParam, LPARAM) -> LRESULT {
        if (msg == GetRaiseWindowMessage()) {
            ++raised;
            return 77;
        }
        if (msg == WM_COMMAND && wParam == ID_ORGANIZE_BLOG_TREE) ++forwarded;
        if (msg != g_uSharedMsg) return 0;
        CSharedMemView view;
        if (!view.Open()) return 1;
        SHARED_LINK_BLOCK* b = view.Get();
        if (b->dwKind == 0) {
            b->lResult = b->hwndTarget == b->hwndMain && b->hwndTarget == self
                             ? PostMessage(b->hwndTarget, b->uMsg, b->wParam, b->lParam)
                             : 0;
            return 1;
        }
        b->lResult = 1;
        switch (b->uMsg) {
            case 1:
                std::snprintf(b->szText, sizeof b->szText, "8.0");
                break;
            case 2:
                std::snprintf(b->szText, sizeof b->szText, "{secret-id}");
                WipeSharedTextAfterRequest();
                break;
            case 6:
                std::snprintf(b->szText, sizeof b->szText, "%d", raised);
                break;
            case 7:
                std::snprintf(b->szText, sizeof b->szText, "%u %s", GetSharedMsgSenderProcessId(),
                              std::this_thread::get_id() == uiThread ? "ui" : "other");
                break;
            case 8:
                std::snprintf(b->szText, sizeof b->szText, "%d", forwarded);
                break;
            case 9:
                quit = true;
                break;
            default:
                b->lResult = 0;
        }
        return 1;
    });
    self = wnd.GetHwnd();
    SetProp(self, kInstanceProp, 1);
    ASSERT_TRUE(CreateSharedMemLink(self));
    EXPECT_FALSE(CreateSharedMemLink(self));  // made once only
    EXPECT_EQ(GetSharedMsgSenderProcessId(), 0u);
    ReportToParent("READY");
    ASSERT_TRUE(loop.RunUntil([&] { return quit; }, 30000));
    EXPECT_TRUE(CloseSharedMemLink());
    EXPECT_FALSE(fs::exists(GetSharedMsgSocketPath()));
    CSharedMemView gone;
    EXPECT_FALSE(gone.Open());
    ReportToParent("CLOSED");
}

TEST(LinkPeer, DISABLED_ShutdownServer) {
    CMessageLoop loop;
    CMessageWindow wnd(&loop, [](UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    ASSERT_TRUE(CreateSharedMemLink(wnd.GetHwnd()));
    ReportToParent("READY");
    // This thread does not serve its loop now: the request waits for it.
    ASSERT_EQ(ReadFromParent(), "shutdown");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return GetBlockedSenderCount(wnd.GetHwnd()) == 1; }, 10000))
        << "the request never reached the window";
    ShutdownMessaging();
    // The link thread ends on its own and takes its socket away.
    auto end = std::chrono::steady_clock::now() + 5s;
    while (fs::exists(GetSharedMsgSocketPath()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(fs::exists(GetSharedMsgSocketPath()));
    EXPECT_TRUE(CloseSharedMemLink());
    ReportToParent("STOPPED");
}

TEST(LinkPeer, DISABLED_SecondServer) {
    CMessageLoop loop;
    CMessageWindow wnd(&loop, [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_FALSE(CreateSharedMemLink(wnd.GetHwnd()));
    ReportToParent("REFUSED");
}

TEST(LinkPeer, DISABLED_Stranger) {
    const char* sock = std::getenv("QV_TEST_SOCKET");
    ASSERT_NE(sock, nullptr);
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
    CSharedMemView view;
    EXPECT_FALSE(view.Open());
    EXPECT_LT(shm_open(GetSharedMemObjectName().c_str(), O_RDONLY, 0), 0);
    EXPECT_EQ(errno, EACCES);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock, sizeof addr.sun_path - 1);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(errno, EACCES);
    close(fd);
    if (!::testing::Test::HasFailure()) ReportToParent("REFUSED");
}

TEST(LinkPeer, DISABLED_StrangerAsks) {
    const char* sock = std::getenv("QV_TEST_SOCKET");
    ASSERT_NE(sock, nullptr);
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, sock, sizeof addr.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A well-formed raise request, written by hand: this user's own client
    // would not even talk to a server of another user.
    struct {
        std::uint32_t magic, op, hwnd, wParam, lParam, nameLength;
        char name[256];
    } req{};
    req.magic = 0x314C5651;
    req.op = 2;
    req.nameLength = sizeof kInstanceProp - 1;
    std::memcpy(req.name, kInstanceProp, req.nameLength);
    // The server may hang up before the request is even written.
    ssize_t n = -1;
    if (send(fd, &req, sizeof req, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof req)) {
        char reply[16];
        n = recv(fd, reply, sizeof reply, 0);
    }
    close(fd);
    ReportToParent(n <= 0 ? "NO ANSWER" : "ANSWERED");
}

TEST(LinkPeer, DISABLED_CloseWhileWaiting) {
    CMessageLoop loop;
    bool served = false;
    CMessageWindow wnd(&loop, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg != g_uSharedMsg) return 0;
        served = true;
        return 11;
    });
    ASSERT_TRUE(CreateSharedMemLink(wnd.GetHwnd()));
    ReportToParent("READY");
    // The request now waits for this thread, which closes the link instead
    // of serving it (as a window does when it is destroyed).
    ASSERT_EQ(ReadFromParent(), "close");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return GetBlockedSenderCount(wnd.GetHwnd()) == 1; }, 10000))
        << "the request never reached the window";
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(CloseSharedMemLink());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(fs::exists(GetSharedMsgSocketPath()));
    EXPECT_TRUE(loop.RunUntil([&] { return served; }, 5000));
    ReportToParent("CLOSED");
    ReadFromParent();  // the reply is out once the parent says so
}

TEST(LinkPeer, DISABLED_EndWhileWaiting) {
    CMessageLoop loop;
    CMessageWindow wnd(&loop, [](UINT, WPARAM, LPARAM) -> LRESULT { return 11; });
    ASSERT_TRUE(CreateSharedMemLink(wnd.GetHwnd()));
    ReportToParent("READY");
    ASSERT_EQ(ReadFromParent(), "close");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return GetBlockedSenderCount(wnd.GetHwnd()) == 1; }, 10000))
        << "the request never reached the window";
    EXPECT_TRUE(CloseSharedMemLink());
    // The window goes and the program ends, its loop never run again.
}
