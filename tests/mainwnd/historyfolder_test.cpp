// The history folders over a real store file with a set clock: which period
// a visit falls in around midnight and the Monday that starts a week (also
// across a daylight-saving change), paths with doubled separators and
// letter case, listing, deleting and the walk the favourites tree builds on.
#include "mainwnd/panes/historyfolder.h"

#include <gtest/gtest.h>

#include <map>

#include "testfiles.h"

namespace {

using testfiles::CTempDir;

// struct tm counts years from 1900 and months from 0, hence the subtractions: Local(2026, 12, 14)
// is midnight at the start of 14 December. The result depends on the zone in force, so the fixture
// sets its zone before any test body calls this.
std::time_t Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // A negative value leaves it to mktime to find out whether summer time holds on that date.
    // With a fixed 0, Local(2026, 3, 30) would come out as 01:00 summer time instead of midnight.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The zone is fixed for the scope, so the daylight-saving cases mean the same
// on every machine.
class CScopedZone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv need
    // not survive a change of the variable.
    explicit CScopedZone(const char* zone) {
        // The comma joins both assignments into the body of the if. m_had tells a variable that
        // was unset from one set to an empty text, so the destructor restores either state.
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new zone at once; not every time function rereads TZ by
        // itself.
        tzset();
    }
    ~CScopedZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// Each test gets a store file in a temporary folder of its own and sets m_now itself, so no result
// depends on the day the test runs.
class HistoryFolderTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        ASSERT_TRUE(m_store.Open((m_tmp.Path() / "History.sqlite").string()));
    }
    // The clock captures the fixture and not the time, so whenever the folder asks, it gets m_now
    // as it stands then.
    CHistoryFolder Folder() {
        return CHistoryFolder(&m_store, [this] { return m_now; });
    }
    // The name of the period folder that holds the address, "" for none.
    std::string PeriodOf(const std::string& address) {
        std::string found;
        CHistoryFolder folder = Folder();
        // There is no break after a hit: if two periods claimed the same visit, the older one's
        // name would be returned and the expectation of the newer one would fail.
        for (const CHistoryPeriod& p : folder.GetPeriods())
            if (folder.FindEntry(p.name + "\\" + CHistoryFolder::SiteOf(address), address))
                found = p.name;
        return found;
    }

    // The members' order matters. The zone is set first and put back last, and the store is
    // destroyed before the temporary folder that holds its file.
    CScopedZone m_zone{"Europe/Berlin"};
    CTempDir m_tmp{"qv-history"};
    CHistoryStore m_store;
    std::time_t m_now = 0;
};

// Stores one visit per case and asks which period shows it. Seen from Wednesday 16 December the
// week began on the 14th, "1 周前" covers 7 to 13 December, "2 周前" 30 November to 6 December and "3
// 周前" 23 to 29 November; one second earlier belongs to no period.
TEST_F(HistoryFolderTest, VisitsFallInTheirDayOrWeekAroundMidnightAndMonday) {
    struct Case {
        std::time_t now;
        std::time_t visit;
        const char* period;
    };
    // 2026-12-16 is a Wednesday, 2026-12-14 a Monday.
    const std::time_t wed = Local(2026, 12, 16, 10, 0, 0);
    const std::time_t mondayStart = Local(2026, 12, 14);
    // Sunday closes its week and does not open the next one, so Monday the 14th is still named by
    // its weekday here.
    const std::time_t sundayLate = Local(2026, 12, 20, 23, 59, 59);
    // The bounds are calendar days, not distances from now: with now at 23:00 on 29 March, a visit
    // at 23:59:59 that day is still expected under "今天".
    const Case cases[] = {
        {wed, Local(2026, 12, 16, 0, 0, 0), "今天"},
        {wed, Local(2026, 12, 15, 23, 59, 59), "星期二"},
        {wed, Local(2026, 12, 14, 0, 0, 0), "星期一"},
        {wed, Local(2026, 12, 13, 23, 59, 59), "1 周前"},
        {wed, Local(2026, 12, 7, 0, 0, 0), "1 周前"},
        {wed, Local(2026, 12, 6, 23, 59, 59), "2 周前"},
        {wed, Local(2026, 11, 23, 0, 0, 0), "3 周前"},
        {wed, Local(2026, 11, 22, 23, 59, 59), ""},
        // At the very start of a week nothing of the last one is "this week".
        {mondayStart, Local(2026, 12, 14, 0, 0, 0), "今天"},
        {mondayStart, Local(2026, 12, 13, 23, 59, 59), "1 周前"},
        {mondayStart, Local(2026, 12, 7, 0, 0, 0), "1 周前"},
        // The last second of a week: every weekday back to Monday.
        {sundayLate, Local(2026, 12, 20, 0, 0, 0), "今天"},
        {sundayLate, Local(2026, 12, 19, 12, 0, 0), "星期六"},
        {sundayLate, Local(2026, 12, 14, 0, 0, 0), "星期一"},
        {sundayLate, Local(2026, 12, 13, 23, 59, 59), "1 周前"},
        // A 23-hour day (clocks go forward on 2026-03-29) and the week that
        // holds it keep their calendar bounds.
        {Local(2026, 3, 29, 23, 0, 0), Local(2026, 3, 29, 23, 59, 59), "今天"},
        {Local(2026, 3, 29, 23, 0, 0), Local(2026, 3, 28, 23, 59, 59), "星期六"},
        {Local(2026, 4, 1, 1, 0, 0), Local(2026, 3, 29, 23, 59, 59), "1 周前"},
        {Local(2026, 4, 1, 1, 0, 0), Local(2026, 3, 30, 0, 0, 0), "星期一"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "now " << c.now << " visit " << c.visit);
        m_now = c.now;
        // Removes the visit of the case before, which has the same address and could otherwise be
        // found in its own period. The first round has nothing to delete, so a result of 0 must
        // pass as well.
        ASSERT_EQ(m_store.DeleteVisits(0, Local(2100, 1, 1)) >= 0, true);
        ASSERT_TRUE(m_store.RecordVisit("http://a.example/p", "A", c.visit));
        EXPECT_EQ(PeriodOf("http://a.example/p"), c.period);
    }
}

// On a Wednesday the list holds today, the two weekdays back to Monday and three weeks, empty or
// not.
TEST_F(HistoryFolderTest, PeriodsAreContiguousNewestFirst) {
    m_now = Local(2026, 12, 16, 10, 0, 0);
    const std::vector<CHistoryPeriod> periods = Folder().GetPeriods();
    std::vector<std::string> names;
    for (const CHistoryPeriod& p : periods) names.push_back(p.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"今天", "星期二", "星期一", "1 周前", "2 周前", "3 周前"}));
    // A period's end is the start of the next newer one and does not belong to it. A gap would
    // lose visits, an overlap would show them twice.
    for (size_t i = 1; i < periods.size(); ++i) EXPECT_EQ(periods[i].end, periods[i - 1].start);
}

TEST_F(HistoryFolderTest, PathsSkipEmptyNamesAndTellCaseApart) {
    m_now = Local(2026, 12, 16, 10, 0, 0);
    ASSERT_TRUE(m_store.RecordVisit("https://www.Example.com:8443/a", "A", m_now - 60));
    CHistoryFolder folder = Folder();
    std::string site;
    EXPECT_TRUE(folder.FindFolder("今天\\www.example.com", nullptr, &site));
    EXPECT_EQ(site, "www.example.com");
    // Empty names between, before or after separators are dropped; the last path names the period
    // alone.
    for (const char* same : {"今天\\\\www.example.com\\", "\\今天\\www.example.com", "今天\\"})
        EXPECT_TRUE(folder.FolderExists(same)) << same;
    // Refused are paths without any name, a site in other letter case, a site or period that does
    // not exist, a real period without a visit to that site, and a third name below the site.
    for (const char* none : {"", "\\\\", "今天\\WWW.example.com", "今天\\other.com", "昨天",
                             "星期二\\www.example.com", "今天\\www.example.com\\x"})
        EXPECT_FALSE(folder.FolderExists(none)) << none;
}

TEST_F(HistoryFolderTest, ListsPagesOfOneSiteWithTheirLastVisit) {
    m_now = Local(2026, 12, 16, 10, 0, 0);
    ASSERT_TRUE(m_store.RecordVisit("http://a.com/", "首页", m_now - 300));
    ASSERT_TRUE(m_store.RecordVisit("http://a.com/page2", "", m_now - 100));
    ASSERT_TRUE(m_store.RecordVisit("http://b.com/", "B", m_now - 200));
    ASSERT_TRUE(m_store.RecordVisit("http://a.com/old", "旧", Local(2026, 12, 15, 9, 0, 0)));
    CHistoryFolder folder = Folder();

    struct Listing {
        std::vector<CListRow> rows;
        // Starts at a value the listing does not report, so a callback that was never called shows
        // up in the checks.
        int done = -1;
        BOOL result = FALSE;
    };
    auto list = [&](const std::string& path) {
        Listing l;
        l.result = folder.ListEntries([&](CListRow* r) { l.rows.push_back(*r); }, path,
                                      [&](int d) { l.done = d; });
        return l;
    };
    // Of the four visits, the one to b.com and yesterday's are left out; the other two come newest
    // first.
    Listing a = list("今天\\a.com");
    EXPECT_TRUE(a.result);
    EXPECT_EQ(a.done, 1);
    ASSERT_EQ(a.rows.size(), 2u);
    EXPECT_EQ(a.rows[0].strFirst, "http://a.com/page2");  // no title: the address
    EXPECT_EQ(a.rows[0].strSecond, "http://a.com/page2");
    EXPECT_EQ(a.rows[1].strFirst, "首页");
    EXPECT_EQ(a.rows[1].nFirst, -4);
    EXPECT_TRUE(a.rows[1].strThird.empty());
    // Its own visit, not the later one of an address that begins with it.
    EXPECT_EQ(a.rows[1].date.ToTimeT(), m_now - 300);

    // An empty path is refused, with FALSE and 0. The paths in the loop below merely have nothing
    // to list, which counts as a finished listing: TRUE, 1 and no rows.
    const Listing empty = list("");
    EXPECT_FALSE(empty.result);
    EXPECT_EQ(empty.done, 0);
    EXPECT_TRUE(empty.rows.empty());
    for (const char* nothing : {"今天\\missing.com", "今天", "不存在"}) {
        const Listing l = list(nothing);
        EXPECT_TRUE(l.result) << nothing;
        EXPECT_EQ(l.done, 1) << nothing;
        EXPECT_TRUE(l.rows.empty()) << nothing;
    }

    std::time_t when = 0;
    // The visit 300 seconds ago lies within the last hour but not within the last 200 seconds. The
    // address must match whole: without its final slash it is not found.
    EXPECT_TRUE(folder.FindLastVisit("http://a.com/", m_now - 3600, m_now, &when));
    EXPECT_EQ(when, m_now - 300);
    EXPECT_FALSE(folder.FindLastVisit("http://a.com/", m_now - 200, m_now, &when));
    EXPECT_FALSE(folder.FindLastVisit("http://a.com", m_now - 3600, m_now, &when));
}

TEST_F(HistoryFolderTest, DeletesFoldersAndEntriesOfTheirPeriodOnly) {
    m_now = Local(2026, 12, 16, 10, 0, 0);
    const std::time_t yesterday = Local(2026, 12, 15, 9, 0, 0);
    ASSERT_TRUE(m_store.RecordVisit("http://a.com/1", "1", m_now - 10));
    ASSERT_TRUE(m_store.RecordVisit("http://a.com/2", "2", m_now - 20));
    ASSERT_TRUE(m_store.RecordVisit("http://b.com/", "b", m_now - 30));
    ASSERT_TRUE(m_store.RecordVisit("http://a.com/3", "3", yesterday));
    CHistoryFolder folder = Folder();

    // Unlike the names in a folder path, the address is matched without regard to the case of its
    // scheme and host.
    EXPECT_TRUE(folder.FindEntry("今天\\a.com", "HTTP://A.COM/1"));
    // An entry can be deleted only through the folder of its own site, so this attempt must leave
    // it for the next line.
    EXPECT_FALSE(folder.DeleteEntry("今天\\b.com", "http://a.com/1"));
    EXPECT_TRUE(folder.DeleteEntry("今天\\a.com", "http://a.com/1"));
    EXPECT_FALSE(folder.FindEntry("今天\\a.com", "http://a.com/1"));

    // Takes the remaining a.com visit of today, while yesterday's visit to the same site stays
    // because it lies outside the period.
    EXPECT_TRUE(folder.DeleteFolder("今天\\a.com"));
    EXPECT_FALSE(folder.FolderExists("今天\\a.com"));
    CHistoryVisit v;
    EXPECT_FALSE(m_store.FindVisit("http://a.com/2", v));
    EXPECT_TRUE(m_store.FindVisit("http://a.com/3", v));  // another period
    EXPECT_TRUE(folder.FolderExists("今天\\b.com"));

    EXPECT_TRUE(folder.DeleteFolder("今天"));
    EXPECT_FALSE(folder.FolderExists("今天"));
    EXPECT_FALSE(m_store.FindVisit("http://b.com/", v));
    EXPECT_TRUE(folder.FolderExists("星期二\\a.com"));
    // The period has no visits left, so a second delete reports that there was nothing to remove.
    EXPECT_FALSE(folder.DeleteFolder("今天"));
}

TEST_F(HistoryFolderTest, WalkGivesNonEmptyPeriodsThenTheirSitesAndPurgeDropsTheOld) {
    m_now = Local(2026, 12, 16, 10, 0, 0);
    ASSERT_TRUE(m_store.RecordVisit("http://z.com/", "", m_now - 10));
    ASSERT_TRUE(m_store.RecordVisit("http://user@a.com:81/x", "", m_now - 20));
    ASSERT_TRUE(m_store.RecordVisit("http://c.com/", "", Local(2026, 12, 2, 12)));
    ASSERT_TRUE(m_store.RecordVisit("http://old.com/", "", Local(2026, 11, 1)));
    CHistoryFolder folder = Folder();
    std::vector<std::pair<std::string, std::string>> walked;
    // The parent is passed as a path: empty for a period, the period's name for a site. Sites come
    // by name and not by time, so a.com precedes the more recently visited z.com.
    EXPECT_TRUE(folder.WalkTree([&](CFavFolderNode* n, const std::string& parent) {
        EXPECT_EQ(n->id, -5);
        EXPECT_EQ(n->parent_id, -4);
        walked.emplace_back(parent, n->title);
    }));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"", "今天"}, {"今天", "a.com"}, {"今天", "z.com"}, {"", "2 周前"}, {"2 周前", "c.com"}};
    EXPECT_EQ(walked, expected);

    // The result is the number of visits removed. 1 November lies before the oldest period, which
    // starts on 23 November; 2 December is still inside "2 周前".
    EXPECT_EQ(folder.PurgeExpired(), 1);
    CHistoryVisit v;
    EXPECT_FALSE(m_store.FindVisit("http://old.com/", v));
    EXPECT_TRUE(m_store.FindVisit("http://c.com/", v));

    // Without a store every call must answer with its failure value. The empty row callback would
    // throw if the listing called it.
    CHistoryFolder none(nullptr);
    EXPECT_FALSE(none.FolderExists("今天"));
    int done = -1;
    EXPECT_FALSE(none.ListEntries({}, "今天\\a.com", [&](int d) { done = d; }));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(none.PurgeExpired(), -1);
}

TEST(HistorySiteTest, SiteIsTheLowerCaseHost) {
    // User name, port, path, query and fragment are cut off. The brackets of an IPv6 host stay,
    // and the colons inside them are not taken for the start of a port.
    const std::map<std::string, std::string> cases = {
        {"http://www.A.com/x?y", "www.a.com"}, {"https://u:p@h.org:8080/", "h.org"},
        {"http://[::1]:80/", "[::1]"},         {"http://h.net?q", "h.net"},
        {"http://h.net#f", "h.net"},           {"not an address", ""}};
    for (const auto& [address, site] : cases) EXPECT_EQ(CHistoryFolder::SiteOf(address), site);
}

}  // namespace
