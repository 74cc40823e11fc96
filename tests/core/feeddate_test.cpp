#include "core/dates/feeddate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class FeedDate : public ::testing::Test {
protected:
    void SetUp() override {
        SetClockForTesting([] { return CDateTime(2011, 6, 15, 12, 0, 0); });
    }
    void TearDown() override { SetClockForTesting(nullptr); }
};

}  // namespace

TEST_F(FeedDate, FormsFeedsUse) {
    struct Case {
        const char* text;
        const char* expect;  // nullptr: invalid
    } cases[] = {
        // RFC 822 with named and numeric zones: the zone is dropped, not applied.
        {"Sat, 07 Jan 2006 10:20:30 GMT", "2006-01-07 10:20:30"},
        {"Sat, 07 Jan 2006 10:20:30 +0800", "2006-01-07 10:20:30"},
        {"Sat, 07 Jan 2006 10:20:30 -0800", "2006-01-07 10:20:30"},
        {"Saturday, 07 January 2006 10:20:30 PST", "2006-01-07 10:20:30"},
        {"Sat, 7 Jan 2006 10:20 EDT", "2006-01-07 10:20:00"},
        {"Sat, 07 Jan 2006 10:20:30 UT", "2006-01-07 10:20:30"},
        {"Sat, 07 Jan 2006 10:20:30 UTC", "2006-01-07 10:20:30"},
        {"  Sat, 07 Jan 06 10:20:30 GMT  ", "2006-01-07 10:20:30"},
        {"Tue, 31 Dec 1996 23:59:59 -05:00", "1996-12-31 23:59:59"},
        // ISO 8601 / W3C forms.
        {"2006-01-07T10:20:30+08:00", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30.123-05:00", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30Z", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20:30.5Z", "2006-01-07 10:20:30"},
        {"2006-01-07T10:20-0500", "2006-01-07 10:20:00"},
        {"2006-01-07T10:20Z", "2006-01-07 10:20:00"},
        {"2006-01-07", "2006-01-07 00:00:00"},
        // Chinese and the program's own form.
        {"2006年1月7日 10时20分30秒", "2006-01-07 10:20:30"},
        {"2006年1月7日 10时20分", "2006-01-07 10:20:00"},
        {"2006年01月07日", "2006-01-07 00:00:00"},
        {"2006-01-07 10:20:30", "2006-01-07 10:20:30"},
        {"2006/01/07 10:20", "2006-01-07 10:20:00"},
        {"2006/1/7", "2006-01-07 00:00:00"},
        // Dates whose "-" or "." belongs to the date keep it.
        {"07-Jan-2006", "2006-01-07 00:00:00"},
        {"07-Jan-2006 10:20:30", "2006-01-07 10:20:30"},
        {"2006.01.07", "2006-01-07 00:00:00"},
        {"2006.01.07 10:20:30", "2006-01-07 10:20:30"},
        // Without a year: this year, from the injected clock.
        {"07-Jan", "2011-01-07 00:00:00"},
        {"January 7, 2006 10:20 PM", "2006-01-07 22:20:00"},
        {"Jan 07 2006 12:05:00 AM", "2006-01-07 00:05:00"},
        // A time before the date is moved behind it.
        {"10:20:30 2006-01-07", "2006-01-07 10:20:30"},
        {"9:20:30 2006-01-07", "2006-01-07 09:20:30"},
        // Unreadable texts are invalid, never a guess.
        {"", nullptr},
        {"   ", nullptr},
        {"Sat GMT", nullptr},
        {"Sat, GMT", nullptr},
        {":", nullptr},
        {" :", nullptr},
        {"1:2:", nullptr},
        {":x", nullptr},
        {"10:20:", nullptr},
        {"10:20", nullptr},
        {"07.01.2006 10:20:30", nullptr},
        {"01/07/2006", nullptr},
        {"2006-13-01", nullptr},
        {"2006-02-30 10:00", nullptr},
        {"2006-01-07 24:00:00", nullptr},
        {"2006-01-07 10:20:30 XYZ", nullptr},
        {"2006-01-07 10:20:30 A", nullptr},
        {"+0800", nullptr},
        {"yesterday", nullptr},
        {"32 Jan 2006", nullptr},
        {"2006-01-07 10:20:30 extra", nullptr},
        {"20060107102030", nullptr},
        {"2006年", nullptr},
        {"13:00 PM 2006-01-07", nullptr},
    };
    for (const auto& c : cases) {
        const CDateTime d = ParseFeedDate(c.text);
        if (c.expect) {
            EXPECT_TRUE(d.IsValid()) << "'" << c.text << "'";
            EXPECT_EQ(FormatSqlDate(d), c.expect) << "'" << c.text << "'";
        } else {
            EXPECT_FALSE(d.IsValid()) << "'" << c.text << "' gave " << FormatSqlDate(d);
        }
    }
}

TEST_F(FeedDate, HostileTextsEndCleanly) {
    // Index arithmetic around ":" and the cut points must stay in bounds.
    const char* texts[] = {":::",
                           "::",
                           "a:",
                           ":a:",
                           "T",
                           "1T",
                           "T1",
                           ".",
                           "1.",
                           ".1",
                           "Z",
                           "-",
                           "-0800",
                           "1-",
                           "+",
                           "年月日时分秒",
                           "\xff\xfe:\x80",
                           "1:1"};
    for (const char* t : texts) EXPECT_FALSE(ParseFeedDate(t).IsValid()) << t;
    EXPECT_FALSE(ParseFeedDate(std::string(10000, ':')).IsValid());
    EXPECT_FALSE(ParseFeedDate(std::string(10000, '9')).IsValid());
}

TEST(KeepDateChars, KeepsOnlyDateCharacters) {
    std::string s = "2006-01-07（星期六）10:20";
    KeepDateChars(s);
    EXPECT_EQ(s, "2006-01-0710:20");
    s = "Sat,\t07 Jan 2006 <b>10:20:30</b> +0800!";
    KeepDateChars(s);
    EXPECT_EQ(s, "Sat,07 Jan 2006 b10:20:30/b +0800");
}

namespace {

// The process's zone for the length of a scope. Zones are given as POSIX
// rules (the same as the zone database's Asia/Shanghai and Europe/Berlin for
// these years), so the test needs no zone files.
class CZoneScope {
public:
    explicit CZoneScope(const char* rule) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv("TZ", rule, 1);
        tzset();
    }
    ~CZoneScope() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

const char kShanghai[] = "CST-8";
const char kBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace

// Real-world forms with the time as written (the account server's rule) and
// the local time a feed's item gets, in Shanghai and in Berlin; Berlin's
// clocks change on 31 March 2024 and 27 October 2024 at 01:00 UTC.
TEST_F(FeedDate, ZonesAppliedForFeedItems) {
    struct Case {
        const char* text;
        const char* written;  // nullptr: invalid
        const char* shanghai;
        const char* berlin;
    } cases[] = {
        // Across Berlin's change to summer time.
        {"Sat, 30 Mar 2024 23:30:00 GMT", "2024-03-30 23:30:00", "2024-03-31 07:30:00",
         "2024-03-31 00:30:00"},
        {"Sun, 31 Mar 2024 00:59:59 UTC", "2024-03-31 00:59:59", "2024-03-31 08:59:59",
         "2024-03-31 01:59:59"},
        {"Sun, 31 Mar 2024 01:30:00 +0000", "2024-03-31 01:30:00", "2024-03-31 09:30:00",
         "2024-03-31 03:30:00"},
        {"Sun, 31 Mar 2024 02:30:00 CET", "2024-03-31 02:30:00", "2024-03-31 09:30:00",
         "2024-03-31 03:30:00"},
        {"2024-03-31T03:30:00+02:00", "2024-03-31 03:30:00", "2024-03-31 09:30:00",
         "2024-03-31 03:30:00"},
        // And back: 02:30 comes twice in Berlin.
        {"Sun, 27 Oct 2024 02:30:00 CEST", "2024-10-27 02:30:00", "2024-10-27 08:30:00",
         "2024-10-27 02:30:00"},
        {"Sun, 27 Oct 2024 01:30:00 GMT", "2024-10-27 01:30:00", "2024-10-27 09:30:00",
         "2024-10-27 02:30:00"},
        // Numeric offsets and ISO 8601.
        {"2003-12-31T10:14:55-08:00", "2003-12-31 10:14:55", "2004-01-01 02:14:55",
         "2003-12-31 19:14:55"},
        {"2003-12-31T10:14:55Z", "2003-12-31 10:14:55", "2003-12-31 18:14:55",
         "2003-12-31 11:14:55"},
        {"2003-12-31T10:14:55.123+05:30", "2003-12-31 10:14:55", "2003-12-31 12:44:55",
         "2003-12-31 05:44:55"},
        {"2003-12-31T10:14:55-08", "2003-12-31 10:14:55", "2004-01-01 02:14:55",
         "2003-12-31 19:14:55"},
        {"2003-12-31T10:14:55+08:00", "2003-12-31 10:14:55", "2003-12-31 10:14:55",
         "2003-12-31 03:14:55"},
        {"31 Dec 2003 10:14:55 -0500", "2003-12-31 10:14:55", "2003-12-31 23:14:55",
         "2003-12-31 16:14:55"},
        {"Wed, 31 Dec 03 10:14 +0100", "2003-12-31 10:14:00", "2003-12-31 17:14:00",
         "2003-12-31 10:14:00"},
        {"Wed, 31 Dec 2003 10:14:55 GMT+0800", "2003-12-31 10:14:55", "2003-12-31 10:14:55",
         "2003-12-31 03:14:55"},
        {"Tue, 15 Dec 2026 08:30:00 +0800 (CST)", "2026-12-15 08:30:00", "2026-12-15 08:30:00",
         "2026-12-15 01:30:00"},
        // Zone names beyond the short list.
        {"Wed, 31 Dec 2003 10:14:55 JST", "2003-12-31 10:14:55", "2003-12-31 09:14:55",
         "2003-12-31 02:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 MET", "2003-12-31 10:14:55", "2003-12-31 17:14:55",
         "2003-12-31 10:14:55"},
        {"Thu, 10 Jul 2003 10:14:55 MEST", "2003-07-10 10:14:55", "2003-07-10 16:14:55",
         "2003-07-10 10:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 Etc/GMT", "2003-12-31 10:14:55", "2003-12-31 18:14:55",
         "2003-12-31 11:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 EST", "2003-12-31 10:14:55", "2003-12-31 23:14:55",
         "2003-12-31 16:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 PDT", "2003-12-31 10:14:55", "2004-01-01 01:14:55",
         "2003-12-31 18:14:55"},
        // The comma and asctime forms.
        {"Mon, 13 Feb, 2012 06:28:00 UTC", "2012-02-13 06:28:00", "2012-02-13 14:28:00",
         "2012-02-13 07:28:00"},
        {"Sun Jul 15 01:16:00 +0000 2012", "2012-07-15 01:16:00", "2012-07-15 09:16:00",
         "2012-07-15 03:16:00"},
        {"Sun Jul 15 01:16:00 UTC 2012", "2012-07-15 01:16:00", "2012-07-15 09:16:00",
         "2012-07-15 03:16:00"},
        {"Sun Jul 15 01:16:00 2012", "2012-07-15 01:16:00", "2012-07-15 01:16:00",
         "2012-07-15 01:16:00"},
        // Ambiguous names and texts without a zone keep the time as written.
        {"Wed, 31 Dec 2003 10:14:55 CST", "2003-12-31 10:14:55", "2003-12-31 10:14:55",
         "2003-12-31 10:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 IST", "2003-12-31 10:14:55", "2003-12-31 10:14:55",
         "2003-12-31 10:14:55"},
        {"Thu, 10 Jul 2003 10:14:55 BST", "2003-07-10 10:14:55", "2003-07-10 10:14:55",
         "2003-07-10 10:14:55"},
        {"2003-12-31 10:14:55", "2003-12-31 10:14:55", "2003-12-31 10:14:55",
         "2003-12-31 10:14:55"},
        {"2003年12月31日 10时14分55秒", "2003-12-31 10:14:55", "2003-12-31 10:14:55",
         "2003-12-31 10:14:55"},
        // The US zones' short names, at their standard offsets; the Atlantic
        // zone's daylight time.
        {"Wed, 31 Dec 2003 10:14:55 ET", "2003-12-31 10:14:55", "2003-12-31 23:14:55",
         "2003-12-31 16:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 CT", "2003-12-31 10:14:55", "2004-01-01 00:14:55",
         "2003-12-31 17:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 MT", "2003-12-31 10:14:55", "2004-01-01 01:14:55",
         "2003-12-31 18:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 PT", "2003-12-31 10:14:55", "2004-01-01 02:14:55",
         "2003-12-31 19:14:55"},
        {"Wed, 31 Dec 2003 10:14:55 AT", "2003-12-31 10:14:55", "2003-12-31 22:14:55",
         "2003-12-31 15:14:55"},
        {"Thu, 10 Jul 2003 10:14:55 ADT", "2003-07-10 10:14:55", "2003-07-10 21:14:55",
         "2003-07-10 15:14:55"},
        // An offset with letters in it places the date nowhere.
        {"2003-12-31T10:14:55+zz:00", nullptr, nullptr, nullptr},
        {"Wed, 31 Dec 2003 10:14:55 +zz00", nullptr, nullptr, nullptr},
        {"2003-12-31T10:14:55-zz:00", nullptr, nullptr, nullptr},
        // Military letters other than Z are unknown zones.
        {"Wed, 31 Dec 2003 10:14:55 A", nullptr, nullptr, nullptr},
        {"Wed, 31 Dec 2003 10:14:55 Y", nullptr, nullptr, nullptr},
    };
    auto expect = [](const CDateTime& d, const char* want, const char* text, const char* where) {
        if (!want) {
            EXPECT_FALSE(d.IsValid()) << where << " '" << text << "' gave " << FormatSqlDate(d);
            return;
        }
        EXPECT_EQ(FormatSqlDate(d), want) << where << " '" << text << "'";
    };
    for (const char* zone : {kShanghai, kBerlin}) {
        CZoneScope scope(zone);
        for (const Case& c : cases) {
            expect(ParseFeedDate(c.text), c.written, c.text, zone);
            expect(ParseFeedDateToLocal(c.text), zone == kShanghai ? c.shanghai : c.berlin, c.text,
                   zone);
        }
    }
}

// Local times of instants agree with the system's own conversion on every
// side of the zone's changes, whatever the order of the questions (the
// conversion keeps what it learnt about the zone's offsets), and a change of
// the process's zone is followed at once.
TEST(LocalTimeOfInstant, FollowsTheZoneAcrossItsChanges) {
    auto system = [](std::time_t t) {
        std::tm tm{};
        if (!localtime_r(&t, &tm)) return std::string("?");
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(buf);
    };
    // Berlin's changes of 2024 (31 March and 27 October, 01:00 UTC) and a
    // zone whose summer time is half an hour, with changes at 02:00 local.
    const std::time_t spring = 1711846800, autumn = 1729990800;
    std::vector<std::time_t> instants;
    for (std::time_t base : {spring, autumn})
        for (std::time_t d = -3 * 3600; d <= 3 * 3600; d += 600)
            for (std::time_t s : {-1, 0, 1}) instants.push_back(base + d + s);
    // Days apart, either side of a change, then far away and back.
    for (std::time_t d = -40; d <= 40; d += 3) instants.push_back(spring + d * 86400 + 1800);
    for (std::time_t d = 0; d <= 400; d += 13) instants.push_back(autumn - d * 86400 - 7);
    instants.push_back(0);
    instants.push_back(-86400LL * 365 * 60);
    instants.push_back(spring - 1);
    instants.push_back(spring);
    const char* zones[] = {"CST-8", "CET-1CEST,M3.5.0,M10.5.0/3",
                           "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "EST5EDT,M3.2.0,M11.1.0",
                           "CST-8"};
    for (const char* zone : zones) {
        CZoneScope scope(zone);
        for (int order = 0; order < 2; ++order) {
            for (size_t k = 0; k < instants.size(); ++k) {
                const std::time_t t = order ? instants[instants.size() - 1 - k] : instants[k];
                EXPECT_EQ(FormatSqlDate(CDateTime::FromTimeT(t)), system(t))
                    << zone << " at " << static_cast<long long>(t);
            }
        }
    }
}

// Every zone name a feed date may carry, against the zone database: the
// name stands for the offset that the named place's clocks keep on that day
// (the database's own abbreviation for the place and day says the name and
// the offset belong together). The US short names without a season stand
// for their zones' standard time; UT and Z are the universal time.
TEST(FeedDateZones, EveryNameHasItsZonesRealOffset) {
    const struct {
        const char* name;
        const char* place;  // a zone of the database that uses the name
        const char* day;    // a day on which it does
        const char* abbr;   // the database's abbreviation then; nullptr: none
    } zones[] = {
        {"GMT", "Europe/London", "15 Jan 2020", "GMT"},
        {"UTC", "Etc/UTC", "15 Jan 2020", "UTC"},
        {"UT", "Etc/UTC", "15 Jan 2020", nullptr},
        {"Z", "Etc/UTC", "15 Jan 2020", nullptr},
        {"WET", "Europe/Lisbon", "15 Jan 2020", "WET"},
        {"WEST", "Europe/Lisbon", "15 Jul 2020", "WEST"},
        {"CET", "Europe/Berlin", "15 Jan 2020", "CET"},
        {"CEST", "Europe/Berlin", "15 Jul 2020", "CEST"},
        {"MET", "MET", "15 Jan 2020", "MET"},
        {"MEST", "MET", "15 Jul 2020", "MEST"},
        {"EET", "Europe/Athens", "15 Jan 2020", "EET"},
        {"EEST", "Europe/Athens", "15 Jul 2020", "EEST"},
        {"MSK", "Europe/Moscow", "15 Jan 2020", "MSK"},
        {"HKT", "Asia/Hong_Kong", "15 Jan 2020", "HKT"},
        {"JST", "Asia/Tokyo", "15 Jan 2020", "JST"},
        {"KST", "Asia/Seoul", "15 Jan 2020", "KST"},
        {"AEST", "Australia/Sydney", "15 Jul 2020", "AEST"},
        {"AEDT", "Australia/Sydney", "15 Jan 2020", "AEDT"},
        {"NZST", "Pacific/Auckland", "15 Jul 2020", "NZST"},
        {"NZDT", "Pacific/Auckland", "15 Jan 2020", "NZDT"},
        {"EST", "America/New_York", "15 Jan 2020", "EST"},
        {"EDT", "America/New_York", "15 Jul 2020", "EDT"},
        {"CDT", "America/Chicago", "15 Jul 2020", "CDT"},
        {"MST", "America/Denver", "15 Jan 2020", "MST"},
        {"MDT", "America/Denver", "15 Jul 2020", "MDT"},
        {"PST", "America/Los_Angeles", "15 Jan 2020", "PST"},
        {"PDT", "America/Los_Angeles", "15 Jul 2020", "PDT"},
        {"AKST", "America/Anchorage", "15 Jan 2020", "AKST"},
        {"AKDT", "America/Anchorage", "15 Jul 2020", "AKDT"},
        {"HST", "Pacific/Honolulu", "15 Jan 2020", "HST"},
        {"ADT", "America/Halifax", "15 Jul 2020", "ADT"},
        {"ET", "America/New_York", "15 Jan 2020", "EST"},
        {"CT", "America/Chicago", "15 Jan 2020", "CST"},
        {"MT", "America/Denver", "15 Jan 2020", "MST"},
        {"PT", "America/Los_Angeles", "15 Jan 2020", "PST"},
        {"AT", "America/Halifax", "15 Jan 2020", "AST"},
    };
    for (const auto& z : zones) {
        SCOPED_TRACE(z.name);
        const std::string text = std::string(z.day) + " 12:00:00 " + z.name;
        // The written time taken as universal time, and the place's offset
        // at that instant.
        const CDateTime written = ParseFeedDate(text);
        ASSERT_TRUE(written.IsValid()) << text;
        std::tm utc{};
        utc.tm_year = written.GetYear() - 1900;
        utc.tm_mon = written.GetMonth() - 1;
        utc.tm_mday = written.GetDay();
        utc.tm_hour = 12;
        const std::time_t instant = timegm(&utc);
        long offset = 0;
        {
            ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + z.place))
                << z.place << " is not in the zone database";
            CZoneScope place((std::string(":") + z.place).c_str());
            std::tm there{};
            ASSERT_NE(localtime_r(&instant, &there), nullptr);
            if (z.abbr) {
                EXPECT_STREQ(there.tm_zone, z.abbr) << z.place << " on " << z.day;
            }
            offset = there.tm_gmtoff;
        }
        // Read in a universal-time zone, the item's local time is the written
        // time less the offset.
        CZoneScope universal("UTC0");
        const std::time_t expected = instant - offset;
        std::tm want{};
        gmtime_r(&expected, &want);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &want);
        EXPECT_EQ(FormatSqlDate(ParseFeedDateToLocal(text)), buf)
            << text << " (" << z.place << " " << offset / 60 << " minutes)";
    }
}
