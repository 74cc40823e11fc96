// The new-items popup: the notifier that slides out at the task bar when a
// refresh stores new items. It names the feed (with its owner's nickname),
// says how many items came for it and how many came in the whole refresh
// batch, shows the owner's picture and plays "online.wav" as it appears. It
// stays up while the refresh queue still has entries, and slides back five
// seconds after its last announcement once the queue is empty. A click on it
// (the base's WM_NOTIFIER_CLICK) leads the main window to the feed.
#pragma once

#include <wx/timer.h>

#include <array>
#include <functional>
#include <string>

#include "controls/windows/taskbarnotifier.h"
#include "core/dates/datetime.h"

class CDataStore;

class CFlatButton;
class CHtmlStatic;
class CPictureStatic;
class CUserPictureStatic;

// The three mark-up lines: the heading (outside text, escaped), the items of
// this feed and the total of the batch.
std::array<std::string, 3> FormatNewItemsLines(const std::string& heading, int count, int total);

// Where the owner's picture goes inside the picture frame: centred, at
// least 2 pixels from the left and top, its right edge at most frame width
// - 2 and its bottom edge at most frame height - 4.
wxRect CentreOwnerPicture(const wxSize& frame, const wxSize& picture);

class CNewItemsNotifier : public CTaskbarNotifier {
public:
    static constexpr int kCloseButtonId = 126;
    static constexpr int kHideTimerId = 110;
    static constexpr DWORD kHideCheckMs = 500;
    static constexpr int kHideAfterSeconds = 5;

    // The feeds and owners announced are read from the store.
    explicit CNewItemsNotifier(CDataStore& store);
    ~CNewItemsNotifier() override;

    // The popup with its picture frame, owner's picture, three lines and
    // close button, translucent, with its hide check running.
    BOOL Create(HWND mainWindow);

    // Announces count new items of the feed: loads the feed row (nothing
    // happens when that fails), fills the lines and the picture, adds count
    // to the batch total, and slides the popup out when it is hidden and
    // the switch is on (playing the sound); while it is up only its contents
    // change.
    void ShowNewItems(int blogId, int count);
    // A new refresh batch: the total starts again from 0.
    void ResetCounts() { m_nTotal = 0; }
    // The close button: hidden at once, whatever the state.
    void OnClose();
    // The hide check (every 500 ms): while staying, ends the stay once five
    // seconds have passed since the last announcement and the refresh queue
    // is empty.
    void CheckHide();

    // What the popup depends on; the defaults are the real clock, the
    // refresh queue's count, the Data folder's sounds and an always-on switch.
    void SetClock(std::function<CDateTime()> now) { m_now = std::move(now); }
    void SetQueueCount(std::function<int()> count) { m_queueCount = std::move(count); }
    void SetSoundPlayer(std::function<void(const std::string&)> play) { m_play = std::move(play); }
    void SetSwitch(std::function<bool()> on) { m_switch = std::move(on); }

    int GetLastBlogId() const { return m_nLastBlogId; }
    int GetOwnerId() const { return m_nOwnerId; }
    int GetTotal() const { return m_nTotal; }
    std::string GetLineText(int line) const;
    CUserPictureStatic* GetOwnerPicture() const { return m_ownerPicture; }
    CFlatButton* GetCloseButton() const { return m_closeButton; }

private:
    // The program's picture in the frame while no owner's picture shows,
    // so the frame is never an empty square.
    void ShowProgramPicture(bool show);
    void OnHideTimer(wxTimerEvent& event);
    // Children take no clicks of their own: presses and releases on them
    // act as on the popup.
    void PassMouseToPopup(wxWindow* child);

    CDataStore& m_store;
    int m_nLastBlogId = 0;
    int m_nOwnerId = 0;
    CDateTime m_lastUpdate;
    int m_nTotal = 0;
    CPictureStatic* m_pictureFrame = nullptr;
    CUserPictureStatic* m_ownerPicture = nullptr;
    CFlatButton* m_closeButton = nullptr;
    std::array<CHtmlStatic*, 3> m_lines{};
    wxTimer m_hideTimer;
    std::function<CDateTime()> m_now;
    std::function<int()> m_queueCount;
    std::function<void(const std::string&)> m_play;
    std::function<bool()> m_switch;
};
