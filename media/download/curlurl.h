// Addresses read by libcurl's URL parser (CURLU), for every download engine:
// HTTP as libcurl takes it, and the ftp, mms and rtsp addresses with the
// rules each engine keeps on top (a port within 1..65535, the text after
// the host as written).
#pragma once

#include <curl/curl.h>

#include <string>

class CCurlUrl {
public:
    CCurlUrl() : m_url(curl_url()) {}
    ~CCurlUrl() { curl_url_cleanup(m_url); }
    CCurlUrl(const CCurlUrl&) = delete;
    CCurlUrl& operator=(const CCurlUrl&) = delete;

    // text as libcurl reads an address (flags: CURLU_*); false when it
    // refuses it.
    bool Set(const std::string& text, unsigned int flags);
    // An address of one of the engines' own schemes: text starts with
    // "<scheme>://" (any letter case), names a host, and holds no control
    // character; spaces and dot segments stay as written.
    bool SetWithScheme(const std::string& text, const char* scheme);

    // The part as stored (flags 0) or decoded (CURLU_URLDECODE, which fails
    // for a control character in the result); empty when the address has
    // none. False when the part is there but cannot be given.
    bool Get(CURLUPart part, std::string& out, unsigned int flags = 0) const;
    std::string Get(CURLUPart part) const;
    bool Has(CURLUPart part) const;
    void Clear(CURLUPart part) { curl_url_set(m_url, part, nullptr, 0); }
    bool Replace(CURLUPart part, const std::string& text) {
        return curl_url_set(m_url, part, text.c_str(), 0) == CURLUE_OK;
    }

    // The host, an IPv6 address without its brackets.
    std::string Host() const;
    // The port written in the address, fallback when it names none, -1 when
    // it names 0 or an empty one ("host:").
    int Port(int fallback) const;
    // What follows the host's '/' as written: the path, "?query" and
    // "#fragment".
    std::string AfterHost() const;

private:
    CURLU* m_url;
    bool m_emptyPort = false;
};

// "name://" at the start.
bool UrlHasScheme(const std::string& text);
