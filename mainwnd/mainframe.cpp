#include "mainwnd/mainframe.h"

#include <wx/aui/auibook.h>
#include <wx/gdicmn.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <cstring>

#include "controls/commandids.h"
#include "core/app/stringtable.h"
#include "core/settings/settings.h"
#include "core/sound/datasound.h"
#include "feeds/appmainwindow.h"
#include "mainwnd/childframe.h"
#include "mainwnd/menuresource.h"
#include "mainwnd/resourceids.h"
#include "platform/codepage.h"
#include "platform/singleinstance.h"

namespace {

constexpr int kStatusPaneCount = 5;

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

// The log-on identifier of the signed-in account; empty while nobody is
// signed in.
std::string GetLogonGuid() {
    return CopyLogonSettings().USERGUID;
}

}  // namespace

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() {
    OnDestroyWindow();
}

BOOL CMainFrame::LoadFrame(UINT resourceId) {
    // Made as large as the work area, so the window fills the screen even
    // where no window manager carries out the maximise.
    const wxRect area = wxGetClientDisplayRect();
    if (!Create(nullptr, wxID_ANY, wxString::FromUTF8(LoadResString(resourceId)),
                area.GetPosition(), area.GetSize(), wxDEFAULT_FRAME_STYLE))
        return FALSE;

    if (wxMenuBar* bar = LoadMenuBarResource(IDR_QUORVETYPE)) SetMenuBar(bar);

    CreateStatusBar(kStatusPaneCount);
    const wxString logo = wxString::FromUTF8(LoadResString(IDR_MAINFRAME));
    const int widths[kStatusPaneCount] = {-1, 150, 16, 16, GetTextExtent(logo).GetWidth() + 2 + 8};
    GetStatusBar()->SetStatusWidths(kStatusPaneCount, widths);
    const int styles[kStatusPaneCount] = {wxSB_NORMAL, wxSB_FLAT, wxSB_NORMAL, wxSB_NORMAL,
                                          wxSB_RAISED};
    GetStatusBar()->SetStatusStyles(kStatusPaneCount, styles);
    SetStatusText(wxString::FromUTF8(LoadResString(IDS_IDLEMESSAGE)), 0);
    SetStatusText(logo, 4);

    m_tabs = new wxAuiNotebook(
        this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
        wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tabs, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_MENU, &CMainFrame::OnFileNew, this, WxIdFromCommand(ID_FILE_NEW));

    m_hWnd = AttachMessageTarget(this);
    if (!m_hWnd) return FALSE;
    // The running-instance mark by which a second start finds this window.
    SetProp(m_hWnd, GetExecutableBaseName(), 1);
    // The feed engine's jobs and requests answer to this window.
    SetAppMainWindow(m_hWnd);
    // Last step of the creation; the frame works without the link.
    CreateSharedMemLink(m_hWnd);
    return TRUE;
}

BOOL CMainFrame::LoadAccelTable(UINT id) {
    std::vector<wxAcceleratorEntry> entries = LoadAcceleratorResource(id);
    if (entries.empty()) return FALSE;
    m_hAccelTable = wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
    SetAcceleratorTable(m_hAccelTable);
    return TRUE;
}

void CMainFrame::OnDestroyWindow() {
    if (m_destroyed) return;
    m_destroyed = true;
    if (m_hWnd) {
        if (GetAppMainWindow() == m_hWnd) SetAppMainWindow(0);
        RemoveProp(m_hWnd, GetExecutableBaseName());
        CloseSharedMemLink();
        DetachMessageTarget();
    }
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    OnDestroyWindow();
    Destroy();
}

LRESULT CMainFrame::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != 0 && msg == g_uSharedMsg) return OnSharedMemRequest(wParam, lParam);
    LRESULT result = 0;
    if (HandleRefreshMessage(msg, wParam, lParam, &result)) return result;
    switch (msg) {
        case WM_COMMAND:
            ExecuteCommand(static_cast<int>(wParam & 0xFFFF));
            return 0;
        case WM_CLOSE:
            Close(false);
            return 0;
        case WM_TRAY_NOTIFY:
            return OnTrayNotify(wParam, lParam);
        default:
            return 0;
    }
}

LRESULT CMainFrame::OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) {
    LRESULT result = 0;
    HandleRefreshTextMessage(msg, wParam, text, &result);
    return result;
}

void CMainFrame::ExecuteCommand(int id) {
    wxCommandEvent event(wxEVT_MENU, WxIdFromCommand(static_cast<UINT>(id)));
    event.SetEventObject(this);
    // Unhandled commands travel on to the application object.
    ProcessWindowEvent(event);
}

LRESULT CMainFrame::OnTrayNotify(WPARAM wParam, LPARAM lParam) {
    if (lParam == WM_LBUTTONDOWN) {
        if (IsIconized()) {
            RequestUserAttention(wxUSER_ATTENTION_INFO);
            Iconize(false);
            Maximize(true);
        }
        Show(true);
        Raise();
    }
    return 1;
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
                if (peerPid == 0 || !m_startedTools.count(peerPid)) {
                    block.lResult = 0;
                    break;
                }
                std::string guid = Utf8ToGbk(GetLogonGuid());
                guid.resize(std::min(guid.size(), sizeof block.szText - 1));
                std::memcpy(block.szText, guid.c_str(), guid.size() + 1);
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
    // A forward may only reach this window, and only as the blog-tree
    // organiser command that the contact importer sends; anything else would
    // let any local program drive the reader.
    if (block.hwndTarget == m_hWnd && block.hwndTarget == block.hwndMain &&
        block.uMsg == WM_COMMAND && (block.wParam & 0xFFFF) == ID_ORGANIZE_BLOG_TREE) {
        block.lResult = PostMessage(m_hWnd, block.uMsg, block.wParam, block.lParam);
    } else {
        block.lResult = 0;
    }
}

void CMainFrame::SetStatusText(const std::string& text) {
    wxFrame::SetStatusText(wxString::FromUTF8(text), 0);
    if (wxStatusBar* bar = GetStatusBar()) bar->Update();
}

void CMainFrame::RefreshBlogNode(int, BOOL) {
    // No blog tree in this form of the frame yet: nothing to rewrite.
}

void CMainFrame::SetBlogNodeBusy(int) {}

void CMainFrame::ResetNewItemCounts() {}

void CMainFrame::ShowNewItems(int, int) {}

void CMainFrame::ReloadItemsIfShown(int) {}

void CMainFrame::PlayDataSound(const std::string& name) {
    ::PlayDataSound(name);
}

CChildFrame* CMainFrame::NewReadingWindow() {
    auto* child = new CChildFrame(m_tabs);
    m_tabs->AddPage(child, wxString::FromUTF8(child->GetDocument().GetTitle()), true);
    return child;
}

int CMainFrame::GetReadingWindowCount() const {
    return m_tabs ? static_cast<int>(m_tabs->GetPageCount()) : 0;
}

void CMainFrame::OnFileNew(wxCommandEvent&) {
    NewReadingWindow();
}

CQuorvelView* CMainFrame::GetActiveHtmlView() const {
    if (!m_tabs) return nullptr;
    auto* child = dynamic_cast<CChildFrame*>(m_tabs->GetCurrentPage());
    return child ? child->GetActiveView() : nullptr;
}

CQuorvelView* CMainFrame::GetHtmlView(BOOL newWindow) {
    if (!newWindow) {
        if (CQuorvelView* view = GetActiveHtmlView()) return view;
    }
    ExecuteCommand(ID_FILE_NEW);
    return GetActiveHtmlView();
}

void CMainFrame::Navigate(const std::string& address, BOOL newWindow) {
    if (CQuorvelView* view = GetHtmlView(newWindow)) view->Navigate(address);
}
