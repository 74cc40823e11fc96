/*
 * Shows the server's messages one at a time in a window shaped by a bitmap, with the body in a web
 * view. ShowMessage requests a message by its place in the id list, fills the labels, has LoadPage
 * display the body and stores the message. The web view is reached through the functions in
 * m_browserFns, and the surrounding program through those in m_host, so both can be replaced.
 * m_strMessageHtml holds the page's bytes and m_pageText their decoded form; a change of encoding
 * alters the bytes and goes through LoadPage again. m_bClosed says whether the window is put away,
 * and ShowMessage depends on it.
 */
#include "account/messageviewerdialog.h"

#include <gtk/gtk.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cctype>
#include <cstdio>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/dialogplacement.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/windows/messagebox.h"
#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/transport/base64.h"
#include "platform/codepage.h"

namespace {

constexpr UINT IDI_CORNER_CLOSE = 212;
constexpr UINT IDI_NEXT = 275;
constexpr UINT IDB_REPLY = 295;
const char* const kMenuHandler = "qvmsgmenu";

// A JavaScript string literal of any text.
std::string JsString(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because isalnum is undefined for negative values, which bytes above 0x7F would be
    // in a signed char.
    for (unsigned char c : text) {
        // Letters, digits, the two signs and UTF-8 bytes pass; the rest becomes a hex escape, so
        // that a quote, backslash or line break cannot end the literal. A quote comes out as \x22.
        if (std::isalnum(c) || c == '_' || c == '-' || c >= 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

// Replaces the web view's own menu: a script in the page catches the right click and posts a
// message, and the viewer answers with ShowContextMenu. The handler keeps the plain viewer
// pointer, so the viewer must outlive the web view.
void InstallMessageContextMenu(wxWebView* web, CMessageViewerDialog* viewer) {
    if (!web || !viewer) return;
    web->EnableContextMenu(false);
    web->AddScriptMessageHandler(kMenuHandler);
    // The final true makes the listener run in the capture phase, before handlers on the elements
    // inside the page.
    web->AddUserScript(
        std::string("document.addEventListener('contextmenu',function(e){e.preventDefault();"
                    "window.webkit.messageHandlers.") +
        kMenuHandler + ".postMessage('menu');},true);");
    web->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [viewer](wxWebViewEvent& e) {
        // Messages for other handler names are passed on.
        if (e.GetMessageHandler() != kMenuHandler) {
            e.Skip();
            return;
        }
        // The menu runs a loop of its own, so it is opened later from the event queue and not
        // inside the web view's callback. The script sends no position; the mouse is asked when
        // the menu opens.
        viewer->CallAfter([viewer] { viewer->ShowContextMenu(wxGetMousePosition()); });
    });
}

namespace {

// The plain web view: pages from memory only, no navigation away, the
// viewer's own context menu.
CMessageViewerDialog::CBrowser DefaultBrowser(CMessageViewerDialog* viewer) {
    CMessageViewerDialog::CBrowser b;
    b.make = [viewer](wxWindow* parent) -> wxWindow* {
        wxWebView* web = wxWebView::New(parent, IDC_MSG_BROWSER);
        if (!web) return nullptr;
        InstallMessageContextMenu(web, viewer);
        web->Bind(wxEVT_WEBVIEW_NAVIGATING, [](wxWebViewEvent& e) {
            // Only the page the viewer itself sets.
            if (e.GetURL() != "about:blank") e.Veto();
        });
        // A link that wants a new window gets none.
        web->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent& e) { e.Veto(); });
        return web;
    };
    b.load = [](wxWindow* w, const std::string& html) {
        // The cast gives null for a null window as well as for one that is not a web view; both
        // are then ignored.
        if (auto* web = dynamic_cast<wxWebView*>(w)) web->SetPage(WxFromUtf8(html), "about:blank");
    };
    b.copy = [](wxWindow* w) {
        if (auto* web = dynamic_cast<wxWebView*>(w)) web->Copy();
    };
    b.selectAll = [](wxWindow* w) {
        if (auto* web = dynamic_cast<wxWebView*>(w)) web->SelectAll();
    };
    b.elementText = [](wxWindow* w, const std::string& id, std::string& text) -> BOOL {
        auto* web = dynamic_cast<wxWebView*>(w);
        if (!web) return FALSE;
        // Walks through the elements because getElementById would respect case and this lookup
        // must not. The first character tells a found element from a missing one: an empty element
        // gives "1" and so TRUE with an empty text, a missing one gives "0" and FALSE.
        const std::string js =
            "(function(id){id=id.toLowerCase();var a=document.getElementsByTagName('*');"
            "for(var i=0;i<a.length;i++){if((a[i].id||'').toLowerCase()==id)"
            "return '1'+a[i].innerText;}return '0';})(" +
            JsString(id) + ")";
        wxString out;
        if (!web->RunScript(WxFromUtf8(js), &out)) return FALSE;
        const std::string s = out.utf8_string();
        if (s.empty() || s[0] != '1') return FALSE;
        text = s.substr(1);
        return TRUE;
    };
    return b;
}

}  // namespace

// A browser without a make function is replaced as a whole by the default, including whatever
// other functions it has. DefaultBrowser merely keeps the pointer to this dialog, so it may be
// called before the dialog is fully built.
CMessageViewerDialog::CMessageViewerDialog(wxWindow* parent, CDataStore& store,
                                           CProgramSettings& settings, CBrowser browser, CHost host)
    : CBitmapDialog(IDD_MESSAGE_VIEWER, parent),
      m_browserFns(browser.make ? std::move(browser) : DefaultBrowser(this)),
      m_store(store),
      m_settings(settings),
      m_host(std::move(host)) {
    SetBitmap(IDB_MESSAGE_VIEWER, SHAPE_KEY_COLOR);
    auto rect = [this](int x, int y, int cx, int cy) { return DialogRect(x, y, cx, cy); };
    auto label = [&](int id, int x, int y, int cx, int cy) {
        const wxRect r = rect(x, y, cx, cy);
        return new CHtmlStatic(this, id, r.GetPosition(), r.GetSize());
    };
    const wxRect corner = rect(192, 3, 12, 9);
    // The width serves for both sides, which makes the button square although the template's
    // rectangle is not.
    m_corner = new CRoundButton(this, wxID_OK, wxEmptyString, corner.GetPosition(),
                                wxSize(corner.width, corner.width));
    m_title = label(IDC_MSG_TITLE, 40, 4, 130, 11);
    // Below the bitmap's title band.
    m_sender = label(IDC_MSG_SENDER, 6, 21, 191, 9);
    const wxRect container = rect(4, 31, 199, 91);
    m_container = new CTranslucentStatic(this, IDC_MSG_CONTAINER, container.GetPosition(),
                                         container.GetSize());
    m_time = label(IDC_MSG_TIME, 6, 124, 191, 9);
    const wxRect button = rect(116, 140, 37, 14), next = rect(160, 140, 37, 14);
    m_close = new CGradientButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"),
                                  button.GetPosition(), button.GetSize());
    // Takes the same place as the close button; ShowMessage shows one of the two.
    m_reply = new CMultiStyleButton(this, IDC_MSG_REPLY, wxString::FromUTF8("回复"),
                                    button.GetPosition(), button.GetSize());
    m_reply->Hide();
    m_next = new CFlatButton(this, IDC_MSG_NEXT, wxString::FromUTF8("下一条"), next.GetPosition(),
                             next.GetSize());
    m_next->Hide();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnNext(); }, IDC_MSG_NEXT);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnReply(); }, IDC_MSG_REPLY);
    // A window of its own, not a dialog of the reader's: the window manager
    // would keep a dialog above every window of the program, over the
    // reply page the viewer opens.
    if (GtkWidget* w = GetHandle())
        gtk_window_set_type_hint(GTK_WINDOW(w), GDK_WINDOW_TYPE_HINT_NORMAL);
}

CMessageViewerDialog::~CMessageViewerDialog() = default;

BOOL CMessageViewerDialog::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    for (CHtmlStatic* l : {m_title, m_sender, m_time}) {
        l->SetTransparent(TRUE);
        l->SetNotify(false);
    }
    // Placeholders until ShowMessage fills in the first message.
    m_title->SetText(MessageTitleMarkup("标题"));
    m_sender->SetText(MessageSenderMarkup(""));
    m_time->SetText(MessageTimeMarkup(""));
    m_corner->LoadIcons(IDI_CORNER_CLOSE, 16, 16);
    m_corner->SetTransparent(FALSE);
    m_corner->SetTooltipText("关闭");
    m_next->LoadIcons(IDI_NEXT, 16, 16);
    m_next->SetTransparent(FALSE);
    m_container->m_bShowFrame = TRUE;
    m_reply->SetImage(IDB_REPLY, SHAPE_KEY_COLOR);
    m_reply->SetDrawStyle(5);
    m_reply->SetTextAlign(2);
    m_reply->SetFocusStyle(0);
    m_reply->SetGradient(TRUE);
    return TRUE;
}

// When make returns null, m_browser stays null and the next message tries again.
void CMessageViewerDialog::EnsureBrowser() {
    // Made with the first message, not with the hidden window at start.
    if (m_browser || !m_browserFns.make) return;
    m_browser = m_browserFns.make(m_container);
    if (m_browser) {
        const wxSize c = m_container->GetClientSize();
        // Leaves one pixel on each side for the frame of the container: a client area of 300 by
        // 200 gives a view of 298 by 198.
        m_browser->SetSize(1, 1, c.x - 2, c.y - 2);
    }
}

void CMessageViewerDialog::Tell(const std::string& text) {
    if (m_host.message)
        m_host.message(text);
    else
        ShowMessageBox(this, text, m_host.caption, wxOK);
}

void CMessageViewerDialog::SetMessageIds(const std::vector<int>& ids) {
    m_ids.SetMessageIds(ids, m_bClosed);
}

// The index counts from 1; one outside the list is ignored. The button for the next message is
// updated even when nothing is loaded: with three ids it shows for index 2 and hides for index 3.
void CMessageViewerDialog::ShowMessage(int index, BOOL force) {
    if (index > m_ids.Count() || index < 1) return;
    m_next->Show(index < m_ids.Count());
    // Without force an open window keeps the message the user is reading.
    if (!force && !m_bClosed) return;
    const int id = m_ids.IdAt(index);
    // One copy serves the request and the storing, so the message is filed under the account that
    // asked for it, even if the log-on changes during the wait.
    const CLogonSettings logon = m_settings.Logon();
    const CNetworkSettings net = m_settings.Network();
    CServerMessageReply message;
    const BOOL got = RunSyncRequest<BOOL>(
        this, nullptr, [&] { return RequestMessage(net, id, logon.USERGUID, message); }, FALSE);
    // A failed request leaves everything as it was.
    if (!got) return;
    m_shown = message;
    m_hasShown = true;
    m_title->Hide();
    m_title->SetText(MessageTitleMarkup(message.title));
    m_title->Show();
    m_sender->SetText(MessageSenderMarkup(message.fromUser));
    m_strReplyTarget = message.fromMyUser;
    // A message without a sender to answer offers Close, any other Reply.
    m_close->Show(m_strReplyTarget.empty());
    m_reply->Show(!m_strReplyTarget.empty());
    m_time->SetText(MessageTimeMarkup(message.pubDate));
    LoadPage(message.bodyBytes);
    StoreShownMessage(m_store, message, logon.USERID, m_settings);
}

// The bytes are kept beside the decoded text because the encoding commands need them again.
// Without a browser both are still set, and nothing is displayed.
void CMessageViewerDialog::LoadPage(const std::string& htmlBytes) {
    m_strMessageHtml = htmlBytes;
    m_pageText = DecodeMessagePage(htmlBytes);
    EnsureBrowser();
    if (m_browser && m_browserFns.load) m_browserFns.load(m_browser, m_pageText);
}

// Makes the window transient for its parent, which asks the window manager to keep it above, or
// clears that relation with a null owner. Before the window has a handle nothing happens.
void CMessageViewerDialog::KeepOverOwner(bool keep) {
    GtkWidget* w = GetHandle();
    if (!w) return;
    GtkWidget* owner = keep && GetParent() ? GetParent()->GetHandle() : nullptr;
    gtk_window_set_transient_for(GTK_WINDOW(w), owner ? GTK_WINDOW(owner) : nullptr);
}

void CMessageViewerDialog::ShowOpened() {
    CentreOnOwner(this);
    // Kept over the frame while it shows a message: a dialog the frame
    // opens meanwhile comes above it, not beneath.
    KeepOverOwner(true);
    Show();
    m_bClosed = FALSE;
    // Over the frame, but never over a dialog the user is answering.
    RaiseUnlessModalRuns(this);
}

// m_shown survives the closing of the window, so m_bClosed has to be asked too; m_hasShown covers
// the time before the first message.
bool CMessageViewerDialog::IsShowingFileMessage() const {
    return !m_bClosed && m_hasShown && m_shown.IsFileNote();
}

// On the last message this does nothing: with three ids and the third current, 4 is past the
// count. Force is needed because the window is open.
void CMessageViewerDialog::OnNext() {
    const int next = m_ids.GetCurrent() + 1;
    if (next > m_ids.Count()) return;
    m_ids.SetCurrent(next);
    ShowMessage(next, TRUE);
}

// The window is hidden, not destroyed; the id list, the browser and the last message stay for the
// next ShowOpened.
void CMessageViewerDialog::OnOK() {
    Hide();
    m_bClosed = TRUE;
}

void CMessageViewerDialog::OnReply() {
    wxMenu menu;
    menu.Append(WxIdFromCommand(ID_MESSAGE_TEXT), wxString::FromUTF8("文本留言"));
    menu.Append(WxIdFromCommand(ID_MESSAGE_FILE), wxString::FromUTF8("文件留言"));
    // The menu opens at the lower left corner of the reply button.
    const wxPoint at = m_reply->GetPosition() + wxPoint(0, m_reply->GetSize().y);
    UINT chosen = 0;
    if (m_host.choose) {
        chosen = m_host.choose(this, menu, at);
    } else {
        const int id = GetPopupMenuSelectionFromUser(menu, at);
        // A dismissed menu becomes 0, which is neither of the two commands, so the method returns
        // below.
        chosen = id == wxID_NONE ? 0 : CommandFromWxId(id);
    }
    // Done before the choice is looked at, so the main window comes back even when the menu was
    // dismissed.
    if (m_host.restoreMainWindow) m_host.restoreMainWindow();
    if (chosen != ID_MESSAGE_TEXT && chosen != ID_MESSAGE_FILE) return;
    const std::string url = MessageReplyUrl(m_settings.Network().SERVER, chosen == ID_MESSAGE_FILE,
                                            m_settings.Logon().USERID, m_strReplyTarget);
    // The reply page the frame opens comes in front of the viewer.
    KeepOverOwner(false);
    if (m_host.openReplyPage) m_host.openReplyPage(url);
}

bool CMessageViewerDialog::IsEncodingChecked(UINT command) const {
    return IsCharsetChecked(m_strMessageHtml, command);
}

// The changed bytes replace m_strMessageHtml in LoadPage, so IsEncodingChecked marks the new
// choice when the menu opens next. Empty bytes mean there is no page to change.
void CMessageViewerDialog::OnEncoding(UINT command) {
    if (m_strMessageHtml.empty()) return;
    // The stored copy keeps what the server sent.
    LoadPage(ReplaceCharset(m_strMessageHtml, command));
}

void CMessageViewerDialog::ShowContextMenu(const wxPoint& screen) {
    wxMenu menu;
    menu.Append(WxIdFromCommand(ID_MSG_COPY), wxString::FromUTF8("拷贝"));
    menu.Append(WxIdFromCommand(ID_MSG_SELECT_ALL), wxString::FromUTF8("全选"));
    menu.AppendSeparator();
    // Allocated because the parent menu takes ownership in AppendSubMenu.
    auto* charset = new wxMenu;
    charset->AppendCheckItem(WxIdFromCommand(ID_CHARSET_GB2312),
                             wxString::FromUTF8("简体中文 (GB2312)"));
    charset->AppendCheckItem(WxIdFromCommand(ID_CHARSET_BIG5),
                             wxString::FromUTF8("繁体中文 (Big5)"));
    charset->AppendSeparator();
    charset->AppendCheckItem(WxIdFromCommand(ID_CHARSET_UTF8),
                             wxString::FromUTF8("Unicode (UTF-8)"));
    for (UINT c : {ID_CHARSET_GB2312, ID_CHARSET_BIG5, ID_CHARSET_UTF8})
        charset->Check(WxIdFromCommand(c), IsEncodingChecked(c));
    menu.AppendSubMenu(charset, wxString::FromUTF8("编码"));
    // The popup call expects client coordinates, while the caller passes the mouse position on the
    // screen.
    const int chosen = GetPopupMenuSelectionFromUser(menu, ScreenToClient(screen));
    const UINT id = chosen == wxID_NONE ? 0 : CommandFromWxId(chosen);
    if (id == ID_MSG_COPY) {
        if (m_browser && m_browserFns.copy) m_browserFns.copy(m_browser);
    } else if (id == ID_MSG_SELECT_ALL) {
        if (m_browser && m_browserFns.selectAll) m_browserFns.selectAll(m_browser);
    } else if (id >= ID_CHARSET_GB2312 && id <= ID_CHARSET_UTF8) {
        // The range test relies on the Big5 command lying between the other two.
        OnEncoding(id);
    }
}

// Reads the file's content as Base64 from an element of the displayed page, so the page must be
// loaded: an element text of SGk= would write the two bytes "Hi". A missing browser or element,
// undecodable text or a failed write leaves saved FALSE, and the user gets one notice either way.
BOOL CMessageViewerDialog::SaveFileMessage(const std::string& elementId, const std::string& path) {
    std::string text;
    BOOL saved = FALSE;
    if (m_browser && m_browserFns.elementText &&
        m_browserFns.elementText(m_browser, elementId, text)) {
        CBase64 base64;
        std::vector<BYTE> bytes;
        if (base64.Decode(text, bytes)) saved = WriteBytesToFile(path, bytes.data(), bytes.size());
    }
    Tell(saved ? "保存文件成功!" : "保存文件失败!");
    return saved;
}
