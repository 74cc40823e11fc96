#include "mainwnd/reading/quorvelview.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <wx/bmpbndl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <ctime>
#include <functional>
#include <set>
#include <utility>

#include "controls/placement/dialogplacement.h"
#include "controls/windows/balloontip.h"
#include "core/app/commands.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/storage/historystore.h"
#include "core/text/texthelpers.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "feeds/displaystyles.h"
#include "feeds/pagetemplate.h"
#include "feeds/readingdocuments.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/app/webacceleration.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/panes/blogtreemodel.h"
#include "mainwnd/reading/pagerenderworker.h"
#include "mainwnd/reading/readingwebviews.h"
#include "platform/shell.h"

namespace {

constexpr const char* kMessageHandler = "quorvel";
constexpr const char* kViewKey = "quorvel-reading-view";
constexpr int kFeedTimerMs = 500;
// How long one slice of a feed page's rows may hold the window.
constexpr int kFeedRowsSliceMs = 20;
// How often a program page's timed move looks for a modal dialog.
constexpr int kMoveWatchMs = 200;

long long MonotonicMs() {
    return g_get_monotonic_time() / 1000;
}
constexpr int kBalloonHideMs = 3700;
// How long a click or key in the page lets it open one window or dialog.
constexpr int kUserActionMs = 1000;

CQuorvelView* ViewOfRequest(WebKitURISchemeRequest* request) {
    WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
    return web ? static_cast<CQuorvelView*>(g_object_get_data(G_OBJECT(web), kViewKey)) : nullptr;
}

void RefuseRequest(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void OnPageScheme(WebKitURISchemeRequest* request, gpointer) {
    if (CQuorvelView* view = ViewOfRequest(request))
        view->ServePageRequest(request);
    else
        RefuseRequest(request);
}

void OnExternalScheme(WebKitURISchemeRequest* request, gpointer) {
    if (CQuorvelView* view = ViewOfRequest(request))
        view->ServeExternalRequest(request);
    else
        RefuseRequest(request);
}

// The internal schemes on the web context of a view, once per context.
void RegisterSchemes(WebKitWebContext* context) {
    static std::set<WebKitWebContext*> done;
    if (!context || !done.insert(context).second) return;
    webkit_web_context_register_uri_scheme(context, kProgramPageScheme, OnPageScheme, nullptr,
                                           nullptr);
    webkit_web_context_register_uri_scheme(context, kExternalScheme, OnExternalScheme, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kProgramPageScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kExternalScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kExternalScheme);
}

// Answers with a body, a type and extra headers.
void Respond(WebKitURISchemeRequest* request, int status, const std::string& body,
             const char* contentType,
             const std::vector<std::pair<std::string, std::string>>& headers) {
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, contentType);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Cache-Control", "no-store");
    // The headers replace what the type was set to: without the type among
    // them, "nosniff" refuses a style sheet.
    soup_message_headers_append(h, "Content-Type", contentType);
    for (const auto& [name, value] : headers)
        soup_message_headers_append(h, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);  // takes h
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

std::string RequestBody(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
    if (!in) return body;
    char buffer[4096];
    gssize n;
    while ((n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0 &&
           body.size() < (1u << 20))
        body.append(buffer, static_cast<size_t>(n));
    g_object_unref(in);
    return body;
}

std::string RequestOrigin(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    return origin ? origin : "";
}

bool IsMediaFile(const std::string& path) {
    static const char* const kMedia[] = {".wav", ".mp3", ".wma", ".ogg",  ".avi", ".mp4",
                                         ".wmv", ".asf", ".rm",  ".rmvb", ".mpg", ".mpeg"};
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* m : kMedia)
        if (ext == m) return true;
    return false;
}

// The host style sheet: Data/load.css with the address of Data/load.gif as
// a data: address (pages of any origin may show it).
std::string HostStyleSheet() {
    const std::string data = GetInstallDir() + "Data/";
    std::string css;
    ReadTextFile(data + "load.css", css);
    std::string gif;
    std::vector<BYTE> bytes;
    if (ReadFileToBytes(data + "load.gif", bytes) && !bytes.empty()) {
        CBase64 base64;
        std::vector<BYTE> encoded;
        base64.EncodeToBytes(bytes, encoded);
        gif = "data:image/gif;base64," + std::string(encoded.begin(), encoded.end());
    }
    return FillHostStyleSheet(css, gif);
}

int NextViewNumber() {
    static int next = 0;
    return ++next;
}

}  // namespace

CQuorvelView::CQuorvelView(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                           IReadingViewHost* host)
    : wxPanel(parent, wxID_ANY),
      m_store(store),
      m_settings(settings),
      m_host(host),
      m_pages(NextViewNumber()),
      m_alive(std::make_shared<CQuorvelView*>(this)),
      m_renderer(std::make_unique<CPageRenderWorker>()) {
    m_feedTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CQuorvelView::OnFeedTimer, this, m_feedTimer.GetId());
    m_moveTimer.SetOwner(this);
    Bind(wxEVT_TIMER, &CQuorvelView::OnMoveTimer, this, m_moveTimer.GetId());
    AddExternalMethods();

    // A blank reading window needs no web view, and a web view costs a web
    // process: it is made when the view first shows a page.
    SetBackgroundColour(*wxWHITE);
    SetSizer(new wxBoxSizer(wxVERTICAL));
    if (m_host) m_host->OnViewOpened(this, TRUE);
}

CQuorvelView::~CQuorvelView() {
    *m_alive = nullptr;
    // Joined first: no page reaches the view from here on.
    m_renderer.reset();
    m_feedTimer.Stop();
    m_moveTimer.Stop();
    if (m_native) {
        g_signal_handlers_disconnect_by_data(m_native, this);
        g_object_set_data(G_OBJECT(m_native), kViewKey, nullptr);
    }
    if (m_host) m_host->OnViewOpened(this, FALSE);
}

bool CQuorvelView::EnsureWebView() {
    if (m_web) return true;
    if (m_bWebFailed) return false;
    // In the web process the reading views share.
    m_web = NewReadingWebView(this);
    m_native = m_web ? static_cast<WebKitWebView*>(m_web->GetNativeBackend()) : nullptr;
    if (!m_native) {
        if (m_web) m_web->Destroy();
        m_web = nullptr;
        m_bWebFailed = true;
        return false;
    }
    RegisterSchemes(webkit_web_view_get_context(m_native));
    g_object_set_data(G_OBJECT(m_native), kViewKey, this);

    WebKitSettings* settings = webkit_web_view_get_settings(m_native);
    g_object_set(G_OBJECT(settings), "javascript-can-open-windows-automatically", FALSE,
                 "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls",
                 FALSE, "enable-developer-extras", FALSE, nullptr);

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(m_native);
    const std::string script = m_external.BuildPageScript(kMessageHandler);
    WebKitUserScript* user =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
    const std::string css = HostStyleSheet();
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content, sheet);
    webkit_user_style_sheet_unref(sheet);
    m_web->AddScriptMessageHandler(kMessageHandler);

    // After the web view's own handlers, so ours have the last word.
    g_signal_connect(m_native, "load-changed", G_CALLBACK(OnNativeLoadChanged), this);
    g_signal_connect(m_native, "notify::estimated-load-progress", G_CALLBACK(OnNativeProgress),
                     this);
    g_signal_connect(m_native, "close", G_CALLBACK(OnNativeClose), this);
    g_signal_connect(m_native, "decide-policy", G_CALLBACK(OnNativeDecidePolicy), this);
    g_signal_connect(m_native, "load-failed", G_CALLBACK(OnNativeLoadFailed), this);
    // A script's window.open comes as "create", which must answer with a new
    // web view related to this one and not yet shown, or with none. The web
    // view's own handler answers with this very view, which WebKit cannot
    // take (it reads window features the new page never got, and aborts):
    // ours replaces it.
    g_signal_handlers_disconnect_matched(
        m_native, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("create", WEBKIT_TYPE_WEB_VIEW), 0, nullptr, nullptr, m_web);
    g_signal_connect(m_native, "create", G_CALLBACK(OnNativeCreate), this);
    // The user's own clicks and keys in the page, seen before the page is.
    for (const char* input :
         {"button-press-event", "button-release-event", "key-press-event", "key-release-event"})
        g_signal_connect(m_native, input, G_CALLBACK(OnNativeInput), this);

    m_web->Bind(wxEVT_WEBVIEW_TITLE_CHANGED, &CQuorvelView::OnTitleChanged, this);
    m_web->Bind(wxEVT_WEBVIEW_NEWWINDOW, &CQuorvelView::OnNewWindow, this);
    m_web->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &CQuorvelView::OnScriptMessage, this);

    GetSizer()->Add(m_web, 1, wxEXPAND);
    Layout();
    m_web->SetZoom(static_cast<wxWebViewZoom>(m_nTextSize));
    for (const auto& fn : std::exchange(m_webMade, {})) fn(m_web);
    return true;
}

void CQuorvelView::WhenWebViewMade(std::function<void(wxWebView*)> fn) {
    if (m_web)
        fn(m_web);
    else
        m_webMade.push_back(std::move(fn));
}

void CQuorvelView::AddExternalMethods() {
    // Which page may call which method is ExternalRules()' business: a
    // handler runs only for a page its rule lets through. Whatever opens a
    // window or a dialog runs after the page's call has returned.
    auto arg = [](const std::vector<std::string>& args, size_t i) {
        return i < args.size() ? args[i] : std::string();
    };
    auto later = [this](std::function<void(IReadingViewHost&)> fn) {
        if (!m_host) return;
        CallAfter([this, fn] {
            if (m_host) fn(*m_host);
        });
    };
    // A window or a dialog opens only in answer to the user's action in
    // this view; a page that asks for one on its own gets nothing.
    auto onAction = [this, later](std::function<void(IReadingViewHost&)> fn) {
        if (TakeUserAction())
            later(std::move(fn));
        else
            ++m_refusedPopups;
        ++m_activity.refused;
    };
    m_external.AddMethod("AddBlogFromIE", false, [=, this](const auto& args, EPageKind) {
        const std::string url = arg(args, 0);
        onAction([this, url](IReadingViewHost& h) { h.AddBlogFromPage(this, url); });
        return std::string();
    });
    m_external.AddMethod("ShellExecuteFromIE", false, [=, this](const auto& args, EPageKind kind) {
        const std::string target = DecideShellOpen(kind, arg(args, 0), m_pages.OpenableFiles());
        if (!target.empty()) ShellOpen(target);
        return std::string();
    });
    m_external.AddMethod("DownStream", false, [=, this](const auto& args, EPageKind) {
        // The download window opens no page: every address goes to it, and
        // it says which protocols it speaks when it cannot use one.
        const std::string url = arg(args, 0);
        const int item = static_cast<int>(ExternalArgToLong(arg(args, 1)));
        onAction([this, url, item](IReadingViewHost& h) { h.DownloadFromPage(this, url, item); });
        return std::string();
    });
    m_external.AddMethod("ShellNewWebWindow", false, [=, this](const auto& args, EPageKind) {
        // Web addresses only: never javascript:, file:, data: or our own
        // schemes, which would act with another page's rights.
        const std::string url = arg(args, 0);
        const BOOL newWindow = ExternalArgToLong(arg(args, 1)) != 0;
        if (!MayOpenInNewWindow(url)) return std::string();
        const auto navigate = [this, url, newWindow](IReadingViewHost& h) {
            h.NavigateFromPage(this, url, newWindow);
        };
        if (newWindow)
            onAction(navigate);
        else
            later(navigate);
        return std::string();
    });
    m_external.AddMethod("SaveFromIE", false, [=, this](const auto& args, EPageKind) {
        const std::string id = arg(args, 0), name = arg(args, 1);
        onAction([this, id, name](IReadingViewHost& h) { h.SaveElementFromPage(this, id, name); });
        return std::string();
    });
    m_external.AddMethod("InitUserInfo", true, [this](const auto&, EPageKind kind) {
        return kind == EPageKind::Server ? m_settings.Logon().USERGUID : std::string();
    });
    m_external.AddMethod("InitPlugInInfo", true, [](const auto&, EPageKind) {
        std::string text;
        if (!ReadTextFile(GetInstallDir() + "PlugIn/plugin.ini", text)) text.clear();
        return text;
    });
    m_external.AddMethod("GetVersion", true,
                         [](const auto&, EPageKind) { return std::string("8.0"); });
    m_external.AddMethod("UserLogon", true, [=, this](const auto&, EPageKind) {
        // The dialog runs after this call has returned; the page reads the
        // new identifier with InitUserInfo.
        onAction([this](IReadingViewHost& h) { h.CommandFromPage(this, ID_LOGON); });
        return m_settings.Logon().USERGUID;
    });
    m_external.AddMethod("SetBlogRead", false, [=, this](const auto& args, EPageKind) {
        const int id = static_cast<int>(ExternalArgToLong(arg(args, 0)));
        later([this, id](IReadingViewHost& h) { h.SetBlogReadFromPage(this, id); });
        return std::string();
    });
    m_external.AddMethod("SetItemRead", false, [=, this](const auto& args, EPageKind) {
        const int id = static_cast<int>(ExternalArgToLong(arg(args, 0)));
        later([this, id](IReadingViewHost& h) { h.SetItemReadFromPage(this, id); });
        return std::string();
    });
    m_external.AddMethod("SetItemImportmant", false, [=, this](const auto& args, EPageKind) {
        const int id = static_cast<int>(ExternalArgToLong(arg(args, 0)));
        later([this, id](IReadingViewHost& h) { h.SetItemImportantFromPage(this, id); });
        return std::string();
    });
    m_external.AddMethod("LocateItem", false, [=, this](const auto& args, EPageKind) {
        const int id = static_cast<int>(ExternalArgToLong(arg(args, 0)));
        const BOOL newWindow = ExternalArgToLong(arg(args, 1)) != 0;
        const auto locate = [this, id, newWindow](IReadingViewHost& h) {
            h.LocateItemFromPage(this, id, newWindow);
        };
        if (newWindow)
            onAction(locate);
        else
            later(locate);
        return std::string();
    });
    m_external.AddMethod("PublishBlog", false, [=, this](const auto&, EPageKind) {
        onAction([this](IReadingViewHost& h) { h.CommandFromPage(this, ID_PUBLISH_BLOG); });
        return std::string();
    });
    // No Internet zones on this platform.
    for (const char* name : {"GetIE_1406", "GetIE_1607"})
        m_external.AddMethod(name, true, [](const auto&, EPageKind) { return std::string("255"); });
    for (const char* name : {"SetIE_1406", "SetIE_1607", "AddTrustSite", "DelTrustSite"})
        m_external.AddMethod(name, false, [](const auto&, EPageKind) { return std::string(); });
}

void CQuorvelView::OnInitialUpdate(BOOL firstOfRun, int textSize) {
    SetTextSize(textSize);
    const std::string server = m_settings.Network().SERVER;
    if (firstOfRun && MayOpenInNewWindow(server))
        Navigate(server);
    else
        Navigate("about:blank");
}

BOOL CQuorvelView::RenderContent(int styleId, std::function<void()> fallback) {
    if (!EnsureWebView()) return FALSE;
    CancelRendering();
    CStyledPageJob job;
    // The page's token is its nonce: the style's scripts carry it.
    const std::string styleDir = m_host ? m_host->GetStyleFolder() : std::string();
    if (!PrepareStyledPage(m_store, m_settings, styleDir, m_nViewMode, m_nContentId, styleId,
                           MakePageToken(), job))
        return FALSE;
    if (job.mode != kModeList) {
        StartRendering(std::move(job), std::move(fallback));
        return TRUE;
    }
    if (!m_feedReader.Start(m_store, m_nContentId)) return FALSE;
    m_feedJob = std::make_unique<CStyledPageJob>(std::move(job));
    m_renderFallback = std::move(fallback);
    ReadFeedSlice(m_readSerial);
    return TRUE;
}

bool CQuorvelView::IsRendering() const {
    return m_feedJob || m_renderer->IsBusy();
}

void CQuorvelView::CancelRendering() {
    ++m_readSerial;
    m_feedJob.reset();
    m_feedReader = CFeedViewReader();
    m_renderFallback = nullptr;
    m_renderer->Cancel();
}

void CQuorvelView::ReadFeedSlice(unsigned serial) {
    if (serial != m_readSerial || !m_feedJob) return;
    if (!m_feedReader.Step(kFeedRowsSliceMs)) {
        // The rest after the events that came meanwhile.
        std::weak_ptr<CQuorvelView*> alive = m_alive;
        CallAfter([alive, serial] {
            auto v = alive.lock();
            if (v && *v) (*v)->ReadFeedSlice(serial);
        });
        return;
    }
    CStyledPageJob job = std::move(*m_feedJob);
    m_feedJob.reset();
    job.feed = std::move(m_feedReader.Rows());
    m_feedReader = CFeedViewReader();
    StartRendering(std::move(job), std::exchange(m_renderFallback, nullptr));
}

void CQuorvelView::StartRendering(CStyledPageJob job, std::function<void()> fallback) {
    const std::string nonce = job.scriptNonce;
    // The worker is the view's: a page is delivered only while it lives.
    m_renderer->Run(std::move(job), [this, nonce, fallback](CStyledPage& page) {
        if (!page.ok) {
            if (fallback) fallback();
            return;
        }
        if (page.styleOverBound && m_host)
            m_host->OnViewStatusText(this, StyleOverBoundText(page.styleName));
        const CProgramPages::Page& shown = m_pages.Add(
            std::move(page.html), std::move(page.openable), nonce, false, ContentCaption());
        StopFeedAnimation();
        webkit_web_view_load_uri(m_native, shown.uri.c_str());
    });
}

std::string CQuorvelView::ContentCaption() const {
    if (m_nViewMode == 2) {
        CBlogNode feed;
        feed.id = m_nContentId;
        return m_store.GetBlog(&feed) ? FeedShownName(feed) : std::string();
    }
    CBlogItem item;
    item.id = m_nContentId;
    BOOL exists = FALSE;
    if (!m_store.GetItem(&item, &exists) || !exists) return std::string();
    return ItemCaption(item.title, item.link);
}

std::string CQuorvelView::ItemCaption(const std::string& title, const std::string& link) {
    const std::string caption = CollapseBlanks(Trim(title));
    return caption.empty() ? Trim(link) : caption;
}

void CQuorvelView::LoadHtml(const std::string& html, std::vector<std::string> openable,
                            const std::string& nonce, const std::string& caption) {
    if (!EnsureWebView()) return;
    CancelRendering();
    const CProgramPages::Page& page = m_pages.Add(
        html, std::move(openable), nonce.empty() ? MakePageToken() : nonce, false, caption);
    StopFeedAnimation();
    // A later text simply starts a later load: the last one wins.
    webkit_web_view_load_uri(m_native, page.uri.c_str());
}

BOOL CQuorvelView::ShowSavedPage(const std::string& path) {
    std::vector<BYTE> bytes;
    if (!EnsureWebView() || !ReadFileToBytes(path, bytes)) return FALSE;
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    const CProgramPages::Page* page = m_pages.AddArchive(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), name);
    if (!page) return FALSE;
    StopFeedAnimation();
    webkit_web_view_load_uri(m_native, page->uri.c_str());
    return TRUE;
}

void CQuorvelView::LoadMessagePage(const std::string& html) {
    if (!EnsureWebView()) return;
    CancelRendering();
    const CProgramPages::Page& page = m_pages.Add(html, {}, MakePageToken(), true);
    StopFeedAnimation();
    webkit_web_view_load_uri(m_native, page.uri.c_str());
}

void CQuorvelView::ShowItemPage(const std::string& loadTemplate, const std::string& downTemplate,
                                const std::string& link, const std::string& title,
                                const std::string& description, const std::string& author,
                                const std::string& pubDate, int itemId, const std::string& myext,
                                int itemSeconds) {
    const bool enclosure = !myext.empty();
    // The template's own scripts get the nonce before the values go in.
    const std::string nonce = MakePageToken();
    const std::string templ = StampScriptNonce(enclosure ? downTemplate : loadTemplate, nonce);
    const std::string html =
        enclosure ? FillDownPage(templ, link, title, description, author, pubDate, itemId, myext)
                  : FillItemPage(templ, link, title, description, author, pubDate, itemSeconds);
    if (html.empty()) {
        AppMessageBox(enclosure ? kDownTemplateBroken : kLoadTemplateBroken, MessageCaption());
        Navigate(link);
        return;
    }
    LoadHtml(html, GetEnclosureFiles(myext), nonce, ItemCaption(title, link));
}

void CQuorvelView::ShowMediaPage(const std::string& mediaTemplate, const std::string& path,
                                 const CMediaPageInfo& info, int itemSeconds) {
    const std::string nonce = MakePageToken();
    const std::string html =
        FillMediaPage(StampScriptNonce(mediaTemplate, nonce), info, path, itemSeconds);
    if (html.empty()) {
        AppMessageBox(kMediaTemplateBroken, MessageCaption());
        // Only a media file is handed to its player: anything else could be
        // a program.
        if (IsMediaFile(path)) ShellOpen(path);
        return;
    }
    const size_t slash = path.find_last_of('/');
    LoadHtml(html, {path}, nonce,
             ItemCaption(info.title, slash == std::string::npos ? path : path.substr(slash + 1)));
}

void CQuorvelView::Navigate(const std::string& address) {
    if (address.rfind("about:", 0) != 0 &&
        (!MayOpenInNewWindow(address) || m_settings.Transport().IsWorkOffline()))
        return;
    // A blank page before any other is what the view shows without a web
    // view.
    if (!m_web && address == "about:blank") {
        m_location = address;
        return;
    }
    if (!EnsureWebView()) return;
    CancelRendering();
    m_location = address;
    m_ownNavigation = true;
    webkit_web_view_load_uri(m_native, address.c_str());
}

std::string CQuorvelView::GetLocationURL() const {
    // A blank view without its web view is where a web view would be.
    if (!m_native) return m_location == "about:blank" ? m_location : std::string();
    const char* uri = webkit_web_view_get_uri(m_native);
    return uri ? uri : "";
}

void CQuorvelView::SetTextSize(int level) {
    if (level < 0 || level > 4) return;
    m_nTextSize = level;
    if (m_web) m_web->SetZoom(static_cast<wxWebViewZoom>(level));
}

void CQuorvelView::ExecCommand(int commandId) {
    if (m_web && commandId == 6) m_web->Print();
}

void CQuorvelView::PutBrowserProperty(const std::string& name, const std::string& value) {
    m_properties[name] = value;
}

std::string CQuorvelView::GetBrowserProperty(const std::string& name) const {
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? std::string() : it->second;
}

BOOL CQuorvelView::GetMimeType(std::string& mimeType) const {
    mimeType.clear();
    if (!m_native) return FALSE;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_native);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
    if (mime) mimeType = mime;
    return response != nullptr;
}

BOOL CQuorvelView::GetXmlRootTag(std::string& tag) const {
    tag = m_rootTag;
    return !tag.empty();
}

BOOL CQuorvelView::GetElementText(const std::string& elementId, std::string& text) {
    text.clear();
    if (!m_web) return FALSE;
    std::string id;
    for (unsigned char c : elementId) {
        char esc[8];
        std::snprintf(esc, sizeof esc, "\\x%02x", c);
        id += esc;
    }
    // Case-insensitive like the document's own id lookup of old pages;
    // "1" + text when found, "0" otherwise.
    const std::string script =
        "(function () { var want = '" + id +
        "'.toLowerCase(); var all = document.getElementsByTagName('*');"
        " for (var i = 0; i < all.length; i++) { var e = all[i];"
        " if (e.id && e.id.toLowerCase() === want) return '1' + e.innerText; }"
        " return '0'; })()";
    std::string result;
    if (!RunScript(script, &result) || result.empty() || result[0] != '1') return FALSE;
    text = result.substr(1);
    return TRUE;
}

BOOL CQuorvelView::SaveElementToFile(const std::string& elementId, const std::string& path) {
    std::string text;
    const BOOL saved = GetElementText(elementId, text) && SaveBase64ToFile(text, path);
    AppMessageBox(saved ? "保存文件成功!" : "保存文件失败!", MessageCaption());
    return saved;
}

void CQuorvelView::CopySelection() {
    if (m_web) m_web->Copy();
}

void CQuorvelView::SelectAllText() {
    if (m_web) m_web->SelectAll();
}

BOOL CQuorvelView::RunScript(const std::string& script, std::string* result) {
    if (result) result->clear();
    if (!m_native) return FALSE;
    struct Wait {
        bool done = false;
        bool ok = false;
        std::string text;
    };
    auto wait = std::make_shared<Wait>();
    auto* keep = new std::shared_ptr<Wait>(wait);
    webkit_web_view_evaluate_javascript(
        m_native, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::shared_ptr<Wait>> w(static_cast<std::shared_ptr<Wait>*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
            if (value) {
                if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                    char* text = jsc_value_to_string(value);
                    (*w)->text = text ? text : "";
                    g_free(text);
                }
                (*w)->ok = true;
                g_object_unref(value);
            }
            if (error) g_error_free(error);
            (*w)->done = true;
        },
        keep);
    // The web process answers through the main loop; everything else keeps
    // running meanwhile, as a modal loop would.
    while (!wait->done) g_main_context_iteration(nullptr, TRUE);
    if (result) *result = wait->text;
    return wait->ok;
}

EPageKind CQuorvelView::GetPageKind() const {
    return ClassifyPage(m_pages, m_settings.Network().SERVER);
}

// ---- The internal schemes ----

void CQuorvelView::ServePageRequest(WebKitURISchemeRequest* request) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const CProgramPages::Page* page = m_pages.Find(uri);
    if (!page) {
        RefuseRequest(request);
        return;
    }
    // A saved archive: its page, and the parts saved with it.
    if (page->archive) {
        const CWebArchivePart* part = uri == page->uri ? nullptr : FindArchivePart(*page, uri);
        if (uri == page->uri)
            Respond(request, 200, page->html, page->type.c_str(),
                    {{"Content-Security-Policy", ArchivePagePolicy()},
                     {"X-Content-Type-Options", "nosniff"}});
        else if (part)
            Respond(
                request, 200, part->body,
                part->contentType.empty() ? "application/octet-stream" : part->contentType.c_str(),
                {{"X-Content-Type-Options", "nosniff"}});
        else
            Respond(request, 404, "", "text/plain", {});
        return;
    }
    if (uri == page->uri) {
        Respond(request, 200, page->html, "text/html; charset=utf-8",
                {{"Content-Security-Policy",
                  page->message ? MessagePagePolicy() : ProgramPagePolicy(page->token)},
                 {"X-Content-Type-Options", "nosniff"}});
        return;
    }
    // Assets: Data files of any page it made, local files only for the page
    // on show.
    const std::string rest = uri.substr(page->uri.size());
    std::string path, mime;
    std::vector<BYTE> bytes;
    if ((rest.rfind("file/", 0) == 0 && page != m_pages.Current()) ||
        !ResolveProgramAsset(*page, rest, GetInstallDir() + "Data/", path, mime) ||
        !ReadFileToBytes(path, bytes)) {
        Respond(request, 404, "", "text/plain", {});
        return;
    }
    Respond(request, 200, std::string(bytes.begin(), bytes.end()), mime.c_str(),
            {{"X-Content-Type-Options", "nosniff"}});
}

bool CQuorvelView::CallerOriginAllowed(const std::string& origin) const {
    // The top frame of the page on show: its origin, and for a program page
    // the opaque origin its scheme may give it (program pages have no
    // frames).
    const std::string page = UriOrigin(m_pages.CommittedUri());
    if (!origin.empty() && origin == page) return true;
    return m_pages.Current() != nullptr && origin == "null";
}

void CQuorvelView::ServeExternalRequest(WebKitURISchemeRequest* request) {
    const std::string origin = RequestOrigin(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string(method) != "POST" || !CallerOriginAllowed(origin)) {
        ++m_refusedCalls;
        RefuseRequest(request);
        return;
    }
    const std::vector<std::pair<std::string, std::string>> cors = {
        {"Access-Control-Allow-Origin", origin}};
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const std::string road = uri.substr(std::string(kExternalScheme).size() + 3);
    if (road == "token/") {
        Respond(request, 200, m_pageToken, "text/plain; charset=utf-8", cors);
        return;
    }
    CExternalCall call;
    std::string result;
    ++m_activity.calls;
    if (road != "call/" || !ParseExternalCall(RequestBody(request), call) ||
        !m_external.Invoke(call, GetPageKind(), true, result)) {
        ++m_refusedCalls;
        Respond(request, 403, "", "text/plain", cors);
        return;
    }
    Respond(request, 200, result, "text/plain; charset=utf-8", cors);
}

void CQuorvelView::OnScriptMessage(wxWebViewEvent& event) {
    CExternalCall call;
    std::string result;
    ++m_activity.calls;
    if (!ParseExternalCall(event.GetString().utf8_string(), call) || m_pageToken.empty() ||
        call.token != m_pageToken || !m_external.Invoke(call, GetPageKind(), false, result))
        ++m_refusedCalls;
}

// ---- Browser events ----

void CQuorvelView::OnNativeLoadChanged(WebKitWebView*, int event, void* self) {
    auto* view = static_cast<CQuorvelView*>(self);
    if (event == WEBKIT_LOAD_COMMITTED)
        view->OnLoadCommitted();
    else if (event == WEBKIT_LOAD_FINISHED)
        view->OnLoadFinished();
}

void CQuorvelView::OnLoadCommitted() {
    m_pages.OnCommitted(GetLocationURL());
    // A new page: a new token, and no openable files unless the program made
    // it (CProgramPages ties them to the committed page).
    m_pageToken = MakePageToken();
    m_rootTag.clear();
    m_activity = {};
    ++m_loadSerial;
    m_bBackEnabled = webkit_web_view_can_go_back(m_native);
    m_bForwardEnabled = webkit_web_view_can_go_forward(m_native);
    // A program page without a title of its own still names its item.
    if (const CProgramPages::Page* page = m_pages.Current(); page && !page->caption.empty())
        if (m_host) m_host->OnViewTitleChanged(this, page->caption);
    m_timedMoveGoing = false;
    WatchTimedMove();
}

void CQuorvelView::WatchTimedMove() {
    m_deferredMove.clear();
    if (!m_pages.IsProgramPage()) {
        m_moveTimer.Stop();
        return;
    }
    m_moveCountFrom = MonotonicMs();
    m_moveCountMs = 1000LL * std::max(1, m_settings.Base().ITEMTIME);
    m_modalOpen = FindRunningModal() != nullptr;
    m_moveTimer.Start(kMoveWatchMs);
}

void CQuorvelView::OnMoveTimer(wxTimerEvent&) {
    if (!m_pages.IsProgramPage()) {
        m_moveTimer.Stop();
        return;
    }
    const bool open = FindRunningModal() != nullptr;
    const long long now = MonotonicMs();
    // The count starts again when the dialog closes.
    if (m_modalOpen && !open) m_moveCountFrom = now;
    m_modalOpen = open;
    if (m_deferredMove.empty() || open || now - m_moveCountFrom < m_moveCountMs) return;
    const std::string address = std::exchange(m_deferredMove, std::string());
    m_moveTimer.Stop();
    Navigate(address);
    m_timedMoveGoing = true;
}

bool CQuorvelView::MayMoveNow(const std::string& uri) {
    const bool open = FindRunningModal() != nullptr;
    const long long now = MonotonicMs();
    if (m_modalOpen && !open) m_moveCountFrom = now;
    m_modalOpen = open;
    // The page's own count runs from its load, a moment after the commit
    // this one runs from.
    const long long count = m_moveCountMs - 500;
    if (!open && now - m_moveCountFrom >= count) return true;
    m_deferredMove = uri;
    if (!m_moveTimer.IsRunning()) m_moveTimer.Start(kMoveWatchMs);
    return false;
}

void CQuorvelView::OnLoadFinished() {
    m_nProgress = -10;
    if (m_host) m_host->OnViewProgress(this, m_nProgress);
    const std::string uri = m_pages.CommittedUri();
    if (CHistoryStore* history = m_host ? m_host->GetHistoryStore() : nullptr) {
        // The page's own title when it has one by now; a visit without one
        // keeps the title it had, and gets the page's once it comes.
        if (!m_pages.IsProgramPage() && IsHistoryAddress(uri))
            history->RecordVisit(uri, OwnTitle(), std::time(nullptr));
    }
    std::string mime;
    GetMimeType(mime);
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_native);
    if (!resource || m_pages.Current() || !MayBeFeedPage(uri, mime)) {
        DetectFeed(uri, mime, {});
        return;
    }
    struct Pending {
        std::weak_ptr<CQuorvelView*> view;
        unsigned serial;
        std::string uri, mime;
    };
    auto* pending = new Pending{m_alive, m_loadSerial, uri, mime};
    webkit_web_resource_get_data(
        resource, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            gsize size = 0;
            guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                                &size, nullptr);
            std::string text(reinterpret_cast<char*>(bytes), bytes ? size : 0);
            g_free(bytes);
            auto alive = p->view.lock();
            if (!alive || !*alive || (*alive)->m_loadSerial != p->serial) return;
            (*alive)->DetectFeed(p->uri, p->mime, std::move(text));
        },
        pending);
}

void CQuorvelView::DetectFeed(const std::string& uri, const std::string& mimeType,
                              std::string bytes) {
    m_rootTag = ReadXmlRootTag(bytes);
    if (IsFeedPage(uri, mimeType, m_rootTag)) {
        if (!m_feedTimer.IsRunning()) m_feedTimer.Start(kFeedTimerMs);
    } else {
        StopFeedAnimation();
    }
}

void CQuorvelView::StopFeedAnimation() {
    m_feedTimer.Stop();
    if (m_host && m_host->GetViewTabImage(this) != -1) m_host->SetViewTabImage(this, -1);
}

void CQuorvelView::OnFeedTimer(wxTimerEvent&) {
    if (!m_host) return;
    wxRect tab;
    if (!m_host->GetViewTabRect(this, tab)) return;
    if (m_host->TakeFeedBalloonTurn()) {
        if (!m_balloon) {
            m_balloon = new CBalloonTip;
            if (!m_balloon->Create(this)) {
                m_balloon->Destroy();
                m_balloon = nullptr;
            }
        }
        if (m_balloon) {
            const wxImage icon = LoadProgramIcon(IDI_BALLOON);
            if (icon.IsOk()) m_balloon->SetIcon(wxBitmap(icon));
            m_balloon->SetTailPosition(CBalloonShape::kBottomLeft);
            m_balloon->SetHideCheckPeriod(kBalloonHideMs);
            const wxPoint at(tab.x + 310, tab.y + 10);
            m_balloon->Show(kFeedFoundText, &at);
        }
        m_host->OnFeedBalloonShown(this);
    }
    m_host->SetViewTabImage(this, NextFeedImage(m_host->GetViewTabImage(this)));
}

void CQuorvelView::OnNativeProgress(WebKitWebView* web, void*, void* self) {
    auto* view = static_cast<CQuorvelView*>(self);
    const double p = webkit_web_view_get_estimated_load_progress(web);
    view->m_nProgress = ComputeViewProgress(static_cast<long long>(p * 10000), 10000);
    if (view->m_host) view->m_host->OnViewProgress(view, view->m_nProgress);
}

void CQuorvelView::OnNativeClose(WebKitWebView*, void* self) {
    auto* view = static_cast<CQuorvelView*>(self);
    std::weak_ptr<CQuorvelView*> alive = view->m_alive;
    view->CallAfter([alive] {
        auto v = alive.lock();
        if (v && *v && (*v)->m_host) (*v)->m_host->OnViewCloseRequest(*v);
    });
}

int CQuorvelView::OnNativeDecidePolicy(WebKitWebView*, void* decision, int type, void* self) {
    auto* view = static_cast<CQuorvelView*>(self);
    auto* policy = static_cast<WebKitPolicyDecision*>(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(policy));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        const bool own = std::exchange(view->m_ownNavigation, false);
        if (uri && view->m_pages.IsProgramPage() && MayOpenInNewWindow(uri)) {
            ++view->m_activity.leaves;
            // The page leaves on its own (its timed move, no click of the
            // user's): not while a dialog of the program is open over it.
            if (!own && !webkit_navigation_action_is_user_gesture(action) &&
                !view->m_settings.Transport().IsWorkOffline()) {
                if (!view->MayMoveNow(uri)) {
                    webkit_policy_decision_ignore(policy);
                    return TRUE;
                }
                view->m_timedMoveGoing = true;
            }
        }
        // While the program works offline no web page loads (the program's
        // own pages still do); a page the program made says why it stays.
        if (uri && view->m_settings.Transport().IsWorkOffline() && MayOpenInNewWindow(uri)) {
            webkit_policy_decision_ignore(policy);
            if (view->m_pages.IsProgramPage()) view->ShowNotice(FailedLoadNotice(uri, true));
            return TRUE;
        }
        if (!uri || DecideNavigation(uri, true, view->m_pages) == ENavigation::Refuse) {
            webkit_policy_decision_ignore(policy);
            return TRUE;
        }
        return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // Nothing is saved to disk behind the user's back: a main page the
        // view cannot show is not loaded.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(policy);
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
            !webkit_response_policy_decision_is_mime_type_supported(response)) {
            webkit_policy_decision_ignore(policy);
            return TRUE;
        }
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        // The timed move began before a dialog of the program opened and
        // is answered while it is open: the item's page stays under the
        // dialog, and the move comes a full count after it closes.
        if (view->m_timedMoveGoing && view->m_pages.IsProgramPage() &&
            webkit_response_policy_decision_is_main_frame_main_resource(response) && answer &&
            FindRunningModal() != nullptr) {
            view->m_timedMoveGoing = false;
            const char* uri = webkit_uri_response_get_uri(answer);
            webkit_policy_decision_ignore(policy);
            if (uri) view->MayMoveNow(uri);  // put off: the dialog is open
            return TRUE;
        }
        // The timed move to an address that answers with an error page: the
        // item's page stays, with the line that says which page failed.
        if (view->m_timedMoveGoing && view->m_pages.IsProgramPage() &&
            webkit_response_policy_decision_is_main_frame_main_resource(response) && answer &&
            webkit_uri_response_get_status_code(answer) >= 400) {
            view->m_timedMoveGoing = false;
            const char* uri = webkit_uri_response_get_uri(answer);
            webkit_policy_decision_ignore(policy);
            view->ShowNotice(FailedLoadNotice(uri ? uri : "", false));
            return TRUE;
        }
    }
    return FALSE;
}

int CQuorvelView::OnNativeLoadFailed(WebKitWebView* web, int, const char* uri, GError* error,
                                     void* self) {
    auto* view = static_cast<CQuorvelView*>(self);
    // A stop, a refusal of ours or a page the engine hands elsewhere is no
    // failure to show.
    if (!error || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        error->domain == WEBKIT_POLICY_ERROR ||
        g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return TRUE;
    const std::string address = uri ? uri : "";
    // The page the program made stays, with one line that says why; any
    // other page gets the program's own page in place of the engine's.
    if (view->m_pages.IsProgramPage())
        view->ShowNotice(FailedLoadNotice(address, false));
    else
        webkit_web_view_load_alternate_html(web, FailedLoadPage(address).c_str(), uri, nullptr);
    return TRUE;
}

void CQuorvelView::ShowNotice(const std::string& notice) {
    ++m_activity.notices;
    const std::string script = NoticeScript(notice);
    webkit_web_view_evaluate_javascript(m_native, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void CQuorvelView::OnTitleChanged(wxWebViewEvent& event) {
    // A page without a title goes by its address, as the tab of a browser
    // does; a program page's is the blank page's, unless it shows an item,
    // a feed or a file, whose name it goes by.
    std::string raw = event.GetString().utf8_string();
    if (raw.empty()) raw = GetLocationURL();
    if (const CProgramPages::Page* page = m_pages.Current(); page && !page->caption.empty())
        raw = page->caption;
    const std::string title = FixViewTitle(raw);
    if (m_host) m_host->OnViewTitleChanged(this, title);
    // Only the page's own title, and only to the page that has it: the
    // title also changes while the next page comes (it empties, or turns to
    // the next page's), before that page is the committed one.
    const std::string own = OwnTitle();
    if (own.empty()) return;
    if (CHistoryStore* history = m_host ? m_host->GetHistoryStore() : nullptr)
        history->SetTitle(m_pages.CommittedUri(), own);
}

std::string CQuorvelView::OwnTitle() const {
    if (!m_native || m_pages.IsProgramPage()) return std::string();
    const char* uri = webkit_web_view_get_uri(m_native);
    const std::string& committed = m_pages.CommittedUri();
    if (!uri || committed != uri || !IsHistoryAddress(committed)) return std::string();
    const char* title = webkit_web_view_get_title(m_native);
    return title ? Trim(title) : std::string();
}

void CQuorvelView::OnNewWindow(wxWebViewEvent& event) {
    // A link or form into a new window: a script may click or submit one
    // too, so it counts only in answer to the user's action.
    if (!TakeUserAction()) {
        ++m_refusedPopups;
        ++m_activity.refused;
        return;
    }
    OpenInNewWindow(event.GetURL().utf8_string());
}

int CQuorvelView::OnNativeInput(GtkWidget*, void*, void* self) {
    static_cast<CQuorvelView*>(self)->m_userActionAt = g_get_monotonic_time();
    return FALSE;
}

bool CQuorvelView::TakeUserAction() {
    const gint64 at = std::exchange(m_userActionAt, 0);
    return at != 0 && g_get_monotonic_time() - at <= kUserActionMs * 1000;
}

GtkWidget* CQuorvelView::OnNativeCreate(WebKitWebView*, WebKitNavigationAction* action,
                                        void* self) {
    auto* view = static_cast<CQuorvelView*>(self);
    // A reading window cannot wrap a web view WebKit made, so the page gets
    // no window object back (window.open gives null) and the address opens
    // in a new reading window of its own. Only at the user's action: the
    // popup blocker stops the rest, and this keeps it so whatever the
    // settings say.
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && webkit_navigation_action_is_user_gesture(action) && view->TakeUserAction()) {
        // Not inside the signal: the new window is made from the event loop.
        std::weak_ptr<CQuorvelView*> alive = view->m_alive;
        const std::string url = uri;
        view->CallAfter([alive, url] {
            auto v = alive.lock();
            if (v && *v) (*v)->OpenInNewWindow(url);
        });
    } else {
        ++view->m_refusedPopups;
        ++view->m_activity.refused;
    }
    return nullptr;
}

void CQuorvelView::OpenInNewWindow(const std::string& url) {
    if (!MayOpenInNewWindow(url) || !m_host) {
        ++m_refusedPopups;
        ++m_activity.refused;
        return;
    }
    if (CQuorvelView* view = m_host->OpenNewReadingView(this)) view->Navigate(url);
}
