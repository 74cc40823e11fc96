// The closing countdown's window: "关闭中..." with a gauge of the refreshes
// still running, shown modally by the exit command. Its modal loop keeps
// serving the window messages of other threads, so the running refreshes
// can still deliver their answers while it waits.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "feeds/closingcountdown.h"

class wxGauge;
class wxStaticText;

class CClosingCountdownDialog : public wxDialog {
public:
    // tickMs: the countdown's second (shortened by tests).
    CClosingCountdownDialog(wxWindow* parent, const CIDQueue_Helper& queue,
                            int tickMs = CClosingCountdown::kTickMs);

    // Returns wxID_OK when the queue is empty or the countdown ran out;
    // at once when nothing runs.
    int ShowModal() override;

    const CClosingCountdown& GetCountdown() const { return m_countdown; }

private:
    void OnTimer(wxTimerEvent& event);
    void ShowState();

    CClosingCountdown m_countdown;
    wxTimer m_timer;
    int m_tickMs;
    wxStaticText* m_text = nullptr;
    wxGauge* m_gauge = nullptr;
};
