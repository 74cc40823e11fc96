#include "media/downloadwindow/mediadownloaddlg.h"

#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/dialogplacement.h"
#include "controls/placement/windowdrag.h"
#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "media/downloadwindow/downloadart.h"
#include "platform/shell.h"

namespace {

const char* const kCaption =
    "<b><font size=\"+2\" face=\"宋体\" color=\"green\">日记下载</font></b>";
const char* const kSourceLabel = "<font size=\"0\" face=\"宋体\" color=\"blue\">媒体源：</font>";
const char* const kFolderLabel = "<font size=\"0\" face=\"宋体\" color=\"blue\">下载到：</font>";
const char* const kNameLabel = "<font size=\"0\" face=\"宋体\" color=\"blue\">文件名：</font>";
const char* const kUnsupportedWarning =
    "<font size=\"0\" face=\"宋体\" color=\"red\">警告:只支持HTTP FTP MMS "
    "RTSP协议的下载!</font>";
const char* const kErrorText = "警告:下载出错,请重试!";
const char* const kBadAddressWarning =
    "<font size=\"0\" face=\"宋体\" color=\"red\">警告:媒体源的地址有误,无法下载!</font>";
const char* const kConnecting =
    "<font size=\"0\" face=\"宋体\" color=\"blue\">正在连接服务器...</font>";
const char* const kEmptyName = "请输入您要下载的日记文件的名称!";
const char* const kMissingFolder = "当前文件下载路径不存在,请重新设置!";
const char* const kResumeQuestion =
    "检测到上次文件下载并未完成，需要断点续传吗？(选择'否'将重新下载)";
const char* const kBrowseTitle = "选择媒体下载的目录：";

constexpr COLORREF kChartBackground = 0xF7DFD6;
constexpr COLORREF kChartGrid = 0xAC7A64;
constexpr COLORREF kChartPlot = 0xF75FD6;
// The chart's scale at the start, in KB a second.
constexpr double kChartUpper = 128.0;

int ChartLimit(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, INT_MAX));
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

CMediaDownloadDlg::CMediaDownloadDlg(wxWindow* parent, CDataStore& store,
                                     const CProgramSettings& settings, const CMediaPrompt& prompt)
    : CSkinDialog(IDD_MEDIA_DOWNLOAD, parent),
      m_store(store),
      m_settings(settings),
      m_prompt(prompt),
      m_open([](const std::string& target) { return ShellOpen(target); }),
      m_percentTimer(this, kPercentTimer),
      m_speedTimer(this, kSpeedTimer) {
    // The downloads follow the profile's offline switch and transfer options.
    const std::shared_ptr<const CHttpNetwork> network = settings.Network().transport;
    for (CDownloadEngineBase* engine :
         std::initializer_list<CDownloadEngineBase*>{&m_http, &m_ftp, &m_mms, &m_rtsp})
        engine->SetNetwork(network);
    auto rect = [this](int x, int y, int cx, int cy) { return DialogRect(x, y, cx, cy); };
    auto label = [&](int id, wxRect r) {
        return new CHtmlStatic(this, id, r.GetPosition(), r.GetSize());
    };
    auto edit = [&](int id, wxRect r, long style) {
        auto* box = new wxTextCtrl(this, id, wxEmptyString, r.GetPosition(), r.GetSize(),
                                   style | wxBORDER_SIMPLE);
        box->SetFont(GetFont());
        return box;
    };
    m_warning = label(IDC_DOWNLOAD_WARNING, rect(10, 53, 160, 8));
    // The source box shows the address; the download never reads it back.
    m_source = edit(IDC_DOWNLOAD_SOURCE, rect(40, 12, 124, 12), wxTE_READONLY);
    m_folder = edit(IDC_DOWNLOAD_FOLDER, rect(40, 40, 107, 12), 0);
    m_name = edit(IDC_DOWNLOAD_NAME, rect(40, 26, 124, 12), 0);
    const wxRect browse = rect(151, 41, 17, 11);
    m_browse =
        new CFlatButton(this, IDC_DOWNLOAD_BROWSE, "...", browse.GetPosition(), browse.GetSize());
    m_folderLabel = label(IDC_DOWNLOAD_FOLDER_LABEL, rect(9, 42, 30, 9));
    m_nameLabel = label(IDC_DOWNLOAD_NAME_LABEL, rect(9, 27, 30, 9));
    const wxRect chart = rect(1, 62, 170, 55);
    m_chart = new CStripChartCtrl;
    m_chart->Create(0, chart, this, IDC_DOWNLOAD_CHART);
    const wxRect bar = rect(5, 53, 159, 10);
    m_progress = new CTextureProgressCtrl(this, IDC_DOWNLOAD_PROGRESS, bar.GetPosition(),
                                          bar.GetSize(), wxBORDER_SIMPLE);
    m_sourceLabel = label(IDC_DOWNLOAD_SOURCE_LABEL, rect(9, 13, 30, 9));
    const wxRect ok = rect(40, 118, 37, 12), cancel = rect(103, 118, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("下载"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseFolder(); }, IDC_DOWNLOAD_BROWSE);
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { OnTimer(e.GetId()); });
    AttachMessageTarget(this);
}

CMediaDownloadDlg::~CMediaDownloadDlg() {
    KillTimers();
    StopDownload();
    DetachMessageTarget();
}

BOOL CMediaDownloadDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(kCaption);
    if (CHtmlStatic* caption = GetCaption()) {
        // The first row of the form starts right under the caption: the
        // caption's band ends above it.
        const wxRect band = caption->GetRect();
        const int firstRow = m_source->GetPosition().y;
        if (band.GetBottom() >= firstRow)
            caption->SetSize(band.x, 2, band.width, std::max(12, firstRow - 3));
    }
    m_sourceLabel->SetText(kSourceLabel);
    m_folderLabel->SetText(kFolderLabel);
    m_nameLabel->SetText(kNameLabel);
    m_warning->SetText(kUnsupportedWarning);
    for (CHtmlStatic* l : {m_sourceLabel, m_folderLabel, m_nameLabel, m_warning}) {
        // A press on a label drags the dialog.
        l->SetNotify(false);
        l->SetTransparent(TRUE);
    }
    m_folder->SetValue(wxString::FromUTF8(m_settings.Base().MEDIAPATH));

    m_browse->SetTransparent(FALSE);
    m_ok->SetTransparent(FALSE);
    m_cancel->SetTransparent(FALSE);
    m_ok->SetIcons(wxBitmap(DrawDownloadIcon(IDI_DOWNLOAD_START, 16)));
    m_cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);

    m_progress->SetBitmap(IDB_PROGRESS_TEXTURE, FALSE);
    m_progress->SetRange(0, 100);
    m_progress->SetStep(1);

    m_chart->SetRange(0.0, 128.0, 1);
    m_chart->SetXLimit(0);
    m_chart->SetYUnits("速度");
    m_chart->SetXUnits("下载总字节数");
    m_chart->SetBackgroundColor(kChartBackground);
    m_chart->SetGridColor(kChartGrid);
    m_chart->SetPlotColor(kChartPlot);
    return TRUE;
}

void CMediaDownloadDlg::PlaceWindow() {
    // The first one where every dialog opens: centred on the frame, on its
    // screen.
    CSkinDialog::PlaceWindow();
    const wxSize size = GetSize();
    const int index = wxDisplay::GetFromPoint(GetPosition() + wxPoint(size.x / 2, size.y / 2));
    const wxRect area =
        wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
    // The others each a caption's height further right and down from the
    // one opened last, so that every caption stays in sight and in reach.
    CMediaDownloadDlg* last = nullptr;
    for (wxWindow* window : wxTopLevelWindows) {
        auto* other = dynamic_cast<CMediaDownloadDlg*>(window);
        if (other && other != this && other->IsShown() && !other->IsBeingDeleted()) last = other;
    }
    if (!last) return;
    // Where it is on the screen now (moved, or placed by the window
    // manager); one that was taken to another screen: this one starts on
    // the frame's.
    const wxRect lastRect = GetRectOnScreen(last);
    if (!area.Intersects(lastRect)) return;
    const CHtmlStatic* caption = GetCaption();
    const int step = std::max(FromDIP(16), caption ? caption->GetRect().GetBottom() + 4 : 0);
    wxPoint at = lastRect.GetPosition() + wxPoint(step, step);
    // Off the screen's edge the cascade starts again at its top left.
    if (!area.Contains(wxRect(at, size))) at = area.GetPosition();
    Move(at);
}

CDownloadEngineBase* CMediaDownloadDlg::GetEngine() {
    switch (m_nProtocol) {
        case kProtocolHttp:
            return &m_http;
        case kProtocolFtp:
            return &m_ftp;
        case kProtocolMms:
            return &m_mms;
        case kProtocolRtsp:
            return &m_rtsp;
        default:
            return nullptr;
    }
}

void CMediaDownloadDlg::SetSource(const std::string& url, int itemId) {
    m_strSource = Trim(url);
    m_nItemId = itemId;
    // An ftp address's user and password are not shown.
    m_source->SetValue(wxString::FromUTF8(StripUrlCredentials(m_strSource)));
    m_nProtocol = GetDownloadProtocol(m_strSource);
    m_strFileName.clear();
    CDownloadEngineBase* engine = GetEngine();
    if (!engine) {
        ShowWarning(kUnsupportedWarning);
        m_ok->Enable(false);
        m_name->SetValue(wxString());
        return;
    }
    m_item = CBlogItem();
    m_item.id = itemId;
    BOOL exists = FALSE;
    if (itemId > 0 && m_store.GetItem(&m_item, &exists) && exists)
        m_strFileName = MakeDefaultDownloadName(m_item.title, m_strSource);
    else
        m_item = CBlogItem();
    m_name->SetValue(wxString::FromUTF8(m_strFileName));
    // A protocol we speak, at an address its engine cannot use (a bad
    // host or port): said at once, and nothing to start.
    if (!engine->Init(GetSafeHwnd(), m_strSource, std::string(), FALSE, "", "")) {
        ShowWarning(kBadAddressWarning);
        m_ok->Enable(false);
        return;
    }
    ShowProgressBar();
    m_ok->Enable(true);
}

void CMediaDownloadDlg::ShowWarning(const std::string& markup) {
    m_progress->Hide();
    m_warning->SetText(markup);
    m_warning->Show();
}

void CMediaDownloadDlg::ShowProgressBar() {
    m_warning->Hide();
    m_progress->Show();
}

void CMediaDownloadDlg::SetNameBox(const std::string& path) {
    m_name->SetValue(wxString::FromUTF8(std::filesystem::path(path).filename().string()));
}

void CMediaDownloadDlg::ShowConnecting() {
    ShowWarning(kConnecting);
}

void CMediaDownloadDlg::ShowError(WPARAM reason) {
    std::string text = kErrorText;
    const std::string why = DownloadFailureText(reason, m_nProtocol);
    if (!why.empty()) text += "(" + why + ")";
    ShowWarning("<font size=\"0\" face=\"宋体\" color=\"red\">" + text + "</font>");
    m_ok->Enable(true);
}

void CMediaDownloadDlg::ResetCounters() {
    m_counters.Reset();
}

void CMediaDownloadDlg::StopDownload() {
    CDownloadEngineBase* engine = m_counters.active ? GetEngine() : nullptr;
    m_counters.active = false;
    if (!engine) return;
    engine->Stop();
    // The stop came as the last bytes arrived: the file is whole, and is
    // kept as the finished file it is, whatever becomes of the window.
    if (engine->HasCompleted()) {
        m_counters.finished = true;
        FinishFile();
    }
}

void CMediaDownloadDlg::KillTimers() {
    m_speedTimer.Stop();
    m_percentTimer.Stop();
}

void CMediaDownloadDlg::StartTimers() {
    if (m_speedTimer.IsRunning()) return;
    m_lastSample = std::chrono::steady_clock::now();
    m_speedTimer.Start(m_speedMs);
    m_percentTimer.Start(m_percentMs);
}

bool CMediaDownloadDlg::IsTimerRunning(int id) const {
    return (id == kPercentTimer ? m_percentTimer : m_speedTimer).IsRunning();
}

void CMediaDownloadDlg::OnOK() {
    wxBusyCursor wait;
    if (m_counters.finished) {
        PlayFile();
        return;
    }
    CDownloadEngineBase* engine = GetEngine();
    if (!engine) return;
    StopDownload();
    KillTimers();
    ResetCounters();
    m_speedSamples.clear();
    m_chart->SetRange(0.0, kChartUpper, 1);

    std::string name = Trim(m_name->GetValue().utf8_string());
    CleanFileName(name);
    name = FitDownloadFileName(name);
    if (name.empty()) {
        m_prompt.Message(this, kEmptyName, wxOK);
        m_name->SetFocus();
        return;
    }
    std::string folder = Trim(m_folder->GetValue().utf8_string());
    const std::string mediaFolder = m_settings.Base().MEDIAPATH;
    if (folder.empty()) folder = mediaFolder;
    // The program's own media folder is made on first use; a folder the
    // user typed must exist.
    if (!folder.empty() && folder == mediaFolder && !IsFolder(folder)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }
    if (folder.empty() || !IsFolder(folder)) {
        m_prompt.Message(this, kMissingFolder, wxOK);
        m_folder->SetFocus();
        return;
    }
    if (folder.back() != '/') folder += '/';

    m_ok->Enable(false);
    m_strTarget = MakeUniqueFileName(folder, name);
    SetNameBox(m_strTarget);
    BOOL resume = FALSE;
    if (FileExists(m_strTarget + DOWNLOAD_PARTIAL_SUFFIX))
        resume = m_prompt.Message(this, kResumeQuestion, wxYES_NO | wxICON_QUESTION) == wxYES;

    BOOL started = FALSE;
    if (m_nProtocol == kProtocolHttp || m_nProtocol == kProtocolFtp) {
        // The network user and password go to a proxy only.
        const CNetworkSettings net = m_settings.Network();
        started = engine->Init(GetSafeHwnd(), m_strSource, m_strTarget, net.ISPROXY ? TRUE : FALSE,
                               net.PROXYNAME, net.PROXYPWD);
    } else {
        started = engine->Init(GetSafeHwnd(), m_strSource, m_strTarget, FALSE, "", "");
    }
    // Start refuses a partial file that another window is downloading.
    if (started) started = engine->Start(resume);
    if (started) {
        m_counters.active = true;
        ShowConnecting();
    } else {
        ShowError();
    }
}

void CMediaDownloadDlg::OnCancel() {
    KillTimers();
    StopDownload();
    DetachMessageTarget();
    Destroy();
}

void CMediaDownloadDlg::OnBrowseFolder() {
    const std::string start = m_folder->GetValue().utf8_string();
    std::string chosen;
    bool confirmed = false;
    if (m_chooseFolder) {
        confirmed = m_chooseFolder(this, start, chosen);
    } else {
        wxDirDialog dlg(this, wxString::FromUTF8(kBrowseTitle), wxString::FromUTF8(start));
        confirmed = dlg.ShowModal() == wxID_OK;
        if (confirmed) chosen = dlg.GetPath().utf8_string();
    }
    if (confirmed) m_folder->SetValue(wxString::FromUTF8(chosen));
}

LRESULT CMediaDownloadDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg < WM_DOWNLOAD_TOTAL || msg > WM_DOWNLOAD_OFFSET) return 0;
    // A message of a download that was stopped, or of another engine.
    CDownloadEngineBase* engine = GetEngine();
    if (!engine || !m_counters.active || !engine->IsCurrentMessage(lParam)) return 0;
    switch (msg) {
        case WM_DOWNLOAD_TOTAL:
            OnDownloadTotal(wParam);
            break;
        case WM_DOWNLOAD_OFFSET:
            OnDownloadOffset(wParam);
            break;
        case WM_DOWNLOAD_PROGRESS:
            OnDownloadProgress(wParam);
            break;
        case WM_DOWNLOAD_FAILED:
            OnDownloadFailed(wParam);
            break;
        case WM_DOWNLOAD_DONE:
            OnDownloadDone();
            break;
    }
    return 0;
}

void CMediaDownloadDlg::OnDownloadTotal(WPARAM total) {
    m_counters.OnTotal(total);
    m_chart->SetXLimit(ChartLimit(total));
    ShowProgressBar();
    StartTimers();
}

void CMediaDownloadDlg::OnDownloadOffset(WPARAM offset) {
    m_counters.OnOffset(offset);
    // A server that names no size sends no total: the data starts here,
    // and the speed and the byte count move all the same.
    ShowProgressBar();
    StartTimers();
}

void CMediaDownloadDlg::OnDownloadProgress(WPARAM bytes) {
    m_counters.OnProgress(bytes);
}

void CMediaDownloadDlg::OnDownloadFailed(WPARAM reason) {
    m_counters.active = false;
    ShowError(reason);
    KillTimers();
}

void CMediaDownloadDlg::OnTimer(int id) {
    if (id == kPercentTimer) {
        m_progress->SetPos(m_counters.Percent());
        m_progress->Refresh(false);
        m_chart->SetXUnits("下载:" + m_counters.ReceivedDigits() + "B");
    } else if (id == kSpeedTimer) {
        SampleSpeed();
    }
}

void CMediaDownloadDlg::SampleSpeed() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_lastSample).count();
    m_lastSample = now;
    double kilobytes = 0;
    m_speedText = m_counters.TakeSpeedSample(seconds, kilobytes);
    m_speedSamples.push_back({now, kilobytes, m_speedText});
    // A faster line than the chart's scale holds gets a larger scale, so
    // that it is drawn inside the plot rather than along its top; its
    // limit in whole kilobytes, which the room left of the plot holds.
    const CStripChartModel& chart = m_chart->GetModel();
    const double upper = DownloadChartUpper(chart.Upper(), kilobytes);
    if (upper != chart.Upper()) m_chart->SetRange(chart.Lower(), upper, 0);
    m_chart->SetYUnits(m_speedText);
    m_chart->AppendPoint(kilobytes);
}

void CMediaDownloadDlg::FinishFile() {
    const std::string partial = m_strTarget + DOWNLOAD_PARTIAL_SUFFIX;
    if (m_nItemId > 0 && m_item.id == m_nItemId) WriteDownloadSummary(partial, m_item, m_strSource);
    if (!RenameFile(partial, m_strTarget)) {
        // The name was taken while the download ran: the next free one.
        const std::filesystem::path target(m_strTarget);
        const std::string other =
            MakeUniqueFileName(target.parent_path().string() + "/", target.filename().string());
        if (RenameFile(partial, other)) m_strTarget = other;
    }
    if (m_nItemId > 0) RecordDownloadedFile(m_store, m_nItemId, m_strSource, m_strTarget);
}

void CMediaDownloadDlg::OnDownloadDone() {
    // The engine is finished: nothing more to stop.
    m_counters.active = false;
    m_counters.finished = true;
    FinishFile();
    SetNameBox(m_strTarget);
    // A download quicker than a second has had no figure yet: the speed of
    // the whole of it.
    if (m_speedSamples.empty() && m_speedTimer.IsRunning()) SampleSpeed();

    m_ok->SetIcons(wxBitmap(DrawDownloadIcon(IDI_DOWNLOAD_PLAY, 16)));
    m_ok->SetLabel(wxString::FromUTF8("播放"));
    m_ok->Enable(true);
    KillTimers();
    ShowProgressBar();
    m_progress->SetPos(100);
    m_progress->Refresh(false);
    // Without a size from the server the count received stands in for it.
    const std::uint64_t total = m_counters.Total() ? m_counters.Total() : m_counters.Received();
    m_chart->SetXUnits("下载:" + std::to_string(total) + "B");
    wxBell();
}

void CMediaDownloadDlg::PlayFile() {
    if (!m_open) return;
    // A feed names the file: only sound and video are opened; anything else
    // is shown in its folder, never run.
    if (IsPlayableMediaFile(m_strTarget))
        m_open(m_strTarget);
    else
        m_open(std::filesystem::path(m_strTarget).parent_path().string());
}
