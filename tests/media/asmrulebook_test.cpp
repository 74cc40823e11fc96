// Rule books and the rules a client subscribes to, by bandwidth.
#include "media/download/asmrulebook.h"

#include <gtest/gtest.h>

namespace {

TEST(AsmRuleBook, MatchesByBandwidth) {
    const std::string twoRules =
        "#$Bandwidth < 67959,TimestampDelivery=T;#$Bandwidth >= 67959,TimestampDelivery=T;";
    struct Case {
        std::string book;
        int bandwidth;
        std::vector<int> rules;
        size_t errors;
    } cases[] = {
        {"", 10485800, {}, 0},
        {twoRules, 10485800, {1}, 0},
        {twoRules, 50000, {0}, 0},
        {"Marker=0;AverageBandwidth=1000;", 0, {0, 1}, 0},
        {"#$OldPNMPlayer;#$OldPNMPlayer = 0;", 1, {1}, 0},
        {"#$Bandwidth > 5000 && $Bandwidth <= 20000;", 20000, {0}, 0},
        {"#$Bandwidth > 5000 && $Bandwidth <= 20000;", 20001, {}, 0},
        {"#$Bandwidth > 5000 && $Bandwidth <= 20000;", 5000, {}, 0},
        {"#1 | 0 & 0;", 0, {}, 0},  // left to right: (1 | 0) & 0
        {"#(1 | 0) & (2 > 1);", 0, {0}, 0},
        {"#$Unknown = 0;", 0, {0}, 0},
        {"#$Bandwidth>=1000;x=\"a;b\";!#1;", 5000, {0, 1}, 0},  // '!' ends the book
        {"#$Bandwidth >= 1", 5, {0}, 1},                        // missing final ';'
        // The symbol in place of the expected one is taken for it, so the
        // ';' goes too and a second error follows at the end.
        {"#$ ;", 5, {}, 2},                                  // identifier expected
        {"#(1;", 5, {0}, 2},                                 // ) expected
        {"a b;", 5, {0}, 3},                                 // = expected, then no value
        {"#99999999999999999999 > 2147483646;", 0, {0}, 0},  // numbers stay bounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book + " @ " + std::to_string(c.bandwidth));
        CAsmMatch m = AsmRuleBookMatch(c.book, c.bandwidth);
        EXPECT_EQ(m.rules, c.rules);
        EXPECT_EQ(m.errors.size(), c.errors);
    }
}

TEST(AsmRuleBook, HostileBooksStayBounded) {
    // Twenty matches: fifteen recorded, then -1.
    std::string many;
    for (int i = 0; i < 20; ++i) many += "#1;";
    int out[16];
    EXPECT_EQ(AsmRuleBookMatch(many, 0, out), 15);
    EXPECT_EQ(out[14], 14);
    EXPECT_EQ(out[15], -1);
    EXPECT_EQ(AsmRuleBookMatch("", 0, out), 0);
    EXPECT_EQ(out[0], -1);

    // Deep nesting does not recurse without bound; long texts are cut.
    std::string deep = "#" + std::string(100000, '(') + "1" + std::string(100000, ')') + ";";
    CAsmMatch m = AsmRuleBookMatch(deep, 0);
    EXPECT_FALSE(m.errors.empty());
    std::string longText = "x=\"" + std::string(100000, 'a') + "\";#1;";
    EXPECT_EQ(AsmRuleBookMatch(longText, 0).rules, (std::vector<int>{0, 1}));
    // A book of nothing but errors ends (each of its rules is an
    // assignment rule, which matches).
    CAsmMatch junk = AsmRuleBookMatch(std::string(5000, '='), 0);
    EXPECT_EQ(junk.rules.size(), 15u);
    EXPECT_FALSE(junk.errors.empty());
}

}  // namespace
