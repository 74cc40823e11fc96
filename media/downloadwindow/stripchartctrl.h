// The download window's scrolling speed chart as a window: the pixels come
// from CStripChartModel (grid XOR plot, composed in our own buffer, since
// cairo has no bitwise XOR); the limits and the axis labels are drawn over
// the grid in the grid colour. The chart never takes the mouse: presses and
// moves go on to the parent, so the dialog can still be dragged by it.
#pragma once

#include <wx/image.h>
#include <wx/window.h>

#include <string>

#include "media/download/stripchartmodel.h"
#include "platform/wintypes.h"

class CStripChartCtrl : public wxWindow {
public:
    CStripChartCtrl() = default;
    // Makes the window over the rectangle and draws the grid.
    bool Create(long style, const wxRect& rect, wxWindow* parent, wxWindowID id);

    // Every setter stores its value and draws the grid again.
    void SetRange(double lower, double upper, int decimals);
    void SetXLimit(int limit);
    void SetXUnits(const std::string& text);
    void SetYUnits(const std::string& text);
    void SetGridColor(COLORREF color);
    void SetPlotColor(COLORREF color);
    void SetBackgroundColor(COLORREF color);
    // Scrolls the plot and draws the new point; returns the previous value.
    double AppendPoint(double value);
    void DrawGrid();

    const CStripChartModel& GetModel() const { return m_model; }
    // What the window shows: the composed pixels with the texts.
    wxImage Render() const;

private:
    void OnPaint(wxPaintEvent&);
    void OnSize(wxSizeEvent&);
    void OnMouse(wxMouseEvent&);

    CStripChartModel m_model;
};
