// The space-address matcher over page fixtures, the host rule and the
// member-page address.
#include "importer/spaceaddress.h"

#include <gtest/gtest.h>

#include "importer/regexpmatcher.h"
#include "testfiles.h"

namespace {

// Each page goes through FindSpaceHost. A candidate whose host breaks the rule is passed over and
// the search goes on, so the quoted host is skipped and "good" is found. An empty result means no
// host. The zero-byte case states its length, 23, because a string built from the bare literal
// would end at the zero.
TEST(SpaceAddress, FindsTheFirstAcceptableHostInAPage) {
    struct Case {
        const char* what;
        std::string page;
        std::string host;
    } cases[] = {
        {"found", "<a href=\"http://space42/feed.rss\">RSS</a>", "space42"},
        {"capitals", "<LINK HREF=\"HTTP://SPACE42/FEED.RSS\">", "SPACE42"},
        {"dotted host with port", "x http://cindy.spaces.live.com:8080/feed.rss y",
         "cindy.spaces.live.com:8080"},
        {"a path before the feed", "http://a/b http://c/feed.rss", "c"},
        {"several candidates: the first", "http://one/feed.rss http://two/feed.rss", "one"},
        {"not found", "<html><body>no space here http://x/feed.xml</body></html>", ""},
        {"the dot is literal", "http://x/feedXrss", ""},
        {"empty page", "", ""},
        {"a line end ends the host", "http://bro\nken/feed.rss", ""},
        {"quote in the host, then a good one",
         "http://evil\"onmouseover=\"x/feed.rss http://good/feed.rss", "good"},
        {"mark-up in the host", "http://<script>alert(1)</script>/feed.rss", ""},
        {"blank and CR in the host", "http://a b/feed.rss http://c\rd/feed.rss", ""},
        {"credentials in the host", "http://user@host/feed.rss", ""},
        {"bad port", "http://host:99999/feed.rss http://host:/feed.rss", ""},
        {"zero byte and high bytes",
         std::string("\xff\xfe http://h\0x/feed.rss ", 23) + "\xd6\xd0 http://ok-1.cn/feed.rss",
         "ok-1.cn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string host = FindSpaceHost(c.page);
        EXPECT_EQ(host, c.host);
        // Whatever the finder returns must also pass the host rule, so the two cannot drift apart.
        // An empty result is left out because the rule refuses it.
        if (!host.empty()) {
            EXPECT_TRUE(IsValidSpaceHost(host));
        }
    }
}

TEST(SpaceAddress, MatcherStepsThroughMatchesAndNumbersGroupsFromTheFirst) {
    CRegExpMatcher m;
    m.SetIgnoreCase(true);
    m.SetPattern(kSpaceFeedPattern);
    ASSERT_TRUE(m.Begin("..http://A/feed.rss..http://b/FEED.rss"));
    EXPECT_EQ(m.GetSubMatch(0), "A") << "sub-match 0 is the first capture group";
    EXPECT_EQ(m.GetMatchStart(), 2u);
    EXPECT_EQ(m.GetSubMatch(1), "") << "no second group";
    EXPECT_EQ(m.GetSubMatch(-1), "");
    ASSERT_TRUE(m.NextMatch());
    EXPECT_EQ(m.GetSubMatch(0), "b");
    EXPECT_FALSE(m.NextMatch());
    EXPECT_FALSE(m.NextMatch()) << "stays ended";
    EXPECT_EQ(m.GetSubMatch(0), "");

    m.SetIgnoreCase(false);
    // The pattern set earlier is still in place, so the new case setting has to take effect on it
    // too.
    EXPECT_FALSE(m.Begin("HTTP://A/FEED.RSS"));
    // A pattern that does not compile matches nothing.
    m.SetPattern("(unclosed");
    // The text equals the pattern, so a fallback to literal search would show up here as a match.
    EXPECT_FALSE(m.Begin("(unclosed"));
    // An empty match still moves on, so stepping ends.
    m.SetPattern("x*");
    int steps = 0;
    // On "abc" the pattern matches emptily at offsets 0, 1, 2 and 3, which gives four steps. The
    // limit of 10 ends the loop even if a match fails to advance.
    for (BOOL f = m.Begin("abc"); f && steps < 10; f = m.NextMatch()) ++steps;
    EXPECT_EQ(steps, 4);
}

TEST(SpaceAddress, HostRuleAndMemberPageAddress) {
    for (const char* good : {"a", "space42", "a.b-c.D9", "h:1", "h:65535"})
        EXPECT_TRUE(IsValidSpaceHost(good)) << good;
    for (const char* bad : {"", ":80", "h:", "h:65536", "h:123456", "a b", "a\"b", "a<b", "a\rb",
                            "a/b", "u@h", "h:8a", "a_b", "\xe4\xb8\xad.cn"})
        EXPECT_FALSE(IsValidSpaceHost(bad)) << bad;
    EXPECT_FALSE(IsValidSpaceHost(std::string(254, 'a')));

    EXPECT_EQ(MakeMemberPageUrl("members.example", "ann.lee@hotmail.com"),
              "http://members.example/ann.lee@hotmail.com");
    // Slash, question mark, hash and percent sign are escaped, so a member name stays one path
    // segment; dots and @ stay as they are.
    EXPECT_EQ(MakeMemberPageUrl("m", "a b/../?#%@x.cn"), "http://m/a%20b%2F..%2F%3F%23%25@x.cn");
    EXPECT_EQ(MakeMemberPageUrl("m", "\xe5\xbc\xa0@x.cn"), "http://m/%E5%BC%A0@x.cn");

    {
        testfiles::CScopedEnv none("KESTRIN_MEMBER_HOST", "");
        EXPECT_EQ(GetMemberPagesHost(), std::string("members.msn.com"));
    }
    {
        testfiles::CScopedEnv local("KESTRIN_MEMBER_HOST", "127.0.0.1:8080");
        EXPECT_EQ(GetMemberPagesHost(), "127.0.0.1:8080");
    }
    {
        // The slash breaks the host rule, so the default host is used as if nothing were set.
        testfiles::CScopedEnv bad("KESTRIN_MEMBER_HOST", "evil/host");
        EXPECT_EQ(GetMemberPagesHost(), std::string("members.msn.com"));
    }
}

}  // namespace
