/*
 * Exercises the log's line format, minimum level, size cap, use from several threads and default
 * path, mostly by writing lines and reading the file back. LogToFile switches the target, the Log
 * functions append to it, and LogToStderr switches back. Target and level belong to the whole
 * process, so the fixture resets both after each of its tests.
 */
#include "platform/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "testfiles.h"

namespace {


class LogFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the folder unique, so test programs running side by side
        // do not delete each other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("qv-log-" + std::to_string(::getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        // The folders above the file do not exist yet; opening the log has to create them.
        m_file = m_dir / "state" / "quorvel" / "quorvel.log";
    }
    void TearDown() override {
        // The log leaves the file before its folder is removed, and the next test does not inherit
        // this target or level.
        LogToStderr();
        SetLogLevel(ELogLevel::Info);
        std::filesystem::remove_all(m_dir);
    }
    std::filesystem::path m_dir, m_file;
};

}  // namespace

TEST_F(LogFileTest, LinesCarryTimeAndLevelAndStayOneLineEach) {
    ASSERT_TRUE(LogToFile(m_file.string()));
    EXPECT_EQ(GetLogFile(), m_file.string());
    LogWarning("refresh of \"新闻\" failed:\nHTTP 404");
    LogPrintf(ELogLevel::Error, "%s: %d", "open", 13);
    const std::string text = testfiles::ReadAll(m_file);
    // "YYYY-MM-DD HH:MM:SS level: text"
    EXPECT_NE(text.find(" warning: refresh of \"新闻\" failed:\\nHTTP 404\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" error: open: 13\n"), std::string::npos) << text;
    // Two messages make two lines, because the line break inside the first is written as a
    // backslash and an n.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[19], ' ');
    struct stat st {};
    ASSERT_EQ(stat(m_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, BelowTheMinimumLevelNothingIsWritten) {
    ASSERT_TRUE(LogToFile(m_file.string()));
    LogWrite(ELogLevel::Debug, "hidden");
    SetLogLevel(ELogLevel::Error);
    LogWarning("hidden too");
    LogError("shown");
    const std::string text = testfiles::ReadAll(m_file);
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("shown"), std::string::npos);
}

// The cap holds across a reopen, and only one older copy is kept.
TEST_F(LogFileTest, AFullFileMovesToTheOneOlderCopy) {
    constexpr size_t kCap = 1000;
    const std::string line(90, 'x');
    ASSERT_TRUE(LogToFile(m_file.string(), kCap));
    // One line takes 124 bytes: 27 for time and level, 96 of text and the line break. Eight fit
    // under the cap of 1000, so these five leave room.
    for (int i = 0; i < 5; ++i) LogError("first " + line);
    ASSERT_TRUE(LogToFile(m_file.string(), kCap));  // a second start appends
    // These 25 lines come to about 3100 bytes and fill the file more than once, so the older copy
    // is itself replaced and the "first" lines are gone from both.
    for (int i = 0; i < 25; ++i) LogError((i < 20 ? "middle " : "last ") + line);
    LogToStderr();
    EXPECT_LE(std::filesystem::file_size(m_file), kCap);
    EXPECT_LE(std::filesystem::file_size(m_file.string() + ".1"), kCap);
    EXPECT_FALSE(std::filesystem::exists(m_file.string() + ".2"));
    EXPECT_NE(testfiles::ReadAll(m_file).find("last "), std::string::npos);
    EXPECT_EQ(testfiles::ReadAll(m_file.string() + ".1").find("first "), std::string::npos);
}

TEST_F(LogFileTest, ThreadsNeverInterleaveTheirLines) {
    // 2000 lines of about 230 bytes stay far below this cap, so no line moves to the older copy
    // and the count at the end is exact.
    ASSERT_TRUE(LogToFile(m_file.string(), 64 * 1024 * 1024));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) LogError(std::string(200, static_cast<char>('a' + t)));
        });
    for (auto& thread : threads) thread.join();
    std::istringstream lines(testfiles::ReadAll(m_file));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // The colons in the time have no space behind them, so the first match is the one after
        // the level.
        const std::string body = line.substr(line.find(": ") + 2);
        ASSERT_EQ(body, std::string(200, body[0]));
    }
    EXPECT_EQ(count, 2000);
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedLeavesTheLogWhereItWas) {
    ASSERT_TRUE(LogToFile(m_file.string()));
    // No folder can be made under /proc, so the open fails and the earlier file stays the target.
    EXPECT_FALSE(LogToFile("/proc/no-such-folder/quorvel.log"));
    EXPECT_EQ(GetLogFile(), m_file.string());
}

TEST(Log, TheDefaultFileFollowsTheStateFolder) {
    const char* oldState = std::getenv("XDG_STATE_HOME");
    // Copied now, since the pointer from getenv may no longer hold the old value once setenv has
    // changed the variable.
    const std::string saved = oldState ? oldState : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_STATE_HOME", "/var/tmp/st", 1);
    EXPECT_EQ(DefaultLogFile("Kestrin"), "/var/tmp/st/quorvel/Kestrin.log");
    setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(DefaultLogFile("quorvel"), "/home/u/.local/state/quorvel/quorvel.log");
    if (oldState)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    setenv("HOME", savedHome.c_str(), 1);
    EXPECT_EQ(ErrnoText("open /x", ENOENT), "open /x: No such file or directory");
}
