/*
 * Ties a libcurl handle to a download job and turns a failed transfer into a reason for the owner
 * and a text for the log. The set-up gives libcurl one state pointer for its callbacks; through it
 * the progress callback asks the job whether to end, and the socket callbacks register and close
 * descriptors with the job, so that a stop can shut them down. Afterwards the failure functions
 * ask the same handle for its status codes and system error, so they must run before it is cleaned
 * up.
 */
#include "media/download/curltransfer.h"

#include <sys/socket.h>

#include <cerrno>

#include "media/download/downloadengine.h"

namespace {

// A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK. CurlFailureReason gives
// that the unknown reason, and NotifyFailure drops it, as the job is stopped by then.
int StopWhenTheJobIs(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    CMediaDownloadJob* job = static_cast<CCurlDownloadState*>(user)->job;
    if (job->IsStopped()) return 1;
    // Bytes that came last are told while the transfer waits for more.
    job->ReportIfDue();
    return 0;
}

// The transfer's sockets are the job's to know, so that a stop can cut a
// transfer that waits for the network at once.
curl_socket_t OpenTransferSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    static_cast<CCurlDownloadState*>(user)->job->AddSocket(fd);
    return fd;
}

// libcurl may keep a connection after the transfer and close it only with the handle, so the state
// and its job must outlive curl_easy_cleanup.
int CloseTransferSocket(void* user, curl_socket_t fd) {
    static_cast<CCurlDownloadState*>(user)->job->CloseSocket(fd);
    return 0;
}

long Info(CURL* curl, CURLINFO what) {
    long value = 0;
    if (curl_easy_getinfo(curl, what, &value) != CURLE_OK) return 0;
    return value;
}

}  // namespace

void SetCurlDownloadCallbacks(CURL* curl, CCurlDownloadState* state, curl_write_callback onReply,
                              curl_write_callback onData) {
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 262144L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, state);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, state);
    // Without this libcurl does not call the progress function, and a waiting transfer would
    // neither see the stop flag nor report its last bytes.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopWhenTheJobIs);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, state->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OpenTransferSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, state);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, CloseTransferSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, state);
}

WPARAM CurlFailureReason(CURL* curl, CURLcode code) {
    // A proxy that refused the tunnel (its status goes to the log).
    if (Info(curl, CURLINFO_HTTP_CONNECTCODE) >= 300) return DOWNLOAD_FAILED_PROXY;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return DOWNLOAD_FAILED_NO_HOST;
        // A system error that DownloadFailureOfErrno does not know, 0 included, counts as refused;
        // ETIMEDOUT stays "no response".
        case CURLE_COULDNT_CONNECT: {
            const WPARAM why =
                DownloadFailureOfErrno(static_cast<int>(Info(curl, CURLINFO_OS_ERRNO)));
            return why == DOWNLOAD_FAILED_UNKNOWN ? DOWNLOAD_FAILED_REFUSED : why;
        }
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return DOWNLOAD_FAILED_NO_RESPONSE;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return DOWNLOAD_FAILED_CUT;
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_QUOTE_ERROR:
            // An FTP 550 gives 0x10000 + 550 = 66086; with no status at all the reply itself is
            // blamed.
            if (const long status = Info(curl, CURLINFO_RESPONSE_CODE); status > 0)
                return DownloadFailedStatus(status);
            return DOWNLOAD_FAILED_BAD_REPLY;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_FTP_WEIRD_PASS_REPLY:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_COULDNT_SET_TYPE:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_RANGE_ERROR:
        case CURLE_BAD_DOWNLOAD_RESUME:
            return DOWNLOAD_FAILED_BAD_REPLY;
        // libcurl ends this way when a write callback takes fewer bytes than it was given.
        case CURLE_WRITE_ERROR:
            return DOWNLOAD_FAILED_FILE;
        default:
            return DOWNLOAD_FAILED_UNKNOWN;
    }
}

std::string CurlFailureDetail(CURL* curl, CURLcode code, const char* errorBuffer) {
    std::string text = curl_easy_strerror(code);
    if (errorBuffer && *errorBuffer) text += std::string(": ") + errorBuffer;
    if (const long status = Info(curl, CURLINFO_RESPONSE_CODE); status > 0)
        text += " (status " + std::to_string(status) + ")";
    if (const long connect = Info(curl, CURLINFO_HTTP_CONNECTCODE); connect >= 300)
        text += " (proxy status " + std::to_string(connect) + ")";
    return text;
}
