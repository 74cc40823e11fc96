// The reader's application object: start-up, the exit command and shut-down.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <memory>
#include <string>

#include "core/app/appglobals.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "platform/resourcemodule.h"
#include "platform/wintypes.h"

class CMainFrame;

class CQuorvelApp : public wxApp {
public:
    CQuorvelApp();

    // wx entry points: start-up and shut-down.
    bool OnInit() override;
    int OnExit() override;

    // Start-up; FALSE ends the program (ExitInstance still runs).
    BOOL InitInstance();
    // Shut-down. Except after a second start it never returns: it ends the
    // process itself.
    int ExitInstance();

    void OnAppAbout();
    LRESULT OnExitProgram();

    CMainFrame* GetMainFrame() const { return m_pMainFrame; }

    HMODULE m_hResDll = nullptr;
    BOOL m_bSecondInstance = FALSE;
    // The second start reached the running copy (and ends with success).
    BOOL m_bSecondInstanceRaised = FALSE;

private:
    void OnCommand(wxCommandEvent& event);
    void OnTestSignalTimer(wxTimerEvent& event);
    void InstallTestSignals();
    // After the main frame: every other top-level window of the program.
    void CloseOtherWindows();

    // The program's database and its store: opened at start, handed to the
    // main frame (which passes them on), closed at shut-down.
    CDatabase m_database;
    CDataStore m_store{m_database};
    CMainFrame* m_pMainFrame = nullptr;
    bool m_bDatabaseOpen = false;
    // The program's settings, shared with the main frame and the jobs.
    std::shared_ptr<CProgramSettings> m_settings = std::make_shared<CProgramSettings>();
    // The folders and resources prepared at start, handed to the main frame.
    std::shared_ptr<CAppContext> m_app = std::make_shared<CAppContext>();
    wxTimer m_testSignalTimer;
    std::string m_strTestStateFile;
    unsigned m_nTestStateNumber = 0;
};

wxDECLARE_APP(CQuorvelApp);
// The application object, as the rest of the program names it.
#define theApp wxGetApp()

// The reader's main(): runs the application object.
int QuorvelMain(int argc, char** argv);

// Ends the process at once with exit code -1; no clean-up runs.
BOOL HardExit();
