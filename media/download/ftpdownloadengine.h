// The download engine for ftp addresses, on libcurl: log on (anonymous when
// the address names no user), the file's size, a passive binary retrieval
// (EPSV, then PASV) continued with REST from the partial file's size, QUIT.
//
// The data connection always goes to the control connection's peer: the
// host a PASV reply names is never connected to, so a server cannot send the
// client to another machine. The file is the size the server announced: a
// server that sends more fails the download with the announced bytes kept,
// and one that sends less fails it too. A server that refuses REST, or a
// partial file longer than the server's, gets the file afresh.
//
// The proxy of the transfers (the transport's, else the system's ftp_proxy)
// carries the session as a tunnel, and the network user and password given
// to Init go to that proxy only.
#pragma once

#include <string>

#include "media/download/downloadengine.h"

// The pieces of an ftp address. User, password and path are percent-decoded.
struct CFtpUrl {
    std::string host;  // an IPv6 address without its brackets
    int port = 21;
    std::string user;  // empty when the address names none
    std::string password;
    std::string path;  // with its leading '/'
};
// FALSE for another scheme, an empty host, a bad port, or a user, password
// or path that holds CR, LF or NUL once decoded (it would end the command
// line and start another).
BOOL ParseFtpUrl(const std::string& url, CFtpUrl& out);

// The password of an anonymous log-on.
inline constexpr const char* FTP_ANONYMOUS_PASSWORD = "qv";

class CFtpDownloadEngine : public CDownloadEngineBase {
public:
    CFtpDownloadEngine() = default;
    ~CFtpDownloadEngine() override;

    // The user and password of the address log on; auth, user and password
    // are the network settings' proxy credentials.
    BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL auth,
              const std::string& user, const std::string& password) override;

    const CFtpUrl& Address() const { return m_address; }
    // What the transfer asks for: the address without user information,
    // its path sent as it stands (from the server's root).
    const std::string& RequestUrl() const { return m_requestUrl; }

protected:
    DownloadWorker MakeWorker(BOOL resume) override;

private:
    CFtpUrl m_address;
    std::string m_requestUrl;
    BOOL m_auth = FALSE;
    std::string m_proxyUser;
    std::string m_proxyPassword;
};
