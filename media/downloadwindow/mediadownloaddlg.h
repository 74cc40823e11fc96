// The media download window: one address (an enclosure or a media link of a
// feed item) downloaded into a folder the user picks, with a progress bar,
// the byte count and the speed in the chart's labels, and a scrolling speed
// chart. A modeless skinned dialog that deletes itself when closed; any
// number of them can be open at once, and a partial file that one of them is
// downloading is refused to the others.
//
// While the engine connects the warning line says so; a failure names its
// reason after the error text (a file that cannot be written, the system's
// reason). An address of a spoken protocol that its engine cannot use is
// said to be wrong, with the file name still proposed. The file-name box
// shows the name the file is saved under (a taken name gets "(n)").
//
// The speed read-out is the kilobytes a second measured over the time since
// the last figure, shown whole; the chart's scale grows with the speed. A
// download whose every byte has arrived is finished even when the window
// is closed at that moment.
//
// When the download completes the item's texts go into the file's summary
// properties, the partial file is renamed, the file's path is recorded in
// the item's enclosure document, and the download button becomes the play
// button (sound and video files open with the desktop's player; any other
// file only shows its folder).
#pragma once

#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "controls/buttons/flatbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/progress/textureprogressctrl.h"
#include "controls/skin/skindialog.h"
#include "controls/toolkit/wxdispatcher.h"
#include "core/settings/settings.h"
#include "core/storage/records.h"
#include "media/download/ftpdownloadengine.h"
#include "media/download/httpdownloadengine.h"
#include "media/download/mediadownloadmodel.h"
#include "media/download/mmsdownloadengine.h"
#include "media/download/rtspdownloadengine.h"
#include "media/downloadwindow/stripchartctrl.h"
#include "media/mediaprompt.h"

class CDataStore;

constexpr UINT IDD_MEDIA_DOWNLOAD = 277;
constexpr int IDC_DOWNLOAD_SOURCE_LABEL = 1117;
constexpr int IDC_DOWNLOAD_SOURCE = 1121;
constexpr int IDC_DOWNLOAD_NAME_LABEL = 1118;
constexpr int IDC_DOWNLOAD_NAME = 1002;
constexpr int IDC_DOWNLOAD_FOLDER_LABEL = 1119;
constexpr int IDC_DOWNLOAD_FOLDER = 1122;
constexpr int IDC_DOWNLOAD_BROWSE = 1123;
constexpr int IDC_DOWNLOAD_WARNING = 1125;
constexpr int IDC_DOWNLOAD_PROGRESS = 1126;
constexpr int IDC_DOWNLOAD_CHART = 1109;

class CMediaDownloadDlg : public CSkinDialog, public CWxMessageTarget {
public:
    enum { kPercentTimer = 1, kSpeedTimer = 2 };

    // settings: the program's, for the media folder and the proxy; they
    // outlive the window.
    CMediaDownloadDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                      const CMediaPrompt& prompt = CMediaPrompt::System());
    ~CMediaDownloadDlg() override;

    BOOL OnInitDialog() override;
    // The address (trimmed) and the item it belongs to (0 for none): picks
    // the engine by the scheme and proposes the file name. An address that
    // no engine can use (another scheme, or one malformed for its own)
    // gets the warning of the supported protocols.
    void SetSource(const std::string& url, int itemId);

    // The download button: starts (or resumes) the download, or plays the
    // finished file.
    void OnOK() override;
    // Stops the download and destroys the window.
    void OnCancel() override;
    void OnBrowseFolder();

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // Timer 1 (every 100 ms while downloading): the percentage and the byte
    // count; timer 2 (every second): the speed read-out and a chart point.
    void OnTimer(int id);

    // What the play button and the folder fallback open (the shell's by
    // default).
    using COpener = std::function<BOOL(const std::string& target)>;
    void SetOpener(COpener opener) { m_open = std::move(opener); }
    // The folder chooser of the browse button; empty gives the system's.
    using CFolderChooser =
        std::function<bool(wxWindow* parent, const std::string& start, std::string& chosen)>;
    void SetFolderChooser(CFolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    // Timer periods in milliseconds (tests slow them down or drive OnTimer).
    void SetTimerPeriods(int percentMs, int speedMs) {
        m_percentMs = percentMs;
        m_speedMs = speedMs;
    }

    // One figure of the speed read-out: when it was taken and what it said.
    struct CSpeedSample {
        std::chrono::steady_clock::time_point at;
        double kilobytes = 0;
        std::string text;
    };
    const std::vector<CSpeedSample>& GetSpeedSamples() const { return m_speedSamples; }

    DownloadProtocol GetProtocol() const { return m_nProtocol; }
    const std::string& GetSourceUrl() const { return m_strSource; }
    const std::string& GetTargetPath() const { return m_strTarget; }
    const CDownloadCounters& GetCounters() const { return m_counters; }
    CDownloadEngineBase* GetEngine();
    CHtmlStatic* GetWarningLine() const { return m_warning; }
    CTextureProgressCtrl* GetProgressBar() const { return m_progress; }
    CStripChartCtrl* GetChart() const { return m_chart; }
    CFlatButton* GetDownloadButton() const { return m_ok; }
    CFlatButton* GetCloseButton() const { return m_cancel; }
    wxTextCtrl* GetSourceBox() const { return m_source; }
    wxTextCtrl* GetNameBox() const { return m_name; }
    wxTextCtrl* GetFolderBox() const { return m_folder; }
    const std::string& GetSpeedText() const { return m_speedText; }
    bool IsTimerRunning(int id) const;

protected:
    // Cascaded from the download window opened last, on the frame's screen;
    // the first one centred on the frame.
    void PlaceWindow() override;

private:
    void ShowError(WPARAM reason = DOWNLOAD_FAILED_UNKNOWN);
    void ShowWarning(const std::string& markup);
    void ShowConnecting();
    // The file name of the path in the file-name box.
    void SetNameBox(const std::string& path);
    void ShowProgressBar();
    void StopDownload();
    void ResetCounters();
    void KillTimers();
    void StartTimers();
    // One figure of the speed read-out and the chart from the bytes since
    // the last one.
    void SampleSpeed();
    // The partial file is whole: its summary, its name, the item's record.
    void FinishFile();
    void OnDownloadTotal(WPARAM total);
    void OnDownloadOffset(WPARAM offset);
    void OnDownloadProgress(WPARAM bytes);
    void OnDownloadFailed(WPARAM reason);
    void OnDownloadDone();
    void PlayFile();

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    CMediaPrompt m_prompt;
    COpener m_open;
    CFolderChooser m_chooseFolder;

    CHtmlStatic* m_warning = nullptr;
    wxTextCtrl* m_source = nullptr;
    wxTextCtrl* m_folder = nullptr;
    wxTextCtrl* m_name = nullptr;
    CFlatButton* m_browse = nullptr;
    CHtmlStatic* m_folderLabel = nullptr;
    CHtmlStatic* m_nameLabel = nullptr;
    CStripChartCtrl* m_chart = nullptr;
    CTextureProgressCtrl* m_progress = nullptr;
    CHtmlStatic* m_sourceLabel = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;

    CBlogItem m_item;
    std::string m_strSource;
    std::string m_strFileName;
    std::string m_strTarget;
    int m_nItemId = 0;
    DownloadProtocol m_nProtocol = kProtocolUnknown;
    CDownloadCounters m_counters;
    std::string m_speedText;
    std::chrono::steady_clock::time_point m_lastSample;
    std::vector<CSpeedSample> m_speedSamples;

    CHttpDownloadEngine m_http;
    CFtpDownloadEngine m_ftp;
    CMmsDownloadEngine m_mms;
    CRtspDownloadEngine m_rtsp;

    wxTimer m_percentTimer;
    wxTimer m_speedTimer;
    int m_percentMs = 100;
    int m_speedMs = 1000;
};
