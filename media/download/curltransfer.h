// What the engines on libcurl (HTTP and FTP) share: the set-up of a
// download's transfer, and why a transfer failed, as the owner is told it
// and as the log says it.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/wintypes.h"

class CMediaDownloadJob;

// The state a download's callbacks share; each engine's own derives from it.
struct CCurlDownloadState {
    CMediaDownloadJob* job = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};
// The reply lines to onReply, the data to onData, both with the state; a
// transfer that ends as soon as the job is stopped (its sockets are shut
// down then) and tells its last bytes while it waits; large reads.
void SetCurlDownloadCallbacks(CURL* curl, CCurlDownloadState* state, curl_write_callback onReply,
                              curl_write_callback onData);

// The reason of WM_DOWNLOAD_FAILED for a transfer that ended with code: the
// connection's (refused, no answer, no such host, cut), the status the
// server or the proxy answered, or a reply that breaks the protocol.
WPARAM CurlFailureReason(CURL* curl, CURLcode code);
// curl's text for the code, its error buffer (when it holds anything) and
// the status answered, for the log.
std::string CurlFailureDetail(CURL* curl, CURLcode code, const char* errorBuffer);
