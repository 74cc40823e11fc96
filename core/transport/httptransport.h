// Synchronous HTTP requests of the program (feeds, server lists, the account
// server). Each call runs one transfer on the calling thread and returns when
// the reply is complete or the transfer gave up. Each follows the options and
// the offline switch of the network it is given (httpnetwork.h), the network
// of the profile the request belongs to.
//
// Every transfer: only http and https (also after a redirect; at most 10
// redirects are followed), TLS peers and host names verified, a connect
// time-out, a low-speed limit and an overall time limit so a stalled or
// trickling server ends in a failure, and a cap on the reply's size (counted
// after decompression) so an endless body or a compression bomb ends in a
// failure too. No exception leaves these calls.
//
// With the authentication flag set, the user and password are offered to an
// authenticating proxy only (the proxy comes from the system's http_proxy /
// https_proxy / no_proxy settings), never to the host a request addresses.
//
// A reply with an error status still counts as a reply (its body is the reply
// text); callers that need to tell pass a status pointer. Every transfer that
// fails, and every reply with an error status, leaves a line in the log with
// the address (without its query) and curl's reason or the status; callers
// that pass a failure pointer get the same reason ("" after a reply).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string>

#include "core/transport/httpnetwork.h"
#include "platform/wintypes.h"

// The User-Agent of every transfer: the program's name and version. Many
// servers refuse a request that names no agent.
inline constexpr char kHttpUserAgent[] = "Quorvel/8.0";

// Sets the rules of every transfer on an easy handle: the protocols and
// redirects allowed, TLS verification, the time-outs and low-speed limit, the
// proxy, the proxy credentials when auth is set, and the program's agent,
// all as the network's options say; while the network works offline, the
// transfer cannot connect. Transfers of their own (the download engines)
// start from this too.
void ApplyHttpTransferRules(CURL* curl, const CHttpNetwork& network, BOOL auth,
                            const std::string& user, const std::string& password);

// Initialises the HTTP library; called once at start-up before any thread
// starts (the requests call it too, so it is never missing).
void InitHttpTransport();

// Ends the synchronous transfers that watch it (HttpGet's cancel): such a
// transfer fails ("the transfer was cancelled") once the token is cancelled,
// one under way within about a second, a later one at once. Owners of worker
// threads cancel before they join them.
class CHttpCancelToken {
public:
    void Cancel() { m_cancelled.store(true); }
    bool IsCancelled() const { return m_cancelled.load(); }

private:
    std::atomic<bool> m_cancelled{false};
};

// A reply exactly as it was served (after any content coding is undone).
struct CHttpBytesReply {
    std::string body;
    std::string contentType;  // the Content-Type header, "" when none came
    std::string finalUrl;     // the address answered, after redirects
    int status = 0;
    // The transfer failed because the body passed the cap.
    bool tooLarge = false;
};

// One request's transfer on an easy handle, from its setup to its outcome:
// the one place that sets a transfer up, shared by the synchronous calls
// below (which run it with curl_easy_perform) and the transfer thread
// (transferthread.h, which runs many at once). The exchange owns everything
// the handle points to (the address, the body, the headers, the error
// buffer), so it must outlive the handle's transfer; the handle refers to it
// until the handle is reset or cleaned up.
class CHttpExchange {
public:
    enum class EMethod { kGet, kPost };
    struct CRequest {
        EMethod method = EMethod::kGet;
        std::string url;
        BOOL auth = FALSE;
        std::string user;
        std::string password;
        std::string body;  // POST only, sent as it is
        // The reply text goes through NormalizeFeedXml.
        bool normalize = false;
        // The reply's bytes, type and final address are kept as they came
        // (Bytes()) instead of being decoded into text.
        bool raw = false;
        // A cap below the transport's own; 0 for none.
        size_t maxBytes = 0;
        // The transfer fails once this is cancelled; null for never.
        const CHttpCancelToken* cancel = nullptr;
        // The network whose options and offline switch the transfer
        // follows; it must outlive the exchange. Without one no transfer
        // starts.
        const CHttpNetwork* network = nullptr;
    };

    explicit CHttpExchange(CRequest request);
    ~CHttpExchange();
    CHttpExchange(const CHttpExchange&) = delete;
    CHttpExchange& operator=(const CHttpExchange&) = delete;

    // Sets the transfer up on the handle with the network's options, the
    // transfer rules, the reply's cap and the method's headers. FALSE when no
    // transfer may start (no network, it works offline, no handle, no memory):
    // the outcome is then set and nothing else is to be done.
    bool Begin(CURL* curl);
    // The handle's transfer ended with rc: reads the status and the reply
    // from the handle, decodes (and normalises) the text, logs what did not
    // bring the document asked for.
    void End(CURL* curl, CURLcode rc);
    // Ends it without a transfer, or abandons one under way, with the reason.
    void Fail(const std::string& why);

    const CRequest& Request() const { return m_request; }
    // TRUE when a reply came back, whatever its status.
    BOOL Succeeded() const { return m_ok; }
    // The HTTP status (0 when there was no reply).
    int Status() const { return m_status; }
    // The reply text (UTF-8); empty when raw.
    std::string& Reply() { return m_reply; }
    CHttpBytesReply& Bytes() { return m_bytes; }
    // Why it failed; "" after a reply.
    const std::string& Failure() const { return m_failure; }

private:
    struct CBody;
    static size_t WriteBody(char* data, size_t size, size_t count, void* user);

    CRequest m_request;
    std::unique_ptr<CBody> m_body;
    curl_slist* m_headers = nullptr;
    char m_detail[CURL_ERROR_SIZE] = "";
    BOOL m_ok = FALSE;
    int m_status = 0;
    std::string m_reply;
    CHttpBytesReply m_bytes;
    std::string m_failure;
};

// GET with "pragma: no-cache" and "Cache-Control: no-cache, must-revalidate".
// TRUE when a reply came back; the reply is decoded into UTF-8 text (see
// DecodeReplyText) and, with normalize set, passed through NormalizeFeedXml.
// The HTTP status goes to *status (0 when there was no reply). With cancel,
// the transfer ends once that token is cancelled.
BOOL HttpGet(const CHttpNetwork& network, const std::string& url, BOOL auth,
             const std::string& user, const std::string& password, std::string& reply,
             BOOL normalize, int* status = nullptr, std::string* failure = nullptr,
             const CHttpCancelToken* cancel = nullptr);

// GET of the reply's bytes, not decoded as text; the body is capped at
// maxBytes when that is given and below the transport's own cap. TRUE when a
// reply came back (whatever its status).
BOOL HttpGetBytes(const CHttpNetwork& network, const std::string& url, CHttpBytesReply& reply,
                  size_t maxBytes = 0);

// POST of the body text (UTF-8) with "Content-type:
// application/x-www-form-urlencoded"; the reply is decoded and normalised.
BOOL HttpPost(const CHttpNetwork& network, const std::string& url, BOOL auth,
              const std::string& user, const std::string& password, const std::string& body,
              std::string& reply, int* status = nullptr, std::string* failure = nullptr);

// As HttpPost, but the body's bytes are sent exactly as they are.
BOOL HttpPostBinary(const CHttpNetwork& network, const std::string& url, BOOL auth,
                    const std::string& user, const std::string& password, const std::string& body,
                    std::string& reply, int* status = nullptr, std::string* failure = nullptr);

// The address as the log may show it: without a query or fragment (which
// may carry a session or a search) and without user and password.
std::string AddressForLog(const std::string& url);

// Decodes a reply body into UTF-8 by the encoding it declares, in this order:
// a byte-order mark (UTF-8, UTF-16LE/BE), the encoding of an XML declaration,
// the charset of the Content-Type header. Undeclared text is UTF-8 when it is
// well-formed UTF-8, else code page 936. GB2312, GBK and CP936 are read as
// code page 936. Text declared ISO-8859-1, Latin-1 or US-ASCII is UTF-8 when
// it is well-formed UTF-8, else GBK when every byte above 0x7F is one of a
// GBK pair of two such bytes that the code page has a character for, else
// windows-1252 (as is text declared so). A
// leading byte-order mark is not part of the result; bytes the encoding cannot
// read become U+FFFD. A body passed by std::move that is UTF-8 already becomes
// the result without a copy.
std::string DecodeReplyText(std::string body, const std::string& contentType);
