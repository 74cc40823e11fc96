// The download engine for rtsp addresses of RealMedia servers: a RealMedia
// session (connect, check that the server is a RealMedia one, negotiate the
// streams, follow a redirection), then the file header and the stream's
// packets written one after the other, so the partial file is a RealMedia
// file.
//
// Resume is by stream position: the packed position of the last packet in
// the file is kept in the resume trailer; a resumed session asks for play
// from that packet's time, drops what comes until that very packet (the
// same position and the same bytes) has passed, and writes from the packet
// after it. A file that holds no packet yet, whose header no longer matches
// the stream, or that does not end on the saved packet starts again, and so
// does one whose saved packet never comes. A complete file gets the real
// packet counts and data size in its header.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/download/rtspclient.h"
#include "media/download/streamdownloadengine.h"

// How many Location answers one start follows.
constexpr int REAL_MAX_REDIRECTS = 5;
// The largest file header a session accepts.
constexpr std::size_t REAL_MAX_HEADER = 65536;

// The address as the session sends it: scheme and host in lower case (the
// path keeps its case, as servers with case-sensitive names need), white
// space as '+', bytes from 0x80 on as the code page's bytes in "%XX", and
// other control bytes as "%XX", so nothing in it can end a request line.
std::string RealEncodeSourceUrl(const std::string& url);

// One RealMedia session: the connection, positioned at the stream's data,
// and the file header its description gave.
struct CRealSession {
    std::unique_ptr<CRtspClient> rtsp;
    std::string header;
    std::uint64_t total = 0;  // the announced size of the whole file
};
// Connects, checks the server kind and negotiates, following at most
// REAL_MAX_REDIRECTS Location answers of a refused description. None on
// any failure, a cancel included; *failure then says why (a reason of
// WM_DOWNLOAD_FAILED: the connection's, the refusal's status, a bad reply).
std::unique_ptr<CRealSession> RealSessionStart(TcpCancel cancel, const std::string& url,
                                               const CTcpOptions& tcp, DWORD startPosition,
                                               WPARAM* failure = nullptr);

class CRtspDownloadEngine : public CStreamDownloadEngine {
public:
    CRtspDownloadEngine();
    ~CRtspDownloadEngine() override;

    // FALSE for an address that is not rtsp; the credential arguments are
    // not used.
    BOOL Init(HWND owner, const std::string& url, const std::string& target, BOOL auth,
              const std::string& user, const std::string& password) override;
    const std::string& StreamUrl() const { return m_streamUrl; }
    void SetTcpOptions(const CTcpOptions& options) { m_tcp = options; }
    // The packed position of the last packet written (the resume value).
    DWORD StreamPosition() const { return ResumeValue(); }

protected:
    DownloadWorker MakeWorker(BOOL resume) override;

private:
    std::string m_streamUrl;
    CTcpOptions m_tcp;
};
