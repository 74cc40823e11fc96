// The tool beside the real reader, both started from a temporary copy of the
// built program folder: an export while the reader runs reaches it through
// the shared block, and the tool's own program starts from PlugIn/.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "desktoptestutil.h"
#include "importer/importmodel.h"
#include "importer/mainprogramlink.h"
#include "importtestutil.h"
#include "platform/sharedlink.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testwait.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A copy of the program folder with a link of its own (runtime folder,
// registry folder, shared-memory name), which this process uses too.
class CProgramCopy {
public:
    CProgramCopy() {
        programDir = root / "Quorvel";
        fs::copy(std::getenv("QV_PROGRAM_DIR"), programDir, fs::copy_options::recursive);
        fs::remove_all(programDir / "Temp");
        for (const char* sub : {"run", "reg"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all);
    }
    ~CProgramCopy() {
        for (pid_t pid : started) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        // A killed reader leaves its block behind.
        shm_unlink(GetSharedMemObjectName().c_str());
        SetInstallDir("");
    }
    pid_t Start(const fs::path& exe) {
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) envp.push_back(*e);
        envp.push_back(nullptr);
        std::string path = exe.string();
        char* argv[] = {path.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return 0;
        started.push_back(pid);
        return pid;
    }
    testfiles::CTempDir temp{"kestrin-app"};
    const fs::path& root = temp.Path();
    fs::path programDir;
    testfiles::CScopedEnv runtime{"XDG_RUNTIME_DIR", (root / "run").string()};
    testfiles::CScopedEnv registry{"QV_REGISTRY_DIR", (root / "reg").string()};
    testfiles::CScopedEnv block{"QV_SHARED_MEM_NAME", "/kestrin-app-" + std::to_string(getpid())};
    testfiles::CScopedEnv messages{"QV_MESSAGEBOX_LOG", (root / "messages.log").string()};
    // The reader's user folders, where the tool finds the same database.
    testfiles::CScopedEnv data{"XDG_DATA_HOME", (root / "data").string()};
    testfiles::CScopedEnv cache{"XDG_CACHE_HOME", (root / "cache").string()};
    std::vector<pid_t> started;
};

TEST(ImportProcess, AnExportReachesTheRunningReaderAndTheToolStartsFromPlugIn) {
    CProgramCopy copy;
    ASSERT_TRUE(fs::exists(copy.programDir / "PlugIn" / "Kestrin")) << "the build stages the tool";
    // Without a reader nothing is sent.
    EXPECT_FALSE(NotifyMainProgram(5));

    ASSERT_NE(copy.Start(copy.programDir / "Quorvel"), 0);
    HWND main = 0;
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            CSharedMemView view;
            if (!view.Open() || view.Get()->hwndMain == 0) return false;
            main = view.Get()->hwndMain;
            LRESULT r = 0;
            return SendSharedMsg(main, 0, 0, 500, &r) != FALSE;
        },
        30000))
        << "the reader never served its link";

    // The tool's export into the running reader's database, then the notice.
    SetInstallDir(copy.programDir.string());
    CContactListModel list;
    CDownloadQueue queue;
    CImportModel model(list, queue);
    model.InsertColumns();
    importtest::CFakeSource source;
    source.contacts = {{"Ann", "ann@x.cn", MISTATUS_ONLINE}};
    std::string message;
    ASSERT_TRUE(model.LoadContacts(source, FALSE, "", "", message));
    list.SetLinkItemText(0, COL_SPACE, "ann.example", "http://ann.example");
    ASSERT_TRUE(OpenMainDatabase(TestDatabase()));
    EXPECT_EQ(model.ExportToDatabase(TestStore()), 1);
    CloseDatabase();
    EXPECT_TRUE(NotifyMainProgram(5)) << "the reader took the forward";
    {
        CSharedMemView view;
        ASSERT_TRUE(view.Open());
        EXPECT_EQ(view.Get()->uMsg, 0x111u);
        EXPECT_EQ(view.Get()->wParam, ID_ORGANIZE_BLOG_TREE);
        EXPECT_NE(view.Get()->lResult, 0) << "the organiser command was posted";
    }

    // The tool itself starts from PlugIn/ under the same display and stays up.
    const pid_t tool = copy.Start(copy.programDir / "PlugIn" / "Kestrin");
    ASSERT_NE(tool, 0);
    // Past its start: its window shows, and the tool is still there.
    EXPECT_FALSE(qvtest::WaitForKestrinWindow(tool).empty()) << "the tool's window shows";
    int status = 0;
    EXPECT_EQ(waitpid(tool, &status, WNOHANG), 0) << "the tool ended at start";
}

}  // namespace
