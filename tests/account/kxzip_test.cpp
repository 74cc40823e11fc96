// The one-file archives: what is packed unpacks to the same bytes (also
// through the standard zip tools), and an archive that is not exactly one
// plain, intact, small enough file is refused without touching the target.
#include "account/kxzip.h"

#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "commandoutput.h"
#include "platform/codepage.h"
#include "testfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadAll;
using testfiles::WriteText;

namespace {

class KXZipTest : public ::testing::Test {
protected:
    fs::path P(const std::string& name) const { return dir.Path() / name; }
    // Runs a shell command in the test folder; true when it succeeded.
    bool Shell(const std::string& cmd) const {
        return std::system(
                   ("cd '" + dir.Path().string() + "' && (" + cmd + ") >/dev/null 2>&1").c_str()) ==
               0;
    }
    // Files in the folder other than the ones named.
    int StrayFiles(std::initializer_list<std::string> keep) const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            bool known = false;
            for (const auto& k : keep) known = known || e.path().filename() == k;
            if (!known) ++n;
        }
        return n;
    }
    testfiles::CTempDir dir{"qv-zip"};
};

// An archive of one entry with the given name and bytes, written by minizip
// directly (so that names and methods other tools refuse can be made).
// The process's working folder for the length of a scope.
class CWorkingFolder {
public:
    explicit CWorkingFolder(const fs::path& folder) : m_old(fs::current_path()) {
        fs::current_path(folder);
    }
    ~CWorkingFolder() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

// The made-by host and the external attributes, where the test sets them:
// host 0 (MS-DOS, the low byte the DOS attributes) or 3 (Unix, the high half
// the file's mode).
void WriteRawArchive(const fs::path& path, const std::string& entry, const std::string& bytes,
                     int method = Z_DEFLATED, unsigned host = 0, unsigned long external = 0) {
    zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    zip_fileinfo info{};
    info.external_fa = external;
    ASSERT_EQ(
        zipOpenNewFileInZip4_64(zf, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                method ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                Z_DEFAULT_STRATEGY, nullptr, 0, (host << 8) | 20, 0, 0),
        ZIP_OK);
    if (!bytes.empty()) {
        ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())),
                  ZIP_OK);
    }
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
}

}  // namespace

TEST_F(KXZipTest, RoundTripKeepsTheBytesAndTheArchiveIsAStandardZip) {
    std::mt19937 rng(7);
    std::string random(5 << 20, '\0');
    for (auto& c : random) c = static_cast<char>(rng());
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.txt", ""},
        {"random.bin", random},
        {"note.rtf", Utf8ToGbk("{\\rtf1 博客日记：今天天气很好。\\par}")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(P(c.name), c.bytes);
        CKXZip zip(P(c.name).string());
        ASSERT_TRUE(zip.KXToZipFile(P("a.zip").string())) << zip.GetErrorMessage();
        CKXUnzip unzip(P("a.zip").string());
        ASSERT_TRUE(unzip.KXToZipFile(P("out").string())) << unzip.GetErrorMessage();
        EXPECT_TRUE(unzip.GetErrorMessage().empty());
        EXPECT_TRUE(ReadAll(P("out")) == c.bytes);
        // The standard tool reads it too, and finds the one entry intact.
        EXPECT_TRUE(Shell("unzip -tq a.zip"));
        EXPECT_TRUE(Shell("unzip -p a.zip > tool.out"));
        EXPECT_TRUE(ReadAll(P("tool.out")) == c.bytes);
        EXPECT_EQ(StrayFiles({"empty.txt", "random.bin", "note.rtf", "a.zip", "out", "tool.out"}),
                  0);
    }
}

TEST_F(KXZipTest, ArchivesOfTheZipToolUnpackStoredAndDeflated) {
    const std::string text = Utf8ToGbk(std::string(2000, 'x') + "收藏夹");
    WriteText(P("fav.xml"), text);
    for (const char* level : {"-0", "-9"}) {
        SCOPED_TRACE(level);
        fs::remove(P("t.zip"));
        ASSERT_TRUE(Shell(std::string("zip -q ") + level + " t.zip fav.xml"));
        CKXUnzip unzip(P("t.zip").string());
        ASSERT_TRUE(unzip.KXToZipFile(P("out").string())) << unzip.GetErrorMessage();
        EXPECT_EQ(ReadAll(P("out")), text);
    }
}

TEST_F(KXZipTest, TheEntryNameNeverBecomesAPath) {
    fs::create_directories(P("a/b"));
    WriteRawArchive(P("a/b/evil.zip"), "../../evil", "payload");
    CKXUnzip unzip(P("a/b/evil.zip").string());
    ASSERT_TRUE(unzip.KXToZipFile(P("a/b/target").string())) << unzip.GetErrorMessage();
    EXPECT_EQ(ReadAll(P("a/b/target")), "payload");
    EXPECT_FALSE(fs::exists(P("evil")));
    EXPECT_FALSE(fs::exists(dir.Path().parent_path() / "evil"));
}

// The entry of a packed file is named after the file alone, however its
// path is written, as the standard tool lists it.
TEST_F(KXZipTest, ThePackedEntryIsTheFilesNameForEveryFormOfItsPath) {
    fs::create_directories(P("dir/sub"));
    WriteText(P("dir/sub/note.rtf"), "note");
    WriteText(P("dir/sub/with blank.rtf"), "blank");
    WriteText(P("dir/sub/.hidden"), "hidden");
    const std::string base = dir.Path().string();
    CWorkingFolder in(P("dir"));
    const struct {
        std::string path;
        const char* entry;
    } cases[] = {
        {base + "/dir/sub/note.rtf", "note.rtf"},
        {base + "//dir//sub//note.rtf", "note.rtf"},
        {base + "/dir/./sub/../sub/note.rtf", "note.rtf"},
        {"sub/note.rtf", "note.rtf"},
        {"./sub/note.rtf", "note.rtf"},
        {"../dir/sub/note.rtf", "note.rtf"},
        {base + "/dir/sub/with blank.rtf", "with blank.rtf"},
        {base + "/dir/sub/.hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove(P("named.zip"));
        CKXZip zip(c.path);
        ASSERT_TRUE(zip.KXToZipFile(P("named.zip").string())) << zip.GetErrorMessage();
        EXPECT_EQ(qvtest::CommandOutput("unzip -Z1 '" + P("named.zip").string() + "'", true),
                  std::string(c.entry) + "\n");
    }
    // Sources that name no file are refused.
    for (const std::string& folder : {base + "/dir/sub", base + "/dir/sub/", std::string(".")}) {
        CKXZip zip(folder);
        EXPECT_FALSE(zip.KXToZipFile(P("folder.zip").string())) << folder;
        EXPECT_FALSE(fs::exists(P("folder.zip"))) << folder;
    }
}

// Unpacking: an entry that names a file, in any form of a path, gives its
// bytes to the target and makes nothing anywhere else; an entry that is a
// folder, in any of the forms zip tools write one, is refused.
TEST_F(KXZipTest, EntryNamesOfFilesAndOfFoldersInEveryForm) {
    fs::create_directories(P("in/out"));
    // Relative names would be taken from the working folder or the target's.
    CWorkingFolder in(P("in/out"));
    const auto before = [&] {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
            all.push_back(e.path().string());
        return all;
    };
    const struct {
        const char* name;
        unsigned host;
        unsigned long external;
        bool file;
    } cases[] = {
        {"note.rtf", 0, 0, true},
        {"dir/note.rtf", 0, 0, true},
        {"a/b/c/note.rtf", 3, (0100644ul) << 16, true},
        {"/etc/note.rtf", 0, 0, true},
        {"../../note.rtf", 0, 0, true},
        {"..\\..\\note.rtf", 0, 0, true},
        {"C:\\Windows\\note.rtf", 0, 0, true},
        {"./note.rtf", 0, 0, true},
        {"dir/../../note.rtf", 0, 0, true},
        {"", 0, 0, true},
        {"d/", 0, 0x10, false},
        {"d/", 3, (040755ul << 16) | 0x10, false},
        {"a/b/", 0, 0, false},
        {"d\\", 0, 0x10, false},
        {"a\\b\\", 0, 0, false},
        {"/", 0, 0, false},
        {"../", 0, 0, false},
        {"d", 3, 040755ul << 16, false},
        {"d", 0, 0x10, false},
        {"d", 3, 0x10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.name + "' host " + std::to_string(c.host));
        fs::remove(P("in/out/e.zip"));
        WriteRawArchive(P("in/out/e.zip"), c.name, c.file ? "payload" : "", Z_DEFLATED, c.host,
                        c.external);
        WriteText(P("in/out/target"), "old contents");
        const auto around = before();
        CKXUnzip unzip(P("in/out/e.zip").string());
        EXPECT_EQ(unzip.KXToZipFile(P("in/out/target").string()) != FALSE, c.file)
            << unzip.GetErrorMessage();
        EXPECT_EQ(ReadAll(P("in/out/target")), c.file ? "payload" : "old contents");
        EXPECT_EQ(unzip.GetErrorMessage().empty(), c.file);
        EXPECT_EQ(before(), around) << "something was made beside the target";
        int inFolder = 0;
        for (const auto& e : fs::directory_iterator(P("in/out"))) inFolder += e.is_regular_file();
        EXPECT_EQ(inFolder, 2) << "the archive and the target, nothing else";
        EXPECT_FALSE(fs::exists("/etc/note.rtf"));
    }
}

// Every refused archive leaves the target as it was, leaves no temporary
// file and says why.
TEST_F(KXZipTest, RefusedArchivesLeaveTheTargetAlone) {
    WriteText(P("one.txt"), "one");
    WriteText(P("two.txt"), "two");
    std::string zeros(8 << 20, '\0');
    WriteText(P("zeros.bin"), zeros);
    ASSERT_TRUE(CKXZip(P("one.txt").string()).KXToZipFile(P("good.zip").string()));
    const std::string good = ReadAll(P("good.zip"));

    const struct {
        const char* name;
        std::function<void()> make;
        size_t limit;
    } cases[] = {
        {"two entries", [&] { ASSERT_TRUE(Shell("zip -q bad.zip one.txt two.txt")); },
         kDefaultUnzipLimitBytes},
        {"a link entry",
         [&] {
             ASSERT_TRUE(Shell("ln -sf /etc/passwd link && zip -q --symlinks bad.zip link"));
             fs::remove(P("link"));
         },
         kDefaultUnzipLimitBytes},
        {"a folder entry", [&] { ASSERT_TRUE(Shell("mkdir -p d && zip -q bad.zip d && rmdir d")); },
         kDefaultUnzipLimitBytes},
        {"an encrypted entry", [&] { ASSERT_TRUE(Shell("zip -q -P secret bad.zip one.txt")); },
         kDefaultUnzipLimitBytes},
        {"truncated", [&] { WriteText(P("bad.zip"), good.substr(0, good.size() / 2)); },
         kDefaultUnzipLimitBytes},
        {"not a zip", [&] { WriteText(P("bad.zip"), "<INFO>not an archive</INFO>"); },
         kDefaultUnzipLimitBytes},
        {"no entries",
         [&] { WriteText(P("bad.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0')); },
         kDefaultUnzipLimitBytes},
        {"checksum mismatch",
         [&] {
             WriteRawArchive(P("bad.zip"), "x", "stored bytes to spoil", 0);
             std::string bytes = ReadAll(P("bad.zip"));
             const size_t at = bytes.find("stored bytes");
             ASSERT_NE(at, std::string::npos);
             bytes[at] = 'S';
             WriteText(P("bad.zip"), bytes);
         },
         kDefaultUnzipLimitBytes},
        {"over the size cap (8 MB of zeros packs into a few KB)",
         [&] { ASSERT_TRUE(CKXZip(P("zeros.bin").string()).KXToZipFile(P("bad.zip").string())); },
         size_t{1} << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(P("bad.zip"));
        c.make();
        WriteText(P("target"), "old contents");
        CKXUnzip unzip(P("bad.zip").string(), c.limit);
        EXPECT_FALSE(unzip.KXToZipFile(P("target").string()));
        EXPECT_FALSE(unzip.GetErrorMessage().empty());
        EXPECT_EQ(ReadAll(P("target")), "old contents");
        EXPECT_EQ(StrayFiles({"one.txt", "two.txt", "zeros.bin", "good.zip", "bad.zip", "target"}),
                  0);
    }
}

TEST_F(KXZipTest, MissingSourceOrUnwritableTargetFails) {
    CKXZip missing(P("nothing.txt").string());
    EXPECT_FALSE(missing.KXToZipFile(P("a.zip").string()));
    EXPECT_NE(missing.GetErrorMessage().find("nothing.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(P("a.zip")));

    WriteText(P("one.txt"), "one");
    CKXZip zip(P("one.txt").string());
    EXPECT_FALSE(zip.KXToZipFile(P("no/such/folder/a.zip").string()));
    EXPECT_FALSE(zip.GetErrorMessage().empty());
    ASSERT_TRUE(zip.KXToZipFile(P("a.zip").string()));
    EXPECT_TRUE(zip.GetErrorMessage().empty());

    CKXUnzip unzip(P("a.zip").string());
    EXPECT_FALSE(unzip.KXToZipFile(P("no/such/folder/out").string()));
    EXPECT_FALSE(CKXUnzip(P("nothing.zip").string()).KXToZipFile(P("out").string()));
}
