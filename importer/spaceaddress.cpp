/*
 * Builds the member-page address for a sign-in name and picks a space's host out of a page. A host
 * from the environment and a host found in a page pass the same check, IsValidSpaceHost, before
 * they are returned.
 */
#include "importer/spaceaddress.h"

#include <cstdlib>

#include "importer/regexpmatcher.h"

std::string GetMemberPagesHost() {
    const char* own = std::getenv("KESTRIN_MEMBER_HOST");
    // An unset, empty or malformed override falls back to the built-in host.
    if (own && *own && IsValidSpaceHost(own)) return own;
    return kDefaultMemberPagesHost;
}

std::string MakeMemberPageUrl(const std::string& memberHost, const std::string& signinName) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "http://" + memberHost + "/";
    for (unsigned char c : signinName) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~' || c == '@';
        if (plain) {
            url.push_back(static_cast<char>(c));
        } else {
            // The high four bits give the first digit, so a space (0x20) becomes %20; the unsigned
            // type keeps bytes from 0x80 up from indexing below the table.
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

bool IsValidSpaceHost(const std::string& host) {
    size_t colon = host.find(':');
    // Without a colon the count is npos, which takes the whole string as the name.
    std::string name = host.substr(0, colon);
    if (name.empty() || name.size() > 253) return false;
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '-'))
            return false;
    if (colon == std::string::npos) return true;
    std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (unsigned char c : port)
        if (c < '0' || c > '9') return false;
    // The limit of five digits keeps the number within an int; 65535 passes and 65536 is refused.
    return std::atoi(port.c_str()) <= 65535;
}

std::string FindSpaceHost(const std::string& page) {
    CRegExpMatcher matcher;
    matcher.SetIgnoreCase(true);
    matcher.SetPattern(kSpaceFeedPattern);
    for (BOOL found = matcher.Begin(page); found; found = matcher.NextMatch()) {
        std::string host = matcher.GetSubMatch(0);
        if (IsValidSpaceHost(host)) return host;
    }
    return {};
}
