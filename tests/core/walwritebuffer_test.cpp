#include "core/storage/walwritebuffer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "dbtestutil.h"
#include "faultvfs.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

// The layer over the fault layer, so that the run's own write can fail.
const char kLayer[] = "qv_walbuffer_test";

// Two hundred rows of a few hundred bytes: some thirty pages in one commit.
const char kTransaction[] =
    "begin immediate;"
    "with recursive n(i) as (select 1 union all select i+1 from n where i<200) "
    "insert into tbl_BlogItem(blog_id,title,description) "
    "select 1, 'item', hex(zeroblob(150))||i from n;"
    "commit";

struct Content {
    long long rows = -1;
    std::string integrity;
};

// The file as a later start of the program finds it, on a connection of its own.
Content ReadContent(const std::string& path) {
    Content c;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        PrepareConnection(db) &&
        sqlite3_prepare_v2(db,
                           "select (select count(*) from tbl_BlogItem), "
                           "(select group_concat(integrity_check) from pragma_integrity_check)",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        c.rows = sqlite3_column_int64(st, 0);
        const unsigned char* t = sqlite3_column_text(st, 1);
        c.integrity = t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return c;
}

sqlite3* OpenWith(const std::string& path, const char* vfs) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, vfs) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

class WalWriteBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_original = (m_tmp.Path() / "original.mdb").string();
        m_file = (m_tmp.Path() / "KXClient.mdb").string();
        dbtest::CreateShippedDatabase(m_original);
        faultvfs::Install();
        faultvfs::FailAt(0);
        static sqlite3_vfs* layer = RegisterWalWriteBuffer(sqlite3_vfs_find("qv_fault"), kLayer);
        ASSERT_NE(layer, nullptr);
        m_before = ReadContent(m_original).rows;
        ASSERT_GE(m_before, 0);
    }
    void TearDown() override {
        faultvfs::FailAt(0);
        faultvfs::Uninstall();
    }
    void FreshCopy() {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(m_file + suffix);
        fs::copy_file(m_original, m_file, fs::copy_options::overwrite_existing);
    }
    // Runs the transaction and closes; whether the commit succeeded.
    bool Commit(const char* vfs) {
        sqlite3* db = OpenWith(m_file, vfs);
        if (!db) return false;
        const bool ok = sqlite3_exec(db, kTransaction, nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return ok;
    }

    testfiles::CTempDir m_tmp{"qv_walbuf"};
    std::string m_original, m_file;
    long long m_before = -1;
};

TEST_F(WalWriteBufferTest, ACommitIsWhollyThereOrWhollyAbsentWhicheverWriteFails) {
    FreshCopy();
    faultvfs::FailAt(0);
    ASSERT_TRUE(Commit("qv_fault"));
    const int direct = faultvfs::OperationCount();
    FreshCopy();
    faultvfs::FailAt(0);
    ASSERT_TRUE(Commit(kLayer));
    const int joined = faultvfs::OperationCount();
    EXPECT_EQ(ReadContent(m_file).rows, m_before + 200);
    // Header and page of every frame, and the frames of the commit, go as one write.
    EXPECT_LT(joined * 2, direct) << "direct " << direct << ", joined " << joined;

    for (int step = 1; step <= joined; ++step) {
        FreshCopy();
        faultvfs::FailAt(step);
        const bool committed = Commit(kLayer);
        ASSERT_TRUE(faultvfs::Fired()) << step;
        faultvfs::FailAt(0);
        const Content after = ReadContent(m_file);
        EXPECT_EQ(after.integrity, "ok") << "step " << step;
        EXPECT_EQ(after.rows, committed ? m_before + 200 : m_before)
            << "step " << step << (committed ? ": reported committed" : ": reported failed");
    }
}

// A process that ends without closing its connection, right after a commit
// or in the middle of a transaction whose pages overflow the cache.
TEST_F(WalWriteBufferTest, AProcessEndingWithoutCloseLeavesASoundFile) {
    struct Case {
        const char* sql;
        long long added;
    };
    const Case cases[] = {
        {kTransaction, 200},
        {"PRAGMA cache_size=3; begin immediate;"
         "with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
         "insert into tbl_BlogItem(blog_id,title,description) "
         "select 1, 'item', hex(zeroblob(150))||i from n",
         0},
        // Pages written to the log before the commit, and written again
        // (their frames rewritten in place) before it.
        {"PRAGMA cache_size=3; begin immediate;"
         "with recursive n(i) as (select 1 union all select i+1 from n where i<3000) "
         "insert into tbl_BlogItem(blog_id,title,description) "
         "select 1, 'item', hex(zeroblob(150))||i from n;"
         "update tbl_BlogItem set title='again' where ID % 7 = 0; commit",
         3000},
    };
    for (const Case& c : cases) {
        FreshCopy();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            sqlite3* db = OpenWith(m_file, kLayer);
            const bool ok = db && sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr) == SQLITE_OK;
            _exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.sql;
        ASSERT_TRUE(fs::exists(m_file + "-wal")) << "the log is left as a crash leaves it";
        const Content after = ReadContent(m_file);
        EXPECT_EQ(after.integrity, "ok") << c.sql;
        EXPECT_EQ(after.rows, m_before + c.added) << c.sql;
    }
}

}  // namespace
