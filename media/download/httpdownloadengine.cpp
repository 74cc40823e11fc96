/*
 * Fetches an http or https address into a job's partial file with one libcurl request, or two when
 * a resumed reply cannot be used. Init turns the address into the request text, and MakeWorker
 * copies that text, the network and the credentials into a config that the worker keeps. While
 * libcurl runs, the header callback stores Content-Range, the first body block makes Decide judge
 * the reply, and accepted blocks are appended. The callbacks share one CHttpTransfer on
 * RunTransfer's stack, whose flags are read after the transfer to choose between completing,
 * asking again and failing.
 */
#include "media/download/httpdownloadengine.h"

#include <curl/curl.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "core/transport/httptransport.h"
#include "media/download/curltransfer.h"
#include "media/download/curlurl.h"

namespace {

// The text is tried as it stands first; only when that is refused may libcurl percent-encode it,
// for example when the path holds a space.
bool ParseHttpUrl(const std::string& text, CCurlUrl& url) {
    if (!url.Set(text, 0) && !url.Set(text, CURLU_URLENCODE)) return false;
    std::string scheme = url.Get(CURLUPART_SCHEME);
    return strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0;
}

// The start of "bytes S-E/T", or -1; *whole gets T of "bytes */T" (or -1).
std::int64_t ContentRangeStart(const std::string& value, std::int64_t* whole) {
    // Set before the first return, so the caller reads -1 on each path that finds no size.
    if (whole) *whole = -1;
    size_t p = 0;
    while (p < value.size() && std::isspace(static_cast<unsigned char>(value[p]))) ++p;
    if (strncasecmp(value.c_str() + p, "bytes", 5) != 0) return -1;
    p += 5;
    while (p < value.size() && (value[p] == ' ' || value[p] == '=')) ++p;
    if (p < value.size() && value[p] == '*') {
        size_t slash = value.find('/', p);
        if (whole && slash != std::string::npos) {
            const char* s = value.c_str() + slash + 1;
            char* end = nullptr;
            long long n = std::strtoll(s, &end, 10);
            if (end != s && n >= 0) *whole = n;
        }
        return -1;
    }
    // strtoll alone would take a sign or turn missing digits into 0, so a digit is required.
    // "bytes 500-999/1000" gives 500, the parse ending at the '-'.
    if (p >= value.size() || !std::isdigit(static_cast<unsigned char>(value[p]))) return -1;
    return std::strtoll(value.c_str() + p, nullptr, 10);
}

struct CHttpConfig {
    std::shared_ptr<const CHttpNetwork> network;
    std::string url;
    BOOL auth = FALSE;
    std::string user;
    std::string password;
    BOOL resume = FALSE;
};

// One transfer's state, shared by the callbacks.
struct CHttpTransfer : CCurlDownloadState {
    CURL* curl = nullptr;
    // True when this request carried a Range; only then can a 206 or a 416 be accepted.
    bool ranged = false;
    // Bytes kept from the partial file. Decide sets it to 0 for a whole-file reply, so present +
    // written stays the length of the file so far.
    std::int64_t present = 0;
    std::string contentRange;
    bool decided = false;
    bool failed = false;  // a status or file failure
    WPARAM reason = DOWNLOAD_FAILED_UNKNOWN;
    bool restart = false;  // a 206 from the wrong offset: fetch afresh
    bool completeBy416 = false;
    std::int64_t expected = -1;  // the whole file's size, when the reply gives it
    std::int64_t written = 0;    // body bytes appended

    // Every byte of the file is in the partial file.
    bool AllThere() const { return decided && expected >= 0 && present + written == expected; }

    // Decides at the first body byte (or at the end of a body-less reply)
    // what the reply means; false stops the transfer.
    bool Decide() {
        // Set before any check, so a refused reply is not judged a second time.
        decided = true;
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        if (code == 416 && ranged) {
            std::int64_t whole = -1;
            ContentRangeStart(contentRange, &whole);
            if (whole == present) {
                completeBy416 = true;  // its body is not part of the file
                return true;
            }
        }
        if (code < 200 || code > 206) {
            failed = true;
            reason = DownloadFailedStatus(code);
            return false;
        }
        bool appending = false;
        if (code == 206) {
            // With 5000 bytes present only a start of 5000 may be appended. A missing header reads
            // as -1, which cannot match because present is not negative. A 206 nobody asked for
            // fails at once, since a restart would only send another request without a range.
            if (!ranged || ContentRangeStart(contentRange, nullptr) != present) {
                // Appending this at another offset would corrupt the file.
                restart = ranged;
                failed = !ranged;
                reason = DOWNLOAD_FAILED_BAD_REPLY;
                return false;
            }
            appending = true;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // The length counts this body only: 3000 more after 5000 present makes 8000. Without a
        // length, expected stays -1, no total is posted and AllThere cannot be true.
        if (length >= 0) {
            expected = appending ? present + length : length;
            job->Notify(WM_DOWNLOAD_TOTAL, static_cast<WPARAM>(expected));
        }
        // A whole-file reply replaces what is on disk. The cut must come before the first Append,
        // or the new bytes would follow the old ones.
        if (!appending) {
            present = 0;
            if (!job->TruncatePartial(0)) {
                failed = true;
                reason = DOWNLOAD_FAILED_FILE;
                return false;
            }
        }
        job->Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(present));
        return true;
    }
};

// user must be a CCurlDownloadState pointer to a CHttpTransfer, hence the two casts. Returning
// less than the full size would make libcurl abort.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CHttpTransfer*>(static_cast<CCurlDownloadState*>(user));
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        t->contentRange.clear();  // a new reply (after a redirect or a proxy round)
    } else if (strncasecmp(line.c_str(), "Content-Range:", 14) == 0) {
        t->contentRange = line.substr(14);
        while (!t->contentRange.empty() &&
               (t->contentRange.back() == '\r' || t->contentRange.back() == '\n'))
            t->contentRange.pop_back();
    }
    return size * count;
}

// Returning 0 for a block that has bytes makes libcurl end the transfer with a write error;
// RunTransfer then reads the reason from the flags.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CHttpTransfer*>(static_cast<CCurlDownloadState*>(user));
    size_t n = size * count;
    if (t->job->IsStopped()) return 0;
    if (!t->decided && !t->Decide()) return 0;
    // The body of an accepted 416 is reported as taken but not stored, so the transfer ends
    // normally.
    if (t->completeBy416 || n == 0) return n;
    if (!t->job->Append(data, n)) {
        t->failed = true;
        t->reason = DOWNLOAD_FAILED_FILE;
        return 0;
    }
    // Counted only after the append succeeded, so AllThere does not run ahead of the file.
    t->written += static_cast<std::int64_t>(n);
    return n;
}

// One request; returns true when it should be sent again without a range.
bool RunTransfer(const CHttpConfig& config, bool allowRange, CMediaDownloadJob& job) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        job.NotifyFailure(DOWNLOAD_FAILED_UNKNOWN, "no transfer handle");
        return false;
    }
    CHttpTransfer t;
    t.job = &job;
    t.curl = curl;
    t.present = job.PartialSize();
    if (t.present < 0) t.present = 0;
    // The second attempt passes allowRange false, so restart cannot be set again and the retry
    // ends there.
    t.ranged = allowRange && config.resume && t.present > 0;

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, config.url.c_str());
    ApplyHttpTransferRules(curl, *config.network, config.auth, config.user, config.password);
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    std::string range;
    if (t.ranged) {
        range = std::to_string(t.present) + "-";
        curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    }
    SetCurlDownloadCallbacks(curl, &t, OnHeader, OnBody);

    CURLcode rc = curl_easy_perform(curl);
    bool again = false;
    if (job.IsStopped()) {
        // Stopped: nothing more is reported. A stop that came when every
        // byte was in does not take the finished file from the owner.
        if (!t.failed && t.AllThere()) job.Complete();
    } else if (t.restart) {
        again = true;
    } else if (rc == CURLE_OK && !t.failed && (t.decided || t.Decide())) {
        // An empty reply calls no body callback, so the condition above runs Decide itself; an
        // empty file thus still cuts the old partial one.
        if (t.completeBy416) {
            // Decide returned early for the 416 without posting these two, so the owner gets total
            // and offset here, both the size on disk.
            job.Notify(WM_DOWNLOAD_TOTAL, static_cast<WPARAM>(t.present));
            job.Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(t.present));
        }
        job.Complete();
    } else if (t.restart) {
        // Reached when the Decide call in the condition above set restart for a reply without a
        // body, after the first restart test had passed.
        again = true;
    } else if (t.failed && t.reason != DOWNLOAD_FAILED_UNKNOWN) {
        // Stopped by us at the reply: the reply says why.
        job.NotifyFailure(t.reason, DownloadFailureName(t.reason));
    } else {
        job.NotifyFailure(CurlFailureReason(curl, rc), CurlFailureDetail(curl, rc, t.errorBuffer));
    }
    // libcurl does not copy the header list, so it is freed only after the transfer. The handle
    // goes last because the failure texts above still read it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return again;
}

}  // namespace

CHttpDownloadEngine::~CHttpDownloadEngine() {
    Stop();
}

BOOL CHttpDownloadEngine::Init(HWND owner, const std::string& url, const std::string& target,
                               BOOL auth, const std::string& user, const std::string& password) {
    InitCommon(owner, url, target);
    m_auth = auth;
    m_user = user;
    m_password = password;
    // Cleared before parsing, so a refused address leaves no parts of an earlier one.
    m_requestUrl.clear();
    m_host.clear();
    m_object.clear();
    m_port = 80;

    CCurlUrl parsed;
    if (!ParseHttpUrl(url, parsed)) {
        if (UrlHasScheme(url)) return FALSE;  // another protocol's address
        CCurlUrl again;
        // Parsed here before the recursive call, so that call succeeds in its own first parse and
        // the recursion goes one level deep.
        if (!ParseHttpUrl("http://" + url, again)) return FALSE;
        m_url = "http://" + url;
        return Init(owner, m_url, target, auth, user, password);
    }
    // These parts must go before the URL is read back, because m_requestUrl is built from what
    // remains.
    parsed.Clear(CURLUPART_USER);
    parsed.Clear(CURLUPART_PASSWORD);
    parsed.Clear(CURLUPART_FRAGMENT);
    m_requestUrl = parsed.Get(CURLUPART_URL);
    m_host = parsed.Get(CURLUPART_HOST);
    std::string port;
    // The default-port flag makes an https address without a port give 443; 80 is used only when
    // no port comes back.
    parsed.Get(CURLUPART_PORT, port, CURLU_DEFAULT_PORT);
    m_port = port.empty() ? 80 : std::atoi(port.c_str());
    m_object = parsed.Get(CURLUPART_PATH);
    std::string query = parsed.Get(CURLUPART_QUERY);
    // libcurl returns the query without its '?': "/a.mp3" and "n=2" become "/a.mp3?n=2".
    if (!query.empty()) m_object += "?" + query;
    return m_requestUrl.empty() || m_host.empty() ? FALSE : TRUE;
}

DownloadWorker CHttpDownloadEngine::MakeWorker(BOOL resume) {
    CHttpConfig config;
    config.network = m_network;
    config.url = m_requestUrl;
    config.auth = m_auth;
    config.user = m_user;
    config.password = m_password;
    config.resume = resume;
    // The config is captured by value, so the worker does not read the engine's members.
    return [config](CMediaDownloadJob& job) {
        InitHttpTransport();
        if (config.url.empty()) {
            job.NotifyFailure(DOWNLOAD_FAILED_NO_HOST, "no address");
            return;
        }
        if (RunTransfer(config, true, job)) RunTransfer(config, false, job);
    };
}
