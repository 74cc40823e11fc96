/*
 * Gives each feed test its own surroundings: a database in a temporary folder, a clock that stands
 * still, a window that records the messages it gets and a count of tree rebuilds. SetUp hands the
 * clock, the window handle and the rebuild hook to the program as global settings that reach back
 * into the fixture object, so TearDown has to withdraw them. The row helpers report trouble
 * through EXPECT and still return a value, so a test goes on after a failed read.
 */
#include "feedtestutil.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/appmainwindow.h"
#include "feeds/opmlexchange.h"
#include "testdatabase.h"

namespace feedtest {

namespace fs = std::filesystem;

// Item dates are stored in local time, so every feed test runs in the zone of
// the program's users (China Standard Time, written as a POSIX rule so that
// no zone database is needed), set once before any test or thread starts.
[[maybe_unused]] const bool kZoneSet = [] {
    // POSIX counts the offset westward, so CST-8 lies eight hours ahead of UTC: 12:00 here is
    // 04:00 UTC. The 1 replaces a TZ already set.
    setenv("TZ", "CST-8", 1);
    tzset();
    return true;
}();

static fs::path TestData() {
    const char* tests = std::getenv("QV_TEST_DATA");
    return tests ? fs::path(tests) : fs::path("tests");
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string Fixture(const std::string& name) {
    const std::string bytes = ReadBytes(TestData() / "feeds" / "fixtures" / name);
    EXPECT_FALSE(bytes.empty()) << "fixture " << name << " missing; QV_TEST_DATA must be set";
    return bytes;
}

void FeedDbTest::SetUp() {
    // A failure here skips the test body, but gtest still calls TearDown, which therefore has to
    // cope with a window and loop never created.
    ASSERT_TRUE(m_home.Open({"Temp"}));
    m_dir = m_home.Dir();
    m_file = m_home.Database();
    SetNow(CDateTime(2026, 12, 16, 12, 0, 0));

    m_loop = std::make_unique<CMessageLoop>();
    m_main = std::make_unique<CMessageWindow>(m_loop.get(), [this](UINT m, WPARAM w, LPARAM l) {
        m_seen.push_back({m, w, l});
        return LRESULT(0);
    });
    SetAppMainWindow(m_main->GetHwnd());
    SetRebuildBlogTreeHook([this] { ++m_rebuilds; });
}

void FeedDbTest::TearDown() {
    SetRebuildBlogTreeHook(nullptr);
    SetAppMainWindow(0);
    // The window was built on the loop's pointer, so it goes first.
    m_main.reset();
    m_loop.reset();
    m_home.Close();
    SetClockForTesting(nullptr);
}

void FeedDbTest::SetNow(const CDateTime& now) {
    m_now = now;
    // The lambda reads m_now at each call and holds this, so it must not outlive the fixture.
    SetClockForTesting([this] { return m_now; });
}

CBlogNode FeedDbTest::Blog(int id) {
    CBlogNode node;
    node.id = id;
    EXPECT_TRUE(TestStore().GetBlog(&node)) << "feed " << id;
    return node;
}

std::vector<CBlogItem> FeedDbTest::Items(int blogId) {
    std::vector<CBlogItem> items;
    EXPECT_TRUE(TestStore().EnumItems([&](CBlogItem* i) { items.push_back(*i); }, "blog_id=?",
                                      {blogId}, nullptr, "order by id"));
    return items;
}

std::vector<CBlogItem> FeedDbTest::AllItems() {
    std::vector<CBlogItem> items;
    EXPECT_TRUE(TestStore().EnumItems([&](CBlogItem* i) { items.push_back(*i); }, "", {}, nullptr,
                                      "order by id"));
    return items;
}

long long FeedDbTest::Count(const std::string& sql) {
    CAdoRecordset rs(TestDatabase());
    // Wrapping the query as a scalar subquery names its value v whatever it selects; of several
    // rows only the first counts.
    EXPECT_TRUE(rs.Open("select (" + sql + ") as v")) << sql;
    int v = -1;
    rs.GetInt("v", &v);
    return v;
}

CBlogNode FeedDbTest::NewFeed(const std::string& xmlUrl, int parentId) {
    CBlogNode node;
    node.id = 0;
    node.parent_id = parentId;
    node.xml_url = xmlUrl;
    node.lasttime = CDateTime::DefaultDate();
    return node;
}

int FeedDbTest::AddFolder(const std::string& title, int parentId) {
    CBlogNode node;
    node.title = title;
    node.parent_id = parentId;
    node.isfolder = 1;
    EXPECT_TRUE(TestStore().InsertBlog(&node));
    return node.id;
}

int FeedDbTest::AddFeed(const std::string& title, const std::string& xmlUrl, int parentId) {
    CBlogNode node;
    node.title = title;
    node.parent_id = parentId;
    node.xml_url = xmlUrl;
    node.isfolder = 0;
    EXPECT_TRUE(TestStore().InsertBlog(&node));
    return node.id;
}

}  // namespace feedtest
