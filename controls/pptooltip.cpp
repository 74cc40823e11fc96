/*
 * Shows a popup with marked-up text and an optional icon, shaped as a balloon whose tail can point
 * at a given spot. ShowHelpTooltip stores the content and hides the current tip; DisplayTip then
 * measures, places, shapes and shows the window, and OnPaint draws it. DrawMarkup runs over the
 * same text twice: the measuring pass stores the width and height of each line, and the painting
 * pass reads them back to align and place things, so measuring has to come first. Create has to
 * run before a tip is shown, since it makes the window and binds its events.
 */
#include "controls/pptooltip.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/settings.h>

#include <algorithm>
#include <cctype>

#include "controls/colorhelpers.h"
#include "controls/resourcebitmaps.h"

namespace {

// Computes a * b / c rounded to nearest, halves away from zero for a positive c: 7 * 50 / 100 is
// 3.5 and gives 4. The product is taken in 64 bits so that it cannot overflow; a zero divisor
// gives -1.
int TipMulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

std::string TipLower(std::string s) {
    // The cast matters for UTF-8 text: tolower is undefined for the negative values that bytes
    // above 127 have where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One parsed tag: the name in lower case without its slash, the value written directly after the
// name, and the attributes that follow.
struct CTag {
    std::string name;
    bool closing = false;
    bool hasValue = false;
    std::string value;
    std::vector<std::pair<std::string, std::string>> attrs;

    // Returns the first attribute of that name, or null when there is none. The pointer leads into
    // attrs and lasts no longer than the tag.
    const std::string* Attr(const char* n) const {
        for (const auto& a : attrs)
            if (a.first == n) return &a.second;
        return nullptr;
    }
};

// Line breaks and tabs inside a tag are dropped from a word instead of ending it, so a name broken
// across two lines still reads as one. A space does end a word.
bool IsTagBlank(char c) {
    return c == '\n' || c == '\t' || c == '\r';
}

// Reads a tag from just after its "<"; returns the position after its ">"
// (or the end when it has none).
size_t ReadTag(const std::string& t, size_t i, CTag& tag) {
    auto skipSpaces = [&] {
        while (i < t.size() && (t[i] == ' ' || IsTagBlank(t[i]))) ++i;
    };
    // Names stop at an equals sign; values are read with stopAtEquals false and may contain one.
    auto word = [&](bool stopAtEquals) {
        std::string w;
        while (i < t.size() && t[i] != ' ' && t[i] != '>' && !(stopAtEquals && t[i] == '=')) {
            if (!IsTagBlank(t[i])) w += t[i];
            ++i;
        }
        return w;
    };
    skipSpaces();
    std::string name = word(true);
    if (!name.empty() && name[0] == '/') {
        tag.closing = true;
        name.erase(0, 1);
    }
    tag.name = TipLower(name);
    // The equals sign has to follow the name directly, while spaces after it are skipped. In
    // "<bmp=5 cx=20>" the name is bmp, the value 5, and cx becomes an attribute with the value 20.
    if (i < t.size() && t[i] == '=') {
        ++i;
        skipSpaces();
        tag.hasValue = true;
        tag.value = word(false);
    }
    // Three attributes are enough for cx, cy and mask, which the picture tags read. Further ones
    // are passed over by the search for the closing bracket below.
    for (int n = 0; n < 3; ++n) {
        skipSpaces();
        if (i >= t.size() || t[i] == '>') break;
        std::string an = TipLower(word(true));
        std::string av;
        if (i < t.size() && t[i] == '=') {
            ++i;
            skipSpaces();
            av = word(false);
        }
        tag.attrs.emplace_back(an, av);
    }
    const size_t end = t.find('>', i);
    return end == std::string::npos ? t.size() : end + 1;
}

// Paints on a wx device context.
class CDCMarkupPainter : public IMarkupPainter {
public:
    // Keeps a reference, so the device context has to outlive the painter.
    explicit CDCMarkupPainter(wxDC& dc) : m_dc(dc) {}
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
        m_dc.DrawLine(x0, y, x1, y);
    }
    // A zero cx or cy stands for the picture's own width or height. A picture that does not load
    // gives 0 by 0, which DrawMarkup takes as nothing to draw.
    wxSize GetPictureSize(bool icon, UINT id, int cx, int cy) override {
        const wxBitmap b = Load(icon, id, cx);
        if (!b.IsOk()) return {0, 0};
        return {cx ? cx : b.GetWidth(), cy ? cy : b.GetHeight()};
    }
    void DrawPicture(bool icon, UINT id, int x, int y, const wxSize& size, bool masked,
                     COLORREF mask) override {
        wxBitmap b = Load(icon, id, size.GetWidth());
        if (!b.IsOk()) return;
        wxImage img = b.ConvertToImage();
        if (img.GetWidth() != size.GetWidth() || img.GetHeight() != size.GetHeight())
            img.Rescale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_HIGH);
        // The key colour becomes transparent; the last argument of DrawBitmap makes the drawing
        // honour it.
        if (masked) img.SetMaskColour(GetRValue(mask), GetGValue(mask), GetBValue(mask));
        m_dc.DrawBitmap(wxBitmap(img), x, y, true);
    }

private:
    // The size matters to icons only; bitmaps load as they are and are rescaled in DrawPicture.
    static wxBitmap Load(bool icon, UINT id, int size) {
        return icon ? LoadResourceIcon(id, size) : LoadResourceBitmap(id);
    }
    wxDC& m_dc;
};

}  // namespace

// Reads a number with C prefixes and stops at the first character that is no digit of its base:
// "0x1F" gives 31, "017" gives 15, and "08" gives 0 because 8 is not octal. Empty text gives 0.
// percent, which may be null, tells whether the reading stopped at a percent sign, as in "50%".
unsigned long ParseMarkupNumber(const std::string& text, bool* percent) {
    size_t i = 0;
    int base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (!text.empty() && text[0] == '0') {
        base = 8;
    }
    unsigned long v = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0 || d >= base) break;
        v = v * base + d;
    }
    if (percent) *percent = i < text.size() && text[i] == '%';
    return v;
}

CPPTooltip::CPPTooltip() : m_timer(this, kTimerHide) {
    SetDefaultColors();
    SetDefaultSizes(TRUE);
    m_baseFont = GetDialogTextFont();
}

CPPTooltip::~CPPTooltip() {
    m_timer.Stop();
}

// Entries 17 and 18 are the default text and background colours, 24 the shadow and 25 the border.
// Markup can pick any entry by index through cti and cbi. The system colours are copied now, so a
// later change of theme shows only after another call.
void CPPTooltip::SetDefaultColors() {
    static const COLORREF kFirst[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                        0x008080, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF,
                                        0xFF00FF, 0x00FFFF, 0xC0C0C0, 0xFFFFFF};
    std::copy(std::begin(kFirst), std::end(kFirst), m_palette.begin());
    // Nothing sets entry 16; it reads as black.
    m_palette[16] = 0x000000;
    m_palette[17] = GetSysColor(wxSYS_COLOUR_INFOTEXT);
    m_palette[18] = m_palette[19] = m_palette[20] = GetSysColor(wxSYS_COLOUR_INFOBK);
    m_palette[21] = 0xEE0000;
    m_palette[22] = 0x8B1A55;
    m_palette[23] = 0x0000FF;
    m_palette[24] = GetSysColor(wxSYS_COLOUR_BTNSHADOW);
    m_palette[25] = GetSysColor(wxSYS_COLOUR_INFOTEXT);
}

// Replaces the whole set of sizes. Create calls this, so sizes set before Create are lost.
void CPPTooltip::SetDefaultSizes(BOOL balloon) {
    m_sizes = balloon ? CSizes{} : CSizes{0, 0, 3, 1, 0, 0, 0, 0, 0, 1, 1};
}

BOOL CPPTooltip::Create(wxWindow* parent, BOOL balloon) {
    m_parent = parent;
    // The shaped flag is needed for the SetShape call in DisplayTip.
    if (!wxPopupWindow::Create(parent, wxBORDER_NONE | wxFRAME_SHAPED)) return FALSE;
    // The buffered paint context in OnPaint requires this background style, set before the window
    // is first painted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_baseFont = GetDialogTextFont();
    {
        wxMemoryDC dc;
        dc.SetFont(MakeWxFont(m_baseFont));
        // At least 1, because DrawMarkup divides by the tab step made from this width.
        m_baseAvgCharWidth = std::max(1, dc.GetCharWidth());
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
    // With a parent the point is in the parent's client coordinates, without one it is already on
    // the screen. From here on m_point is a screen position.
    m_point = m_parent ? m_parent->ClientToScreen(point) : point;
    // Clears m_shown as well, so when DisplayTip finds nothing to show, the test below starts no
    // timer.
    Pop();
    DisplayTip();
    if (m_shown && m_displayTime > 0 && !(m_behaviour & kNoCloseTimer))
        m_timer.StartOnce(m_displayTime);
}

// Stops the timer before hiding, so that an old timeout cannot close the next tip early.
void CPPTooltip::Pop() {
    m_timer.Stop();
    m_shown = false;
    if (IsShown()) Hide();
}

// With kKeepOverTip, a pointer resting on the tip buys another full display time. The tip goes at
// the first timeout that finds the pointer elsewhere.
void CPPTooltip::OnTimer(wxTimerEvent&) {
    if ((m_behaviour & kKeepOverTip) && IsShown() &&
        wxFindWindowAtPoint(wxGetMousePosition()) == this) {
        m_timer.StartOnce(m_displayTime);
        return;
    }
    Pop();
}

wxSize CPPTooltip::MeasureTip() {
    // A memory context needs a bitmap selected before it can measure; one pixel is enough as
    // nothing is drawn.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    CDCTextMeasurer measurer(dc);
    CDCMarkupPainter painter(dc);
    // The large rectangle sets no limit, as text is not wrapped and this pass uses only its
    // origin. The call also fills the line widths and heights that OnPaint relies on.
    m_textSize = DrawMarkup(measurer, painter, wxRect(0, 0, 4096, 4096), m_text, true);
    m_iconSize = m_icon.IsOk() ? m_icon.GetSize() : wxSize(0, 0);
    int w = m_textSize.GetWidth(), h = m_textSize.GetHeight();
    if (m_icon.IsOk()) {
        // The gap between icon and text is one marginX, left out when there is no text. With a
        // margin of 8, a 16 pixel icon and 100 pixels of text, the width comes to 100 + 16 + 8 + 2
        // * 8 = 140 before any shadow.
        w += m_iconSize.GetWidth() + (m_textSize.GetWidth() ? m_sizes.marginX : 0);
        h = std::max(h, m_iconSize.GetHeight());
    }
    w += 2 * m_sizes.marginX;
    h += m_sizes.tailHeight + 2 * m_sizes.marginY;
    if (m_styles & kStyleShadow) {
        w += m_sizes.shadowX;
        h += m_sizes.shadowY;
    }
    return {w, h};
}

// Finds the window rectangle for a tip pointing at point, starting from the default direction and
// flipping each axis on its own when the tip would leave the screen. Works relative to the
// screen's corner, so displays that do not start at 0, 0 work too. direction may be null;
// otherwise it receives the direction used.
wxRect CPPTooltip::PlaceTip(const wxPoint& point, const wxSize& size, const wxRect& screen,
                            const CSizes& sizes, DWORD styles, int defaultDirection,
                            int* direction) {
    const int x = point.x - screen.x, y = point.y - screen.y;
    const int sw = screen.GetWidth(), sh = screen.GetHeight();
    int dir = defaultDirection;
    int left = 0, right = 0, top = 0, bottom = 0;
    // Sets left and right for a direction and tells whether they fit. On a screen 1000 wide, with
    // x 100, width 300 and tailOffset 20, a right tail gives -180 to 120, which fails; flipped,
    // the tip spans 80 to 380.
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
    if (!horizontal(dir)) {
        dir ^= 1;  // 0 <-> 1, 2 <-> 3
        if (!horizontal(dir)) {
            // Too wide for either side: it starts at the screen's left edge.
            left = 0;
            right = size.GetWidth();
        }
    }
    // The same for top and bottom: at y 50 a tip 80 high would start at -30 above the point, so it
    // goes below, from 50 to 130.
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
    if (!vertical(dir)) {
        dir ^= 2;  // 0 <-> 2, 1 <-> 3
        if (!vertical(dir)) top = 0;
    }
    wxRect r(left + screen.x, top + screen.y, size.GetWidth(), size.GetHeight());
    // The size includes the shadow, so the body ends shadowX short of the right edge. The shift
    // brings that body edge back to where the tail offset was measured from.
    if ((styles & kStyleShadow) && (dir == kAboveTailRight || dir == kBelowTailRight))
        r.Offset(sizes.shadowX, sizes.shadowY);
    if (direction) *direction = dir;
    return r;
}

// Returns the tip of the tail first, then the two base corners on the body's edge; OnPaint depends
// on this order. point is relative to the window. For a body 200 by 60 above the point, with
// tailHeight 15, tailOffset 20 and tailWidth 10, a right tail has its base at y 45 from x 180 to
// 170.
std::vector<wxPoint> CPPTooltip::TailTriangle(const wxSize& body, int direction,
                                              const wxPoint& point, const CSizes& sizes) {
    const bool below = direction == kBelowTailRight || direction == kBelowTailLeft;
    const int edge = below ? sizes.tailHeight : body.GetHeight() - sizes.tailHeight;
    int a, b;
    if (direction == kAboveTailLeft || direction == kBelowTailLeft) {
        a = sizes.tailOffset;
        b = sizes.tailOffset + sizes.tailWidth;
    } else {
        a = body.GetWidth() - sizes.tailOffset;
        b = body.GetWidth() - sizes.tailOffset - sizes.tailWidth;
    }
    return {point, wxPoint(a, edge), wxPoint(b, edge)};
}

void CPPTooltip::DisplayTip() {
    // Leaves m_shown false, as Pop set it.
    if (!m_icon.IsOk() && m_text.empty()) return;
    const wxSize size = MeasureTip();
    wxRect screen = m_screen;
    // An empty m_screen means the display the parent is on, or the first display when that cannot
    // be told.
    if (screen.IsEmpty()) {
        const int d = m_parent ? wxDisplay::GetFromWindow(m_parent) : 0;
        screen = wxDisplay(d == wxNOT_FOUND ? 0 : d).GetGeometry();
    }
    // Sets m_window and m_direction, which BodyRect and PaintBalloon read, so it has to come
    // before the mask is drawn.
    m_window = PlaceTip(m_point, size, screen, m_sizes, m_styles, m_defaultDirection, &m_direction);

    // The window's shape: the body and tail, with the shadow beside them.
    const bool shadow = (m_styles & kStyleShadow) != 0;
    wxBitmap maskBmp(m_window.GetWidth() + 2, m_window.GetHeight() + 2);
    {
        wxMemoryDC dc(maskBmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxBLACK_PEN);
        const int sx = shadow ? m_sizes.shadowX : 0, sy = shadow ? m_sizes.shadowY : 0;
        // Pass 0 draws the shadow's outline and pass 1 the body's; without a shadow only pass 1
        // runs.
        for (int pass = shadow ? 0 : 1; pass < 2; ++pass) {
            const wxPoint offset = pass == 0 ? wxPoint(sx, sy) : wxPoint(0, 0);
            PaintBalloon(dc, offset, wxSize(size.GetWidth() - sx, size.GetHeight() - sy));
        }
    }
    SetSize(m_window.GetX(), m_window.GetY(), m_window.GetWidth() + 2, m_window.GetHeight() + 2);
    // White pixels fall outside the region, so the window keeps just the black outline. The mask
    // has the same size as the window set above.
    SetShape(wxRegion(maskBmp, *wxWHITE));
    // Set before Show, because OnPaint draws only the background while this is false.
    m_shown = true;
    Show();
    Refresh();
}

// The body without the strip the tail occupies: at the top when the tip hangs below its point, at
// the bottom otherwise. The size passed in excludes the shadow.
wxRect CPPTooltip::BodyRect(const wxSize& body) const {
    wxRect r(0, 0, body.GetWidth(), body.GetHeight());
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

// Draws with whatever pen and brush the caller has selected. The window mask, the shadow and the
// border all use it, which keeps the painted outline in line with the window's shape.
void CPPTooltip::PaintBalloon(wxDC& dc, const wxPoint& offset, const wxSize& body) const {
    wxRect r = BodyRect(body);
    r.Offset(offset);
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
    dc.SetBackground(wxBrush(ToWxColour(m_palette[18])));
    dc.Clear();
    if (!m_shown) return;
    const bool shadow = (m_styles & kStyleShadow) != 0;
    const int sx = shadow ? m_sizes.shadowX : 0, sy = shadow ? m_sizes.shadowY : 0;
    const wxSize body(m_window.GetWidth() - sx, m_window.GetHeight() - sy);
    if (shadow) {
        // An opaque shadow: the screen below cannot be read back to darken.
        dc.SetBrush(wxBrush(ToWxColour(m_palette[24])));
        dc.SetPen(wxPen(ToWxColour(m_palette[24])));
        PaintBalloon(dc, wxPoint(sx, sy), body);
    }
    // The border, then the fill one border width inside it.
    dc.SetBrush(wxBrush(ToWxColour(m_palette[25])));
    dc.SetPen(wxPen(ToWxColour(m_palette[25])));
    PaintBalloon(dc, wxPoint(0, 0), body);
    dc.SetBrush(wxBrush(ToWxColour(m_palette[18])));
    dc.SetPen(*wxTRANSPARENT_PEN);
    {
        wxRect inner = BodyRect(body).Deflate(m_sizes.borderX, m_sizes.borderY);
        if (m_styles & kStyleRounded)
            dc.DrawRoundedRectangle(inner, std::max(0, m_sizes.cornerX / 2 - 1));
        else
            dc.DrawRectangle(inner);
        if (m_styles & kStyleTail) {
            auto tri = TailTriangle(body, m_direction, m_point - m_window.GetTopLeft(), m_sizes);
            // Relies on the order of the direction values: the two below directions come last.
            const bool below = m_direction >= kBelowTailRight;
            // The inner triangle: a pixel in from the two sides, reaching
            // over the body's edge so that no border shows across the base.
            const int dy = below ? 2 : -2;
            tri[0].y += below ? 2 : -2;
            tri[1].y += dy;
            tri[2].y += dy;
            // Pulls the base corners towards each other whichever side the tail is on: 20 and 30
            // become 21 and 29, 180 and 170 become 179 and 171.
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
        // Together with the margin already in work.x this leaves one marginX between icon and
        // text, as MeasureTip reckoned.
        const int shift = m_sizes.marginX + m_iconSize.GetWidth();
        work.x += shift;
        work.width -= shift;
    }
    // Bottom alignment wins when both text styles are set. GetBottom is the last row inside the
    // rectangle, hence the 1 added.
    if (m_styles & kStyleTextBottom)
        work.y = work.GetBottom() + 1 - m_textSize.GetHeight();
    else if (m_styles & kStyleTextVCenter)
        work.y += (work.height - m_textSize.GetHeight()) / 2;
    work.width = std::max(work.width, m_textSize.GetWidth());
    CDCTextMeasurer measurer(dc);
    CDCMarkupPainter painter(dc);
    // The width passed is the measured one, so that centring and percentage rules refer to the
    // widest line.
    DrawMarkup(measurer, painter, wxRect(work.x, work.y, m_textSize.GetWidth(), work.height),
               m_text, false);
}

// Walks the text once, either measuring or painting. Both passes must break lines at the same
// places, since the stored widths and heights are looked up by line number. Measuring returns the
// total size; painting returns 0 by 0.
wxSize CPPTooltip::DrawMarkup(ITextMeasurer& measurer, IMarkupPainter& painter, const wxRect& rect,
                              const std::string& text, bool measure) {
    if (text.empty()) {
        // Drops the lines of an earlier text, so that none are left for a later painting pass.
        if (measure) m_lineWidths.clear(), m_lineHeights.clear();
        return {0, 0};
    }
    CTextFont font = m_baseFont;
    measurer.SetFont(m_baseFont);
    const int baseHeight = measurer.GetLineHeight();
    const int tabStep = 4 * m_baseAvgCharWidth;
    enum { kLeft, kCentre, kRight } align = kLeft;
    COLORREF color = m_palette[17], background = m_palette[18];
    bool opaque = false;
    int x = rect.x, lineTop = rect.y, line = 0, widest = 0, percent = 0;
    bool lineStarted = false;
    std::vector<int> percents;
    if (measure) {
        m_lineWidths.clear();
        m_lineHeights.clear();
    }
    auto storedHeight = [&]() {
        return line < static_cast<int>(m_lineHeights.size()) ? m_lineHeights[line] : baseHeight;
    };
    int lineHeight = measure ? baseHeight : storedHeight();
    // Applies the alignment when the first text or picture of a line is painted, using the stored
    // width. An alignment tag later in the line therefore takes effect on the next line.
    auto startLine = [&] {
        if (measure || lineStarted) return;
        lineStarted = true;
        const int w = line < static_cast<int>(m_lineWidths.size()) ? m_lineWidths[line] : 0;
        if (align == kCentre) x = rect.x + (rect.width - w) / 2;
        if (align == kRight) x = rect.GetRight() + 1 - w;
    };
    // Ends the line once, however large times is: a br with the value 3 moves down three line
    // heights but stores one entry, which keeps line in step with the vectors.
    auto endLine = [&](int times) {
        if (measure) {
            m_lineWidths.push_back(x - rect.x);
            widest = std::max(widest, x - rect.x);
            m_lineHeights.push_back(lineHeight);
            percents.push_back(percent);
        }
        lineTop += lineHeight * times;
        ++line;
        percent = 0;
        x = rect.x;
        lineStarted = false;
        // When painting, the final height is needed before anything on the line is drawn, since
        // text and pictures sit at its bottom.
        lineHeight = measure ? baseHeight : storedHeight();
    };
    // Moves to the next tab stop, which counts as one step, then on by whole steps. With stops
    // every 28 pixels, two steps from offset 30 lead to 56 and then 84; from exactly 28, one step
    // leads to 56.
    auto tab = [&](int steps) {
        if ((x - rect.x) % tabStep != 0) {
            x = rect.x + ((x - rect.x) / tabStep + 1) * tabStep;
            --steps;
        }
        x += std::max(0, steps) * tabStep;
    };
    std::string run;
    // Text is collected in run and put out in one piece. This has to happen before the position,
    // font or colour changes, or the run would take on the new state.
    auto flush = [&] {
        if (run.empty()) return;
        measurer.SetFont(font);
        const int w = measurer.GetTextWidth(run);
        if (measure) {
            lineHeight = std::max(lineHeight, measurer.GetLineHeight());
        } else {
            startLine();
            // Puts text at the bottom of a taller line: beside a picture 32 high, with a base
            // height of 16, it starts 16 below the line's top.
            painter.DrawText(x, lineTop + lineHeight - baseHeight, run, font, color, opaque,
                             background);
        }
        x += w;
        run.clear();
    };
    auto picture = [&](bool icon, const CTag& tag) {
        const UINT id = static_cast<UINT>(ParseMarkupNumber(tag.value));
        const std::string* cx = tag.Attr("cx");
        const std::string* cy = tag.Attr("cy");
        const std::string* mask = tag.Attr("mask");
        const wxSize size =
            painter.GetPictureSize(icon, id, cx ? static_cast<int>(ParseMarkupNumber(*cx)) : 0,
                                   cy ? static_cast<int>(ParseMarkupNumber(*cy)) : 0);
        // A picture that is missing takes no room in either pass.
        if (size.GetWidth() <= 0 || size.GetHeight() <= 0) return;
        if (measure) {
            lineHeight = std::max(lineHeight, size.GetHeight());
        } else {
            startLine();
            // The key colour used when the mask attribute has no value; without the attribute the
            // picture is drawn unmasked.
            COLORREF key = 0xFF00FF;
            if (mask && !mask->empty()) key = static_cast<COLORREF>(ParseMarkupNumber(*mask));
            painter.DrawPicture(icon, id, x, lineTop + lineHeight - size.GetHeight(), size,
                                mask != nullptr, key);
        }
        x += size.GetWidth();
    };
    auto count = [](const CTag& tag) {
        const unsigned long n = tag.hasValue ? ParseMarkupNumber(tag.value) : 1;
        // Clamped before the cast, so a huge number cannot turn negative; a count of 0 acts as 1.
        return static_cast<int>(std::clamp<unsigned long>(n, 1, 1000));
    };
    // A closing tag or one without a value gives the default colour; an index past the palette
    // keeps the current one.
    auto paletteEntry = [&](const CTag& tag, COLORREF def, COLORREF current) {
        if (tag.closing || !tag.hasValue) return def;
        const unsigned long n = ParseMarkupNumber(tag.value);
        return n < m_palette.size() ? m_palette[n] : current;
    };

    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Skipped, so that a carriage return with a line feed ends one line, not two.
        if (c == '\r') {
            ++i;
        } else if (c == '\n') {
            flush();
            endLine(1);
            ++i;
        } else if (c == '\t') {
            flush();
            tab(1);
            ++i;
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '<') {
            // A doubled bracket stands for one literal bracket and stays within the run. A single
            // one at the very end of the text is plain text as well.
            run += '<';
            i += 2;
        } else if (c == '<' && i + 1 < text.size()) {
            // Text before the tag still belongs to the old style and position.
            flush();
            CTag tag;
            i = ReadTag(text, i + 1, tag);
            const std::string& n = tag.name;
            if (n == "b") {
                // Reckoned from the base font, so repeated b tags do not add up: 400 becomes 800,
                // and 500 stops at 900.
                font.weight =
                    tag.closing ? m_baseFont.weight : std::min(900, 2 * m_baseFont.weight);
            } else if (n == "i") {
                font.italic = !tag.closing;
            } else if (n == "u") {
                font.underline = !tag.closing;
            } else if (n == "s") {
                font.strikeOut = !tag.closing;
            } else if (n == "br" && !tag.closing) {
                endLine(count(tag));
            } else if (n == "t" && !tag.closing) {
                tab(count(tag));
            } else if (n == "ct") {
                color = tag.closing || !tag.hasValue
                            ? m_palette[17]
                            : static_cast<COLORREF>(ParseMarkupNumber(tag.value));
            } else if (n == "cti") {
                color = paletteEntry(tag, m_palette[17], color);
            } else if (n == "cb" || n == "cbi") {
                if (tag.closing) {
                    // The background colour is kept but no longer painted behind text.
                    opaque = false;
                } else {
                    opaque = true;
                    background =
                        n == "cb"
                            ? (tag.hasValue ? static_cast<COLORREF>(ParseMarkupNumber(tag.value))
                                            : m_palette[18])
                            : paletteEntry(tag, m_palette[18], background);
                }
            } else if (n == "al" || n == "al_l") {
                // Alignment outlasts the line and holds until another alignment tag.
                align = kLeft;
            } else if (n == "al_c") {
                align = kCentre;
            } else if (n == "al_r") {
                align = kRight;
            } else if (n == "hr" && !tag.closing) {
                bool isPercent = false;
                const int v = tag.hasValue ? static_cast<int>(std::min<unsigned long>(
                                                 ParseMarkupNumber(tag.value, &isPercent), 100000))
                                           : 100;
                if (isPercent) {
                    if (measure) {
                        // The widest line is not known yet, so the shares are only added up here
                        // and turned into pixels after the last line.
                        percent += v;
                    } else {
                        // rect.width is the widest line from the measuring pass: at 200, a rule of
                        // 50% is 100 long.
                        const int len = TipMulDiv(rect.width, v, 100);
                        painter.DrawRule(x, x + len, lineTop + lineHeight / 2, color);
                        x += len;
                    }
                } else {
                    if (!measure) painter.DrawRule(x, x + v, lineTop + lineHeight / 2, color);
                    x += v;
                }
            } else if ((n == "icon" || n == "bmp") && !tag.closing && tag.hasValue) {
                picture(n == "icon", tag);
            }
            // img and ilst name image lists that are never filled; unknown
            // tags are dropped.
        } else {
            run += c;
            ++i;
        }
    }
    // The last line has no line feed of its own. Text that does end in one therefore gets an extra
    // empty line.
    flush();
    endLine(1);
    if (!measure) return {0, 0};
    // Adds the percentage rules to the stored widths: with a widest line of 200, a line with 30
    // pixels of text and a 50% rule is stored as 130, so centring starts it at 35.
    for (size_t l = 0; l < m_lineWidths.size(); ++l)
        m_lineWidths[l] += TipMulDiv(percents[l], widest, 100);
    return {widest, lineTop - rect.y};
}
