/*
 * Shows the logged-on user's status above an icon tab strip and turns the server's link list into
 * further tabs. The constructor builds tab 0 and starts the list request; the reply comes back
 * through OnTextMessage, which parses it and calls BuildLinkTabs. That method creates the one
 * browser the link tabs share and starts the icon chain, which then alternates between the
 * one-shot timer and the engine messages that OnMessage hands on. The status panel, the avatar and
 * the function icons do not follow the settings by themselves, so RefreshAfterLogon has to be
 * called once a log-on has changed them.
 */
#include "account/accountpane.h"

#include <wx/dcbuffer.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <cmath>

#include "controls/art/colorhelpers.h"
#include "controls/art/grayscaleicon.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/gifstatic.h"
#include "controls/pictures/imageholder.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/pictures/resourceimages.h"
#include "controls/toolkit/controlevents.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/transport/accountserver.h"
#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"

namespace {

constexpr int IDC_STATUS_PANEL = 1001;
constexpr int IDC_FUNCTION_BAR = 107;
constexpr int IDC_CONTAINER = 1088;
// Sent with the link-list request and compared with wParam in OnTextMessage, which is how the pane
// knows the reply as its own.
constexpr int kLinkListRequest = 2;
constexpr UINT IDI_PERSONAL_TAB = 311;
constexpr UINT IDI_LINK_PLACEHOLDER = 320;
// A user id that no row has: the default picture.
constexpr int kNoUserId = 2147483647;

// The picture is outside input: the picture control's decoders, with its
// caps on bytes and size.
wxBitmap DecodePicture(const std::vector<BYTE>& bytes) {
    // Too many bytes and undecodable bytes both end in an invalid bitmap, which RefreshStatus
    // answers with the stock icon.
    if (bytes.size() > CUserStatusPanel::kMaxPictureBytes) return wxBitmap();
    CGifPlayer player;
    if (!player.Load(bytes.data(), bytes.size())) return wxBitmap();
    // One frame is taken and the player is dropped, so an animated picture stands still in this
    // panel.
    return wxBitmap(player.Current());
}

}  // namespace

// ---- status panel ----

CUserStatusPanel::CUserStatusPanel(wxWindow* parent, CDataStore& store,
                                   const CProgramSettings& settings, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(-1, kPanelHeight), wxBORDER_NONE),
      m_store(store),
      m_settings(settings) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetMinSize(wxSize(-1, kPanelHeight));
    // At the display's scale.
    const double scale = GetContentScaleFactor();
    m_background = LoadResourceBitmap(202, scale);
    m_right = LoadResourceBitmap(201, scale);
    m_frame = LoadResourceBitmap(278, scale);
    Bind(wxEVT_PAINT, &CUserStatusPanel::OnPaint, this);
    // The background is stretched to the panel and the right-hand art hangs on its right edge, so
    // a new size needs a full redraw, not just the uncovered strip.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        wxWindow::Refresh();
    });
    RefreshStatus();
}

// Rebuilds the text, the picture and the picture's place from the settings and the store without
// repainting. An empty account name is not looked up; that case and a missing row both leave the
// nickname empty and lead to the stock icon.
void CUserStatusPanel::RefreshStatus() {
    const CLogonSettings logon = m_settings.Logon();
    CUserInfo user;
    user.myuser = logon.USERID;
    const bool found = !user.myuser.empty() && m_store.FindUserByName(&user);
    m_nickname = found ? user.nickname : std::string();
    m_state = LogonStateText(logon.USERGUID);
    // The feed count is handed over only while there is a log-on identifier. With RSSNUM "12" the
    // line reads "我的状态(聚合12次):", and after a log-off it is "我的状态:".
    m_statusLine = StatusLine(logon.USERGUID.empty() ? std::string() : logon.RSSNUM);
    // The two lines as the panel draws them, for the screen reader and the
    // program's state report.
    SetLabel(WxFromUtf8(m_statusLine + " " + m_nickname + "（" + m_state + "）"));
    // Cleared first, so that a user without a readable picture does not keep the one shown before.
    m_picture = wxBitmap();
    if (found) {
        CBlobData blob;
        blob.id = user.id;
        if (m_store.ReadUserPicture(&blob)) m_picture = DecodePicture(blob.data);
    }
    if (!m_picture.IsOk())
        m_picture = LoadResourceIcon(IDI_PERSONAL_TAB, 32, GetContentScaleFactor());
    // The frame is taken as 49 by 49. A 32 by 32 icon gets offset (49 - 32) / 2 = 8 both ways and
    // keeps its full size, so m_pictureRect becomes (10, 12, 32, 32). The added 2 and 4 are where
    // OnPaint draws the frame bitmap; change them together. Without a valid picture the rectangle
    // has no area and OnPaint skips it.
    const wxSize frame(49, 49);
    const wxSize picture = m_picture.IsOk() ? m_picture.GetLogicalSize() : wxSize(0, 0);
    const CPictureRect r = CentrePicture(frame.x, frame.y, picture.x, picture.y);
    m_pictureRect = wxRect(2 + r.x, 4 + r.y, r.width, r.height);
    (void)kNoUserId;
}

void CUserStatusPanel::RefreshAndRedraw() {
    RefreshStatus();
    wxWindow::Refresh(true);
}

// Paints from the back to the front: background, right-hand art, frame, picture, then the two text
// lines. It reads only what RefreshStatus stored and does not touch the store or the settings.
void CUserStatusPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize c = GetClientSize();
    if (m_background.IsOk()) {
        // Stretched over the panel at its own scale.
        const double scale = m_background.GetScaleFactor();
        // The image is scaled in device pixels and wrapped with the same scale factor, so it
        // covers the client area exactly: a 200 wide panel at scale 2 gets a 400 pixel bitmap that
        // draws 200 wide. The lower bound of 1 is there because wxImage cannot be scaled to a zero
        // size.
        wxImage bg = m_background.ConvertToImage();
        dc.DrawBitmap(wxBitmap(bg.Scale(std::max(1, static_cast<int>(std::lround(c.x * scale))),
                                        std::max(1, static_cast<int>(std::lround(c.y * scale)))),
                               -1, scale),
                      0, 0);
    } else {
        dc.SetBackground(wxBrush(ToWxColour(0xF7EFE7)));
        dc.Clear();
    }
    // The art starts 100 from the right edge. On a panel narrower than that it starts at 0 and
    // loses its right side instead of sliding out to the left.
    if (m_right.IsOk()) dc.DrawBitmap(m_right, c.x < 100 ? 0 : c.x - 100, 0, true);
    if (m_frame.IsOk()) dc.DrawBitmap(m_frame, 2, 4, true);
    if (m_picture.IsOk() && m_pictureRect.width > 0 && m_pictureRect.height > 0) {
        // CentrePicture cuts the rectangle but does not shrink the picture, so the clip is what
        // keeps a large picture inside the frame.
        wxDCClipper clip(dc, m_pictureRect);
        dc.DrawBitmap(m_picture, m_pictureRect.GetTopLeft(), true);
    }
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxFont font = GetFont();
    font.SetFaceName(wxString::FromUTF8("宋体"));
    font.SetPointSize(10);
    font.SetWeight(wxFONTWEIGHT_NORMAL);
    dc.SetFont(font);
    dc.SetTextForeground(wxColour(132, 130, 132));
    const std::string& line1 = m_statusLine;
    // Text starts at 60, to the right of the frame. At the panel height of 57 the upper line gets
    // y 4 to 28 and the lower one y 28 to 52.
    const wxRect top(60, 4, std::max(0, c.x - 60), c.y / 2 - 4);
    dc.DrawLabel(WxFromUtf8(line1), top, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    wxFont bold = font;
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    const wxRect bottom(60, c.y / 2, std::max(0, c.x - 60), c.y / 2 - 4);
    int x = bottom.x;
    // Draws one run of text and moves x on by its width, which lets the nickname, the state and
    // the brackets differ in font and colour yet read as one line. The calls below must therefore
    // stay in reading order.
    auto piece = [&](const std::string& text, const wxFont& f, const wxColour& colour) {
        dc.SetFont(f);
        dc.SetTextForeground(colour);
        const wxString t = WxFromUtf8(text);
        const wxSize extent = dc.GetTextExtent(t);
        dc.DrawText(t, x, bottom.y + (bottom.height - extent.y) / 2);
        x += extent.x;
    };
    piece(m_nickname + "（", bold, *wxBLACK);
    piece(m_state, font, wxColour(100, 122, 172));
    piece("）", bold, *wxBLACK);
}

// ---- pane ----

CAccountPane::CAccountPane(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                           std::string tempDir, CBrowser browser, PostCommand post)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
              wxTAB_TRAVERSAL | wxCLIP_CHILDREN),
      m_store(store),
      m_settings(settings),
      m_tempDir(std::move(tempDir)),
      m_browserFns(std::move(browser)),
      m_post(std::move(post)) {
    // Paired with DetachMessageTarget in the destructor; the engine and the link-list request
    // report to this window.
    AttachMessageTarget(this);
    SetBackgroundColour(ToWxColour(0xF7EFE7));
    m_status = new CUserStatusPanel(this, m_store, m_settings, IDC_STATUS_PANEL);
    // wx ids stop below the strip's own number (59648): any id serves.
    m_tabs = new CIconTabCtrl(this, wxID_ANY);
    m_tabs->SetBackgroundBitmap(301);
    m_tabs->SetLeftBitmap(306);
    m_tabs->SetRightBitmap(309);
    m_tabs->SetTopBitmap(300);
    m_tabs->SetBottomBitmap(302);
    m_tabs->SetTabBitmaps(305, 304, 303, 308, 307);
    m_tabs->SetTabOrigin(32, 48);

    // The function bar: a column of big-icon buttons that scrolls when the
    // pane is short.
    m_bar = new wxScrolledWindow(m_tabs, IDC_FUNCTION_BAR, wxDefaultPosition, wxDefaultSize,
                                 wxVSCROLL | wxBORDER_NONE);
    m_bar->SetBackgroundColour(wxColour(214, 223, 247));
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (int i = 0; i < 8; ++i) {
        m_functions[i] =
            new CFlatButton(m_bar, wxID_HIGHEST + 100 + i, WxFromUtf8(kAccountFunctions[i].text),
                            wxDefaultPosition, wxSize(-1, 58));
        m_functions[i]->SetAlignment(1);
        // The bar's ground behind every state, and its own text colour
        // under the pointer (the face stays light, so the label reads).
        m_functions[i]->SetColor(CFlatButton::BTNST_COLOR_BK_IN, 0xF7DFD6, FALSE);
        m_functions[i]->SetColor(CFlatButton::BTNST_COLOR_BK_OUT, 0xF7DFD6, FALSE);
        m_functions[i]->SetColor(CFlatButton::BTNST_COLOR_FG_IN, 0xAD7963, FALSE);
        // The index is captured by value, since the loop variable is gone by the time a button is
        // clicked.
        m_functions[i]->Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { OnFunction(i); });
        column->Add(m_functions[i], 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 2);
    }
    m_bar->SetSizer(column);
    m_bar->SetScrollRate(0, 10);
    // The log-on button gets its icon once, here. UpdateFunctionIcons starts at index 1 and leaves
    // this one in colour, because logging on is possible without a log-on.
    m_functions[0]->LoadIcons(kAccountFunctions[0].icon, 32, 32);
    UpdateFunctionIcons();

    // Shared by the link tabs as their page. It stays hidden because it belongs to no tab until
    // BuildLinkTabs hands it out.
    m_container = new wxPanel(m_tabs, IDC_CONTAINER);
    m_container->SetBackgroundColour(*wxWHITE);
    m_container->Hide();

    m_tabs->SetTabCount(1);
    m_tabs->SetTabIconResource(0, IDI_PERSONAL_TAB);
    m_tabs->SetTabTooltip(0, "KX 个人信息");
    m_tabs->SetTabPage(0, m_bar);

    // The chain knows neither the tab strip nor the timer; it reaches them through these two
    // callbacks. It also keeps a reference to m_engine, which is declared before m_chain and so is
    // destroyed after it.
    m_chain = std::make_unique<CLinkIconChain>(
        m_engine, GetSafeHwnd(),
        [this](int tab, const std::string& file) { m_tabs->SetTabIconFile(tab, file); },
        [this](int ms) { m_chainTimer.StartOnce(ms); });
    // SetOwner has to come before the Bind below, because it gives the timer a new id and the
    // handler is bound to the id read at that moment.
    m_chainTimer.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { m_chain->OnTimer(); }, m_chainTimer.GetId());
    m_tabs->Bind(wxEVT_WM_ICONTAB_SELCHANGED, &CAccountPane::OnTabSelected, this);
    // Bound after m_status and m_tabs exist, since PlaceChildren uses both without a test.
    Bind(wxEVT_SIZE, &CAccountPane::OnSize, this);

    UpdateUserPictureTab();
    // The link list comes from the server on a request thread.
    const CNetworkSettings net = m_settings.Network();
    // Without a server address no request starts and the strip keeps its single tab.
    if (!net.SERVER.empty()) {
        // Set before the request starts and cleared in OnTextMessage on success and on failure
        // alike.
        m_linkListPending = true;
        CAsyncHttpRequest().Get(net.transport, GetSafeHwnd(), kLinkListRequest,
                                AccountServerUrl(net, kLinkPagesPath), net.ISPROXY > 0,
                                net.PROXYNAME, net.PROXYPWD);
    }
}

// The timer stops first, so the chain cannot start another download while the engine is being
// stopped. The message target is detached last.
CAccountPane::~CAccountPane() {
    m_chainTimer.Stop();
    m_engine.Stop();
    DetachMessageTarget();
}

// Passes the engine's reports to the chain, which checks for itself whether a message belongs to
// the download it waits for.
LRESULT CAccountPane::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_DOWNLOAD_DONE:
            m_chain->OnDone(lParam);
            return 0;
        case WM_DOWNLOAD_FAILED:
            m_chain->OnFailed(lParam);
            return 0;
        default:
            return 0;
    }
}

// Returns 1 for a finished or failed link-list request and 0 for other messages. A failed request
// or an unreadable list leaves the pane with tab 0, which works without the server.
LRESULT CAccountPane::OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) {
    if (static_cast<int>(wParam) != kLinkListRequest) return 0;
    if (msg == WM_ASYNC_REQUEST_FAILED) {
        m_linkListPending = false;
        return 1;
    }
    if (msg != WM_ASYNC_REQUEST_DONE) return 0;
    m_linkListPending = false;
    std::vector<CAccountLink> links;
    if (ParseLinkList(text, links)) BuildLinkTabs(links);
    return 1;
}

// Builds the link tabs once: with m_links already filled, a later list is ignored. Tab t shows
// m_links[t - 1], because tab 0 holds the function bar.
void CAccountPane::BuildLinkTabs(const std::vector<CAccountLink>& links) {
    if (links.empty() || !m_links.empty()) return;
    m_links = links;
    const int n = static_cast<int>(m_links.size());
    m_tabs->SetTabCount(n + 1);
    // This puts the stock icon back on tab 0, which is why UpdateUserPictureTab has to run again
    // further down.
    m_tabs->SetTabIconResource(0, IDI_PERSONAL_TAB);
    m_tabs->SetTabTooltip(0, "KX 个人信息");
    m_tabs->SetTabPage(0, m_bar);
    for (int t = 1; t <= n; ++t) {
        const CAccountLink& link = m_links[t - 1];
        m_tabs->SetTabIconResource(t, IDI_LINK_PLACEHOLDER);
        m_tabs->SetTabTooltip(t, link.tooltip);
        m_tabs->SetTabPage(t, m_container);
        // Keeps the page path with the tab, so OnTabSelected can build the address without going
        // back to m_links.
        m_tabs->SetTabItem(t, CIconTabItem{t, link.url, link.icon});
    }
    // The browser is created here and not in the constructor, so a pane without link tabs does
    // without one. If creation yields null, OnTabSelected does nothing.
    if (!m_browser) {
        if (m_browserFns.make) {
            m_browser = m_browserFns.make(m_container);
        } else {
            m_browser = wxWebView::New(m_container, wxID_ANY);
        }
        if (m_browser) {
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(m_browser, 1, wxEXPAND | wxALL, 1);
            m_container->SetSizer(sizer);
        }
    }
    UpdateUserPictureTab();
    const CNetworkSettings net = m_settings.Network();
    CLinkIconChain::CSource source;
    source.server = net.SERVER;
    source.proxyAuth = net.ISPROXY > 0;
    source.proxyUser = net.PROXYNAME;
    source.proxyPassword = net.PROXYPWD;
    // IconFile appends the file name directly, so a folder passed to the constructor must already
    // end in "/".
    source.tempDir = m_tempDir.empty() ? std::string("/tmp/") : m_tempDir;
    std::vector<std::string> icons;
    // Empty icon paths go in too. Leaving one out would shift the later icons onto the wrong tabs.
    for (const CAccountLink& link : m_links) icons.push_back(link.icon);
    // Started after the tabs exist, as the chain sets icons by tab number.
    m_chain->Begin(source, icons);
    PlaceChildren();
}

// Tab 0 has no page to load. For a link tab the address is built at the moment of selection, so a
// changed server setting takes effect with the next click.
void CAccountPane::OnTabSelected(wxCommandEvent& e) {
    const int tab = e.GetInt();
    CIconTabItem item;
    if (tab < 1 || !m_tabs->GetTabItem(tab, item) || !m_browser) return;
    m_browserUrl = LinkPageUrl(m_settings.Network().SERVER, item.first);
    // A caller's own navigate function has priority. Otherwise the cast decides, because the make
    // function may have returned a window that is not a web view.
    if (m_browserFns.navigate)
        m_browserFns.navigate(m_browser, m_browserUrl);
    else if (auto* web = dynamic_cast<wxWebView*>(m_browser))
        web->LoadURL(WxFromUtf8(m_browserUrl));
}

void CAccountPane::OnFunction(int index) {
    if (index < 0 || index >= 8) return;
    const UINT id = kAccountFunctions[index].command;
    if (m_post)
        m_post(id);
    else
        PostMessage(GetAppMainWindow(), WM_COMMAND, id, 0);
}

// Each early return leaves the icon of tab 0 as it is: no account name, no stored row, no image
// list, or a number outside the list. With 40 images "12" picks image 12, while "40" changes
// nothing.
void CAccountPane::UpdateUserPictureTab() {
    const CLogonSettings logon = m_settings.Logon();
    CUserInfo user;
    user.myuser = logon.USERID;
    if (user.myuser.empty() || !m_store.FindUserByName(&user)) return;
    if (!g_ImageList32) return;
    // The number comes from the server: only an index of the list counts.
    const int index = AvatarIndex(user.pic, g_ImageList32->GetImageCount());
    if (index < 0) return;
    m_tabs->SetTabIcon(0, g_ImageList32->GetBitmap(index));
}

// Shows the seven functions after the log-on button in colour while there is a log-on identifier,
// and in grey otherwise. This changes the icons only; no button is disabled here.
void CAccountPane::UpdateFunctionIcons() {
    const bool normal = !m_settings.Logon().USERGUID.empty();
    m_iconsGrey = !normal;
    for (int i = 1; i < 8; ++i) {
        const wxBitmap icon =
            LoadResourceIcon(kAccountFunctions[i].icon, 32, GetContentScaleFactor());
        // A missing resource leaves that button with its earlier icon and does not stop the
        // others.
        if (!icon.IsOk()) continue;
        m_functions[i]->SetIcons(normal ? icon : CreateGrayscaleIcon(icon));
    }
}

// Nothing is fetched here, so the settings and the user's stored row must already be up to date.
void CAccountPane::RefreshAfterLogon() {
    m_status->RefreshAndRedraw();
    UpdateUserPictureTab();
    UpdateFunctionIcons();
}

void CAccountPane::OnSize(wxSizeEvent& e) {
    e.Skip();
    PlaceChildren();
}

// The status panel keeps its fixed height and the strip takes the rest. In a pane 40 high the rest
// would be 40 - 57 = -17, and the lower bound makes it 0.
void CAccountPane::PlaceChildren() {
    const wxSize c = GetClientSize();
    const int h = CUserStatusPanel::kPanelHeight;
    m_status->SetSize(0, 0, c.x, h);
    m_tabs->SetSize(0, h, c.x, std::max(0, c.y - h));
}
