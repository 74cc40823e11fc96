/*
 * Works out what the browse bar and its menus show or open, from plain values, files, the store
 * and the registry, without touching a window. The menu lists are gathered first and then handed
 * over complete, with CompareMenuNames giving one order for sorting and one test for repeated
 * addresses. Search settings are read from the ini file and then passed to MakeSearchUrl, which
 * reads nothing itself. Failures come back as ordinary values, such as an empty level, the default
 * template or FALSE, so callers need no separate error path.
 */
#include "mainwnd/reading/browsermodel.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/app/commands.h"
#include "core/storage/favoritesstore.h"
#include "core/text/texthelpers.h"
#include "core/transport/urlencode.h"
#include "feeds/displaystyles.h"
#include "mainwnd/reading/readingviewmodel.h"
#include "platform/registry.h"

namespace {

constexpr const char* kProgramSettingsKey = "Software\\Quorvel\\Settings";
constexpr const char* kWorkOfflineValue = "WorkOffline";
constexpr size_t kMaxSearchTemplate = 1023;

// Only the text is lowered, so the tail must be given in lower case.
bool EndsWithNoCase(const std::string& text, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i])
            return false;
    return true;
}

// Whether the text starts with a scheme: letters, digits, "+", "-" or "."
// after a first letter, then ":" that is not a port's (a digit after it).
bool HasScheme(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // "localhost:8080" has a digit after the colon and counts as host and port, while
        // "mailto:x" and a bare "about:" count as having a scheme. In "example.com/a" the slash
        // ends the search before a colon is met.
        if (c == ':')
            return i + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

}  // namespace

std::string NormalizeTypedAddress(const std::string& typed) {
    std::string address = Trim(typed);
    // An address with a scheme is returned as typed, even one the reading view will refuse; the
    // choice of what may open is not made here.
    if (address.empty() || HasScheme(address)) return address;
    return "http://" + address;
}

std::string RefusedAddressText(const std::string& address) {
    return "地址栏只打开网页(http、https地址)，不打开: " + address;
}

BOOL AddTypedAddress(std::vector<std::string>& entries, const std::string& address) {
    if (address.empty()) return FALSE;
    // The whole history is searched, and a match leaves its order alone: an address typed again
    // does not move to the top.
    for (const std::string& e : entries)
        if (CompareMenuNames(e, address) == 0) return FALSE;
    entries.insert(entries.begin(), address);
    return TRUE;
}

const char* const kDefaultSearchTemplate = "https://www.baidu.com/s?ie=utf-8&wd=%s";

CSearchSettings ReadSearchSettings(const std::string& iniPath) {
    CSearchSettings settings;
    std::string value;
    // A key that is present but empty also falls back to the default template.
    if (ReadProfileString(iniPath, "SEARCH", "url", value) && !value.empty())
        settings.urlTemplate = value.substr(0, kMaxSearchTemplate);
    else
        settings.urlTemplate = kDefaultSearchTemplate;
    // atoi gives 0 for text that is not a number, which means UTF-8; a value such as 936 selects
    // the other encoding.
    if (ReadProfileString(iniPath, "SEARCH", "encoding", value))
        settings.encoding = std::atoi(Trim(value).c_str());
    return settings;
}

std::string MakeSearchUrl(const CSearchSettings& settings, const std::string& query) {
    std::string url = settings.urlTemplate;
    const size_t at = url.find("%s");
    if (at == std::string::npos) return url;
    // The 2 is the length of "%s". The template is not used as a printf format, so its other
    // percent signs stay literal: "q=%s&r=%20" with the query "a" becomes "q=a&r=%20".
    url.replace(at, 2, settings.encoding == 0 ? UrlEncodeUtf8(query) : UrlEncodeAnsi(query));
    return url;
}

bool IsMenuLinkAllowed(const std::string& url) {
    return MayOpenInNewWindow(Trim(url));
}

std::string OutsideBrowserAddress(const std::string& pageUrl, bool programPage,
                                  const std::string& itemLink) {
    // On a program page the item's link is the sole candidate; if it is empty or refused, the
    // page's own address is not tried instead.
    const std::string address = Trim(programPage ? itemLink : pageUrl);
    const std::string scheme = UriScheme(address);
    if ((scheme == "http" || scheme == "https" || scheme == "ftp") && !UriOrigin(address).empty())
        return address;
    return {};
}

int CompareMenuNames(const std::string& a, const std::string& b) {
    return wxString::FromUTF8(a).CmpNoCase(wxString::FromUTF8(b));
}

CWebFavLevel ListWebFavoritesLevel(const std::string& folder) {
    CWebFavLevel level;
    std::vector<CFavDirEntry> entries;
    if (!ListFavoritesFolder(folder, entries)) return level;
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    for (const CFavDirEntry& e : entries) {
        if (e.isDirectory) {
            // Folders are taken before the hidden test, which applies to link files alone.
            level.folders.push_back(e.name);
        } else if (!e.hidden && e.name.size() > 4 && EndsWithNoCase(e.name, ".url")) {
            CMenuLink link;
            link.name = e.name.substr(0, e.name.size() - 4);
            // The result is not looked at: a shortcut without an address still gets its entry,
            // with url left empty.
            ReadInternetShortcutUrl(base + e.name, link.url);
            level.links.push_back(std::move(link));
        }
    }
    const auto less = [](const std::string& a, const std::string& b) {
        return CompareMenuNames(a, b) < 0;
    };
    // Names that differ only in case compare equal, and the stable sort keeps them in the order
    // the listing gave.
    std::stable_sort(level.folders.begin(), level.folders.end(), less);
    std::stable_sort(level.links.begin(), level.links.end(),
                     [&](const CMenuLink& a, const CMenuLink& b) { return less(a.name, b.name); });
    return level;
}

std::vector<CStyleMenuEntry> BuildStyleMenuEntries(CDataStore& store) {
    std::vector<CStyleMenuEntry> entries;
    int selected = 0;
    std::vector<std::string> names;
    std::vector<int> ids;
    const BOOL ok = GetStyleList(store, selected, names, ids);
    entries.push_back({0, "默认", false, false});
    bool any = false;
    if (ok) {
        for (size_t i = 0; i < names.size() && i < ids.size(); ++i) {
            // Only the first stored style starts a group, which puts one separator below the
            // default entry.
            entries.push_back({ids[i], names[i], ids[i] == selected, i == 0});
            any = any || ids[i] == selected;
        }
    }
    // With nothing else ticked (no selection, or one that names no stored
    // style) the default files are what the views show.
    entries.front().checked = !any;
    return entries;
}

int TextSizeOfCommand(UINT id) {
    if (id < kTextSizeLargest || id > kTextSizeSmallest) return -1;
    // The ids run from largest to smallest, so subtracting from the last one turns the order
    // round: the smallest gives 0. The range test above keeps the unsigned subtraction from
    // wrapping.
    return static_cast<int>(kTextSizeSmallest - id);
}

// Both lists hold the same four panes. The show order is not the plain reverse: the blog and
// account panes change places, and the item list comes last in both.
const UINT kFullScreenCloseOrder[4] = {ID_VIEW_BLOG_PANE, ID_VIEW_FAV_PANE, ID_VIEW_ACCOUNT_PANE,
                                       ID_VIEW_ITEM_LIST_PANE};
const UINT kFullScreenShowOrder[4] = {ID_VIEW_ACCOUNT_PANE, ID_VIEW_FAV_PANE, ID_VIEW_BLOG_PANE,
                                      ID_VIEW_ITEM_LIST_PANE};

BOOL LoadWorkOfflineSetting() {
    CRegKey key;
    DWORD value = 0;
    // A missing key or value is the normal state before the first save and reads as online.
    if (key.Open(HKEY_CURRENT_USER, kProgramSettingsKey) != ERROR_SUCCESS) return FALSE;
    if (key.QueryDWORDValue(kWorkOfflineValue, value) != ERROR_SUCCESS) return FALSE;
    return value != 0 ? TRUE : FALSE;
}

BOOL SaveWorkOfflineSetting(BOOL offline) {
    CRegKey key;
    // Create is used where loading uses Open, since the key need not exist at the first save.
    // FALSE tells the caller that the switch was not stored.
    if (key.Create(HKEY_CURRENT_USER, kProgramSettingsKey) != ERROR_SUCCESS) return FALSE;
    return key.SetDWORDValue(kWorkOfflineValue, offline ? 1 : 0) == ERROR_SUCCESS;
}
