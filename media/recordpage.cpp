/*
 * Makes the five buttons of a recording page, ties their clicks to the page's handlers and
 * switches them by state. Create must come before the other methods here, as Show, BestHeight and
 * Place use the button pointers without a check. A change made with SetCapable becomes visible at
 * the next Show.
 */
#include "media/recordpage.h"

#include <algorithm>

void CRecordButtons::Create(wxWindow* page, const char* recordText, Handlers handlers) {
    auto button = [page](int id, const char* text, std::function<void()> handler) {
        auto* b = new wxButton(page, id, wxString::FromUTF8(text), wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT);
        // Button events travel up to the page, so the page holds the binding, told apart by id.
        // The handler is called without a check and must not be empty.
        page->Bind(
            wxEVT_BUTTON, [handler = std::move(handler)](wxCommandEvent&) { handler(); }, id);
        return b;
    };
    m_record = button(IDC_MEDIA_RECORD, recordText, std::move(handlers.record));
    m_play = button(IDC_MEDIA_PLAY, "播放", std::move(handlers.play));
    m_pause = button(IDC_MEDIA_PAUSE, "暂停", std::move(handlers.pause));
    m_resume = button(IDC_MEDIA_RESUME, "继续", std::move(handlers.resume));
    m_stop = button(IDC_MEDIA_STOP, "停止", std::move(handlers.stop));
    wxFont bold = m_record->GetFont();
    bold.MakeBold();
    m_record->SetFont(bold);
}

void CRecordButtons::Show(State state, bool recorded) {
    m_resume->Enable(state == State::kPaused);
    m_pause->Enable(state == State::kRunning);
    // Idle alone is not enough: recording also needs a device, and playing needs both a device and
    // something recorded.
    m_record->Enable(state == State::kIdle && m_canRecord);
    m_play->Enable(state == State::kIdle && recorded && m_canPlay);
    m_stop->Enable(state != State::kIdle);
}

wxButton* CRecordButtons::Get(int id) const {
    switch (id) {
        case IDC_MEDIA_RECORD:
            return m_record;
        case IDC_MEDIA_PLAY:
            return m_play;
        case IDC_MEDIA_PAUSE:
            return m_pause;
        case IDC_MEDIA_RESUME:
            return m_resume;
        case IDC_MEDIA_STOP:
            return m_stop;
        default:
            return nullptr;
    }
}

int CRecordButtons::BestHeight() const {
    // The bold record button stands for the row; 11 dialog units, (11 * 13 + 4) / 8 = 18 pixels,
    // are the minimum.
    return std::max(m_record->GetBestSize().y, CDialogUnits::Y(11));
}

// step counts from left edge to left edge, so the gap is step - width. From x = 10 with step = 60
// the buttons start at 10, 70, 130, 190 and 250, and 310 is returned.
int CRecordButtons::Place(int x, int y, int width, int height, int step) {
    for (wxButton* b : {m_record, m_play, m_pause, m_resume, m_stop}) {
        b->SetSize(x, y, width, height);
        x += step;
    }
    return x;
}
