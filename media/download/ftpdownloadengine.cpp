#include "media/download/ftpdownloadengine.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/transport/httptransport.h"
#include "media/download/curltransfer.h"
#include "media/download/curlurl.h"

namespace {

// The decoded path as the request's URL writes it: '/' as it stands,
// everything but the unreserved characters as "%XX".
std::string EncodeFtpPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// The size of a "213 <digits>" answer to SIZE, or -1.
std::int64_t FtpSizeReply(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    if (line.size() < 5 || line.compare(0, 4, "213 ") != 0) return -1;
    std::size_t at = 4;
    while (at < line.size() && line[at] == ' ') ++at;
    if (at == line.size() || line.size() - at > 18) return -1;
    for (std::size_t i = at; i < line.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
    return std::strtoll(line.c_str() + at, nullptr, 10);
}

struct CFtpConfig {
    std::shared_ptr<const CHttpNetwork> network;
    std::string url;
    std::string path;  // decoded, as SIZE and REST name it
    std::string user;
    std::string password;
    BOOL auth = FALSE;
    std::string proxyUser;
    std::string proxyPassword;
};

// One session's state, shared by the callbacks.
struct CFtpTransfer : CCurlDownloadState {
    std::int64_t size = -1;  // from the answer to SIZE
    std::int64_t present = 0;
    bool resumeAsked = false;
    bool decided = false;
    bool restart = false;  // the partial file cannot go on: afresh
    bool failed = false;
    WPARAM reason = DOWNLOAD_FAILED_UNKNOWN;
    std::string detail;

    bool Fail(WPARAM why, std::string text) {
        failed = true;
        reason = why;
        detail = std::move(text);
        return false;
    }
    // At the first data byte, or at the end of a session without data: the
    // size, and whether the partial file goes on (REST was taken, or the
    // session would have failed) or starts again.
    bool Decide() {
        decided = true;
        if (size < 0) return Fail(DOWNLOAD_FAILED_BAD_REPLY, "the server gave no size");
        if (resumeAsked && present > size) {
            restart = true;
            return false;
        }
        job->Notify(WM_DOWNLOAD_TOTAL, static_cast<WPARAM>(size));
        if (!resumeAsked) {
            present = 0;
            if (!job->TruncatePartial(0))
                return Fail(DOWNLOAD_FAILED_FILE, "the partial file could not be emptied");
        }
        job->Notify(WM_DOWNLOAD_OFFSET, static_cast<WPARAM>(present));
        return true;
    }
};

size_t OnFtpReply(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CFtpTransfer*>(static_cast<CCurlDownloadState*>(user));
    const std::int64_t announced = FtpSizeReply(std::string(data, size * count));
    if (announced >= 0) t->size = announced;
    return size * count;
}

size_t OnFtpData(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<CFtpTransfer*>(static_cast<CCurlDownloadState*>(user));
    const size_t n = size * count;
    if (t->job->IsStopped()) return 0;
    if (!t->decided && !t->Decide()) return 0;
    const std::int64_t room = std::max<std::int64_t>(0, t->size - t->present);
    const size_t take = static_cast<std::int64_t>(n) > room ? static_cast<size_t>(room) : n;
    if (take > 0 && !t->job->Append(data, take)) {
        t->Fail(DOWNLOAD_FAILED_FILE, "the partial file could not be written");
        return 0;
    }
    t->present += static_cast<std::int64_t>(take);
    t->job->SetAllIn(take == n && t->present == t->size);
    if (take < n) {
        t->Fail(DOWNLOAD_FAILED_BAD_REPLY,
                "the server sent more than the " + std::to_string(t->size) + " bytes it announced");
        return 0;
    }
    return n;
}

// One session; true when it should run again without resuming (the server
// refused REST, or the partial file is longer than the server's).
bool RunFtpSession(const CFtpConfig& config, bool resume, CMediaDownloadJob& job) {
    CURL* curl = curl_easy_init();
    if (!curl) {
        job.NotifyFailure(DOWNLOAD_FAILED_UNKNOWN, "no transfer handle");
        return false;
    }
    CFtpTransfer t;
    t.job = &job;
    t.present = std::max<std::int64_t>(0, job.PartialSize());
    t.resumeAsked = resume && t.present > 0;

    // SIZE and REST are ours, sent right before RETR: libcurl would end the
    // data at the announced size and so never see a server that sends more.
    curl_slist* commands = curl_slist_append(nullptr, ("SIZE " + config.path).c_str());
    if (t.resumeAsked)
        commands = curl_slist_append(commands, ("REST " + std::to_string(t.present)).c_str());

    curl_easy_setopt(curl, CURLOPT_URL, config.url.c_str());
    ApplyHttpTransferRules(curl, *config.network, config.auth, config.proxyUser,
                           config.proxyPassword);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
    // Through an HTTP proxy the session is tunnelled, so it stays FTP.
    curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERNAME, config.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, config.password.c_str());
    // One RETR of the whole path, no CWD on the way.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     std::max(1L, config.network->Options().lowSpeedSeconds));
    curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, commands);
    SetCurlDownloadCallbacks(curl, &t, OnFtpReply, OnFtpData);

    const CURLcode rc = curl_easy_perform(curl);
    const bool sized = t.size >= 0;
    // Every byte the server announced came, and nothing more.
    const bool allIn = t.decided && !t.failed && sized && t.present == t.size;
    bool again = false;
    if (job.IsStopped()) {
        // Stopped: nothing more is reported. A stop that came when every
        // byte was in (the server still owed its closing reply) does not
        // take the finished file from the owner.
        if (allIn) job.Complete();
    } else if (!t.decided && t.resumeAsked && sized && t.present == t.size) {
        // Everything is here already: a REST at the end is answered
        // differently by every server, whatever came of it.
        t.Decide();
        job.Complete();
    } else if (t.restart || (!t.decided && t.resumeAsked && sized &&
                             (rc == CURLE_QUOTE_ERROR || t.present > t.size))) {
        again = true;
    } else if (allIn) {
        // Whatever the server's closing word was, or its silence: the file
        // is whole.
        job.Complete();
    } else if (rc == CURLE_OK && !t.failed && (t.decided || t.Decide())) {
        if (t.present == t.size) {
            job.Complete();
        } else {
            job.NotifyFailure(DOWNLOAD_FAILED_CUT, "the data ended after " +
                                                       std::to_string(t.present) + " of " +
                                                       std::to_string(t.size) + " bytes");
        }
    } else if (t.failed) {
        // Stopped by us at the data: the detail says why.
        job.NotifyFailure(t.reason, t.detail);
    } else {
        job.NotifyFailure(CurlFailureReason(curl, rc), CurlFailureDetail(curl, rc, t.errorBuffer));
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(commands);
    return again;
}

}  // namespace

BOOL ParseFtpUrl(const std::string& url, CFtpUrl& out) {
    out = CFtpUrl();
    CCurlUrl parsed;
    if (!parsed.SetWithScheme(url, "ftp")) return FALSE;
    out.host = parsed.Host();
    out.port = parsed.Port(21);
    // The query belongs to the file's name; the fragment does not. Decoding
    // refuses what would end a command line.
    if (parsed.Has(CURLUPART_QUERY)) {
        parsed.Replace(CURLUPART_PATH,
                       parsed.Get(CURLUPART_PATH) + "%3F" + parsed.Get(CURLUPART_QUERY));
        parsed.Clear(CURLUPART_QUERY);
    }
    if (out.port < 0 || out.host.empty() ||
        !parsed.Get(CURLUPART_USER, out.user, CURLU_URLDECODE) ||
        !parsed.Get(CURLUPART_PASSWORD, out.password, CURLU_URLDECODE) ||
        !parsed.Get(CURLUPART_PATH, out.path, CURLU_URLDECODE))
        return FALSE;
    return TRUE;
}

CFtpDownloadEngine::~CFtpDownloadEngine() {
    Stop();
}

BOOL CFtpDownloadEngine::Init(HWND owner, const std::string& url, const std::string& target,
                              BOOL auth, const std::string& user, const std::string& password) {
    InitCommon(owner, url, target);
    m_auth = auth;
    m_proxyUser = user;
    m_proxyPassword = password;
    m_requestUrl.clear();
    // A folder is no file to download.
    if (!ParseFtpUrl(url, m_address) || m_address.path.back() == '/') {
        m_address = CFtpUrl();
        return FALSE;
    }
    if (m_address.user.empty()) {
        m_address.user = "anonymous";
        m_address.password = FTP_ANONYMOUS_PASSWORD;
    }
    const bool ipv6 = m_address.host.find(':') != std::string::npos;
    // "%2F" keeps the leading '/': the path is sent whole, from the root.
    m_requestUrl = "ftp://" + (ipv6 ? "[" + m_address.host + "]" : m_address.host) + ":" +
                   std::to_string(m_address.port) + "/%2F" +
                   EncodeFtpPath(m_address.path.substr(1));
    return TRUE;
}

DownloadWorker CFtpDownloadEngine::MakeWorker(BOOL resume) {
    CFtpConfig config;
    config.network = m_network;
    config.url = m_requestUrl;
    config.path = m_address.path;
    config.user = m_address.user;
    config.password = m_address.password;
    config.auth = m_auth;
    config.proxyUser = m_proxyUser;
    config.proxyPassword = m_proxyPassword;
    return [config, resume](CMediaDownloadJob& job) {
        InitHttpTransport();
        if (config.url.empty()) {
            job.NotifyFailure(DOWNLOAD_FAILED_NO_HOST, "no address");
            return;
        }
        if (RunFtpSession(config, resume != FALSE, job)) RunFtpSession(config, false, job);
    };
}
