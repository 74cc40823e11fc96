#include "core/transport/httptransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "core/text/texthelpers.h"
#include "core/text/windows1252.h"
#include "core/xml/xmldocument.h"
#include "platform/codepage.h"
#include "platform/debugchecks.h"
#include "platform/log.h"

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr long kMaxRedirects = 10;

// The socket of a transfer started while the program works offline: none,
// so the transfer fails before it connects.
curl_socket_t RefuseSocket(void*, curlsocktype, curl_sockaddr*) {
    return CURL_SOCKET_BAD;
}

std::string ToLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Unquote(std::string s) {
    s = Trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return Trim(s);
}

// The charset parameter of a Content-Type value, in lower case; "" if none.
std::string CharsetOfContentType(const std::string& contentType) {
    std::string lower = ToLower(contentType);
    size_t pos = 0;
    while ((pos = lower.find("charset", pos)) != std::string::npos) {
        size_t p = pos + 7;
        while (p < lower.size() && (lower[p] == ' ' || lower[p] == '\t')) ++p;
        if (p < lower.size() && lower[p] == '=') {
            size_t end = lower.find(';', p + 1);
            return ToLower(
                Unquote(lower.substr(p + 1, end == std::string::npos ? end : end - p - 1)));
        }
        pos = p;
    }
    return std::string();
}

// The encoding named by an XML declaration at the start of an ASCII-compatible
// body (leading white space allowed), in lower case; "" if none.
std::string EncodingOfXmlDeclaration(const std::string& body) {
    size_t p = 0;
    while (p < body.size() && p < 256 && std::isspace(static_cast<unsigned char>(body[p]))) ++p;
    if (body.compare(p, 5, "<?xml") != 0) return std::string();
    size_t end = body.find("?>", p);
    if (end == std::string::npos || end - p > 1024) return std::string();
    std::string decl = body.substr(p, end - p);
    size_t enc = decl.find("encoding");
    if (enc == std::string::npos) return std::string();
    size_t q = enc + 8;
    while (q < decl.size() && std::isspace(static_cast<unsigned char>(decl[q]))) ++q;
    if (q >= decl.size() || decl[q] != '=') return std::string();
    ++q;
    while (q < decl.size() && std::isspace(static_cast<unsigned char>(decl[q]))) ++q;
    if (q >= decl.size() || (decl[q] != '"' && decl[q] != '\'')) return std::string();
    char quote = decl[q];
    size_t close = decl.find(quote, q + 1);
    if (close == std::string::npos) return std::string();
    return ToLower(Trim(decl.substr(q + 1, close - q - 1)));
}

bool IsGbkName(const std::string& enc) {
    static const char* const kNames[] = {"gb2312", "gbk",         "x-gbk",    "cp936",
                                         "ms936",  "windows-936", "csgb2312", "gb_2312-80",
                                         "euc-cn", "x-euc-cn",    "chinese",  "iso-ir-58"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return enc == n; });
}

bool IsWideName(const std::string& enc) {
    return enc.rfind("utf-16", 0) == 0 || enc.rfind("utf-32", 0) == 0 ||
           enc.rfind("ucs-2", 0) == 0 || enc.rfind("ucs-4", 0) == 0 || enc == "unicode" ||
           enc == "utf16" || enc == "utf32";
}

std::string DecodeUndeclared(std::string body) {
    return IsValidUtf8(body) ? std::move(body) : GbkToUtf8(body);
}

bool IsLatin1Name(const std::string& enc) {
    static const char* const kNames[] = {
        "iso-8859-1", "iso8859-1",  "iso_8859-1",     "iso_8859-1:1987", "latin1",      "latin-1",
        "l1",         "iso-ir-100", "cp819",          "ibm819",          "csisolatin1", "us-ascii",
        "ascii",      "us",         "ansi_x3.4-1968", "iso646-us",       "csascii"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return enc == n; });
}

bool IsWindows1252Name(const std::string& enc) {
    return enc == "windows-1252" || enc == "cp1252" || enc == "x-cp1252";
}

// Every byte above 0x7F is one of a GBK pair whose two bytes are both above
// 0x7F, and the code page has a character for each pair. Pairs with an
// ASCII trail byte are left out: in windows-1252 text "it’s" is 0x92 's',
// which GBK would read as one character. GBK has no U+FFFD, so one in the
// result always stands for a pair it lacks, whatever bytes the body holds.
bool IsCleanGbk(const std::string& body, std::string& decoded) {
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    const size_t n = body.size();
    for (size_t i = 0; i < n;) {
        if (b[i] < 0x80) {
            ++i;
        } else if (b[i] >= 0x81 && b[i] <= 0xFE && i + 1 < n && b[i + 1] >= 0x80 &&
                   b[i + 1] <= 0xFE) {
            i += 2;
        } else {
            return false;
        }
    }
    decoded = GbkToUtf8(body);
    return decoded.find(kReplacement) == std::string::npos;
}

// Text declared ISO-8859-1 or US-ASCII is seldom either: UTF-8 that is
// well-formed is UTF-8, Chinese feeds send GBK under that name, and the rest
// is windows-1252, as browsers read it.
std::string DecodeLatin1Declared(const std::string& body) {
    if (IsValidUtf8(body)) return body;
    std::string gbk;
    if (IsCleanGbk(body, gbk)) return gbk;
    return Windows1252ToUtf8(body);
}

// Decodes with a named 8-bit-compatible encoding; false when it is unknown.
bool DecodeNamed(std::string& body, const std::string& enc, std::string& out) {
    if (IsGbkName(enc)) {
        out = GbkToUtf8(body);
        return true;
    }
    if (IsLatin1Name(enc)) {
        out = DecodeLatin1Declared(body);
        return true;
    }
    if (IsWindows1252Name(enc)) {
        out = Windows1252ToUtf8(body);
        return true;
    }
    if (enc == "utf-8" || enc == "utf8") {
        // Bytes that are no UTF-8 (an old 5-byte form, a stray byte) become
        // U+FFFD one by one; the rest of the feed stays readable.
        out = IsValidUtf8(body) ? std::move(body) : ToValidUtf8(body);
        return true;
    }
    return ConvertEncoding(body, enc.c_str(), "UTF-8", kReplacement, out);
}

// A synchronous request borrows an idle transfer handle of its network and
// gives it back, so that a request reuses the connection and the name lookup
// that an earlier one to the same server left open (a refresh asks one
// server many times in a row). The handle goes back to its defaults first:
// nothing of one request (its credentials, body or headers) reaches the
// next.
class CBorrowedTransferHandle {
public:
    explicit CBorrowedTransferHandle(const CHttpNetwork& network)
        : m_network(network), m_curl(static_cast<CURL*>(network.TakeIdleHandle())) {
        if (!m_curl) m_curl = curl_easy_init();
    }
    ~CBorrowedTransferHandle() { Done(); }
    CBorrowedTransferHandle(const CBorrowedTransferHandle&) = delete;
    CBorrowedTransferHandle& operator=(const CBorrowedTransferHandle&) = delete;
    CURL* Get() const { return m_curl; }
    void Done() {
        if (!m_curl) return;
        curl_easy_reset(m_curl);
        if (!m_network.KeepIdleHandle(m_curl)) curl_easy_cleanup(m_curl);
        m_curl = nullptr;
    }

private:
    const CHttpNetwork& m_network;
    CURL* m_curl;
};

// The reason of a failed transfer: curl's text for its code and, where it
// says more, its message for this transfer.
std::string TransferFailure(CURLcode rc, const char* detail, bool overflow, size_t maxBytes) {
    if (overflow || rc == CURLE_FILESIZE_EXCEEDED)
        return "the reply passed " + std::to_string(maxBytes) + " bytes";
    std::string text = curl_easy_strerror(rc);
    if (detail && detail[0] && text != detail) text += std::string(": ") + detail;
    return text;
}

// One log line for every request that did not bring the document asked for:
// the transfer's failure, or the server's error status.
void LogRequestOutcome(CHttpExchange::EMethod method, const std::string& url,
                       const std::string& failure, int status) {
    const char* verb = method == CHttpExchange::EMethod::kGet ? "GET" : "POST";
    if (!failure.empty())
        LogWarning(std::string(verb) + " " + AddressForLog(url) + " failed: " + failure);
    else if (status >= 400)
        LogWarning(std::string(verb) + " " + AddressForLog(url) + " answered HTTP " +
                   std::to_string(status));
}

constexpr const char* kCancelled = "the transfer was cancelled";
constexpr const char* kOutOfMemory = "the transfer was abandoned (out of memory)";

int CancelProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const CHttpCancelToken*>(user)->IsCancelled() ? 1 : 0;
}

// A synchronous transfer on a handle borrowed from the network; it ends
// early once cancel (when given) is cancelled.
BOOL Perform(const CHttpNetwork& network, CHttpExchange::CRequest request, std::string& reply,
             int* status, std::string* failure, CHttpBytesReply* raw = nullptr,
             const CHttpCancelToken* cancel = nullptr) {
    request.cancel = cancel;
    request.network = &network;
    request.raw = raw != nullptr;
    CHttpExchange exchange(std::move(request));
    CBorrowedTransferHandle handle(network);
    CURL* curl = handle.Get();
    if (exchange.Begin(curl)) exchange.End(curl, curl_easy_perform(curl));
    // Reset before anything else runs: the handle points into the exchange.
    handle.Done();
    reply = std::move(exchange.Reply());
    if (raw) *raw = std::move(exchange.Bytes());
    if (status) *status = exchange.Status();
    if (failure) *failure = exchange.Failure();
    return exchange.Succeeded();
}

CHttpExchange::CRequest MakeRequest(CHttpExchange::EMethod method, const std::string& url,
                                    BOOL auth, const std::string& user, const std::string& password,
                                    bool normalize) {
    CHttpExchange::CRequest r;
    r.method = method;
    r.url = url;
    r.auth = auth;
    r.user = user;
    r.password = password;
    r.normalize = normalize;
    return r;
}

}  // namespace

struct CHttpExchange::CBody {
    std::string bytes;
    size_t maxBytes = 0;
    bool overflow = false;
};

size_t CHttpExchange::WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CBody*>(user);
    // The bytes come decoded (gzip, deflate), so the cap counts what the
    // reply expands to, not what crossed the wire.
    if (size * count > t->maxBytes - t->bytes.size()) {
        t->overflow = true;
        return 0;  // aborts the transfer
    }
    try {
        t->bytes.append(data, size * count);
    } catch (const std::bad_alloc&) {
        t->overflow = true;
        return 0;  // aborts the transfer
    }
    return size * count;
}

CHttpExchange::CHttpExchange(CRequest request) : m_request(std::move(request)) {}

CHttpExchange::~CHttpExchange() {
    curl_slist_free_all(m_headers);
}

void CHttpExchange::Fail(const std::string& why) {
    m_ok = FALSE;
    m_status = 0;
    m_reply.clear();
    m_failure = why;
}

bool CHttpExchange::Begin(CURL* curl) {
    if (!m_request.network) {
        Fail("no network");
        return false;
    }
    const CHttpNetwork& network = *m_request.network;
    if (network.IsWorkOffline()) {
        Fail("the program works offline");
        return false;
    }
    if (m_request.cancel && m_request.cancel->IsCancelled()) {
        Fail(kCancelled);
        return false;
    }
    if (!curl) {
        Fail("no transfer handle");
        return false;
    }
    InitHttpTransport();
    CHttpTransportOptions options = network.Options();
    if (m_request.maxBytes)
        options.maxReplyBytes = std::min(options.maxReplyBytes, m_request.maxBytes);
    try {
        m_body = std::make_unique<CBody>();
        m_body->maxBytes = std::max<size_t>(1, options.maxReplyBytes);
        curl_easy_setopt(curl, CURLOPT_URL, m_request.url.c_str());
        ApplyHttpTransferRules(curl, network, m_request.auth, m_request.user, m_request.password);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_detail);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, std::max(1L, options.totalTimeoutSeconds));
        // A declared length over the cap is refused before any byte comes.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(m_body->maxBytes));
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, m_body.get());
        if (m_request.cancel) {
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, CancelProgress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, m_request.cancel);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        curl_slist* headers = nullptr;
        auto add = [&](const char* header) {
            curl_slist* more = curl_slist_append(headers, header);
            if (!more) throw std::bad_alloc();
            headers = more;
            m_headers = headers;
        };
        if (m_request.method == EMethod::kGet) {
            add("pragma: no-cache");
            add("Cache-Control: no-cache, must-revalidate");
            curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else {
            add("Content-type: application/x-www-form-urlencoded");
            // No "100 Continue" round trip: the servers do not all answer it.
            add("Expect:");
            curl_easy_setopt(curl, CURLOPT_POST, 1L);
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(m_request.body.size()));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_request.body.data());
        }
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
    } catch (...) {
        ReportDroppedException("an HTTP transfer");
        Fail(kOutOfMemory);
        LogRequestOutcome(m_request.method, m_request.url, m_failure, 0);
        return false;
    }
    return true;
}

void CHttpExchange::End(CURL* curl, CURLcode rc) {
    CBody& body = *m_body;
    m_ok = FALSE;
    m_status = 0;
    m_reply.clear();
    m_failure.clear();
    try {
        if (body.overflow || rc == CURLE_FILESIZE_EXCEEDED) m_bytes.tooLarge = m_request.raw;
        if (rc == CURLE_ABORTED_BY_CALLBACK && !body.overflow)
            m_failure = kCancelled;
        else if (rc != CURLE_OK || body.overflow)
            m_failure = TransferFailure(rc, m_detail, body.overflow, body.maxBytes);
        if (rc == CURLE_OK && !body.overflow) {
            long responseCode = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &responseCode);
            m_status = static_cast<int>(responseCode);
            char* contentType = nullptr;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
            if (m_request.raw) {
                char* finalUrl = nullptr;
                curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl);
                m_bytes.body = std::move(body.bytes);
                m_bytes.contentType = contentType ? contentType : "";
                m_bytes.finalUrl = finalUrl ? finalUrl : m_request.url;
                m_bytes.status = m_status;
            } else {
                m_reply = DecodeReplyText(std::move(body.bytes), contentType ? contentType : "");
            }
            m_ok = TRUE;
        }
    } catch (...) {
        ReportDroppedException("an HTTP transfer");
        m_reply.clear();
        m_ok = FALSE;
        m_failure = kOutOfMemory;
    }
    const int status = m_ok ? m_status : 0;
    if (!m_ok) m_status = 0;
    LogRequestOutcome(m_request.method, m_request.url, m_failure, status);
    m_body.reset();
    // The normalisation allocates too; a failure there is the request's
    // failure, not an exception for the caller (a dialog on the
    // user-interface thread).
    if (m_ok && m_request.normalize) {
        try {
            NormalizeFeedXml(m_reply);
        } catch (...) {
            ReportDroppedException("the normalisation of a reply");
            std::string().swap(m_reply);
            Fail("the reply could not be normalised (out of memory)");
        }
    }
}

void ApplyHttpTransferRules(CURL* curl, const CHttpNetwork& network, BOOL auth,
                            const std::string& user, const std::string& password) {
    const CHttpTransportOptions options = network.Options();
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kHttpUserAgent);
    // Addresses are outside input: nothing but the web.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, std::max(1L, options.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, options.lowSpeedBytes));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, options.lowSpeedSeconds));
    if (!options.proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
    if (network.IsWorkOffline()) curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, RefuseSocket);
    if (auth) {
        // Proxy credentials only: never CURLOPT_USERPWD, so the host a
        // request addresses does not get them, not even when it asks.
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    }
}

CHttpNetwork::~CHttpNetwork() {
    for (void* curl : m_idleHandles) curl_easy_cleanup(static_cast<CURL*>(curl));
}

void* CHttpNetwork::TakeIdleHandle() const {
    std::lock_guard<std::mutex> lock(m_handlesMutex);
    if (m_idleHandles.empty()) return nullptr;
    void* curl = m_idleHandles.back();
    m_idleHandles.pop_back();
    return curl;
}

bool CHttpNetwork::KeepIdleHandle(void* curl) const {
    try {
        std::lock_guard<std::mutex> lock(m_handlesMutex);
        m_idleHandles.push_back(curl);
        return true;
    } catch (...) {
        return false;  // no memory: the handle is not kept
    }
}

void InitHttpTransport() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string DecodeReplyText(std::string body, const std::string& contentType) {
    std::string out;
    const auto* b = reinterpret_cast<const unsigned char*>(body.data());
    const size_t n = body.size();

    // A byte-order mark decides.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        body.erase(0, 3);
        DecodeNamed(body, "utf-8", out);
        return out;
    }
    // UTF-32 before UTF-16: its little-endian mark starts as UTF-16's does.
    if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                   (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
        const char* enc = b[0] == 0xFF ? "UTF-32LE" : "UTF-32BE";
        if (!ConvertEncoding(std::string_view(body).substr(4), enc, "UTF-8", kReplacement, out))
            out.clear();
        return out;
    }
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const char* enc = b[0] == 0xFF ? "UTF-16LE" : "UTF-16BE";
        if (!ConvertEncoding(std::string_view(body).substr(2), enc, "UTF-8", kReplacement, out))
            out.clear();
        return out;
    }
    // UTF-32 and UTF-16 without a mark, told by their first character "<"
    // (a declaration of either starts with it).
    if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] == 0 && b[3] == 0) {
        ConvertEncoding(body, "UTF-32LE", "UTF-8", kReplacement, out);
        return out;
    }
    if (n >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == '<') {
        ConvertEncoding(body, "UTF-32BE", "UTF-8", kReplacement, out);
        return out;
    }
    if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] != 0 && b[3] == 0) {
        ConvertEncoding(body, "UTF-16LE", "UTF-8", kReplacement, out);
        return out;
    }
    if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] != 0) {
        ConvertEncoding(body, "UTF-16BE", "UTF-8", kReplacement, out);
        return out;
    }

    // The body is 8-bit from here on, so a declaration of a 16- or 32-bit
    // encoding (common in documents saved from memory) is not believed.
    std::string declared = EncodingOfXmlDeclaration(body);
    if (!declared.empty() && !IsWideName(declared) && DecodeNamed(body, declared, out)) return out;
    std::string charset = CharsetOfContentType(contentType);
    if (!charset.empty() && !IsWideName(charset) && DecodeNamed(body, charset, out)) return out;
    return DecodeUndeclared(std::move(body));
}

BOOL HttpGet(const CHttpNetwork& network, const std::string& url, BOOL auth,
             const std::string& user, const std::string& password, std::string& reply,
             BOOL normalize, int* status, std::string* failure, const CHttpCancelToken* cancel) {
    return Perform(
        network,
        MakeRequest(CHttpExchange::EMethod::kGet, url, auth, user, password, normalize != FALSE),
        reply, status, failure, nullptr, cancel);
}

BOOL HttpGetBytes(const CHttpNetwork& network, const std::string& url, CHttpBytesReply& reply,
                  size_t maxBytes) {
    reply = CHttpBytesReply();
    CHttpExchange::CRequest request =
        MakeRequest(CHttpExchange::EMethod::kGet, url, FALSE, std::string(), std::string(), false);
    request.maxBytes = maxBytes;
    std::string unused;
    return Perform(network, std::move(request), unused, nullptr, nullptr, &reply);
}

BOOL HttpPost(const CHttpNetwork& network, const std::string& url, BOOL auth,
              const std::string& user, const std::string& password, const std::string& body,
              std::string& reply, int* status, std::string* failure) {
    CHttpExchange::CRequest request =
        MakeRequest(CHttpExchange::EMethod::kPost, url, auth, user, password, true);
    request.body = body;
    return Perform(network, std::move(request), reply, status, failure);
}

BOOL HttpPostBinary(const CHttpNetwork& network, const std::string& url, BOOL auth,
                    const std::string& user, const std::string& password, const std::string& body,
                    std::string& reply, int* status, std::string* failure) {
    // Texts are UTF-8 already, so the text post sends its bytes unchanged
    // too: both are the same transfer.
    return HttpPost(network, url, auth, user, password, body, reply, status, failure);
}

std::string AddressForLog(const std::string& url) {
    std::string address = url.substr(0, url.find_first_of("?#"));
    // "scheme://user:password@host/...": the credentials stay out.
    const size_t start = address.find("://");
    const size_t from = start == std::string::npos ? 0 : start + 3;
    const size_t slash = address.find('/', from);
    const size_t at = address.rfind('@', slash == std::string::npos ? std::string::npos : slash);
    if (at != std::string::npos && at >= from) address.erase(from, at + 1 - from);
    return address;
}
