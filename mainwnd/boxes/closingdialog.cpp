/*
 * Runs a modal wait driven by a timer: each tick advances the countdown, redraws the text and
 * gauge from it, and closes the dialog when the countdown reports its end. The countdown holds all
 * the state; the widgets only mirror it.
 */
#include "mainwnd/boxes/closingdialog.h"

#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

CClosingCountdownDialog::CClosingCountdownDialog(wxWindow* parent, const CIDQueue_Helper& queue,
                                                 int tickMs)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP),
      m_countdown(queue),
      m_tickMs(tickMs > 0 ? tickMs : CClosingCountdown::kTickMs) {
    // Started first, because the label and gauge below take their text and range from it.
    m_countdown.Start();
    m_text = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(m_countdown.GetText()));
    m_gauge = new wxGauge(this, wxID_ANY, std::max(1, m_countdown.GetRange()), wxDefaultPosition,
                          wxSize(240, -1));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_text, 0, wxALL, 10);
    sizer->Add(m_gauge, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizerAndFit(sizer);
    ShowState();
    m_timer.Bind(wxEVT_TIMER, &CClosingCountdownDialog::OnTimer, this);
}

void CClosingCountdownDialog::ShowState() {
    m_text->SetLabel(wxString::FromUTF8(m_countdown.GetText()));
    // The range is kept at 1 or more and the position is capped to it, so an empty countdown still
    // gives the gauge valid values.
    m_gauge->SetRange(std::max(1, m_countdown.GetRange()));
    m_gauge->SetValue(std::min(m_countdown.GetPosition(), m_gauge->GetRange()));
}

int CClosingCountdownDialog::ShowModal() {
    if (m_countdown.IsFinished()) return wxID_OK;
    CentreOnScreen();
    m_timer.Start(m_tickMs);
    const int result = wxDialog::ShowModal();
    m_timer.Stop();
    return result;
}

void CClosingCountdownDialog::OnTimer(wxTimerEvent&) {
    const bool done = m_countdown.Tick() != FALSE;
    ShowState();
    // EndModal may only be called while the modal loop runs.
    if (done && IsModal()) {
        m_timer.Stop();
        EndModal(wxID_OK);
    }
}
