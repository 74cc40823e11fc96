/*
 * Shows a CStripChartModel as a window. The setters and AppendPoint pass their value to m_model
 * and ask for a repaint; nothing is drawn at that moment. The paint handler then calls Render,
 * which has the model compose its pixels, copies them into an image and writes the texts on top.
 * The finished picture is not kept between paints, so m_model is the one place where chart state
 * lives. Create has to run first, because it makes the window and gives the model its size.
 */
#include "media/downloadwindow/stripchartctrl.h"
#include "controls/art/colorhelpers.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/font.h>

#include <vector>

namespace {

// The zero width lets the toolkit choose the width that fits the pixel height. If the font cannot
// be made, the stock Swiss font keeps the labels readable, though at its own size.
wxFont ChartFont(int pixels) {
    wxFont font(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS).FaceName("Arial").Light());
    return font.IsOk() ? font : *wxSWISS_FONT;
}

}  // namespace

bool CStripChartCtrl::Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id) {
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), style | wxBORDER_NONE))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this style. It also stops the toolkit from erasing
    // the background before a paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CStripChartCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CStripChartCtrl::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION})
        Bind(type, &CStripChartCtrl::OnMouse, this);
    // The size handler is bound after the window exists, so the model is told its first size here
    // instead of relying on a size event.
    const wxSize size = GetClientSize();
    m_model.OnSize(size.x, size.y);
    return true;
}

void CStripChartCtrl::SetRange(double lower, double upper, int decimals) {
    m_model.SetRange(lower, upper, decimals);
    // The false skips erasing the background; OnPaint covers the window anyway.
    Refresh(false);
}

void CStripChartCtrl::SetXLimit(int limit) {
    m_model.SetXLimit(limit);
    Refresh(false);
}

void CStripChartCtrl::SetXUnits(const std::string& text) {
    m_model.SetXUnits(text);
    DrawGrid();
}

void CStripChartCtrl::SetYUnits(const std::string& text) {
    m_model.SetYUnits(text);
    DrawGrid();
}

void CStripChartCtrl::SetGridColor(COLORREF color) {
    m_model.SetGridColor(color);
    Refresh(false);
}

void CStripChartCtrl::SetPlotColor(COLORREF color) {
    m_model.SetPlotColor(color);
    DrawGrid();
}

void CStripChartCtrl::SetBackgroundColor(COLORREF color) {
    m_model.SetBackgroundColor(color);
    Refresh(false);
}

double CStripChartCtrl::AppendPoint(double value) {
    const double previous = m_model.AppendPoint(value);
    Refresh(false);
    return previous;
}

void CStripChartCtrl::DrawGrid() {
    m_model.DrawGrid();
    Refresh(false);
}

wxImage CStripChartCtrl::Render() const {
    const int w = m_model.Width(), h = m_model.Height();
    if (w <= 0 || h <= 0) return wxImage();
    const std::vector<COLORREF> px = m_model.Compose();
    // The false leaves the new pixels uninitialised, which relies on Compose returning w * h
    // colours to fill them.
    wxImage image(w, h, false);
    unsigned char* rgb = image.GetData();
    for (size_t i = 0; i < px.size(); ++i) {
        // A COLORREF keeps red in its low byte, while wxImage wants the bytes in the order R, G,
        // B. Pixel 2, for example, goes to bytes 6, 7 and 8.
        rgb[3 * i] = GetRValue(px[i]);
        rgb[3 * i + 1] = GetGValue(px[i]);
        rgb[3 * i + 2] = GetBValue(px[i]);
    }

    // The texts belong to the grid: the plot is black there, so XOR leaves
    // them as drawn.
    wxBitmap bitmap(image);
    {
        // The inner block ends the DC's life and so releases the bitmap before ConvertToImage
        // reads it.
        wxMemoryDC dc(bitmap);
        const CChartRect& plot = m_model.PlotRect();
        dc.SetTextForeground(ToWxColour(m_model.GridColor()));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetFont(ChartFont(14));
        // Takes the right edge instead of the left: a text 20 pixels wide with right = 50 starts
        // at 30.
        auto rightAligned = [&](const std::string& s, int right, int top) {
            const wxString text = wxString::FromUTF8(s);
            dc.DrawText(text, right - dc.GetTextExtent(text).x, top);
        };
        rightAligned(m_model.UpperText(), plot.left - 4, plot.top);
        {
            // The lower limit sits on its baseline at the plot's bottom.
            const wxString text = wxString::FromUTF8(m_model.LowerText());
            wxCoord tw, th, descent;
            dc.GetTextExtent(text, &tw, &th, &descent);
            // th - descent is the distance from the text's top to its baseline. With th = 16,
            // descent = 3 and plot.bottom = 100 the text starts at 87 and its baseline falls on
            // 100.
            dc.DrawText(text, plot.left - 4 - tw, plot.bottom - (th - descent));
        }
        dc.DrawText("0", plot.left, plot.bottom + 4);
        rightAligned(m_model.XLimitText(), plot.right, plot.bottom + 4);
        {
            const wxString text = wxString::FromUTF8(m_model.XUnits());
            const int middle = (plot.left + plot.right) / 2;
            dc.DrawText(text, middle - dc.GetTextExtent(text).x / 2, plot.bottom + 4);
        }
        {
            // Turned by 90 degrees: the text runs upwards, its top to the
            // left, centred on its baseline.
            dc.SetFont(ChartFont(13));
            const wxString text = wxString::FromUTF8(m_model.YUnits());
            wxCoord tw, th, descent;
            dc.GetTextExtent(text, &tw, &th, &descent);
            const int cx = plot.left / 2, cy = (plot.top + plot.bottom) / 2;
            // The start of a text turned by 90 degrees is its lower end, hence the half width
            // added to cy: with cy = 60 and tw = 40 it runs from 80 up to 40. Subtracting th -
            // descent puts the baseline on cx.
            dc.DrawRotatedText(text, cx - (th - descent), cy + tw / 2, 90);
        }
    }
    return bitmap.ConvertToImage();
}

void CStripChartCtrl::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxImage image = Render();
    if (image.IsOk())
        dc.DrawBitmap(wxBitmap(image), 0, 0);
    else {
        // Render gives no image while the model has no area, so whatever is exposed gets the plain
        // background colour.
        dc.SetBackground(wxBrush(ToWxColour(m_model.BackgroundColor())));
        dc.Clear();
    }
}

void CStripChartCtrl::OnSize(wxSizeEvent& e) {
    e.Skip();
    const wxSize size = GetClientSize();
    // Repeated events for a size the model already has, such as the one Create passed on, do not
    // disturb the model.
    if (size.x == m_model.Width() && size.y == m_model.Height()) return;
    m_model.OnSize(size.x, size.y);
    Refresh(false);
}

void CStripChartCtrl::OnMouse(wxMouseEvent& e) {
    wxWindow* parent = GetParent();
    if (!parent) return;
    // A copy is sent on, with its position converted by way of the screen: for a chart at (10,
    // 200) in the parent, a press at (5, 6) arrives as (15, 206). The object and id are changed
    // too, so the parent's handlers see an event of their own.
    wxMouseEvent forwarded(e);
    forwarded.SetPosition(parent->ScreenToClient(ClientToScreen(e.GetPosition())));
    forwarded.SetEventObject(parent);
    forwarded.SetId(parent->GetId());
    parent->GetEventHandler()->ProcessEvent(forwarded);
}
