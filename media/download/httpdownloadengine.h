// The download engine for http and https addresses: one GET, resumed with a
// byte range, on libcurl with the transport's rules (protocols, redirects,
// TLS, time-outs, proxy).
//
// Resume: with a non-empty partial file the request asks for "N-". A 206
// whose Content-Range starts at N appends; a 206 that starts anywhere else is
// dropped and the file is fetched afresh; any other 2xx starts afresh. A 416
// whose Content-Range names the size the partial file already has completes
// the download. Any other status fails (401 included: the network user and
// password go to an authenticating proxy only, never to the host).
//
// Each block is written to the partial file before its WM_DOWNLOAD_PROGRESS
// is posted, so every block the owner heard of is on disk.
#pragma once

#include <string>

#include "media/download/downloadengine.h"

class CHttpDownloadEngine : public CDownloadEngineBase {
public:
    CHttpDownloadEngine() = default;
    ~CHttpDownloadEngine() override;

    // A text without a scheme is read with "http://" in front of it. User
    // information in the address is dropped: it is never sent anywhere.
    BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL auth,
              const std::string& user, const std::string& password) override;

    // The address the engine requests (scheme added, user information gone).
    const std::string& RequestUrl() const { return m_requestUrl; }
    const std::string& Host() const { return m_host; }
    int Port() const { return m_port; }
    // Path and query.
    const std::string& Object() const { return m_object; }

protected:
    DownloadWorker MakeWorker(BOOL resume) override;

private:
    std::string m_requestUrl;
    std::string m_host;
    std::string m_object;
    int m_port = 80;
    BOOL m_auth = FALSE;
    std::string m_user;
    std::string m_password;
};
