// The reading view: a web view (WebKitGTK through wxWebView) that shows the
// pages the program makes (items and feeds through the display styles, the
// page templates) and ordinary web pages.
//
// Program pages are never about:blank: each is served from memory under the
// internal page scheme at an address with an unguessable token, as
// "text/html; charset=utf-8" with a content-security policy that lets only
// the page's own nonce'd scripts run. The view counts as showing a program
// page only while the committed main-frame address is one it made, so a web
// page can never pass for one. The page scripting object (window.external)
// is checked against that at every call.
//
// The view is a plain window that a frame hosts as a page; what belongs to
// the frame (the tab, the caption, new windows, closing) goes through
// IReadingViewHost.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "feeds/readingdocuments.h"
#include "mainwnd/reading/external.h"
#include "mainwnd/reading/readingviewmodel.h"
#include "platform/wintypes.h"

class CDataStore;

class wxWebView;
class wxWebViewEvent;
class wxRect;
class CBalloonTip;
class CHistoryStore;
class CPageRenderWorker;
class CQuorvelView;
struct CStyledPageJob;
struct CMediaPageInfo;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _GtkWidget GtkWidget;
typedef struct _GError GError;

// What the frame that hosts reading views does for them.
class IReadingViewHost {
public:
    virtual ~IReadingViewHost() = default;

    // The view opened (TRUE) or is going away (FALSE).
    virtual void OnViewOpened(CQuorvelView* view, BOOL opened) {}
    // The tab caption of the view, "空白页" for a blank page.
    virtual void OnViewTitleChanged(CQuorvelView* view, const std::string& title) {}
    // 0 to 100 while a page loads, -10 when there is no usable total.
    virtual void OnViewProgress(CQuorvelView* view, int progress) {}
    // The page closed its own window: the frame closes the reading window
    // (called from the event loop, never inside a web view signal).
    virtual void OnViewCloseRequest(CQuorvelView* view) {}
    // A new reading window for a page's new-window request; null when none.
    virtual CQuorvelView* OpenNewReadingView(CQuorvelView* opener) { return nullptr; }
    // A page asked to open an address (in a new window when newWindow).
    virtual void NavigateFromPage(CQuorvelView* view, const std::string& url, BOOL newWindow) {}
    // The image of the view's tab (-1 none) and the tab's screen rectangle.
    virtual int GetViewTabImage(CQuorvelView* view) { return -1; }
    virtual void SetViewTabImage(CQuorvelView* view, int image) {}
    virtual bool GetViewTabRect(CQuorvelView* view, wxRect& screenRect) { return false; }
    // Where visited web pages are recorded; null records nothing.
    virtual CHistoryStore* GetHistoryStore() { return nullptr; }
    // The folder of the downloaded display styles, ending in '/'
    // (CAppContext::strStyleDir); empty: every page shows with the default
    // style files.
    virtual std::string GetStyleFolder() { return {}; }
    // The caption of the view's message boxes (CAppContext::strCaption).
    virtual std::string GetMessageCaption() { return {}; }

    // The feed-found balloon was shown over the view.
    virtual void OnFeedBalloonShown(CQuorvelView* view) {}
    // A line for the status bar about the view's page.
    virtual void OnViewStatusText(CQuorvelView* view, const std::string& text) {}

    // What a page asks of the program through the scripting object, once
    // the view has checked that its kind may ask it; each runs from the
    // event loop, after the page's call has returned. The defaults do
    // nothing.
    virtual void AddBlogFromPage(CQuorvelView* view, const std::string& url) {}
    virtual void DownloadFromPage(CQuorvelView* view, const std::string& url, int itemId) {}
    virtual void SaveElementFromPage(CQuorvelView* view, const std::string& elementId,
                                     const std::string& defaultName) {}
    virtual void SetBlogReadFromPage(CQuorvelView* view, int feedId) {}
    virtual void SetItemReadFromPage(CQuorvelView* view, int itemId) {}
    virtual void SetItemImportantFromPage(CQuorvelView* view, int itemId) {}
    virtual void LocateItemFromPage(CQuorvelView* view, int itemId, BOOL newWindow) {}
    // A command of the main window (log-on, publishing), through its rule.
    virtual void CommandFromPage(CQuorvelView* view, UINT id) {}

    // TRUE the first time it is asked in the host's life: the feed-found
    // balloon is shown once per run of the program.
    bool TakeFeedBalloonTurn() {
        if (m_feedBalloonShown) return false;
        m_feedBalloonShown = true;
        return true;
    }

private:
    bool m_feedBalloonShown = false;
};

class CQuorvelView : public wxPanel {
public:
    // Creates the view; its web view is made when it first shows a page
    // other than the blank one (a blank view is a white window). IsReady
    // tells whether no web view failed to be made; a window whose view is
    // not ready must not be made. The settings (the server, the log-on the
    // scripting object gives server pages) outlive the view.
    CQuorvelView(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                 IReadingViewHost* host = nullptr);
    ~CQuorvelView() override;
    bool IsReady() const { return !m_bWebFailed; }

    // The first view of a run opens the server's base address (when there is
    // one), every other view a blank page; then the text size applies.
    void OnInitialUpdate(BOOL firstOfRun, int textSize = 2);

    // What RenderContent shows: an item (modes 0 and 1) or a feed (mode 2).
    void SetContent(int contentId, int viewMode) {
        m_nContentId = contentId;
        m_nViewMode = viewMode;
    }
    int GetContentId() const { return m_nContentId; }
    int GetViewMode() const { return m_nViewMode; }

    // Renders the content through the display style. The rows are read on
    // this thread (a feed's a slice at a time, between events), the document
    // is made and transformed on the view's worker, and the page shows when
    // it is done, unless the view showed something else meanwhile. FALSE
    // when nothing can be rendered (no style, the item gone): the caller
    // falls back to the page templates at once; fallback runs instead when
    // the rendering fails later.
    BOOL RenderContent(int styleId, std::function<void()> fallback = {});
    // A rendering is being read or made.
    bool IsRendering() const;
    // Shows an HTML text the program made, as a program page that may open
    // the given local files. Only scripts that carry the nonce run (the
    // caller stamps its own, see StampScriptNonce); without one, none runs.
    // The last text wins.
    void LoadHtml(const std::string& html, std::vector<std::string> openable = {},
                  const std::string& nonce = {}, const std::string& caption = {});
    // Shows a message another user wrote: from memory, with its own inline
    // scripts, and as a message page for the scripting object (neither a
    // program page nor a server page).
    void LoadMessagePage(const std::string& html);
    // Shows a saved web archive (.mht) from its file, by the engine's own
    // archive reader, with no script of it running; FALSE when the file
    // cannot be read.
    BOOL ShowSavedPage(const std::string& path);

    // The item page of the templates: down.htm for an item with an enclosure
    // document, load.htm otherwise (the frame holds the template texts). An
    // empty result shows the template's message and opens the link instead.
    void ShowItemPage(const std::string& loadTemplate, const std::string& downTemplate,
                      const std::string& link, const std::string& title,
                      const std::string& description, const std::string& author,
                      const std::string& pubDate, int itemId, const std::string& myext,
                      int itemSeconds);
    // The page of a local media file through media.htm. An empty result
    // shows the template's message and opens the file with its handler, when
    // it is a media file.
    void ShowMediaPage(const std::string& mediaTemplate, const std::string& path,
                       const CMediaPageInfo& info, int itemSeconds);

    // Opens an address: web addresses and about: pages only, and no web
    // address while the program works offline.
    void Navigate(const std::string& address);
    // The browser's address of the page on show.
    std::string GetLocationURL() const;
    // The address last opened with Navigate, as it was given.
    const std::string& GetLocation() const { return m_location; }

    // 0 smallest to 4 largest.
    void SetTextSize(int level);
    int GetTextSize() const { return m_nTextSize; }
    // The browser command: 6 prints.
    void ExecCommand(int commandId);
    void PutBrowserProperty(const std::string& name, const std::string& value);
    std::string GetBrowserProperty(const std::string& name) const;
    // The MIME type of the main resource; "" without one.
    BOOL GetMimeType(std::string& mimeType) const;
    // The root element of the XML document behind the page (read when the
    // page finished loading); "" when there is none.
    BOOL GetXmlRootTag(std::string& tag) const;
    // Runs a script in the page and waits for its value as text. Program
    // pages allow no eval, so this goes to WebKit directly rather than
    // through wxWebView::RunScript. FALSE when the script throws or the view
    // has no page.
    BOOL RunScript(const std::string& script, std::string* result = nullptr);
    // Decodes the Base64 text of the element with that id (matched without
    // regard to case) into the file and tells the user how it went.
    BOOL SaveElementToFile(const std::string& elementId, const std::string& path);
    // The text of that element (the id matched without regard to case);
    // FALSE when there is none.
    BOOL GetElementText(const std::string& elementId, std::string& text);
    void CopySelection();
    void SelectAllText();

    // State the frame reads.
    int GetProgress() const { return m_nProgress; }
    BOOL CanGoBack() const { return m_bBackEnabled; }
    BOOL CanGoForward() const { return m_bForwardEnabled; }
    bool IsProgramPage() const { return m_pages.IsProgramPage(); }
    EPageKind GetPageKind() const;
    std::vector<std::string> GetOpenableFiles() const { return m_pages.OpenableFiles(); }
    // Null until the view first showed a page (see above).
    wxWebView* GetWebView() const { return m_web; }
    // Runs once the web view is made: at once when it is there already.
    void WhenWebViewMade(std::function<void(wxWebView*)> fn);
    CExternal& GetExternal() { return m_external; }
    // Calls the page scripting object refused (wrong origin, token or road).
    int GetRefusedCalls() const { return m_refusedCalls; }
    // New windows and dialogs refused: asked for without the user's action,
    // or for an address no reading window opens.
    int GetRefusedPopups() const { return m_refusedPopups; }
    // What the view did for the page on show since it was committed, for
    // the report a test reads: calls of the page scripting object it
    // answered (refused or not), the notices it put on the page, the web
    // addresses a page of the program's own asked to go to (the item page's
    // timed move among them), and the windows and dialogs it refused.
    struct CActivity {
        int calls = 0, notices = 0, leaves = 0, refused = 0;
    };
    const CActivity& GetActivity() const { return m_activity; }
    // The feed-found balloon over the view; null until it was first shown.
    CBalloonTip* GetFeedBalloon() const { return m_balloon; }

    // The internal schemes' requests for this view (called by the scheme
    // handlers on the user-interface thread).
    void ServePageRequest(WebKitURISchemeRequest* request);
    void ServeExternalRequest(WebKitURISchemeRequest* request);

private:
    // Makes the web view when there is none; false when it cannot be made.
    bool EnsureWebView();
    void AddExternalMethods();
    void OnLoadCommitted();
    void OnLoadFinished();
    void OnTitleChanged(wxWebViewEvent& event);
    // The title the web page on show gives itself (blank: none yet); empty
    // for a program page and while another page is coming.
    std::string OwnTitle() const;
    // The tab caption of the item or feed of the content id: the item's
    // title (its link while the title is blank), the feed's name.
    std::string ContentCaption() const;
    static std::string ItemCaption(const std::string& title, const std::string& link);
    void OnNewWindow(wxWebViewEvent& event);
    void OpenInNewWindow(const std::string& url);
    void OnScriptMessage(wxWebViewEvent& event);
    void OnFeedTimer(wxTimerEvent& event);
    // The timed move of a program page to its item's web address: it waits
    // while a modal dialog of the program is open, and its count starts
    // again when the dialog closes, so the page stays what it was when the
    // user's command came. The clock is polled while such a page shows.
    void WatchTimedMove();
    void OnMoveTimer(wxTimerEvent& event);
    // Whether the page's own move to the address may go now; when not, it
    // goes once the count allows.
    bool MayMoveNow(const std::string& uri);
    void DetectFeed(const std::string& uri, const std::string& mimeType, std::string bytes);
    void StopFeedAnimation();
    // Drops the rendering under way: another page takes the view.
    void CancelRendering();
    void ReadFeedSlice(unsigned serial);
    void StartRendering(CStyledPageJob job, std::function<void()> fallback);
    bool CallerOriginAllowed(const std::string& origin) const;

    static void OnNativeLoadChanged(WebKitWebView* web, int event, void* self);
    static void OnNativeProgress(WebKitWebView* web, void* pspec, void* self);
    static void OnNativeClose(WebKitWebView* web, void* self);
    static int OnNativeDecidePolicy(WebKitWebView* web, void* decision, int type, void* self);
    static int OnNativeLoadFailed(WebKitWebView* web, int event, const char* uri, GError* error,
                                  void* self);
    // One line at the top of the page on show.
    void ShowNotice(const std::string& notice);
    static GtkWidget* OnNativeCreate(WebKitWebView* web, WebKitNavigationAction* action,
                                     void* self);
    static int OnNativeInput(GtkWidget* widget, void* event, void* self);
    // Whether the user clicked or pressed a key in the view a moment ago;
    // the action is used up, so that one action opens at most one window or
    // dialog.
    bool TakeUserAction();
    // The host's caption for the view's message boxes; none without a host.
    std::string MessageCaption() const {
        return m_host ? m_host->GetMessageCaption() : std::string();
    }

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    IReadingViewHost* m_host;
    wxWebView* m_web = nullptr;
    WebKitWebView* m_native = nullptr;
    bool m_bWebFailed = false;
    std::vector<std::function<void(wxWebView*)>> m_webMade;
    CProgramPages m_pages;
    CExternal m_external;
    std::string m_pageToken;  // of the committed page, for script messages
    std::map<std::string, std::string> m_properties;
    std::string m_location;
    std::string m_rootTag;
    wxTimer m_feedTimer;
    wxTimer m_moveTimer;
    long long m_moveCountFrom = 0;  // monotonic ms: the page shown, or the last modal closed
    long long m_moveCountMs = 0;    // the page's count, read when it was shown
    bool m_modalOpen = false;
    std::string m_deferredMove;  // where the page asked to go meanwhile
    bool m_timedMoveGoing = false;
    bool m_ownNavigation = false;      // the next navigation is Navigate's
    CBalloonTip* m_balloon = nullptr;  // a child window of the view
    int m_refusedCalls = 0;
    long long m_userActionAt = 0;  // monotonic microseconds; 0 for none
    int m_refusedPopups = 0;
    CActivity m_activity;
    // Feed detection reads the page's bytes asynchronously; a reply for an
    // earlier page is dropped.
    unsigned m_loadSerial = 0;
    std::shared_ptr<CQuorvelView*> m_alive;
    // The rendering under way: a feed's rows being read, then the worker.
    std::unique_ptr<CStyledPageJob> m_feedJob;
    CFeedViewReader m_feedReader;
    std::function<void()> m_renderFallback;
    unsigned m_readSerial = 0;
    std::unique_ptr<CPageRenderWorker> m_renderer;

    BOOL m_bBackEnabled = FALSE;
    BOOL m_bForwardEnabled = FALSE;
    int m_nProgress = 0;
    int m_nTextSize = 2;
    int m_nContentId = 0;
    int m_nViewMode = 0;
};

// The template messages, as the frame shows them.
inline constexpr const char* kLoadTemplateBroken = "load.htm文件被破坏!";
inline constexpr const char* kDownTemplateBroken = "down.htm文件被破坏!";
inline constexpr const char* kMediaTemplateBroken = "media.htm文件被破坏!";
inline constexpr const char* kFeedFoundText = "发现了RSS源,您可以单击此图标立即添加博客。";
