/*
 * Checks reading and writing of Internet shortcut files, listing of a favorites folder, and the
 * choice of that folder from the registry or a default. Each test works with real files in its own
 * temporary directory and compares raw bytes or returned values, so line ends and encodings count.
 * The last test also changes environment variables and the store folder, which belong to the whole
 * process, and puts them back at its end.
 */
#include "core/storage/favoritesstore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/codepage.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

class FavoritesStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with an unset
        // dir_.
        ASSERT_TRUE(tmp_.Ok());
        dir_ = tmp_.Path();
    }
    // Binary mode keeps the given line ends and encoding untouched. The stream is a temporary that
    // closes at the end of its statement, so the file is complete when the path is returned.
    std::string Put(const std::string& name, const std::string& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Returns the file undecoded, so a test sees CR, LF and a byte-order mark exactly as stored. A
    // file that can't be opened gives an empty string.
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    testfiles::CTempDir tmp_{"favstore"};
    fs::path dir_;
};

TEST_F(FavoritesStoreTest, ReadsTheAddressInEveryFormShortcutsComeIn) {
    std::string utf16;
    ASSERT_TRUE(ConvertEncoding("[InternetShortcut]\r\nURL=http://例子.cn/\r\n", "UTF-8",
                                "UTF-16LE", "", utf16));
    // 20 characters of prefix and 3000 of filler give an address of 3020, far past a typical
    // fixed-size line buffer.
    const std::string longUrl = "http://example.com/?" + std::string(3000, 'q');
    struct Case {
        const char* what;
        std::string bytes;
        BOOL found;
        std::string url;
    } cases[] = {
        {"crlf", "[InternetShortcut]\r\nURL=http://a.example/\r\n", TRUE, "http://a.example/"},
        {"lf, no final break", "[InternetShortcut]\nURL=http://a.example/", TRUE,
         "http://a.example/"},
        {"utf-8 mark", "\xEF\xBB\xBF[InternetShortcut]\r\nURL=http://例子.cn/\r\n", TRUE,
         "http://例子.cn/"},
        {"utf-16 mark", "\xFF\xFE" + utf16, TRUE, "http://例子.cn/"},
        {"code page 936", "[InternetShortcut]\r\nURL=http://" + Utf8ToGbk("例子") + ".cn/\r\n",
         TRUE, "http://例子.cn/"},
        {"names in any case, blanks", "[internetSHORTCUT]\r\n  url = http://b.example/ \r\n", TRUE,
         "http://b.example/"},
        {"quoted value", "[InternetShortcut]\r\nURL=\"http://c.example/\"\r\n", TRUE,
         "http://c.example/"},
        {"first of two", "[InternetShortcut]\r\nURL=http://1/\r\nURL=http://2/\r\n", TRUE,
         "http://1/"},
        {"other section only", "[DEFAULT]\r\nBASEURL=http://d/\r\nURL=http://d/\r\n", FALSE, ""},
        {"after another section",
         "[DEFAULT]\r\nURL=http://wrong/\r\n[InternetShortcut]\r\nIconIndex=0\r\nURL=http://e/\r\n",
         TRUE, "http://e/"},
        {"commented out", "[InternetShortcut]\r\n;URL=http://f/\r\n", FALSE, ""},
        {"no URL key", "[InternetShortcut]\r\nIconFile=x.ico\r\n", FALSE, ""},
        {"empty file", "", FALSE, ""},
        {"long address is not cut", "[InternetShortcut]\r\nURL=" + longUrl + "\r\n", TRUE, longUrl},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The old content proves that the reader always sets its output: in the cases with no
        // address, url must come back empty, not as "stale".
        std::string url = "stale";
        std::string path = Put("case" + std::to_string(n++) + ".url", c.bytes);
        EXPECT_EQ(ReadInternetShortcutUrl(path, url), c.found) << c.what;
        EXPECT_EQ(url, c.url) << c.what;
    }
    std::string url = "stale";
    EXPECT_FALSE(ReadInternetShortcutUrl((dir_ / "missing.url").string(), url));
    EXPECT_EQ(url, "");
    EXPECT_FALSE(ReadInternetShortcutUrl(dir_.string(), url));  // a folder
}

// The exact bytes are checked before reading back, since a reader that accepts bare LF would hide
// a wrong line end. The file name is non-ASCII as well, so the path handling is covered too.
TEST_F(FavoritesStoreTest, WritingANewShortcutGivesCrLfLines) {
    std::string path = (dir_ / "新浪.url").string();
    ASSERT_TRUE(WriteInternetShortcutUrl(path, "http://www.sina.com.cn/"));
    EXPECT_EQ(Bytes(path), "[InternetShortcut]\r\nURL=http://www.sina.com.cn/\r\n");
    std::string url;
    ASSERT_TRUE(ReadInternetShortcutUrl(path, url));
    EXPECT_EQ(url, "http://www.sina.com.cn/");
}

// Each case compares the whole file after the update. The key's spelling becomes "URL" even where
// it was "url", and BASEURL in another section stays. An added key goes before the blank line that
// ends its section, while a blank line at the end of the file is dropped when a new section is
// appended.
TEST_F(FavoritesStoreTest, UpdatingKeepsEveryOtherLine) {
    struct Case {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"value replaced, lf lines become crlf",
         "[DEFAULT]\nBASEURL=http://old/\n[InternetShortcut]\nurl=http://old/\nIconIndex=1\n",
         "[DEFAULT]\r\nBASEURL=http://old/\r\n[InternetShortcut]\r\nURL=http://new/\r\n"
         "IconIndex=1\r\n"},
        {"key added at the end of its section",
         "[InternetShortcut]\r\nIconIndex=1\r\n\r\n[Other]\r\nx=1\r\n",
         "[InternetShortcut]\r\nIconIndex=1\r\nURL=http://new/\r\n\r\n[Other]\r\nx=1\r\n"},
        {"section added", "[Other]\r\nx=1\r\n\r\n",
         "[Other]\r\nx=1\r\n[InternetShortcut]\r\nURL=http://new/\r\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[InternetShortcut]\r\nURL=http://old/\r\n",
         "\xEF\xBB\xBF[InternetShortcut]\r\nURL=http://new/\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string path = Put("u" + std::to_string(n++) + ".url", c.before);
        ASSERT_TRUE(WriteInternetShortcutUrl(path, "http://new/")) << c.what;
        EXPECT_EQ(Bytes(path), c.after) << c.what;
    }
}

TEST_F(FavoritesStoreTest, NonAsciiAddressesReadBackExactly) {
    const std::string values[] = {
        "http://例子.cn/博客",   // fits code page 936
        "http://example.com/😀",  // does not
        "http://example.com/"
        "\xC2\xA1",  // a character whose GBK bytes would pass for UTF-8
    };
    int n = 0;
    // Each value gets a file of its own, so the first one, n0.url, is still there for the byte
    // check after the loop.
    for (const std::string& v : values) {
        std::string path = (dir_ / ("n" + std::to_string(n++) + ".url")).string();
        ASSERT_TRUE(WriteInternetShortcutUrl(path, v));
        std::string url;
        ASSERT_TRUE(ReadInternetShortcutUrl(path, url));
        EXPECT_EQ(url, v);
    }
    // The first one is stored in the code page, as a Windows shortcut is.
    EXPECT_EQ(Bytes((dir_ / "n0.url").string()),
              "[InternetShortcut]\r\nURL=" + Utf8ToGbk(values[0]) + "\r\n");
}

// Covers three refusals: an address with line breaks, which would otherwise add a section and a
// key of its own to the file, a path that is a folder, and a path whose parent folder doesn't
// exist.
TEST_F(FavoritesStoreTest, RefusedWritesLeaveTheFileAsItWas) {
    const std::string before = "[InternetShortcut]\r\nURL=http://keep/\r\n";
    std::string path = Put("keep.url", before);
    EXPECT_FALSE(WriteInternetShortcutUrl(path, "http://x/\r\n[Evil]\r\nkey=1"));
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(WriteInternetShortcutUrl(dir_.string(), "http://x/"));  // a folder
    EXPECT_FALSE(WriteInternetShortcutUrl((dir_ / "no" / "such.url").string(), "http://x/"));
    // No temporary file stays behind.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename());
    // The exact list also shows that the missing parent folder "no" was not created by the failed
    // write.
    EXPECT_EQ(left, std::vector<std::string>{"keep.url"});
}

TEST_F(FavoritesStoreTest, ListingTellsFoldersHiddenEntriesAndLinks) {
    fs::create_directory(dir_ / "新闻");
    fs::create_directory(dir_ / ".hidden folder");
    Put("a.url", "[InternetShortcut]\r\nURL=http://a/\r\n");
    Put(".secret.url", "x");
    fs::create_directory_symlink(dir_ / "新闻", dir_ / "loop");
    std::vector<CFavDirEntry> entries;
    ASSERT_TRUE(ListFavoritesFolder(dir_.string(), entries));
    // Must be fatal: the loop below indexes want by the number of entries, and a sixth entry would
    // read past its end.
    ASSERT_EQ(entries.size(), 5u);
    // Directory order is unspecified, so the entries are sorted by bytes to line up with want: '.'
    // (0x2E) comes before the letters, and the UTF-8 bytes of "新闻" come last.
    std::sort(entries.begin(), entries.end(),
              [](const CFavDirEntry& a, const CFavDirEntry& b) { return a.name < b.name; });
    struct Want {
        const char* name;
        bool dir, hidden;
    } want[] = {{".hidden folder", true, true},
                {".secret.url", false, true},
                {"a.url", false, false},
                {"loop", false, false},  // a link to a folder is not walked into
                {"新闻", true, false}};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, want[i].name);
        EXPECT_EQ(entries[i].isDirectory, want[i].dir) << want[i].name;
        EXPECT_EQ(entries[i].hidden, want[i].hidden) << want[i].name;
        EXPECT_GT(entries[i].created, 0) << want[i].name;
    }
    // entries still holds the five from the first call, so finding it empty afterwards shows that
    // a failed listing clears its output.
    EXPECT_FALSE(ListFavoritesFolder((dir_ / "missing").string(), entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(ListFavoritesFolder("", entries));
}

// Runs as one sequence in which each step changes the same "Favorites" value: none yet, a movable
// path, an unknown variable, an impossible folder, and none again. The registry directory is
// pointed into the temporary folder first, so the key created below is kept there.
TEST_F(FavoritesStoreTest, FavoritesFolderFromTheRegistryOrTheStoreDefault) {
    ::setenv("QV_REGISTRY_DIR", (dir_ / "registry").c_str(), 1);
    SetFavoritesStoreFolder((dir_ / "store").string());

    std::string path;
    // With no registry value written yet, the store folder is the answer, and the call itself has
    // to create it.
    ASSERT_TRUE(GetFavoritesFolder(path));
    EXPECT_EQ(path, (dir_ / "store").string());  // no trailing '/'
    EXPECT_TRUE(fs::is_directory(path));         // made on demand

    ::setenv("QV_FAV_TEST_ROOT", dir_.c_str(), 1);
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kUserShellFoldersKey), ERROR_SUCCESS);
    // Tests two things at once: the variable is expanded to dir_, and the final '/' is removed, so
    // ".../Moved/" comes back as ".../Moved".
    ASSERT_EQ(key.SetStringValue("Favorites", "%QV_FAV_TEST_ROOT%/Moved/"), ERROR_SUCCESS);
    ASSERT_TRUE(GetFavoritesFolder(path));
    EXPECT_EQ(path, (dir_ / "Moved").string());
    EXPECT_TRUE(fs::is_directory(path));

    ASSERT_EQ(key.SetStringValue("Favorites", "%QV_FAV_TEST_ROOT%/%NO_SUCH_VARIABLE_QV%"),
              ERROR_SUCCESS);
    ASSERT_TRUE(GetFavoritesFolder(path));
    EXPECT_EQ(path, (dir_ / "%NO_SUCH_VARIABLE_QV%").string());  // unknown names stay

    // A folder that cannot be made is said so, not passed off as there.
    testfiles::WriteText(dir_ / "a-file", "x");
    ASSERT_EQ(key.SetStringValue("Favorites", "%QV_FAV_TEST_ROOT%/a-file/Favorites"),
              ERROR_SUCCESS);
    // a-file is a regular file, so no folder can be made beneath it. The call fails but still
    // reports the path it tried.
    EXPECT_FALSE(GetFavoritesFolder(path));
    EXPECT_EQ(path, (dir_ / "a-file" / "Favorites").string());

    // Deleting the value, not the key, must be enough to bring the default back.
    ASSERT_EQ(key.DeleteValue("Favorites"), ERROR_SUCCESS);
    ASSERT_TRUE(GetFavoritesFolder(path));
    EXPECT_EQ(path, (dir_ / "store").string());

    // These settings outlive the fixture, so they are cleared for tests that run later in the same
    // process.
    SetFavoritesStoreFolder("");
    ::unsetenv("QV_REGISTRY_DIR");
    ::unsetenv("QV_FAV_TEST_ROOT");
}

}  // namespace
