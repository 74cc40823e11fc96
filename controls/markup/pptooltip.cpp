/*
 * Sizes, places and paints a popup balloon holding marked-up text and an optional icon.
 * ShowHelpTooltip takes down the old tip, then DisplayTip measures the content, picks a rectangle
 * and tail direction on the screen, cuts the window to the balloon's outline and shows it. OnPaint
 * draws from the state this leaves behind: m_window, m_direction, the text and icon sizes, and the
 * line sizes kept in m_markup. Create has to succeed first, since it makes the window, picks the
 * font and binds the handlers. A one-shot timer or a click ends the tip through Pop.
 */
#include "controls/markup/pptooltip.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "controls/art/colorhelpers.h"
#include "controls/pictures/resourcebitmaps.h"

namespace {

// Paints on a wx device context.
class CDCMarkupPainter : public IMarkupPainter {
public:
    // Keeps only a reference, so the DC must outlive the painter.
    explicit CDCMarkupPainter(wxDC& dc) : m_dc(dc) {}
    // Sets the whole text state on each call, because a run may differ from the one before in
    // font, colour or background.
    void DrawText(int x, int y, const std::string& text, const CTextFont& font, COLORREF color,
                  bool opaque, COLORREF background) override {
        m_dc.SetFont(MakeWxFont(font));
        m_dc.SetTextForeground(ToWxColour(color));
        m_dc.SetBackgroundMode(opaque ? wxBRUSHSTYLE_SOLID : wxBRUSHSTYLE_TRANSPARENT);
        m_dc.SetTextBackground(ToWxColour(background));
        m_dc.DrawText(wxString::FromUTF8(text), x, y);
    }
    void DrawRule(int x0, int x1, int y, COLORREF color) override {
        m_dc.SetPen(wxPen(ToWxColour(color)));
        // wx leaves out a line's last point, so the rule covers x0 to x1 - 1 and whatever follows
        // can start at x1.
        m_dc.DrawLine(x0, y, x1, y);
    }
    wxSize GetPictureSize(bool icon, UINT id, int cx, int cy) override {
        // Scale 1 gives the natural size in window pixels. A nonzero cx or cy replaces its own
        // side alone: a 32 by 32 bitmap with cx 16 and cy 0 becomes 16 by 32. A failed load gives
        // 0 by 0, which makes the markup skip the picture.
        const wxBitmap b = Load(icon, id, cx, 1);
        if (!b.IsOk()) return {0, 0};
        return {cx ? cx : b.GetWidth(), cy ? cy : b.GetHeight()};
    }
    void DrawPicture(bool icon, UINT id, int x, int y, const wxSize& size, bool masked,
                     COLORREF mask) override {
        // Drawn at the display's scale: size in the window's pixels.
        const double scale = m_dc.GetContentScaleFactor();
        wxBitmap b = Load(icon, id, size.GetWidth(), scale);
        if (!b.IsOk()) return;
        wxImage img = b.ConvertToImage();
        const wxSize pixels(static_cast<int>(std::lround(size.GetWidth() * scale)),
                            static_cast<int>(std::lround(size.GetHeight() * scale)));
        // Load passes the wanted size on for icons only, so a bitmap with cx or cy set is
        // stretched here. A side of 15 at scale 1.5 is 22.5 and rounds to 23 pixels.
        if (img.GetSize() != pixels) img.Rescale(pixels.x, pixels.y, wxIMAGE_QUALITY_HIGH);
        if (masked) img.SetMaskColour(GetRValue(mask), GetGValue(mask), GetBValue(mask));
        m_dc.DrawBitmap(BitmapAtScale(img, size, scale), x, y, true);
    }

private:
    static wxBitmap Load(bool icon, UINT id, int size, double scale) {
        return icon ? LoadResourceIcon(id, size, scale) : LoadResourceBitmap(id, scale);
    }
    wxDC& m_dc;
};

}  // namespace

CPPTooltip::CPPTooltip() : m_timer(this, kTimerHide) {
    SetDefaultColors();
    SetDefaultSizes(TRUE);
}

CPPTooltip::~CPPTooltip() {
    m_timer.Stop();
}

// The palette's entries that follow the system's tooltip colours.
void CPPTooltip::SetDefaultColors() {
    // Draw starts with entry 17 for text and 18 for its background; OnPaint fills the balloon with
    // 18 and takes 24 for the shadow and 25 for the border.
    auto& palette = m_markup.m_palette;
    palette[17] = GetSysColor(wxSYS_COLOUR_INFOTEXT);
    palette[18] = palette[19] = palette[20] = GetSysColor(wxSYS_COLOUR_INFOBK);
    palette[24] = GetSysColor(wxSYS_COLOUR_BTNSHADOW);
    palette[25] = GetSysColor(wxSYS_COLOUR_INFOTEXT);
}

void CPPTooltip::SetDefaultSizes(BOOL balloon) {
    // The plain sizes zero the corners, shadow and tail and leave margins of 3 and 1 with a
    // one-pixel border. The style bits are not touched here.
    m_sizes = balloon ? CSizes{} : CSizes{0, 0, 3, 1, 0, 0, 0, 0, 0, 1, 1};
}

BOOL CPPTooltip::Create(wxWindow* parent, BOOL balloon) {
    m_parent = parent;
    if (!wxPopupWindow::Create(parent, wxBORDER_NONE | wxFRAME_SHAPED)) return FALSE;
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also keeps the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_markup.m_baseFont = GetDialogTextFont();
    {
        wxMemoryDC dc;
        dc.SetFont(MakeWxFont(m_markup.m_baseFont));
        // At least 1, because the markup divides by four times this width when it works out tab
        // stops.
        m_markup.m_baseAvgCharWidth = std::max(1, dc.GetCharWidth());
    }
    SetDefaultSizes(balloon);
    Bind(wxEVT_PAINT, &CPPTooltip::OnPaint, this);
    Bind(wxEVT_TIMER, &CPPTooltip::OnTimer, this);
    // A click on the tip itself hides it too.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { Pop(); });
    return TRUE;
}

void CPPTooltip::ShowHelpTooltip(const wxPoint& point, const std::string& text,
                                 const wxBitmap& icon) {
    m_text = text;
    m_icon = icon;
    // Kept in screen coordinates, the system PlaceTip works in; without a parent the point is
    // taken as a screen point already.
    m_point = m_parent ? m_parent->ClientToScreen(point) : point;
    // Stops the old tip's timer, which could otherwise cut the new tip short, and clears m_shown,
    // so that the test below tells whether DisplayTip really showed something.
    Pop();
    DisplayTip();
    if (m_shown && m_displayTime > 0 && !(m_behaviour & kNoCloseTimer))
        m_timer.StartOnce(m_displayTime);
}

void CPPTooltip::Pop() {
    m_timer.Stop();
    // Cleared apart from the window's own state: OnPaint draws no balloon once it is false.
    m_shown = false;
    if (IsShown()) Hide();
}

void CPPTooltip::OnTimer(wxTimerEvent&) {
    // With the mouse over the tip the one-shot timer is armed again, so the tip gets another full
    // display time and is tested again when that ends.
    if ((m_behaviour & kKeepOverTip) && IsShown() &&
        wxFindWindowAtPoint(wxGetMousePosition()) == this) {
        m_timer.StartOnce(m_displayTime);
        return;
    }
    Pop();
}

wxSize CPPTooltip::MeasureTip() {
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    CDCTextMeasurer measurer(dc);
    CDCMarkupPainter painter(dc);
    // In a measuring pass only the rectangle's origin matters; 4096 does not wrap or limit the
    // text. The pass also stores the line widths and heights that OnPaint's drawing pass reads, so
    // it must run on the same text first.
    m_textSize = m_markup.Draw(measurer, painter, wxRect(0, 0, 4096, 4096), m_text, true);
    // In the window's pixels: an icon may be drawn at the display's scale.
    m_iconSize = m_icon.IsOk() ? m_icon.GetLogicalSize() : wxSize(0, 0);
    int w = m_textSize.GetWidth(), h = m_textSize.GetHeight();
    if (m_icon.IsOk()) {
        w += m_iconSize.GetWidth() + (m_textSize.GetWidth() ? m_sizes.marginX : 0);
        h = std::max(h, m_iconSize.GetHeight());
    }
    // With balloon sizes, a shadow and no icon, a text of 100 by 24 gives 100 + 24 + 4 = 128 wide
    // and 24 + 16 + 24 + 4 = 68 high.
    w += 2 * m_sizes.marginX;
    h += m_sizes.tailHeight + 2 * m_sizes.marginY;
    if (m_styles & kStyleShadow) {
        w += m_sizes.shadowX;
        h += m_sizes.shadowY;
    }
    return {w, h};
}

wxRect CPPTooltip::PlaceTip(const wxPoint& point, const wxSize& size, const wxRect& screen,
                            const CSizes& sizes, DWORD styles, int defaultDirection,
                            int* direction) {
    // The fit tests run relative to the screen's corner, so a display that starts at a negative or
    // large coordinate works alike; the origin is added back at the end.
    const int x = point.x - screen.x, y = point.y - screen.y;
    const int sw = screen.GetWidth(), sh = screen.GetHeight();
    int dir = defaultDirection;
    int left = 0, right = 0, top = 0, bottom = 0;
    auto horizontal = [&](int d) {
        if (d == kAboveTailRight || d == kBelowTailRight) {
            right = std::min(x + sizes.tailOffset, sw);
            left = right - size.GetWidth();
        } else {
            left = x < sizes.tailOffset ? 0 : x - sizes.tailOffset;
            right = left + size.GetWidth();
        }
        return left >= 0 && right <= sw;
    };
    // On a screen 800 wide, a 200 wide tip with its tail at the left and x = 700 would span 684 to
    // 884. Flipped to the right tail it spans 516 to 716. When neither side fits, it starts at the
    // screen's left edge.
    if (!horizontal(dir)) {
        dir ^= 1;  // 0 <-> 1, 2 <-> 3
        if (!horizontal(dir)) {
            left = 0;
            right = size.GetWidth();
        }
    }
    auto vertical = [&](int d) {
        if (d == kAboveTailRight || d == kAboveTailLeft) {
            bottom = y;
            top = y - size.GetHeight();
        } else {
            top = y;
            bottom = y + size.GetHeight();
        }
        return top >= 0 && bottom <= sh;
    };
    // The vertical flip changes only bit 1 of the direction, so the left or right choice made
    // above stays.
    if (!vertical(dir)) {
        dir ^= 2;  // 0 <-> 2, 1 <-> 3
        if (!vertical(dir)) top = 0;
    }
    wxRect r(left + screen.x, top + screen.y, size.GetWidth(), size.GetHeight());
    // The size includes the shadow at the right, so a right-tailed body would end shadowX short of
    // its place; the shift lines its tail up with the point again.
    if ((styles & kStyleShadow) && (dir == kAboveTailRight || dir == kBelowTailRight))
        r.Offset(sizes.shadowX, sizes.shadowY);
    if (direction) *direction = dir;
    return r;
}

std::vector<wxPoint> CPPTooltip::TailTriangle(const wxSize& body, int direction,
                                              const wxPoint& point, const CSizes& sizes) {
    const bool below = direction == kBelowTailRight || direction == kBelowTailLeft;
    // The base lies on the body's edge that faces the point, tailHeight in from the window's top
    // or bottom.
    const int edge = below ? sizes.tailHeight : body.GetHeight() - sizes.tailHeight;
    int a, b;
    if (direction == kAboveTailLeft || direction == kBelowTailLeft) {
        // The first base corner is tailOffset from the side, which is straight above or below the
        // point unless the screen's edge moved the tip. The second lies further in: 16 and 28 at
        // the left, 108 and 96 at the right of a body 124 wide.
        a = sizes.tailOffset;
        b = sizes.tailOffset + sizes.tailWidth;
    } else {
        a = body.GetWidth() - sizes.tailOffset;
        b = body.GetWidth() - sizes.tailOffset - sizes.tailWidth;
    }
    return {point, wxPoint(a, edge), wxPoint(b, edge)};
}

void CPPTooltip::DisplayTip() {
    if (!m_icon.IsOk() && m_text.empty()) return;
    const wxSize size = MeasureTip();
    wxRect screen = m_screen;
    if (screen.IsEmpty()) {
        const int d = m_parent ? wxDisplay::GetFromWindow(m_parent) : 0;
        screen = wxDisplay(d == wxNOT_FOUND ? 0 : d).GetGeometry();
    }
    // Must come before any PaintBalloon call, which reads m_direction and m_window to place the
    // body and the tail.
    m_window = PlaceTip(m_point, size, screen, m_sizes, m_styles, m_defaultDirection, &m_direction);

    // The window's shape: the body and tail, with the shadow beside them.
    const bool shadow = (m_styles & kStyleShadow) != 0;
    // Two pixels larger than the placed rectangle: with the tail below the body, the point can lie
    // at y equal to the height, one row past the last.
    wxBitmap maskBmp(m_window.GetWidth() + 2, m_window.GetHeight() + 2);
    {
        wxMemoryDC dc(maskBmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxBLACK_PEN);
        const int sx = shadow ? m_sizes.shadowX : 0, sy = shadow ? m_sizes.shadowY : 0;
        // Pass 0 is the shadow and pass 1 the balloon; both are black, so the mask is their union.
        for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
            const wxPoint offset = pass == 0 ? wxPoint(sx, sy) : wxPoint(0, 0);
            PaintBalloon(dc, offset, wxSize(size.GetWidth() - sx, size.GetHeight() - sy));
        }
    }
    SetSize(m_window.GetX(), m_window.GetY(), m_window.GetWidth() + 2, m_window.GetHeight() + 2);
    // White counts as transparent, so the region is made of the black pixels. The window needs the
    // mask's size for the two to line up.
    SetShape(wxRegion(maskBmp, *wxWHITE));
    // Set before Show, since a paint that finds it false leaves only the background.
    m_shown = true;
    Show();
    Refresh();
}

wxRect CPPTooltip::BodyRect(const wxSize& body) const {
    wxRect r(0, 0, body.GetWidth(), body.GetHeight());
    // Takes the tail's strip off the side facing the point: a 124 by 64 body with the tail on top
    // becomes y = 16, height 48.
    if (m_styles & kStyleTail) {
        if (m_direction == kBelowTailRight || m_direction == kBelowTailLeft) {
            r.y += m_sizes.tailHeight;
            r.height -= m_sizes.tailHeight;
        } else {
            r.height -= m_sizes.tailHeight;
        }
    }
    return r;
}

void CPPTooltip::PaintBalloon(wxDC& dc, const wxPoint& offset, const wxSize& body) const {
    wxRect r = BodyRect(body);
    r.Offset(offset);
    // wx wants a radius, so the corner size of 16 becomes 8.
    if (m_styles & kStyleRounded)
        dc.DrawRoundedRectangle(r, m_sizes.cornerX / 2);
    else
        dc.DrawRectangle(r);
    if (m_styles & kStyleTail) {
        auto tri = TailTriangle(body, m_direction, m_point - m_window.GetTopLeft(), m_sizes);
        for (wxPoint& p : tri) p += offset;
        dc.DrawPolygon(3, tri.data());
    }
}

void CPPTooltip::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(ToWxColour(m_markup.m_palette[18])));
    dc.Clear();
    if (!m_shown) return;
    const bool shadow = (m_styles & kStyleShadow) != 0;
    const int sx = shadow ? m_sizes.shadowX : 0, sy = shadow ? m_sizes.shadowY : 0;
    // The body without the shadow, as in DisplayTip; a different size would draw the balloon off
    // the window's shape.
    const wxSize body(m_window.GetWidth() - sx, m_window.GetHeight() - sy);
    if (shadow) {
        // An opaque shadow: the screen below cannot be read back to darken.
        dc.SetBrush(wxBrush(ToWxColour(m_markup.m_palette[24])));
        dc.SetPen(wxPen(ToWxColour(m_markup.m_palette[24])));
        PaintBalloon(dc, wxPoint(sx, sy), body);
    }
    // The border, then the fill one border width inside it.
    dc.SetBrush(wxBrush(ToWxColour(m_markup.m_palette[25])));
    dc.SetPen(wxPen(ToWxColour(m_markup.m_palette[25])));
    PaintBalloon(dc, wxPoint(0, 0), body);
    dc.SetBrush(wxBrush(ToWxColour(m_markup.m_palette[18])));
    // The border is what stays uncovered of the larger balloon beneath, so the fill must have no
    // outline of its own.
    dc.SetPen(*wxTRANSPARENT_PEN);
    {
        wxRect inner = BodyRect(body).Deflate(m_sizes.borderX, m_sizes.borderY);
        // The inner radius is one less to follow the border's curve. It is held at 0 because wx
        // reads a negative radius as a proportion of the rectangle.
        if (m_styles & kStyleRounded)
            dc.DrawRoundedRectangle(inner, std::max(0, m_sizes.cornerX / 2 - 1));
        else
            dc.DrawRectangle(inner);
        if (m_styles & kStyleTail) {
            auto tri = TailTriangle(body, m_direction, m_point - m_window.GetTopLeft(), m_sizes);
            const bool below = m_direction >= kBelowTailRight;
            // The inner triangle: a pixel in from the two sides, reaching
            // over the body's edge so that no border shows across the base.
            const int dy = below ? 2 : -2;
            // With the tail on top at the left, base corners 16 and 28 at y = 16 become 17 and 27
            // at y = 18, past the inner body's top at 17.
            tri[0].y += below ? 2 : -2;
            tri[1].y += dy;
            tri[2].y += dy;
            tri[1].x += tri[1].x < tri[2].x ? 1 : -1;
            tri[2].x += tri[2].x < tri[1].x ? 1 : -1;
            dc.DrawPolygon(3, tri.data());
        }
    }
    wxRect work = BodyRect(body);
    work.Deflate(m_sizes.marginX, m_sizes.marginY);
    if (m_icon.IsOk()) {
        int y = work.y;
        if (m_styles & kStyleIconVCenter)
            y = work.y + (work.height - m_iconSize.GetHeight()) / 2;
        else if (m_styles & kStyleIconBottom)
            y = work.GetBottom() + 1 - m_iconSize.GetHeight();
        dc.DrawBitmap(m_icon, m_sizes.marginX, y, true);
        // Together with the margin already in work.x, this puts one margin between the icon and
        // the text, the gap MeasureTip allowed for.
        const int shift = m_sizes.marginX + m_iconSize.GetWidth();
        work.x += shift;
        work.width -= shift;
    }
    if (m_styles & kStyleTextBottom)
        work.y = work.GetBottom() + 1 - m_textSize.GetHeight();
    else if (m_styles & kStyleTextVCenter)
        work.y += (work.height - m_textSize.GetHeight()) / 2;
    work.width = std::max(work.width, m_textSize.GetWidth());
    CDCTextMeasurer measurer(dc);
    CDCMarkupPainter painter(dc);
    // The width passed is the measured one, not the room left, because centred and right-aligned
    // lines and percentage rules are worked out against it.
    m_markup.Draw(measurer, painter, wxRect(work.x, work.y, m_textSize.GetWidth(), work.height),
                  m_text, false);
}
