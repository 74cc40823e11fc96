// The rules behind the browse tool bar and the browser menus that need no
// window: the address box's history, the address typed into it, the web
// search address, the lists of the favourites and style menus, the text-size
// commands, the order of the panes in full screen and the offline switch's
// stored state.
#pragma once

#include <string>
#include <vector>

#include "core/app/commands.h"
#include "platform/wintypes.h"

class CDataStore;

// --- The address box --------------------------------------------------------

// The address to open for a text typed into the address box: trimmed; an
// address without a scheme ("example.com/a", "localhost:8080") gets
// "http://"; case is kept. Empty for an empty text.
std::string NormalizeTypedAddress(const std::string& typed);
// The status-bar line for a typed address a reading view does not open (a
// local file, a script): which one, and that only web pages open.
std::string RefusedAddressText(const std::string& address);
// Puts the address at the top of the history unless an entry equal to it
// without regard to case is there already; the entry keeps the letter case
// it was typed with. TRUE when it was added.
BOOL AddTypedAddress(std::vector<std::string>& entries, const std::string& address);

// --- Web search ---------------------------------------------------------------

// The search settings of Data/setting.ini, section SEARCH.
struct CSearchSettings {
    std::string urlTemplate;  // one "%s" stands for the query
    int encoding = 0;         // 0: UTF-8, otherwise code page 936 form encoding
};
extern const char* const kDefaultSearchTemplate;
// Reads "url" and "encoding" of [SEARCH] from the file; a missing file or key
// gives the built-in template and encoding 0; a template is at most 1023
// characters.
CSearchSettings ReadSearchSettings(const std::string& iniPath);
// The template with its first "%s" replaced by the encoded query (every
// other character of the template kept); without a "%s" the template as it
// is.
std::string MakeSearchUrl(const CSearchSettings& settings, const std::string& query);

// --- Links opened from the favourites menus -----------------------------------

// Only web addresses: a shortcut file can come from outside (the favourites
// import), and a script or file address would run in or read from the page
// on show.
bool IsMenuLinkAllowed(const std::string& url);
// The address the "open in the outside browser" command hands over: the
// item's own link when the view shows a program page, the page's address
// otherwise; only http, https and ftp. Empty when there is none to open.
std::string OutsideBrowserAddress(const std::string& pageUrl, bool programPage,
                                  const std::string& itemLink);

// --- The web favourites menu ------------------------------------------------

struct CMenuLink {
    std::string name;
    std::string url;
};
// One level of the Favorites folder as its menu shows it.
struct CWebFavLevel {
    std::vector<std::string> folders;  // names, sorted without regard to case
    std::vector<CMenuLink> links;      // sorted by name the same way, stable
};
// The folder's sub-folders (every one, hidden ones too) and its link files:
// regular files, not hidden, whose name ends in ".url" in any case; the name
// is the file name without that ending, the address the file's
// [InternetShortcut] URL (empty when missing). A folder that cannot be
// listed gives an empty level.
CWebFavLevel ListWebFavoritesLevel(const std::string& folder);
// Names compared as the menus sort them: without regard to case, letter by
// letter (UTF-8 aware); negative, 0 or positive.
int CompareMenuNames(const std::string& a, const std::string& b);

// --- The style menu -----------------------------------------------------------

struct CStyleMenuEntry {
    int id = 0;  // the style's own ID; 0 is the default style
    std::string caption;
    bool checked = false;
    bool startsGroup = false;  // a separator above it
};
// "默认" (id 0), then every stored style by its ID, the selected one ticked;
// only "默认" when the styles cannot be read.
std::vector<CStyleMenuEntry> BuildStyleMenuEntries(CDataStore& store);

// --- Text size and full screen ------------------------------------------------

constexpr UINT kTextSizeLargest = ID_TEXT_SIZE_LARGEST;
constexpr UINT kTextSizeSmallest = ID_TEXT_SIZE_SMALLEST;
// The size of a text-size command, 0 (smallest) to 4 (largest); -1 for
// another id.
int TextSizeOfCommand(UINT id);
// The panes full screen closes, in order, and shows again, in order.
extern const UINT kFullScreenCloseOrder[4];
extern const UINT kFullScreenShowOrder[4];

// --- The offline switch -------------------------------------------------------

// Kept under the current user's program settings, so the switch survives a
// restart. FALSE (online) when nothing is stored.
BOOL LoadWorkOfflineSetting();
BOOL SaveWorkOfflineSetting(BOOL offline);
