/*
 * Runs the file and text helpers on real files in temporary folders and compares what is left on
 * disk, or what comes back, with exact expectations. The ClearFolder tests share a fixture that
 * builds a program folder, a Favorites folder and a folder outside both. It hands the first two to
 * process-wide setters, because ClearFolder takes only a path and two flags and judges the path
 * against those settings. A typical test there fills a tree, clears it and lists what remains. The
 * other tests are mostly tables of input and result, and the one that installs a message pump hook
 * takes it off again itself.
 */
#include "core/files/filehelpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/app/resourcetable.h"
#include "core/files/installdir.h"
#include "core/storage/favoritesstore.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using testfiles::CTempDir;
using testfiles::ReadAll;
using testfiles::WriteText;

// Every path below root, relative, folders marked with a trailing '/'.
std::set<std::string> Listing(const fs::path& root) {
    // A set makes the comparison independent of the order in which the file system returns
    // entries.
    std::set<std::string> out;
    // A missing root gives the same empty set as an empty folder, so an empty listing alone does
    // not prove that the folder still exists.
    if (!fs::exists(root)) return out;
    // The iterator does not follow links to folders by default, so such a link is listed as one
    // entry and nothing behind it appears.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        // is_directory() looks through a link at its target. Without the second check a link to a
        // folder would be listed as a real folder.
        if (it->is_directory() && !it->is_symlink()) rel += '/';
        out.insert(rel);
    }
    return out;
}

// A program folder with a blank and mixed case, a Favorites store and a
// folder outside both, all in one temporary root.
class ClearFolderTest : public ::testing::Test {
protected:
    // Only the program and Favorites folders are made explicitly. The outside folder comes into
    // being through WriteText, which has to create missing parent folders, and the tests rely on
    // that for their nested files too.
    void SetUp() override {
        m_prog = m_tmp.Path() / "My Prog";
        m_fav = m_tmp.Path() / "Fav";
        m_out = m_tmp.Path() / "outside";
        fs::create_directories(m_prog / "Temp");
        fs::create_directories(m_prog / "Data");
        fs::create_directories(m_fav);
        // This file lies in the program tree but beside Temp, so it shows when clearing Temp
        // reaches a neighbouring folder.
        WriteText(m_prog / "Data" / "KXClient.mdb", "db");
        WriteText(m_out / "keep.txt", "outside data");
        WriteText(m_out / "deep" / "keep2.txt", "more");
        SetInstallDir(m_prog.string());
        SetUserDir(m_prog.string());
        SetFavoritesStoreFolder(m_fav.string());
    }
    // The three settings are global and would outlive the fixture, so a later test in the same
    // process would otherwise work with paths from this test's temporary folder.
    void TearDown() override {
        SetInstallDir("");
        SetUserDir("");
        SetFavoritesStoreFolder("");
    }
    void ExpectOutsideUntouched() {
        EXPECT_EQ(ReadAll(m_out / "keep.txt"), "outside data");
        EXPECT_EQ(ReadAll(m_out / "deep" / "keep2.txt"), "more");
        EXPECT_EQ(ReadAll(m_prog / "Data" / "KXClient.mdb"), "db");
    }
    CTempDir m_tmp;
    fs::path m_prog, m_fav, m_out;
};

}  // namespace

// With the second argument FALSE, desktop.ini survives in any letter case, and so does a folder
// that still holds one: keepdir stays for DeskTop.INI while gone.txt beside it goes. With TRUE the
// second pass removes these as well.
TEST_F(ClearFolderTest, EmptiesTempKeepingDesktopIni) {
    const fs::path t = m_prog / "Temp";
    WriteText(t / "page.htm", "x");
    WriteText(t / "sub" / "b.txt", "x");
    WriteText(t / "sub" / "deeper" / "c", "x");
    WriteText(t / "ro.txt", "x");
    // Deleting a file needs write and search permission on its folder, not on the file. So ro.txt
    // is no obstacle, but for an ordinary user rodir (0500) and locked (0000) must get wider
    // permissions before their inner.txt can be removed.
    chmod((t / "ro.txt").c_str(), 0444);
    WriteText(t / "rodir" / "inner.txt", "x");
    chmod((t / "rodir").c_str(), 0500);
    WriteText(t / "locked" / "inner.txt", "x");
    chmod((t / "locked").c_str(), 0000);
    WriteText(t / "desktop.ini", "[.ShellClassInfo]");
    WriteText(t / "keepdir" / "DeskTop.INI", "x");
    WriteText(t / "keepdir" / "gone.txt", "x");
    // A plain open of a pipe waits for the other end, so a clear that opened each entry before
    // deleting it would hang here.
    mkfifo((t / "pipe").c_str(), 0600);

    ASSERT_TRUE(ClearFolder(t.string(), FALSE, FALSE));
    EXPECT_EQ(Listing(t),
              (std::set<std::string>{"desktop.ini", "keepdir/", "keepdir/DeskTop.INI"}));

    ASSERT_TRUE(ClearFolder(t.string(), TRUE, FALSE));
    // Listing is also empty for a missing folder, which is why the next line asks for the folder
    // separately.
    EXPECT_TRUE(Listing(t).empty());
    EXPECT_TRUE(fs::is_directory(t));  // the folder itself stays
    ExpectOutsideUntouched();
}

// Each path in the table is tried with both flags TRUE, the most thorough clear, so a refusal can
// only come from the path. What counts is where a path ends up after ".." and links are resolved,
// not how its text begins.
TEST_F(ClearFolderTest, RefusesEverythingOutsideItsTrees) {
    WriteText(m_prog / "Temp" / "t.txt", "x");
    // "My Prog2" begins with the same characters as "My Prog". A prefix comparison that does not
    // also ask for a separator after the folder name would accept it.
    fs::create_directories(m_tmp.Path() / "My Prog2");
    WriteText(m_tmp.Path() / "My Prog2" / "x.txt", "x");
    // As text both links lie inside a permitted tree. Only resolving them shows that clearing them
    // would empty the outside folder.
    fs::create_directory_symlink(m_out, m_prog / "LinkOut");
    fs::create_directory_symlink(m_out, m_fav / "FavLinkOut");
    const std::string p = m_prog.string();
    const std::string cases[] = {
        "",
        p,                                    // the program folder itself
        p + "/",                              // ... also with the slash
        p + "/Temp/..",                       // ... reached from below
        p + "/Temp/../..",                    // the folder above it
        p + "/Temp/../../outside",            // a sibling through ".."
        m_out.string(),                       // plainly outside
        m_tmp.Path().string() + "/My Prog2",  // same prefix, other folder
        p + "/LinkOut",                       // a link inside pointing out
        m_fav.string() + "/FavLinkOut",
        p + "/Missing",  // not there at all
        "Temp",          // relative to somewhere else
    };
    for (const auto& c : cases) EXPECT_FALSE(ClearFolder(c, TRUE, TRUE)) << c;
    ExpectOutsideUntouched();
    // Temp itself may be cleared, so this file also shows that the refused calls on the program
    // folder and on "Temp/.." deleted nothing before they returned FALSE.
    EXPECT_TRUE(fs::exists(m_prog / "Temp" / "t.txt"));
    EXPECT_TRUE(fs::exists(m_tmp.Path() / "My Prog2" / "x.txt"));
    // The folder above everything here: refused like the others, so /tmp is
    // asked only once that has held.
    ASSERT_FALSE(ClearFolder(m_tmp.Path().string(), FALSE, FALSE));
    EXPECT_FALSE(ClearFolder("/tmp", FALSE, FALSE));
    EXPECT_FALSE(ClearFolder("/", FALSE, FALSE));
}

// A link has to be deleted as an entry of its own. Descending into dir-link or nested-link would
// delete the files that ExpectOutsideUntouched looks for.
TEST_F(ClearFolderTest, RemovesLinksNeverTheirTargets) {
    const fs::path t = m_prog / "Temp";
    fs::create_symlink(m_out / "keep.txt", t / "file-link");
    fs::create_directory_symlink(m_out, t / "dir-link");
    // An existence check that follows links reports this one as missing, so a clear that asks
    // first would leave it behind.
    fs::create_symlink(m_out / "nothing-here", t / "dangling");
    fs::create_directories(t / "sub");
    fs::create_directory_symlink(m_out / "deep", t / "sub" / "nested-link");
    // A hard-linked index.dat shares its bytes with a file outside: the zero
    // fill must not reach them.
    WriteText(m_out / "shared.dat", std::string(200, 'S'));
    fs::create_hard_link(m_out / "shared.dat", t / "index.dat");

    // The third argument turns on the zero fill of index.dat. With FALSE the hard link check below
    // would prove nothing.
    ASSERT_TRUE(ClearFolder(t.string(), FALSE, TRUE));
    EXPECT_TRUE(Listing(t).empty());
    ExpectOutsideUntouched();
    // 200 bytes is longer than the 64 that a fill leaves alone, so a fill through the shared file
    // would show in bytes 64 to 199.
    EXPECT_EQ(ReadAll(m_out / "shared.dat"), std::string(200, 'S'));
}

// Each index.dat holds 64 'H' and 1000 'D', 1064 bytes in all. After the clear the 'H' part must
// be unchanged and the 'D' part zero, at the same length. The second file checks that the name
// matches in any letter case and in a subfolder.
TEST_F(ClearFolderTest, ZeroesIndexDatStillInUseBeforeDeleting) {
    const fs::path t = m_prog / "Temp";
    const std::string content = std::string(64, 'H') + std::string(1000, 'D');
    for (const char* name : {"index.dat", "sub/INDEX.DAT"}) WriteText(t / name, content);
    // Keep the files open as a running browser cache would.
    int a = open((t / "index.dat").c_str(), O_RDONLY);
    // On POSIX systems an open descriptor keeps a deleted file's content reachable. It is the only
    // way left to see what the bytes were when the name went away.
    int b = open((t / "sub" / "INDEX.DAT").c_str(), O_RDONLY);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(ClearFolder(t.string(), FALSE, TRUE));
    EXPECT_TRUE(Listing(t).empty());
    for (int fd : {a, b}) {
        // The buffer is 10 bytes longer than the file, so a file that had grown would return more
        // than 1064 bytes and fail the length check.
        std::string got(content.size() + 10, '?');
        ssize_t n = pread(fd, got.data(), got.size(), 0);
        ASSERT_EQ(n, static_cast<ssize_t>(content.size()));
        got.resize(static_cast<size_t>(n));
        EXPECT_EQ(got, std::string(64, 'H') + std::string(1000, '\0'));
        close(fd);
    }
    // Without the flag the content is left as it was.
    WriteText(t / "index.dat", content);
    int c = open((t / "index.dat").c_str(), O_RDONLY);
    // Only the third argument differs from the first half of the test, so the untouched content is
    // due to that flag.
    ASSERT_TRUE(ClearFolder(t.string(), FALSE, FALSE));
    std::string got(content.size(), '?');
    EXPECT_EQ(pread(c, got.data(), got.size(), 0), static_cast<ssize_t>(content.size()));
    EXPECT_EQ(got, content);
    close(c);
}

TEST_F(ClearFolderTest, ClearsTheFavoritesTree) {
    WriteText(m_fav / "Links" / "a.url", "[InternetShortcut]\nURL=http://a/\n");
    WriteText(m_fav / "Links" / "b" / "c.url", "x");
    WriteText(m_fav / "top.url", "x");
    ASSERT_TRUE(ClearFolder((m_fav / "Links").string(), FALSE, FALSE));
    EXPECT_EQ(Listing(m_fav), (std::set<std::string>{"Links/", "top.url"}));
    ASSERT_TRUE(ClearFolder(m_fav.string(), FALSE, FALSE));
    EXPECT_TRUE(Listing(m_fav).empty());
    ExpectOutsideUntouched();
}

// The fixture has already named m_fav as the Favorites folder, yet the registry value wins: the
// moved folder is cleared and the old one refused.
TEST_F(ClearFolderTest, FollowsAFavoritesFolderMovedInTheRegistry) {
    const fs::path moved = m_tmp.Path() / "Moved Fav";
    WriteText(moved / "a.url", "x");
    WriteText(m_fav / "b.url", "x");
    const char* old = std::getenv("QV_REGISTRY_DIR");
    // setenv may invalidate the pointer from getenv, so the text is copied first. After that the
    // pointer only tells whether the variable was set at all, which decides between restoring and
    // unsetting it.
    const std::string saved = old ? old : "";
    // Points the registry at a folder of this test, before the key is created, so that the
    // Favorites value is not written into the registry used otherwise.
    setenv("QV_REGISTRY_DIR", (m_tmp.Path() / "reg").c_str(), 1);
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kUserShellFoldersKey), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Favorites", moved.string()), ERROR_SUCCESS);
    EXPECT_TRUE(ClearFolder(moved.string(), FALSE, FALSE));
    EXPECT_FALSE(ClearFolder(m_fav.string(), FALSE, FALSE));  // no longer the Favorites
    if (old)
        setenv("QV_REGISTRY_DIR", saved.c_str(), 1);
    else
        unsetenv("QV_REGISTRY_DIR");
    EXPECT_TRUE(Listing(moved).empty());
    EXPECT_TRUE(fs::exists(m_fav / "b.url"));
}

// A free name comes back unchanged behind the folder. A taken one gets the first free number
// before its last dot: a.mht and a(1).mht exist, so the result is a(2).mht. A leading dot counts
// as that last dot too, hence "(1).hidden".
TEST(FileHelpers, MakeUniqueFileName) {
    CTempDir tmp;
    const std::string d = tmp.Path().string() + "/";
    for (const char* f : {"a.mht", "a(1).mht", "readme", ".hidden", "archive.tar.gz", "dir"})
        WriteText(tmp.Path() / f, "x");
    fs::create_symlink(tmp.Path() / "nowhere", tmp.Path() / "dangling.txt");
    struct Case {
        std::string name, result;
    } cases[] = {
        {"a.mht", "a(2).mht"},
        {"readme", "readme(1)"},
        {"new.txt", "new.txt"},
        {".hidden", "(1).hidden"},
        {"archive.tar.gz", "archive.tar(1).gz"},
        {"dangling.txt", "dangling(1).txt"},  // a broken link still takes the name
        {"中文.htm", "中文.htm"},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeUniqueFileName(d, c.name), d + c.result) << c.name;
}

// Forbidden and control characters become blanks, then blanks and dots are cut from both ends.
// "../../etc/passwd" turns into ".. .. etc passwd" and then "etc passwd". Blanks inside stay, one
// for each replaced character. When nothing is left the name becomes "_", but an empty input stays
// empty.
TEST(FileHelpers, CleanFileNameNeverLeavesAPathStep) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a/b:c", "a b c"},
        {"\\/:*?\"<>|x", "x"},
        {"x\\/:*?\"<>|y", "x         y"},
        {"..", "_"},
        {".", "_"},
        {"../../etc/passwd", "etc passwd"},
        {"  .hidden title. ", "hidden title"},
        {"tab\there\nnew\rline\x7f", "tab here new line"},
        {"***", "_"},
        {"博客：标题？", "博客：标题？"},  // full-width marks are fine in names
        {"a.b", "a.b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        CleanFileName(s);
        EXPECT_EQ(s, c.out) << c.in;
        EXPECT_EQ(s.find('/'), std::string::npos);
    }
}

// The first 64 bytes stay and the rest becomes zero without changing the length. Of 65 bytes only
// the last is cleared. A file of 64 bytes or fewer is left as it is, and the call still succeeds.
TEST(FileHelpers, ZeroFileAfterHeader) {
    CTempDir tmp;
    const std::string d = tmp.Path().string();
    struct Case {
        size_t size;
        size_t keep;  // bytes left as they were
    } cases[] = {{30064, 64}, {40, 40}, {64, 64}, {65, 64}, {20064, 64}};
    for (const auto& c : cases) {
        // The fill byte is not zero, so each cleared byte can be told from an untouched one.
        const std::string original(c.size, '\xAB');
        WriteText(tmp.Path() / "f.dat", original);
        ASSERT_TRUE(ZeroFileAfterHeader(d, "f.dat")) << c.size;
        std::string want = original.substr(0, c.keep) + std::string(c.size - c.keep, '\0');
        EXPECT_EQ(ReadAll(tmp.Path() / "f.dat"), want) << c.size;
    }
    // The folder may come with its slash.
    EXPECT_TRUE(ZeroFileAfterHeader(d + "/", "f.dat"));

    EXPECT_FALSE(ZeroFileAfterHeader(d, "missing.dat"));
    EXPECT_FALSE(fs::exists(tmp.Path() / "missing.dat"));  // never created
    fs::create_directory(tmp.Path() / "folder");
    EXPECT_FALSE(ZeroFileAfterHeader(d, "folder"));
    WriteText(tmp.Path() / "target.dat", std::string(100, 'T'));
    fs::create_symlink(tmp.Path() / "target.dat", tmp.Path() / "link.dat");
    // A symbolic link is refused rather than followed. The target has 100 bytes, so a fill through
    // the link would show in bytes 64 to 99.
    EXPECT_FALSE(ZeroFileAfterHeader(d, "link.dat"));
    EXPECT_EQ(ReadAll(tmp.Path() / "target.dat"), std::string(100, 'T'));
}

TEST(FileHelpers, WholeFileWritesAndReads) {
    CTempDir tmp;
    const std::string f = (tmp.Path() / "out.bin").string();
    // The length has to be given because the zero byte would otherwise end the text after "a". The
    // line end and the 0xFF check that nothing is converted on the way.
    const std::string bytes("a\0b\r\n\xff", 6);
    ASSERT_TRUE(WriteBytesToFile(f, bytes.data(), bytes.size()));
    std::vector<BYTE> got;
    ASSERT_TRUE(ReadFileToBytes(f, got));
    EXPECT_EQ(std::string(got.begin(), got.end()), bytes);

    // A shorter text replaces the whole file, no terminating zero.
    ASSERT_TRUE(WriteStringToFile(f, "中"));
    EXPECT_EQ(ReadAll(f), "中");
    ASSERT_TRUE(WriteStringToFile(f, ""));
    // got still holds the six bytes read earlier, so this also checks that reading an empty file
    // succeeds and clears the vector.
    ASSERT_TRUE(ReadFileToBytes(f, got));
    EXPECT_TRUE(got.empty());

    // Failures leave the old content and no stray file.
    ASSERT_TRUE(WriteStringToFile(f, "old"));
    fs::create_directory(tmp.Path() / "dir");
    EXPECT_FALSE(WriteStringToFile((tmp.Path() / "dir").string(), "x"));
    EXPECT_FALSE(WriteStringToFile((tmp.Path() / "no" / "such.txt").string(), "x"));
    EXPECT_EQ(ReadAll(f), "old");
    // Looks for leftovers of the two failed writes, such as a half-written file or a newly made
    // "no" folder.
    EXPECT_EQ(Listing(tmp.Path()), (std::set<std::string>{"out.bin", "dir/"}));

    got = {1, 2, 3};
    EXPECT_FALSE(ReadFileToBytes((tmp.Path() / "missing").string(), got));
    // On Linux a folder can be opened for reading and only the read itself fails, so checking the
    // open alone would not be enough.
    EXPECT_FALSE(ReadFileToBytes((tmp.Path() / "dir").string(), got));
}

// The result is UTF-8 whatever the file holds. A byte-order mark selects the encoding, and without
// one the bytes are read as code page 936. Each line comes back with CR LF, even a last line that
// had no end, while an empty file has no line and stays empty.
TEST(FileHelpers, ReadTextFileInEveryEncoding) {
    CTempDir tmp;
    struct Case {
        const char* what;
        std::string bytes, text;
    } cases[] = {
        {"code page 936", "\xD6\xD0\xCE\xC4\r\nabc\r\n", "中文\r\nabc\r\n"},
        {"UTF-8 with mark", "\xEF\xBB\xBF中文\nabc", "中文\r\nabc\r\n"},
        {"UTF-16LE with mark", std::string("\xFF\xFE\x2D\x4E\x87\x65\r\0\n\0a\0b\0c\0", 16),
         "中文\r\nabc\r\n"},
        {"empty lines kept", "a\n\n\nb\n", "a\r\n\r\n\r\nb\r\n"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        WriteText(tmp.Path() / "t.txt", c.bytes);
        std::string text;
        ASSERT_TRUE(ReadTextFile((tmp.Path() / "t.txt").string(), text)) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
    }
    // A failed read must leave the caller's text alone, so the variable starts with something that
    // would be missed.
    std::string text = "kept";
    EXPECT_FALSE(ReadTextFile((tmp.Path() / "missing.txt").string(), text));
    fs::create_directory(tmp.Path() / "dir");
    EXPECT_FALSE(ReadTextFile((tmp.Path() / "dir").string(), text));
    EXPECT_EQ(text, "kept");
}

TEST(FileHelpers, ExtractHtmlResource) {
    CTempDir tmp;
    static const char page[] = "<html><body>关于</body></html>";
    // The size leaves out the literal's terminating zero, which would otherwise end up in the
    // extracted file.
    RegisterResource(RT_HTML, 9001, page, sizeof(page) - 1);
    const std::string out = (tmp.Path() / "about.htm").string();
    ASSERT_TRUE(ExtractHtmlResource(9001, out));
    EXPECT_EQ(ReadAll(out), page);
    EXPECT_FALSE(ExtractHtmlResource(9002, (tmp.Path() / "none.htm").string()));
    EXPECT_FALSE(fs::exists(tmp.Path() / "none.htm"));
    EXPECT_FALSE(ExtractHtmlResource(9001, (tmp.Path() / "no" / "x.htm").string()));
    // Another type with the same number is another resource.
    std::string_view v;
    EXPECT_FALSE(FindResource(RT_HTML + 1, 9001, v));
}

// ASCII letters, digits and a few marks pass. The empty text passes too, so TRUE does not mean
// that a name was given. The last case needs its explicit length: read as a C string it would end
// after "a" and pass.
TEST(TextHelpers, IsValidAccountName) {
    struct Case {
        std::string text;
        BOOL valid;
    } cases[] = {
        {"", TRUE},
        {"a.b@c_d~", TRUE},
        {"Az09!$,-.:;@_~", TRUE},
        {"a b", FALSE},
        {"#", FALSE},
        {"用户", FALSE},
        {"abc\t", FALSE},
        {"x/y", FALSE},
        {"pass\"word", FALSE},
        {std::string("a\0b", 3), FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidAccountName(c.text), c.valid) << c.text;
}

// The second argument is a set of characters, each of which separates, not one separator text: ";
// " splits "a;b c" at both places. Empty pieces are dropped, so ",a,,b," gives two tokens, and an
// empty set leaves the text whole.
TEST(TextHelpers, SplitString) {
    struct Case {
        std::string text, delims;
        std::vector<std::string> tokens;
    } cases[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"a;b c", "; ", {"a", "b", "c"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", "", {"abc"}},
        {"博客,新闻,", ",", {"博客", "新闻"}},
        {"博客、新闻|日记", "、|", {"博客", "新闻", "日记"}},
        // A delimiter byte that is only part of a character never splits it
        // (E5 is the lead byte of 博).
        {"博客", "\xE5", {"博客"}},
        {"博\xE5x", "\xE5", {"博", "x"}},  // a stray byte of its own is a character
    };
    for (const auto& c : cases) {
        // The old entry checks that the result replaces the vector's content instead of being
        // added to it.
        std::vector<std::string> tokens = {"left over"};
        SplitString(c.text, c.delims, tokens);
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

// Without a hook the pump reports TRUE. With one it passes on the hook's answer: the first call
// counts to 1 and gives TRUE, the second counts to 2 and gives FALSE.
TEST(TextHelpers, PumpWaitingMessagesUsesTheWindowLayersPump) {
    EXPECT_TRUE(PumpWaitingMessages());
    int calls = 0;
    SetMessagePumpHook([&] {
        ++calls;
        return calls < 2 ? TRUE : FALSE;
    });
    EXPECT_TRUE(PumpWaitingMessages());
    EXPECT_FALSE(PumpWaitingMessages());  // the application is quitting
    // The hook refers to the local counter, so it must be gone before the test returns. The count
    // of 2 at the end shows that the last call no longer reached it.
    SetMessagePumpHook(nullptr);
    EXPECT_TRUE(PumpWaitingMessages());
    EXPECT_EQ(calls, 2);
}
