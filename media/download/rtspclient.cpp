/*
 * Speaks RTSP over one TCP connection: it opens it, sends requests built from scheduled header
 * lines, parses the answers and reads the interleaved data. Connect comes first; it resets the
 * state of an earlier connection and sends the opening OPTIONS. A request uses up the scheduled
 * lines, and reading its answer schedules the sequence number and session for the next one, so
 * lines a caller adds in between travel with those. Line reads and data reads share the socket
 * through one buffering reader.
 */
#include "media/download/rtspclient.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "media/download/curlurl.h"

namespace {

constexpr std::size_t kMaxLine = 4096;
constexpr std::size_t kMaxAnswerLines = 256;
// A body the server sends with its own request is read and dropped.
constexpr long kMaxRequestBody = 65536;

bool StartsWithCase(const std::string& line, const char* prefix) {
    return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The second blank-separated word.
std::string SecondWord(const std::string& line) {
    std::size_t a = line.find_first_of(" \t");
    if (a == std::string::npos) return std::string();
    a = line.find_first_not_of(" \t", a);
    if (a == std::string::npos) return std::string();
    std::size_t b = line.find_first_of(" \t", a);
    return line.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// The address without the host's port: a port libcurl refuses (70000, "x")
// is taken as the default one.
std::string WithoutPort(std::string url) {
    std::size_t start = url.find("://");
    if (start == std::string::npos) return url;
    start += 3;
    std::size_t end = std::min(url.find('/', start), url.size());
    std::size_t colon =
        url.find(':', url.compare(start, 1, "[") == 0 ? url.find(']', start) : start);
    if (colon < end) url.erase(colon, end - colon);
    return url;
}

}  // namespace

BOOL ParseRtspUrl(const std::string& url, CRtspUrl& out) {
    out = CRtspUrl();
    CCurlUrl parsed;
    // The address is tried as given first, and only if that is refused without its port, so a
    // valid port is kept.
    if (!parsed.SetWithScheme(url, "rtsp") && !parsed.SetWithScheme(WithoutPort(url), "rtsp"))
        return FALSE;
    out.host = parsed.Host();
    const int port = parsed.Port(554);
    out.port = port > 0 ? port : 554;
    // The search starts behind the scheme, whose own slashes would otherwise count as a path.
    out.hasPath = url.find('/', std::strlen("rtsp://")) != std::string::npos;
    out.path = parsed.AfterHost();
    return out.host.empty() ? FALSE : TRUE;
}

int RtspStatusCode(const std::string& line) {
    if (line.rfind("RTSP/1.0", 0) == 0) {
        // The three digits stand at positions 9 to 11, as in "RTSP/1.0 200", so a shorter line has
        // no full code.
        if (line.size() < 12) return 0;
        int code = 0;
        for (int i = 9; i < 12; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
            code = code * 10 + (line[i] - '0');
        }
        return code;
    }
    // A request of the server where an answer was due. The value 10 is neither 0 nor in the 2xx
    // range, so it reads as an answer but not as a success.
    if (line.rfind("SET_PARA", 0) == 0) return 10;
    return 0;
}

CRtspClient::CRtspClient(TcpCancel cancel, CTcpOptions options)
    : m_cancel(cancel), m_options(std::move(options)) {}

CRtspClient::~CRtspClient() {
    Close();
}

void CRtspClient::Close() {
    TcpClose(m_fd);
    m_reader.Reset(-1);
}

BOOL CRtspClient::Connect(const std::string& url, const std::string& userAgentLine) {
    // The old connection goes first, so even a refused address leaves the client closed.
    Close();
    if (!ParseRtspUrl(url, m_address)) return FALSE;
    m_url = url;
    m_userAgent = userAgentLine.empty() ? RTSP_USER_AGENT : userAgentLine;
    m_cseq = 0;
    m_lastStatus = 0;
    m_session.clear();
    m_server.clear();
    m_answers.clear();
    m_scheduled.clear();
    m_fd = TcpConnect(m_cancel, m_address.host, m_address.port, m_options);
    if (m_fd < 0) return FALSE;
    m_reader.Reset(m_fd);
    // The opening request carries its number by hand; later ones get theirs from ReadAnswers.
    AddHeader("CSeq: 1");
    AddHeader(m_userAgent);
    AddHeader(std::string("ClientChallenge: ") + RTSP_CLIENT_CHALLENGE);
    AddHeader(std::string("PlayerStarttime: ") + RTSP_PLAYER_START_TIME);
    AddHeader(std::string("CompanyID: ") + RTSP_COMPANY_ID);
    AddHeader("GUID: 00000000-0000-0000-0000-000000000000");
    AddHeader("RegionData: 0");
    AddHeader(std::string("ClientID: ") + RTSP_CLIENT_ID);
    AddHeader("Pragma: initiate-session");
    RequestOptions();
    return TRUE;
}

void CRtspClient::AddHeader(const std::string& line) {
    // A scheduled line is one header line: a line end inside would add more.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return;
    // A line with a break or a NUL never gets here: it is dropped whole, without a report. The
    // explicit length 3 above is what puts the NUL into the searched set.
    m_scheduled.push_back(line);
}

BOOL CRtspClient::FindAnswer(const std::string& name, std::string& value) const {
    for (const std::string& line : m_answers) {
        if (!StartsWithCase(line, name.c_str())) continue;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::size_t v = line.find_first_not_of(" \t", colon + 1);
        // An empty value still counts as found, so callers that need text must test for it.
        value = v == std::string::npos ? std::string() : line.substr(v);
        return TRUE;
    }
    return FALSE;
}

// The scheduled lines are cleared on every path, also when the request is refused or the send
// fails, so they cannot slip into a later request.
BOOL CRtspClient::SendRequest(const std::string& method, const std::string& target) {
    if (m_fd < 0 || target.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
        ClearHeaders();
        return FALSE;
    }
    std::string text = method + " " + target + " RTSP/1.0\r\n";
    for (const std::string& line : m_scheduled) text += line + "\r\n";
    text += "\r\n";
    ClearHeaders();
    // A partial send counts as a failure, since the server would hold half a request.
    return TcpSend(m_cancel, m_fd, text.data(), text.size(), m_options.idleTimeoutMs) ==
                   static_cast<long>(text.size())
               ? TRUE
               : FALSE;
}

BOOL CRtspClient::ReadLine(std::string& line) {
    return m_fd >= 0 && m_reader.ReadLine(m_cancel, line, kMaxLine, m_options.idleTimeoutMs)
               ? TRUE
               : FALSE;
}

int CRtspClient::ReadAnswers() {
    // The status is stored only at the very end, so an answer that breaks off halfway leaves 0
    // here.
    m_lastStatus = 0;
    std::string status;
    if (!ReadLine(status)) return 0;
    int code = RtspStatusCode(status);
    m_answers.clear();
    for (std::size_t i = 0; i < kMaxAnswerLines; ++i) {
        std::string line;
        if (!ReadLine(line)) return 0;
        if (line.empty()) break;
        m_answers.push_back(line);
        if (StartsWithCase(line, "Cseq:")) {
            const char* n = line.c_str() + 5;
            while (*n == ' ' || *n == '\t') ++n;
            // The digit test keeps out a sign, which strtoul would accept and turn into a huge
            // number for "-1".
            if (std::isdigit(static_cast<unsigned char>(*n))) {
                unsigned long v = std::strtoul(n, nullptr, 10);
                // The limit leaves room for the increment below, which would otherwise wrap to 0.
                if (v <= 0xFFFFFFFEul) m_cseq = static_cast<DWORD>(v);
            }
        } else if (StartsWithCase(line, "Server:")) {
            m_server = SecondWord(line);
        } else if (StartsWithCase(line, "Session:")) {
            // The id only; ";timeout=..." is not sent back.
            std::string id = SecondWord(line);
            // "Session: 123;timeout=60" leaves "123".
            id = id.substr(0, id.find(';'));
            if (!id.empty()) m_session = id;
        }
    }
    // The next request's number is one past the answered one: after "CSeq: 3" the line scheduled
    // is "Cseq: 4".
    ++m_cseq;
    AddHeader("Cseq: " + std::to_string(m_cseq));
    if (!m_session.empty()) AddHeader("Session: " + m_session);
    m_lastStatus = code;
    // Callers look at errno when the status is 0; without this they would report some older error.
    if (code == 0) errno = EPROTO;  // an answer, but not of RTSP
    return code;
}

// Sends an answer rather than a request: the scheduled lines stay in place for the next request,
// and nothing is read back.
BOOL CRtspClient::SendOk() {
    std::string text = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(m_cseq) + "\r\n\r\n";
    return m_fd >= 0 && TcpSend(m_cancel, m_fd, text.data(), text.size(),
                                m_options.idleTimeoutMs) == static_cast<long>(text.size())
               ? TRUE
               : FALSE;
}

std::string CRtspClient::DefaultTarget(bool withPath) const {
    std::string t = "rtsp://" + m_address.host + ":" + std::to_string(m_address.port);
    // The stored path lacks its leading slash, so it is put back here.
    if (withPath) t += "/" + m_address.path;
    return t;
}

int CRtspClient::Request(const std::string& method, const std::string& target) {
    if (!SendRequest(method, target)) return 0;
    return ReadAnswers();
}

int CRtspClient::RequestOptions(const std::string& target) {
    return Request("OPTIONS", target.empty() ? DefaultTarget(false) : target);
}
int CRtspClient::RequestDescribe(const std::string& target) {
    return Request("DESCRIBE", target.empty() ? DefaultTarget(true) : target);
}
int CRtspClient::RequestSetup(const std::string& target) {
    return Request("SETUP", target);
}
int CRtspClient::RequestSetParameter(const std::string& target) {
    return Request("SET_PARAMETER", target.empty() ? DefaultTarget(true) : target);
}
int CRtspClient::RequestPlay(const std::string& target) {
    return Request("PLAY", target.empty() ? DefaultTarget(true) : target);
}

long CRtspClient::ReadExact(void* buffer, std::size_t size) {
    if (m_fd < 0) return -1;
    char* p = static_cast<char*>(buffer);
    // Line reads may have taken in bytes beyond the line they returned. Those come first in the
    // stream and must be handed out before the socket is read again.
    long got = m_reader.ReadBuffered(p, size);
    if (static_cast<std::size_t>(got) == size) return got;
    long more = TcpRecv(m_cancel, m_fd, p + got, size - static_cast<std::size_t>(got),
                        m_options.idleTimeoutMs);
    return more < 0 ? -1 : got + more;
}

// Four bytes are enough to tell a SET_PARAMETER request from data. Data gets the remaining size -
// 4 bytes read behind them; a request is consumed whole and answered before the caller's bytes are
// read.
long CRtspClient::ReadData(void* buffer, std::size_t size) {
    char* p = static_cast<char*>(buffer);
    if (size < 4) return ReadExact(p, size);
    long n = ReadExact(p, 4);
    if (n < 4) return n;
    if (std::memcmp(p, "SET_", 4) != 0) {
        long more = ReadExact(p + 4, size - 4);
        return more < 0 ? -1 : more + 4;
    }
    // A request of the server among the data: its lines, its body, then 451.
    DWORD cseq = 1;
    long body = 0;
    std::string line;
    if (!ReadLine(line)) return -1;  // the rest of the request line
    for (std::size_t i = 0; i < kMaxAnswerLines; ++i) {
        if (!ReadLine(line)) return -1;
        if (line.empty()) break;
        if (StartsWithCase(line, "Cseq:")) {
            const char* s = line.c_str() + 5;
            while (*s == ' ' || *s == '\t') ++s;
            if (std::isdigit(static_cast<unsigned char>(*s)))
                cseq = static_cast<DWORD>(std::strtoul(s, nullptr, 10));
        } else if (StartsWithCase(line, "Content-length:")) {
            // 15 is the length of "Content-length:". atol skips blanks and gives 0 where no number
            // follows.
            body = std::atol(line.c_str() + 15);
        }
    }
    // An unusable length ends the read, because the place where the data resumes would be unknown.
    if (body < 0 || body > kMaxRequestBody) return -1;
    std::string drop(static_cast<std::size_t>(body), '\0');
    // The body must be taken off the connection, or its bytes would be returned as stream data.
    if (body > 0 && ReadExact(drop.data(), drop.size()) != body) return -1;
    std::string answer =
        "RTSP/1.0 451 Parameter Not Understood\r\nCSeq: " + std::to_string(cseq) + "\r\n\r\n";
    if (TcpSend(m_cancel, m_fd, answer.data(), answer.size(), m_options.idleTimeoutMs) !=
        static_cast<long>(answer.size()))
        return -1;
    // The full size is read from the start of the buffer, as the four bytes there belonged to the
    // request.
    return ReadExact(p, size);
}
