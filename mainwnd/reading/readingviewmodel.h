// The decisions of the reading view that need no window: page identity and
// kinds, what a page may navigate to, progress and title rules, feed
// detection, the tab animation, the script nonce and element saving. The
// view (quorvelview.h) applies them to the live web view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/transport/mhtmlreader.h"
#include "platform/wintypes.h"

// The internal schemes: program pages with their assets, and the page
// scripting object's calls with a result.
inline constexpr const char* kProgramPageScheme = "quorvel-page";
inline constexpr const char* kExternalScheme = "quorvel-ext";

// Who is calling the program from a page.
enum class EPageKind {
    Program,  // a page the program made, on show in its own view
    Server,   // a page of the configured account server
    Message,  // a message of another user, shown by the message viewer
    Other,    // anything else (web pages, new windows, about:blank)
};

// The view's progress from the loader's figures: progress / (maximum / 100)
// in integer arithmetic, at most 100; -10 when there is no usable total
// (maximum <= 0, maximum / 100 <= 0, or progress < 0).
int ComputeViewProgress(long long progress, long long maximum);

// The tab caption of a page title: a title that names a blank page (the
// address "about:blank" or an internal program page address) becomes
// "空白页".
std::string FixViewTitle(const std::string& title);

// TRUE when a loaded page is itself a feed or an outline: never a blank or
// program page; otherwise a MIME type that contains "XML" or "OPML" (any
// case) or is empty, with a root element whose name contains "rss", "rdf",
// "feed" or "opml" (any case).
bool IsFeedPage(const std::string& url, const std::string& mimeType, const std::string& rootTag);
// The address and MIME type part of that test: whether the root is worth
// reading.
bool MayBeFeedPage(const std::string& url, const std::string& mimeType);

// The next image of the feed-found animation: 0 to 10, round again.
int NextFeedImage(int index);

// TRUE when the address belongs to the account server: equal to the server
// address, or continuing it with "/" (one already ending in "/" needs none
// added), compared without regard to ASCII case. An empty server address
// matches nothing.
bool IsServerPage(const std::string& url, const std::string& server);

// The name of the root element of an XML text as written (prefix included),
// or "" when the bytes are not XML. Nothing is loaded from outside.
std::string ReadXmlRootTag(std::string_view bytes);

// scheme://host[:port] of an absolute address, lower case; "" when it has
// no host.
std::string UriOrigin(const std::string& uri);
// The scheme of an address, lower case; "" when it has none.
std::string UriScheme(const std::string& uri);

// A fresh unguessable token (32 hexadecimal digits from the system's
// random source).
std::string MakePageToken();

// The HTML text with nonce="..." added to every <script> start tag (any
// case). Used on the program's own templates before they are filled, so that
// values put into them can never carry it.
std::string StampScriptNonce(std::string_view html, const std::string& nonce);

// The response header that confines a program page: nothing from outside but
// pictures, no frames, no forms, no plug-ins, no <base>, and scripts only
// with the page's nonce.
std::string ProgramPagePolicy(const std::string& nonce);
// The header of a message page: its own inline scripts run (a file note's
// page calls the scripting object), but nothing from outside except
// pictures, no frames, no forms, no plug-ins.
std::string MessagePagePolicy();
// The header of a saved web archive: its pictures, style sheets and fonts
// (from the archive, else from the web), and no script at all.
std::string ArchivePagePolicy();

// The pages a reading view has made and may show again (back and forward
// reach the last few), and which of them, if any, is on show. A page is
// "program" only while the committed main-frame address is one the view
// made; any other commit ends it.
class CProgramPages {
public:
    struct Page {
        std::string uri;    // quorvel-page://view-N/<token>/
        std::string token;  // also the page's script nonce
        std::string html;
        std::vector<std::string> openable;  // local files the page may open
        bool message = false;               // a message page, not a program page
        // A saved web archive, neither of the two: html is its page, the
        // other parts are served under the page's address (see
        // ArchivePartAddress).
        bool archive = false;
        std::string type;  // the archive page's content type
        std::vector<CWebArchivePart> parts;
        // What its tab shows (the item's or the feed's name) in place of
        // the template's own title; empty: the page's title.
        std::string caption;
    };

    explicit CProgramPages(int viewNumber);

    // Keeps a new page under the token (also its script nonce) and returns
    // it. The oldest page not on show is dropped once kKept are held.
    const Page& Add(std::string html, std::vector<std::string> openable,
                    std::string token = MakePageToken(), bool message = false,
                    std::string caption = {});
    // Keeps a saved web archive (a .mht file's bytes) as a page of its own:
    // its page, whose addresses that are not absolute resolve to the parts
    // saved with it; neither a program page nor a message page, and it may
    // open no file. Null when the bytes are no archive with a page.
    const Page* AddArchive(std::string_view archive, std::string caption);
    // The held page with this address (a sub-resource address finds its
    // page), or null.
    const Page* Find(const std::string& uri) const;
    // The main frame committed an address.
    void OnCommitted(const std::string& uri);
    // The program page on show, or null.
    const Page* Current() const;
    bool IsProgramPage() const {
        const Page* p = Current();
        return p && !p->message && !p->archive;
    }
    bool IsMessagePage() const {
        const Page* p = Current();
        return p && p->message;
    }
    const std::string& CommittedUri() const { return m_committed; }
    // The local files the page on show may open; none on any other page.
    std::vector<std::string> OpenableFiles() const;

    static constexpr size_t kKept = 16;

private:
    std::string m_prefix;  // quorvel-page://view-N/
    std::vector<Page> m_pages;
    std::string m_committed;
};

// Where an archive page serves the part saved from location: under the
// page's address, the location's scheme and the rest as a path
// ("http://host/a/b.css" -> page + "http/host/a/b.css"), so that what the
// page and its style sheets name relative to the location finds it.
std::string ArchivePartAddress(const std::string& pageUri, const std::string& location);
// The part of an archive page that an address under it names, or null.
const CWebArchivePart* FindArchivePart(const CProgramPages::Page& page, const std::string& uri);

// What the view does with a navigation that a page (or the user) asks for.
enum class ENavigation { Allow, Refuse };
// Web addresses (http, https) and about: pages are allowed in any frame;
// program pages only when the view holds them and only in the main frame;
// javascript:, data:, file:, the internal call scheme and every other scheme
// are refused.
ENavigation DecideNavigation(const std::string& uri, bool mainFrame, const CProgramPages& pages);

// What a new-window request may open in a new reading window: web addresses
// only.
bool MayOpenInNewWindow(const std::string& uri);

// The kind of the page at the committed address, for the page scripting
// object.
EPageKind ClassifyPage(const CProgramPages& pages, const std::string& server);

// Base64-decodes the text (an invalid text gives no bytes) and writes the
// bytes to the file, creating or truncating it. TRUE when the write succeeds.
BOOL SaveBase64ToFile(std::string_view text, const std::string& path);

// The sub-resource of a program page: "data/<name>" (an asset of the Data
// folder of an allowed kind) or "file/<k>" (the page's k-th openable file).
// The local path to serve and its MIME type; FALSE for anything else.
BOOL ResolveProgramAsset(const CProgramPages::Page& page, const std::string& rest,
                         const std::string& dataFolder, std::string& path, std::string& mimeType);

// A page that could not be opened. From a page the program made (an item
// and its timed move to the item's web address, a link on it) the view keeps
// that page and shows one line over it: why the web page did not open
// (offline: the switch is on; otherwise it failed). A page of the web that
// fails shows the program's own page in place of the engine's.
std::string FailedLoadNotice(const std::string& uri, bool offline);
// The script that puts the notice at the top of the page on show (once; a
// second notice replaces the first) and stops its waiting bar.
std::string NoticeScript(const std::string& notice);
// The page shown in place of a web page that failed.
std::string FailedLoadPage(const std::string& uri);
