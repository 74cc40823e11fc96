// The progress bar of the status bar's second pane. The frame speaks to it
// through CStatusProgressBar only (range, position, colours, per-cent text),
// the members of the gradient progress bar of the control set.
#pragma once

#include <wx/control.h>

#include "platform/wintypes.h"

// A flat bar: the filled part in the start colour, the rest in the button
// face, the per-cent text centred on it.
class CPlainProgressBar : public wxControl {
public:
    CPlainProgressBar(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0);

    void SetRange(int lower, int upper);
    int SetPos(int pos);
    int SetStep(int step);
    int GetPos() const { return m_nPos; }

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nStep = 10;
    int m_nPos = 0;
    COLORREF m_clrStart = 0x0000FF;
    COLORREF m_clrEnd = 0xFF0000;
    COLORREF m_clrText = 0xFFFFFF;
    BOOL m_bShowPercent = FALSE;

private:
    void OnPaint(wxPaintEvent& event);
};

using CStatusProgressBar = CPlainProgressBar;
