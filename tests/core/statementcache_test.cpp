// The connection's prepared statements are kept between uses; these cases are
// where a kept statement could give a wrong answer, hold the file, or crash.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "dbtestutil.h"
#include "testdatabase.h"

using dbtest::DatabaseTest;
using dbtest::QueryInt;
using dbtest::QueryText;

namespace {

// Each test starts with three rows under parent 0, titled a, b and c, with the ids 1, 2 and 3. The
// counts below rest on this.
class StatementCacheTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        for (const char* title : {"a", "b", "c"})
            ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title,parent_id) values(?,0)", {title}));
    }

    // No statement of the connection is between its first step and its reset.
    static bool NoneRunning() {
        // Starting from a null statement, SQLite walks through every prepared statement of the
        // connection, so those kept by the cache are seen too.
        for (sqlite3_stmt* s = sqlite3_next_stmt(TestDatabase().Handle(), nullptr); s;
             s = sqlite3_next_stmt(TestDatabase().Handle(), s))
            if (sqlite3_stmt_busy(s)) return false;
        return true;
    }
};

// Both recordsets use the same text at the same time. If the inner one were given the statement
// the outer is still reading, it would rewind it and the outer loop would lose its place. Three
// rows inside three rows must give nine pairs.
TEST_F(StatementCacheTest, SameQueryNestedReadsBothCompletely) {
    const std::string sql = "select title from tbl_Blog where parent_id=? order by title";
    CAdoRecordset outer(TestDatabase());
    ASSERT_TRUE(outer.Open(sql, {0}));
    std::vector<std::string> pairs;
    while (!outer.IsEOF()) {
        std::string a;
        outer.GetString("title", &a);
        // The tree walks run the query they are in for every row.
        CAdoRecordset inner(TestDatabase());
        ASSERT_TRUE(inner.Open(sql, {0}));
        while (!inner.IsEOF()) {
            std::string b;
            inner.GetString("title", &b);
            pairs.push_back(a + b);
            inner.MoveNext();
        }
        outer.MoveNext();
    }
    EXPECT_EQ(pairs,
              (std::vector<std::string>{"aa", "ab", "ac", "ba", "bb", "bc", "ca", "cb", "cc"}));
    // outer is still in scope, so it has to be closed by hand before the check; each inner one
    // ended with its turn of the loop.
    outer.Close();
    EXPECT_TRUE(NoneRunning());
    // Used again afterwards, with other values.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where parent_id=?", {0}), 3);
    // The same text as the line before with 7 for 0: an answer of 3 would mean that the old value
    // was still bound.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where parent_id=?", {7}), 0);
}

TEST_F(StatementCacheTest, FinishedStatementsHoldNothing) {
    // A select run this way has rows that nobody reads, and its statement must be reset all the
    // same.
    ASSERT_TRUE(ExecuteSql("select title from tbl_Blog where id>?", {0}));
    {
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select title from tbl_Blog where id>?", {0}));
        ASSERT_FALSE(rs.IsEOF());
        // Shows that the check can fail: an open recordset standing on a row keeps its statement
        // running until the block ends.
        EXPECT_FALSE(NoneRunning());
    }
    // A failing statement is reset as well.
    EXPECT_FALSE(ExecuteSql("insert into tbl_Blog(no_such_column) values(?)", {1}));
    // Two values for one placeholder are refused.
    EXPECT_FALSE(ExecuteSql("select title from tbl_Blog where id>?", {0, 1}));
    EXPECT_TRUE(NoneRunning());
    // Another connection can write and fold the log back into the file.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(m_file.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_TRUE(PrepareConnection(other));
    EXPECT_EQ(
        sqlite3_exec(other, "insert into tbl_Blog(title) values('d')", nullptr, nullptr, nullptr),
        SQLITE_OK);
    int logFrames = -1, folded = -1;
    // The truncating checkpoint has to get past every reader of the log. A statement left running
    // on the first connection would hold its read open and the result would be SQLITE_BUSY.
    EXPECT_EQ(
        sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logFrames, &folded),
        SQLITE_OK);
    sqlite3_close(other);
    // The three rows of the fixture and the one written by the other connection, which the first
    // must now see.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where id>?", {0}), 4);
}

// The columns behind the star are settled when a statement is prepared. The second Open uses the
// same text after the table has changed, so columns remembered from the first would lack the new
// one.
TEST_F(StatementCacheTest, KeptSelectSeesAnAddedColumn) {
    CSqlParams id{1};
    {
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select * from tbl_Blog where id=?", id));
        EXPECT_FALSE(rs.FieldExists("extra"));
    }
    // The block above has ended, so no recordset is reading the table while it is altered.
    ASSERT_TRUE(ExecuteSql("alter table tbl_Blog add column extra TEXT DEFAULT 'x'"));
    CAdoRecordset rs(TestDatabase());
    ASSERT_TRUE(rs.Open("select * from tbl_Blog where id=?", id));
    std::string extra;
    EXPECT_TRUE(rs.GetString("extra", &extra));
    EXPECT_EQ(extra, "x");
}

TEST_F(StatementCacheTest, VacuumRunsAfterKeptStatements) {
    // One text with five values gives 3, 2, 1, 0 and 0, so its statement has been used repeatedly
    // before the VACUUM.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(QueryInt("select count(*) from tbl_Blog where id>?", {i}), i < 3 ? 3 - i : 0);
    ASSERT_TRUE(ExecuteSql("delete from tbl_Blog where id=?", {2}));
    // SQLite refuses VACUUM while any statement of the connection is running, so this succeeds
    // only if the kept ones were all reset.
    EXPECT_TRUE(ExecuteSql("VACUUM"));
    EXPECT_EQ(QueryText("select group_concat(title) from tbl_Blog where id>?", {0}), "a,c");
}

TEST_F(StatementCacheTest, ManyDistinctTextsStayCorrect) {
    // More texts than the cache keeps: old ones are dropped, none answer for
    // another.
    for (int round = 0; round < 2; ++round)
        for (int n = 1; n <= 150; ++n) {
            // The number is part of the text, so each n needs a statement of its own, and the
            // result tells which one answered: n = 7 must give 10. The second round asks again for
            // texts that may have been dropped.
            const std::string sql =
                "select count(*) + " + std::to_string(n) + " from tbl_Blog where id>?";
            ASSERT_EQ(QueryInt(sql, {0}), 3 + n) << sql;
        }
    EXPECT_TRUE(NoneRunning());
}

TEST_F(StatementCacheTest, RecordsetOutlivingItsConnection) {
    // On the heap, so that the test can pick the moment of its end: after its connection was
    // closed and another opened.
    auto* rs = new CAdoRecordset(TestDatabase());
    ASSERT_TRUE(rs->Open("select title from tbl_Blog where id>?", {0}));
    CloseDatabase();
    ASSERT_TRUE(OpenDatabase(m_file));
    // Closing it now must not touch the new connection's statements.
    ASSERT_TRUE(QueryInt("select count(*) from tbl_Blog where id>?", {0}) == 3);
    delete rs;
    // The new connection must still answer after the delete, and with the new value: ids above 1
    // leave two rows.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where id>?", {1}), 2);
    EXPECT_TRUE(NoneRunning());
}

TEST_F(StatementCacheTest, KeptStatementsLetGoOfTheValues) {
    // Values are bound without a copy while the statement runs; a kept
    // statement still pointing at them would read freed memory later.
    {
        // The block ends the life of this string. At over 100 characters its text lies on the
        // heap, so a pointer kept to it would point to freed memory.
        const std::string value = "value-" + std::string(100, 'd');
        ASSERT_TRUE(ExecuteSql("update tbl_Blog set description=? where title=?", {value, "a"}));
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select id from tbl_Blog where description=?", {value}));
        EXPECT_FALSE(rs.IsEOF());
    }
    for (sqlite3_stmt* s = sqlite3_next_stmt(TestDatabase().Handle(), nullptr); s;
         s = sqlite3_next_stmt(TestDatabase().Handle(), s)) {
        // The expanded text has the bound values written into it, so a value that is still bound
        // shows up here. The caller owns the string and must release it with sqlite3_free.
        char* sql = sqlite3_expanded_sql(s);
        ASSERT_NE(sql, nullptr);
        EXPECT_EQ(std::string(sql).find("value-"), std::string::npos) << sql;
        sqlite3_free(sql);
    }
    // Letting go of the binding must not touch the data: the row still holds the whole value.
    EXPECT_EQ(QueryText("select description from tbl_Blog where title=?", {"a"}),
              "value-" + std::string(100, 'd'));
}

TEST_F(StatementCacheTest, TextsWithoutValuesRunAsScriptsDid) {
    // A text with only a comment has no statement to run and counts as success.
    EXPECT_TRUE(ExecuteSql("  -- nothing to run\n"));
    EXPECT_FALSE(ExecuteSql("no such statement"));
    // A placeholder without a value is NULL.
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set description=? where title='a'"));
    // One and not three: the rows b and c got no description either but do not hold NULL, so this
    // one came from the update.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where description is null"), 1);
    // Several statements in one text all run.
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set copyright='x'; update tbl_Blog set myuser='y'"));
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog where copyright='x' and myuser='y'"), 3);
    // The kept transaction statements, twice over, and a rollback between.
    for (int i = 0; i < 2; ++i) {
        CDbTransaction tx(TestDatabase());
        ASSERT_TRUE(tx.IsActive());
        ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values(?)", {"t" + std::to_string(i)}));
        {
            CDbTransaction inner(TestDatabase());
            // The inner transaction ends without a commit, so only this row is undone. The outer
            // one goes on and keeps its own insert.
            ASSERT_TRUE(ExecuteSql("insert into tbl_Blog(title) values('gone')"));
        }
        ASSERT_TRUE(tx.Commit());
    }
    // Three rows from the fixture and one from each round; the two rows named gone are not among
    // them.
    EXPECT_EQ(QueryInt("select count(*) from tbl_Blog"), 5);
    // Nonzero means that no transaction has been left open.
    EXPECT_TRUE(sqlite3_get_autocommit(TestDatabase().Handle()));
    EXPECT_TRUE(NoneRunning());
}

TEST(SqlDateParam, StoredTextIsTheSqlDateForm) {
    // The list holds both ends of the four-digit years, years below 1000, a leap day with
    // one-digit parts, and the special dates.
    const CDateTime dates[] = {
        CDateTime(2026, 12, 16, 12, 0, 0),
        CDateTime(1000, 1, 1, 0, 0, 0),
        CDateTime(9999, 12, 31, 23, 59, 59),
        CDateTime(999, 12, 31, 23, 59, 59),
        CDateTime(100, 1, 1, 0, 0, 0),
        CDateTime::ZeroDate(),
        CDateTime::DefaultDate(),
        CDateTime::Invalid(),
        CDateTime(2024, 2, 29, 9, 5, 7),
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "select ?", -1, &stmt, nullptr), SQLITE_OK);
    for (const CDateTime& d : dates) {
        // p must outlive the step, since a value may be bound without a copy.
        const CSqlParam p(d);
        ASSERT_EQ(p.Bind(stmt, 1), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // A NULL column is read as an empty text, so the comparison never builds a string from a
        // null pointer.
        EXPECT_EQ(std::string(text ? text : ""), FormatSqlDate(d));
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the next
        // date depends on this.
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

}  // namespace
