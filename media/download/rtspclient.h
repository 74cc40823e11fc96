// A small RTSP/1.0 client for the RealMedia download: requests with
// scheduled header lines, answers with their CSeq and session, and reads of
// the interleaved stream data that answer the server's own requests
// (SET_PARAMETER) with 451 on the way. One TCP connection, cancellable
// waits with time-outs (the TCP layer's).
#pragma once

#include <string>
#include <vector>

#include "media/download/realidentity.h"
#include "media/download/tcpsocket.h"
#include "platform/wintypes.h"

struct CRtspUrl {
    std::string host;
    int port = 554;  // also for a port outside 0..65535
    bool hasPath = false;
    std::string path;  // after the host's '/', letter case kept
};
BOOL ParseRtspUrl(const std::string& url, CRtspUrl& out);

// "RTSP/1.0 nnn" gives nnn, a line starting "SET_PARA" 10, anything else 0.
int RtspStatusCode(const std::string& line);

class CRtspClient {
public:
    CRtspClient(TcpCancel cancel, CTcpOptions options);
    ~CRtspClient();
    CRtspClient(const CRtspClient&) = delete;
    CRtspClient& operator=(const CRtspClient&) = delete;

    // Connects and sends the first OPTIONS with the client's identity (its
    // status is not examined). FALSE when the address is not rtsp or the
    // connection fails.
    BOOL Connect(const std::string& url, const std::string& userAgentLine = std::string());
    void Close();

    void AddHeader(const std::string& line);
    void ClearHeaders() { m_scheduled.clear(); }
    // The value of the first answer line with that name (any case), after
    // its ':' and blanks; FALSE when there is none.
    BOOL FindAnswer(const std::string& name, std::string& value) const;
    const std::vector<std::string>& Answers() const { return m_answers; }

    BOOL SendRequest(const std::string& method, const std::string& target);
    // The status of the answer, 0 when none could be read.
    int ReadAnswers();
    BOOL SendOk();

    // Each sends its request and returns the answer's status. An empty
    // target means the connection's own address.
    int RequestOptions(const std::string& target = std::string());
    int RequestDescribe(const std::string& target = std::string());
    int RequestSetup(const std::string& target);
    int RequestSetParameter(const std::string& target = std::string());
    int RequestPlay(const std::string& target = std::string());

    // Reads up to size bytes of interleaved data, answering a request of
    // the server that comes first. The count, less at the end of the
    // connection, -1 on a failure.
    long ReadData(void* buffer, std::size_t size);
    // Exactly size bytes (less only at the end of the connection).
    long ReadExact(void* buffer, std::size_t size);
    // One line of the connection (for bodies read line by line).
    BOOL ReadLine(std::string& line);

    const CRtspUrl& Address() const { return m_address; }
    const std::string& Url() const { return m_url; }
    const std::string& Session() const { return m_session; }
    const std::string& Server() const { return m_server; }
    DWORD CSeq() const { return m_cseq; }
    // The status of the last answer read, 0 when none could be read.
    int LastStatus() const { return m_lastStatus; }

private:
    std::string DefaultTarget(bool withPath) const;
    int Request(const std::string& method, const std::string& target);

    TcpCancel m_cancel;
    CTcpOptions m_options;
    int m_fd = -1;
    CTcpLineReader m_reader;
    CRtspUrl m_address;
    std::string m_url;
    std::string m_userAgent;
    std::string m_server;
    std::string m_session;
    DWORD m_cseq = 0;
    int m_lastStatus = 0;
    std::vector<std::string> m_answers;
    std::vector<std::string> m_scheduled;
};
