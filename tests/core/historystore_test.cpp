/*
 * Checks which addresses count as history and how the store keeps them in its database file. Each
 * fixture test gets its own temporary folder and leaves it to the store to create the history
 * folder, except where a bad file is planted first. Visits go in through RecordVisit and come back
 * by exact address or by time window, and a store must be open before it accepts any.
 */
#include "core/storage/historystore.h"
#include "testfiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.Ok());
        dir_ = tmp_.Path() / "history";  // made by the store itself
    }
    // Gives local time, so At(16, 0) is midnight where the test runs. tm_mon counts from 0, so 11
    // is December, and -1 lets mktime work out daylight saving itself.
    static std::time_t At(int day, int hour, int minute = 0) {
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mon = 11;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
    testfiles::CTempDir tmp_{"history"};
    fs::path dir_;
};

TEST(HistoryAddress, OnlyWebPagesWithAHost) {
    const struct {
        const char* address;
        bool kept;
    } cases[] = {
        {"http://example.org/a", true},
        {"HTTPS://example.org", true},
        {"http://", false},
        {"http:///path", false},
        {"quorvel-page://view-1/abc", false},
        {"about:blank", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org/", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsHistoryAddress(c.address), c.kept) << c.address;
}

TEST_F(HistoryStoreTest, PrivateFileInANewFolder) {
    const std::string file = (dir_ / "deep" / "History.sqlite").string();
    CHistoryStore store;
    ASSERT_TRUE(store.Open(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir_ / "deep").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A file that was readable by others before is made private.
    store.Close();
    ::chmod(file.c_str(), 0644);
    // Opening must tighten an existing file as well, not only set the mode when creating it.
    ASSERT_TRUE(store.Open(file));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(HistoryStoreTest, NotAStoreIsRefused) {
    fs::create_directories(dir_);
    const std::string file = (dir_ / "History.sqlite").string();
    std::ofstream(file) << "this is no database, but it is long enough to look like a header";
    CHistoryStore store;
    EXPECT_FALSE(store.Open(file));
    EXPECT_FALSE(store.IsOpen());
    // The address itself would be accepted, so the refusal comes from the store being closed after
    // the failed Open.
    EXPECT_FALSE(store.RecordVisit("http://example.org/", "x", At(16, 10)));
}

TEST_F(HistoryStoreTest, VisitsAreKeptOncePerAddressWithTheLastTime) {
    CHistoryStore store;
    ASSERT_TRUE(store.Open((dir_ / "h.sqlite").string()));
    ASSERT_TRUE(store.RecordVisit("http://a.example/1", "第一页", At(14, 9)));
    ASSERT_TRUE(store.RecordVisit("https://b.example/2", "Two", At(15, 23, 59)));
    ASSERT_TRUE(store.RecordVisit("http://c.example/3", "Three", At(16, 0)));
    // Visiting again moves the time; an empty title keeps the known one.
    ASSERT_TRUE(store.RecordVisit("http://a.example/1", "", At(16, 8)));
    EXPECT_FALSE(store.RecordVisit("quorvel-page://view-1/n", "program", At(16, 8)));
    EXPECT_FALSE(store.RecordVisit("about:blank", "空白页", At(16, 8)));

    CHistoryVisit v;
    ASSERT_TRUE(store.FindVisit("http://a.example/1", v));
    EXPECT_EQ(v.title, "第一页");
    EXPECT_EQ(v.lastVisit, At(16, 8));
    // Addresses are compared exactly, including letter case.
    EXPECT_FALSE(store.FindVisit("HTTP://A.EXAMPLE/1", v));

    // A day's window: its start counts, its end does not.
    std::vector<CHistoryVisit> day;
    ASSERT_TRUE(store.ListVisits(At(16, 0), At(17, 0), day));
    ASSERT_EQ(day.size(), 2u);
    // This page was first seen on the 14th. Its second visit moved it into the 16th at 8:00, ahead
    // of the one at midnight.
    EXPECT_EQ(day[0].address, "http://a.example/1");  // newest first
    EXPECT_EQ(day[1].address, "http://c.example/3");
    ASSERT_TRUE(store.ListVisits(At(15, 0), At(16, 0), day));
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].title, "Two");

    ASSERT_TRUE(store.SetTitle("https://b.example/2", "Zwei"));
    EXPECT_FALSE(store.SetTitle("https://nowhere.example/", "x"));
    ASSERT_TRUE(store.DeleteVisit("http://c.example/3"));
    EXPECT_FALSE(store.DeleteVisit("http://c.example/3"));
    // Returns how many visits were removed: only the one at 23:59 on the 15th.
    EXPECT_EQ(store.DeleteVisits(At(15, 0), At(16, 0)), 1);

    // What is left survives a new connection.
    store.Close();
    CHistoryStore again;
    ASSERT_TRUE(again.Open((dir_ / "h.sqlite").string()));
    ASSERT_TRUE(again.ListVisits(0, At(31, 0), day));
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].address, "http://a.example/1");
}

}  // namespace
