// What the two recording pages share: the ids of their common controls,
// their face colour, their size, and the record, play, pause, resume and
// stop buttons with their states.
#pragma once

#include <wx/button.h>
#include <wx/gdicmn.h>

#include <functional>

#include "media/mediaprompt.h"
#include "platform/wintypes.h"

constexpr int IDC_MEDIA_POSITION = 1107;
constexpr int IDC_MEDIA_LENGTH = 1108;
constexpr int IDC_MEDIA_RECORD = 1098;
constexpr int IDC_MEDIA_PLAY = 1099;
constexpr int IDC_MEDIA_PAUSE = 1100;
constexpr int IDC_MEDIA_RESUME = 1101;
constexpr int IDC_MEDIA_STOP = 1103;

// The page's face colour.
constexpr COLORREF kRecordPageColor = 0xF7EBE7;
// Both recording pages: the template's 163 x 96 dialog units, with room for
// the toolkit's taller drop-down lists and buttons.
inline const wxSize kRecordPageSize(CDialogUnits::X(163), CDialogUnits::Y(96) + 28);

// The five buttons of a recording page, made on the page and bound to its
// handlers, and which of them a state of the page enables.
class CRecordButtons {
public:
    enum class State {
        kIdle,     // record, and play once there is a recording
        kRunning,  // recording, playing or previewing: pause and stop
        kPaused,   // resume and stop
    };
    struct Handlers {
        std::function<void()> record, play, pause, resume, stop;
    };

    // recordText is the record button's caption, which stands out in bold.
    void Create(wxWindow* page, const char* recordText, Handlers handlers);
    // What the machine allows at all: without a device to record from or
    // to play on, that button stays disabled whatever the state.
    void SetCapable(bool canRecord, bool canPlay) {
        m_canRecord = canRecord;
        m_canPlay = canPlay;
    }
    void Show(State state, bool recorded);
    // One of the five by its IDC_MEDIA_* id, else nullptr.
    wxButton* Get(int id) const;
    int BestHeight() const;
    // In a row from x on, width wide and step apart; the x after the last.
    int Place(int x, int y, int width, int height, int step);

private:
    wxButton* m_record = nullptr;
    wxButton* m_play = nullptr;
    wxButton* m_pause = nullptr;
    wxButton* m_resume = nullptr;
    wxButton* m_stop = nullptr;
    bool m_canRecord = true;
    bool m_canPlay = true;
};
