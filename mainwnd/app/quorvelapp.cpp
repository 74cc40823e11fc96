#include "mainwnd/app/quorvelapp.h"

#include <sys/stat.h>
#include <unistd.h>
#include <wx/dialog.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "controls/pictures/resourceimages.h"
#include "controls/toolkit/commandids.h"
#include "controls/toolkit/toolkitlanguage.h"
#include "controls/toolkit/wxdispatcher.h"
#include "controls/toolkit/wxlogbridge.h"
#include "controls/windows/aboutdlg.h"
#include "core/app/appglobals.h"
#include "core/app/resourcetable.h"
#include "core/app/stringtable.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/secretstore.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/xml/xmldocument.h"
#include "feeds/asynchttprequest.h"
#include "feeds/idqueuehelper.h"
#include "feeds/periodicjobs.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/app/desktopsession.h"
#include "mainwnd/app/fontaliases.h"
#include "mainwnd/app/mousewheelhook.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/app/startchecks.h"
#include "mainwnd/app/teststate.h"
#include "mainwnd/boxes/closingdialog.h"
#include "mainwnd/frame/mainframe.h"
#include "platform/heaptuning.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "platform/registry.h"
#include "platform/sharedlink.h"
#include "platform/singleinstance.h"

wxIMPLEMENT_APP_NO_MAIN(CQuorvelApp);

namespace {

constexpr char kRegistryKey[] = "Software\\Quorvel.Prism";
constexpr char kVersion[] = "8.0";
constexpr UINT IDR_HZKFONT = 201;

// Held for the life of the process; the system drops it when we end.
CSingleInstance g_instanceLock;

// Set by a second start, whose end is not a failure.
bool g_bSecondStart = false;

std::atomic<bool> g_testExitRequested{false};
void OnTestExitSignal(int) {
    g_testExitRequested = true;
}
std::atomic<bool> g_testStateRequested{false};
void OnTestStateSignal(int) {
    g_testStateRequested = true;
}

// A test run can set the periodic jobs' times with QV_TEST_JOB_TIMES, one
// "first/period" pair in milliseconds for each job in job order (message
// poll, refresh tick, queue pump), separated by commas; an empty or
// malformed pair leaves that job's times.
void ApplyTestJobTimes() {
    const char* text = std::getenv("QV_TEST_JOB_TIMES");
    if (!text || !*text) return;
    std::string rest = text;
    for (int job = 0; job < kPeriodicJobCount && !rest.empty(); ++job) {
        const size_t comma = rest.find(',');
        const std::string pair = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        unsigned long first = 0, period = 0;
        char slash = 0, extra = 0;
        if (std::sscanf(pair.c_str(), "%lu%c%lu%c", &first, &slash, &period, &extra) == 3 &&
            slash == '/' && period > 0)
            SetPeriodicJobTimes(job, {static_cast<DWORD>(first), static_cast<DWORD>(period)});
    }
}

// Start-up and exit steps whose windows this program does not have (the
// about box, the closing fade) are called at their place in the order and do
// nothing.

// Creates the timer queue and its three periodic jobs (message poll, refresh
// tick, queue pump); shows the job's message for each one that cannot be
// created.
void CreatePeriodicJobs(std::shared_ptr<CIDQueue_Helper> queue,
                        std::shared_ptr<const CProgramSettings> settings,
                        std::shared_ptr<const CAppContext> app) {
    ApplyTestJobTimes();
    InitTimerQueue();
    ::CreatePeriodicJobs(std::move(queue), std::move(settings),
                         [app](const std::string& text) { AppMessageBox(text, app->strCaption); });
}
// Removes the waiting entries of the refresh queue.
void DeleteWaitingRefreshes(CIDQueue_Helper& queue) {
    queue.DelAll();
}
// Releases the timer queue: the periodic jobs stop.
void ReleasePeriodicJobs() {
    ReleaseTimerQueue();
}
// Entries of refreshes still running.
int GetRunningRefreshCount(const CIDQueue_Helper& queue) {
    return queue.GetCount();
}
// The closing countdown while refreshes still run; its modal loop serves
// their answers.
void RunClosingCountdown(const CIDQueue_Helper& queue) {
    CClosingCountdownDialog dialog(nullptr, queue);
    dialog.ShowModal();
}
// The about box, modal until it is closed.
void RunAboutDialog() {
    CAboutDlg dialog(nullptr, kVersion);
    dialog.ShowModal();
}
// Starts the main window's grey fade (every 100 ms) while the countdown
// waits.
void StartClosingFade(CMainFrame* frame) {
    if (frame) frame->StartGreyFade();
}

void MakeFolder(const std::string& path) {
    mkdir(path.c_str(), 0700);
}

// A second start raises the running copy. One that is still starting gets
// a few seconds to come up; one that never answers is reported, since this
// start would otherwise end with nothing on the screen.
bool RaiseFirstCopy(const std::string& name) {
    std::string reason;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (RaiseRunningInstance(name, 1000, &reason)) return true;
        usleep(250 * 1000);
    }
    ReportStartFailure("Varnelle 已在运行,但无法与它联系!", reason);
    return false;
}

}  // namespace

CQuorvelApp::CQuorvelApp() {
    NameWindowsAfterDesktopEntry(*this);
    for (UINT id : {ID_APP_ABOUT, ID_EXIT_PROGRAM, ID_APP_EXIT})
        Bind(wxEVT_MENU, &CQuorvelApp::OnCommand, this, WxIdFromCommand(id));
    m_testSignalTimer.Bind(wxEVT_TIMER, &CQuorvelApp::OnTestSignalTimer, this);
}

bool CQuorvelApp::OnInit() {
    if (InitInstance()) return true;
    if (m_pMainFrame) {
        // Undoes the frame's mark and link as its normal close does.
        m_pMainFrame->Close(true);
        m_pMainFrame = nullptr;
    }
    ExitInstance();  // returns only after a second start
    g_bSecondStart = m_bSecondInstanceRaised != FALSE;
    return false;
}

int CQuorvelApp::OnExit() {
    return ExitInstance();
}

BOOL CQuorvelApp::InitInstance() {
    LogToFile(DefaultLogFile("quorvel"));
    // Again now the toolkit is up: its start set the class of the windows
    // it makes itself from the program's name.
    NameWindowsAfterDesktopEntry(*this);
    LogDisplaySession();
    RouteWxDiagnosticsToLog();
    RegisterProgramResources();
    RegisterFontAliases();
    UseChineseToolkitTexts();
    SetFatalMessageHook(
        [app = m_app](const std::string& text) { AppMessageBox(text, app->strCaption); });

    // One running copy: a second start raises the first and ends.
    const std::string exeName = GetExecutableBaseName();
    std::string lockError;
    if (!g_instanceLock.Acquire(exeName, &lockError)) {
        if (!lockError.empty()) {
            ReportStartFailure("创建运行锁失败!", lockError);
            return FALSE;
        }
        m_bSecondInstance = TRUE;
        m_bSecondInstanceRaised = RaiseFirstCopy(exeName) ? TRUE : FALSE;
        return FALSE;
    }

    // Ends the process with its message when the executable is misnamed.
    CheckReaderExecutable();
    const std::string dir = GetInstallDir();

    // What the program writes lives in the user's folder; the program
    // folder is only read.
    std::string userError;
    if (!PrepareUserDir(userError)) {
        ReportStartFailure("创建用户数据文件夹失败!", userError);
        return FALSE;
    }
    const std::string userData = GetUserDataDir();
    // From here on a test can see the start's own boxes in the reports.
    InstallTestSignals();
    CheckInterfaceFont();

    m_app->strTempDir = PrepareTempDir();
    ClearFolder(m_app->strTempDir.substr(0, m_app->strTempDir.size() - 1), FALSE, FALSE);

    m_app->strStyleDir = GetUserDir() + "Style";
    MakeFolder(m_app->strStyleDir);
    m_app->strStyleDir += "/";

    ExtractHtmlResource(IDR_HTML_DEFAULT_MEDIA, userData + "default_media.xsl");
    ExtractHtmlResource(IDR_HTML_DEFAULT_LIST, userData + "default_list.xsl");
    ExtractHtmlResource(IDR_HTML_DEFAULT_BLOG, userData + "default_blog.xsl");

    {
        CRegKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kRegistryKey) != ERROR_SUCCESS &&
            key.Create(HKEY_LOCAL_MACHINE, kRegistryKey) != ERROR_SUCCESS) {
            AppMessageBox("创建注册表失败!", m_app->strCaption);
            return FALSE;
        }
        key.SetStringValue("QVPath", dir);
        key.SetStringValue("QVVersion", kVersion);
    }

    std::string error;
    m_hResDll = LoadResourceModule(dir + "KXRes.so", &error);
    if (!m_hResDll) {
        ReportStartFailure("加载资源文件失败!", error);
        return FALSE;
    }
    m_app->hFontGlyphs = FindModuleResource(m_hResDll, "HZKFONT", IDR_HZKFONT);
    LoadEmoticonPictures(m_hResDll);
    LoadSharedImageLists(m_hResDll);

    // A damaged database is found before anything is read or written in it.
    if (!CheckUserDatabase()) return FALSE;
    if (!m_database.Open(GetDatabaseFile(), error)) {
        ReportStartFailure("打开数据库失败!", error);
        return FALSE;
    }
    m_bDatabaseOpen = true;
    m_database.Upgrade();
    // A row that cannot be read leaves its defaults.
    LoadProgramSettings(m_store, *m_settings);

    m_pMainFrame = new CMainFrame(m_store, m_settings, m_app);
    SetTopWindow(m_pMainFrame);
    if (!m_pMainFrame->LoadFrame(IDR_MAINFRAME)) return FALSE;
    m_pMainFrame->LoadAccelTable(IDR_QUORVETYPE);

    // No document named on the command line: one empty reading window.
    m_pMainFrame->NewReadingWindow();

    m_pMainFrame->Maximize(true);
    m_pMainFrame->Show(true);
    m_pMainFrame->Update();

    m_app->strCaption = LoadResString(IDS_CAPTION);

    // The feed DTD is read before the periodic jobs exist: their threads
    // parse feeds with it.
    std::string dtd;
    ReadTextFile(dir + "Data/W3HTML.ini", dtd);
    LoadW3HtmlDtd(dtd);
    // A style reads its companions from its own folder and the program
    // folder's Data/, and nothing else: the user's own Data/ holds the
    // exported blog list and the favourites.
    SetXslReadableFolders({dir + "Data/"});

    CreatePeriodicJobs(m_pMainFrame->SharedRefreshQueue(), m_settings, m_app);
    InstallMouseWheelHook();
    // Passwords an older version kept in the database that no Secret Service
    // could take: the user hears that they last for this run only.
    CallAfter([this] {
        if (TakeSecretNotKeptNotice()) AppMessageBox(kSecretNotKeptText, m_app->strCaption);
    });
    return TRUE;
}

void CQuorvelApp::OnCommand(wxCommandEvent& event) {
    switch (CommandFromWxId(event.GetId())) {
        case ID_APP_ABOUT:
            OnAppAbout();
            break;
        case ID_EXIT_PROGRAM:
            OnExitProgram();
            break;
        case ID_APP_EXIT:
            // The framework's own exit: closes the main window without the
            // exit command's steps.
            if (m_pMainFrame) SendMessage(m_pMainFrame->GetSafeHwnd(), WM_CLOSE, 0, 0);
            break;
        default:
            event.Skip();
            break;
    }
}

void CQuorvelApp::OnAppAbout() {
    RunAboutDialog();
}

LRESULT CQuorvelApp::OnExitProgram() {
    const std::shared_ptr<CIDQueue_Helper> queue =
        m_pMainFrame ? m_pMainFrame->SharedRefreshQueue() : nullptr;
    if (queue) DeleteWaitingRefreshes(*queue);
    ReleasePeriodicJobs();
    if (!m_pMainFrame) return 0;
    const HWND hwnd = m_pMainFrame->GetSafeHwnd();
    if (GetRunningRefreshCount(*queue) > 0) {
        SendMessage(hwnd, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
        StartClosingFade(m_pMainFrame);
        RunClosingCountdown(*queue);
    }
    const LRESULT result = SendMessage(hwnd, WM_CLOSE, 0, 0);
    CloseOtherWindows();
    return result;
}

void CQuorvelApp::CloseOtherWindows() {
    // The program ends with its main window: the other windows on the screen
    // go too. A window with a parent goes with it; one without closes as its
    // close box closes it (a download window stops its transfer and keeps the
    // partial file for a resume, a modal dialog ends its loop and is left to
    // the code that runs it), and one that only hides is destroyed. Hidden
    // windows belong to code that keeps them.
    auto going = [this](wxWindow* w) {
        return !wxTopLevelWindows.Member(w) || w->IsBeingDeleted() || IsScheduledForDestruction(w);
    };
    const std::vector<wxWindow*> others(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* w : others) {
        if (w == m_pMainFrame || going(w) || w->GetParent() || !w->IsShown()) continue;
        const auto* dialog = dynamic_cast<wxDialog*>(w);
        const bool modal = dialog && dialog->IsModal();
        w->Close(false);
        if (!modal && !going(w)) w->Destroy();
    }
}

int CQuorvelApp::ExitInstance() {
    if (m_bSecondInstance) return 0;

    // Nobody may wait on the user-interface thread from here on.
    ShutdownMessaging();
    CWxDispatcher::Get().Stop();
    ReleasePeriodicJobs();
    // Runs that were blocked in a send are free now; none may still be
    // inside the program while it is taken apart.
    WaitForPeriodicJobs(2000);
    // The requests still under way are cancelled and their thread joined.
    ShutdownAsyncRequests();

    FreeResourceImages();
    m_app->hFontGlyphs = {};
    if (m_hResDll) {
        FreeResourceModule(m_hResDll);
        m_hResDll = nullptr;
    }

    m_database.Close();
    // Nothing to compact when the database was never opened.
    if (m_bDatabaseOpen) CompactProgramDatabase();

    if (!m_app->strTempDir.empty())
        ClearFolder(m_app->strTempDir.substr(0, m_app->strTempDir.size() - 1), FALSE, FALSE);
    RemoveMouseWheelHook();
    HardExit();
    return 0;
}

// A test run can ask for the exit command with TestExitSignal() when
// QV_TEST_EXIT_SIGNAL is set; the command then runs on the user-interface
// thread exactly as from the menu. With QV_TEST_STATE_FILE set, SIGUSR2
// asks for the report of the windows in that file (teststate.h). Neither
// signal is taken when its setting is off.
void CQuorvelApp::InstallTestSignals() {
    const char* exitOn = std::getenv("QV_TEST_EXIT_SIGNAL");
    const bool exitSignal = exitOn && *exitOn;
    m_strTestStateFile = TestStateFile();
    if (exitSignal) std::signal(TestExitSignal(), OnTestExitSignal);
    if (!m_strTestStateFile.empty()) {
        CountTopLevelPaints();
        std::signal(SIGUSR2, OnTestStateSignal);
    }
    if (exitSignal || !m_strTestStateFile.empty()) m_testSignalTimer.Start(50);
    // The first report tells the test that requests are taken from now on.
    if (!m_strTestStateFile.empty()) g_testStateRequested = true;
}

void CQuorvelApp::OnTestSignalTimer(wxTimerEvent&) {
    if (g_testStateRequested.exchange(false) && !m_strTestStateFile.empty()) {
        // Whole or not at all for the reader, but not flushed to the disk:
        // a wait for the disk here would hold the windows' painting.
        const std::string report = BuildTestStateReport(m_pMainFrame, ++m_nTestStateNumber);
        const std::string part = m_strTestStateFile + ".part";
        if (FILE* f = std::fopen(part.c_str(), "wb")) {
            const bool written = std::fwrite(report.data(), 1, report.size(), f) == report.size();
            if (std::fclose(f) == 0 && written)
                std::rename(part.c_str(), m_strTestStateFile.c_str());
        }
    }
    if (!g_testExitRequested.exchange(false)) return;
    // Asked for in a box of the start, before there is a frame to close.
    if (!m_pMainFrame) HardExit();
    // Not from inside the timer: the countdown's loop would hold it, and
    // the reports with it.
    CallAfter([this] {
        if (m_pMainFrame) m_pMainFrame->ExecuteCommand(ID_EXIT_PROGRAM);
    });
}

BOOL HardExit() {
    std::fflush(nullptr);
    _exit(-1);
    return TRUE;
}

int QuorvelMain(int argc, char** argv) {
    TuneProcessHeap();
    ChooseDisplayBackend();
    int code = wxEntry(argc, argv);
    // A second start ends quietly with success.
    return g_bSecondStart ? 0 : code;
}
