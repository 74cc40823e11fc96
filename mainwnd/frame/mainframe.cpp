#include "mainwnd/frame/mainframe.h"

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/aui/auibook.h>
#include <wx/combobox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "account/accountpane.h"
#include "account/logondialog.h"
#include "account/logonsession.h"
#include "account/messageviewerdialog.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/dialogplacement.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/contextmenus.h"
#include "controls/toolkit/menuresource.h"
#include "controls/windows/balloontip.h"
#include "controls/windows/mdiclient.h"
#include "core/app/appglobals.h"
#include "core/app/commands.h"
#include "core/app/stringtable.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/sound/datasound.h"
#include "core/summary/summaryinfo.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"
#include "core/transport/httptransport.h"
#include "feeds/appmainwindow.h"
#include "feeds/idqueuehelper.h"
#include "feeds/opmlexchange.h"
#include "feeds/pagetemplate.h"
#include "feeds/periodicjobs.h"
#include "feeds/replyhandlers.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/boxes/collectionbox.h"
#include "mainwnd/boxes/newitemsnotifier.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "mainwnd/dialogs/bloggroupdlg.h"
#include "mainwnd/dialogs/importexportdlg.h"
#include "mainwnd/dialogs/settingsdlg.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/frame/readingtabs.h"
#include "mainwnd/frame/readingwindows.h"
#include "mainwnd/frame/statusnotifiertray.h"
#include "mainwnd/frame/trayicon.h"
#include "mainwnd/panes/blogchannelpane.h"
#include "mainwnd/panes/itemlistpane.h"
#include "mainwnd/reading/browsermenus.h"
#include "mainwnd/reading/quorvelview.h"
#include "media/downloadwindow/mediadownloaddlg.h"
#include "platform/codepage.h"
#include "platform/singleinstance.h"

namespace {

constexpr int kStatusPaneCount = 5;
constexpr int kStatusRefreshMs = 250;
constexpr int kFadeTickMs = 100;
constexpr int kFadeTimerId = 1;
constexpr int kStatusTimerId = 4;
constexpr UINT kTrayPopup = 2;
constexpr int kSearchBoxWidth = 120;

const char* const kTrayTip = "欢迎使用Varnelle";
const char* const kToTrayText = "Varnelle 8.0 最小化到托盘。";
const char* const kMissingFileFormat = "文件:%s已经不存在!";
const char* const kOfflineLogo = "脱机工作！";

// Only web addresses may be opened on a plug-in's request: a local file or a
// script address would run with the rights of the program's own pages.
bool IsWebAddress(const std::string& text) {
    auto starts = [&](const char* scheme) {
        size_t n = std::strlen(scheme);
        if (text.size() <= n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != scheme[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

wxBitmap ToolBitmap(UINT id) {
    const wxImage image = LoadProgramIcon(id);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

// A tool's picture, with the same scaled smoothly for a display scaled by
// two, where the bar would show the picture with every pixel doubled.
wxBitmapBundle ToolBitmaps(UINT id) {
    const wxImage image = LoadProgramIcon(id);
    if (!image.IsOk()) return wxBitmapBundle();
    return wxBitmapBundle::FromBitmaps(wxBitmap(image), wxBitmap(ScalePictureSmoothly(image, 2)));
}

// The tool tip of a command: the second line of its string (the first is
// the status-bar prompt).
std::string ToolTipText(UINT id) {
    const std::string s = LoadResString(id);
    const size_t nl = s.find('\n');
    return nl == std::string::npos ? std::string() : s.substr(nl + 1);
}

// Walks every item of a menu and its submenus.
void ForEachItem(wxMenu* menu, const std::function<void(wxMenuItem*)>& fn) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSubMenu())
            ForEachItem(item->GetSubMenu(), fn);
        else if (!item->IsSeparator())
            fn(item);
    }
}

void SetPrompts(wxMenu* menu) {
    ForEachItem(menu, [](wxMenuItem* item) {
        const UINT id = CommandFromWxId(item->GetId());
        item->SetHelp(wxString::FromUTF8(CMainFrame::GetCommandPrompt(id)));
    });
}

}  // namespace

// Gives the focus back when a modal dialog has closed: to the modal dialog
// still running under it, else to the main frame while it is shown. Without
// this the desktop may hand it to the collection box, and the frame's keys
// (Ctrl+N) would do nothing until the frame is clicked.
class CFocusReturn : public wxModalDialogHook {
public:
    explicit CFocusReturn(wxFrame& frame) : m_frame(&frame) { Register(); }
    ~CFocusReturn() override { Unregister(); }

protected:
    int Enter(wxDialog*) override { return wxID_NONE; }
    void Exit(wxDialog* closed) override {
        wxWeakRef<wxWindow> owner;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = wxDynamicCast(w, wxDialog);
            if (dialog && dialog != closed && dialog->IsModal() && dialog->IsShown())
                owner = dialog;
        }
        if (!owner && m_frame && m_frame->IsShown()) owner = m_frame.get();
        if (!owner || !wxTheApp) return;
        // After the closed dialog's window has gone from the screen.
        wxTheApp->CallAfter([owner] {
            // Raising a window activates it; it keeps its own focused control.
            if (owner && owner->IsShown()) owner->Raise();
        });
    }

private:
    wxWeakRef<wxFrame> m_frame;
};

namespace {

// The overlay of the grey fade: shows the blended picture over the frame.
class CFadeOverlay : public wxWindow {
public:
    CFadeOverlay(wxWindow* parent, const wxBitmap* picture)
        : wxWindow(parent, wxID_ANY, wxPoint(0, 0), parent->GetClientSize(), wxBORDER_NONE),
          m_picture(picture) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            if (m_picture->IsOk()) dc.DrawBitmap(*m_picture, 0, 0);
        });
    }

private:
    const wxBitmap* m_picture;
};

}  // namespace

CMainFrame::CMainFrame(CDataStore& store, std::shared_ptr<CProgramSettings> settings,
                       std::shared_ptr<const CAppContext> app)
    : CRefreshFrameBase(store, std::move(settings)),
      m_panes({IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ACCOUNT_PANE, IDW_ITEM_LIST_PANE}),
      m_app(app ? std::move(app) : std::make_shared<CAppContext>()),
      m_statusTimer(this, kStatusTimerId),
      m_fadeTimer(this, kFadeTimerId) {
    m_blogDialogs = std::make_unique<CAddBlogRunner>(this);
    m_addBlog = m_blogDialogs.get();
}

CMainFrame::~CMainFrame() {
    OnDestroyWindow();
}

std::string CMainFrame::GetCommandPrompt(UINT id) {
    return CommandPrompt(id);
}

BOOL CMainFrame::LoadFrame(UINT resourceId) {
    // Made as large as the work area, so the window fills the screen even
    // where no window manager carries out the maximise.
    const wxRect area = wxGetClientDisplayRect();
    if (!Create(nullptr, wxID_ANY, wxString::FromUTF8(LoadResString(resourceId)),
                area.GetPosition(), area.GetSize(), wxDEFAULT_FRAME_STYLE))
        return FALSE;
    SetIcons(LoadProgramIconBundle(IDI_TRAY));
    m_mgr.SetManagedWindow(this);

    CreateStatusPanes(TRUE);
    if (!GetStatusBar()) return FALSE;
    CreateMenuBar();
    if (!CreateToolBars()) return FALSE;
    if (!m_paneFactories.count(IDW_BLOG_CHANNEL_PANE))
        m_paneFactories[IDW_BLOG_CHANNEL_PANE] = [this](wxWindow* page) -> wxWindow* {
            m_blogPane = new CBlogChannelPane(page, GetStore(), this);
            m_blogPane->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
                if (e.GetEventObject() == m_blogPane) m_blogPane = nullptr;
                e.Skip();
            });
            return m_blogPane;
        };
    InstallFavoritesPane();
    if (!m_paneFactories.count(IDW_ITEM_LIST_PANE))
        m_paneFactories[IDW_ITEM_LIST_PANE] = [this](wxWindow* page) -> wxWindow* {
            m_itemPane = new CItemListPane(page, GetStore(), this);
            m_itemPane->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
                if (e.GetEventObject() == m_itemPane) m_itemPane = nullptr;
                e.Skip();
            });
            return m_itemPane;
        };
    if (!m_paneFactories.count(IDW_ACCOUNT_PANE))
        m_paneFactories[IDW_ACCOUNT_PANE] = [this](wxWindow* page) -> wxWindow* {
            return MakeAccountPane(page);
        };
    CreatePanes();
    CreateReadingArea();
    m_mgr.Update();
    RegisterCommands();
    InstallBrowserMenus();

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
    Bind(wxEVT_MENU, &CMainFrame::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateUI, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnStatusTimer, this, kStatusTimerId);
    Bind(wxEVT_TIMER, &CMainFrame::OnFadeTimer, this, kFadeTimerId);

    m_hWnd = AttachMessageTarget(this);
    if (!m_hWnd) return FALSE;
    CreatePopups();
    m_focusReturn = std::make_unique<CFocusReturn>(*this);
    CreateMessageViewer();
    StartLogonSessionCheck();
    // The collection box, shown at the top right of the screen: placed
    // before it shows (a window manager takes the place a window has as it
    // maps) and again once shown, at its laid-out size.
    m_boxHost = MakeFrameBoxHost(*this);
    m_collectionBox = new CCollectionBox(*m_boxHost, this);
    m_collectionBox->PlaceAtTopRight();
    m_collectionBox->Show();
    m_collectionBox->PlaceAtTopRight();
    // The running-instance mark by which a second start finds this window.
    SetProp(m_hWnd, GetExecutableBaseName(), 1);
    // The feed engine's jobs and requests answer to this window.
    SetAppMainWindow(m_hWnd);

    const std::string dir = GetInstallDir();
    LoadTemplateFile(dir + "Data/load.htm", m_strLoadTemplate);
    LoadTemplateFile(dir + "Data/media.htm", m_strMediaTemplate);
    LoadTemplateFile(dir + "Data/down.htm", m_strDownTemplate);

    m_statusTimer.Start(kStatusRefreshMs);
    UpdateStatusPanes();
    // Last step of the creation; the frame works without the link.
    CreateSharedMemLink(m_hWnd);
    return TRUE;
}

void CMainFrame::CreateMenuBar() {
    if (wxMenuBar* bar = LoadMenuBarResource(IDR_QUORVETYPE)) {
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) SetPrompts(bar->GetMenu(i));
        SetMenuBar(bar);
    }
}

BOOL CMainFrame::CreateToolBars() {
    const std::vector<CToolBarResource> bars = LoadToolBarResources();
    if (bars.size() != 2) return FALSE;
    int row = 0;
    for (const CToolBarResource& res : bars) {
        auto* bar =
            new wxAuiToolBar(this, WxIdFromCommand(res.id), wxDefaultPosition, wxDefaultSize,
                             wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_PLAIN_BACKGROUND);
        bar->SetToolBitmapSize(FromDIP(wxSize(16, 16)));
        for (const CToolBarButton& b : res.buttons) {
            const int wxId = WxIdFromCommand(b.id);
            const wxString tip = wxString::FromUTF8(ToolTipText(b.id));
            const wxString help = wxString::FromUTF8(CommandPrompt(b.id));
            switch (b.kind) {
                case CToolBarButton::kSeparator:
                    bar->AddSeparator();
                    break;
                case CToolBarButton::kEdit:
                    m_searchBox =
                        new wxTextCtrl(bar, wxId, wxEmptyString, wxDefaultPosition,
                                       wxSize(FromDIP(kSearchBoxWidth), -1), wxTE_PROCESS_ENTER);
                    m_searchBox->SetHint(tip);
                    m_searchBox->SetToolTip(tip);
                    ShowPromptUnderPointer(m_searchBox, b.id);
                    m_searchBox->Bind(wxEVT_TEXT_ENTER,
                                      [this, id = b.id](wxCommandEvent&) { ExecuteCommand(id); });
                    bar->AddControl(m_searchBox, tip);
                    bar->SetToolShortHelp(wxId, tip);
                    break;
                case CToolBarButton::kCombo:
                    m_addressBox =
                        new wxComboBox(bar, wxId, wxEmptyString, wxDefaultPosition,
                                       wxSize(FromDIP(300), -1), 0, nullptr, wxTE_PROCESS_ENTER);
                    m_addressBox->SetHint(tip);
                    m_addressBox->SetToolTip(tip);
                    ShowPromptUnderPointer(m_addressBox, b.id);
                    // Enter is taken as it is pressed: GTK's completion clears
                    // the box's Enter processing once its list has shown, and
                    // no text-enter event would come any more.
                    m_addressBox->Bind(wxEVT_KEY_DOWN, [this, id = b.id](wxKeyEvent& e) {
                        if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER)
                            ExecuteCommand(id);
                        else
                            e.Skip();
                    });
                    bar->AddControl(m_addressBox, tip);
                    bar->SetToolShortHelp(wxId, tip);
                    break;
                case CToolBarButton::kDropDown:
                    bar->AddTool(wxId, tip, ToolBitmaps(b.id), tip);
                    bar->SetToolDropDown(wxId, true);
                    bar->SetToolLongHelp(wxId, help);
                    break;
                case CToolBarButton::kButton:
                    bar->AddTool(wxId, tip, ToolBitmaps(b.id), tip);
                    bar->SetToolLongHelp(wxId, help);
                    break;
            }
        }
        bar->Realize();
        // The prompt of the button under the pointer, as for the menus.
        bar->Bind(wxEVT_MOTION, [this, bar](wxMouseEvent& e) {
            e.Skip();
            const wxAuiToolBarItem* t = bar->FindToolByPosition(e.GetX(), e.GetY());
            ShowToolPrompt(t && t->GetKind() != wxITEM_SEPARATOR ? CommandFromWxId(t->GetId()) : 0);
        });
        bar->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            e.Skip();
            ShowToolPrompt(0);
        });
        m_mgr.AddPane(bar, wxAuiPaneInfo()
                               .Name(wxString::Format("toolbar%u", res.id))
                               .Caption(wxString::FromUTF8(res.caption))
                               .ToolbarPane()
                               .Top()
                               .Row(row++)
                               .LeftDockable(false)
                               .RightDockable(false));
        (res.id == 128 ? m_standardBar : m_browseBar) = bar;
    }
    if (!m_standardBar || !m_browseBar) return FALSE;
    if (m_addressBox) {
        // The typed addresses: the list and the completion of the box.
        const std::vector<std::string> urls = LoadTypedUrls();
        wxArrayString choices;
        for (const std::string& u : urls) choices.push_back(WxFromUtf8(u));
        m_addressBox->Append(choices);
        m_addressBox->AutoComplete(choices);
    }
    return TRUE;
}

void CMainFrame::ShowToolPrompt(UINT cmd) {
    if (cmd == m_toolPrompt) return;
    m_toolPrompt = cmd;
    // Shown as a menu's prompt is: what stood there comes back afterwards.
    if (cmd)
        DoGiveHelp(WxFromUtf8(CommandPrompt(cmd)), true);
    else
        DoGiveHelp(wxEmptyString, false);
}

void CMainFrame::ShowPromptUnderPointer(wxWindow* control, UINT cmd) {
    control->Bind(wxEVT_ENTER_WINDOW, [this, cmd](wxMouseEvent& e) {
        e.Skip();
        ShowToolPrompt(cmd);
    });
    control->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        e.Skip();
        ShowToolPrompt(0);
    });
}

void CMainFrame::CreatePanes() {
    m_leftGroup = new wxAuiNotebook(this, wxID_ANY, wxDefaultPosition, FromDIP(wxSize(280, 120)),
                                    wxAUI_NB_BOTTOM | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS);
    const std::pair<UINT, UINT> left[] = {
        {IDW_BLOG_CHANNEL_PANE, 158}, {IDW_FAVORITES_PANE, 156}, {IDW_ACCOUNT_PANE, 154}};
    for (auto [pane, icon] : left) {
        auto* page = new wxPanel(m_leftGroup, WxIdFromCommand(pane));
        page->SetBackgroundColour(*wxWHITE);
        page->SetSizer(new wxBoxSizer(wxVERTICAL));
        m_panePages[pane] = page;
        m_leftGroup->AddPage(page, wxString::FromUTF8(LoadResString(pane)), false,
                             ToolBitmap(icon));
    }
    m_leftGroup->SetSelection(0);
    m_leftGroup->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CMainFrame::OnLeftPageChanged, this);
    // As wide as its three tabs need (each measured as the selected one, in
    // its bold caption), so no caption is cut and no scroll arrow shows.
    int tabsWidth = m_leftGroup->GetArtProvider()->GetIndentSize() + FromDIP(8);
    {
        wxClientDC dc(m_leftGroup);
        for (size_t i = 0; i < m_leftGroup->GetPageCount(); ++i) {
            int extent = 0;
            m_leftGroup->GetArtProvider()->GetTabSize(dc, m_leftGroup, m_leftGroup->GetPageText(i),
                                                      m_leftGroup->GetPageBitmap(i), true,
                                                      wxAUI_BUTTON_STATE_HIDDEN, &extent);
            tabsWidth += extent;
        }
    }
    const int leftWidth = std::max(FromDIP(280), tabsWidth);
    m_mgr.AddPane(m_leftGroup,
                  wxAuiPaneInfo()
                      .Name("left")
                      .Caption(wxString::FromUTF8(LoadResString(IDW_BLOG_CHANNEL_PANE)))
                      .Icon(ToolBitmap(158))
                      .Left()
                      .Layer(1)
                      .BestSize(wxSize(leftWidth, FromDIP(120)))
                      .MinSize(FromDIP(wxSize(120, 80)))
                      .CloseButton(true));

    auto* items = new wxPanel(this, WxIdFromCommand(IDW_ITEM_LIST_PANE));
    items->SetBackgroundColour(*wxWHITE);
    items->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_panePages[IDW_ITEM_LIST_PANE] = items;
    m_mgr.AddPane(items, wxAuiPaneInfo()
                             .Name("items")
                             .Caption(wxString::FromUTF8(LoadResString(IDW_ITEM_LIST_PANE)))
                             .Icon(ToolBitmap(155))
                             .Top()
                             .Layer(0)
                             .Row(2)
                             .BestSize(FromDIP(wxSize(200, 200)))
                             .MinSize(FromDIP(wxSize(80, 60)))
                             .CloseButton(true));
    m_mgr.Bind(wxEVT_AUI_PANE_CLOSE, &CMainFrame::OnPaneClose, this);
    // The panes shown at start: the selected page of the group and the
    // item list get their windows now; the others when first selected.
    m_panes = CPaneStates(
        {IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ACCOUNT_PANE, IDW_ITEM_LIST_PANE});
    MakePaneWindow(IDW_BLOG_CHANNEL_PANE);
    MakePaneWindow(IDW_ITEM_LIST_PANE);
}

void CMainFrame::CreateReadingArea() {
    m_centre = new wxSimplebook(this, wxID_ANY);
    m_tabs = new CReadingTabs(m_centre);
    m_tabs->SetTabImages(MakeFeedTabImages());
    m_tabs->onSubscribe = [this](wxWindow* page) { OnTabSubscribe(page); };
    m_tabs->onClose = [this](wxWindow* page) { CloseReadingWindow(page); };
    m_tabs->onCommand = [this](UINT id) { ExecuteCommand(static_cast<int>(id)); };
    m_tabs->isEnabled = [this](UINT id) { return m_router.IsEnabled(id); };
    m_tabs->Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSED, &CMainFrame::OnTabClosed, this);
    m_reading = std::make_unique<CReadingWindows>(*this, m_tabs);
    m_background = new CMdiClient(m_centre);
    // Drawn when first shown: at start a reading window opens at once.
    m_background->SetBackgroundPicture(DrawMdiBackground);
    m_centre->AddPage(m_tabs, wxEmptyString);
    m_centre->AddPage(m_background, wxEmptyString);
    m_mgr.AddPane(m_centre, wxAuiPaneInfo().Name("centre").CenterPane().PaneBorder(false));
    SwitchMdiBackground(FALSE);
}

void CMainFrame::CreatePopups() {
    m_balloon = new CBalloonTip;
    if (m_balloon->Create(this)) m_balloon->SetIcon(ToolBitmap(IDI_BALLOON));

    m_tray = std::make_unique<CTrayIcon>();
    m_tray->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnMenu(e); });
    m_tray->Add([this](LPARAM l) { OnTrayNotify(0, l); }, kTrayTip, IDI_TRAY);
    CreateStatusNotifierTray();

    m_notifier = new CNewItemsNotifier(GetStore());
    m_notifier->SetSwitch([this] { return m_bShowNewItemPopup != FALSE; });
    m_notifier->SetQueueCount([this] { return GetRefreshQueue()->GetCount(); });
    m_notifier->SetSoundPlayer([this](const std::string& name) { PlayDataSound(name); });
    if (m_notifier->Create(m_hWnd)) {
        const wxImage skin = DrawNotifierSkin();
        m_notifier->SetSkin(skin, 255, 0, 255);
        m_notifier->SetTextFont("宋体", 90, 0, 4);
        m_notifier->SetTextColor(0x844D39, 0xFF0000);
        m_notifier->SetTextRect(
            wxRect(wxPoint(10, 35), wxPoint(skin.GetWidth() - 10 - 1, skin.GetHeight() - 45 - 1)));
        m_notifier->SetDragRect(wxRect(0, 0, skin.GetWidth(), 18));
    }
}

void CMainFrame::CreateStatusPanes(BOOL create) {
    if (!create) return;
    wxStatusBar* bar = CreateStatusBar(kStatusPaneCount);
    if (!bar) return;
    const wxString logo = wxString::FromUTF8(LoadResString(IDR_MAINFRAME));
    // The queue pane holds three digits; the logo pane the wider of its two
    // texts, beside the size grip that the last pane shares.
    const int queue = bar->GetTextExtent("888").GetWidth() + 10;
    const int logoWidth =
        std::max(bar->GetTextExtent(logo).GetWidth(),
                 bar->GetTextExtent(wxString::FromUTF8(kOfflineLogo)).GetWidth()) +
        2 + 24 + FromDIP(20);
    const int widths[kStatusPaneCount] = {-1, FromDIP(150), FromDIP(16) + 8, queue, logoWidth};
    bar->SetStatusWidths(kStatusPaneCount, widths);
    const int styles[kStatusPaneCount] = {wxSB_NORMAL, wxSB_FLAT, wxSB_FLAT, wxSB_NORMAL,
                                          wxSB_RAISED};
    bar->SetStatusStyles(kStatusPaneCount, styles);
    SetStatusText(wxString::FromUTF8(LoadResString(IDS_IDLEMESSAGE)), 0);
    SetStatusText(logo, 4);

    // A finished load fills the whole bar: the range ends at 100.
    m_progress = new CStatusProgressBar(bar, wxID_ANY);
    m_progress->SetRange(0, 100);
    m_progress->SetPos(0);
    m_progress->SetStep(1);
    m_progress->m_bShowPercent = TRUE;
    m_progress->m_clrText = 0xFF0000;
    // From the button face to the reading windows' tab colour.
    m_progress->m_clrStart = GetSysColor(wxSYS_COLOUR_BTNFACE);
    m_progress->m_clrEnd = 0xC08040;
    m_loadingIcon = new wxStaticBitmap(bar, wxID_ANY, ToolBitmap(IDI_LOADING));
    m_loadingIcon->Hide();
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        LayoutStatusPanes();
    });
    LayoutStatusPanes();
}

void CMainFrame::LayoutStatusPanes() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar || !m_progress) return;
    wxRect r;
    if (bar->GetFieldRect(1, r)) m_progress->SetSize(r.Deflate(1));
    if (bar->GetFieldRect(2, r)) {
        const wxSize s = m_loadingIcon->GetBestSize();
        m_loadingIcon->SetSize(r.x + (r.width - s.x) / 2, r.y + (r.height - s.y) / 2, s.x, s.y);
    }
}

void CMainFrame::UpdateStatusPanes() {
    wxStatusBar* bar = GetStatusBar();
    if (!bar) return;
    const wxString queue = wxString::FromUTF8(FormatQueuePaneText(GetRefreshQueue()->GetCount()));
    if (bar->GetStatusText(3) != queue) bar->SetStatusText(queue, 3);
    const wxString logo = wxString::FromUTF8(GetSettings().Transport().IsWorkOffline()
                                                 ? std::string(kOfflineLogo)
                                                 : LoadResString(IDR_MAINFRAME));
    if (bar->GetStatusText(4) != logo) bar->SetStatusText(logo, 4);
    if (m_activeProgress >= 0 && GetActiveHtmlView()) {
        m_progress->SetPos(m_activeProgress);
        if (!m_loadingIcon->IsShown()) m_loadingIcon->Show();
    } else {
        m_progress->SetPos(0);
        if (m_loadingIcon->IsShown()) m_loadingIcon->Hide();
    }
}

void CMainFrame::OnStatusTimer(wxTimerEvent&) {
    UpdateStatusPanes();
}

void CMainFrame::SetActiveViewProgress(int percent) {
    m_activeProgress = percent;
    UpdateStatusPanes();
}

void CMainFrame::RegisterCommands() {
    // Every command of the menus, the tool bars and the keys is known and
    // disabled; the ones whose work this program does are then given their
    // handlers below.
    for (UINT id : GetResourceCommandIds()) m_router.AddDisabled(id);

    m_router.Add(ID_FILE_NEW, [this] { NewReadingWindow(); });
    m_router.Add(ID_NEW_WINDOW, [this] { NewReadingWindow(); });
    m_router.Add(ID_SHOW_MAIN_WINDOW, [this] { OnTrayNotify(0, WM_LBUTTONDOWN); });
    for (UINT pane :
         {IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ITEM_LIST_PANE, IDW_ACCOUNT_PANE})
        m_router.Add(
            pane, [this, pane] { TogglePane(pane); }, {},
            [this, pane] { return IsPaneOpen(pane); });
    // Reading windows are tabs: nothing to arrange or cascade; tiling splits
    // the row so that the windows stand side by side.
    m_router.Add(
        ID_WINDOW_TILE_HORZ,
        [this] {
            for (size_t i = m_tabs->GetPageCount(); i-- > 1;) m_tabs->Split(i, wxRIGHT);
        },
        [this] { return m_tabs->GetPageCount() > 1; });
    // The blog tree's commands: delete (the root cannot be), mark all read,
    // delete read items.
    const auto blogCommand = [this] {
        return m_blogPane && m_blogPane->GetModel().CanRunBlogCommand();
    };
    const auto nodeCommand = [this] {
        return m_blogPane && m_blogPane->GetModel().CanRunNodeCommand();
    };
    m_router.Add(
        ID_DELETE_BLOG, [this] { m_blogPane->OnDeleteBlog(); }, blogCommand);
    m_router.Add(
        ID_DELETE_BLOG_NODE, [this] { m_blogPane->OnDeleteBlog(); }, blogCommand);
    m_router.Add(
        ID_MARK_ALL_READ, [this] { m_blogPane->OnMarkAllRead(); }, nodeCommand);
    m_router.Add(
        ID_DELETE_READ_ITEMS, [this] { m_blogPane->OnDeleteReadItems(); }, nodeCommand);
    // Manual refresh: the selected node (the root is every feed), every
    // feed, and stopping what the last of them queued.
    m_router.Add(ID_REFRESH_SELECTED_BLOG, [this] {
        if (RefuseRefreshWhileOffline()) return;
        const CBlogTreeModel* tree = m_blogPane ? &m_blogPane->GetModel() : nullptr;
        if (tree && tree->GetNodeData(tree->GetSelectedItem()))
            RefreshNode(tree->GetSelectedBlogId());
    });
    m_router.Add(ID_REFRESH_ALL_BLOGS, [this] {
        if (!RefuseRefreshWhileOffline()) RefreshNode(0);
    });
    // The settings window.
    m_router.Add(ID_SYSTEM_SETTINGS, [this] {
        CSettingsDlg(this, GetStore(), GetSettings(), m_app->strStyleDir, m_app->strCaption)
            .ShowModal();
    });
    // The collection box's toggle.
    m_router.Add(
        ID_SHOW_COLLECTION_BOX,
        [this] {
            if (m_collectionBox) m_collectionBox->SetBoxShown(!m_collectionBox->IsBoxShown());
        },
        [this] { return m_collectionBox != nullptr; },
        [this] { return m_collectionBox && m_collectionBox->IsBoxShown(); });
    m_router.Add(ID_STOP_REFRESH, [this] { OnStopRefresh(); });
    // The blog dialogs: a new feed (or OPML list), a new group, the refresh
    // interval of the selected feed or group.
    m_router.Add(ID_NEW_BLOG, [this] { AddBlogFromUrl(""); });
    m_router.Add(ID_NEW_BLOG_GROUP, [this] {
        CNewBlogGroupDlg(this, GetStore(), m_blogDialogs.get(), m_app->strCaption).ShowModal();
    });
    m_router.Add(
        ID_BLOG_INTERVAL, [this] { OnBlogInterval(); }, blogCommand);
    m_router.Add(ID_IMPORT_BLOGS, [this] {
        COpmlImportExportDlg(this, GetStore(), 0, ExchangeContext()).ShowModal();
    });
    m_router.Add(ID_EXPORT_BLOGS, [this] {
        COpmlImportExportDlg(this, GetStore(), 1, ExchangeContext()).ShowModal();
    });
    m_router.Add(ID_IMPORT_FAVORITES, [this] {
        CFavXmlImportExportDlg(this, GetStore(), 0, ExchangeContext()).ShowModal();
    });
    m_router.Add(ID_EXPORT_FAVORITES, [this] {
        CFavXmlImportExportDlg(this, GetStore(), 1, ExchangeContext()).ShowModal();
    });
    // The account: log-on is always possible.
    m_router.Add(ID_LOGON, [this] { OnLogon(); });
    // ID_RECEIVE_MESSAGES: ask the server for new messages now.
    m_router.Add(ID_RECEIVE_MESSAGES, [this] {
        wxBusyCursor wait;
        if (HasAccountServer(GetSettings().Network())) m_messagesAsked = true;
        PollServerMessages(GetSettings());
    });
    // The application object's commands.
    m_router.Add(ID_APP_ABOUT, [this] { ForwardToApp(ID_APP_ABOUT); });
    m_router.Add(ID_EXIT_PROGRAM, [this] { ForwardToApp(ID_EXIT_PROGRAM); });
    m_router.Add(ID_APP_EXIT, [this] { ForwardToApp(ID_APP_EXIT); });
    // The favourites pane's and the organisers' commands.
    RegisterFavoritesCommands();
    // The browser commands, the boxes and the offline switch.
    RegisterBrowserCommands();
    // The tools menu's and the new-items popup's commands.
    RegisterToolCommands();
    RegisterNotifierCommands();
    // The blog information card and the note editor.
    RegisterBlogCardCommands();
    // The account functions' dialogs: backup and restore, profile, publishing.
    RegisterAccountCommands();
    // The item list's commands.
    RegisterItemCommands();
}

void CMainFrame::ForwardToApp(UINT id) {
    if (!wxTheApp) return;
    wxCommandEvent event(wxEVT_MENU, WxIdFromCommand(id));
    event.SetEventObject(this);
    wxTheApp->ProcessEvent(event);
}

void CMainFrame::OnMenu(wxCommandEvent& event) {
    const UINT id = CommandFromWxId(event.GetId());
    // A key the focused edit box or web view needs goes on to it (the
    // accelerator table's commands come without a menu or tool bar).
    const wxObject* from = event.GetEventObject();
    if (!m_router.IsKnown(id) || ((!from || from == this) && KeyStaysWithFocus(id))) {
        event.Skip();
        return;
    }
    m_router.Execute(id);
}

void CMainFrame::OnUpdateUI(wxUpdateUIEvent& event) {
    const UINT id = CommandFromWxId(event.GetId());
    // The search and address boxes take typing whatever their Enter does.
    if (id == ID_SEARCH_BOX || id == ID_ADDRESS_BOX || !m_router.IsKnown(id)) {
        event.Skip();
        return;
    }
    event.Enable(m_router.IsEnabled(id));
    if (event.IsCheckable() || (id >= IDW_BLOG_CHANNEL_PANE && id <= IDW_ACCOUNT_PANE))
        event.Check(m_router.IsChecked(id));
}

void CMainFrame::ExecuteCommand(int id) {
    m_router.Execute(static_cast<UINT>(id));
}

BOOL CMainFrame::LoadAccelTable(UINT id) {
    if (id != IDR_QUORVETYPE) return FALSE;
    std::vector<wxAcceleratorEntry> entries = LoadCommandAccelerators();
    if (entries.empty()) return FALSE;
    m_hAccelTable = wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
    SetAcceleratorTable(m_hAccelTable);
    ShowAcceleratorKeys(entries);
    return TRUE;
}

BOOL CMainFrame::LoadTemplateFile(const std::string& path, std::string& text) {
    text.clear();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    if (in) all << in.rdbuf();
    if (!in || in.bad()) {
        std::string message = kMissingFileFormat;
        message.replace(message.find("%s"), 2, path);
        AppMessageBox(message, m_app->strCaption);
        return FALSE;
    }
    text = all.str();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Panes

void CMainFrame::SetPaneFactory(UINT pane, PaneFactory factory) {
    m_paneFactories[pane] = std::move(factory);
    // A pane already shown gets its window now.
    if (m_panes.IsMade(pane) && m_panePages.count(pane) &&
        m_panePages[pane]->GetChildren().empty()) {
        if (wxWindow* w = m_paneFactories[pane](m_panePages[pane])) {
            m_panePages[pane]->GetSizer()->Add(w, 1, wxEXPAND);
            m_panePages[pane]->Layout();
        }
    }
}

wxWindow* CMainFrame::GetPanePage(UINT pane) const {
    auto it = m_panePages.find(pane);
    return it == m_panePages.end() ? nullptr : it->second;
}

void CMainFrame::MakePaneWindow(UINT pane) {
    // Marks the pane open; its window is made on the first show only.
    if (!m_panes.OnShow(pane)) return;
    auto f = m_paneFactories.find(pane);
    wxWindow* page = GetPanePage(pane);
    if (f == m_paneFactories.end() || !f->second || !page) return;
    if (wxWindow* w = f->second(page)) {
        page->GetSizer()->Add(w, 1, wxEXPAND);
        page->Layout();
    }
}

void CMainFrame::SetPaneCaption(UINT pane, const std::string& caption) {
    wxWindow* page = GetPanePage(pane);
    if (!page || m_destroyed) return;
    wxAuiPaneInfo& info = m_mgr.GetPane(page);
    if (!info.IsOk() || info.caption == wxString::FromUTF8(caption)) return;
    info.Caption(wxString::FromUTF8(caption));
    m_mgr.Update();
}

void CMainFrame::OnLeftPageChanged(wxAuiNotebookEvent& event) {
    event.Skip();
    if (m_destroyed) return;
    const int sel = m_leftGroup->GetSelection();
    if (sel < 0) return;
    const UINT pane = CommandFromWxId(m_leftGroup->GetPage(sel)->GetId());
    MakePaneWindow(pane);
    m_mgr.GetPane(m_leftGroup).Caption(wxString::FromUTF8(LoadResString(pane)));
    m_mgr.Update();
}

void CMainFrame::TogglePane(UINT pane) {
    wxWindow* page = GetPanePage(pane);
    if (!page) return;
    if (pane == IDW_ITEM_LIST_PANE) {
        const bool open = !m_panes.IsOpen(pane);
        if (open)
            MakePaneWindow(pane);
        else
            m_panes.OnClose(pane);
        m_mgr.GetPane(page).Show(open);
        m_mgr.Update();
        return;
    }
    wxAuiPaneInfo& group = m_mgr.GetPane(m_leftGroup);
    const int index = m_leftGroup->GetPageIndex(page);
    if (m_panes.IsOpen(pane) && index != wxNOT_FOUND && group.IsShown()) {
        m_leftGroup->RemovePage(index);
        page->Hide();
        m_panes.OnClose(pane);
        if (m_leftGroup->GetPageCount() == 0) group.Hide();
    } else {
        if (index == wxNOT_FOUND) {
            // Back at its place in the group's order.
            size_t at = 0;
            for (UINT p : {IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ACCOUNT_PANE}) {
                if (p == pane) break;
                if (m_leftGroup->GetPageIndex(GetPanePage(p)) != wxNOT_FOUND) ++at;
            }
            const std::pair<UINT, UINT> icons[] = {
                {IDW_BLOG_CHANNEL_PANE, 158}, {IDW_FAVORITES_PANE, 156}, {IDW_ACCOUNT_PANE, 154}};
            UINT icon = 0;
            for (auto [p, i] : icons)
                if (p == pane) icon = i;
            m_leftGroup->InsertPage(at, page, wxString::FromUTF8(LoadResString(pane)), false,
                                    ToolBitmap(icon));
        }
        group.Show();
        m_leftGroup->ChangeSelection(m_leftGroup->GetPageIndex(page));
        MakePaneWindow(pane);
        group.Caption(wxString::FromUTF8(LoadResString(pane)));
    }
    m_mgr.Update();
}

void CMainFrame::OnPaneClose(wxAuiManagerEvent& event) {
    if (event.GetPane()->window == m_leftGroup) {
        for (UINT p : {IDW_BLOG_CHANNEL_PANE, IDW_FAVORITES_PANE, IDW_ACCOUNT_PANE}) {
            const int index = m_leftGroup->GetPageIndex(GetPanePage(p));
            if (index != wxNOT_FOUND) {
                m_leftGroup->RemovePage(index);
                GetPanePage(p)->Hide();
            }
            m_panes.OnClose(p);
        }
    } else if (event.GetPane()->window == GetPanePage(IDW_ITEM_LIST_PANE)) {
        m_panes.OnClose(IDW_ITEM_LIST_PANE);
    }
}

// ---------------------------------------------------------------------------
// Reading windows and the background

wxWindow* CMainFrame::GetReadingWindowParent() const {
    return m_tabs;
}

void CMainFrame::AddReadingWindow(wxWindow* page, const std::string& title, bool select) {
    SwitchMdiBackground(TRUE);
    m_tabs->AddPage(page, WxFromUtf8(title), select);
}

CChildFrame* CMainFrame::NewReadingWindow() {
    return m_reading ? m_reading->Open() : nullptr;
}

void CMainFrame::ShowItemPage(const std::string& link, BOOL newWindow, const std::string& title,
                              const std::string& description, const std::string& author,
                              const std::string& pubDate, int itemId, const std::string& myext) {
    if (CQuorvelView* view = GetHtmlView(newWindow))
        view->ShowItemPage(m_strLoadTemplate, m_strDownTemplate, link, title, description, author,
                           pubDate, itemId, myext, GetSettings().Base().ITEMTIME);
}

void CMainFrame::ShowMediaPage(const std::string& path, BOOL newWindow) {
    CQuorvelView* view = GetHtmlView(newWindow);
    if (!view) return;
    CSummaryInfo summary;
    summary.Read(path);
    CMediaPageInfo info;
    info.keywords = summary.keywords;
    info.title = summary.title;
    info.author = summary.author;
    info.created = summary.created;
    info.subject = summary.subject;
    info.comments = summary.comments;
    view->ShowMediaPage(m_strMediaTemplate, path, info, GetSettings().Base().ITEMTIME);
}

void CMainFrame::SaveElementToFile(const std::string& elementId, const std::string& defaultName) {
    std::string path;
    if (!ChooseFile(m_fileChooser, this, true, defaultName, "所有文件 (*.*)|*.*", path) ||
        path.empty())
        return;
    if (m_pMessageViewer && m_pMessageViewer->IsShowingFileMessage()) {
        m_pMessageViewer->SaveFileMessage(elementId, path);
        return;
    }
    if (CQuorvelView* view = GetActiveHtmlView()) view->SaveElementToFile(elementId, path);
}

int CMainFrame::GetReadingWindowCount() const {
    return m_tabs ? static_cast<int>(m_tabs->GetPageCount()) : 0;
}

void CMainFrame::OnTabSubscribe(wxWindow* page) {
    auto* child = dynamic_cast<CChildFrame*>(page);
    if (!child || !child->GetActiveView() || !m_addBlog) return;
    m_addBlog->RunAddBlog(this, Trim(child->GetActiveView()->GetLocationURL()));
}

void CMainFrame::CloseReadingWindow(wxWindow* page) {
    const int index = m_tabs->GetPageIndex(page);
    if (index == wxNOT_FOUND) return;
    m_tabs->DeletePage(index);
    SwitchMdiBackground(FALSE);
}

CMediaDownloadDlg* CMainFrame::OpenDownloadWindow(const std::string& url, int itemId) {
    // It belongs to the frame: a modal dialog of the frame, opened after it,
    // goes above it (the window manager keeps a window without an owner
    // above all of the program's others).
    auto* dlg = new CMediaDownloadDlg(this, GetStore(), GetSettings(),
                                      CMediaPrompt::System(m_app->strCaption));
    dlg->Show();
    dlg->SetSource(Trim(url), itemId);
    return dlg;
}

void CMainFrame::OnViewTitleChanged(CQuorvelView* view, const std::string& title) {
    const int index = m_tabs ? m_tabs->GetPageIndex(view->GetParent()) : wxNOT_FOUND;
    if (index != wxNOT_FOUND) m_tabs->SetPageText(index, wxString::FromUTF8(title));
}

void CMainFrame::OnViewStatusText(CQuorvelView*, const std::string& text) {
    SetStatusText(text);
    // Under a menu's or a tool's prompt, the text is also what comes back
    // when the prompt goes.
    if (!m_oldStatusText.empty()) m_oldStatusText = WxFromUtf8(text);
}

int CMainFrame::GetViewTabImage(CQuorvelView* view) {
    return m_tabs ? m_tabs->GetTabImage(view->GetParent()) : -1;
}

void CMainFrame::SetViewTabImage(CQuorvelView* view, int image) {
    if (m_tabs) m_tabs->SetTabImage(view->GetParent(), image);
}

bool CMainFrame::GetViewTabRect(CQuorvelView* view, wxRect& screenRect) {
    return m_tabs && m_tabs->GetTabScreenRect(view->GetParent(), screenRect);
}

void CMainFrame::OnTabClosed(wxAuiNotebookEvent& event) {
    event.Skip();
    SwitchMdiBackground(FALSE);
}

void CMainFrame::SwitchMdiBackground(BOOL opened) {
    if (!m_centre) return;
    if (opened) {
        if (m_background->IsAnimating()) m_background->EnableAnimation(FALSE);
        m_centre->ChangeSelection(0);
        return;
    }
    if (m_tabs->GetPageCount() > 0) return;
    m_centre->ChangeSelection(1);
    if (!m_background->IsAnimating()) m_background->EnableAnimation(TRUE);
}

BOOL CMainFrame::IsBackgroundShown() const {
    return m_centre && m_centre->GetSelection() == 1 ? TRUE : FALSE;
}

CQuorvelView* CMainFrame::GetActiveHtmlView() const {
    if (!m_tabs || m_tabs->GetPageCount() == 0) return nullptr;
    auto* child = dynamic_cast<CChildFrame*>(m_tabs->GetCurrentPage());
    return child ? child->GetActiveView() : nullptr;
}

CQuorvelView* CMainFrame::GetHtmlView(BOOL newWindow) {
    if (!newWindow) {
        if (CQuorvelView* view = GetActiveHtmlView()) return view;
    }
    m_router.Execute(ID_FILE_NEW);
    return GetActiveHtmlView();
}

void CMainFrame::Navigate(const std::string& address, BOOL newWindow) {
    if (CQuorvelView* view = GetHtmlView(newWindow)) view->Navigate(address);
}

// ---------------------------------------------------------------------------
// Size, close, tray

void CMainFrame::SizeAddressBox() {
    if (m_destroyed || !m_addressBox || !m_browseBar) return;
    const int left = ScreenToClient(m_addressBox->GetScreenPosition()).x;
    const int width = AddressBoxWidth(GetClientSize().GetWidth(), left);
    if (m_addressBox->GetSize().GetWidth() == width) return;
    m_addressBox->SetMinSize(wxSize(width, -1));
    m_addressBox->SetSize(width, -1);
    if (wxAuiToolBarItem* item = m_browseBar->FindTool(m_addressBox->GetId()))
        item->SetMinSize(wxSize(width, -1));
    m_browseBar->Realize();
    const wxSize best = m_browseBar->GetBestSize();
    m_mgr.GetPane(m_browseBar).BestSize(best).MinSize(best);
    m_mgr.Update();
}

void CMainFrame::OnSize(wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { SizeAddressBox(); });
    if (m_fadeOverlay) m_fadeOverlay->SetSize(GetClientSize());
}

void CMainFrame::CreateStatusNotifierTray() {
    std::unique_ptr<wxMenu> menu(LoadPopupMenuResource(IDR_POPUP_MENUS, kTrayPopup));
    if (!menu) return;
    auto tray = std::make_unique<CStatusNotifierTray>();
    CStatusNotifierTray::CHooks hooks;
    hooks.onCommand = [this](UINT id) { ExecuteCommand(id); };
    hooks.prepareMenu = [this](wxMenu& m) { PrepareTrayMenu(m); };
    // Only one icon at a time: the XEmbed one steps aside while a watcher
    // shows the item, and comes back when the watcher goes.
    hooks.onConnectionChanged = [this](bool connected) {
        if (connected && m_tray)
            m_tray->Delete();
        else
            IsTrayAvailable();
    };
    if (tray->Create("quorvel", LoadProgramIcon(IDI_TRAY), GetTempDir() + "icons/quorvel-tray.png",
                     kTrayTip, std::move(menu), ID_SHOW_MAIN_WINDOW, std::move(hooks)))
        m_statusNotifier = std::move(tray);
}

bool CMainFrame::IsTrayAvailable() const {
    if (m_statusNotifier && m_statusNotifier->IsConnected()) return true;
    if (!m_tray) return false;
    // A tray host that appeared after start-up gets the icon now.
    if (!m_tray->IsAdded() && CTrayIcon::IsTrayAvailable())
        m_tray->Add([self = const_cast<CMainFrame*>(this)](LPARAM l) { self->OnTrayNotify(0, l); },
                    kTrayTip, IDI_TRAY);
    return m_tray->IsAdded();
}

void CMainFrame::HideToTray() {
    // Without a tray the window could never be reached again: it is only
    // minimised.
    if (!IsTrayAvailable()) {
        Iconize(true);
        return;
    }
    if (!m_bTrayBalloonShown) {
        wxPoint at;
        // A StatusNotifier host does not say where the icon is either: the
        // same corner.
        CTrayIconLocator corner;
        corner.SetTarget(m_statusNotifier && m_statusNotifier->IsConnected());
        if (m_balloon && (m_tray->GetIconRect(at) || corner.Locate(at) == 0))
            m_balloon->Show(kToTrayText, &at);
        m_bTrayBalloonShown = TRUE;
    }
    Hide();
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    if (event.CanVeto() && !m_closing) {
        event.Veto();
        HideToTray();
        return;
    }
    if (m_addressBox) SaveTypedUrls(GetAddressEntries());
    OnDestroyWindow();
    Destroy();
}

void CMainFrame::OnIconize(wxIconizeEvent& event) {
    event.Skip();
    if (event.IsIconized() && !m_closing && IsTrayAvailable())
        CallAfter([this] {
            if (!m_destroyed) HideToTray();
        });
}

std::vector<std::string> CMainFrame::GetAddressEntries() const {
    std::vector<std::string> entries;
    if (!m_addressBox) return entries;
    for (unsigned i = 0; i < m_addressBox->GetCount(); ++i)
        entries.push_back(m_addressBox->GetString(i).utf8_string());
    return entries;
}

LRESULT CMainFrame::OnTrayNotify(WPARAM, LPARAM lParam) {
    if (lParam == WM_LBUTTONDOWN) {
        if (IsIconized()) RequestUserAttention(wxUSER_ATTENTION_INFO);
        // Always: a window hidden to the tray from minimised is no longer
        // reported minimised, but the toolkit would show it minimised again.
        Iconize(false);
        Show(true);
        // The to-tray balloon has said what it had to.
        if (m_balloon) m_balloon->HideBalloon();
        Raise();
        SizeAddressBox();
    } else if (lParam == WM_RBUTTONDOWN) {
        ShowTrayMenu();
    }
    return 1;
}

void CMainFrame::PrepareTrayMenu(wxMenu& menu) {
    SetPrompts(&menu);
    ForEachItem(&menu, [this](wxMenuItem* item) {
        const UINT id = CommandFromWxId(item->GetId());
        item->Enable(m_router.IsEnabled(id));
        if (item->IsCheckable()) item->Check(m_router.IsChecked(id));
    });
}

std::unique_ptr<wxMenu> CMainFrame::MakeTrayMenu() {
    std::unique_ptr<wxMenu> menu(LoadPopupMenuResource(IDR_POPUP_MENUS, kTrayPopup));
    if (!menu) return menu;
    PrepareTrayMenu(*menu);
    BindMenuPrompts(*menu, this);
    return menu;
}

void CMainFrame::ShowTrayMenu() {
    std::unique_ptr<wxMenu> menu = MakeTrayMenu();
    if (!menu) return;
    if (m_tray && m_tray->IsAdded())
        m_tray->PopupMenu(menu.get());
    else
        PopupMenu(menu.get());
}

// ---------------------------------------------------------------------------
// Grey fade

void CMainFrame::StartGreyFade() {
    if (m_fadeTimer.IsRunning()) return;
    const wxSize size = GetClientSize();
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
    // GTK cannot read a window back: the frame is taken from the screen
    // once, and the blend is done here.
    wxBitmap shot(size);
    {
        wxScreenDC screen;
        wxMemoryDC mem(shot);
        const wxPoint at = ClientToScreen(wxPoint(0, 0));
        mem.Blit(0, 0, size.GetWidth(), size.GetHeight(), &screen, at.x, at.y);
    }
    m_fadeOriginal = shot.ConvertToImage();
    m_fadeGray = MakeGrayPicture(m_fadeOriginal.GetData(),
                                 static_cast<size_t>(size.GetWidth()) * size.GetHeight());
    m_nFadeCounter = 0;
    m_fadeFrame = shot;
    m_fadeOverlay = new CFadeOverlay(this, &m_fadeFrame);
    m_fadeOverlay->Raise();
    m_fadeOverlay->Show();
    m_fadeTimer.Start(kFadeTickMs);
}

void CMainFrame::OnFadeTimer(wxTimerEvent&) {
    if (!m_fadeOverlay || !m_fadeOriginal.IsOk()) return;
    wxImage blended = m_fadeOriginal.Copy();
    BlendOver(m_fadeGray.data(), blended.GetData(), m_fadeGray.size(), m_nFadeCounter);
    m_fadeFrame = wxBitmap(blended);
    m_fadeOverlay->Refresh(false);
    m_nFadeCounter = NextFadeCounter(m_nFadeCounter);
}

// ---------------------------------------------------------------------------
// Messages

void CMainFrame::OnDestroyWindow() {
    if (m_destroyed) return;
    m_destroyed = true;
    m_focusReturn.reset();
    m_statusTimer.Stop();
    m_fadeTimer.Stop();
    if (m_background) m_background->EnableAnimation(FALSE);
    // The reading views go first: they talk to their host to the end.
    if (m_tabs) m_tabs->DeleteAllPages();
    if (m_messageViewer) {
        if (m_pMessageViewer == dynamic_cast<IMessageViewer*>(m_messageViewer))
            m_pMessageViewer = nullptr;
        m_messageViewer->Destroy();
        m_messageViewer = nullptr;
    }
    m_statusNotifier.reset();
    if (m_tray) {
        m_tray->Delete();
        m_tray.reset();
    }
    if (m_notifier) {
        m_notifier->Hide();
        m_notifier->Destroy();
        m_notifier = nullptr;
    }
    if (m_collectionBox) {
        m_collectionBox->Destroy();
        m_collectionBox = nullptr;
    }
    if (m_hWnd) {
        if (GetAppMainWindow() == m_hWnd) SetAppMainWindow(0);
        RemoveProp(m_hWnd, GetExecutableBaseName());
        CloseSharedMemLink();
        DetachMessageTarget();
    }
    m_mgr.UnInit();
}

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == g_uSharedMsg) return OnSharedMemRequest(wParam, lParam);
    LRESULT result = 0;
    if (msg == WM_AUTO_REFRESH_BLOGS) ++m_refreshTicks;
    // The timed refresh queues nothing while the program works offline.
    if (msg == WM_AUTO_REFRESH_BLOGS && RefuseRefreshWhileOffline()) return 1;
    if (HandleRefreshMessage(msg, wParam, lParam, &result)) return result;
    switch (msg) {
        case WM_COMMAND:
            // Id 0 stands for no command; the router ignores it.
            ExecuteCommand(static_cast<int>(wParam & 0xFFFF));
            return 0;
        case WM_CLOSE:
            m_closing = true;
            Close(true);
            return 0;
        case WM_TRAY_NOTIFY:
            return OnTrayNotify(wParam, lParam);
        case WM_NOTIFIER_CLICK:
            OnNotifierClicked();
            return 0;
        case WM_SERVER_TRANSFER_DONE:
            return 1;
        default:
            return 0;
    }
}

LRESULT CMainFrame::OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) {
    LRESULT result = 0;
    HandleRefreshTextMessage(msg, wParam, text, &result);
    return result;
}

LRESULT CMainFrame::OnSharedMemRequest(WPARAM, LPARAM) {
    CSharedMemView view;
    if (!view.Open()) return 1;
    ServeSharedMemRequest(*view.Get(), GetSharedMsgSenderProcessId());
    return 1;
}

void CMainFrame::ServeSharedMemRequest(SHARED_LINK_BLOCK& block, DWORD peerPid) {
    if (block.dwKind != 0) {
        block.lResult = 1;
        switch (block.uMsg) {
            case 1:
                std::memcpy(block.szText, "8.0", 4);
                break;
            case 2: {
                // The sender word is the requester's own claim; the peer's
                // process id comes from the link, so only tools started here
                // get the identifier.
                if (!m_startedTools.Contains(peerPid)) {
                    block.lResult = 0;
                    break;
                }
                std::string guid = Utf8ToGbk(GetSettings().Logon().USERGUID);
                guid.resize(std::min(guid.size(), sizeof block.szText - 1));
                std::memcpy(block.szText, guid.c_str(), guid.size() + 1);
                // Any process of the user may map the block: the identifier
                // must not stay there once the tool has read it.
                WipeSharedTextAfterRequest();
                break;
            }
            case 3:
            case 4: {
                std::string text(block.szText, strnlen(block.szText, sizeof block.szText));
                text = GbkToUtf8(text);
                if (IsWebAddress(text)) Navigate(text, block.uMsg == 4);
                break;
            }
            default:
                block.lResult = 0;
                break;
        }
        return;
    }
    // A forward may only reach this window, and only as a command of the
    // tools' list (the blog-tree organiser that the contact importer opens);
    // anything else would let any local program drive the reader.
    if (block.hwndTarget == m_hWnd && block.hwndTarget == block.hwndMain &&
        IsForwardAllowed(block.uMsg, block.wParam, block.lParam)) {
        // The importer has just written feeds into the database: the tree
        // shows them at once, whether or not the organiser changes anything.
        RefreshBlogTreeCallback();
        // The user is in the tool's window: the reader comes to the front
        // with what the tool asked for.
        OnTrayNotify(0, WM_LBUTTONDOWN);
        BringToFront(this);
        block.lResult = PostMessage(m_hWnd, block.uMsg, block.wParam, block.lParam);
    } else {
        block.lResult = 0;
    }
}

void CMainFrame::SetStatusText(const std::string& text) {
    wxFrame::SetStatusText(WxFromUtf8(text), 0);
    if (wxStatusBar* bar = GetStatusBar()) bar->Update();
}

void CMainFrame::RefreshBlogNode(int id, BOOL recount) {
    if (m_blogPane) m_blogPane->GetModel().RefreshBlogNode(id, recount);
}

void CMainFrame::SetBlogNodeBusy(int id) {
    if (m_blogPane) m_blogPane->GetModel().SetBlogNodeBusy(id);
}

void CMainFrame::ReloadItemsIfShown(int feedId) {
    if (!m_blogPane) return;
    CBlogTreeModel& tree = m_blogPane->GetModel();
    const CBlogNodeData* node = tree.GetNodeData(tree.GetSelectedItem());
    if (node && !node->isGroup && node->blogId == feedId) m_blogPane->ReloadFeedItems(feedId);
}

// ---------------------------------------------------------------------------
// The item list pane

BOOL CMainFrame::GetItemListText(int row, int column, std::string& text) const {
    if (!m_itemPane) return FALSE;
    const CItemListModel& model = m_itemPane->GetModel();
    if (model.GetMode() != 0 || row < 0 || row >= model.GetRowCount()) return FALSE;
    text = model.GetCellText(row, column);
    return TRUE;
}

int CMainFrame::GetSelectedItemIndex() const {
    if (!m_itemPane || m_itemPane->GetModel().GetMode() != 0) return -1;
    return m_itemPane->GetSelectedIndex();
}

void CMainFrame::OnBlogInterval() {
    const CBlogTreeModel* tree = m_blogPane ? &m_blogPane->GetModel() : nullptr;
    const CBlogNodeData* node = tree ? tree->GetNodeData(tree->GetSelectedItem()) : nullptr;
    if (!node || node->blogId <= 0) return;
    CBlogIntervalDlg dlg(this, GetStore(), GetSettings(), m_app->strCaption);
    dlg.SetNode(node->blogId, node->isGroup);
    dlg.ShowModal();
}

void CMainFrame::ItemCallFromPage(const std::string& method, int itemId, BOOL flag) {
    if (method == "SetBlogRead") {
        if (!m_blogPane || itemId <= 0) return;
        CBlogTreeModel& tree = m_blogPane->GetModel();
        if (const HTREEITEM node = tree.FindBlogNode(itemId)) tree.MarkNodeItemsRead(node);
        return;
    }
    if (!m_itemPane || itemId <= 0) return;
    if (method == "SetItemRead")
        m_itemPane->SetItemRead(itemId);
    else if (method == "SetItemImportmant")
        m_itemPane->SetItemImportant(itemId);
    else if (method == "LocateItem")
        m_itemPane->LocateItem(itemId, flag);
}

void CMainFrame::AddBlogFromUrl(const std::string& address) {
    if (m_addBlog) m_addBlog->RunAddBlog(this, Trim(address));
}

void CMainFrame::PlayDataSound(const std::string& name) {
    ::PlayDataSound(name);
}

void CMainFrame::MessagePollEnded(bool nothingNew) {
    if (!m_messagesAsked) return;
    m_messagesAsked = false;
    // The user asked and would otherwise not know the poll ran.
    if (nothingNew) SetStatusText(std::string(kNoNewMessagesText));
}

// ---------------------------------------------------------------------------
// The account

namespace {

// The web views outside the reading windows pass their pages' requests on
// to the frame, and nothing else.
class CSideViewHost : public IReadingViewHost {
public:
    explicit CSideViewHost(CMainFrame& frame) : m_frame(frame) {}
    void NavigateFromPage(CQuorvelView*, const std::string& url, BOOL) override {
        m_frame.Navigate(url, TRUE);
    }
    void AddBlogFromPage(CQuorvelView*, const std::string& url) override {
        m_frame.AddBlogFromUrl(url);
    }
    void DownloadFromPage(CQuorvelView*, const std::string& url, int itemId) override {
        m_frame.OpenDownloadWindow(url, itemId);
    }
    void SaveElementFromPage(CQuorvelView*, const std::string& elementId,
                             const std::string& defaultName) override {
        m_frame.SaveElementToFile(elementId, defaultName);
    }
    void CommandFromPage(CQuorvelView*, UINT id) override {
        m_frame.ExecuteCommand(static_cast<int>(id));
    }
    std::string GetStyleFolder() override { return m_frame.GetStyleFolder(); }
    std::string GetMessageCaption() override { return m_frame.GetMessageCaption(); }

private:
    CMainFrame& m_frame;
};

}  // namespace

IReadingViewHost* CMainFrame::SideViewHost() {
    if (!m_sideViewHost) m_sideViewHost = std::make_unique<CSideViewHost>(*this);
    return m_sideViewHost.get();
}

wxWindow* CMainFrame::MakeAccountPane(wxWindow* page) {
    CAccountPane::CBrowser browser;
    // The link pages show in a reading view of their own, with the page
    // scripting object that tells server pages apart.
    browser.make = [this](wxWindow* parent) -> wxWindow* {
        auto* view = new CQuorvelView(parent, GetStore(), GetSettings(), SideViewHost());
        if (view->IsReady()) return view;
        view->Destroy();
        return nullptr;
    };
    browser.navigate = [](wxWindow* w, const std::string& url) {
        if (auto* view = dynamic_cast<CQuorvelView*>(w)) view->Navigate(url);
    };
    m_accountPane =
        new CAccountPane(page, GetStore(), GetSettings(), m_app->strTempDir, std::move(browser));
    m_accountPane->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == m_accountPane) m_accountPane = nullptr;
        e.Skip();
    });
    return m_accountPane;
}

void CMainFrame::StartLogonSessionCheck() {
    m_sessionCheck = std::make_unique<CLogonSessionCheck>(
        &CWxDispatcher::Get(), GetSettings(),
        [this](BOOL) {
            if (m_accountPane) m_accountPane->RefreshAfterLogon();
        },
        [this] {
            if (m_accountPane) m_accountPane->GetStatusPanel()->RefreshAndRedraw();
        });
    m_sessionCheck->Start();
}

void CMainFrame::OnLogon() {
    CLogonDialog dlg(nullptr, GetStore(), GetSettings(), m_app->hFontGlyphs, DialogMessenger());
    if (dlg.ShowModal() == wxID_OK && m_accountPane) m_accountPane->RefreshAfterLogon();
}

void CMainFrame::CreateMessageViewer() {
    if (m_pMessageViewer) return;
    CMessageViewerDialog::CHost host;
    host.openReplyPage = [this](const std::string& url) { Navigate(url, TRUE); };
    host.restoreMainWindow = [this] { OnTrayNotify(0, WM_LBUTTONDOWN); };
    host.caption = m_app->strCaption;
    // The page shows in a view whose scripting object knows it for a
    // message page.
    CMessageViewerDialog::CBrowser browser;
    browser.make = [this](wxWindow* parent) -> wxWindow* {
        auto* view = new CQuorvelView(parent, GetStore(), GetSettings(), SideViewHost());
        if (view->IsReady()) {
            auto* viewer = dynamic_cast<CMessageViewerDialog*>(wxGetTopLevelParent(parent));
            view->WhenWebViewMade(
                [viewer](wxWebView* web) { InstallMessageContextMenu(web, viewer); });
            return view;
        }
        view->Destroy();
        return nullptr;
    };
    browser.load = [](wxWindow* w, const std::string& html) {
        if (auto* view = dynamic_cast<CQuorvelView*>(w)) view->LoadMessagePage(html);
    };
    browser.copy = [](wxWindow* w) {
        if (auto* view = dynamic_cast<CQuorvelView*>(w)) view->CopySelection();
    };
    browser.selectAll = [](wxWindow* w) {
        if (auto* view = dynamic_cast<CQuorvelView*>(w)) view->SelectAllText();
    };
    browser.elementText = [](wxWindow* w, const std::string& id, std::string& text) -> BOOL {
        auto* view = dynamic_cast<CQuorvelView*>(w);
        return view && view->GetElementText(id, text);
    };
    auto* viewer = new CMessageViewerDialog(this, GetStore(), GetSettings(), std::move(browser),
                                            std::move(host));
    viewer->OnInitDialog();
    viewer->Hide();
    m_messageViewer = viewer;
    m_pMessageViewer = viewer;
}
