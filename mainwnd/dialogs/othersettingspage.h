// The third page of the settings window. It acts at once, without the save
// button: the run-at-logon switch adds or removes the program's autostart
// entry "Varnelle" after a confirmation, and the synchronise button fetches
// the server's display styles on a worker thread with its progress shown
// (the button stays disabled until the run ends) and then stores the
// server's list as the styles row. There is no browser-settings button: the
// reading views have no settings panel of the system to open.
#pragma once

#include <functional>
#include <string>

#include "mainwnd/dialogs/settingsdlg.h"

class CDataStore;

class CShapedProgressCtrl;

class COtherSettingsPage : public CSettingsPage {
public:
    // The settings give the server of the styles; they outlive the page.
    // The styles are downloaded into styleDir (the Style folder); caption:
    // of the page's message boxes (CAppContext::strCaption).
    COtherSettingsPage(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                       std::string styleDir, std::string caption = {});

    // The switch has toggled itself: asks, then creates or deletes the
    // entry; a refusal puts the switch back.
    void OnRunAtLogon();
    // Asks, then synchronises. TRUE when the list was stored and every file
    // asked for was downloaded ("同步成功!"); FALSE otherwise ("同步失败!")
    // and when the run was not started.
    BOOL OnSyncStyles();
    bool IsSyncing() const { return m_syncing; }

    // The questions' answers (the message box when not set), for tests.
    void SetAskForTesting(std::function<bool(const std::string&)> ask) { m_ask = std::move(ask); }

    CDataStore& m_store;
    CFlatButton* m_browser;
    CFlatButton* m_sync;
    CToggleBitmapButton* m_runAtLogon;
    CShapedProgressCtrl* m_progress;
    // The progress as last shown, and the highest range.
    int m_lastPosition = 0, m_lastRange = 0;
    std::string m_lastProgressText;

private:
    bool Ask(const std::string& question);
    const CProgramSettings& m_settings;
    const std::string m_caption;
    const std::string m_styleDir;
    wxRect m_progressRect;
    bool m_syncing = false;
    std::function<bool(const std::string&)> m_ask;
};
