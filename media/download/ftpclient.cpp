/*
 * Splits an ftp address into its parts and runs the dialogue on the control connection that leads
 * to an open data connection. Each command is a SendCommand followed by a ReadReply, which leaves
 * the last line read in m_lastReply and its first character in m_replyClass for the next step to
 * judge. Logon must succeed before GetFileSize or OpenTransfer has a session to talk to.
 * OpenTransfer then turns the PASV reply into m_data, from which ReadData takes the file's bytes.
 * The two sockets are closed separately, and the destructor closes both.
 */
#include "media/download/ftpclient.h"

#include <netinet/in.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// Replies longer than this are not FTP.
constexpr std::size_t kMaxReplyLine = 8192;
// Lines of one multi-line reply.
constexpr int kMaxReplyLines = 1000;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded; false for a CR, LF or NUL in the result.
bool DecodeCommandText(const std::string& in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        // A '%' without two hex digits after it stays as plain text: "%2F" becomes 2 * 16 + 15 =
        // 47, '/', while "%4G" or a final "%4" passes unchanged.
        if (c == '%' && i + 2 < in.size()) {
            int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                c = static_cast<char>(hi * 16 + lo);
                i += 2;
            }
        }
        // Tested after decoding, so a raw CR and a "%0D" are refused alike.
        if (c == '\r' || c == '\n' || c == '\0') return false;
        out.push_back(c);
    }
    return true;
}

// 0 means no code. Only the first three characters count, so "2301 x" gives 230 too, and a caller
// that cares must look at the fourth itself.
int LeadingCode(const std::string& line) {
    if (line.size() < 3) return 0;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    return std::atoi(line.substr(0, 3).c_str());
}

}  // namespace

// Resets out first; after FALSE it may be partly filled. The authority is cut off at the first
// '/', so an '@' or ':' in the path is not mistaken for a log-on or a port.
BOOL ParseFtpUrl(const std::string& url, CFtpUrl& out) {
    out = CFtpUrl();
    if (url.size() < 6 || strncasecmp(url.c_str(), "ftp://", 6) != 0) return FALSE;
    std::string rest = url.substr(6);
    std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    // A query or fragment is not part of an FTP path.
    std::size_t hash = path.find('#');
    if (hash != std::string::npos) path.resize(hash);

    // The last '@' ends the log-on part, so a password may hold an unescaped one.
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // Split before decoding, so an escaped colon stays in the name: "a%3Ab:c" is user "a:b",
        // password "c".
        std::size_t colon = info.find(':');
        if (!DecodeCommandText(info.substr(0, colon), out.user)) return FALSE;
        if (colon != std::string::npos && !DecodeCommandText(info.substr(colon + 1), out.password))
            return FALSE;
    }
    std::string host = authority;
    // An IPv6 host has colons of its own, so the brackets mark its end: "[::1]:2121" gives host
    // "::1" and leaves ":2121" for the port check.
    if (!host.empty() && host[0] == '[') {
        std::size_t close = host.find(']');
        if (close == std::string::npos) return FALSE;
        out.host = host.substr(1, close - 1);
        host = host.substr(close + 1);
    } else {
        std::size_t colon = host.find(':');
        out.host = host.substr(0, colon);
        host = colon == std::string::npos ? std::string() : host.substr(colon);
    }
    if (!host.empty()) {
        // A colon and one to five digits, which keeps the number small enough for atoi; the range
        // check below then refuses 0 or 99999.
        if (host[0] != ':' || host.size() == 1 || host.size() > 6) return FALSE;
        for (std::size_t i = 1; i < host.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(host[i]))) return FALSE;
        out.port = std::atoi(host.c_str() + 1);
        if (out.port <= 0 || out.port > 65535) return FALSE;
    }
    if (out.host.empty()) return FALSE;
    for (char c : out.host)
        if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') return FALSE;
    if (!DecodeCommandText(path, out.path)) return FALSE;
    return TRUE;
}

BOOL ParsePasvReply(const std::string& line, std::string& host, int& port) {
    std::size_t open = line.find('('), close = line.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return FALSE;
    std::string inner = line.substr(open + 1, close - open - 1);
    std::vector<int> n;
    std::size_t pos = 0;
    // "<=" gives a trailing comma one more pass, in which the empty part is refused.
    while (pos <= inner.size()) {
        std::size_t comma = inner.find(',', pos);
        std::string part =
            inner.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        while (!part.empty() && part.front() == ' ') part.erase(part.begin());
        while (!part.empty() && part.back() == ' ') part.pop_back();
        if (part.empty() || part.size() > 3) return FALSE;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return FALSE;
        int v = std::atoi(part.c_str());
        if (v > 255) return FALSE;
        n.push_back(v);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    if (n.size() != 6) return FALSE;
    host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
           std::to_string(n[3]);
    // High byte first: "195,80" is 195 * 256 + 80 = 50000. With both at most 255 the result cannot
    // pass 65535.
    port = n[4] * 256 + n[5];
    return port > 0 ? TRUE : FALSE;
}

CFtpClient::CFtpClient(TcpCancel cancel, CTcpOptions options)
    : m_cancel(cancel), m_options(std::move(options)) {}

CFtpClient::~CFtpClient() {
    CloseData();
    CloseControl();
}

// The server's greeting is left unread; Logon takes it before sending USER. The binary flag is
// cleared because a new session has not been sent TYPE yet.
BOOL CFtpClient::Connect(const std::string& host, int port) {
    CloseControl();
    m_binary = false;
    m_control = TcpConnect(m_cancel, host, port, m_options);
    if (m_control < 0) return FALSE;
    m_reader.Reset(m_control);
    return TRUE;
}

// The client owns fd from here on and closes it with the control connection.
void CFtpClient::AttachControl(int fd) {
    CloseControl();
    m_binary = false;
    m_control = fd;
    m_reader.Reset(fd);
}

BOOL CFtpClient::Logon(const std::string& host, int port, const std::string& user,
                       const std::string& password) {
    return Connect(host, port) && ReadReply() && SendCommand("USER " + user + "\r\n") &&
                   ReadReply() && SendCommand("PASS " + password + "\r\n") && ReadReply()
               ? TRUE
               : FALSE;
}

// When QUIT cannot be sent whole, the control connection stays open until CloseControl or the
// destructor.
BOOL CFtpClient::Logoff() {
    // Said also after a stop, so it waits for nothing but a full send buffer.
    static const std::string kQuit = "QUIT \r\n";
    if (m_control < 0 || TcpSend(nullptr, m_control, kQuit.data(), kQuit.size(), 1000) !=
                             static_cast<long>(kQuit.size()))
        return FALSE;
    CloseControl();
    return TRUE;
}

// Sends the text as given: the caller supplies the closing CR LF and a path free of both. A
// partial send counts as failure.
BOOL CFtpClient::SendCommand(const std::string& line) {
    if (m_control < 0) return FALSE;
    return TcpSend(m_cancel, m_control, line.data(), line.size(), m_options.idleTimeoutMs) ==
                   static_cast<long>(line.size())
               ? TRUE
               : FALSE;
}

BOOL CFtpClient::ReadReplyLine() {
    if (m_control < 0) return FALSE;
    std::string line;
    if (!m_reader.ReadLine(m_cancel, line, kMaxReplyLine, m_options.idleTimeoutMs)) return FALSE;
    m_lastReply = line;
    // An empty line leaves the class of the line before it in place.
    if (!line.empty()) m_replyClass = line[0];
    return TRUE;
}

BOOL CFtpClient::ReadReply() {
    if (!ReadReplyLine()) return FALSE;
    if (m_lastReply.size() > 3 && m_lastReply[3] == '-') {
        int code = LeadingCode(m_lastReply);
        // After "230-Welcome" lines are read until "230 Done", which stays in m_lastReply. An
        // opening line without a valid code can match no end, so it runs to the line limit and
        // fails.
        for (int i = 0; i < kMaxReplyLines; ++i) {
            if (!ReadReplyLine()) return FALSE;
            // Only the code followed by a blank ends it: "2301 ..." or the
            // code and a tab are text of the reply.
            if (m_lastReply.size() >= 4 && m_lastReply[3] == ' ' &&
                LeadingCode(m_lastReply) == code && code != 0)
                return TRUE;
        }
        return FALSE;
    }
    return TRUE;
}

BOOL CFtpClient::SetBinary() {
    if (m_binary) return TRUE;
    if (!SendCommand("TYPE I \r\n") || !ReadReply()) return FALSE;
    m_binary = true;
    return TRUE;
}

int CFtpClient::ReplyCode() const {
    return LeadingCode(m_lastReply);
}

// Does not send TYPE itself, so SetBinary belongs before it. On FALSE, size is 0.
BOOL CFtpClient::GetFileSize(const std::string& path, std::int64_t& size) {
    size = 0;
    if (!SendCommand("SIZE " + path + "\r\n") || !ReadReply()) return FALSE;
    if (ReplyCode() != 213) return FALSE;
    std::size_t blank = m_lastReply.find(' ');
    if (blank == std::string::npos) return FALSE;
    const char* s = m_lastReply.c_str() + blank + 1;
    // strtoll would skip blanks and take a sign; this demands a digit right after the first blank.
    if (!std::isdigit(static_cast<unsigned char>(*s))) return FALSE;
    char* end = nullptr;
    long long v = std::strtoll(s, &end, 10);
    if (v < 0) return FALSE;
    size = v;
    return TRUE;
}

BOOL CFtpClient::OpenTransfer(const std::string& path, std::int64_t offset, BOOL resume,
                              BOOL& resumed) {
    resumed = FALSE;
    if (!SetBinary()) return FALSE;
    if (!SendCommand("PASV \r\n") || !ReadReply()) return FALSE;
    std::string named;
    int port = 0;
    if (!ParsePasvReply(m_lastReply, named, port)) return FALSE;
    // The data connection goes where the control connection goes.
    CTcpAddress peer;
    if (!TcpPeerAddress(m_control, peer)) return FALSE;
    // Only the port is replaced, in network byte order; ParsePasvReply has kept it within
    // 1..65535, so the cast loses nothing.
    if (peer.addr.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&peer.addr)->sin_port = htons(static_cast<uint16_t>(port));
    else if (peer.addr.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&peer.addr)->sin6_port = htons(static_cast<uint16_t>(port));
    else
        return FALSE;
    CloseData();
    m_data = TcpConnectAddress(m_cancel, peer, m_options.connectTimeoutMs);
    if (m_data < 0) return FALSE;
    if (resume && offset > 0) {
        if (!SendCommand("REST " + std::to_string(offset) + "\r\n")) return FALSE;
        // A refused REST is no failure: resumed stays FALSE, RETR sends the file from its start,
        // and the caller must not append to what it has.
        if (ReadReply() && ReplyCode() == 350) resumed = TRUE;
    }
    if (!SendCommand("RETR " + path + "\r\n") || !ReadReply()) return FALSE;
    // A 1xx reply only opens the transfer. The server's closing reply is still to come, and must
    // be read before the next command's reply can be.
    return m_replyClass == '1' ? TRUE : FALSE;
}

long CFtpClient::ReadData(void* buffer, std::size_t length) {
    if (m_data < 0) return -1;
    return TcpRecvSome(m_cancel, m_data, buffer, length, m_options.idleTimeoutMs);
}

void CFtpClient::CloseData() {
    TcpClose(m_data);
}

void CFtpClient::CloseControl() {
    TcpClose(m_control);
    // The reader must not keep the number of a closed socket, which the system may hand out again.
    m_reader.Reset(-1);
}
