/*
 * Checks that one process at a time can hold a named instance lock, using real second processes
 * for the other side. The fixture points XDG_RUNTIME_DIR at a temporary directory, so the lock
 * file stays out of the user's own. The tests start the InstancePeer cases at the end as peers,
 * which report one word to the parent and, where they must stay alive, block on reading from it.
 * Tests and peers share kLockName, so they compete for the same file.
 */
#include "platform/singleinstance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "peerprocess.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

constexpr char kLockName[] = "qvtest-instance";

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        m_old = old ? old : "";
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        // With nothing saved the variable is removed, so later code doesn't see the path of the
        // temporary directory.
        if (m_old.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    }
    // What a second start in another process finds.
    std::string TryInOtherProcess() {
        CPeerProcess peer("InstancePeer.DISABLED_TryLock");
        std::string answer = peer.ReadLine();
        EXPECT_EQ(peer.Wait(), 0);
        return answer;
    }
    testfiles::CTempDir m_tmp{"qvinst"};
    fs::path m_dir;
    std::string m_old;
};

}  // namespace

TEST_F(SingleInstanceTest, OneHolderAcrossProcessesUntilReleased) {
    CSingleInstance first;
    ASSERT_TRUE(first.Acquire(kLockName));
    EXPECT_TRUE(first.IsHeld());
    EXPECT_EQ(TryInOtherProcess(), "BUSY");
    CSingleInstance again;  // a second holder in this process is refused too
    EXPECT_FALSE(again.Acquire(kLockName));

    struct stat st;
    ASSERT_EQ(stat(GetInstanceLockPath(kLockName).c_str(), &st), 0);
    // The mask leaves the permission bits; 0600 is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetInstanceLockPath(kLockName), (m_dir / "qvtest-instance.lock").string());

    first.Release();
    EXPECT_EQ(TryInOtherProcess(), "GOT");
}

TEST_F(SingleInstanceTest, TheLockGoesWithAKilledHolder) {
    CPeerProcess holder("InstancePeer.DISABLED_HoldLock");
    // The peer reports after its own Acquire, so reading this first rules out a race for the lock.
    ASSERT_EQ(holder.ReadLine(), "HELD");
    CSingleInstance me;
    EXPECT_FALSE(me.Acquire(kLockName));
    holder.Kill();
    // The killed peer gives -1 instead of an exit status of 0; waiting here means it has ended
    // before the lock is tried again.
    EXPECT_EQ(holder.Wait(), -1);
    EXPECT_TRUE(me.Acquire(kLockName));
}

TEST_F(SingleInstanceTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    CSingleInstance me;
    ASSERT_TRUE(me.Acquire(kLockName));
    // A child started while the lock is held (as a tool or an opener would be)...
    CPeerProcess child("InstancePeer.DISABLED_Idle");
    ASSERT_EQ(child.ReadLine(), "IDLE");
    me.Release();
    // ...does not hold it once the holder lets go.
    EXPECT_EQ(TryInOtherProcess(), "GOT");
    // Ends the child's blocking read, so it can finish with status 0.
    child.WriteLine("end");
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(SingleInstanceTest, NamesThatAreNotPlainFileNamesAreRefused) {
    for (const char* bad : {"", ".", "..", "a/b", "../x"}) {
        CSingleInstance lock;
        EXPECT_FALSE(lock.Acquire(bad)) << bad;
        EXPECT_EQ(GetInstanceLockPath(bad), "") << bad;
    }
    EXPECT_EQ(GetExecutableBaseName(), "test_platform");
    EXPECT_FALSE(RaiseRunningInstance(kLockName, 300));  // nobody runs: nothing to raise
}

// --- peer roles ----------------------------------------------------------

TEST(InstancePeer, DISABLED_TryLock) {
    // The DISABLED_ prefix keeps the peer roles out of a normal run: gtest skips them unless told
    // otherwise.
    CSingleInstance lock;
    ReportToParent(lock.Acquire(kLockName) ? "GOT" : "BUSY");
}

TEST(InstancePeer, DISABLED_HoldLock) {
    CSingleInstance lock;
    ASSERT_TRUE(lock.Acquire(kLockName));
    ReportToParent("HELD");
    ReadFromParent();  // until killed
}

TEST(InstancePeer, DISABLED_Idle) {
    ReportToParent("IDLE");
    ReadFromParent();
}
