/*
 * Drawing contexts backed by their own bitmaps, a font rebuilt whenever its description changes,
 * an icon holder and a self-painting window base. The buffered context copies itself to its target
 * on destruction, so the target must outlive it. The bitmap context copies nothing back; its
 * picture leaves through DetachBitmap.
 */
#include "controls/art/drawhelpers.h"

#include <wx/dcclient.h>
#include <wx/image.h>

#include "controls/markup/wxtext.h"
#include "controls/pictures/gifplayer.h"
#include "controls/pictures/imageholder.h"
#include "controls/pictures/resourcebitmaps.h"

CDoubleBufferDC::CDoubleBufferDC(wxDC& dc, const wxRect& rect) : m_target(dc), m_rect(rect) {
    // At the target's scale, so that what is drawn here is as sharp as on it.
    m_bitmap.CreateWithDIPSize(wxSize(std::max(1, rect.width), std::max(1, rect.height)),
                               dc.GetContentScaleFactor());
    SelectObject(m_bitmap);
    // Callers keep the target's coordinates: for a rect at (10, 20), drawing at (10, 20) lands in
    // the bitmap's top left corner.
    SetDeviceOrigin(-rect.x, -rect.y);
    SetBackground(wxBrush(dc.GetBackground().IsOk() ? dc.GetBackground().GetColour()
                                                    : dc.GetTextBackground()));
    SetPen(*wxTRANSPARENT_PEN);
    SetBrush(GetBackground());
    DrawRectangle(rect);
    SetPen(wxNullPen);
    SetBrush(wxNullBrush);
    SetFont(dc.GetFont());
}

// Source and destination positions match because of the shifted origin. The bitmap is deselected
// here because members are destroyed before the base context.
CDoubleBufferDC::~CDoubleBufferDC() {
    m_target.Blit(m_rect.x, m_rect.y, m_rect.width, m_rect.height, this, m_rect.x, m_rect.y);
    SelectObject(wxNullBitmap);
}

CBitmapDC::CBitmapDC(int width, int height, wxDC* source, COLORREF fill)
    : m_bitmap(std::max(1, width), std::max(1, height), 24) {
    SelectObject(m_bitmap);
    if (source) {
        double sx = 1, sy = 1;
        source->GetUserScale(&sx, &sy);
        SetUserScale(sx, sy);
    }
    SetPen(*wxTRANSPARENT_PEN);
    SetBrush(wxBrush(wxColour(GetRValue(fill), GetGValue(fill), GetBValue(fill))));
    DrawRectangle(0, 0, width, height);
    SetBrush(wxNullBrush);
    SetPen(wxNullPen);
}

CBitmapDC::~CBitmapDC() {
    if (m_owned) SelectObject(wxNullBitmap);
}

// Deselects the bitmap before handing it out, as one still selected into a context should not be
// used elsewhere. Clearing m_owned makes a second call return an invalid bitmap.
wxBitmap CBitmapDC::DetachBitmap() {
    if (!m_owned) return wxBitmap();
    SelectObject(wxNullBitmap);
    m_owned = false;
    wxBitmap b = m_bitmap;
    m_bitmap = wxBitmap();
    return b;
}

CSimpleFont::CSimpleFont(const char* face) {
    m_lf.face = face ? face : "";
    Create();
}

void CSimpleFont::Create() {
    // The sign of the height is ignored: -12 and 12 both ask for 12 pixels, and 0 becomes 1. The
    // zero width leaves the width to the font.
    wxFontInfo info(wxSize(0, std::max(1, m_lf.height < 0 ? -m_lf.height : m_lf.height)));
    info.FaceName(WxFromUtf8(m_lf.face))
        .Family(wxFONTFAMILY_ROMAN)
        .Weight(m_lf.weight > 0 ? m_lf.weight : 400)
        .Italic(m_lf.italic != 0)
        .Underlined(m_lf.underline != 0)
        .Strikethrough(m_lf.strikeOut != 0);
    m_font = wxFont(info);
}

int CSimpleFont::SetHeight(int height) {
    int old = m_lf.height;
    m_lf.height = height;
    Create();
    return old;
}

int CSimpleFont::SetWeight(int weight) {
    int old = m_lf.weight;
    m_lf.weight = weight;
    Create();
    return old;
}

BYTE CSimpleFont::SetItalic(BYTE italic) {
    BYTE old = m_lf.italic;
    m_lf.italic = italic;
    Create();
    return old;
}

BOOL CSimpleFont::SetBold(BOOL bold) {
    // A weight of 600 counts as bold here, but switching bold off and on again gives 700.
    BOOL wasBold = m_lf.weight >= 500;
    SetWeight(bold ? 700 : 400);
    return wasBold;
}

wxBitmap CIconHolder::LoadIconResource(UINT id) {
    m_icon = LoadResourceIcon(id, 32);
    return m_icon;
}

wxBitmap CIconHolder::LoadIconFile(const std::string& path) {
    wxImage icon;
    // A failed load also clears the icon held before.
    m_icon = LoadOutsideIcon(path, CImageHolder::kLimits, 32, icon) ? wxBitmap(icon) : wxBitmap();
    return m_icon;
}

CCustomClassWnd::CCustomClassWnd() {
    // With this style the system does not erase the background, so OnDraw has to cover the whole
    // window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

BOOL CCustomClassWnd::Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id) {
    if (!RegisterWindowClass()) return FALSE;
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), style)) return FALSE;
    Bind(wxEVT_PAINT, &CCustomClassWnd::OnPaint, this);
    return TRUE;
}

void CCustomClassWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    OnDraw(dc);
}
