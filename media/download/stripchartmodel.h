// The scrolling strip chart of the download window as pixels of our own: a
// grid picture and a plot picture of the client size, combined by XOR when
// shown. The plot picture is black where nothing was drawn, so the grid
// shows unchanged there, and a line in the plot colour appears in
// background XOR plot colour. The window draws the composed picture and the
// texts (limits, axis labels) at the places this model gives.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/wintypes.h"

struct CChartRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class CStripChartModel {
public:
    CStripChartModel();

    // The client size changed: the pictures are made again at the new size.
    void OnSize(int width, int height);
    // A new range draws the points still in the plot again at its scale.
    void SetRange(double lower, double upper, int decimals);
    void SetXLimit(int limit);
    void SetXUnits(const std::string& text) { m_xUnits = text; }
    void SetYUnits(const std::string& text) { m_yUnits = text; }
    void SetGridColor(COLORREF c);
    void SetPlotColor(COLORREF c) { m_plotColor = c; }
    void SetBackgroundColor(COLORREF c);
    // Draws the grid picture again (points already plotted stay).
    void DrawGrid();
    // Scrolls the plot left and draws the new point; returns the previous value.
    double AppendPoint(double value);

    // grid XOR plot, row by row, width x height.
    std::vector<COLORREF> Compose() const;
    COLORREF PlotPixel(int x, int y) const;
    // The row of a value: plot top + 1 at or above the upper limit.
    int ValueToY(double value) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const CChartRect& PlotRect() const { return m_plot; }
    // Texts and their anchor points for the window.
    std::string UpperText() const;
    std::string LowerText() const;
    std::string XLimitText() const { return std::to_string(m_xLimit); }
    const std::string& XUnits() const { return m_xUnits; }
    const std::string& YUnits() const { return m_yUnits; }
    COLORREF GridColor() const { return m_gridColor; }
    COLORREF BackgroundColor() const { return m_background; }
    int PointCount() const { return m_points; }
    double CurrentValue() const { return m_current; }
    double Upper() const { return m_upper; }
    double Lower() const { return m_lower; }

private:
    void Fill(std::vector<COLORREF>& px, int l, int t, int r, int b, COLORREF c) const;
    void Line(std::vector<COLORREF>& px, int x0, int y0, int x1, int y1, COLORREF c) const;
    void Set(std::vector<COLORREF>& px, int x, int y, COLORREF c) const;
    void DrawPoint(double value);
    // The plot picture made again from the values it still shows.
    void Replot();

    int m_shift = 4;
    int m_halfShift = 2;
    int m_plotShift = 6;
    int m_decimals = 3;
    std::string m_xUnits = "Samples";
    std::string m_yUnits = "Y units";
    COLORREF m_background = 0;
    COLORREF m_gridColor = 0xFFFF00;
    COLORREF m_plotColor = 0xFFFFFF;
    double m_current = 0;
    double m_previous = 0;
    int m_xLimit = 0;
    int m_width = 0, m_height = 0;
    int m_plotHeight = 0, m_plotWidth = 0;
    double m_lower = -10.0, m_upper = 10.0, m_range = 20.0;
    double m_vFactor = 0;
    CChartRect m_plot;
    std::vector<COLORREF> m_grid;
    std::vector<COLORREF> m_plotPixels;  // empty until the first grid
    std::deque<double> m_values;         // the last points, oldest first
    int m_points = 0;
};
