// The download engine for ftp addresses: log on (anonymous when the address
// names no user), SIZE, a passive binary RETR continued with REST from the
// partial file's size, the data appended block by block, QUIT.
#pragma once

#include <string>

#include "media/download/downloadengine.h"
#include "media/download/ftpclient.h"

// The password of an anonymous log-on.
inline constexpr const char* FTP_ANONYMOUS_PASSWORD = "qv";

class CFtpDownloadEngine : public CDownloadEngineBase {
public:
    CFtpDownloadEngine() = default;
    ~CFtpDownloadEngine() override;

    // The credential arguments are not used: an ftp address carries its own.
    BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL auth,
              const std::string& user, const std::string& password) override;

    const CFtpUrl& Address() const { return m_address; }
    // Time-outs and the resolver of the connections (tests shorten them).
    void SetTcpOptions(const CTcpOptions& options) { m_tcp = options; }

protected:
    DownloadWorker MakeWorker(BOOL resume) override;

private:
    CFtpUrl m_address;
    CTcpOptions m_tcp;
};
