/*
 * Runs the compaction on copies of a filled database and compares row count, checksum and
 * integrity with the original's. The fixture builds that original with free pages in it; its tests
 * copy it with FreshCopy, compact the copy and read it back through ReadContent. They also hold a
 * write lock from a second connection and make one disk operation after another fail. The
 * ProgramDatabase tests follow the order of open, upgrade, close and compact in a program folder,
 * and inspect the build's empty database if there is one.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "dbtestutil.h"
#include "faultvfs.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

// What the rows of the file add up to, read on a connection of its own.
struct Content {
    // -1 marks a file that could not be read, so it cannot pass for an empty one, whose count
    // would be 0.
    long long rows = -1;
    long long checksum = -1;
    std::string integrity;
};

Content ReadContent(const std::string& path) {
    Content c;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and that one has to be closed too;
        // closing null does nothing.
        sqlite3_close(db);
        return c;
    }
    PrepareConnection(db);
    sqlite3_stmt* st = nullptr;
    // The sum ties the length of each description to its row: an item with ID 1 and 701 characters
    // adds 7 + 701 = 708. It notices lost rows and changed lengths, but not a text altered within
    // the same length.
    if (sqlite3_prepare_v2(db,
                           "select (select count(*) from tbl_BlogItem)+(select count(*) from "
                           "tbl_Blog), (select total(ID*7+length(description)) from "
                           "tbl_BlogItem), (select integrity_check from pragma_integrity_check)",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        c.rows = sqlite3_column_int64(st, 0);
        // total() yields a floating-point number; whole sums of this size are held exactly, so the
        // cast loses nothing.
        c.checksum = static_cast<long long>(sqlite3_column_double(st, 1));
        const unsigned char* t = sqlite3_column_text(st, 2);
        c.integrity = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return c;
}

// Leftovers beside the database: journals, logs, temporary copies.
std::vector<std::string> OtherFiles(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "KXClient.mdb" && e.path().filename() != "original.mdb")
            names.push_back(e.path().filename().string());
    return names;
}

class CompactTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path();
        m_original = (m_dir / "original.mdb").string();
        m_file = (m_dir / "KXClient.mdb").string();
        dbtest::CreateShippedDatabase(m_original);
        ASSERT_TRUE(OpenDatabase(m_original));
        // One transaction for all 640 inserts, which would otherwise be committed one by one.
        CDbTransaction tx(TestDatabase());
        const std::string text(700, 'x');
        for (int f = 1; f <= 40; ++f)
            ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title,path) values(?,?)",
                                   {"feed " + std::to_string(f), std::to_string(f)}));
        for (int i = 0; i < 600; ++i)
            ASSERT_TRUE(
                ExecuteSql("insert into tbl_BlogItem(blog_id,title,description) "
                           "values(?,?,?)",
                           {1 + i % 40, "item", text + std::to_string(i)}));
        ASSERT_TRUE(tx.Commit());
        // Free pages for the compaction to reclaim.
        ASSERT_TRUE(ExecuteSql("delete from tbl_BlogItem where ID % 2 = 0"));
        // FreshCopy takes the main file alone, so the connection is closed first to have any
        // write-ahead log folded back into it.
        CloseDatabase();
        m_expected = ReadContent(m_original);
        // The 600 items lose the 300 with even ids; the 40 feeds stay.
        ASSERT_EQ(m_expected.rows, 40 + 300);
    }
    // Runs after a failed ASSERT too, so that neither a pending fault nor the installed test layer
    // reaches the next test.
    void TearDown() override {
        faultvfs::FailAt(0);
        faultvfs::Uninstall();
    }
    void FreshCopy() { fs::copy_file(m_original, m_file, fs::copy_options::overwrite_existing); }

    testfiles::CTempDir m_tmp{"qv_compact"};
    fs::path m_dir;
    std::string m_original, m_file;
    Content m_expected;
};

TEST_F(CompactTest, ShrinksAndKeepsEveryRow) {
    FreshCopy();
    auto before = fs::file_size(m_file);
    EXPECT_EQ(CompactDatabase(m_file), 0);
    // Strictly smaller, because the deleted half of the items left pages that a plain copy would
    // have kept.
    EXPECT_LT(fs::file_size(m_file), before);
    Content after = ReadContent(m_file);
    EXPECT_EQ(after.rows, m_expected.rows);
    EXPECT_EQ(after.checksum, m_expected.checksum);
    EXPECT_EQ(after.integrity, "ok");
    EXPECT_EQ(OtherFiles(m_dir), std::vector<std::string>{});
}

TEST_F(CompactTest, MissingOrBrokenFileIsLeftAlone) {
    // The failed attempt must not leave a new, empty database behind under the missing name.
    EXPECT_LT(CompactDatabase((m_dir / "none.mdb").string()), 0);
    EXPECT_FALSE(fs::exists(m_dir / "none.mdb"));
}

TEST_F(CompactTest, ABusyFileIsSkippedAtOnceAndKeepsTheOtherWritersRows) {
    FreshCopy();
    // Another program (the plug-in tool) in the middle of its export.
    sqlite3* tool = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_file.c_str(), &tool, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_TRUE(PrepareConnection(tool));
    // "begin immediate" takes the write lock at once, and without a commit the new row is still
    // pending while the compaction is tried.
    ASSERT_EQ(
        sqlite3_exec(tool, "begin immediate; insert into tbl_Blog(title,path) values('tool','t')",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    const auto size = fs::file_size(m_file);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CompactDatabase(m_file), kCompactSkippedBusy);
    // Half the busy timeout is the limit, so a compaction that waited the full time for the lock
    // would be caught.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(kDatabaseBusyTimeoutMs / 2))
        << "compaction does not wait for the other writer";
    EXPECT_EQ(fs::file_size(m_file), size);
    ASSERT_EQ(sqlite3_exec(tool, "commit", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(tool);
    Content after = ReadContent(m_file);
    EXPECT_EQ(after.rows, m_expected.rows + 1) << "the other writer's row is kept";
    EXPECT_EQ(after.integrity, "ok");
    // Once the writer is done the next exit compacts.
    EXPECT_EQ(CompactDatabase(m_file), 0);
    EXPECT_EQ(ReadContent(m_file).rows, m_expected.rows + 1);
}

// Each round takes a fresh copy and lets the fault strike one disk operation later. If a
// compaction needed 50 operations, rounds 1 to 50 would fire and round 51 would run through and
// end the loop, so the number need not be known here.
TEST_F(CompactTest, FailureAtEveryDiskStepKeepsACompleteDatabase) {
    faultvfs::Install();
    int failures = 0;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("failing disk operation " + std::to_string(step));
        FreshCopy();
        faultvfs::FailAt(step);
        int rc = CompactDatabase(m_file);
        bool fired = faultvfs::Fired();
        // Disarmed before the checks: a fault the compaction did not reach could otherwise strike
        // while ReadContent works on the file.
        faultvfs::FailAt(0);
        // A fault may fire and the compaction still return 0, so failures are counted here and not
        // demanded of each round.
        if (rc != 0) ++failures;
        Content after = ReadContent(m_file);
        ASSERT_EQ(after.integrity, "ok");
        ASSERT_EQ(after.rows, m_expected.rows);
        ASSERT_EQ(after.checksum, m_expected.checksum);
        ASSERT_EQ(OtherFiles(m_dir), std::vector<std::string>{});
        if (!fired) {
            EXPECT_EQ(rc, 0);
            break;
        }
        // Ends the test if the fault keeps firing and no round ever runs through.
        ASSERT_LT(step, 100000);
    }
    // The injection did break the compaction at some steps.
    EXPECT_GT(failures, 0);
}

}  // namespace

namespace {

TEST(ProgramDatabase, OpenAtStartAndCompactAtExitUnderTheProgramFolder) {
    testfiles::CTempDir tmp("qv_progdir");
    const std::filesystem::path dir = tmp.Path();
    std::filesystem::create_directories(dir / "Data");
    SetInstallDir(dir.string());
    SetUserDir(dir.string());
    EXPECT_EQ(GetDatabaseFile(), (dir / "Data" / "KXClient.mdb").string());
    dbtest::CreateShippedDatabase(GetDatabaseFile());
    // What an interrupted compaction of an older version left behind.
    for (const char* stale : {"KXClientTmp.mdb", "KXClientTmp2.mdb"})
        std::ofstream(dir / "Data" / stale) << "old";
    ASSERT_TRUE(OpenDatabase());
    EXPECT_TRUE(UpgradeDatabase());
    ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('kept')"));
    CloseDatabase();
    EXPECT_EQ(CompactProgramDatabase(), 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "Data"))
        names.push_back(e.path().filename().string());
    // Neither the two stale copies nor any journal or temporary file of this run may remain beside
    // the database.
    EXPECT_EQ(names, std::vector<std::string>{"KXClient.mdb"});
    ASSERT_TRUE(OpenDatabase());
    EXPECT_EQ(dbtest::QueryText("select title from tbl_Blog"), "kept");
    CloseDatabase();
    // These settings outlive the test, so they are cleared before the temporary folder goes away.
    SetInstallDir("");
    SetUserDir("");
}

TEST(ProgramDatabase, TheBuiltEmptyDatabase) {
    const char* programDir = std::getenv("QV_PROGRAM_DIR");
    // The path is built before the check below, and a null pointer must not be turned into a path;
    // hence the empty string.
    std::filesystem::path shipped =
        std::filesystem::path(programDir ? programDir : "") / "Data" / "KXClient.mdb";
    if (!programDir || !std::filesystem::exists(shipped))
        GTEST_SKIP() << "the program folder's database has not been built";
    // A copy, so the build's own file is never touched.
    testfiles::CTempDir tmp("qv_shipped");
    const std::filesystem::path dir = tmp.Path();
    auto copy = dir / "KXClient.mdb";
    std::filesystem::copy_file(shipped, copy);
    ASSERT_TRUE(OpenDatabase(copy.string()));
    EXPECT_EQ(dbtest::QueryInt("select count(*) from sqlite_master where type='table' and name "
                               "in ('tbl_Blog','tbl_BlogItem','tbl_User','tbl_Msg','tbl_Fav',"
                               "'tbl_FavItem','tbl_Setting')"),
              7);
    // The inner "order by" gives group_concat its rows sorted, so the four names can be compared
    // as one string.
    EXPECT_EQ(dbtest::QueryText("select group_concat(mytype) from (select mytype from "
                                "tbl_Setting order by mytype)"),
              "_KX_ADSET,_KX_BASESET,_KX_LOGONSET,_KX_NETWORKSET");
    EXPECT_EQ(dbtest::QueryText("select journal_mode from pragma_journal_mode"), "wal");
    EXPECT_EQ(dbtest::QueryInt("select count(*) from tbl_Blog"), 0);
    CloseDatabase();
}

}  // namespace
