/*
 * Runs a small floating window that turns mouse presses, dropped links and its context menu into
 * requests to an ICollectionBoxHost. The box knows nothing of the main frame; CFrameBoxHost at the
 * end translates the requests into frame commands and dialogs. The constructor sets up input and
 * the drop target, while OnInitDialog makes the clock and tip and starts the timer, so handlers
 * that can run earlier test m_tip for null. The host is held by reference and must outlive the
 * box.
 */
#include "mainwnd/boxes/collectionbox.h"

#include <gtk/gtk.h>
#include <wx/display.h>

#include <cmath>

#include "controls/markup/pptooltip.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/windowdrag.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/linkdroptarget.h"
#include "controls/toolkit/menuresource.h"
#include "controls/windows/analogclock.h"
#include "core/app/commands.h"
#include "core/dates/lunarcalendar.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/frame/mainframe.h"

namespace {

// Client coordinates on the box's picture. The two-point wxRect includes both corners, so this
// spot is 6 by 6 pixels, the tip spot 4 by 9 and the clock 40 by 40.
const wxRect kMainWindowSpotRect(wxPoint(57, 17), wxPoint(62, 22));
const wxRect kTipSpotRect(wxPoint(49, 34), wxPoint(52, 42));
const wxRect kClockRect(wxPoint(10, 5), wxPoint(49, 44));

const char* const kWeekdays[] = {"星期天", "星期一", "星期二", "星期三",
                                 "星期四", "星期五", "星期六"};

}  // namespace

std::string BuildCollectionTipText(const CDateTime& now) {
    // Days count from 1 for Sunday, matching the table's first entry; 0 marks an invalid date and
    // leaves the weekday empty.
    const int dow = now.IsValid() ? now.GetDayOfWeek() : 0;
    const std::string weekday = dow >= 1 && dow <= 7 ? kWeekdays[dow - 1] : "";
    const std::string lunar = now.IsValid() ? LunarDateText(static_cast<WORD>(now.GetYear()),
                                                            static_cast<WORD>(now.GetMonth()),
                                                            static_cast<WORD>(now.GetDay()))
                                            : "";
    // Format() writes digits only for these fields, so no text of the
    // mark-up can come from outside.
    return "<b><ct=0x408000><al_c>" + now.Format("%Y年%m月%d日") + " " + weekday + " " +
           now.Format("%H时%M分%S秒") + "</b><br><ct=0x808000><al_c>" + lunar +
           "<br><ct=0x00AA00><hr=100%></ct><br>添加博客:请将IE浏览器中标有XML或RSS的链接拖到本窗口";
}

CCollectionBox::CCollectionBox(ICollectionBoxHost& host, wxWindow* parent)
    : CBitmapDialog(kTemplateId, parent, true), m_host(host), m_timer(this) {
    SetBitmap(IDB_COLLECTION_BOX, SHAPE_KEY_COLOR);
    // The window gets the drop target at once: it serves also while the box
    // is hidden.
    m_dropTarget = new CLinkDropTarget([this](const std::string& a) { OnUrlDropped(a); },
                                       [this] { m_host.RestoreMainWindow(); });
    // The window takes ownership of the target; m_dropTarget is only a way to reach it and must
    // not be deleted.
    SetDropTarget(m_dropTarget);
    // A press on the body moves the box, except on its spots.
    Bind(wxEVT_LEFT_DOWN, &CCollectionBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CCollectionBox::OnLeftDouble, this);
    Bind(wxEVT_CONTEXT_MENU, &CCollectionBox::OnContextMenu, this);
    Bind(wxEVT_TIMER, &CCollectionBox::OnTopmostTimer, this);
    // Any key closes the tip; Skip lets the key go on to its normal handling.
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (m_tip) m_tip->Pop();
        e.Skip();
    });
    SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
}

CCollectionBox::~CCollectionBox() {
    m_timer.Stop();
    // The clock is null when OnInitDialog never ran.
    if (m_clock) m_clock->Start(FALSE);
}

BOOL CCollectionBox::OnInitDialog() {
    CBitmapDialog::OnInitDialog();
    m_clock = new CAnalogClock(this, kClockRect);
    m_clock->Start(TRUE);
    // Translucent where the desktop composites; SetTransparent is refused
    // (and the box stays opaque) where it does not.
    if (CanSetTransparent()) SetTransparent(kAlpha);
    // The tip's icon, 32 pixels of the box's, at the display's scale.
    const double scale = GetContentScaleFactor();
    // At a scale of 1.5 the icon is resized to 48 real pixels but still occupies 32 logical ones,
    // so it stays sharp.
    const int pixels = static_cast<int>(std::lround(32 * scale));
    wxImage icon = LoadProgramIcon(kTipIconId);
    if (icon.IsOk() && icon.GetWidth() != pixels)
        icon.Rescale(pixels, pixels, wxIMAGE_QUALITY_HIGH);
    if (icon.IsOk()) m_tipIcon = BitmapAtScale(icon, wxSize(32, 32), scale);
    m_tip = std::make_unique<CPPTooltip>();
    m_tip->Create(this, TRUE);
    m_timer.Start(1000);
    if (GtkWidget* w = GetHandle()) {
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(w), TRUE);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(w), TRUE);
    }
    return TRUE;
}

// The two spots do not overlap (x 49 to 52 against 57 to 62), so the order of the tests does not
// matter.
CCollectionBox::ESpot CCollectionBox::HitSpot(const wxPoint& p) {
    if (kTipSpotRect.Contains(p)) return kTipSpot;
    if (kMainWindowSpotRect.Contains(p)) return kMainWindowSpot;
    return kNoSpot;
}

void CCollectionBox::OnLeftDown(wxMouseEvent& e) {
    if (m_tip) m_tip->Pop();
    switch (HitSpot(e.GetPosition())) {
        case kTipSpot:
            ShowTip(e.GetPosition());
            break;
        case kMainWindowSpot:
            m_host.RestoreMainWindow();
            break;
        default:
            // Hands the press over to a window move, so dragging works from any point of the body
            // outside the spots.
            BeginWindowMove(this, e);
            break;
    }
}

// The first press of a double click has already gone through OnLeftDown, so on the tip spot a tip
// may be open by now; it is closed before the main window comes back.
void CCollectionBox::OnLeftDouble(wxMouseEvent&) {
    if (m_tip) m_tip->Pop();
    m_host.RestoreMainWindow();
}

void CCollectionBox::ShowTip(const wxPoint& client) {
    if (!m_tip) return;
    const CDateTime now = m_now ? m_now() : CDateTime::Now();
    m_tip->ShowHelpTooltip(client, BuildCollectionTipText(now), m_tipIcon);
}

void CCollectionBox::OnContextMenu(wxContextMenuEvent& e) {
    if (m_tip) m_tip->Pop();
    wxPoint p = e.GetPosition();
    // A menu asked for from the keyboard carries no position and opens at the middle of the box; a
    // mouse position arrives in screen coordinates and is converted for the host.
    p = p == wxDefaultPosition ? wxPoint(GetClientSize().x / 2, GetClientSize().y / 2)
                               : ScreenToClient(p);
    m_host.ShowBoxMenu(this, p);
}

LRESULT CCollectionBox::OnUrlDropped(const std::string& address) {
    m_host.RunAddBlog(address);
    return 1;
}

void CCollectionBox::SetBoxShown(BOOL shown) {
    // Any nonzero value is stored as 1, so callers can rely on the flag being 0 or 1.
    m_bShown = shown ? 1 : 0;
    Show(m_bShown != 0);
    if (m_bShown) KeepOnTop();
}

void CCollectionBox::PlaceAtTopRight() {
    int display = wxDisplay::GetFromWindow(this);
    // When the box is on no display the first one is used. GetGeometry covers the whole display,
    // panels included.
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetGeometry();
    // GetRight is the last pixel inside the area, hence the + 1: on a 1920 pixel display starting
    // at 0, a box 100 wide goes to x = 1919 + 1 - 100 - 30 = 1790.
    Move(area.GetRight() + 1 - GetSize().GetWidth() - 30, area.GetTop() + 20);
}

void CCollectionBox::KeepOnTop() {
    if (GtkWidget* w = GetHandle()) gtk_window_set_keep_above(GTK_WINDOW(w), TRUE);
}

void CCollectionBox::OnTopmostTimer(wxTimerEvent&) {
    // Another program may have taken the top: ask for it again (the window
    // manager ignores a request that changes nothing).
    if (IsShown()) KeepOnTop();
}

namespace {

// Keeps a reference to the frame, which must outlive this host.
class CFrameBoxHost : public ICollectionBoxHost {
public:
    explicit CFrameBoxHost(CMainFrame& frame) : m_frame(frame) {}
    void RestoreMainWindow() override { m_frame.ExecuteCommand(ID_SHOW_MAIN_WINDOW); }
    void RunAddBlog(const std::string& address) override {
        // Without an add-blog dialog the dropped address is ignored.
        if (IAddBlogDialog* dialog = m_frame.GetAddBlogDialog())
            dialog->RunAddBlog(nullptr, address);
    }
    void ShowBoxMenu(wxWindow* box, const wxPoint& point) override {
        std::unique_ptr<wxMenu> menu = m_frame.MakeTrayMenu();
        if (!menu) return;
        // This call returns the chosen id instead of sending a menu event, so the command has to
        // be run here, after its wx id is mapped back to the program's own.
        const int chosen = box->GetPopupMenuSelectionFromUser(*menu, point);
        // A menu dismissed without a choice runs nothing.
        if (chosen != wxID_NONE) m_frame.ExecuteCommand(CommandFromWxId(chosen));
    }

private:
    CMainFrame& m_frame;
};

}  // namespace

std::unique_ptr<ICollectionBoxHost> MakeFrameBoxHost(CMainFrame& frame) {
    return std::make_unique<CFrameBoxHost>(frame);
}
