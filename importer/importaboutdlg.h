// The tool's about box: a stretched picture with a strip of credits that
// scrolls upwards without end, one pixel every 25 ms. Each frame is drawn
// off screen on the user-interface thread (a timer, not a drawing thread)
// and shown in one copy. The scroll offset carries over between openings.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "importer/creditsstrip.h"

constexpr UINT IDD_IMPORT_ABOUT = 100;

class CImportAboutDlg : public wxDialog {
public:
    static constexpr int kTimerId = 2025;
    static constexpr int kDelayMs = 25;
    static constexpr int kStep = 1;

    // scroll: the offset that lives as long as the tool (null: this box's own).
    explicit CImportAboutDlg(wxWindow* parent, CCreditsScroll* scroll = nullptr);
    ~CImportAboutDlg() override;
    void EndModal(int retCode) override;
    bool Destroy() override;

    void StartCredits();
    void StopCredits();
    bool IsScrolling() const { return m_timer.IsRunning(); }
    // One frame: the offset moves on and the box repaints.
    void RenderStep();
    // Builds the strip when it does not exist yet.
    void BuildStrip();
    const wxBitmap& GetStrip() const { return m_strip; }
    int GetStripHeight() const { return m_stripHeight; }
    int GetOffset() const { return m_scroll->GetOffset(); }
    // Paints the background and the strip at the current offset.
    void DrawFrame(wxDC& dc);

private:
    void OnPaint(wxPaintEvent&);
    void OnTimer(wxTimerEvent&);

    CCreditsScroll m_ownScroll;
    CCreditsScroll* m_scroll;
    wxBitmap m_picture;     // the background picture
    wxBitmap m_background;  // stretched to the client area
    wxBitmap m_strip;       // the credit lines, transparent where empty
    int m_stripHeight = 0;
    wxTimer m_timer;
    wxWindow* m_keys = nullptr;  // takes the keyboard for the box
};
