#include "core/files/installdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/shell.h"
#include "testfiles.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

using testfiles::ReadAll;

struct CRun {
    int exitCode = -999;
    std::string out, err;
};

// Runs a copy of this test program under the given path, only the child
// test below, and collects what it printed.
CRun RunCopyAs(const fs::path& exe, const fs::path& scratch) {
    fs::create_directories(exe.parent_path());
    fs::copy_file("/proc/self/exe", exe, fs::copy_options::overwrite_existing);
    fs::permissions(exe, fs::perms::owner_all);
    const std::string outPath = (scratch / "out.txt").string();
    const std::string errPath = (scratch / "err.txt").string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string path = exe.string();
    std::string filter = "--gtest_filter=InstallDirChild.ReportsFolders";
    char* argv[] = {path.data(), filter.data(), nullptr};
    setenv("QV_INSTALLDIR_CHILD", "1", 1);
    pid_t pid = 0;
    CRun run;
    int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv, environ);
    unsetenv("QV_INSTALLDIR_CHILD");
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
    run.out = ReadAll(outPath);
    run.err = ReadAll(errPath);
    return run;
}

std::string Between(const std::string& s, const std::string& from, const std::string& to) {
    size_t a = s.find(from);
    if (a == std::string::npos) return "<missing>";
    a += from.size();
    return s.substr(a, s.find(to, a) - a);
}

}  // namespace

// Runs only inside a copy started by the tests below.
TEST(InstallDirChild, ReportsFolders) {
    if (!std::getenv("QV_INSTALLDIR_CHILD")) GTEST_SKIP() << "runs only in a spawned copy";
    std::printf("install=[%s]\ntool=[%s]\n", GetInstallDir().c_str(),
                GetReaderDirFromTool().c_str());
    std::fflush(stdout);
    CheckReaderExecutable();
    std::printf("check passed\n");
}

TEST(InstallDir, ExecutableNameDecision) {
    struct Case {
        const char* path;
        BOOL reader;
    } cases[] = {
        {"/opt/Quorvel/Quorvel", TRUE},
        {"Quorvel", TRUE},
        {"/opt/Quorvel/PlugIn/Kestrin", FALSE},
        {"/opt/Quorvel/quorvel", FALSE},  // file names are case-sensitive here
        {"/opt/Quorvel/Quorvel.exe", FALSE},
        {"/opt/Quorvel/Quorvel.old", FALSE},
        {"/opt/Quorvel/", FALSE},
        {"", FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(IsReaderExecutable(c.path), c.reader) << c.path;
    EXPECT_EQ(FolderOfPath("/opt/My Apps/Quorvel"), "/opt/My Apps/");
    EXPECT_EQ(FolderOfPath("Quorvel"), "");
}

TEST(InstallDir, DefaultIsExecutableFolderAndCanBeSet) {
    std::string exe = GetExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(GetInstallDir(), exe.substr(0, exe.rfind('/') + 1));
    SetInstallDir("/srv/Some Dir");
    EXPECT_EQ(GetInstallDir(), "/srv/Some Dir/");
    SetInstallDir("/srv/Other/");
    EXPECT_EQ(GetInstallDir(), "/srv/Other/");
    SetInstallDir("");
    EXPECT_EQ(GetInstallDir(), exe.substr(0, exe.rfind('/') + 1));
}

TEST(InstallDir, CopiesUnderOtherNamesStopWithTheMessage) {
    testfiles::CTempDir tmp("qv-instdir");
    ASSERT_TRUE(tmp.Ok());
    const fs::path root = tmp.Path();
    const fs::path prog = root / "Mixed Case Dir";

    CRun reader = RunCopyAs(prog / "Quorvel", root);
    EXPECT_EQ(reader.exitCode, 0) << reader.err;
    EXPECT_EQ(Between(reader.out, "install=[", "]"), prog.string() + "/");
    EXPECT_NE(reader.out.find("check passed"), std::string::npos) << reader.out;

    CRun tool = RunCopyAs(prog / "PlugIn" / "Kestrin", root);
    EXPECT_EQ(tool.exitCode, 255);  // -1
    EXPECT_EQ(Between(tool.out, "tool=[", "]"), prog.string() + "/");
    EXPECT_NE(tool.err.find(GetMissingExecutableMessage()), std::string::npos) << tool.err;
    EXPECT_EQ(tool.out.find("check passed"), std::string::npos);

    CRun renamed = RunCopyAs(prog / "Quorvel.exe", root);
    EXPECT_EQ(renamed.exitCode, 255);
}

TEST(InstallDir, FatalMessageGoesThroughTheHook) {
    // The check ends the process, so watch it in a child.
    EXPECT_EXIT(
        {
            SetFatalMessageHook(
                [](const std::string& text) { std::fprintf(stderr, "hook:%s\n", text.c_str()); });
            CheckReaderExecutable();
        },
        ::testing::ExitedWithCode(255), "hook:系统找不到文件:Quorvel,请重新安装!");
}

// Where each user's files go: the data and cache homes of the base-directory
// rules (relative values do not count), or a folder fixed for a test.
TEST(UserDir, FollowsTheUsersFoldersUnlessFixed) {
    struct Case {
        const char* home;
        const char* data;   // nullptr: unset
        const char* cache;  // nullptr: unset
        const char* user;
        const char* temp;
    } cases[] = {
        {"/home/ann", nullptr, nullptr, "/home/ann/.local/share/quorvel/",
         "/home/ann/.cache/quorvel/Temp/"},
        {"/home/ann", "/srv/ann data", "/var/cache/ann/", "/srv/ann data/quorvel/",
         "/var/cache/ann/quorvel/Temp/"},
        {"/home/ann", "relative/data", "relative", "/home/ann/.local/share/quorvel/",
         "/home/ann/.cache/quorvel/Temp/"},
    };
    for (const Case& c : cases) {
        testfiles::CScopedEnv home("HOME", c.home);
        testfiles::CScopedEnv data("XDG_DATA_HOME", c.data ? c.data : "");
        testfiles::CScopedEnv cache("XDG_CACHE_HOME", c.cache ? c.cache : "");
        if (!c.data) unsetenv("XDG_DATA_HOME");
        if (!c.cache) unsetenv("XDG_CACHE_HOME");
        EXPECT_EQ(GetUserDir(), c.user) << c.user;
        EXPECT_EQ(GetUserDataDir(), std::string(c.user) + "Data/");
        EXPECT_EQ(GetTempDir(), c.temp) << c.temp;
        SetUserDir("/tmp/fixed");
        EXPECT_EQ(GetUserDir(), "/tmp/fixed/");
        EXPECT_EQ(GetTempDir(), "/tmp/fixed/Temp/");
        SetUserDir("");
        EXPECT_EQ(GetUserDir(), c.user);
    }
}

// A user's first start: the user's Data is made from the program folder's
// empty database, whole or not at all, and a folder that is there is kept.
class PrepareUserDirTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_program = m_tmp.Path() / "program";
        m_user = m_tmp.Path() / "home" / "share" / "quorvel";
        fs::create_directories(m_program / "Data");
        std::ofstream(m_program / "Data" / "KXClient.mdb") << "the empty database";
        SetInstallDir(m_program.string());
        SetUserDir(m_user.string());
    }
    void TearDown() override {
        // The program folder may have been made read-only.
        fs::permissions(m_program / "Data", fs::perms::owner_all);
        fs::permissions(m_program, fs::perms::owner_all);
        SetInstallDir("");
        SetUserDir("");
    }
    std::vector<std::string> UserEntries() const {
        std::vector<std::string> names;
        if (fs::exists(m_user))
            for (const auto& e : fs::directory_iterator(m_user))
                names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testfiles::CTempDir m_tmp{"qv-userdir"};
    fs::path m_program, m_user;
};

TEST_F(PrepareUserDirTest, FirstStartCopiesTheEmptyDatabaseFromAReadOnlyProgramFolder) {
    fs::permissions(m_program / "Data", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(m_program, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    ASSERT_TRUE(PrepareUserDir(error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadAll(m_user / "Data" / "KXClient.mdb"), "the empty database");
    EXPECT_EQ(UserEntries(), std::vector<std::string>{"Data"});
    // Private to the user.
    EXPECT_EQ(fs::status(m_user / "Data" / "KXClient.mdb").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // A later start keeps what the user has.
    std::ofstream(m_user / "Data" / "KXClient.mdb") << "the user's feeds";
    ASSERT_TRUE(PrepareUserDir(error)) << error;
    EXPECT_EQ(ReadAll(m_user / "Data" / "KXClient.mdb"), "the user's feeds");
}

TEST_F(PrepareUserDirTest, WhatAnInterruptedStartLeftIsRemovedAndAFailureMakesNothing) {
    // A staging folder of a start that died (no such process), and one of a
    // process that runs (this one), which is left alone.
    fs::create_directories(m_user / ".Data-999999999-abcdef");
    std::ofstream(m_user / ".Data-999999999-abcdef" / "KXClient.mdb") << "half";
    const std::string running = ".Data-" + std::to_string(getpid()) + "-ghijkl";
    fs::create_directories(m_user / running);
    std::string error;
    ASSERT_TRUE(PrepareUserDir(error)) << error;
    EXPECT_EQ(UserEntries(), (std::vector<std::string>{running, "Data"}));
    EXPECT_EQ(ReadAll(m_user / "Data" / "KXClient.mdb"), "the empty database");
    fs::remove_all(m_user);

    // Without the empty database nothing is made, and the reason names it.
    fs::remove(m_program / "Data" / "KXClient.mdb");
    EXPECT_FALSE(PrepareUserDir(error));
    EXPECT_NE(error.find((m_program / "Data" / "KXClient.mdb").string()), std::string::npos)
        << error;
    EXPECT_TRUE(UserEntries().empty());

    // Nor where the user's folder cannot be made: a file stands in its way.
    fs::remove_all(m_user);
    std::ofstream(m_user) << "not a folder";
    EXPECT_FALSE(PrepareUserDir(error));
    EXPECT_NE(error.find(m_user.string()), std::string::npos) << error;
}
