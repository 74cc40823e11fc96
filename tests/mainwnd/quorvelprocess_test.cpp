// The real reader, started from a temporary copy of the program folder under
// the test display: start-up's folders, files and registry values, the
// second start, a plug-in's requests, the exit command and a missing
// resource library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry.h"
#include "platform/sharedlink.h"
#include "platform/singleinstance.h"
#include "testwait.h"
#include "wxtestutil.h"
#include "testfiles.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr UINT kWmCommand = 0x0111;
constexpr UINT kOrganizeBlogTree = 32911;

using testfiles::ReadAll;

// A copy of the built program folder with its own runtime folder, registry
// folder and shared-memory name, so that runs never meet each other or the
// user's own copy. The test process uses the same environment, so its link
// calls reach the copy it started.
class CProgramCopy {
public:
    CProgramCopy() {
        root = tmp.Path();
        const char* built = std::getenv("QV_PROGRAM_DIR");
        if (!built) throw std::runtime_error("QV_PROGRAM_DIR not set");
        programDir = root / "Quorvel";
        fs::copy(built, programDir, fs::copy_options::recursive);
        // Whatever the build folder's own runs left behind is not part of
        // the installed program.
        fs::remove_all(programDir / "Temp");
        fs::remove_all(programDir / "Style");
        for (const char* sub : {"run", "reg", "config"}) fs::create_directories(root / sub);
        chmod((root / "run").c_str(), 0700);
        env = {{"XDG_RUNTIME_DIR", (root / "run").string()},
               {"QV_REGISTRY_DIR", (root / "reg").string()},
               {"XDG_CONFIG_HOME", (root / "config").string()},
               {"QV_SHARED_MEM_NAME",
                "/qv-test-" + std::to_string(getpid()) + "-" + root.filename().string().substr(7)},
               {"QV_MESSAGEBOX_LOG", (root / "messages.log").string()},
               {"QV_TEST_EXIT_SIGNAL", "1"}};
        for (auto& [k, v] : env) {
            saved.push_back({k, std::getenv(k.c_str()) ? std::getenv(k.c_str()) : ""});
            setenv(k.c_str(), v.c_str(), 1);
        }
    }
    ~CProgramCopy() {
        for (pid_t pid : started) {
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        for (auto& [k, v] : saved) setenv(k.c_str(), v.c_str(), 1);
    }

    pid_t Start() {
        std::string exe = (programDir / "Quorvel").string();
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) envText.push_back(*e);
        std::vector<char*> envp;
        for (auto& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        char* argv[] = {exe.data(), nullptr};
        pid_t pid = 0;
        // Started from another working folder: the program must find its
        // files through its own location.
        // Its standard error goes to a file the test can read.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string errPath = (root / "stderr.log").string();
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return 0;
        started.push_back(pid);
        return pid;
    }

    // The exit status, or -1000 when the process has not ended in time.
    static int WaitExit(pid_t pid, int timeoutMs) {
        int status = 0;
        bool ended =
            qvtest::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
        if (!ended) return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
    }

    // The main window's handle once the running copy serves its link.
    static HWND WaitForMainWindow(int timeoutMs) {
        HWND hwnd = 0;
        qvtest::WaitUntil(
            [&] {
                CSharedMemView view;
                if (!view.Open()) return false;
                hwnd = view.Get()->hwndMain;
                LRESULT r = 0;
                // The socket is up once a request is answered.
                return hwnd != 0 && SendSharedMsg(hwnd, 0, 0, 500, &r);
            },
            timeoutMs);
        return hwnd;
    }

    std::string Messages() const { return ReadAll(root / "messages.log"); }
    std::string Errors() const { return ReadAll(root / "stderr.log"); }

    testfiles::CTempDir tmp{"qv-app"};  // declared first, so removed last
    fs::path root;
    fs::path programDir;
    std::vector<std::pair<std::string, std::string>> env, saved;
    std::vector<pid_t> started;
};

// Writes a request into the block and sends the message, as a plug-in does.
struct CRequestResult {
    BOOL sent = FALSE;
    LONG result = -1;
    std::string text;
};
CRequestResult Request(HWND hwnd, DWORD kind, DWORD msg, DWORD wParam, const std::string& text) {
    CRequestResult out;
    CSharedMemView view;
    if (!view.OpenForRequest(3000)) return out;
    SHARED_LINK_BLOCK* b = view.Get();
    b->dwKind = kind;
    b->hwndSender = 0;
    b->hwndTarget = b->hwndMain;
    b->uMsg = msg;
    b->wParam = wParam;
    b->lParam = 0;
    b->lResult = -1;
    std::memset(b->szText, 0, sizeof b->szText);
    std::memcpy(b->szText, text.data(), std::min(text.size(), sizeof b->szText - 1));
    LRESULT r = 0;
    out.sent = SendSharedMsg(hwnd, 0, 0, 5000, &r);
    out.result = b->lResult;
    out.text.assign(b->szText, strnlen(b->szText, sizeof b->szText));
    return out;
}

TEST(QuorvelProcess, StartsServesPlugInsRefusesSecondCopyAndExits) {
    CProgramCopy copy;
    fs::create_directories(copy.programDir / "Temp" / "old");
    std::ofstream(copy.programDir / "Temp" / "old" / "left.txt") << "from the last run";
    const auto dbTime = fs::last_write_time(copy.programDir / "Data" / "KXClient.mdb");

    pid_t first = copy.Start();
    ASSERT_NE(first, 0);
    HWND hwnd = CProgramCopy::WaitForMainWindow(30000);
    ASSERT_NE(hwnd, 0u) << "the main window never served its link; messages: " << copy.Messages();

    // Folders, default styles and registry values of the start.
    EXPECT_TRUE(fs::is_directory(copy.programDir / "Temp"));
    EXPECT_TRUE(fs::is_empty(copy.programDir / "Temp")) << "Temp is emptied at start";
    EXPECT_TRUE(fs::is_directory(copy.programDir / "Style"));
    for (const char* f : {"default_media.xsl", "default_list.xsl", "default_blog.xsl"}) {
        std::string xsl = ReadAll(copy.programDir / "Data" / f);
        EXPECT_NE(xsl.find("xsl:stylesheet"), std::string::npos) << f;
    }
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism"), ERROR_SUCCESS);
    std::string value;
    ASSERT_EQ(key.QueryStringValue("QVVersion", value), ERROR_SUCCESS);
    EXPECT_EQ(value, "8.0");
    ASSERT_EQ(key.QueryStringValue("QVPath", value), ERROR_SUCCESS);
    EXPECT_EQ(fs::canonical(value), fs::canonical(copy.programDir));
    EXPECT_EQ(value.back(), '/');

    // Let the first window paint, then keep a picture of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "mainwindow").IsOk());

    // A plug-in's queries: the version for anyone, the log-on identifier
    // only for a tool this program started (this test process is not one).
    CRequestResult version = Request(hwnd, 1, 1, 0, "");
    EXPECT_TRUE(version.sent);
    EXPECT_EQ(version.result, 1);
    EXPECT_EQ(version.text, "8.0");
    CRequestResult guid = Request(hwnd, 1, 2, 0, "untouched");
    EXPECT_TRUE(guid.sent);
    EXPECT_EQ(guid.result, 0);
    EXPECT_EQ(guid.text, "untouched");
    CRequestResult unknown = Request(hwnd, 1, 7, 0, "");
    EXPECT_EQ(unknown.result, 0);
    // A forward is carried out only as the organiser command to the main
    // window.
    EXPECT_EQ(Request(hwnd, 0, kWmCommand, 32888, "").result, 0) << "exit must not be forwarded";
    EXPECT_NE(Request(hwnd, 0, kWmCommand, kOrganizeBlogTree, "").result, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(first, 300), -1000) << "still running after the requests";

    // A second start raises the first and ends at once, without touching
    // the database.
    pid_t second = copy.Start();
    ASSERT_NE(second, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(second, 20000), 0);
    EXPECT_EQ(fs::last_write_time(copy.programDir / "Data" / "KXClient.mdb"), dbTime);
    EXPECT_TRUE(RaiseRunningInstance("Quorvel", 3000)) << "the running copy takes raise requests";

    // The exit command: the process ends, Temp is emptied.
    std::ofstream(copy.programDir / "Temp" / "page.htm") << "<html></html>";
    ASSERT_EQ(kill(first, SIGUSR1), 0);
    EXPECT_EQ(CProgramCopy::WaitExit(first, 30000), 255) << "the program ends with exit code -1";
    EXPECT_TRUE(fs::is_empty(copy.programDir / "Temp"));
    CSharedMemView gone;
    EXPECT_FALSE(gone.Open()) << "the link block is removed at exit";
    EXPECT_TRUE(fs::exists(copy.programDir / "Data" / "KXClient.mdb"));
    EXPECT_EQ(copy.Messages(), "");
}

TEST(QuorvelProcess, MissingResourceLibraryStopsStartWithItsMessage) {
    CProgramCopy copy;
    fs::remove(copy.programDir / "KXRes.so");
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    EXPECT_EQ(copy.Messages(), "加载资源文件失败!\n");
    CSharedMemView view;
    EXPECT_FALSE(view.Open()) << "no main window was made";
    // The lock went with the process: a new start would not count as second.
    CSingleInstance lock;
    EXPECT_TRUE(lock.Acquire("Quorvel"));
}

TEST(QuorvelProcess, MissingDatabaseStopsStartWithoutBoxAndCompactsNothing) {
    CProgramCopy copy;
    const fs::path data = copy.programDir / "Data";
    fs::remove(data / "KXClient.mdb");
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    EXPECT_EQ(copy.Messages(), "") << "this failure has no box";
    EXPECT_NE(copy.Errors().find("cannot open the database"), std::string::npos) << copy.Errors();
    // Shut-down ran, but there was nothing to compact and nothing was made.
    for (const char* f : {"KXClient.mdb", "KXClientTmp.mdb", "KXClientTmp2.mdb"})
        EXPECT_FALSE(fs::exists(data / f)) << f;
    CSharedMemView view;
    EXPECT_FALSE(view.Open());
}

TEST(QuorvelProcess, UnwritableRegistryStopsStartWithItsMessage) {
    CProgramCopy copy;
    // The registry folder is a file: no key can be made below it.
    fs::remove_all(copy.root / "reg");
    std::ofstream(copy.root / "reg") << "not a folder";
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    EXPECT_EQ(copy.Messages(), "创建注册表失败!\n");
}

}  // namespace
