/*
 * Paints the reading windows' tabs and turns mouse presses on them into requests to the row's
 * owner. DrawTab records where each tab's body was painted in a map that all clones of the art
 * share, and OnTabMouse and GetTabScreenRect read it back, so a tab has no place until it is first
 * drawn. Tab controls come and go with splits, so HookTabControls runs on idle and binds the new
 * ones. Subscribing, closing and menu commands go out through callbacks that may be unset.
 * Per-page records are keyed by window address and have to be dropped before the page leaves.
 */
#include "mainwnd/frame/readingtabs.h"

#include <wx/artprov.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "controls/art/controlart.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/contextmenus.h"
#include "controls/toolkit/menuresource.h"
#include "mainwnd/app/resourceids.h"

namespace {

const wxColour kTabBorder(145, 155, 172);
const wxColour kTabLight(255, 255, 255);
const wxColour kTabShadow(196, 200, 210);
const wxColour kTabFill(228, 233, 242);
const wxColour kSelectedBorder(84, 104, 148);
const wxColour kSelectedFill(255, 255, 255);

std::vector<wxPoint> ToWx(const std::vector<CTabPoint>& points) {
    std::vector<wxPoint> out;
    out.reserve(points.size());
    for (const CTabPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}

// Draws an open line: the last point is not joined to the first, which leaves the tab's base open
// towards its page.
void PolyLine(wxDC& dc, const std::vector<CTabPoint>& points, const wxColour& colour) {
    std::vector<wxPoint> p = ToWx(points);
    dc.SetPen(wxPen(colour));
    dc.DrawLines(static_cast<int>(p.size()), p.data());
}

// GetMetric gives -1 where the platform does not know the value, so anything not above 0 falls
// back to 500.
int DoubleClickMs() {
    const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
    return ms > 0 ? ms : 500;
}

}  // namespace

// ---------------------------------------------------------------------------
// The art

CReadingTabArt::CReadingTabArt() : m_places(std::make_shared<CPlaces>()) {}

// The copy takes the shared pointer to the places, not the map, so what a clone draws is visible
// through m_art.
wxAuiTabArt* CReadingTabArt::Clone() {
    auto* art = new CReadingTabArt(*this);
    return art;
}

// Measured in the selected font for every tab, so that selecting one does not change its height. A
// character height of 16 gives 24. The font stays set on dc afterwards.
int CReadingTabArt::TabHeight(wxDC& dc) const {
    dc.SetFont(m_selectedFont);
    const int text = dc.GetCharHeight();
    // The header margin's 6 pixels above, the button margins' 1 and 1.
    return std::max(text, kIconSize) + 2 + 6;
}

wxSize CReadingTabArt::GetTabSize(wxDC& dc, wxWindow*, const wxString& caption,
                                  const wxBitmapBundle& bitmap, bool active, int, int* xExtent) {
    dc.SetFont(active ? m_selectedFont : m_normalFont);
    // Measure the caption before calling TabHeight, which switches dc to the selected font and
    // would give a normal tab the wrong width.
    const int text = dc.GetTextExtent(caption).x;
    const int height = TabHeight(dc);
    const int body = TabBodyWidth(text, bitmap.IsOk(), kIconSize, 0, kMaxTabWidth);
    // The maximum limits the body, and the slant comes on top. With a height of 24, a 50 pixel
    // caption and an icon, the body is 50 + 12 + 16 + 8 = 86 and the tab 86 + 20 = 106.
    const int width = body + TabSlant(height);
    if (xExtent) *xExtent = width;
    return wxSize(width, height);
}

// The control is 3 pixels taller than a tab; DrawTab sets the tab against the edge next to the
// page, so the spare pixels fall on the far side.
int CReadingTabArt::GetBestTabCtrlSize(wxWindow* wnd, const wxAuiNotebookPageArray&,
                                       const wxSize&) {
    wxClientDC dc(wnd);
    return TabHeight(dc) + 3;
}

// Size and slant come from GetTabSize, so layout and painting agree. The rectangle recorded at the
// end is the body without the slant; wxRect's two-point constructor includes both corners, hence
// the - 1 on right and B.
void CReadingTabArt::DrawTab(wxDC& dc, wxWindow* wnd, const wxAuiNotebookPage& page,
                             const wxRect& inRect, int, wxRect* outTabRect, wxRect* outButtonRect,
                             int* xExtent) {
    const bool bottom = (m_flags & wxAUI_NB_BOTTOM) != 0;
    const wxSize size = GetTabSize(dc, wnd, page.caption, page.bitmap, page.active, 0, xExtent);
    const int H = size.y;
    const int slant = TabSlant(H);
    const int left = inRect.x + slant, right = inRect.x + size.x;
    const int top = bottom ? inRect.y : inRect.y + inRect.height - H;
    const int B = top + H;
    const CTabShape shape = MakeTabShape(left, top, right, B, bottom);

    const wxColour border = page.active ? kSelectedBorder : kTabBorder;
    const wxColour light = page.active ? kTabLight : kTabLight;
    const wxColour shadow = page.active ? kTabLight : kTabShadow;
    const wxColour fill = page.active ? kSelectedFill : kTabFill;
    {
        std::vector<wxPoint> p = ToWx(shape.fill);
        dc.SetPen(wxPen(fill));
        dc.SetBrush(wxBrush(fill));
        dc.DrawPolygon(static_cast<int>(p.size()), p.data());
    }
    PolyLine(dc, shape.border, border);
    PolyLine(dc, shape.light, light);
    PolyLine(dc, shape.shadow, shadow);
    // Drawn after the outlines, in the fill colour, so that the selected tab runs into its page
    // without an edge between them.
    if (page.active) {
        dc.SetPen(wxPen(fill));
        dc.DrawLine(shape.joinX, shape.joinY, shape.joinX + shape.joinLength, shape.joinY);
    }

    // The caption: the icon, then the text, bold on the selected tab.
    const CTabCaptionLayout layout =
        LayoutTabCaption(left, top, right, B, page.bitmap.IsOk(), kIconSize);
    if (layout.icon) {
        const wxBitmap icon = page.bitmap.GetBitmap(wxSize(kIconSize, kIconSize));
        if (icon.IsOk()) dc.DrawBitmap(icon, layout.iconX, layout.iconY, true);
    }
    if (layout.textLeft < layout.textRight) {
        // The font has to be set before Ellipsize, which measures the caption with dc.
        dc.SetFont(page.active ? m_selectedFont : m_normalFont);
        dc.SetTextForeground(*wxBLACK);
        const wxString text = wxControl::Ellipsize(page.caption, dc, wxELLIPSIZE_END,
                                                   layout.textRight - layout.textLeft);
        const int th = dc.GetCharHeight();
        dc.DrawText(text, layout.textLeft, top + 1 + (H - 2 - th) / 2);
    }

    (*m_places)[page.window] = {wnd, wxRect(wxPoint(left, top), wxPoint(right - 1, B - 1))};
    // Unlike the recorded body, the rectangle handed back includes the slant. The empty button
    // rectangle means that the tab has no close button.
    if (outTabRect) *outTabRect = wxRect(inRect.x, top, size.x, H);
    if (outButtonRect) *outButtonRect = wxRect();
}

// Leaves place untouched when the page has no record. A record tells where the tab was last drawn,
// so callers also compare place.ctrl with the control they are dealing with.
bool CReadingTabArt::GetTabPlace(wxWindow* page, CTabPlace& place) const {
    auto it = m_places->find(page);
    if (it == m_places->end()) return false;
    place = it->second;
    return true;
}

// ---------------------------------------------------------------------------
// The row

CReadingTabs::CReadingTabs(wxWindow* parent, wxWindowID id)
    : wxAuiNotebook(parent, id, wxDefaultPosition, wxDefaultSize,
                    wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS),
      m_clicks({}, DoubleClickMs()) {
    // The notebook owns the art once it is set; m_art is a borrowed pointer and is not deleted
    // here.
    m_art = new CReadingTabArt;
    SetArtProvider(m_art);
    // SetArtProvider keeps the art and hands clones to the tab controls;
    // they share the recorded places with it.
    m_art = static_cast<CReadingTabArt*>(GetArtProvider());
    runMenu = [this](wxMenu& menu, const wxPoint& at) {
        return GetPopupMenuSelectionFromUser(menu, at);
    };
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) {
        e.Skip();
        HookTabControls();
    });
}

CReadingTabs::~CReadingTabs() = default;

std::vector<wxAuiTabCtrl*> CReadingTabs::GetTabControls() const {
    std::vector<wxAuiTabCtrl*> out;
    for (wxWindow* child : GetChildren())
        if (auto* ctrl = dynamic_cast<wxAuiTabCtrl*>(child)) out.push_back(ctrl);
    return out;
}

// May run any number of times: the set turns away a control that is already hooked, which would
// otherwise handle each press twice.
void CReadingTabs::HookTabControls() {
    for (wxAuiTabCtrl* ctrl : GetTabControls()) {
        if (!m_hooked->insert(ctrl).second) continue;
        // The controls go after this object's members when the row is
        // destroyed: the set is shared with their handlers.
        ctrl->Bind(wxEVT_DESTROY, [hooked = m_hooked, ctrl](wxWindowDestroyEvent& e) {
            e.Skip();
            // Destroy events also travel up from child windows, so only the control's own event
            // takes it out of the set. Without that, a new control at the same address would stay
            // unhooked.
            if (e.GetEventObject() == ctrl) hooked->erase(ctrl);
        });
        // Bound handlers run before the control's own: a press the row
        // takes goes no further.
        auto hook = [this, ctrl](UINT button) {
            return [this, ctrl, button](wxMouseEvent& e) {
                if (!OnTabMouse(ctrl, button, e.GetPosition())) e.Skip();
            };
        };
        ctrl->Bind(wxEVT_LEFT_DOWN, hook(WM_LBUTTONDOWN));
        ctrl->Bind(wxEVT_LEFT_DCLICK, hook(WM_LBUTTONDBLCLK));
        ctrl->Bind(wxEVT_RIGHT_DOWN, hook(WM_RBUTTONDOWN));
    }
}

// With eleven images, 0 to 10 show a frame, 11 and above the stock icon, and a negative number
// removes the icon.
void CReadingTabs::SetTabImage(wxWindow* page, int image) {
    const int index = GetPageIndex(page);
    if (index == wxNOT_FOUND) return;
    if (image < 0 || static_cast<size_t>(image) >= m_images.size()) {
        // An image the list does not hold shows the program's own icon.
        if (image >= 0) {
            // The number is kept even though the list lacks it, so GetTabImage returns it and the
            // icon still answers clicks.
            m_imageOf[page] = image;
            SetPageBitmap(
                index, wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_MENU, wxSize(16, 16)));
            return;
        }
        m_imageOf.erase(page);
        SetPageBitmap(index, wxBitmapBundle());
        return;
    }
    m_imageOf[page] = image;
    SetPageBitmap(index, m_images[static_cast<size_t>(image)]);
}

int CReadingTabs::GetTabImage(wxWindow* page) const {
    auto it = m_imageOf.find(page);
    return it == m_imageOf.end() ? -1 : it->second;
}

bool CReadingTabs::GetTabScreenRect(wxWindow* page, wxRect& rect) const {
    CReadingTabArt::CTabPlace place;
    wxAuiTabCtrl* ctrl = nullptr;
    int index = 0;
    // A tab moved to another split and not yet repainted has a place in its old control; that
    // rectangle would be wrong, so it counts as not drawn.
    if (!m_art || !m_art->GetTabPlace(page, place) ||
        !const_cast<CReadingTabs*>(this)->FindTab(page, &ctrl, &index) || place.ctrl != ctrl)
        return false;
    rect = wxRect(ctrl->ClientToScreen(place.body.GetTopLeft()), place.body.GetSize());
    return true;
}

// TRUE stops the press here; FALSE lets the tab control handle it, which is how an ordinary first
// click still selects or drags a tab.
BOOL CReadingTabs::OnTabMouse(wxAuiTabCtrl* ctrl, UINT button, const wxPoint& pt) {
    wxWindow* page = nullptr;
    if (!ctrl->TabHitTest(pt.x, pt.y, &page)) page = nullptr;
    if (button == WM_RBUTTONDOWN) {
        // The tab is selected first, so that menu commands working on the active page meet the one
        // under the mouse.
        if (page) SetSelection(GetPageIndex(page));
        ShowMenu(page, ctrl->ClientToScreen(pt));
        return TRUE;
    }
    if (!page) return FALSE;
    // The toolkit reports the second press of a double click only as the
    // double click: it is a press like the first.
    if (button != WM_LBUTTONDOWN && button != WM_LBUTTONDBLCLK) return FALSE;
    CReadingTabArt::CTabPlace place;
    // Both place.body and pt are in the control's own pixels, so they compare directly once the
    // control matches.
    if (GetTabImage(page) >= 0 && m_art->GetTabPlace(page, place) && place.ctrl == ctrl &&
        IsInTabIconZone(place.body.x, pt.x)) {
        SetSelection(GetPageIndex(page));
        // A press on the icon must not count as half of a double click, or a quick press on the
        // caption next to it would close the tab.
        m_clicks.Forget();
        if (onSubscribe) onSubscribe(page);
        return TRUE;
    }
    if (m_clicks.OnClick(page)) {
        SetSelection(GetPageIndex(page));
        // Not inside the tab control's own handler: closing the last page
        // of a split destroys that control.
        CallAfter([this, page] {
            // The page may have gone before this runs. GetPageIndex only compares the address, so
            // asking is harmless, and onClose is skipped.
            if (GetPageIndex(page) != wxNOT_FOUND && onClose) onClose(page);
        });
        return TRUE;
    }
    return FALSE;
}

void CReadingTabs::ShowMenu(wxWindow* page, const wxPoint& screen) {
    std::unique_ptr<wxMenu> menu(
        LoadPopupMenuResource(IDR_POPUP_MENUS, page ? kTabMenuPopup : kTabRowMenuPopup));
    if (!menu || !runMenu) return;
    BindMenuPrompts(*menu, wxDynamicCast(wxGetTopLevelParent(this), wxFrame));
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // Entries inside a submenu are not visited, so their enabling stays as the resource gave
        // it.
        if (item->IsSeparator() || item->IsSubMenu()) continue;
        const UINT id = CommandFromWxId(item->GetId());
        // Closing stays enabled whatever isEnabled says; without an isEnabled callback everything
        // is enabled.
        item->Enable(id == ID_FILE_CLOSE || !isEnabled || isEnabled(id));
    }
    const int chosen = runMenu(*menu, ScreenToClient(screen));
    // A cancelled menu chooses nothing.
    if (chosen == wxID_NONE || chosen == 0) return;
    const UINT id = CommandFromWxId(chosen);
    if (id == ID_FILE_CLOSE) {
        // The row's own menu has no page, so a close chosen there does nothing.
        if (page && onClose) onClose(page);
    } else if (id != 0 && onCommand) {
        onCommand(id);
    }
}

// The records are keyed by address. One left behind could be picked up by a later window created
// at the same address.
void CReadingTabs::Forget(wxWindow* page) {
    m_imageOf.erase(page);
    if (m_art) m_art->Forget(page);
    m_clicks.Forget();
}

bool CReadingTabs::DeletePage(size_t page) {
    // Must come before the base call, after which the index no longer leads to this page.
    if (page < GetPageCount()) Forget(GetPage(page));
    return wxAuiNotebook::DeletePage(page);
}

bool CReadingTabs::RemovePage(size_t page) {
    // The window itself lives on after removal, but its image number is lost and has to be set
    // again if it returns to the row.
    if (page < GetPageCount()) Forget(GetPage(page));
    return wxAuiNotebook::RemovePage(page);
}

std::vector<wxBitmap> MakeFeedTabImages() {
    using C = CArtColor;
    using S = CArtCanvas;
    std::vector<wxBitmap> images;
    for (int i = 0; i <= 10; ++i) {
        // The feed sign glows up and down over the eleven frames.
        const float glow = std::sin(3.14159265f * i / 10.f);
        // The glow follows half a sine wave: 0 in frame 0, 1 in frame 5 and about 0 again in frame
        // 10, so a loop shows no jump.
        CArtCanvas c(16, 16);
        c.Fill(S::RoundRect(1, 1, 15, 15, 3),
               S::VerticalGradient(1, C::Mix(C::FromRgb(0xF9A03F), C::FromRgb(0xFFE08A), glow), 15,
                                   C::Mix(C::FromRgb(0xE0600E), C::FromRgb(0xF9A03F), glow)));
        const C white = C::FromRgb(0xFFFFFF);
        c.Fill(S::Circle(4.5f, 11.5f, 1.6f), white);
        // The second shape is negative where x > 3 and y < 12.5, which keeps just the upper right
        // quarter of each ring.
        auto arc = [](float r) {
            return S::Intersect(S::Outline(S::Circle(3.5f, 12.5f, r), 1.6f),
                                [](float x, float y) { return std::max(3.f - x, y - 12.5f); });
        };
        c.Fill(arc(5.5f), white);
        c.Fill(arc(9.f), white);
        images.emplace_back(c.ToImage());
    }
    return images;
}
