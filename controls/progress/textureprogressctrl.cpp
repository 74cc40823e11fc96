/*
 * Draws a progress bar whose done part is covered with copies of a tile, or a plain bar while no
 * tile is set. The position goes through Percent to a whole per cent, DonePart turns that into a
 * rectangle, and Render fills it with as many tiles as TileCount says. OnPaint takes the rectangle
 * back from Render and centres the text in it before the finished bitmap reaches the window. Since
 * bar and text share the whole per cent, the bar moves in steps of a hundredth: 5 in a range of 0
 * to 1000 still shows none.
 */
#include "controls/progress/textureprogressctrl.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cstdlib>

#include "controls/art/colorhelpers.h"
#include "controls/art/drawhelpers.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/progress/gradientprogressctrl.h"

CTextureProgressCtrl::CTextureProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                           const wxSize& size, long style) {
    Create(parent, id, pos, size, style);
}

bool CTextureProgressCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                  const wxSize& size, long style) {
    // Read before the border bits are taken out of the style below: Render draws the frame itself,
    // inside the client area.
    m_bBorder = (style & wxBORDER_MASK) == wxBORDER_SIMPLE;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, (style & ~wxBORDER_MASK) | wxBORDER_NONE))
        return false;
    Bind(wxEVT_PAINT, &CTextureProgressCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, OnEraseBkgndNoErase);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        Refresh(false);
    });
    return true;
}

int CTextureProgressCtrl::SetBitmap(UINT id, BOOL redraw) {
    return SetBitmapHandle(LoadResourceImage(id), redraw);
}

int CTextureProgressCtrl::SetBitmapHandle(const wxImage& texture, BOOL redraw) {
    // Dropped first, so a tile that cannot be used leaves a plain bar and not the previous
    // picture.
    m_texture = wxImage();
    int result = 0;
    if (texture.IsOk() && texture.GetWidth() > 0 && texture.GetHeight() > 0) {
        // The control gets pixels of its own, and dropping the alpha channel leaves the caller's
        // image as it was. ClearAlpha requires an image that has one, hence the test.
        m_texture = texture.Copy();
        if (m_texture.HasAlpha()) m_texture.ClearAlpha();
    } else {
        result = 1;
    }
    if (redraw && GetHandle()) Refresh();
    return result;
}

void CTextureProgressCtrl::SetRange(int lower, int upper) {
    m_nLower = lower;
    m_nUpper = upper;
    const long long span = std::llabs(static_cast<long long>(upper) - lower);
    // Kept between 1 and the largest int: an empty range must not lead to a division by zero, and
    // ends far apart can differ by more than an int holds.
    m_nSpan = span == 0 ? 1 : static_cast<int>(std::min<long long>(span, 0x7FFFFFFF));
    SetPos(m_nPos);
    Refresh(false);
}

int CTextureProgressCtrl::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

int CTextureProgressCtrl::SetPos(int pos) {
    const int old = m_nPos;
    // A reversed range keeps the position between its two ends as well.
    m_nPos = std::clamp(pos, std::min(m_nLower, m_nUpper), std::max(m_nLower, m_nUpper));
    if (m_nPos != old && GetHandle()) Refresh(false);
    return old;
}

int CTextureProgressCtrl::Percent(int lower, int span, int pos) {
    if (span <= 0) span = 1;
    // The distance is taken without its sign, so a reversed range works too: from 100 down to 0,
    // position 25 is 75 per cent. Fractions are cut off, so 2 of 3 gives 66.
    const double done = std::abs(static_cast<double>(pos) - lower);
    return std::clamp(static_cast<int>(done * (100.0 / span)), 0, 100);
}

CPixelRect CTextureProgressCtrl::DonePart(const CPixelRect& inner, int percent, bool vertical) {
    constexpr float kHundredth = 0.01f;
    CPixelRect done = inner;
    if (vertical) {
        done.top = inner.bottom - static_cast<int>(inner.Height() * double(kHundredth) * percent);
        if (done.top < inner.top) done.top = inner.top + 1;
    } else {
        // The float hundredth is slightly below 0.01 and the product is cut to whole pixels, so
        // exact results come out one lower: 50 per cent of 198 gives 98, not 99.
        done.right = inner.left + static_cast<int>(inner.Width() * double(kHundredth) * percent);
        if (done.right > inner.right) done.right = inner.right - 1;
    }
    return done;
}

wxSize CTextureProgressCtrl::TileCount(const CPixelRect& done, const wxSize& tile) {
    if (done.IsEmpty() || tile.x <= 0 || tile.y <= 0) return wxSize(0, 0);
    // Rounded up so that a partial tile covers the remainder: 98 pixels with a tile of 32 take 4.
    return wxSize((done.Width() + tile.x - 1) / tile.x, (done.Height() + tile.y - 1) / tile.y);
}

wxImage CTextureProgressCtrl::Render(const wxSize& client, CPixelRect* donePart) const {
    const bool vertical = HasFlag(PBS_VERTICAL);
    CPixelRect r{0, 0, client.x, client.y};
    const int percent = Percent(m_nLower, m_nSpan, m_nPos);
    if (!m_texture.IsOk()) {
        // A plain bar: the face, a shadow frame and the done part in the
        // selection colour.
        CPixelCanvas canvas(client.x, client.y, GetSysColor(wxSYS_COLOUR_BTNFACE));
        canvas.Rectangle(r, GetSysColor(wxSYS_COLOUR_BTNSHADOW), GetSysColor(wxSYS_COLOUR_BTNFACE));
        const CPixelRect done = DonePart(r.Deflated(1, 1), percent, vertical);
        canvas.FillRect(done, GetSysColor(wxSYS_COLOUR_HIGHLIGHT));
        // An empty rectangle tells the caller that there is no place for the text.
        if (donePart) *donePart = CPixelRect{};
        return canvas.GetImage();
    }
    CPixelCanvas canvas(client.x, client.y, kFillColor);
    if (m_bBorder) {
        canvas.Rectangle(r, 0, kFillColor);
        r = r.Deflated(1, 1);
    }
    // One pixel of fill colour always stays around the tiles, inside the frame if there is one. A
    // client of 200 by 16 leaves 198 by 14 without a frame and 196 by 12 with it.
    r = r.Deflated(1, 1);
    const CPixelRect done = DonePart(r, percent, vertical);
    if (donePart) *donePart = done;
    const wxSize tiles = TileCount(done, m_texture.GetSize());
    if (tiles.x > 0) {
        // Tiled off screen over the done part only, then copied in.
        CPixelCanvas part(done.Width(), done.Height());
        for (int ty = 0; ty < tiles.y; ++ty)
            for (int tx = 0; tx < tiles.x; ++tx)
                part.Draw(m_texture, tx * m_texture.GetWidth(), ty * m_texture.GetHeight());
        canvas.Draw(part.GetImage(), done.left, done.top);
    }
    return canvas.GetImage();
}

void CTextureProgressCtrl::DrawPercentText(wxDC& dc, int percent, const CPixelRect& client,
                                           const CPixelRect& done, bool vertical) {
    if (done.IsEmpty()) return;
    // A copy of the parent's font; making it bold does not change the parent's own.
    wxFont font = GetParent() ? GetParent()->GetFont() : GetFont();
    if (!font.IsOk()) font = GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(font);
    dc.SetTextForeground(ToWxColour(kTextColor));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxString text = wxString::Format("%d%%", percent);
    const wxSize t = dc.GetTextExtent(text);
    wxDCClipper clip(dc, wxRect(done.left, done.top, done.Width(), done.Height()));
    const int cx = done.left + done.Width() / 2, cy = done.top + done.Height() / 2;
    if (vertical)  // reads from the bottom up
        dc.DrawRotatedText(text, cx - t.y / 2, cy + t.x / 2, 90);
    else
        dc.DrawText(text, cx - t.x / 2, cy - t.y / 2);
}

void CTextureProgressCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    CPixelRect done;
    wxBitmap bar(Render(size, &done));
    if (m_texture.IsOk()) {
        wxMemoryDC mem(bar);
        DrawPercentText(mem, Percent(m_nLower, m_nSpan, m_nPos), CPixelRect{0, 0, size.x, size.y},
                        done, HasFlag(PBS_VERTICAL));
        // The bitmap has to be released from the memory context before it is drawn to the window.
        mem.SelectObject(wxNullBitmap);
    }
    dc.DrawBitmap(bar, 0, 0);
}
