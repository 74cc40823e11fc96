// A regular-expression search over page bytes: set the pattern and the
// letter-case rule, begin on a text, step from match to match and read the
// capture groups of the current one. Pages are bytes of any encoding, so
// the search runs on bytes (no UTF mode).
#pragma once

#include <string>

#include "platform/wintypes.h"

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

class CRegExpMatcher {
public:
    CRegExpMatcher();
    ~CRegExpMatcher();
    CRegExpMatcher(const CRegExpMatcher&) = delete;
    CRegExpMatcher& operator=(const CRegExpMatcher&) = delete;

    // "^" and "$" match at line ends too; the first match only per step.
    void SetPattern(const std::string& pattern);
    void SetIgnoreCase(bool ignoreCase);
    // Remembers the text and finds its first match. FALSE when the pattern
    // does not compile or nothing matches.
    BOOL Begin(const std::string& text);
    // The next match after the current one; FALSE when there is none (or
    // the previous search found nothing).
    BOOL NextMatch();
    // Capture group n + 1 of the current match (n = 0 is the first group);
    // empty when there is no such group, it took no part, or there is no
    // current match.
    std::string GetSubMatch(int n) const;
    // Byte offset of the current match in the text.
    size_t GetMatchStart() const { return m_start; }

private:
    bool Compile();
    void Free();

    bool m_found = false;
    size_t m_start = 0;
    size_t m_position = 0;
    std::string m_text;
    std::string m_pattern;
    bool m_ignoreCase = false;
    bool m_dirty = true;
    pcre2_real_code_8* m_code = nullptr;
    pcre2_real_match_data_8* m_match = nullptr;
    bool m_hasMatch = false;
};
