/*
 * Shows a strip of icon tabs down the left side and the selected tab's page beside it, inside a
 * frame tiled from bitmaps. Mouse events go to CIconTabModel, which hit-tests the point and
 * reports whether the hot or selected tab changed; only then does the window update its cursor,
 * tooltip, page and drawing. Icons and pages are kept in the window, in vectors as long as the
 * model's tab list, so SetTabCount has to come before the calls that fill a tab.
 */
#include "controls/skin/icontabctrl.h"

#include <wx/dcbuffer.h>

#include <cmath>

#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/controlevents.h"

// ---- model ----

void CIconTabModel::SetTabCount(int count) {
    if (count < 0) count = 0;
    m_items.assign(count, CIconTabItem());
    m_tooltips.assign(count, std::string());
    // The selected index is 0 even when there are no tabs, so it has to pass IsTab before it is
    // used to index anything.
    m_selected = 0;
    m_hot = -1;
}

BOOL CIconTabModel::SetTabItem(int index, const CIconTabItem& item) {
    if (!IsTab(index)) return FALSE;
    m_items[index] = item;
    return TRUE;
}

BOOL CIconTabModel::GetTabItem(int index, CIconTabItem& item) const {
    if (!IsTab(index)) return FALSE;
    item = m_items[index];
    return TRUE;
}

BOOL CIconTabModel::SetTabTooltip(int index, const std::string& text) {
    if (!IsTab(index)) return FALSE;
    m_tooltips[index] = text;
    return TRUE;
}

std::string CIconTabModel::GetTabTooltip(int index) const {
    return IsTab(index) ? m_tooltips[index] : std::string();
}

wxRect CIconTabModel::GetTabRect(int index) const {
    // The index is not checked here. With the default 32 x 48 tabs, tab 0 covers y 2 to 49 and tab
    // 1 starts at y 50; the two rows above tab 0 belong to no tab.
    return wxRect(0, 2 + index * m_tabHeight, m_tabWidth, m_tabHeight);
}

int CIconTabModel::HitTest(const wxPoint& p) const {
    for (int i = 0; i < GetTabCount(); ++i)
        if (GetTabRect(i).Contains(p)) return i;
    return -1;
}

BOOL CIconTabModel::OnMouseMove(const wxPoint& p) {
    const int hot = HitTest(p);
    // Moves within one tab report no change, which spares the caller a repaint for each mouse
    // event.
    if (hot == m_hot) return FALSE;
    m_hot = hot;
    return TRUE;
}

BOOL CIconTabModel::OnMouseLeave() {
    if (m_hot < 0) return FALSE;
    m_hot = -1;
    return TRUE;
}

BOOL CIconTabModel::OnClick(const wxPoint& p) {
    const int tab = HitTest(p);
    if (tab < 0 || tab == m_selected) return FALSE;
    m_selected = tab;
    m_hot = tab;
    return TRUE;
}

CIconTabModel::EImage CIconTabModel::ImageOf(int index) const {
    // Selection is tested first, so a selected tab looks the same whether or not it is hot, and
    // tab 0 loses its own pictures while selected.
    if (index == m_selected) return EImage::Selected;
    const bool hot = index == m_hot;
    if (index == 0) return hot ? EImage::FirstHot : EImage::FirstNormal;
    return hot ? EImage::Hot : EImage::Normal;
}

wxRect CIconTabModel::PageArea(const wxSize& client, const wxSize& left, const wxSize& top,
                               const wxSize& right, const wxSize& bottom) const {
    // The strip is at least as wide as the left edge.
    const int x0 = std::max(left.x, m_tabWidth) + 3;
    const int y0 = top.y + 3;
    const int x1 = client.x - right.x - 3;
    const int y1 = client.y - bottom.y - 3;
    // With a 32 wide strip, a client of 400 x 300 and edges of left 6, top 4, right 5 and bottom
    // 7, the page area starts at 35,7 and is 357 x 283. A client too small for the edges gives a
    // zero size, not a negative one.
    return wxRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

std::vector<wxPoint> TilePositions(const wxSize& tile, const wxRect& area) {
    std::vector<wxPoint> out;
    // A tile without width or height would never advance the loops below.
    if (tile.x <= 0 || tile.y <= 0) return out;
    // GetBottom() and GetRight() are inclusive, hence the + 1. A 40 x 40 tile over a 100 x 50 area
    // at 0,0 gives x 0, 40 and 80 in rows 0 and 40, six copies.
    for (int y = area.y; y < area.GetBottom() + 1; y += tile.y)
        for (int x = area.x; x < area.GetRight() + 1; x += tile.x) out.emplace_back(x, y);
    return out;
}

// ---- window ----

namespace {

// In the window's pixels, whatever the bitmap's scale.
wxSize SizeOf(const wxBitmap& b) {
    return b.IsOk() ? b.GetLogicalSize() : wxSize(0, 0);
}

}  // namespace

CIconTabCtrl::CIconTabCtrl(wxWindow* parent, wxWindowID id)
    : wxWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxCLIP_CHILDREN) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CIconTabCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CIconTabCtrl::OnSize, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        HandleMouseMove(e.GetPosition());
        e.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        HandleMouseLeave();
        e.Skip();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        HandleClick(e.GetPosition());
        e.Skip();
    });
}

wxBitmap CIconTabCtrl::Load(UINT id) const {
    return LoadResourceBitmap(id, GetContentScaleFactor());
}

void CIconTabCtrl::SetTabBitmaps(UINT normal, UINT firstNormal, UINT selected, UINT hot,
                                 UINT firstHot) {
    // The order must match CIconTabModel::EImage, because OnPaint indexes m_images with the enum's
    // value.
    const UINT ids[5] = {normal, firstNormal, selected, hot, firstHot};
    const double scale = GetContentScaleFactor();
    for (int i = 0; i < 5; ++i) {
        // The picture is loaded twice: this one gives the size in window pixels, the one below the
        // pixels for the display's scale.
        const wxImage natural = LoadResourceImage(ids[i]);
        if (natural.IsOk()) {
            wxImage image = LoadResourceImage(ids[i], static_cast<float>(scale));
            const wxColour key = ToWxColour(kTransparentColor);
            // DrawTab draws with the mask on, so pixels of this colour let the background show
            // through.
            image.SetMaskColour(key.Red(), key.Green(), key.Blue());
            m_images[i] = BitmapAtScale(image, natural.GetSize(), scale);
        } else {
            m_images[i] = wxBitmap();
        }
    }
    Refresh();
}

void CIconTabCtrl::SetTabCount(int count) {
    m_model.SetTabCount(count);
    // The count is read back because the model turns a negative one into 0. All the vectors then
    // have the same length, and one IsTab check covers each of them.
    const size_t n = static_cast<size_t>(m_model.GetTabCount());
    m_icons.assign(n, wxBitmap());
    m_pages.assign(n, nullptr);
    UpdateTooltip();
    Refresh();
}

BOOL CIconTabCtrl::SetTabIcon(int index, const wxBitmap& icon) {
    if (!m_model.IsTab(index) || !icon.IsOk()) return FALSE;
    // 32 x 32 in the window's pixels, at the icon's own scale.
    const double scale = icon.GetScaleFactor();
    // An icon with scale factor 2 is brought to 64 x 64 pixels and still measures 32 x 32 in the
    // window.
    const int pixels = static_cast<int>(std::lround(32 * scale));
    wxImage image = icon.ConvertToImage();
    if (image.GetWidth() != pixels || image.GetHeight() != pixels)
        image.Rescale(pixels, pixels, wxIMAGE_QUALITY_HIGH);
    m_icons[index] = BitmapAtScale(image, wxSize(32, 32), scale);
    // Icons appear only in the strip, so the page area need not be repainted.
    RefreshRect(wxRect(0, 0, m_model.GetTabWidth() + 4, GetClientSize().y));
    return TRUE;
}

BOOL CIconTabCtrl::SetTabIconFile(int index, const std::string& path) {
    // Checked before the file is read, so a bad index costs no decoding.
    if (!m_model.IsTab(index)) return FALSE;
    wxImage icon;
    if (!LoadOutsideIcon(path, kIconLimits, 32, icon)) return FALSE;
    return SetTabIcon(index, wxBitmap(icon));
}

BOOL CIconTabCtrl::SetTabIconResource(int index, UINT id) {
    return SetTabIcon(index, LoadResourceIcon(id, 32, GetContentScaleFactor()));
}

const wxBitmap& CIconTabCtrl::GetTabIcon(int index) const {
    // Static because the method returns a reference, which must outlive the call.
    static const wxBitmap none;
    return m_model.IsTab(index) ? m_icons[index] : none;
}

void CIconTabCtrl::SetTabOrigin(int width, int height) {
    m_model.SetTabOrigin(width, height);
    Refresh();
}

BOOL CIconTabCtrl::SetTabPage(int index, wxWindow* page) {
    if (!m_model.IsTab(index)) return FALSE;
    // Only the pointer is kept, and later resizes and tab changes use it, so the page has to live
    // as long as it is listed here. A null page clears the entry and leaves the former window as
    // it was.
    m_pages[index] = page;
    if (page) {
        // A page shared by several tabs shows while any of them is selected.
        const bool shown = GetTabPage(m_model.GetSelectedTab()) == page;
        // A hidden page is not sized here; it gets its size when its tab is selected or the
        // control is resized.
        if (shown) page->SetSize(GetPageArea());
        page->Show(shown);
    }
    return TRUE;
}

wxWindow* CIconTabCtrl::GetTabPage(int index) const {
    return m_model.IsTab(index) ? m_pages[index] : nullptr;
}

BOOL CIconTabCtrl::SetTabTooltip(int index, const std::string& text) {
    if (!m_model.SetTabTooltip(index, text)) return FALSE;
    UpdateTooltip();
    return TRUE;
}

void CIconTabCtrl::UpdateTooltip() {
    // GTK has one tooltip per window: it follows the hot tab.
    const std::string tip = m_model.GetTabTooltip(m_model.GetHotTab());
    if (tip.empty())
        UnsetToolTip();
    else
        SetToolTip(WxFromUtf8(tip));
}

wxRect CIconTabCtrl::GetPageArea() const {
    // The result is in this control's client coordinates, and SetSize() takes the parent's, so the
    // pages should be children of this control.
    return m_model.PageArea(GetClientSize(), SizeOf(m_left), SizeOf(m_top), SizeOf(m_right),
                            SizeOf(m_bottom));
}

void CIconTabCtrl::PlacePages() {
    const wxRect area = GetPageArea();
    for (wxWindow* page : m_pages)
        if (page) page->SetSize(area);
}

void CIconTabCtrl::ShowSelectedPage() {
    wxWindow* shown = GetTabPage(m_model.GetSelectedTab());
    if (!shown) return;
    // Windows are compared, not indexes, so a page shared with the tab just left stays visible
    // without being hidden first.
    for (wxWindow* page : m_pages)
        if (page && page != shown) page->Hide();
    shown->SetSize(GetPageArea());
    shown->Show();
    // Sent last, so a handler already finds the new page sized and shown.
    wxCommandEvent event(wxEVT_WM_ICONTAB_SELCHANGED, GetId());
    event.SetEventObject(this);
    event.SetInt(m_model.GetSelectedTab());
    ProcessWindowEvent(event);
}

void CIconTabCtrl::HandleMouseMove(const wxPoint& p) {
    if (!m_model.OnMouseMove(p)) return;
    const int hot = m_model.GetHotTab();
    // The hand appears only over a tab that a click would select.
    SetCursor(hot >= 0 && hot != m_model.GetSelectedTab() ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    UpdateTooltip();
    Refresh();
}

void CIconTabCtrl::HandleMouseLeave() {
    if (!m_model.OnMouseLeave()) return;
    SetCursor(wxNullCursor);
    UpdateTooltip();
    Refresh();
}

void CIconTabCtrl::HandleClick(const wxPoint& p) {
    if (!m_model.OnClick(p)) return;
    // The clicked tab is now the selected one, so a further click on it does nothing and the hand
    // goes away.
    SetCursor(wxNullCursor);
    ShowSelectedPage();
    Refresh();
}

void CIconTabCtrl::OnSize(wxSizeEvent& e) {
    e.Skip();
    PlacePages();
    wxWindow* shown = GetTabPage(m_model.GetSelectedTab());
    for (wxWindow* page : m_pages)
        if (page) page->Show(page == shown);
    Refresh();
}

void CIconTabCtrl::Tile(wxDC& dc, const wxBitmap& bmp, const wxRect& area) const {
    if (!bmp.IsOk() || area.width <= 0 || area.height <= 0) return;
    // The last copies may reach past the area, and the clipper cuts them off there.
    wxDCClipper clip(dc, area);
    for (const wxPoint& p : TilePositions(SizeOf(bmp), area)) dc.DrawBitmap(bmp, p, false);
}

void CIconTabCtrl::DrawTab(wxDC& dc, int index, const wxBitmap& image) const {
    const wxRect r = m_model.GetTabRect(index);
    if (image.IsOk()) dc.DrawBitmap(image, r.GetTopLeft(), true);
    const wxBitmap& icon = m_icons[index];
    // The 36 is the icon's 32 pixels and a margin of 2 above and below. In a 48 high tab the icon
    // starts 8 pixels down and leaves 8 below it.
    if (icon.IsOk()) dc.DrawBitmap(icon, r.x + 2, r.y + 2 + (r.height - 36) / 2, true);
}

void CIconTabCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize c = GetClientSize();
    dc.SetBackground(wxBrush(ToWxColour(0xF7EFE7)));
    dc.Clear();
    const wxSize left = SizeOf(m_left), right = SizeOf(m_right), top = SizeOf(m_top),
                 bottom = SizeOf(m_bottom);
    // The order of drawing matters from here on: the background goes under the edges, the edges
    // under the tabs.
    Tile(dc, m_background, wxRect(c));
    Tile(dc, m_left, wxRect(0, 0, left.x, c.y));
    Tile(dc, m_right, wxRect(c.x - right.x, 2, right.x, c.y - bottom.y - 2));
    const int tabWidth = m_model.GetTabWidth();
    Tile(dc, m_top, wxRect(tabWidth, 0, c.x - 2 - tabWidth, top.y));
    const int selected = m_model.GetSelectedTab();
    for (int i = 0; i < m_model.GetTabCount(); ++i)
        if (i != selected) DrawTab(dc, i, m_images[static_cast<int>(m_model.ImageOf(i))]);
    // Drawn after the other tabs, so that where its image reaches over a neighbour the selected
    // tab stays on top.
    if (m_model.IsTab(selected))
        DrawTab(dc, selected, m_images[static_cast<int>(CIconTabModel::EImage::Selected)]);
    // The lower corner and the bottom edge come last and cover tabs that reach down that far.
    Tile(dc, m_left, wxRect(0, c.y - bottom.y, 2 * left.x, bottom.y));
    Tile(dc, m_bottom, wxRect(left.x - 1, c.y - bottom.y, c.x - 2 - left.x + 1, bottom.y));
}
