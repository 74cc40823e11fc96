// A row of blocks that shows work going on: in busy mode a highlight runs,
// bounces or wraps along the row; in progress mode the row fills from the
// left in proportion to a position in a range, the last block partly. The
// owner steps it, or it steps itself on a timer of its own.
#pragma once

#include <wx/control.h>
#include <wx/timer.h>

#include "controls/art/colorhelpers.h"
#include "controls/art/pixelcanvas.h"
#include "platform/wintypes.h"

class CBusyProgressCtrl : public wxControl {
public:
    enum Mode { BPC_MODE_BUSY = 1, BPC_MODE_PROGRESS = 2 };
    enum BusyType { BPC_BUSY_PINGPONG = 1, BPC_BUSY_LTR = 2, BPC_BUSY_RTL = 4 };
    enum BusyFill { BPC_BUSYFILL_BLOCK = 1, BPC_BUSYFILL_SMOOTH = 2 };

    explicit CBusyProgressCtrl(int blocks = 5, int pos = 0);
    ~CBusyProgressCtrl() override;
    BOOL Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id);

    // One step of the highlight (or of the progress position); repaints.
    void Step();
    // Back to the start of the current busy type (or to 0 in progress mode).
    void Reset();
    // Block sizes from the area; a resize alone keeps the old ones.
    void RecalcLayout();

    void SetBlocks(int count);
    void SetPos(int pos);
    void SetGap(int pixels);
    void SetInterval(int ms) { m_nInterval = ms; }
    void SetRange(int lower, int upper);
    // Stops the stepping; takes modes 1 and 2 only.
    void SetMode(int mode);
    // Steps every interval until Stop (busy mode only).
    void Start();
    void Stop();
    void SetBusyType(int type);
    // Busy mode only: takes the fill and resets.
    void SetBusyFill(int fill);
    void SetStepsPerBlock(int steps);
    void SetBkColor(COLORREF c);
    void SetBlockColor(COLORREF c);
    void SetBlockBorderColor(COLORREF c);
    void SetHighlightColor(COLORREF c);
    void SetHighlightBorderColor(COLORREF c);
    // On: the background follows the system button face.
    void UseSysColor(BOOL use);

    int GetPos() const { return m_nPos; }
    void GetRange(int& lower, int& upper) const {
        lower = m_nLower;
        upper = m_nUpper;
    }
    int GetBlocks() const { return m_nBlocks; }
    int GetMode() const { return m_nMode; }
    int GetDirection() const { return m_nDirection; }
    int GetBusyRange() const { return m_nBusyRange; }
    bool IsStepping() const { return m_timer.IsRunning(); }

    // Block i of the row, from the layout.
    CPixelRect GetBlockRect(int i) const;
    // The control as painted over its area.
    wxImage Render();

protected:
    virtual void DrawBackground(CPixelCanvas& canvas, const CPixelRect& r);
    virtual void DrawBlock(CPixelCanvas& canvas, const CPixelRect& r);
    virtual void DrawHighlightBlock(CPixelCanvas& canvas, const CPixelRect& r);
    virtual void DrawPartialBlock(CPixelCanvas& canvas, const CPixelRect& r, int width);
    wxSize DoGetBestSize() const override { return FromDIP(wxSize(100, 12)); }

private:
    int Bound() const;  // the number of busy positions of the current fill
    void Repaint();
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);

    int m_nBlocks;
    int m_nDirection = 1;
    int m_nPos;
    CPixelRect m_area;
    int m_nGap = 1;
    double m_dBlockHeight = 0;
    double m_dBlockWidth = 0;
    int m_nInterval = 100;
    int m_nMode = BPC_MODE_BUSY;
    int m_nLower = 0, m_nUpper = 100;
    BOOL m_bUseSysColor = TRUE;
    int m_nBusyType = BPC_BUSY_PINGPONG;
    int m_nBusyFill = BPC_BUSYFILL_SMOOTH;
    int m_nStepsPerBlock = 5;
    int m_nBusyRange;
    COLORREF m_clrBk = GetSysColor(wxSYS_COLOUR_BTNFACE);
    COLORREF m_clrBlock = 0xDCBEA0;
    COLORREF m_clrBlockBorder = 0x875A32;
    COLORREF m_clrHighlight = 0xFFDCBE;
    COLORREF m_clrHighlightBorder = 0x875A32;
    wxTimer m_timer;
};
