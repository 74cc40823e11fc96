/*
 * Keeps the reading view's decisions free of any window: they work on addresses, titles, byte
 * strings and the pages the view has made. CProgramPages is the only holder of state. Add and
 * AddArchive store a page under a fresh address, OnCommitted records what the main frame shows,
 * and Current, ClassifyPage and OpenableFiles derive the page's rights from that record. The
 * page's token is both part of its address and the script nonce, so StampScriptNonce and
 * ProgramPagePolicy must be given the same value. Serving goes through Find, then
 * ResolveProgramAsset or FindArchivePart for what lies under the page's address.
 */
#include "mainwnd/reading/readingviewmodel.h"

#include <libxml/xmlreader.h>
#include <strings.h>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/files/filehelpers.h"
#include "core/text/texthelpers.h"
#include "core/transport/base64.h"
#include "core/transport/mhtmlscan.h"

namespace {

// Works byte by byte, so the result has the same length as the input; WithArchiveBase depends on
// this when it uses offsets found in the lowered copy on the original text. The unsigned char cast
// is needed because tolower is undefined for negative values, which UTF-8 bytes can be.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool StartsWithNoCase(const std::string& s, std::string_view prefix) {
    // The length test comes first so that strncasecmp never reads past the end of a shorter
    // string.
    return s.size() >= prefix.size() && strncasecmp(s.data(), prefix.data(), prefix.size()) == 0;
}

std::string ProgramPagePrefix() {
    return std::string(kProgramPageScheme) + "://";
}

}  // namespace

int ComputeViewProgress(long long progress, long long maximum) {
    if (maximum <= 0 || progress < 0 || maximum / 100 <= 0) return -10;
    // The divisor is cut to an integer first, so the figure can run ahead: for 50 of 250 the
    // divisor is 2 and the result 25, and 250 of 250 gives 125, which the cap brings down to 100.
    return static_cast<int>(std::min<long long>(progress / (maximum / 100), 100));
}

std::string FixViewTitle(const std::string& title) {
    if (title.find("about:blank") != std::string::npos ||
        Lower(title).find(ProgramPagePrefix()) != std::string::npos)
        return "空白页";
    return title;
}

bool MayBeFeedPage(const std::string& url, const std::string& mimeType) {
    if (url == "about:blank" || StartsWithNoCase(url, ProgramPagePrefix())) return false;
    const std::string mime = Upper(mimeType);
    // An empty type passes because nothing is known yet; the root element decides later. The test
    // is broad on purpose of matching substrings: "application/xhtml+xml" passes here too, and
    // IsFeedPage then turns it down for its "html" root.
    return mime.empty() || mime.find("XML") != std::string::npos ||
           mime.find("OPML") != std::string::npos;
}

bool IsFeedPage(const std::string& url, const std::string& mimeType, const std::string& rootTag) {
    if (!MayBeFeedPage(url, mimeType)) return false;
    const std::string tag = Lower(rootTag);
    // Substring matching lets prefixed roots through, such as "rdf:RDF" or "atom:feed".
    for (const char* name : {"rss", "rdf", "feed", "opml"})
        if (tag.find(name) != std::string::npos) return true;
    return false;
}

int NextFeedImage(int index) {
    return index + 1 > 10 ? 0 : index + 1;
}

bool IsServerPage(const std::string& url, const std::string& server) {
    if (server.empty()) return false;
    if (!StartsWithNoCase(url, server)) return false;
    if (url.size() == server.size() || server.back() == '/') return true;
    return url[server.size()] == '/';
}

std::string ReadXmlRootTag(std::string_view bytes) {
    if (bytes.empty()) return {};
    xmlTextReaderPtr reader =
        xmlReaderForMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!reader) return {};
    std::string tag;
    // The reader passes over the declaration, comments and document type until the first element,
    // and the rest of the text is not parsed. A parse error before that ends the loop with the tag
    // still empty.
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) {
            if (const xmlChar* name = xmlTextReaderConstName(reader))
                tag = reinterpret_cast<const char*>(name);
            break;
        }
    }
    xmlFreeTextReader(reader);
    return tag;
}

std::string UriScheme(const std::string& uri) {
    const size_t colon = uri.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(uri[i]);
        // The first character must be a letter, so "1a:b" has no scheme. A "/", "?" or "#" before
        // the colon also fails here, which keeps relative addresses with a later colon from
        // yielding one.
        if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.') || (i == 0 && !std::isalpha(c)))
            return {};
    }
    return Lower(uri.substr(0, colon));
}

std::string UriOrigin(const std::string& uri) {
    const std::string scheme = UriScheme(uri);
    if (scheme.empty() || uri.compare(scheme.size(), 3, "://") != 0) return {};
    const size_t start = scheme.size() + 3;
    size_t end = uri.find_first_of("/?#", start);
    if (end == std::string::npos) end = uri.size();
    std::string host = uri.substr(start, end - start);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (host.empty()) return {};
    return scheme + "://" + Lower(host);
}

std::string MakePageToken() {
    unsigned char bytes[16] = {};
    size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        // getrandom may deliver fewer bytes than asked for or be interrupted by a signal; the loop
        // then asks again for the remainder, so no zero bytes from the initialiser are left
        // standing in for random ones.
        if (n > 0) got += static_cast<size_t>(n);
    }
    std::string token;
    char hex[3];
    for (unsigned char b : bytes) {
        // Two digits with a leading zero keep the token at a fixed 32 characters; the third byte
        // of the buffer is for the terminator.
        std::snprintf(hex, sizeof hex, "%02x", b);
        token += hex;
    }
    return token;
}

std::string StampScriptNonce(std::string_view html, const std::string& nonce) {
    std::string out;
    out.reserve(html.size() + 64);
    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        if (lt == std::string_view::npos) break;
        out.append(html.substr(i, lt - i + 1));
        i = lt + 1;
        // The character after the name must end it, so "<scripted>" is left alone, and "</script>"
        // does not match because "/" follows the "<". "<SCRIPT src=x>" becomes "<SCRIPT nonce="N"
        // src=x>", with the name's case and the other attributes untouched.
        if (html.size() - i >= 6 && strncasecmp(html.data() + i, "script", 6) == 0 &&
            (html.size() - i == 6 || html[i + 6] == '>' ||
             std::isspace(static_cast<unsigned char>(html[i + 6])) || html[i + 6] == '/')) {
            out.append(html.substr(i, 6));
            out += " nonce=\"" + nonce + "\"";
            i += 6;
        }
    }
    // Copies whatever follows the last "<" handled, or the whole text when there is none.
    out.append(html.substr(i));
    return out;
}

// Scripts have no 'unsafe-inline', so one without the matching nonce does not run. form-action and
// base-uri must be spelled out because they do not fall back to default-src.
std::string ProgramPagePolicy(const std::string& nonce) {
    const std::string self = std::string(kProgramPageScheme) + ":";
    return "default-src 'none'; script-src 'nonce-" + nonce + "'; style-src 'unsafe-inline' " +
           self + "; img-src " + self + " data: http: https:; media-src " + self + "; font-src " +
           self + " data:; connect-src " + kExternalScheme +
           ":; frame-src 'none'; child-src 'none'; object-src 'none'; "
           "form-action 'none'; base-uri 'none'";
}

// The program page scheme appears in no directive, so a message page cannot load "data/" or
// "file/" resources. Adding a nonce to script-src would make browsers ignore 'unsafe-inline' and
// stop the page's inline scripts.
std::string MessagePagePolicy() {
    return std::string(
               "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
               "img-src data: http: https:; connect-src ") +
           kExternalScheme +
           ":; frame-src 'none'; child-src 'none'; object-src 'none'; form-action 'none'; "
           "base-uri 'none'";
}

// There is no base-uri directive here, unlike in the other two policies: WithArchiveBase puts a
// base element into the page, and 'none' would disable it.
std::string ArchivePagePolicy() {
    const std::string own = std::string(kProgramPageScheme) + ": ";
    return "default-src 'none'; script-src 'none'; style-src 'unsafe-inline' " + own +
           "http: https:; img-src data: " + own + "http: https:; font-src data: " + own +
           "http: https:; frame-src 'none'; child-src 'none'; object-src 'none'; "
           "form-action 'none'";
}

CProgramPages::CProgramPages(int viewNumber)
    : m_prefix(ProgramPagePrefix() + "view-" + std::to_string(viewNumber) + "/") {}

// The returned reference points into m_pages, so it holds only until the next Add or AddArchive,
// which may erase an entry or move the storage.
const CProgramPages::Page& CProgramPages::Add(std::string html, std::vector<std::string> openable,
                                              std::string token, bool message,
                                              std::string caption) {
    Page page;
    page.message = message;
    page.caption = std::move(caption);
    page.token = std::move(token);
    // The closing slash matters: Find matches by prefix, and the slash stops one page's address
    // from being the beginning of another's.
    page.uri = m_prefix + page.token + "/";
    page.html = std::move(html);
    page.openable = std::move(openable);
    if (m_pages.size() >= kKept) {
        // The page on show stays servable (its assets may still load).
        auto drop = std::find_if(m_pages.begin(), m_pages.end(),
                                 [&](const Page& p) { return p.uri != m_committed; });
        m_pages.erase(drop);
    }
    m_pages.push_back(std::move(page));
    return m_pages.back();
}

namespace {

// The page's own text with a base element first in its head, so that what
// it names relative to where it was saved from resolves to its parts.
std::string WithArchiveBase(const std::string& html, const std::string& base) {
    const std::string element = "<base href=\"" + base + "\">";
    // Only the first 64 KB are searched, which spares lowering a large page in full.
    const std::string lower = Lower(html.substr(0, std::min<size_t>(html.size(), 65536)));
    for (size_t at = lower.find("<head"); at != std::string::npos;
         at = lower.find("<head", at + 1)) {
        // Tells "<head>" from "<header>", whose next character is "e". If no head tag is found, or
        // its ">" lies beyond the searched part, the base element goes in front of the whole text.
        const char after = at + 5 < lower.size() ? lower[at + 5] : '\0';
        if (after != '>' && !std::isspace(static_cast<unsigned char>(after))) continue;
        const size_t close = lower.find('>', at);
        if (close == std::string::npos) break;
        return html.substr(0, close + 1) + element + html.substr(close + 1);
    }
    return element + html;
}

}  // namespace

const CProgramPages::Page* CProgramPages::AddArchive(std::string_view archive,
                                                     std::string caption) {
    std::vector<CWebArchivePart> parts;
    const int main = ReadWebArchive(archive, parts) ? WebArchivePageIndex(parts) : -1;
    if (main < 0) return nullptr;
    // Added with empty text first, because the base element needs the page's address and that
    // exists only once Add has built it from the token. The fields are then filled in place
    // through m_pages.back().
    Add(std::string(), {}, MakePageToken(), false, std::move(caption));
    Page& page = m_pages.back();
    page.archive = true;
    page.type = parts[main].contentType.empty() ? "text/html" : parts[main].contentType;
    page.html =
        parts[main].location.empty()
            ? parts[main].body
            : WithArchiveBase(parts[main].body, ArchivePartAddress(page.uri, parts[main].location));
    // Moved last, since the type and the text above are still read from parts.
    page.parts = std::move(parts);
    return &page;
}

std::string ArchivePartAddress(const std::string& pageUri, const std::string& location) {
    const std::string address = MhtmlNormalizeAddress(location);
    const size_t colon = address.find("://");
    // A location without "://" cannot be mapped to a path, so the page's own address is returned.
    if (colon == std::string::npos || colon == 0) return pageUri;
    return pageUri + Lower(address.substr(0, colon)) + "/" + address.substr(colon + 3);
}

const CWebArchivePart* FindArchivePart(const CProgramPages::Page& page, const std::string& uri) {
    if (!page.archive || uri.compare(0, page.uri.size(), page.uri) != 0) return nullptr;
    const std::string rest = uri.substr(page.uri.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos || slash == 0) return nullptr;
    const std::string address =
        MhtmlNormalizeAddress(rest.substr(0, slash) + "://" + rest.substr(slash + 1));
    for (const CWebArchivePart& part : page.parts)
        if (!part.location.empty() && MhtmlNormalizeAddress(part.location) == address) return &part;
    return nullptr;
}

const CProgramPages::Page* CProgramPages::Find(const std::string& uri) const {
    for (const Page& p : m_pages)
        if (uri.compare(0, p.uri.size(), p.uri) == 0) return &p;
    return nullptr;
}

void CProgramPages::OnCommitted(const std::string& uri) {
    m_committed = uri;
}

const CProgramPages::Page* CProgramPages::Current() const {
    for (const Page& p : m_pages)
        if (p.uri == m_committed) return &p;
    return nullptr;
}

std::vector<std::string> CProgramPages::OpenableFiles() const {
    const Page* page = Current();
    return page && !page->message && !page->archive ? page->openable : std::vector<std::string>{};
}

ENavigation DecideNavigation(const std::string& uri, bool mainFrame, const CProgramPages& pages) {
    const std::string scheme = UriScheme(uri);
    if (scheme == "http" || scheme == "https") return ENavigation::Allow;
    if (scheme == "about") return ENavigation::Allow;
    if (scheme == kProgramPageScheme) {
        const CProgramPages::Page* page = pages.Find(uri);
        // Find also accepts addresses below a page, so the equality test is what keeps a frame
        // from navigating to a "data/" or "file/" resource as if it were a page.
        return mainFrame && page && page->uri == uri ? ENavigation::Allow : ENavigation::Refuse;
    }
    return ENavigation::Refuse;
}

bool MayOpenInNewWindow(const std::string& uri) {
    const std::string scheme = UriScheme(uri);
    return (scheme == "http" || scheme == "https") && !UriOrigin(uri).empty();
}

EPageKind ClassifyPage(const CProgramPages& pages, const std::string& server) {
    // The view's own pages are settled before the server address is looked at. A held archive is
    // neither of the two and ends up as Other, because its scheme is not a web one.
    if (pages.IsMessagePage()) return EPageKind::Message;
    if (pages.IsProgramPage()) return EPageKind::Program;
    const std::string& uri = pages.CommittedUri();
    const std::string scheme = UriScheme(uri);
    if ((scheme == "http" || scheme == "https") && IsServerPage(uri, server))
        return EPageKind::Server;
    return EPageKind::Other;
}

BOOL SaveBase64ToFile(std::string_view text, const std::string& path) {
    CBase64 base64;
    std::vector<BYTE> bytes;
    // Drops anything decoded before the error, so invalid text leaves an empty file rather than a
    // partial one. The result reports the write alone.
    if (!base64.Decode(text, bytes)) bytes.clear();
    return WriteBytesToFile(path, bytes.data(), bytes.size());
}

BOOL ResolveProgramAsset(const CProgramPages::Page& page, const std::string& rest,
                         const std::string& dataFolder, std::string& path, std::string& mimeType) {
    static const struct {
        const char* ext;
        const char* mime;
    } kAssets[] = {
        {".css", "text/css"},        {".gif", "image/gif"},   {".png", "image/png"},
        {".jpg", "image/jpeg"},      {".jpeg", "image/jpeg"}, {".bmp", "image/bmp"},
        {".ico", "image/x-icon"},    {".wav", "audio/wav"},   {".mp3", "audio/mpeg"},
        {".avi", "video/x-msvideo"},
    };
    auto mimeOf = [&](const std::string& name) -> const char* {
        const std::string lower = Lower(name);
        for (const auto& a : kAssets) {
            const size_t n = std::char_traits<char>::length(a.ext);
            if (lower.size() > n && lower.compare(lower.size() - n, n, a.ext) == 0) return a.mime;
        }
        return nullptr;
    };
    if (rest.rfind("data/", 0) == 0) {
        const std::string name = rest.substr(5);
        // The name must be a plain file name: separators, a leading dot and "%" are turned away,
        // so it cannot climb out of the data folder. dataFolder is joined as it is and must end
        // with its separator.
        if (name.empty() || name[0] == '.' || name.find_first_of("/\\?#%") != std::string::npos)
            return FALSE;
        const char* mime = mimeOf(name);
        if (!mime) return FALSE;
        path = dataFolder + name;
        mimeType = mime;
        return TRUE;
    }
    if (rest.rfind("file/", 0) == 0) {
        const std::string index = rest.substr(5);
        // At most four digits, so stoul can neither throw nor overflow; the bound against the
        // page's list follows.
        if (index.empty() || index.size() > 4 ||
            !std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return FALSE;
        const size_t k = std::stoul(index);
        if (k >= page.openable.size()) return FALSE;
        path = page.openable[k];
        const char* mime = mimeOf(path);
        // Unlike a data asset, an openable file of unknown kind is still served, since the page's
        // list already names it.
        mimeType = mime ? mime : "application/octet-stream";
        return TRUE;
    }
    return FALSE;
}

std::string FailedLoadNotice(const std::string& uri, bool offline) {
    return offline ? "脱机工作中，没有打开日记的网页 " + uri + "，这里是日记的内容。"
                   : "日记的网页 " + uri + " 打不开，这里是日记的内容。";
}

// The notice passes through JavaScriptStringLiteral and is set with textContent, so markup inside
// an address shows as text. The element's id lets a second call find the first line and reuse it.
std::string NoticeScript(const std::string& notice) {
    return "(function () {"
           " var text = " +
           JavaScriptStringLiteral(notice) +
           ";"
           " var d = document.getElementById('qv-notice');"
           " if (!d) { d = document.createElement('div'); d.id = 'qv-notice';"
           "  d.setAttribute('style', 'margin:0;padding:3px 14px;background:#FFF4C4;"
           "border-bottom:1px solid #E0C060;color:#7A4A00;font-size:12px;white-space:nowrap;"
           "overflow:hidden;text-overflow:ellipsis');"
           "  var body = document.body || document.documentElement;"
           "  body.insertBefore(d, body.firstChild); }"
           " d.textContent = text; d.title = text;"
           " var bar = document.getElementById('qv-progress');"
           " if (bar) bar.style.display = 'none';"
           "})()";
}

std::string FailedLoadPage(const std::string& uri) {
    // The address goes into markup here, hence the escaping, which FailedLoadNotice leaves to
    // NoticeScript.
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>无法打开网页</title></head>"
           "<body style=\"font-family:sans-serif;font-size:13px;margin:24px;color:#1F2D3D\">"
           "<p style=\"font-size:15px;font-weight:bold\">无法打开网页</p><p>" +
           EscapeMarkupText(uri) + "</p><p>请检查网址和网络连接，然后再试一次。</p></body></html>";
}
