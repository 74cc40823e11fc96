/*
 * Shows a CContactListModel as rows with check boxes, images, links and progress bars, and turns
 * mouse input into calls on that model. A click goes to SetCheck or ClickLink, and the handlers
 * registered in the constructor bring the model's changes back as repaints. Column widths are read
 * from the header, not the model, so painting, hit testing and tooltips all follow a dragged
 * column. Init must run once, after the model has its columns and before the list is used.
 */
#include "importer/contactlistctrl.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <numeric>

#include "controls/markup/textmeasurer.h"
#include "platform/shell.h"

namespace {

constexpr int kHeaderHeight = 20;
constexpr int kCheckSize = 13;
const wxColour kGridColour(0xDC, 0xDC, 0xDC);

// A COLORREF keeps red in its low byte: 0x00FF8000 gives red 0, green 128 and blue 255.
wxColour Colour(COLORREF c) {
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

}  // namespace

CContactListCtrl::CContactListCtrl(wxWindow* parent, wxWindowID id, CContactListModel& model,
                                   const wxPoint& pos, const wxSize& size)
    : m_model(model) {
    Create(parent, id, pos, size);
    SetBackgroundColour(*wxWHITE);
    SetFont(MakeWxFont(GetDialogTextFont()));
    m_header = new CSkinHeaderCtrl(this, wxID_ANY, kHeaderHeight);
    m_header->SetSize(0, 0, GetClientSize().x, kHeaderHeight);
    // Dragging a column edge changes the content width, so the scroll thumbs are recomputed along
    // with the repaint.
    m_header->onTrack = [this](int, int, bool) {
        Refresh(false);
        UpdateThumbs();
    };
    {
        // The font is set on the DC first, so the height measured is that of the list's own text.
        // A character height of 16 gives rows of 21 pixels; one of 13 would give 18 and is raised
        // to 19.
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        SetRowHeight(std::max(19, dc.GetCharHeight() + 5));
    }
    m_opener = [](const std::string& target) { return ShellOpen(target); };
    m_model.SetChangeHandler([this](int row) { OnModelChanged(row); });
    m_model.SetEnsureVisibleHandler([this](int row) { EnsureRowVisible(row); });
    Bind(wxEVT_LEFT_DOWN, &CContactListCtrl::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click instead of a button press; with
    // the same handler, two fast clicks on a check box toggle it twice.
    Bind(wxEVT_LEFT_DCLICK, &CContactListCtrl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CContactListCtrl::OnMotion, this);
    // The flag is reset together with the cursor, otherwise OnMotion would see no change when the
    // mouse comes back to a link and would not set the hand again.
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        e.Skip();
        m_handCursor = false;
        SetCursor(wxNullCursor);
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        m_header->SetSize(0, 0, GetClientSize().x, kHeaderHeight);
        // A size event can come before Init has set up the skin; the bars are placed only once it
        // is ready.
        if (IsSkinReady()) RepositionScrollBars();
    });
}

CContactListCtrl::~CContactListCtrl() {
    // The handlers capture this, and the model is only referenced here, so it can outlive the
    // window. Clearing them keeps it from calling into a destroyed control.
    m_model.SetChangeHandler({});
    m_model.SetEnsureVisibleHandler({});
}

// Columns are appended to the header, so a second call would add them all again.
void CContactListCtrl::Init() {
    for (const auto& c : m_model.GetColumns()) {
        CHeaderColumn column;
        column.text = wxString::FromUTF8(c.header);
        // Column 0 becomes 13 + 4 + 19 = 36 pixels wider than the model says: 100 turns into 136.
        column.width = c.width;
        // Column 0 also holds the check box and the row image.
        if (m_header->GetColumnCount() == 0) column.width += kCheckSize + 4 + 19;
        m_header->InsertColumn(m_header->GetColumnCount(), column);
    }
    m_plainFont = GetFont();
    m_linkFont = GetFont();
    m_linkFont.SetUnderlined(m_model.GetLinkStyle().m_underline != 0);
    m_plainFont.SetUnderlined(m_model.GetPlainStyle().m_underline != 0);
    m_bHScrollShown = FALSE;
    InitSkin();
    if (GetHScrollBar()) GetHScrollBar()->Hide();
    RepositionScrollBars();
}

// A negative row stands for the whole list, which the model reports after inserting or clearing.
// The thumbs are updated in either case.
void CContactListCtrl::OnModelChanged(int row) {
    if (row < 0)
        Refresh(false);
    else
        RefreshRow(row);
    UpdateThumbs();
}

std::vector<int> CContactListCtrl::GetColumnWidths() const {
    std::vector<int> w;
    for (int c = 0; c < m_header->GetColumnCount(); ++c) w.push_back(m_header->GetColumn(c)->width);
    return w;
}

int CContactListCtrl::GetContentWidth() {
    return m_header->GetTotalWidth();
}

int CContactListCtrl::GetRowsTop() const {
    return kHeaderHeight;
}

// The scroll offset goes in as a negative shift. Scrolled by 50 with widths 40 and 60, the columns
// end at -10 and 50, so x = 10 lies in column 1.
int CContactListCtrl::ColumnAt(int x) const {
    return ColumnFromX(x, 0, -GetXOffset(), GetColumnWidths());
}

wxRect CContactListCtrl::GetCellRect(int row, int col) const {
    const wxRect r = GetRowRect(row);
    const std::vector<int> widths = GetColumnWidths();
    if (col < 0 || col >= static_cast<int>(widths.size())) return wxRect();
    // The left edge is the sum of the widths before the column. In a row starting at x = 0, a
    // column 0 of 136 pixels yields a cell from 17 with width 119; a column out of range yields an
    // empty rectangle.
    const int left = r.x + std::accumulate(widths.begin(), widths.begin() + col, 0);
    wxRect cell(left, r.y, widths[col], r.height);
    if (col == 0) {
        cell.x += kCheckSize + 4;
        cell.width -= kCheckSize + 4;
    }
    return cell;
}

wxRect CContactListCtrl::GetCheckRect(int row) const {
    const wxRect r = GetRowRect(row);
    return wxRect(r.x + 3, r.y + (r.height - kCheckSize) / 2, kCheckSize, kCheckSize);
}

// Row and column are written before any null return, so a caller learns the cell even where it has
// no link. A link that is returned may have empty text; ClickLink is what turns those away.
CCellLink* CContactListCtrl::LinkAt(const wxPoint& p, int* rowOut, int* colOut) const {
    const int row = RowFromPoint(p);
    const int col = row < 0 ? -1 : ColumnAt(p.x);
    if (rowOut) *rowOut = row;
    if (colOut) *colOut = col;
    if (row < 0 || col < 0) return nullptr;
    // The check box and the row image are no part of column 0's link.
    if (col == 0 && p.x < GetCellRect(row, 0).x) return nullptr;
    return m_model.GetCellLink(row, col);
}

// The background comes first and the grid lines last, so no cell content can cover the lines.
void CContactListCtrl::DrawRow(wxDC& dc, int row, const wxRect& rect) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(*wxWHITE));
    dc.DrawRectangle(rect);
    // The check box.
    const wxRect box = GetCheckRect(row);
    wxRendererNative::Get().DrawCheckBox(this, dc, box,
                                         m_model.GetCheck(row) ? int(wxCONTROL_CHECKED) : 0);
    const int cols = m_header->GetColumnCount();
    for (int col = 0; col < cols; ++col) {
        wxRect cell = GetCellRect(row, col);
        const std::string text = m_model.GetItemText(row, col);
        // A progress cell is drawn whole by DrawProgress; its image and link style are not used.
        if (col == 4 && IsProgressText(text)) {
            DrawProgress(dc, cell, text);
            continue;
        }
        // GetCutTextAt repeats this arithmetic (3 pixels of margin, 19 more after an image), so
        // the two must be changed together.
        int x = cell.x + 3;
        const int image = m_model.GetItemImage(row, col);
        if (m_images && image >= 0 && image < m_images->GetImageCount()) {
            m_images->Draw(image, dc, x, cell.y + (cell.height - 16) / 2,
                           wxIMAGELIST_DRAW_TRANSPARENT);
            x += 19;
        }
        wxColour colour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
        wxFont font = m_plainFont;
        if (const CCellLink* link = m_model.GetCellLink(row, col)) {
            COLORREF c = 0;
            if (link->GetColour(&c)) colour = Colour(c);
            font = link->IsUnderlined() ? m_linkFont : m_plainFont;
        }
        dc.SetFont(font);
        dc.SetTextForeground(colour);
        // Keeps long text out of the next column. A cell 100 wide at x = 0 without an image leaves
        // 99 - 3 - 2 = 94 pixels; in a very narrow column the width stops at 0 instead of going
        // negative.
        dc.SetClippingRegion(wxRect(x, cell.y, std::max(0, cell.GetRight() - x - 2), cell.height));
        const wxString t = wxString::FromUTF8(text);
        dc.DrawText(t, x, cell.y + (cell.height - dc.GetCharHeight()) / 2);
        // Clipping regions intersect, so without this the next cell would be clipped to nothing.
        dc.DestroyClippingRegion();
    }
    // Grid lines.
    dc.SetPen(wxPen(kGridColour));
    // DrawLine leaves out its end point, hence the + 1.
    dc.DrawLine(rect.x, rect.GetBottom(), rect.GetRight() + 1, rect.GetBottom());
    int edge = rect.x;
    for (int w : GetColumnWidths()) {
        edge += w;
        dc.DrawLine(edge - 1, rect.y, edge - 1, rect.GetBottom() + 1);
    }
}

// A cell of 100 by 21 gives a frame of 96 by 18 and an inner bar of 94 by 16. For "50%" the fill
// is 47 pixels, the other 47 take the window colour, and the text is centred over both.
void CContactListCtrl::DrawProgress(wxDC& dc, const wxRect& cellRect, const std::string& text) {
    wxRect r = cellRect;
    r.Deflate(2, 1);
    r.height -= 1;  // leave the grid line
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
    r.Deflate(1, 1);
    const int fill = ProgressFillWidth(text, r.width);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(Colour(kProgressFillColor)));
    if (fill > 0) dc.DrawRectangle(r.x, r.y, fill, r.height);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    if (fill < r.width) dc.DrawRectangle(r.x + fill, r.y, r.width - fill, r.height);
    dc.SetFont(m_plainFont);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.DrawLabel(wxString::FromUTF8(text), r, wxALIGN_CENTER);
}

void CContactListCtrl::OnLeftDown(wxMouseEvent& e) {
    SetFocus();
    const wxPoint p = e.GetPosition();
    const int row = RowFromPoint(p);
    if (row < 0) return;
    // The box is tested before the link, with one pixel of tolerance on each side (15 by 15), so a
    // press on it never opens anything. The repaint follows from the model's change handler.
    if (GetCheckRect(row).Inflate(1).Contains(p)) {
        m_model.SetCheck(row, !m_model.GetCheck(row));
        return;
    }
    int col = -1;
    if (LinkAt(p, nullptr, &col)) m_model.ClickLink(row, col, m_opener, m_source);
}

wxString CContactListCtrl::GetCutTextAt(const wxPoint& p) {
    const int row = RowFromPoint(p);
    const int col = row < 0 ? -1 : ColumnAt(p.x);
    if (row < 0 || col < 0) return wxString();
    const std::string text = m_model.GetItemText(row, col);
    if (col == 4 && IsProgressText(text)) return wxString();
    // The room the row gives the text (DrawRow): after the cell's image, up
    // to 2 pixels short of its right edge.
    const wxRect cell = GetCellRect(row, col);
    int x = cell.x + 3;
    const int image = m_model.GetItemImage(row, col);
    if (m_images && image >= 0 && image < m_images->GetImageCount()) x += 19;
    const CCellLink* link = m_model.GetCellLink(row, col);
    wxClientDC dc(this);
    dc.SetFont(link && link->IsUnderlined() ? m_linkFont : m_plainFont);
    const wxString t = wxString::FromUTF8(text);
    // The same room as DrawRow's clipping: with 94 pixels, a text 94 wide fits and one of 95 is
    // cut.
    return dc.GetTextExtent(t).x > cell.GetRight() - x - 2 ? t : wxString();
}

void CContactListCtrl::OnMotion(wxMouseEvent& e) {
    e.Skip();
    const wxString tip = GetCutTextAt(e.GetPosition());
    // Motion events come in a stream, so the tooltip is touched only when its text differs from
    // the last one.
    if (tip != m_tip) {
        m_tip = tip;
        if (tip.empty())
            UnsetToolTip();
        else
            SetToolTip(tip);
    }
    bool hand = false;
    // The hand appears only where a link exists, gives a cursor and that cursor is Hand; links
    // without text carry the model's plain style.
    if (const CCellLink* link = LinkAt(e.GetPosition())) {
        CLinkCursor cursor = CLinkCursor::Arrow;
        hand = link->GetCursor(&cursor) && cursor == CLinkCursor::Hand;
    }
    if (hand != m_handCursor) {
        m_handCursor = hand;
        SetCursor(hand ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    }
}
