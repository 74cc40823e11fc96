// Runs PCRE2 over a private copy of the text, one match per step. The setters only mark the
// pattern as changed and the next search compiles it, so pattern and case rule can be set in
// either order. Begin resets the position and takes the first step, NextMatch resumes from the
// stored position, and GetSubMatch reads the offsets that the last successful step left in the
// match data.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "importer/regexpmatcher.h"

#include <pcre2.h>

CRegExpMatcher::CRegExpMatcher() = default;

CRegExpMatcher::~CRegExpMatcher() {
    Free();
}

void CRegExpMatcher::Free() {
    if (m_match) pcre2_match_data_free(m_match);
    if (m_code) pcre2_code_free(m_code);
    m_match = nullptr;
    m_code = nullptr;
    m_hasMatch = false;
}

void CRegExpMatcher::SetPattern(const std::string& pattern) {
    m_pattern = pattern;
    m_dirty = true;
}

void CRegExpMatcher::SetIgnoreCase(bool ignoreCase) {
    m_ignoreCase = ignoreCase;
    m_dirty = true;
}

bool CRegExpMatcher::Compile() {
    // A pattern that failed to compile is not tried again until a setter marks it as changed.
    if (!m_dirty) return m_code != nullptr;
    Free();
    m_dirty = false;
    int error = 0;
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_MULTILINE | (m_ignoreCase ? PCRE2_CASELESS : 0);
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.data()), m_pattern.size(),
                           options, &error, &offset, nullptr);
    if (!m_code) return false;
    m_match = pcre2_match_data_create_from_pattern(m_code, nullptr);
    if (!m_match) {
        Free();
        return false;
    }
    return true;
}

BOOL CRegExpMatcher::Begin(const std::string& text) {
    m_text = text;
    m_position = 0;
    m_start = 0;
    m_found = true;
    m_hasMatch = false;
    return NextMatch();
}

BOOL CRegExpMatcher::NextMatch() {
    if (!m_found) return FALSE;
    m_hasMatch = false;
    // With x* on a text of 3 bytes that has no x, empty matches start at 0, 1, 2 and 3; the last
    // sets the position to 4, which ends the search here.
    if (!Compile() || m_position > m_text.size()) {
        m_found = false;
        m_start = m_position = 0;
        return FALSE;
    }
    // A search from an offset still sees the bytes before it, so a look-behind
    // or "^" behaves as it would on the whole text.
    int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(m_text.data()), m_text.size(),
                         m_position, 0, m_match, nullptr);
    if (rc < 0) {
        m_found = false;
        m_start = m_position = 0;
        return FALSE;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_match);
    m_start = ov[0];
    // An empty match moves on by one byte, so stepping always ends.
    m_position = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
    m_hasMatch = true;
    return TRUE;
}

std::string CRegExpMatcher::GetSubMatch(int n) const {
    if (!m_hasMatch || n < 0) return {};
    const uint32_t pairs = pcre2_get_ovector_count(m_match);
    // Pair 0 is the whole match, so n = 0 reads pair 1, entries 2 and 3 of the offset vector.
    const uint32_t group = static_cast<uint32_t>(n) + 1;
    if (group >= pairs) return {};
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m_match);
    if (ov[2 * group] == PCRE2_UNSET || ov[2 * group + 1] < ov[2 * group]) return {};
    return m_text.substr(ov[2 * group], ov[2 * group + 1] - ov[2 * group]);
}
