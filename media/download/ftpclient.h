// A small FTP client (RFC 959) for one download: log on, ask for the size,
// open a passive binary retrieval (continued with REST), read the data.
//
// The data connection goes to the control connection's peer with the port
// of the PASV reply; the host a reply names is never connected to, so a
// server cannot send the client to another machine.
#pragma once

#include <cstdint>
#include <string>

#include "media/download/tcpsocket.h"
#include "platform/wintypes.h"

// The pieces of an ftp address. User, password and path are percent-decoded.
struct CFtpUrl {
    std::string host;
    int port = 21;
    std::string user;  // empty when the address names none
    std::string password;
    std::string path;  // with its leading '/'
};
// FALSE for another scheme, an empty host, a bad port, or a user, password
// or path that holds CR, LF or NUL once decoded (it would end the command
// line and start another).
BOOL ParseFtpUrl(const std::string& url, CFtpUrl& out);

// The port of "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" and the host
// it names; FALSE unless six numbers of 0..255 stand between the brackets.
BOOL ParsePasvReply(const std::string& line, std::string& host, int& port);

class CFtpClient {
public:
    CFtpClient(TcpCancel cancel, CTcpOptions options);
    ~CFtpClient();
    CFtpClient(const CFtpClient&) = delete;
    CFtpClient& operator=(const CFtpClient&) = delete;

    BOOL Connect(const std::string& host, int port);
    // Takes over a connected control socket (replies read from any stream).
    void AttachControl(int fd);
    // Connect, greeting, USER, PASS. The reply codes are not examined here:
    // a refused log-on shows at the next command.
    BOOL Logon(const std::string& host, int port, const std::string& user,
               const std::string& password);
    // QUIT, then the control connection is closed without waiting.
    BOOL Logoff();
    BOOL SendCommand(const std::string& line);
    BOOL ReadReplyLine();
    // One reply, all lines of a multi-line one ("nnn-" up to "nnn ").
    BOOL ReadReply();
    // TYPE I, once per connection (the reply code is not examined). Sent
    // before SIZE: servers give no size of a file in ASCII mode.
    BOOL SetBinary();
    // SIZE; only a 213 reply with a number gives a size.
    BOOL GetFileSize(const std::string& path, std::int64_t& size);
    // TYPE I unless already sent, PASV, the data connection, REST when resuming from offset > 0
    // (resumed when the server answers 350), RETR (a 1xx reply needed).
    BOOL OpenTransfer(const std::string& path, std::int64_t offset, BOOL resume, BOOL& resumed);
    // One read from the data connection: bytes, 0 at its end, -1 on an
    // error, a cancel or a time-out.
    long ReadData(void* buffer, std::size_t length);
    void CloseData();
    void CloseControl();

    const std::string& LastReply() const { return m_lastReply; }
    // The reply's number, 0 when it has none.
    int ReplyCode() const;
    char ReplyClass() const { return m_replyClass; }
    // Sockets to shut down from another thread to wake a blocked read.
    int ControlSocket() const { return m_control; }
    int DataSocket() const { return m_data; }

private:
    TcpCancel m_cancel;
    CTcpOptions m_options;
    int m_control = -1;
    int m_data = -1;
    CTcpLineReader m_reader;
    std::string m_lastReply;
    char m_replyClass = 0;
    bool m_binary = false;
};
