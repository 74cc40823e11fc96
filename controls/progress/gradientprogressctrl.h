// The progress bar filled with a colour gradient in bands up to its
// position, with an optional per-cent text. The main window's status bar
// holds one; it writes the colours and the text switch directly.
#pragma once

#include <wx/control.h>

#include <string>
#include <vector>

#include "controls/art/colorhelpers.h"
#include "controls/art/pixelcanvas.h"
#include "platform/wintypes.h"

// Style bit of the progress bars: fill from the top down instead of from
// the left.
constexpr long PBS_VERTICAL = 0x0004;

// One band of the gradient along the bar: pixels from..to-1, one colour.
struct CGradientBand {
    int from = 0, to = 0;
    COLORREF color = 0;
    bool operator==(const CGradientBand&) const = default;
};

class CGradientProgressCtrl : public wxControl {
public:
    CGradientProgressCtrl() = default;
    CGradientProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // Sets the range and puts the position back at the lower bound.
    void SetRange(int lower, int upper);
    // Each returns the old value and repaints.
    int SetPos(int pos);
    int SetStep(int step);
    // Moves on by the step; past either bound it starts again at the lower.
    int StepIt();
    int GetPos() const { return m_nPos; }
    void GetRange(int& lower, int& upper) const {
        lower = m_nLower;
        upper = m_nUpper;
    }
    bool IsVertical() const { return HasFlag(PBS_VERTICAL); }

    // The length of the filled part over extent pixels; -1 when nothing but
    // the button face shows (the position at or below the lower bound, or an
    // empty or reversed range). A position past the upper bound fills it all.
    static int BarLength(int lower, int upper, int pos, int extent);
    // " 50 %" style: the share of the range, rounded, in three places.
    static std::string PercentText(int lower, int upper, int pos);
    // The bands that cover a bar of the given length over extent pixels.
    // The last band drawn is the first whose far edge lies past length;
    // *backgroundFrom is where the background then starts (extent when the
    // bands reach the end).
    static std::vector<CGradientBand> ComputeBands(COLORREF start, COLORREF end, int extent,
                                                   int length, int* backgroundFrom);

    // The bar without its text, as painted.
    wxImage RenderBar(const wxSize& client) const;

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    int m_nPos = 0;
    COLORREF m_clrStart = 0x0000FF;
    COLORREF m_clrEnd = 0xFF0000;
    COLORREF m_clrBkGround = GetSysColor(wxSYS_COLOUR_BTNFACE);
    COLORREF m_clrText = 0xFFFFFF;
    BOOL m_bShowPercent = FALSE;

protected:
    void DrawGradient(CPixelCanvas& canvas, const CPixelRect& client, int length,
                      bool vertical) const;
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(100, 16)); }

private:
    void OnPaint(wxPaintEvent&);
};
