/*
 * Wraps a libcurl URL handle to check an address and read its parts. Set or SetWithScheme must
 * take an address first; the getters then ask the handle for a part and free the text libcurl
 * allocated for it. SetWithScheme also remembers a colon with no port behind it, which Port needs,
 * since the handle does not tell that from an address without a port.
 */
#include "media/download/curlurl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

bool CCurlUrl::Set(const std::string& text, unsigned int flags) {
    return m_url && curl_url_set(m_url, CURLUPART_URL, text.c_str(), flags) == CURLUE_OK;
}

bool CCurlUrl::SetWithScheme(const std::string& text, const char* scheme) {
    // libcurl would also take "scheme:/host" and "scheme:///host" (the
    // latter as the host "host"); an address here names its host after "//".
    const std::size_t length = std::strlen(scheme);
    if (text.size() < length + 3 || strncasecmp(text.c_str(), scheme, length) != 0 ||
        text.compare(length, 3, "://") != 0 || text.size() == length + 3 || text[length + 3] == '/')
        return false;
    // libcurl takes "host:" for the host without a port; here a ':' names one.
    const std::size_t start = length + 3;
    const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
    m_emptyPort = text[end - 1] == ':';
    return Set(text, CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS);
}

bool CCurlUrl::Get(CURLUPart part, std::string& out, unsigned int flags) const {
    out.clear();
    char* text = nullptr;
    CURLUcode rc = curl_url_get(m_url, part, &text, flags);
    if (rc == CURLUE_OK && text) out = text;
    curl_free(text);
    // A user, password, port, query or fragment the address lacks is a success with empty text;
    // Has tells it from one that is there.
    return rc == CURLUE_OK || rc == CURLUE_NO_USER || rc == CURLUE_NO_PASSWORD ||
           rc == CURLUE_NO_PORT || rc == CURLUE_NO_QUERY || rc == CURLUE_NO_FRAGMENT;
}

std::string CCurlUrl::Get(CURLUPart part) const {
    std::string out;
    Get(part, out);
    return out;
}

bool CCurlUrl::Has(CURLUPart part) const {
    char* text = nullptr;
    CURLUcode rc = curl_url_get(m_url, part, &text, 0);
    curl_free(text);
    return rc == CURLUE_OK;
}

std::string CCurlUrl::Host() const {
    std::string host = Get(CURLUPART_HOST);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return host;
}

int CCurlUrl::Port(int fallback) const {
    // libcurl refuses what is no number or beyond 65535, but takes 0 and an
    // empty port.
    std::string port = Get(CURLUPART_PORT);
    // Looked at before the empty text, or "host:" would get the fallback.
    if (m_emptyPort) return -1;
    if (port.empty()) return fallback;
    int value = std::atoi(port.c_str());
    return value > 0 ? value : -1;
}

std::string CCurlUrl::AfterHost() const {
    std::string out = Get(CURLUPART_PATH);
    // Only one slash goes: the path "//a" gives "/a".
    if (!out.empty() && out[0] == '/') out.erase(0, 1);
    if (Has(CURLUPART_QUERY)) out += "?" + Get(CURLUPART_QUERY);
    if (Has(CURLUPART_FRAGMENT)) out += "#" + Get(CURLUPART_FRAGMENT);
    return out;
}

bool UrlHasScheme(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                               text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    return i > 0 && std::isalpha(static_cast<unsigned char>(text[0])) &&
           text.compare(i, 3, "://") == 0;
}
