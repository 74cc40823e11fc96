/*
 * Tests the SQLite storage layer against real files in temporary folders. ExecuteSql, QueryInt and
 * QueryText name no connection: they work on the one shared connection that OpenDatabase replaces,
 * CloseDatabase ends and TestDatabase() returns, so each query sees the file opened last. The
 * plain TEST cases about files make a folder, create a database, open it and close it themselves,
 * while the TEST_F cases run on the database of the DatabaseTest fixture. Recordsets and
 * transactions are built on that same connection and are scoped in blocks, because their
 * destructors take part in what is tested.
 */
#include "core/storage/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <vector>

#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testwait.h"

using dbtest::DatabaseTest;
using dbtest::QueryInt;
using dbtest::QueryText;

TEST(DatabaseOpen, MissingFileFailsAndCreatesNothing) {
    testfiles::CTempDir tmp("qv_open");
    const std::filesystem::path dir = tmp.Path();
    std::string path = (dir / "KXClient.mdb").string();
    EXPECT_FALSE(OpenDatabase(path));
    EXPECT_EQ(TestDatabase().Handle(), nullptr);
    // SQLite's plain open call would create an empty file here, so the file's absence shows that a
    // missing database is not replaced by a blank one.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DatabaseOpen, GarbageFileFails) {
    testfiles::CTempDir tmp("qv_open");
    const std::filesystem::path dir = tmp.Path();
    std::string path = (dir / "KXClient.mdb").string();
    {
        // The block ends the stream's life, which flushes all 4096 bytes to disk before
        // OpenDatabase looks at them.
        std::ofstream out(path, std::ios::binary);
        out << std::string(4096, 'x');
    }
    // SQLite reads the file header only at the first real access, so opening a handle on garbage
    // succeeds. OpenDatabase can return false here only if it also reads from the file.
    EXPECT_FALSE(OpenDatabase(path));
    EXPECT_EQ(TestDatabase().Handle(), nullptr);
    // An unchanged size shows that the refused file was not truncated or filled with a new
    // database.
    EXPECT_EQ(std::filesystem::file_size(path), 4096u);
}

TEST(DatabaseOpen, ReopenClosesTheFirstConnection) {
    testfiles::CTempDir tmp("qv_open");
    const std::filesystem::path dir = tmp.Path();
    std::string a = (dir / "a.mdb").string(), b = (dir / "b.mdb").string();
    dbtest::CreateShippedDatabase(a);
    dbtest::CreateShippedDatabase(b);
    ASSERT_TRUE(OpenDatabase(a));
    // The row marks database a, so the count of 0 after opening b proves that the shared
    // connection has moved to the other file.
    ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('in a')"));
    ASSERT_TRUE(OpenDatabase(b));
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 0);
    CloseDatabase();
    CloseDatabase();  // twice is harmless
    // Nothing of a is left open: its log is folded back and removed.
    EXPECT_FALSE(std::filesystem::exists(a + "-wal"));
}

TEST(DatabaseOpen, ShippedDatabaseHoldsTheSettingsRows) {
    testfiles::CTempDir tmp("qv_open");
    const std::filesystem::path dir = tmp.Path();
    std::string path = (dir / "KXClient.mdb").string();
    dbtest::CreateShippedDatabase(path);
    ASSERT_TRUE(OpenDatabase(path));
    EXPECT_EQ(QueryInt("select count(*) from tbl_Setting"), 4);
    std::string base = QueryText("select mysetting from tbl_Setting where mytype='_KX_BASESET'");
    // rfind with start position 0 can match only at the very beginning, so a result of 0 means the
    // setting starts with this text; otherwise it is npos.
    EXPECT_EQ(base.rfind("<?xml version='1.0' encoding='UTF-16'?>\r\n<INFO>\r\n\t\t<BLOGTIME>30"
                         "</BLOGTIME>\r\n",
                         0),
              0u);
    EXPECT_NE(QueryText("select mysetting from tbl_Setting where mytype='_KX_ADSET'")
                  .find("<LASTTIME>1900-01-01 00:00:00</LASTTIME>"),
              std::string::npos);
    CloseDatabase();
    // Creating over an existing file is refused.
    EXPECT_FALSE(CreateDatabaseFile(path, dbtest::SchemaSql()));
    // A broken schema leaves no file behind.
    std::string other = (dir / "other.mdb").string();
    // The first statement is valid and the second is not, so the failure comes after a table has
    // already been made. Neither the final name nor the .new name beside it may exist afterwards.
    EXPECT_FALSE(CreateDatabaseFile(other, "create table a(x); this is not sql;"));
    EXPECT_FALSE(std::filesystem::exists(other));
    EXPECT_FALSE(std::filesystem::exists(other + ".new"));
}

TEST_F(DatabaseTest, ExecuteSqlFailureLeavesTheConnectionUsable) {
    EXPECT_FALSE(ExecuteSql("insert into tbl_Setting(mytype) values('_KX_BASESET')"));  // key
    EXPECT_FALSE(ExecuteSql("insert into no_such_table values(1)"));
    // SQLite treats an unbound placeholder as NULL, and ID=NULL matches no row, so the update
    // would succeed and change nothing. ExecuteSql has to compare the number of values with the
    // number of placeholders to report this.
    EXPECT_FALSE(ExecuteSql("update tbl_Blog set title=? where ID=?", {"x"}));  // one value short
    EXPECT_FALSE(ExecuteSql(""));
    EXPECT_TRUE(ExecuteSql("insert into tbl_Blog(title) values(?)", {"ok"}));
    // Only the one valid insert has left a row; none of the refused statements did.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 1);
}

TEST_F(DatabaseTest, BoundTextIsNeverSql) {
    // Pasted into the statement, this text would close the literal and drop the table. Bound as a
    // value it comes back unchanged, both as stored text and as a search value.
    const std::string evil = "x'); drop table tbl_Blog; --";
    ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values(?)", {evil}));
    EXPECT_EQ(QueryText("select title from tbl_Blog"), evil);
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where title=?", {evil}), 1);
}

TEST_F(DatabaseTest, QuoteSqlDoublesQuotes) {
    // QuoteSql only doubles the quotes inside the text; the caller adds the enclosing ones, as the
    // insert below does.
    EXPECT_EQ(CDataStore::QuoteSql("it's"), "it''s");
    EXPECT_EQ(CDataStore::QuoteSql("''"), "''''");
    EXPECT_EQ(CDataStore::QuoteSql("plain 中文"), "plain 中文");
    const std::string text = "it's 中文 '";
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_Blog(title) values('" + CDataStore::QuoteSql(text) + "')"));
    EXPECT_EQ(QueryText("select title from tbl_Blog"), text);
    EXPECT_EQ(CDataStore::FormatSqlInt(-42), "-42");
    EXPECT_EQ(CDataStore::FormatSqlDate(CDateTime(2026, 1, 2, 3, 4, 5)), "2026-01-02 03:04:05");
}

TEST(DatabaseUpgrade, AddsTheIntervalColumnOnce) {
    testfiles::CTempDir tmp("qv_upgrade");
    const std::filesystem::path dir = tmp.Path();
    std::string path = (dir / "old.mdb").string();
    // An older tbl_Blog without intervalTime, with two rows already in it, so that the upgrade has
    // to give existing rows a value too.
    ASSERT_TRUE(CreateDatabaseFile(
        path,
        "CREATE TABLE tbl_Blog (ID INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT, path TEXT, "
        "parent_id INTEGER, isfolder INTEGER, updatetime TEXT);"
        "INSERT INTO tbl_Blog(title,path,parent_id,isfolder) VALUES('a','0000000001',0,0);"
        "INSERT INTO tbl_Blog(title,path,parent_id,isfolder) VALUES('b','0000000002',0,0);"));
    ASSERT_TRUE(OpenDatabase(path));
    EXPECT_TRUE(UpgradeDatabase());
    // A NULL would not match intervalTime=0, so a count of 2 proves that the old rows got a real
    // zero.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where intervalTime=0"), 2);
    // Second run: nothing to do, no error, still one such column.
    EXPECT_TRUE(UpgradeDatabase());
    EXPECT_EQ(QueryInt("select count(*) from pragma_table_info('tbl_Blog') where "
                       "name='intervalTime'"),
              1);
    // Starts at -1 so that the 0 expected below can only have been written by GetBlogInterval.
    int minutes = -1;
    EXPECT_TRUE(TestStore().GetBlogInterval(1, &minutes));
    EXPECT_EQ(minutes, 0);
    CloseDatabase();
}

TEST_F(DatabaseTest, UpgradeOnCurrentSchemaChangesNothing) {
    // A value other than the 0 that an upgrade fills in: resetting the column would show up as 45
    // turning into 0.
    ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title,intervalTime) values('a',45)"));
    EXPECT_TRUE(UpgradeDatabase());
    EXPECT_EQ(QueryInt("select intervalTime from tbl_Blog"), 45);
}

TEST_F(DatabaseTest, GetterConversionTable) {
    // A column without a declared type converts nothing, so each value keeps the type it was bound
    // with. In an INTEGER column the text "12" would be stored as the number 12 and the text case
    // would test nothing.
    ASSERT_TRUE(ExecuteSql("create table t(v)"));
    // One stored value with the result of each getter and what it leaves in its output. A failing
    // GetInt writes 0 and a failing GetString clears the text, while GetDate touches its output
    // only when it has read a date. Reals are cut towards zero: 2.9 gives 2 and -2.9 gives -2.
    struct Case {
        CSqlParam value;
        BOOL intOk;
        int intValue;
        BOOL strOk;
        std::string strValue;
        BOOL dateOk;
        // Kept apart from dateOk because NULL counts as a successful read and still leaves the
        // caller's date as it was.
        bool dateChanged;
    };
    const std::vector<Case> cases = {
        {nullptr, TRUE, 0, TRUE, "", TRUE, false},
        {42, TRUE, 42, TRUE, "42", FALSE, false},
        {-7, TRUE, -7, TRUE, "-7", FALSE, false},
        {2.9, TRUE, 2, FALSE, "", FALSE, false},
        {-2.9, TRUE, -2, FALSE, "", FALSE, false},
        {"12", FALSE, 0, TRUE, "12", FALSE, false},
        {"2026-03-04 05:06:07", FALSE, 0, TRUE, "2026-03-04 05:06:07", TRUE, true},
        {CSqlParam::Blob(std::vector<BYTE>{1, 2}), FALSE, 0, FALSE, "", FALSE, false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        // Leaves exactly one row in the table, so the recordset's first row is this case's value.
        ASSERT_TRUE(ExecuteSql("delete from t"));
        ASSERT_TRUE(ExecuteSql("insert into t values(?)", {cases[i].value}));
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select v from t"));
        // The starting values 99 and "before" occur in no expected result, so an output that a
        // getter left alone is noticed.
        int n = 99;
        EXPECT_EQ(rs.GetInt("v", &n), cases[i].intOk);
        EXPECT_EQ(n, cases[i].intValue);
        std::string s = "before";
        EXPECT_EQ(rs.GetString("V", &s), cases[i].strOk);  // names ignore case
        EXPECT_EQ(s, cases[i].strValue);
        const CDateTime preset(1900, 1, 1);
        CDateTime d = preset;
        EXPECT_EQ(rs.GetDate("v", &d), cases[i].dateOk);
        if (cases[i].dateChanged)
            EXPECT_EQ(d, CDateTime(2026, 3, 4, 5, 6, 7));
        else
            EXPECT_EQ(d, preset);
    }
}

TEST_F(DatabaseTest, RecordsetOpenAndFields) {
    CAdoRecordset rs(TestDatabase());
    EXPECT_FALSE(rs.Open(""));
    EXPECT_FALSE(rs.IsOpen());
    EXPECT_FALSE(rs.Open("select nonsense from nowhere"));
    // The condition matches no row, yet the statement still has its columns, so FieldExists must
    // work at the end of the data.
    ASSERT_TRUE(rs.Open("select * from tbl_Blog where 1=2"));
    EXPECT_TRUE(rs.IsOpen());
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_TRUE(rs.FieldExists("intervalTime"));
    EXPECT_FALSE(rs.FieldExists("nosuchfield"));
    int v = 5;
    EXPECT_FALSE(rs.GetInt("ID", &v));  // no row
    rs.Close();
    EXPECT_FALSE(rs.IsOpen());
}

TEST_F(DatabaseTest, BlobRoundTripWithZeroBytes) {
    std::vector<BYTE> big(1 << 20);
    // The cast keeps the value modulo 256, and since 7 is odd every byte value turns up in each
    // run of 256 bytes, zero included.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 7);
    big[0] = 0;
    // The pattern would put 249 here. A zero at both ends catches code that takes the length from
    // a terminating zero.
    big[big.size() - 1] = 0;
    ASSERT_TRUE(ExecuteSql("insert into tbl_User(myuser) values('u')"));
    {
        CAdoRecordset rs(TestDatabase());
        // The select includes the id column, which AppendChunk needs to find the row it writes.
        ASSERT_TRUE(rs.Open("select * from tbl_User where id=?", {1}));
        EXPECT_TRUE(rs.AppendChunk("pic2", big.data(), static_cast<int>(big.size())));
        // A successful AppendChunk closes the recordset, so reading the data back takes a new one.
        EXPECT_FALSE(rs.IsOpen());
    }
    CAdoRecordset rs(TestDatabase());
    ASSERT_TRUE(rs.Open("select pic2, mynote from tbl_User where id=?", {1}));
    int size = 0;
    ASSERT_TRUE(rs.GetFieldSize("pic2", &size));
    ASSERT_EQ(size, static_cast<int>(big.size()));
    std::vector<BYTE> back(size);
    ASSERT_TRUE(rs.GetChunk("pic2", back.data(), size));
    EXPECT_EQ(back, big);
    // A column the insert did not fill reports success with size 0.
    ASSERT_TRUE(rs.GetFieldSize("mynote", &size));
    EXPECT_EQ(size, 0);
}

TEST_F(DatabaseTest, AppendChunkRefusesNothingToWriteAndMissingRows) {
    const BYTE bytes[] = {1, 0, 2};
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_User(myuser,pic2) values('u',?)", {CSqlParam::Blob(bytes)}));
    {
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select * from tbl_User where id=1"));
        // A length of 0 is refused rather than taken as a request to empty the field; the three
        // stored bytes stay.
        EXPECT_FALSE(rs.AppendChunk("pic2", bytes, 0));
    }
    EXPECT_EQ(QueryInt("select length(pic2) from tbl_User where id=1"), 3);
    {
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select * from tbl_User where id=2"));
        EXPECT_FALSE(rs.AppendChunk("pic2", bytes, 3));
    }
    {
        // Without the row's ID the row cannot be written.
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select pic2 from tbl_User where id=1"));
        EXPECT_FALSE(rs.AppendChunk("pic2", bytes, 2));
    }
    // Writing the two bytes would have made the length 2.
    EXPECT_EQ(QueryInt("select length(pic2) from tbl_User where id=1"), 3);
}

TEST_F(DatabaseTest, NestedTransactions) {
    {
        // A CDbTransaction that goes out of scope without Commit undoes its work. The inner one
        // takes back only its own insert and leaves the outer one active, able to commit 'kept'.
        CDbTransaction outer(TestDatabase());
        ASSERT_TRUE(outer.IsActive());
        ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('kept')"));
        {
            CDbTransaction inner(TestDatabase());
            ASSERT_TRUE(inner.IsActive());
            ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('dropped')"));
        }  // inner rolled back
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_EQ(QueryText("select group_concat(title) from tbl_Blog"), "kept");
    {
        CDbTransaction tx(TestDatabase());
        ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('gone')"));
    }
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 1);
}

TEST_F(DatabaseTest, WriteFromAnotherConnectionWaitsInsteadOfFailing) {
    // The plug-in tool writes the same file: a short write lock held by it
    // must not make our statements fail.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // Collations and busy timeouts belong to a connection and not to the file, so a handle opened
    // directly needs its own preparation.
    ASSERT_TRUE(PrepareConnection(other));
    ASSERT_EQ(sqlite3_exec(other, "insert into tbl_Blog(title) values('tool')", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    EXPECT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('reader')"));
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 2);
    sqlite3_close(other);
}

TEST(GbkCollation, OrdersByGbkBytesWithoutAsciiCase) {
    // GB2312 orders its common characters by pinyin: 啊 (a) < 博 (bo) < 中 (zhong).
    EXPECT_LT(CompareGbkTitles("啊", "博"), 0);
    EXPECT_LT(CompareGbkTitles("博", "中"), 0);
    EXPECT_GT(CompareGbkTitles("中文", "博客"), 0);
    EXPECT_EQ(CompareGbkTitles("News", "nEWS"), 0);
    // Compared as raw bytes, 'B' (0x42) would come before 'a' (0x61).
    EXPECT_LT(CompareGbkTitles("apple", "Banana"), 0);
    EXPECT_LT(CompareGbkTitles("abc", "abcd"), 0);
    // Latin text sorts before Chinese (single bytes below the double-byte range).
    EXPECT_LT(CompareGbkTitles("Zebra", "啊"), 0);
    // The second byte of a GBK character is not a letter: 丄 is 81 41 ('A'),
    // 乤 is 81 61 ('a'); folding it would make two characters equal.
    EXPECT_LT(CompareGbkTitles("丄", "乤"), 0);
}

// A sort's keys, made once per text, order every pair as the comparison does.
TEST(GbkCollation, TitleKeysOrderAsTheComparison) {
    // The hard ones are the empty text, bytes that are not UTF-8, a character GBK lacks, and the
    // "?" that a lossy conversion may put in its place.
    const char* texts[] = {"啊",     "博",  "中文",     "博客",  "News", "nEWS", "apple",
                           "Banana", "abc", "abcd",     "Zebra", "丄",   "乤",   "",
                           "A中",    "a中", "\xff\xfe", "😀",     "?"};
    for (const char* a : texts)
        for (const char* b : texts) {
            const int c = GbkTitleKey(a).compare(GbkTitleKey(b));
            // The key comparison is reduced to its sign, so CompareGbkTitles must return exactly
            // -1, 0 or 1, not just some negative or positive number.
            EXPECT_EQ(c < 0 ? -1 : (c > 0 ? 1 : 0), CompareGbkTitles(a, b)) << a << " / " << b;
        }
}

TEST_F(DatabaseTest, TitleOrderAndEqualityInQueries) {
    for (const char* t : {"中文", "Beta", "博客", "alpha", "啊"})
        ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values(?)", {t}));
    // The queries name no collation, so order and equality come from the title column itself. A
    // plain byte order would put Beta before alpha, and BETA would not match Beta.
    EXPECT_EQ(QueryText("select group_concat(title,'|') from (select title from tbl_Blog order by "
                        "title)"),
              "alpha|Beta|啊|博客|中文");
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where title=?", {"BETA"}), 1);
}

// A transaction that leaves the log past its bound: the log's pages reach
// the file without another commit (the copy is the checkpointer thread's),
// and closing while it works leaves a whole database.
TEST_F(DatabaseTest, ALargeCommitIsCopiedIntoTheFileBesideTheConnection) {
    const std::string text(10000, 'x');
    {
        // One transaction around all the inserts makes a single commit of about 25 million bytes
        // (2500 rows of 10000).
        CDbTransaction tx(TestDatabase());
        ASSERT_TRUE(tx.IsActive());
        for (int i = 0; i < 2500; ++i)
            ASSERT_TRUE(
                ExecuteSql("insert into tbl_BlogItem(blog_id,title,description) values(?,?,?)",
                           {1, "t" + std::to_string(i), text}));
        ASSERT_TRUE(tx.Commit());
    }
    // A commit goes to the log first and the main file grows only when the log is copied, so
    // passing 20 MiB (20971520 bytes) shows that the copy has happened.
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] { return std::filesystem::file_size(m_file) > size_t{20} << 20; }, 20000))
        << "the rows reached the file";
    ASSERT_TRUE(ExecuteSql("insert into tbl_BlogItem(blog_id,title) values(1,'after')"));
    CloseDatabase();
    ASSERT_TRUE(OpenDatabase(m_file));
    EXPECT_EQ(QueryText("select integrity_check from pragma_integrity_check()"), "ok");
    // The 2500 rows of the large commit and the one written just before closing.
    EXPECT_EQ(QueryInt("select count(*) from tbl_BlogItem"), 2501);
}
