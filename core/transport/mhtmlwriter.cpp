#include "core/transport/mhtmlwriter.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <random>
#include <set>
#include <string_view>

#include "core/files/filehelpers.h"
#include "core/text/texthelpers.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "core/transport/mhtmlscan.h"
#include "platform/codepage.h"
#include "platform/debugchecks.h"

namespace {

using CMhtmlClock = std::chrono::steady_clock;

// A file name holds at most this many bytes; ".mht" and "(nnnn)" come on top
// of the title.
constexpr size_t kMhtmlMaxFileNameBytes = 255;
constexpr size_t kMhtmlNameReserve = 4 + 6;
// Header lines stay well below the 998 characters mail allows.
constexpr size_t kMhtmlMaxLocationBytes = 900;

std::string MhtmlLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool MhtmlStartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && MhtmlLower(s.substr(0, prefix.size())) == prefix;
}

struct CMhtmlPart {
    std::string location;
    std::string contentType;
    std::string body;
};

struct CMhtmlPending {
    std::string location;
    EMhtmlKind kind;
    int depth;
};

// The media type of a Content-Type value, in lower case.
std::string MhtmlMediaType(const std::string& contentType) {
    return MhtmlLower(Trim(contentType.substr(0, contentType.find(';'))));
}

bool MhtmlHasCharset(const std::string& contentType) {
    return MhtmlLower(contentType).find("charset") != std::string::npos;
}

bool MhtmlIsTextType(const std::string& media) {
    return media.rfind("text/", 0) == 0 || media == "application/javascript" ||
           media == "application/xml" || media == "application/xhtml+xml" ||
           media == "image/svg+xml" || (media.size() > 4 && media.ends_with("+xml"));
}

// The served type, or one that fits what the reference asked for. Only
// printable ASCII goes into the header.
std::string MhtmlPartContentType(const std::string& served, EMhtmlKind kind) {
    std::string type;
    for (char c : served)
        if (c >= 0x20 && c < 0x7F) type += c;
    type = Trim(type);
    if (type.find('/') == std::string::npos) {
        switch (kind) {
            case EMhtmlKind::kPage:
            case EMhtmlKind::kFrame:
                type = "text/html";
                break;
            case EMhtmlKind::kStyle:
                type = "text/css";
                break;
            case EMhtmlKind::kImage:
                type = "application/octet-stream";
                break;
        }
    }
    return type;
}

bool MhtmlIsSafeCharsetName(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ||
               c == ':';
    });
}

class CMhtmlArchiveBuilder {
public:
    CMhtmlArchiveBuilder(const CHttpNetwork& network, const CMhtmlLimits& limits)
        : m_network(network),
          m_limits(limits),
          m_deadline(CMhtmlClock::now() + std::chrono::seconds(limits.maxSeconds)) {}

    BOOL Run(const std::string& url) {
        CHttpBytesReply reply;
        if (!HttpGetBytes(m_network, MhtmlNormalizeAddress(url), reply, PartCap())) return FALSE;
        if (reply.status >= 400 || !IsWebArchiveAddress(reply.finalUrl)) return FALSE;
        // Relative addresses of the page resolve against where it came from.
        CMhtmlPart page{MhtmlNormalizeAddress(reply.finalUrl),
                        MhtmlPartContentType(reply.contentType, EMhtmlKind::kPage),
                        std::move(reply.body)};
        m_seen.insert(page.location);
        m_seen.insert(MhtmlNormalizeAddress(url));
        m_total += page.body.size();
        m_parts.push_back(std::move(page));
        Examine(0, EMhtmlKind::kPage, 0);
        while (!m_queue.empty()) {
            CMhtmlPending next = std::move(m_queue.front());
            m_queue.pop_front();
            Fetch(next);
        }
        return TRUE;
    }

    std::string Compose(const std::string& subject) const;
    const std::vector<std::string>& Missing() const { return m_missing; }
    size_t PartCount() const { return m_parts.size(); }

private:
    size_t PartCap() const {
        const size_t left = m_limits.maxTotalBytes > m_total ? m_limits.maxTotalBytes - m_total : 0;
        return std::max<size_t>(1, std::min(m_limits.maxPartBytes, left));
    }

    void Note(const std::string& location, const std::string& reason) {
        m_missing.push_back(location.substr(0, kMhtmlMaxLocationBytes) + " (" + reason + ")");
    }

    // Queues a reference of a part whose depth is given (a frame is one deeper).
    void Refer(const CMhtmlReference& reference, int depth) {
        const std::string location = ResolveMhtmlReference(reference);
        const EMhtmlKind kind = reference.kind;
        if (kind == EMhtmlKind::kFrame) ++depth;
        // data:, javascript:, file: and every other scheme stay out.
        if (!IsWebArchiveAddress(location)) return;
        if (!m_seen.insert(location).second) return;
        if (location.size() > kMhtmlMaxLocationBytes) {
            Note(location, "address too long");
            return;
        }
        if (kind == EMhtmlKind::kFrame && depth > m_limits.maxFrameDepth) {
            Note(location, "frame too deep");
            return;
        }
        m_queue.push_back({location, kind, depth});
    }

    void Fetch(const CMhtmlPending& next) {
        if (m_parts.size() - 1 >= m_limits.maxParts) return Note(next.location, "too many parts");
        if (m_total >= m_limits.maxTotalBytes) return Note(next.location, "archive too large");
        if (CMhtmlClock::now() >= m_deadline) return Note(next.location, "out of time");
        CHttpBytesReply reply;
        if (!HttpGetBytes(m_network, next.location, reply, PartCap()))
            return Note(next.location, reply.tooLarge ? "too large" : "not fetched");
        if (reply.status >= 400) return Note(next.location, "HTTP " + std::to_string(reply.status));
        if (m_total + reply.body.size() > m_limits.maxTotalBytes)
            return Note(next.location, "archive too large");
        m_total += reply.body.size();
        m_parts.push_back({next.location, MhtmlPartContentType(reply.contentType, next.kind),
                           std::move(reply.body)});
        Examine(m_parts.size() - 1, next.kind, next.depth);
    }

    // Looks into a page, frame or style sheet for what it uses, and gives a
    // page without a declared charset the one its mark-up names.
    void Examine(size_t index, EMhtmlKind kind, int depth) {
        const std::string media = MhtmlMediaType(m_parts[index].contentType);
        if (media == "text/css") {
            if (!MhtmlHasCharset(m_parts[index].contentType)) {
                const std::string cs = MhtmlCssCharset(m_parts[index].body);
                if (MhtmlIsSafeCharsetName(cs))
                    m_parts[index].contentType += "; charset=\"" + cs + "\"";
            }
            std::vector<CMhtmlReference> references;
            ScanMhtmlStyleSheet(m_parts[index].body, m_parts[index].location, references);
            for (const CMhtmlReference& reference : references) Refer(reference, depth);
            return;
        }
        if ((kind == EMhtmlKind::kPage || kind == EMhtmlKind::kFrame) &&
            (media == "text/html" || media == "application/xhtml+xml"))
            ScanHtml(index, depth);
    }

    void ScanHtml(size_t index, int depth) {
        CMhtmlPart& part = m_parts[index];
        const CMhtmlPageScan scan = ScanMhtmlPage(part.body, part.location);
        if (!MhtmlHasCharset(part.contentType) && MhtmlIsSafeCharsetName(scan.charset))
            part.contentType += "; charset=\"" + scan.charset + "\"";
        for (const CMhtmlReference& reference : scan.references) Refer(reference, depth);
    }

    const CHttpNetwork& m_network;
    CMhtmlLimits m_limits;
    CMhtmlClock::time_point m_deadline;
    std::vector<CMhtmlPart> m_parts;
    std::deque<CMhtmlPending> m_queue;
    std::set<std::string> m_seen;
    std::vector<std::string> m_missing;
    size_t m_total = 0;
};

// Quoted-printable (RFC 2045) that gives back the exact bytes. In a text part
// a CR LF is a line break and is written as one; a lone CR or LF, and every
// line end of a part of another type, is encoded (=0D, =0A) and followed by
// a soft break, so that no decoder turns LF into CR LF. Decoders delete the
// blanks that end a line, so a blank before a line break or at the end of
// the part is encoded too.
std::string MhtmlEncodeQuotedPrintable(const std::string& bytes, bool text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t lineLength = 0;
    auto put = [&](std::string_view piece) {
        // 76 characters per line, the soft break's "=" included.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += piece.size();
    };
    auto lineBreakAt = [&](size_t i) {
        return text && i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n';
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (lineBreakAt(i)) {
            out += "\r\n";
            lineLength = 0;
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool last = i + 1 == bytes.size();
        const bool endsLine = last || lineBreakAt(i + 1);
        const bool plain =
            (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !endsLine);
        if (plain) {
            const char ch = static_cast<char>(c);
            put(std::string_view(&ch, 1));
        } else {
            const char esc[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            put(std::string_view(esc, 3));
            if (c == '\n' && !last) {
                out += "=\r\n";
                lineLength = 0;
            }
        }
    }
    // No line end after the last line: the one before the boundary is the
    // boundary's own, and a hard break here would decode as a line end.
    return out;
}

bool MhtmlQuotedPrintableFits(const std::string& bytes) {
    size_t escaped = 0;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 126 || (c < 32 && c != '\t' && c != '\r' && c != '\n')) ++escaped;
    }
    // Mostly non-ASCII text (Chinese pages) is a third shorter in Base64.
    return escaped * 4 <= bytes.size();
}

// The subject as RFC 2047 words when it is not plain ASCII; each word holds
// whole UTF-8 characters.
std::string MhtmlEncodeSubject(const std::string& subject) {
    std::string clean;
    for (char c : subject)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
    const bool ascii = std::all_of(clean.begin(), clean.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && clean.size() <= 900 && clean.find("=?") == std::string::npos) return clean;
    if (!IsValidUtf8(clean)) clean = ToValidUtf8(clean);
    std::string out;
    size_t i = 0;
    CBase64 b64;
    while (i < clean.size()) {
        size_t end = std::min(clean.size(), i + 45);
        while (end < clean.size() && (static_cast<unsigned char>(clean[end]) & 0xC0) == 0x80) --end;
        std::vector<BYTE> encoded;
        b64.EncodeToBytes(std::vector<BYTE>(clean.begin() + i, clean.begin() + end), encoded);
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + std::string(encoded.begin(), encoded.end()) + "?=";
        i = end;
    }
    return out;
}

std::string MhtmlMailDate() {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

std::string MhtmlMakeBoundary() {
    // "=_" cannot occur in quoted-printable or Base64 text, so no part can
    // hold the boundary. The time and a random number keep two archives
    // made at once from sharing one, without a count kept between calls.
    const auto ticks = static_cast<unsigned long long>(
        std::chrono::system_clock::now().time_since_epoch().count());
    unsigned salt = 0;
    try {
        salt = std::random_device{}();
    } catch (...) {
        // No random source: the time alone.
    }
    char buf[80];
    std::snprintf(buf, sizeof buf, "----=_NextPart_%016llX_%08X", ticks, salt);
    return buf;
}

std::string CMhtmlArchiveBuilder::Compose(const std::string& subject) const {
    const std::string boundary = MhtmlMakeBoundary();
    std::string out;
    out += "From: Varnelle\r\n";
    out += "Subject: " + MhtmlEncodeSubject(subject) + "\r\n";
    out += "Date: " + MhtmlMailDate() + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n\tboundary=\"" + boundary +
           "\"\r\n";
    for (const std::string& m : m_missing) out += "X-Missing-Part: " + m + "\r\n";
    out += "\r\nThis is a multi-part message in MIME format.\r\n";
    CBase64 b64;
    for (const CMhtmlPart& part : m_parts) {
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: " + part.contentType + "\r\n";
        const bool qp = MhtmlIsTextType(MhtmlMediaType(part.contentType)) &&
                        MhtmlQuotedPrintableFits(part.body);
        out += std::string("Content-Transfer-Encoding: ") + (qp ? "quoted-printable" : "base64") +
               "\r\n";
        out += "Content-Location: " + part.location + "\r\n\r\n";
        if (qp) {
            const bool textType = MhtmlMediaType(part.contentType).rfind("text/", 0) == 0;
            out += MhtmlEncodeQuotedPrintable(part.body, textType);
        } else {
            std::string text;
            b64.Encode(std::string_view(part.body), text);
            out += text;
            if (!text.empty()) out += "\r\n";
        }
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

}  // namespace

BOOL IsWebArchiveAddress(const std::string& url) {
    return MhtmlStartsWithNoCase(url, "http://") || MhtmlStartsWithNoCase(url, "https://") ? TRUE
                                                                                           : FALSE;
}

BOOL IsWebArchiveFile(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return FALSE;
    const std::string ext = path.substr(dot);
    const bool mht = ext.size() == 4 && MhtmlStartsWithNoCase(ext, ".mht");
    const bool mhtml = ext.size() == 6 && MhtmlStartsWithNoCase(ext, ".mhtml");
    return mht || mhtml ? TRUE : FALSE;
}

BOOL BuildWebArchive(const CHttpNetwork& network, const std::string& url,
                     const std::string& subject, std::string* archive, CMhtmlReport* report,
                     const CMhtmlLimits& limits) {
    if (archive) archive->clear();
    if (report) *report = CMhtmlReport();
    const std::string address = Trim(url);
    if (!IsWebArchiveAddress(address)) return FALSE;
    xmlInitParser();
    try {
        CMhtmlArchiveBuilder builder(network, limits);
        if (!builder.Run(address)) return FALSE;
        std::string text = builder.Compose(subject);
        if (report) {
            report->parts = builder.PartCount();
            report->missing = builder.Missing();
        }
        if (archive) *archive = std::move(text);
        return TRUE;
    } catch (...) {
        // Out of memory on a huge page: no archive rather than a crash.
        ReportDroppedException("the web archive of a page");
        if (archive) archive->clear();
        return FALSE;
    }
}

BOOL SaveWebArchive(const CHttpNetwork& network, const std::string& url, const std::string& subject,
                    const std::string& path, CMhtmlReport* report, const CMhtmlLimits& limits) {
    std::string archive;
    if (!BuildWebArchive(network, url, subject, &archive, report, limits)) return FALSE;
    return WriteStringToFile(path, archive);
}

std::string MakeWebArchivePath(const std::string& folder, const std::string& title) {
    std::string name = Trim(title);
    CleanFileName(name);
    if (name.empty()) return {};
    const size_t limit = kMhtmlMaxFileNameBytes - kMhtmlNameReserve;
    if (name.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
        CleanFileName(name);
    }
    return MakeUniqueFileName(folder, name + ".mht");
}
