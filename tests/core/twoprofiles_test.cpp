// Two profiles open in one process at once: each database is an object of
// its own, and nothing one connection holds (rows, transactions, cached
// statements, its being open) reaches the other.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "testfiles.h"

namespace {

class TwoProfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        for (const char* name : {"a.mdb", "b.mdb"}) {
            const std::string path = (m_tmp.Path() / name).string();
            dbtest::CreateShippedDatabase(path);
        }
        ASSERT_TRUE(m_a.Open((m_tmp.Path() / "a.mdb").string()));
        ASSERT_TRUE(m_b.Open((m_tmp.Path() / "b.mdb").string()));
    }

    static std::vector<std::string> Titles(CDatabase& db) {
        std::vector<std::string> titles;
        CAdoRecordset rs(db);
        EXPECT_TRUE(rs.Open("select title from tbl_Blog where parent_id=? order by title", {0}));
        while (!rs.IsEOF()) {
            std::string title;
            rs.GetString("title", &title);
            titles.push_back(title);
            rs.MoveNext();
        }
        return titles;
    }
    static CBlogNode Feed(const std::string& title) {
        CBlogNode node;
        node.title = title;
        node.xml_url = "http://example.com/" + title + ".xml";
        return node;
    }

    testfiles::CTempDir m_tmp{"qv_profiles"};
    CDatabase m_a, m_b;
    CDataStore m_storeA{m_a}, m_storeB{m_b};
};

TEST_F(TwoProfilesTest, WritesStayInTheirProfile) {
    CBlogNode a = Feed("only-a");
    ASSERT_TRUE(m_storeA.InsertBlog(&a));
    CBlogNode b = Feed("only-b");
    ASSERT_TRUE(m_storeB.InsertBlog(&b));
    // Each file numbers its rows itself.
    EXPECT_GT(a.id, 0);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(Titles(m_a), std::vector<std::string>{"only-a"});
    EXPECT_EQ(Titles(m_b), std::vector<std::string>{"only-b"});
    BOOL exists = TRUE;
    ASSERT_TRUE(m_storeB.FindBlogByXmlUrl(a.xml_url, &exists));
    EXPECT_FALSE(exists);
    ASSERT_TRUE(m_storeA.FindBlogByXmlUrl(a.xml_url, &exists));
    EXPECT_TRUE(exists);
}

TEST_F(TwoProfilesTest, TransactionsAreEachConnectionsOwn) {
    ASSERT_TRUE(m_a.BeginTransaction());
    ASSERT_TRUE(m_a.Execute("insert into tbl_Blog(title,parent_id) values('dropped',0)"));
    // A transaction open on one profile neither nests the other's into a
    // save point nor holds its file.
    EXPECT_EQ(m_b.TransactionDepth(), 0);
    {
        CDbTransaction tx(m_b);
        ASSERT_TRUE(tx.IsActive());
        EXPECT_EQ(m_b.TransactionDepth(), 1);
        EXPECT_EQ(m_a.TransactionDepth(), 1);
        ASSERT_TRUE(m_b.Execute("insert into tbl_Blog(title,parent_id) values('kept',0)"));
        EXPECT_TRUE(tx.Commit());
    }
    EXPECT_TRUE(sqlite3_get_autocommit(m_b.Handle()));
    EXPECT_FALSE(sqlite3_get_autocommit(m_a.Handle()));
    EXPECT_TRUE(m_a.RollbackTransaction());
    EXPECT_EQ(m_a.TransactionDepth(), 0);
    EXPECT_TRUE(Titles(m_a).empty());
    EXPECT_EQ(Titles(m_b), std::vector<std::string>{"kept"});
    // Committing what is not open fails on the one it is asked of only.
    EXPECT_FALSE(m_a.CommitTransaction());
    ASSERT_TRUE(m_b.BeginTransaction());
    EXPECT_TRUE(m_b.CommitTransaction());
}

TEST_F(TwoProfilesTest, StatementCachesAreApart) {
    const std::string sql = "select count(*) from tbl_Blog where parent_id=?";
    ASSERT_TRUE(m_a.Execute("insert into tbl_Blog(title,parent_id) values('x',0)"));
    // The same text in both: each connection prepares and keeps its own.
    CStatementLease leaseA, leaseB;
    ASSERT_TRUE(m_a.AcquireStatement(sql, leaseA));
    ASSERT_TRUE(m_b.AcquireStatement(sql, leaseB));
    EXPECT_NE(leaseA.stmt, leaseB.stmt);
    EXPECT_EQ(sqlite3_db_handle(leaseA.stmt), m_a.Handle());
    EXPECT_EQ(sqlite3_db_handle(leaseB.stmt), m_b.Handle());
    // Both are cache entries: the text lent out on a is not lent out on b.
    EXPECT_NE(leaseA.entry, nullptr);
    EXPECT_NE(leaseB.entry, nullptr);
    m_a.ReleaseStatement(leaseA);
    m_b.ReleaseStatement(leaseB);
    const size_t cachedB = m_b.CachedStatementCount();
    ASSERT_GT(cachedB, 0u);
    m_a.ClearStatementCache();
    EXPECT_EQ(m_a.CachedStatementCount(), 0u);
    EXPECT_EQ(m_b.CachedStatementCount(), cachedB);
    // Closing a finalises its statements only; b's kept ones still answer.
    m_a.Close();
    EXPECT_FALSE(m_a.IsOpen());
    EXPECT_TRUE(m_b.IsOpen());
    EXPECT_EQ(m_b.CachedStatementCount(), cachedB);
    CAdoRecordset rs(m_b);
    ASSERT_TRUE(rs.Open(sql, {0}));
    int count = -1;
    ASSERT_TRUE(rs.GetIntAt(0, &count));
    EXPECT_EQ(count, 0);
    rs.Close();
    // And a statement lent by b before a reopens is b's still.
    ASSERT_TRUE(m_b.AcquireStatement(sql, leaseB));
    ASSERT_TRUE(m_a.Open((m_tmp.Path() / "a.mdb").string()));
    m_b.ReleaseStatement(leaseB);
    EXPECT_TRUE(m_b.Execute(sql, {0}));
    EXPECT_EQ(Titles(m_a), std::vector<std::string>{"x"});
}

}  // namespace
