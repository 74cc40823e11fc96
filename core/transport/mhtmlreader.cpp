/*
 * Splits the text of a multipart message into its parts and undoes the transfer encoding of each.
 * ReadWebArchive reads the top header block, takes the boundary from its Content-Type and walks
 * from delimiter line to delimiter line; the stretch between two of them goes through the same
 * header reader, and what follows its headers is decoded. The helpers mostly pass views into the
 * caller's text, but a finished part owns its strings, so the list stays usable after that text is
 * gone. WebArchivePageIndex then works on the finished list alone.
 */
#include "core/transport/mhtmlreader.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "core/transport/base64.h"

namespace {

// The length is compared first because a view has no terminating zero: strncasecmp could otherwise
// read past the end of a short text.
bool ArchiveStartsWithNoCase(std::string_view text, std::string_view start) {
    return text.size() >= start.size() && strncasecmp(text.data(), start.data(), start.size()) == 0;
}

// The result is a view into the same characters, so the string passed in must outlive it.
std::string_view ArchiveTrim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

struct CArchiveHeaders {
    std::string contentType, encoding, location;
};

// The header block that starts the text, up to its empty line; the folded
// lines unfolded. Returns where the body starts.
size_t ReadArchiveHeaders(std::string_view text, CArchiveHeaders& out) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Both CRLF and bare LF line ends are accepted; a line holding only the CR becomes empty
        // here and so ends the headers.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A last line without a line break moves the position to the end of the text, so a block
        // with no empty line leaves an empty body.
        at = end < text.size() ? end + 1 : end;
        if (line.empty()) break;
        // A header split as "multipart/related;" and a tabbed "boundary=x" becomes one line with a
        // single space at the join, which is a separator ArchiveBoundaryOf accepts before the
        // parameter.
        if ((line.front() == ' ' || line.front() == '\t') && !lines.empty())
            lines.back() += " " + std::string(ArchiveTrim(line));
        else
            lines.emplace_back(line);
    }
    // Lines without a colon are skipped, and when a header is repeated the last value wins.
    for (const std::string& l : lines) {
        const size_t colon = l.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view name = ArchiveTrim(std::string_view(l).substr(0, colon));
        const std::string value(ArchiveTrim(std::string_view(l).substr(colon + 1)));
        // The size test makes the match exact: strncasecmp looks at name.size() characters only,
        // so "Content" alone would pass as a prefix.
        if (strncasecmp(name.data(), "Content-Type", name.size()) == 0 && name.size() == 12)
            out.contentType = value;
        else if (name.size() == 25 &&
                 strncasecmp(name.data(), "Content-Transfer-Encoding", name.size()) == 0)
            out.encoding = value;
        else if (name.size() == 16 &&
                 strncasecmp(name.data(), "Content-Location", name.size()) == 0)
            out.location = value;
    }
    return at;
}

// The boundary parameter of a Content-Type value; "" when it names none.
std::string ArchiveBoundaryOf(const std::string& contentType) {
    for (size_t at = 0; at < contentType.size(); ++at) {
        if (!ArchiveStartsWithNoCase(std::string_view(contentType).substr(at), "boundary="))
            continue;
        // The name must begin the value or follow ";" or a blank, so that "xboundary=" is not
        // taken for the parameter.
        if (at > 0 && contentType[at - 1] != ';' &&
            !std::isspace(static_cast<unsigned char>(contentType[at - 1])))
            continue;
        std::string_view v = std::string_view(contentType).substr(at + 9);
        // A quoted value may hold ";" and blanks, so it runs to the closing quote. Without one the
        // result is empty, and ReadWebArchive then refuses the text.
        if (!v.empty() && v.front() == '"') {
            const size_t close = v.find('"', 1);
            return close == std::string_view::npos ? std::string()
                                                   : std::string(v.substr(1, close - 1));
        }
        size_t end = 0;
        while (end < v.size() && v[end] != ';' && !std::isspace(static_cast<unsigned char>(v[end])))
            ++end;
        return std::string(v.substr(0, end));
    }
    return std::string();
}

int QuotedHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Copies ordinary bytes and replaces each "=" sequence; input that is malformed never fails the
// decoding.
std::string DecodeArchiveQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
            continue;
        }
        // A soft line break: "=" at a line's end, blanks before it allowed.
        size_t j = i + 1;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j < text.size() && (text[j] == '\r' || text[j] == '\n')) {
            // With CRLF, j moves on to the LF, so the loop's own increment continues with the
            // first character of the next line.
            if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
            i = j;
            continue;
        }
        // A "=" with nothing but blanks up to the end of the body is dropped along with them.
        if (j == text.size()) break;
        const int hi = i + 1 < text.size() ? QuotedHexDigit(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? QuotedHexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            out += '=';  // not an escape: kept as written
            continue;
        }
        // "=3D" gives 3 * 16 + 13 = 61, the "=" character itself.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string DecodeArchiveBody(std::string_view body, const std::string& encoding) {
    const std::string_view e = ArchiveTrim(encoding);
    if (e.size() == 6 && strncasecmp(e.data(), "base64", 6) == 0) {
        std::vector<BYTE> bytes;
        CBase64 b64;
        // Undecodable base64 gives an empty body; the part still enters the list with its location
        // and type.
        if (!b64.Decode(body, bytes)) return std::string();
        return std::string(bytes.begin(), bytes.end());
    }
    if (e.size() == 16 && strncasecmp(e.data(), "quoted-printable", 16) == 0)
        return DecodeArchiveQuotedPrintable(body);
    // Any other encoding name, or none, leaves the bytes as they are.
    return std::string(body);
}

// Where the next delimiter line "--boundary" starts at or after at (at a
// line's start), and where the line break before it starts; npos when none.
size_t FindArchiveDelimiter(std::string_view text, const std::string& delimiter, size_t at,
                            size_t* breakAt) {
    for (size_t p = text.find(delimiter, at); p != std::string_view::npos;
         p = text.find(delimiter, p + 1)) {
        // The delimiter counts only at a line's start; the same characters in the middle of a line
        // belong to the body.
        if (p == 0 || text[p - 1] == '\n') {
            size_t b = p;
            if (b > 0 && text[b - 1] == '\n') --b;
            if (b > 0 && text[b - 1] == '\r') --b;
            // The line break before a delimiter belongs to the delimiter, not to the body. When
            // the delimiter stands right at the search start, that break lies before it (at 10, b
            // 8), and the maximum keeps the part's length at 0 instead of letting it wrap around.
            if (breakAt) *breakAt = std::max(b, at);
            return p;
        }
    }
    return std::string_view::npos;
}

}  // namespace

BOOL ReadWebArchive(std::string_view text, std::vector<CWebArchivePart>& parts) {
    parts.clear();
    CArchiveHeaders top;
    const size_t bodyAt = ReadArchiveHeaders(text, top);
    if (!ArchiveStartsWithNoCase(ArchiveTrim(top.contentType), "multipart/")) return FALSE;
    const std::string boundary = ArchiveBoundaryOf(top.contentType);
    if (boundary.empty()) return FALSE;
    const std::string delimiter = "--" + boundary;
    // Text between the top headers and the first delimiter is passed over.
    size_t at = FindArchiveDelimiter(text, delimiter, bodyAt, nullptr);
    while (at != std::string_view::npos) {
        at += delimiter.size();
        if (text.substr(at, 2) == "--") break;  // the closing delimiter
        const size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string_view::npos) break;
        const size_t partAt = lineEnd + 1;
        size_t partEnd = text.size();
        // When no further delimiter follows, as in a truncated archive, the last part takes the
        // rest of the text and the loop ends after it.
        const size_t next = FindArchiveDelimiter(text, delimiter, partAt, &partEnd);
        if (next == std::string_view::npos) partEnd = text.size();
        const std::string_view part = text.substr(partAt, partEnd - partAt);
        CArchiveHeaders h;
        const size_t partBody = ReadArchiveHeaders(part, h);
        parts.push_back(
            {h.location, h.contentType,
             DecodeArchiveBody(part.substr(std::min(partBody, part.size())), h.encoding)});
        at = next;
    }
    return parts.empty() ? FALSE : TRUE;
}

int WebArchivePageIndex(const std::vector<CWebArchivePart>& parts) {
    // Matching the start only also accepts a type with parameters, such as "text/html;
    // charset=utf-8".
    for (size_t i = 0; i < parts.size(); ++i)
        if (ArchiveStartsWithNoCase(ArchiveTrim(parts[i].contentType), "text/html"))
            return static_cast<int>(i);
    return parts.empty() ? -1 : 0;
}
