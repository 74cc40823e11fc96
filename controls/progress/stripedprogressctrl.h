// A progress bar painted in shades of one base colour: a bevelled bar whose
// length follows the position, or a band of diagonal stripes that moves
// while the owner runs its stripe timer (a "busy" look).
#pragma once

#include <wx/control.h>
#include <wx/timer.h>

#include "controls/art/colorhelpers.h"
#include "controls/art/pixelcanvas.h"
#include "platform/wintypes.h"

// The shades every line of the bar is drawn in.
struct CStripeShades {
    COLORREF base = 0;
    COLORREF lighter1 = 0, lighter2 = 0, lighter3 = 0;
    COLORREF darker1 = 0, darker2 = 0;
    COLORREF darkShadow = 0, middleShadow = 0, shadow = 0;

    // From a base colour and the system's two shadow colours.
    static CStripeShades Make(COLORREF base, COLORREF darkShadow, COLORREF shadow);
};

class CStripedProgressCtrl : public wxControl {
public:
    // The owner starts this timer on the bar to move the stripes.
    static constexpr UINT kStripeTimer = 100;
    static constexpr UINT kStripeInterval = 25;

    CStripedProgressCtrl() = default;
    CStripedProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0);
    ~CStripedProgressCtrl() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    // Remakes the shades and redraws at once.
    void SetBarColor(COLORREF color);
    void MakeShades();
    const CStripeShades& GetShades() const { return m_shades; }

    // The range and position of a standard progress bar: the position is
    // kept inside the range. SetPos and StepIt return the old position.
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const {
        lower = m_nLower;
        upper = m_nUpper;
    }
    int SetPos(int pos);
    int GetPos() const { return m_nPos; }
    int SetStep(int step);
    int StepIt();

    // One timer at a time, as on the window; only kStripeTimer moves the stripes.
    void SetTimer(UINT id, UINT ms);
    void KillTimer(UINT id);
    void OnTimer(UINT id);

    // The bar as painted.
    wxImage Render(const wxSize& client) const;
    // The bar's drawing into its rectangle (right and bottom outside it).
    static void DrawHorizontal(CPixelCanvas& c, const CPixelRect& bar, const CStripeShades& s,
                               bool striped, int offset);
    static void DrawVertical(CPixelCanvas& c, const CPixelRect& bar, const CStripeShades& s,
                             bool striped, int offset);

    BOOL m_bForwardClicks = FALSE;
    int m_nStripeOffset = 0;  // 0 to 19
    BOOL m_bStriped = FALSE;

    static constexpr COLORREF kFillColor = 0xF7DFD6;

protected:
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(100, 14)); }

private:
    void OnPaint(wxPaintEvent&);
    void OnLeftDown(wxMouseEvent&);
    void RedrawNow();

    COLORREF m_clrBase = GetSysColor(wxSYS_COLOUR_HIGHLIGHT);
    CStripeShades m_shades;
    int m_nLower = 0, m_nUpper = 100, m_nPos = 0, m_nStep = 10;
    wxTimer m_timer;
    UINT m_nTimerId = 0;
};
