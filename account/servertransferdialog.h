// The backup and restore window: a small shaped window per transfer that
// shows the transfer's picture and a striped bar while its request runs on
// a thread of its own, then hides, tells the outcome in a message box and
// destroys itself. Several may run at once; each answer reaches its own
// window only while that window exists.
//
// A backup whose file could not be exported, packed or read sends nothing:
// the window says why at once.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <string>

#include "account/servertransfer.h"
#include "controls/markup/htmlstatic.h"
#include "controls/progress/stripedprogressctrl.h"
#include "controls/skin/bitmapdialog.h"
#include "controls/toolkit/wxdispatcher.h"
#include "core/settings/settings.h"

class CDataStore;

constexpr UINT IDD_SERVER_TRANSFER = 259;
constexpr int IDC_TRANSFER_LABEL = 1074;
constexpr int IDC_TRANSFER_PROGRESS = 118;

class CServerTransferDialog : public CBitmapDialog, public CWxMessageTarget {
public:
    struct CHost {
        // How the outcome is told (a message box without a caption by
        // default; the frame hands its DialogMessenger).
        std::function<void(wxWindow* owner, const std::string& text)> message;
        // After a favourites restore went in: reload both branches.
        std::function<void()> afterFavorites;
        // A step left empty: that of DefaultBackupSteps on the dialog's store.
        CBackupSteps steps;
        // Timer 1's period (shortened by tests).
        int tickMs = 100;
    };

    // The settings outlive the dialog.
    CServerTransferDialog(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                          int mode);
    CServerTransferDialog(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                          int mode, CHost host);
    ~CServerTransferDialog() override;

    BOOL OnInitDialog() override;
    // Builds the request and starts it (after the window is shown). FALSE
    // when nothing was sent; the outcome has then been told already.
    BOOL Start();

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) override;

    int GetMode() const { return m_nMode; }
    // TRUE once the outcome was told.
    BOOL IsDone() const { return m_bDone; }
    const std::string& GetResultText() const { return m_result; }
    CStripedProgressCtrl* GetProgress() const { return m_progress; }
    CHtmlStatic* GetModeLabel() const { return m_label; }
    int GetStep() const { return m_nStep; }

private:
    void OnTick(wxTimerEvent&);
    void OnPicturePaint(wxPaintEvent&);
    void Finish(const std::string& text);

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    int m_nMode;
    CHost m_host;
    BOOL m_bDone = FALSE;
    int m_nStep = 0;
    std::string m_result;
    CHtmlStatic* m_label = nullptr;
    CStripedProgressCtrl* m_progress = nullptr;
    wxWindow* m_picture = nullptr;
    wxTimer m_timer;
};
