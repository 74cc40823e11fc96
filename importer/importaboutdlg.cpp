/*
 * Runs the about box: the constructor stretches the picture to the client area, hooks up mouse and
 * keys and starts the timer. The first tick or paint, whichever comes first, lays out the credit
 * lines and draws them into one tall transparent bitmap, which is then kept. After that a tick
 * just moves the shared scroll offset and asks for a repaint, and a repaint copies the background
 * and the rows of the strip that start at the offset. Closing by key, click, Destroy or
 * destruction stops the timer first.
 */
#include "importer/importaboutdlg.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>

#include <cstring>
#include <memory>

#include "controls/art/colorhelpers.h"
#include "controls/placement/dialoglayout.h"
#include "importer/importart.h"

namespace {

// The zero width lets the toolkit pick the glyph width that suits the height in pixels.
wxFont MakeCreditFont(const CCreditFont& f) {
    wxFontInfo info(wxSize(0, f.height));
    // "Times Roman" is no face name fontconfig knows; a serif face stands in.
    if (f.face == "Times Roman")
        info.Family(wxFONTFAMILY_ROMAN);
    else
        info.FaceName(f.face).Family(wxFONTFAMILY_SWISS);
    info.Weight(f.weight).Italic(f.italic);
    return wxFont(info);
}

}  // namespace

// A scroll passed in is kept by pointer and must outlive the box. With null the box uses
// m_ownScroll, so the credits begin anew at the next opening.
CImportAboutDlg::CImportAboutDlg(wxWindow* parent, CCreditsScroll* scroll)
    : wxDialog(parent, IDD_IMPORT_ABOUT, wxString::FromUTF8("关于 Kestrin")),
      m_scroll(scroll ? scroll : &m_ownScroll),
      m_timer(this, kTimerId) {
    // The paint handler covers the whole area itself; wxAutoBufferedPaintDC requires this style,
    // and without it the ground would be erased before each frame.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(DialogUnitsToWindowPixels(this, 0, 0, 235, 107).GetSize());
    m_picture = CreateAboutBackground();
    const wxSize size = GetClientSize();
    m_background =
        wxBitmap(m_picture.ConvertToImage().Scale(size.x, size.y, wxIMAGE_QUALITY_NORMAL));
    Bind(wxEVT_PAINT, &CImportAboutDlg::OnPaint, this);
    Bind(wxEVT_TIMER, &CImportAboutDlg::OnTimer, this, kTimerId);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { EndModal(wxID_OK); });
    // Shared by the box and m_keys. Other keys are skipped so that they get their normal handling.
    auto key = [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE || e.GetKeyCode() == WXK_RETURN)
            EndModal(wxID_OK);
        else
            e.Skip();
    };
    Bind(wxEVT_CHAR_HOOK, key);
    // The box has no control of its own, and the toolkit hands the keys of
    // a window only to a focused child: a one-pixel window in the corner
    // takes the focus, so that Esc and Enter reach the box.
    m_keys = new wxWindow(this, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE);
    m_keys->SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Draws the corner pixel of the picture, so that the helper window does not stand out as a
    // dot.
    m_keys->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(m_keys);
        if (m_background.IsOk()) dc.DrawBitmap(m_background, 0, 0);
    });
    m_keys->Bind(wxEVT_KEY_DOWN, key);
    // CallAfter puts the focus change off until the show event has been handled.
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        e.Skip();
        if (e.IsShown()) CallAfter([this] { m_keys->SetFocus(); });
    });
    StartCredits();
}

CImportAboutDlg::~CImportAboutDlg() {
    StopCredits();
}

// wxDialog::EndModal may be called on a box shown modally only; one shown with Show is hidden
// instead.
void CImportAboutDlg::EndModal(int retCode) {
    StopCredits();
    if (IsModal())
        wxDialog::EndModal(retCode);
    else
        Hide();
}

bool CImportAboutDlg::Destroy() {
    StopCredits();
    return wxDialog::Destroy();
}

void CImportAboutDlg::StartCredits() {
    m_timer.Start(kDelayMs);
}

void CImportAboutDlg::StopCredits() {
    m_timer.Stop();
}

// Works in three passes: parse the lines and load fonts and pictures, measure the total height,
// then draw. The measuring and the drawing must advance by the same heights, or the strip is cut
// off or ends in a gap.
void CImportAboutDlg::BuildStrip() {
    if (m_strip.IsOk()) return;
    const wxSize size = GetClientSize();
    std::vector<CCreditLine> lines;
    for (const std::string& text : GetCreditLines(size.y)) lines.push_back(ParseCreditLine(text));
    std::vector<wxFont> fonts;
    for (const CCreditFont& f : GetCreditFonts()) fonts.push_back(MakeCreditFont(f));
    std::vector<wxBitmap> bitmaps;
    // One entry per line, empty for lines that are no picture, so that bitmaps[i] belongs to
    // lines[i].
    for (const CCreditLine& l : lines)
        bitmaps.push_back(l.kind == CCreditLine::Bitmap ? CreateCreditsBitmap(l.name) : wxBitmap());

    // A line's height is the height of "Wy" in its font.
    std::vector<int> lineHeights;
    {
        // A memory DC needs a bitmap selected before it can measure text; nothing is drawn on this
        // one.
        wxBitmap probe(8, 8);
        wxMemoryDC dc(probe);
        for (const wxFont& f : fonts) {
            dc.SetFont(f);
            lineHeights.push_back(dc.GetTextExtent("Wy").y);
        }
    }
    CCreditMetrics metrics;
    // Yields 0 for a picture that could not be made, which matches the drawing loop below, where
    // such a line is passed over.
    metrics.bitmapHeight = [&](const std::string& name) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].kind == CCreditLine::Bitmap && lines[i].name == name && bitmaps[i].IsOk())
                return bitmaps[i].GetHeight();
        return 0;
    };
    metrics.lineHeight = [&](int font) { return lineHeights[font]; };
    // The :: picks the free function; the member of the same name would hide it.
    m_stripHeight = ::GetStripHeight(lines, metrics);

    // Drawn with alpha: where nothing is drawn the picture shows through.
    wxImage image(size.x, std::max(1, m_stripHeight));
    image.InitAlpha();
    // InitAlpha leaves the pixels opaque, so the alpha plane, one byte per pixel, is cleared by
    // hand.
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(image.GetWidth()) * image.GetHeight());
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
    if (gc) {
        int y = 0;
        // Font and colour carry over from line to line: an index out of range, such as -1, keeps
        // what the line before used.
        int font = 0;
        COLORREF colour = GetCreditColours()[0];
        for (size_t i = 0; i < lines.size(); ++i) {
            const CCreditLine& l = lines[i];
            if (l.kind == CCreditLine::Bitmap) {
                // A picture that cannot be had takes no room.
                if (!bitmaps[i].IsOk()) continue;
                gc->DrawBitmap(bitmaps[i], (size.x - bitmaps[i].GetWidth()) / 2, y,
                               bitmaps[i].GetWidth(), bitmaps[i].GetHeight());
                y += bitmaps[i].GetHeight();
            } else if (l.kind == CCreditLine::Space) {
                y += l.space;
            } else {
                if (l.font >= 0 && l.font < static_cast<int>(fonts.size())) font = l.font;
                if (l.colour >= 0 && l.colour < static_cast<int>(GetCreditColours().size()))
                    colour = GetCreditColours()[l.colour];
                gc->SetFont(fonts[font], ToWxColour(colour));
                const wxString text = wxString::FromUTF8(l.text);
                double w = 0, h = 0;
                gc->GetTextExtent(text, &w, &h);
                // Centred both ways: with a line height of 20 and a text height of 16, the text
                // starts 2 pixels below y.
                gc->DrawText(text, (size.x - w) / 2, y + (lineHeights[font] - h) / 2);
                y += lineHeights[font];
            }
        }
        // The context writes its drawing back to the image when it is destroyed, so it must go
        // before the bitmap is made from the image.
        gc.reset();
    }
    m_strip = wxBitmap(image);
}

// The strip is built first because Step needs its height, which is 0 until then.
void CImportAboutDlg::RenderStep() {
    BuildStrip();
    m_scroll->Step(kStep, m_stripHeight);
    Refresh(false);
}

void CImportAboutDlg::DrawFrame(wxDC& dc) {
    BuildStrip();
    dc.DrawBitmap(m_background, 0, 0);
    const int offset = m_scroll->GetOffset();
    const wxSize size = GetClientSize();
    // Near the end fewer rows are left than the box is high: with a strip of 500, a box of 200 and
    // an offset of 350, 150 rows are copied. With none left just the background shows, as an empty
    // rectangle is no valid part of a bitmap.
    const int rows = std::min(size.y, m_stripHeight - offset);
    if (rows <= 0 || !m_strip.IsOk()) return;
    dc.DrawBitmap(m_strip.GetSubBitmap(wxRect(0, offset, m_strip.GetWidth(), rows)), 0, 0, true);
}

void CImportAboutDlg::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    DrawFrame(dc);
}

void CImportAboutDlg::OnTimer(wxTimerEvent&) {
    RenderStep();
}
