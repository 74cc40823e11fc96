// The collection box: a small, always-on-top window shaped by its picture,
// near the top right of the screen, with an analog clock. Links dragged from
// a browser onto it open the add-blog dialog with their address; a click on
// its tip spot shows the date, time and lunar date, one on its window spot
// (or a double click anywhere) brings back the main window, and its context
// menu is the main window's tray menu. It is see-through where the desktop
// composites windows and opaque where it does not.
#pragma once

#include <wx/timer.h>

#include <memory>
#include <string>

#include "controls/skin/bitmapdialog.h"
#include "core/dates/datetime.h"
#include "platform/wintypes.h"

class CAnalogClock;
class CLinkDropTarget;
class CPPTooltip;

// What the box asks of the main window.
class ICollectionBoxHost {
public:
    virtual ~ICollectionBoxHost() = default;
    // Shows and raises the main window (as its tray icon does).
    virtual void RestoreMainWindow() = 0;
    // Runs the add-blog dialog modally with the address filled in.
    virtual void RunAddBlog(const std::string& address) = 0;
    // Shows the tray menu at the box's client point and runs the command
    // chosen (none when the menu is dismissed).
    virtual void ShowBoxMenu(wxWindow* box, const wxPoint& point) = 0;
};

// The tip's mark-up for a moment: the date, weekday and time, the lunar
// date, a rule and the hint. The weekday is empty for an invalid date.
std::string BuildCollectionTipText(const CDateTime& now);

class CCollectionBox : public CBitmapDialog {
public:
    enum ESpot { kNoSpot, kMainWindowSpot, kTipSpot };
    static constexpr UINT kTemplateId = 233;
    static constexpr UINT kTipIconId = 290;
    static constexpr BYTE kAlpha = 176;

    // parent: the window it belongs to (the frame), if any.
    explicit CCollectionBox(ICollectionBoxHost& host, wxWindow* parent = nullptr);
    ~CCollectionBox() override;

    BOOL OnInitDialog() override;

    // Which spot of the picture a client point falls on.
    static ESpot HitSpot(const wxPoint& client);

    // The link drop: brings back the main window, then opens the add-blog
    // dialog with the address.
    LRESULT OnUrlDropped(const std::string& address);
    // The tip of the tip spot, at the client point, for the time now.
    void ShowTip(const wxPoint& client);

    // The shown flag the main frame's toggle flips (1 at construction).
    BOOL IsBoxShown() const { return m_bShown; }
    void SetBoxShown(BOOL shown);
    // Puts the box at the top right of the display: x = width - box - 30, y = 20.
    void PlaceAtTopRight();

    CLinkDropTarget* GetLinkDropTarget() const { return m_dropTarget; }
    CAnalogClock* GetClock() const { return m_clock; }
    CPPTooltip* GetTip() const { return m_tip.get(); }
    // "Now" for the tip (the local time when not set).
    void SetClockForTesting(std::function<CDateTime()> now) { m_now = std::move(now); }

private:
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftDouble(wxMouseEvent& e);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnTopmostTimer(wxTimerEvent&);
    void KeepOnTop();

    ICollectionBoxHost& m_host;
    CAnalogClock* m_clock = nullptr;
    std::unique_ptr<CPPTooltip> m_tip;
    wxBitmap m_tipIcon;
    CLinkDropTarget* m_dropTarget = nullptr;  // owned by the window
    BOOL m_bShown = 1;
    wxTimer m_timer;
    std::function<CDateTime()> m_now;
};

class CMainFrame;
// The main frame as the box's host: the tray icon's restore, the frame's
// add-blog dialog (nothing when it has none) and the tray menu, whose
// command goes through the frame's router.
std::unique_ptr<ICollectionBoxHost> MakeFrameBoxHost(CMainFrame& frame);
