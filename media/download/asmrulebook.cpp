/*
 * One pass over the text both parses and evaluates a rule book, with no tree built in between.
 * Next turns characters into the current symbol, and the parsing methods call each other from Rule
 * down to Operand, each leaving m_sym on the first symbol it did not use. Conditions yield plain
 * ints, where non-zero means a match; assignments are checked for syntax and their values ignored.
 * Errors are collected without stopping the pass. For a bandwidth of 30000, "#$Bandwidth < 20000;
 * #$Bandwidth >= 20000;" yields rule 1 alone.
 */
#include "media/download/asmrulebook.h"

#include <cstring>
#include <utility>

namespace {

enum Sym {
    kEnd = 1,
    kNumber = 2,
    kIdent = 3,
    kString = 4,
    kHash = 10,
    kSemicolon = 11,
    kComma = 12,
    kEqual = 13,
    kAnd = 14,
    kOr = 15,
    kLess = 16,
    kLessEqual = 17,
    kGreaterEqual = 18,
    kGreater = 19,
    kDollar = 20,
    kOpen = 21,
    kClose = 22,
};

constexpr std::size_t kMaxText = 1023;
// One less than the 16 entries of the array overload, which leaves room for the closing -1.
constexpr int kMaxMatches = 15;
constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxErrors = 100;
constexpr long long kNumberLimit = 0x7FFFFFFF;

class CAsmEvaluator {
public:
    // The book is held by reference, so it must outlive the evaluator.
    CAsmEvaluator(const std::string& book, int bandwidth) : m_book(book) {
        m_vars.emplace_back("Bandwidth", bandwidth);
        m_vars.emplace_back("OldPNMPlayer", 0);
    }

    CAsmMatch Run() {
        CAsmMatch out;
        Next();
        // The number counts every rule, matching or not. Each Rule call takes at least one symbol
        // through its closing Expect, so the loop ends on malformed text too.
        for (int rule = 0; m_sym != kEnd; ++rule) {
            if (Rule() && static_cast<int>(out.rules.size()) < kMaxMatches)
                out.rules.push_back(rule);
        }
        out.errors = std::move(m_errors);
        return out;
    }

private:
    int Peek() const {
        // The cast keeps bytes above 127 positive, so they are not skipped as blanks. A zero byte
        // inside the text reads like its end.
        return m_pos < m_book.size() ? static_cast<unsigned char>(m_book[m_pos]) : 0;
    }

    void Next() {
        m_text.clear();
        while (Peek() != 0 && Peek() < '!') ++m_pos;
        if (Peek() == '\\') ++m_pos;  // the next character stands as it is
        int c = Peek();
        if (c == 0) {
            m_sym = kEnd;
            return;
        }
        auto single = [&](Sym s) {
            ++m_pos;
            m_sym = s;
        };
        auto maybeDouble = [&](char twice, Sym one, Sym two) {
            ++m_pos;
            if (Peek() == twice) {
                ++m_pos;
                m_sym = two;
            } else {
                m_sym = one;
            }
        };
        switch (c) {
            case '"':
                ++m_pos;
                // A control character or the end of the text also closes a string, without an
                // error. Characters past kMaxText are read but not stored.
                while (Peek() >= ' ' && Peek() != '"') {
                    if (m_text.size() < kMaxText) m_text.push_back(static_cast<char>(Peek()));
                    ++m_pos;
                }
                if (Peek() == '"') ++m_pos;
                m_sym = kString;
                return;
            case '#':
                return single(kHash);
            case '$':
                return single(kDollar);
            case '(':
                return single(kOpen);
            case ')':
                return single(kClose);
            case ',':
                return single(kComma);
            case ';':
                return single(kSemicolon);
            case '&':
                // Single and doubled forms of &, | and = mean the same; only < and > change with a
                // following =.
                return maybeDouble('&', kAnd, kAnd);
            case '|':
                return maybeDouble('|', kOr, kOr);
            case '=':
                return maybeDouble('=', kEqual, kEqual);
            case '<':
                return maybeDouble('=', kLess, kLessEqual);
            case '>':
                return maybeDouble('=', kGreater, kGreaterEqual);
            default:
                break;
        }
        // Tested before identifiers, which may also hold digits, so "12ab" gives the number 12 and
        // then the identifier ab.
        if (c >= '0' && c <= '9') {
            long long v = 0;
            while (Peek() >= '0' && Peek() <= '9') {
                v = v * 10 + (Peek() - '0');
                // Capping at every digit keeps v * 10 within long long however many digits follow;
                // 99999999999 becomes 2147483647.
                if (v > kNumberLimit) v = kNumberLimit;  // a longer number stays at the top
                ++m_pos;
            }
            m_number = static_cast<int>(v);
            m_sym = kNumber;
            return;
        }
        if (IsIdentChar(c)) {
            while (IsIdentChar(Peek())) {
                if (m_text.size() < kMaxText) m_text.push_back(static_cast<char>(Peek()));
                ++m_pos;
            }
            m_sym = kIdent;
            return;
        }
        // Starts no symbol: the rule book ends here.
        m_pos = m_book.size();
        m_sym = kEnd;
    }

    // The range from 'A' to 'z' also takes in the six characters between 'Z' and 'a', the
    // underscore among them.
    static bool IsIdentChar(int c) { return (c >= 'A' && c <= 'z') || (c >= '0' && c <= '9'); }

    // The expected symbol; an error otherwise, and the one in its place is taken.
    void Expect(Sym s, const char* error) {
        if (m_sym != s) Error(error);
        // Moving on even after an error is what guarantees progress; at the end of the text the
        // symbol simply stays kEnd.
        Next();
    }

    void Error(const char* text) {
        if (m_errors.size() < kMaxErrors) m_errors.emplace_back(text);
    }

    int Variable(const std::string& name) const {
        // Names are compared exactly, including case.
        for (const auto& v : m_vars)
            if (v.first == name) return v.second;
        return 0;
    }

    int Operand(int depth) {
        if (m_sym == kDollar) {
            Next();
            int value = 0;
            if (m_sym == kIdent)
                value = Variable(m_text);
            else
                Error("error: identifier expected.\n");
            Next();
            return value;
        }
        if (m_sym == kNumber) {
            int value = m_number;
            Next();
            return value;
        }
        if (m_sym == kOpen) {
            Next();
            // Bounds the recursion, and with it the stack: 32 nested parentheses are evaluated,
            // the 33rd gives an error and the value 0.
            if (depth >= kMaxDepth) {
                Error("error: nesting too deep.\n");
                return 0;
            }
            int value = Condition(depth + 1);
            Expect(kClose, "error: ) expected.\n");
            return value;
        }
        // No operand here: the value is 0, nothing is taken and no error is noted, so "#;" is a
        // rule that does not match.
        return 0;
    }

    int Comparison(int depth) {
        int value = Operand(depth);
        for (;;) {
            Sym op = m_sym;
            if (op != kLess && op != kLessEqual && op != kEqual && op != kGreaterEqual &&
                op != kGreater)
                return value;
            Next();
            int right = Operand(depth);
            switch (op) {
                case kLess:
                    // The 0 or 1 becomes the left side of the next comparison: "1 < 5 < 3" is (1 <
                    // 5) < 3, hence 1 < 3, which is true.
                    value = value < right;
                    break;
                case kLessEqual:
                    value = value <= right;
                    break;
                case kEqual:
                    value = value == right;
                    break;
                case kGreaterEqual:
                    value = value >= right;
                    break;
                default:
                    value = value > right;
                    break;
            }
        }
    }

    int Condition(int depth) {
        int value = Comparison(depth);
        while (m_sym == kAnd || m_sym == kOr) {
            Sym op = m_sym;
            Next();
            // The right side is evaluated whatever the left one gave, since this is also what
            // moves past its symbols.
            int right = Comparison(depth);
            // Both operators have the same rank, so "1 | 1 & 0" is (1 | 1) & 0, which is 0. They
            // work on bits: "2 & 1" is 0 although both sides are non-zero.
            value = op == kAnd ? (value & right) : (value | right);
        }
        return value;
    }

    void Assignment() {
        if (m_sym == kComma || m_sym == kSemicolon) return;  // empty
        Expect(kIdent, "error: identifier expected\n");
        Expect(kEqual, "error: = expected\n");
        if (m_sym != kNumber && m_sym != kString && m_sym != kIdent)
            Error("error: number or string expected\n");
        Next();
    }

    bool Rule() {
        // A rule without a condition keeps this value and so matches.
        int result = 1;
        if (m_sym == kHash) {
            Next();
            result = Condition(0);
        } else {
            Assignment();
        }
        while (m_sym == kComma) {
            Next();
            Assignment();
        }
        Expect(kSemicolon, "semicolon expected.\n");
        return result != 0;
    }

    const std::string& m_book;
    std::size_t m_pos = 0;
    Sym m_sym = kEnd;
    int m_number = 0;
    std::string m_text;
    std::vector<std::pair<std::string, int>> m_vars;
    std::vector<std::string> m_errors;
};

}  // namespace

CAsmMatch AsmRuleBookMatch(const std::string& ruleBook, int bandwidth) {
    return CAsmEvaluator(ruleBook, bandwidth).Run();
}

int AsmRuleBookMatch(const std::string& ruleBook, int bandwidth, int matches[16]) {
    CAsmMatch m = AsmRuleBookMatch(ruleBook, bandwidth);
    int n = 0;
    for (int r : m.rules) matches[n++] = r;
    // At most 15 rules come back, so this writes index 15 at the latest; entries after it are left
    // untouched.
    matches[n] = -1;
    return n;
}
