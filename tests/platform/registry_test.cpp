/*
 * Tests a registry kept in text files, one per hive, in a folder taken from the environment.
 * CRegKey carries the work: Create makes a key along with its parents, Open finds an existing one,
 * and the set, query and delete calls act on the open key and report an error code. Changes go to
 * the hive file and an open key sees what other processes wrote, so the tests also fork children
 * and inspect the files themselves. The fixture points QV_REGISTRY_DIR at a folder of its own
 * before a test touches a key.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;

// Each test gets its own hive folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        // The hives folder is only named here, not made; the first write has to create it.
        setenv("QV_REGISTRY_DIR", (m_dir / "hives").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QV_REGISTRY_DIR");
    }
    fs::path Hives() const { return m_dir / "hives"; }
    testfiles::CTempDir m_tmp{"qvreg"};
    fs::path m_dir;
};

// Runs fn in a child process and returns its exit status.
template <typename F>
int InChild(F&& fn) {
    // The child leaves through _exit, so it does not run the exit handlers or flush the buffered
    // output it inherited from the test program. Only the low eight bits of the result arrive, and
    // an end by a signal gives -1.
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(RegistryTest, ValuesSurviveAFreshOpenWithTheirTypesAndText) {
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetStringValue("QVPath", "/opt/夸沃/Quorvel/"), ERROR_SUCCESS);
        EXPECT_EQ(key.SetStringValue("QVVersion", "8.0"), ERROR_SUCCESS);
        // Quotes, a backslash, line breaks and a control character would break a line-based text
        // file if they were stored as they are, so this value proves the escaping both ways.
        EXPECT_EQ(key.SetStringValue("odd", "a \"q\" \\ b\nline\tT\r\x01 end"), ERROR_SUCCESS);
        // The empty name is a value of its own, kept beside the named ones.
        EXPECT_EQ(key.SetStringValue("", "default"), ERROR_SUCCESS);
        // The largest 32-bit number; reading it through a signed type of that size would lose it.
        EXPECT_EQ(key.SetDWORDValue("max", 0xFFFFFFFFu), ERROR_SUCCESS);
    }
    CRegKey key;
    // Names compare without regard to case, as on the system this stands in for.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\quorvel.prism"), ERROR_SUCCESS);
    std::string s;
    EXPECT_EQ(key.QueryStringValue("qvpath", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "/opt/夸沃/Quorvel/");
    EXPECT_EQ(key.QueryStringValue("QVVERSION", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "8.0");
    EXPECT_EQ(key.QueryStringValue("odd", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "a \"q\" \\ b\nline\tT\r\x01 end");
    EXPECT_EQ(key.QueryStringValue("", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "default");
    DWORD d = 0;
    EXPECT_EQ(key.QueryDWORDValue("MAX", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 0xFFFFFFFFu);

    // The other hive is a separate file and holds nothing of this.
    CRegKey user;
    EXPECT_EQ(user.Open(HKEY_CURRENT_USER, "Software\\Quorvel.Prism"), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(fs::exists(Hives() / "local-machine.reg"));
    // Opening a key that is missing must not create the hive file.
    EXPECT_FALSE(fs::exists(Hives() / "current-user.reg"));
}

TEST_F(RegistryTest, MissingKeysValuesAndWrongTypesAreReported) {
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Nothing"), ERROR_FILE_NOT_FOUND);
    // A failed Open leaves the key closed, so the write below is refused as an invalid handle
    // instead of going somewhere else.
    EXPECT_FALSE(key.IsOpen());
    EXPECT_EQ(key.SetStringValue("a", "b"), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key.Open(static_cast<HKEY>(0x80000003), "x"), ERROR_INVALID_HANDLE);

    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Zones\\2"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("1406", 3), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("url1", "http://a/"), ERROR_SUCCESS);
    std::string s;
    // A value no query below would store, so the later check shows that a failed query leaves the
    // caller's variable alone.
    DWORD d = 7;
    EXPECT_EQ(key.QueryStringValue("url2", s), ERROR_FILE_NOT_FOUND);
    // The value exists but has the other type. That is a different error from a missing value, and
    // nothing is converted.
    EXPECT_EQ(key.QueryStringValue("1406", s), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryDWORDValue("url1", d), ERROR_INVALID_DATA);
    EXPECT_EQ(d, 7u);
    DWORD type = 0;
    EXPECT_EQ(key.QueryValueType("1406", type), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);

    // Parents were made on the way and open on their own; an open key is a parent.
    CRegKey parent, child;
    EXPECT_EQ(parent.Open(HKEY_CURRENT_USER, "software"), ERROR_SUCCESS);
    EXPECT_EQ(child.Open(parent, "zones\\2"), ERROR_SUCCESS);
    EXPECT_EQ(child.QueryDWORDValue("1406", d), ERROR_SUCCESS);
    EXPECT_EQ(d, 3u);
}

TEST_F(RegistryTest, DeletingValuesAndSubKeys) {
    CRegKey domains;
    ASSERT_EQ(domains.Create(HKEY_CURRENT_USER, "ZoneMap\\Domains"), ERROR_SUCCESS);
    CRegKey site;
    ASSERT_EQ(site.Create(domains, "example.com\\www"), ERROR_SUCCESS);
    ASSERT_EQ(site.SetDWORDValue("http", 2), ERROR_SUCCESS);
    // A key whose name sorts between the parent and its children must not hide them.
    CRegKey sibling;
    // A space sorts before a backslash, so the order is "example.com", "example.com x",
    // "example.com\www". A search for sub-keys that looks only at the next entry would miss www
    // and allow the delete below.
    ASSERT_EQ(sibling.Create(domains, "example.com x"), ERROR_SUCCESS);

    EXPECT_EQ(site.DeleteValue("HTTP"), ERROR_SUCCESS);
    EXPECT_EQ(site.DeleteValue("http"), ERROR_FILE_NOT_FOUND);

    CRegKey domain;
    ASSERT_EQ(domain.Open(domains, "example.com"), ERROR_SUCCESS);
    EXPECT_EQ(domains.DeleteSubKey("example.com"), ERROR_ACCESS_DENIED);  // has a sub-key
    // The key goes although site still has it open; the check further down shows what that handle
    // answers.
    EXPECT_EQ(domain.DeleteSubKey("WWW"), ERROR_SUCCESS);
    EXPECT_EQ(domain.DeleteSubKey("www"), ERROR_FILE_NOT_FOUND);
    // Takes the name of a direct sub-key, not a path.
    EXPECT_EQ(domain.DeleteSubKey("a\\b"), ERROR_INVALID_PARAMETER);
    // The same call was refused above; it succeeds now that www is gone.
    EXPECT_EQ(domains.DeleteSubKey("example.com"), ERROR_SUCCESS);
    // A key handle whose key is gone says so instead of bringing it back.
    EXPECT_EQ(site.SetDWORDValue("http", 2), ERROR_KEY_DELETED);
    CRegKey again;
    EXPECT_EQ(again.Open(domains, "example.com\\www"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(again.Open(domains, "example.com x"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AnotherProcessSeesWritesAndConcurrentWritersLoseNothing) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism"), ERROR_SUCCESS);
    // The key was opened before the child wrote, so the query after this proves that the parent
    // does not answer from an old copy.
    ASSERT_EQ(InChild([] {
                  CRegKey k;
                  if (k.Open(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism") != ERROR_SUCCESS)
                      return 1;
                  return k.SetStringValue("QVPath", "/from/child/") == ERROR_SUCCESS ? 0 : 2;
              }),
              0);
    std::string s;
    EXPECT_EQ(key.QueryStringValue("QVPath", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "/from/child/");

    // Two processes changing the same hive at once: every value arrives.
    auto writer = [](const char* prefix) {
        // Returns a function for the child to run; its exit code tells a failed open (1) from a
        // failed write (2).
        return [prefix] {
            CRegKey k;
            if (k.Open(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism") != ERROR_SUCCESS) return 1;
            for (int i = 0; i < 40; ++i)
                if (k.SetDWORDValue(prefix + std::to_string(i), i) != ERROR_SUCCESS) return 2;
            return 0;
        };
    };
    // Both children are started before either is waited for, so their 40 writes each can overlap.
    // If one saved a hive it had read before the other's change, values would be missing below.
    pid_t a = fork();
    if (a == 0) _exit(writer("a")());
    pid_t b = fork();
    if (b == 0) _exit(writer("b")());
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    ASSERT_TRUE(WIFEXITED(sa) && WEXITSTATUS(sa) == 0);
    ASSERT_TRUE(WIFEXITED(sb) && WEXITSTATUS(sb) == 0);
    for (int i = 0; i < 40; ++i) {
        // Outside the written range of 0 to 39, so a variable left untouched cannot pass for a
        // value.
        DWORD d = 1000;
        EXPECT_EQ(key.QueryDWORDValue("a" + std::to_string(i), d), ERROR_SUCCESS) << i;
        EXPECT_EQ(key.QueryDWORDValue("b" + std::to_string(i), d), ERROR_SUCCESS) << i;
        EXPECT_EQ(d, static_cast<DWORD>(i));
    }
}

TEST_F(RegistryTest, HiveFilesArePrivateAndNoTemporaryFileStays) {
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\A"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("x", "y"), ERROR_SUCCESS);
    struct stat st;
    ASSERT_EQ(stat((Hives() / "current-user.reg").c_str(), &st), 0);
    // Only the owner may read or write the hive, and below, only the owner may enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Hives().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const auto& e : fs::directory_iterator(Hives())) {
        std::string name = e.path().filename().string();
        // The lock file may stay beside the hive; another name would be a leftover of the write.
        EXPECT_TRUE(name == "current-user.reg" || name == "current-user.reg.lock") << name;
    }
}

TEST_F(RegistryTest, DamagedHiveReadsEmptyAndIsKeptAsideBeforeTheNextWrite) {
    fs::create_directories(Hives());
    // The key name has no closing quote, which makes the file unreadable as a hive.
    const std::string damaged = "QuorvelRegistry 1\nkey \"Software\\\\A\nsz broken\n";
    { std::ofstream(Hives() / "local-machine.reg", std::ios::binary) << damaged; }
    CRegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, ""), ERROR_SUCCESS);  // the hive itself
    std::string s;
    EXPECT_EQ(key.QueryStringValue("x", s), ERROR_FILE_NOT_FOUND);
    // Reading changed nothing on disk.
    EXPECT_EQ(ReadAll(Hives() / "local-machine.reg"), damaged);

    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("QVVersion", "8.0"), ERROR_SUCCESS);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(Hives())) {
        // rfind with position 0 matches only at the start of the name; the part after the prefix
        // is left open.
        if (e.path().filename().string().rfind("local-machine.reg.corrupt-", 0) == 0) {
            ++aside;
            EXPECT_EQ(ReadAll(e.path()), damaged);
        }
    }
    // Two changes were made after the damage, yet there is one copy: the second already found a
    // sound hive.
    EXPECT_EQ(aside, 1);
    CRegKey fresh;
    ASSERT_EQ(fresh.Open(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism"), ERROR_SUCCESS);
    EXPECT_EQ(fresh.QueryStringValue("QVVersion", s), ERROR_SUCCESS);
    EXPECT_EQ(s, "8.0");
}

TEST_F(RegistryTest, FolderFollowsTheEnvironment) {
    // The folder is worked out anew on each call, so the changes of the environment below take
    // effect at once. The order is QV_REGISTRY_DIR, then XDG_CONFIG_HOME, then HOME, with
    // "quorvel" added for the last two.
    EXPECT_EQ(GetRegistryFolder(), Hives().string());
    unsetenv("QV_REGISTRY_DIR");
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    std::string oldCfg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", "/cfg/x", 1);
    EXPECT_EQ(GetRegistryFolder(), "/cfg/x/quorvel");
    EXPECT_EQ(GetRegistryHiveFile(HKEY_CURRENT_USER), "/cfg/x/quorvel/current-user.reg");
    unsetenv("XDG_CONFIG_HOME");
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(GetRegistryFolder(), "/home/u/.config/quorvel");
    setenv("HOME", oldHome.c_str(), 1);
    if (!oldCfg.empty()) setenv("XDG_CONFIG_HOME", oldCfg.c_str(), 1);
}
