#include "core/xml/xmlentities.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/text/texthelpers.h"
#include "platform/codepage.h"

namespace {

// How deep entities may refer to entities and still be resolved here, and
// the most text one entity's resolution may hold; past either the entity is
// left to the parser (and counts against its bound).
constexpr int kMaxNesting = 8;
constexpr size_t kMaxEntityText = size_t{1} << 20;

bool IsDeclarationBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsEntityNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsEntityNameChar(unsigned char c) {
    return IsEntityNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The name a reference at `amp` ("&name;") names, or "" when none does.
std::string_view ReferenceNameAt(std::string_view text, size_t amp) {
    size_t e = amp + 1;
    if (e >= text.size() || !IsEntityNameStart(static_cast<unsigned char>(text[e]))) return {};
    while (e < text.size() && IsEntityNameChar(static_cast<unsigned char>(text[e]))) ++e;
    if (e >= text.size() || text[e] != ';') return {};
    return text.substr(amp + 1, e - amp - 1);
}

// Names are short: compared in place, without a call to memcmp.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Called for every reference: a switch, not a table of strings.
bool IsPredefined(std::string_view name, char* c) {
    char ch = 0;
    switch (name.size()) {
        case 2:
            ch = name == "lt" ? '<' : name == "gt" ? '>' : 0;
            break;
        case 3:
            ch = name == "amp" ? '&' : 0;
            break;
        case 4:
            ch = name == "quot" ? '"' : name == "apos" ? '\'' : 0;
            break;
        default:
            break;
    }
    if (ch && c) *c = ch;
    return ch != 0;
}

bool IsXmlChar(unsigned long c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A character reference at `amp` ("&#65;", "&#x41;"): its length and its
// character; 0 when there is none or it names no character XML allows.
size_t CharReferenceAt(std::string_view text, size_t amp, unsigned long* value) {
    size_t p = amp + 2;
    if (p > text.size() || text[amp + 1] != '#') return 0;
    const bool hex = p < text.size() && text[p] == 'x';
    if (hex) ++p;
    const size_t digits = p;
    unsigned long v = 0;
    for (; p < text.size() && text[p] != ';'; ++p) {
        const char c = text[p];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        v = v * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (v > 0x10FFFF) return 0;
    }
    if (p >= text.size() || p == digits || !IsXmlChar(v)) return 0;
    *value = v;
    return p + 1 - amp;
}

// The characters of an HTML entity name; nbsp is a plain space.
bool HtmlEntityText(std::string_view name, std::string& text) {
    if (name.size() > 32) return false;
    if (name == "nbsp") {
        text = " ";
        return true;
    }
    char buf[40];
    std::memcpy(buf, name.data(), name.size());
    buf[name.size()] = '\0';
    const htmlEntityDesc* d = htmlEntityLookup(reinterpret_cast<const xmlChar*>(buf));
    if (!d) return false;
    text.clear();
    AppendUtf8(text, static_cast<char32_t>(d->value));
    return true;
}

// The code point of the UTF-8 sequence at i (the resolved texts are made
// of whole sequences); its length in n.
char32_t DecodeUtf8At(std::string_view s, size_t i, size_t* n) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    size_t len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + len > s.size()) len = s.size() - i;
    char32_t v = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < len; ++k) v = (v << 6) | (b(k) & 0x3F);
    *n = len;
    return v;
}

// Text as it stands in content or an attribute value and reads back as
// itself.
std::string Escaped(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size());
    size_t from = 0;  // text before this offset is in `out`
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '\r' && (utf8 || c < 0x80)) continue;
        AppendEscapedMarkup(out, text.substr(from, i - from), true);
        size_t n = 1;
        // A line break the parser would make of a \n; the entity held the
        // character itself.
        if (c == '\r')
            out += "&#13;";
        else
            out += "&#" + std::to_string(DecodeUtf8At(text, i, &n)) + ";";
        i += n - 1;
        from = i + 1;
    }
    AppendEscapedMarkup(out, text.substr(from), true);
    return out;
}

// One declared general entity.
struct CDeclaration {
    std::string_view literal;  // the value between its quotes
    bool external = false;     // a SYSTEM or PUBLIC one: read as empty
    enum class State { fresh, resolving, text, markup } state = State::fresh;
    std::string text;     // State::text: the characters it stands for
    std::string escaped;  // and what a reference to it becomes
};

class CEntityResolver {
public:
    CEntityResolver(std::string_view text, bool utf8) : m_text(text), m_utf8(utf8) {}

    EEntityPass Run(std::string& out, std::string& error);

private:
    // Reads the DOCTYPE at `at` ("<!DOCTYPE"); returns the offset after it.
    size_t ReadDoctype(size_t at);
    size_t ReadEntityDeclaration(size_t at);
    // Skips a quoted literal at `at`; returns the offset after it.
    size_t SkipQuoted(size_t at) const {
        const size_t close = m_text.find(m_text[at], at + 1);
        return close == std::string_view::npos ? m_text.size() : close + 1;
    }
    size_t SkipBlanks(size_t at) const {
        while (at < m_text.size() && IsDeclarationBlank(m_text[at])) ++at;
        return at;
    }

    // The escaped text a reference to the name becomes; null when the
    // parser must see the reference.
    const std::string* Replacement(std::string_view name);
    // The entity's text, resolved (appended to `out`); false when it holds
    // mark-up or goes too deep.
    bool Resolve(CDeclaration& d, int depth, std::string& out);
    bool AppendContent(std::string_view content, int depth, std::string& out);

    std::string_view m_text;
    bool m_utf8;
    std::unordered_map<std::string_view, CDeclaration> m_declared;
    std::unordered_map<std::string_view, std::string> m_html;  // escaped, "" when none
    // The internal subset refers to a parameter entity, which may declare
    // entities this pass does not see.
    bool m_parameterReference = false;
};

size_t CEntityResolver::ReadEntityDeclaration(size_t at) {
    size_t p = SkipBlanks(at + 8);
    bool parameter = false;
    if (p < m_text.size() && m_text[p] == '%') {
        parameter = true;
        p = SkipBlanks(p + 1);
    }
    const size_t nameStart = p;
    while (p < m_text.size() && IsEntityNameChar(static_cast<unsigned char>(m_text[p]))) ++p;
    const std::string_view name = m_text.substr(nameStart, p - nameStart);
    p = SkipBlanks(p);
    CDeclaration d;
    bool usable = !name.empty() && !parameter;
    if (p < m_text.size() && (m_text[p] == '"' || m_text[p] == '\'')) {
        const size_t end = SkipQuoted(p);
        d.literal = m_text.substr(p + 1, end > p + 1 ? end - p - 2 : 0);
        p = end;
    } else {
        d.external = true;
    }
    // The rest of the declaration: an external entity's identifiers, NDATA.
    while (p < m_text.size() && m_text[p] != '>') {
        if (m_text[p] == '"' || m_text[p] == '\'') {
            p = SkipQuoted(p);
            continue;
        }
        // An unparsed entity (NDATA) is never text; the parser refuses
        // references to it.
        if (m_text.compare(p, 5, "NDATA") == 0) usable = false;
        ++p;
    }
    // The first declaration of a name is the one that counts.
    if (usable) m_declared.emplace(name, d);
    return p < m_text.size() ? p + 1 : p;
}

size_t CEntityResolver::ReadDoctype(size_t at) {
    size_t p = at + 9;
    // Up to the internal subset or the end: the name and external identifiers.
    while (p < m_text.size() && m_text[p] != '[' && m_text[p] != '>') {
        if (m_text[p] == '"' || m_text[p] == '\'')
            p = SkipQuoted(p);
        else
            ++p;
    }
    if (p >= m_text.size() || m_text[p] == '>') return p + 1;
    ++p;
    while (p < m_text.size() && m_text[p] != ']') {
        const std::string_view rest = m_text.substr(p);
        if (rest.compare(0, 4, "<!--") == 0) {
            const size_t end = m_text.find("-->", p + 4);
            p = end == std::string_view::npos ? m_text.size() : end + 3;
        } else if (rest.compare(0, 2, "<?") == 0) {
            const size_t end = m_text.find("?>", p + 2);
            p = end == std::string_view::npos ? m_text.size() : end + 2;
        } else if (rest.compare(0, 8, "<!ENTITY") == 0) {
            p = ReadEntityDeclaration(p);
        } else if (rest.compare(0, 2, "<!") == 0) {
            p += 2;
            while (p < m_text.size() && m_text[p] != '>') {
                if (m_text[p] == '"' || m_text[p] == '\'')
                    p = SkipQuoted(p);
                else
                    ++p;
            }
            if (p < m_text.size()) ++p;
        } else {
            if (m_text[p] == '%') m_parameterReference = true;
            ++p;
        }
    }
    // "]", blanks, ">".
    while (p < m_text.size() && m_text[p] != '>') ++p;
    return p < m_text.size() ? p + 1 : p;
}

bool CEntityResolver::AppendContent(std::string_view content, int depth, std::string& out) {
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '<') return false;  // mark-up: the parser's to read
        if (c != '&') {
            out += c;
        } else if (unsigned long v = 0; const size_t n = CharReferenceAt(content, i, &v)) {
            AppendUtf8(out, static_cast<char32_t>(v));
            i += n - 1;
        } else {
            const std::string_view name = ReferenceNameAt(content, i);
            if (name.empty()) return false;
            char predefined = 0;
            std::string html;
            if (IsPredefined(name, &predefined)) {
                out += predefined;
            } else if (auto it = m_declared.find(name); it != m_declared.end()) {
                if (!Resolve(it->second, depth + 1, out)) return false;
            } else if (HtmlEntityText(name, html)) {
                out += html;
            } else {
                return false;
            }
            i += name.size() + 1;
        }
        if (out.size() > kMaxEntityText) return false;
    }
    return true;
}

bool CEntityResolver::Resolve(CDeclaration& d, int depth, std::string& out) {
    using State = CDeclaration::State;
    if (d.state == State::markup || d.state == State::resolving || depth > kMaxNesting)
        return false;
    if (d.state == State::text) {
        out += d.text;
        return out.size() <= kMaxEntityText;
    }
    d.state = State::resolving;
    // Character references in the value are replaced when it is declared;
    // what results is read as content when the entity is referenced.
    std::string content;
    bool ok = true;
    for (size_t i = 0; ok && i < d.literal.size(); ++i) {
        unsigned long v = 0;
        if (d.literal[i] == '%') {
            ok = false;  // a parameter entity inside: the parser's business
        } else if (d.literal[i] == '&' && d.literal.compare(i, 2, "&#") == 0) {
            const size_t n = CharReferenceAt(d.literal, i, &v);
            ok = n > 0;
            if (ok) {
                AppendUtf8(content, static_cast<char32_t>(v));
                i += n - 1;
            }
        } else {
            content += d.literal[i];
        }
    }
    std::string text;
    ok = ok && AppendContent(content, depth, text);
    d.state = ok ? State::text : State::markup;
    if (!ok) return false;
    d.escaped = Escaped(text, m_utf8);
    out += text;
    d.text = std::move(text);
    return out.size() <= kMaxEntityText;
}

const std::string* CEntityResolver::Replacement(std::string_view name) {
    if (auto it = m_declared.find(name); it != m_declared.end()) {
        CDeclaration& d = it->second;
        if (d.state == CDeclaration::State::fresh) {
            std::string ignored;
            Resolve(d, 0, ignored);
        }
        return d.state == CDeclaration::State::text ? &d.escaped : nullptr;
    }
    auto [it, added] = m_html.try_emplace(name);
    if (added) {
        std::string text;
        if (HtmlEntityText(name, text)) it->second = Escaped(text, m_utf8);
    }
    return it->second.empty() ? nullptr : &it->second;
}

EEntityPass CEntityResolver::Run(std::string& out, std::string& error) {
    const char* const text = m_text.data();
    const size_t size = m_text.size();
    const size_t allowance = std::max(2 * size, kMinEntityExpansionAllowance);
    size_t added = 0, removed = 0;
    size_t unresolved = 0;
    bool changed = false;
    bool inProlog = true;  // before the root element: where a DOCTYPE stands
    size_t copied = 0;     // text before this offset is in `out` already
    // The next c at or after `from`. References often follow each other, so
    // a few bytes are looked at before memchr is called.
    const auto next = [&](char c, size_t from) {
        const size_t near = std::min(size, from + 16);
        for (; from < near; ++from)
            if (text[from] == c) return from;
        if (from >= size) return size;
        const void* p = std::memchr(text + from, c, size - from);
        return p ? static_cast<size_t>(static_cast<const char*>(p) - text) : size;
    };
    // The names last replaced: a hostile text repeats a few names.
    struct CRecent {
        std::string_view name;
        const std::string* replacement = nullptr;
    } recent[4];
    unsigned recentNext = 0;
    size_t nextLt = next('<', 0), nextAmp = next('&', 0);
    size_t i = 0;
    for (;;) {
        if (nextLt < i) nextLt = next('<', i);
        if (nextAmp < i) nextAmp = next('&', i);
        const size_t amp = nextAmp;
        if (nextLt < amp) {
            i = nextLt;
            const std::string_view rest = m_text.substr(i);
            const char* close = nullptr;
            if (rest.compare(0, 9, "<![CDATA[") == 0)
                close = "]]>";
            else if (rest.compare(0, 4, "<!--") == 0)
                close = "-->";
            else if (rest.compare(0, 2, "<?") == 0)
                close = "?>";
            if (close) {
                const size_t end = m_text.find(close, i);
                i = end == std::string_view::npos ? size : end + std::strlen(close);
            } else if (inProlog && rest.compare(0, 9, "<!DOCTYPE") == 0) {
                i = ReadDoctype(i);
            } else {
                if (i + 1 < size && IsEntityNameStart(static_cast<unsigned char>(text[i + 1])))
                    inProlog = false;
                ++i;
            }
            continue;
        }
        if (amp >= size) break;
        i = amp;
        const std::string_view name = ReferenceNameAt(m_text, i);
        if (name.empty() || IsPredefined(name, nullptr)) {
            ++i;
            continue;
        }
        const std::string* replacement = nullptr;
        bool known = false;
        for (const CRecent& r : recent)
            if (r.replacement && SameName(r.name, name)) {
                replacement = r.replacement;
                known = true;
                break;
            }
        if (!known) {
            replacement = Replacement(name);
            if (replacement) recent[recentNext++ % 4] = {name, replacement};
        }
        size_t end = i + name.size() + 2;
        if (!replacement) {
            // Mark-up entities cost the parser a copy of their nodes; names
            // it may know through a parameter entity, what any such does.
            if ((m_declared.count(name) || m_parameterReference) &&
                ++unresolved > kMaxUnresolvedEntityReferences) {
                error = "too many entity references";
                return EEntityPass::refused;
            }
            i = end;
            continue;
        }
        if (!changed) {
            out.clear();
            out.reserve(size);
            changed = true;
        }
        if (i > copied) out.append(text + copied, i - copied);
        // This reference, and those of the recent names that follow it
        // directly, without looking for them again.
        for (;;) {
            if (replacement->size() == 1)
                out.push_back((*replacement)[0]);
            else
                out.append(*replacement);
            added += replacement->size();
            removed += end - i;
            if (added > removed + allowance) {
                error = "entity expansion too large";
                return EEntityPass::refused;
            }
            i = copied = end;
            replacement = nullptr;
            if (i >= size || text[i] != '&') break;
            for (const CRecent& r : recent) {
                const size_t n = r.name.size();
                if (!r.replacement || i + n + 1 >= size || text[i + n + 1] != ';' ||
                    !SameName(r.name, std::string_view(text + i + 1, n)))
                    continue;
                replacement = r.replacement;
                end = i + n + 2;
                break;
            }
            if (!replacement) break;
        }
    }
    if (!changed) return EEntityPass::unchanged;
    out.append(text + copied, size - copied);
    return EEntityPass::resolved;
}

}  // namespace

EEntityPass ResolveEntityReferences(std::string_view text, std::string& out, std::string& error,
                                    bool utf8) {
    // Most feeds hold only the predefined entities and character references
    // (escaped mark-up in their bodies): nothing to resolve, and no need to
    // walk the mark-up for the sections where references do not count.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* amp = begin;
    for (;; ++amp) {
        amp = static_cast<const char*>(std::memchr(amp, '&', end - amp));
        if (!amp) return EEntityPass::unchanged;
        const std::string_view name = ReferenceNameAt(text, amp - begin);
        if (!name.empty() && !IsPredefined(name, nullptr)) break;
    }
    return CEntityResolver(text, utf8).Run(out, error);
}
