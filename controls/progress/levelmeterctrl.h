// A level meter of bands of lit cells with peak marks: green up to the
// first threshold, yellow to the second, red above, falling back on a decay
// timer. The bands' arithmetic is CLevelMeterBands (no display needed); the
// control paints it.
#pragma once

#include <wx/timer.h>
#include <wx/window.h>

#include <vector>

#include "platform/wintypes.h"

// Draws horizontal bars instead of vertical ones.
constexpr long LMS_HORIZONTAL = 0x1;

class CLevelMeterBands {
public:
    struct Band {
        int level = 0;
        int peak = 0;
        int hold = 0;
    };

    CLevelMeterBands() { SetDefaults(); }
    void SetDefaults();
    // Both non-zero: takes them; every band starts at full scale.
    void SetBands(int bands, int segments);
    // Levels for bands first .. first + count - 1 (those that exist). FALSE
    // for a negative first band or no levels.
    BOOL SetLevels(const int* levels, int first, int count);
    // One tick of the decay; FALSE when nothing changed (all at rest).
    BOOL DecayStep();

    // Lit cells of a level, 0 to the segment count.
    int LitCells(int level) const;
    // The zone limits in cells.
    int Zone1() const;
    int Zone2() const;
    int Segments() const { return m_nSegments <= 1 ? m_nMax / 10 : m_nSegments; }
    // The colour of lit cell i.
    COLORREF CellColor(int i) const;

    const std::vector<Band>& GetBands() const { return m_bands; }
    int GetBandCount() const { return m_nBands; }
    int GetMaximum() const { return m_nMax; }

    COLORREF m_crBackground = 0xF7DFD6;
    COLORREF m_crLow = 0x00FF00;
    COLORREF m_crMiddle = 0x00FFFF;
    COLORREF m_crHigh = 0x0000FF;
    int m_nThreshold1 = 60;
    int m_nThreshold2 = 80;
    int m_nMax = 100;
    int m_nPeakHold = 10;
    BOOL m_bThresholdMarks = FALSE;
    BOOL m_bPeakLines = TRUE;

private:
    void Resize();
    int m_nBands = 8;
    int m_nSegments = 8;
    std::vector<Band> m_bands;
};

class CLevelMeterCtrl : public wxWindow {
public:
    CLevelMeterCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long meterStyle = 0);
    ~CLevelMeterCtrl() override;

    void SetDefaults();
    void SetBands(int bands, int segments);
    // Sets the levels and restarts the decay (or repaints when none runs).
    BOOL SetLevels(const int* levels, int first, int count);
    // A decay tick every period milliseconds, until the bands are at rest.
    BOOL StartDecayTimer(int periodMs);
    void StopDecayTimer();
    BOOL IsDecayRunning() const { return m_timer.IsRunning() ? TRUE : FALSE; }
    virtual void DecayStep();

    CLevelMeterBands& GetBands() { return m_bands; }
    const CLevelMeterBands& GetBands() const { return m_bands; }

private:
    class CDecayTimer : public wxTimer {
    public:
        explicit CDecayTimer(CLevelMeterCtrl* owner) : m_owner(owner) {}
        void Notify() override { m_owner->DecayStep(); }

    private:
        CLevelMeterCtrl* m_owner;
    };
    void OnPaint(wxPaintEvent&);
    void OnDestroy(wxWindowDestroyEvent&);

    CLevelMeterBands m_bands;
    long m_meterStyle;
    int m_nPeriod = 10;
    bool m_timerWanted = false;
    CDecayTimer m_timer{this};
};
