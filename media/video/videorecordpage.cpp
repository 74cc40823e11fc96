/*
 * Runs the camera page: it shows a still picture until a preview, recording or playback starts,
 * then swaps in the capture area. The button handlers drive m_capture and, when a step succeeds,
 * switch the picture, the times and the enabled buttons together. Times are counted in 250 ms
 * timer ticks, not asked of the capture: recording moves position and length together, playback
 * moves the position up to that length. OnInitDialog has to follow the constructor, since it fills
 * the camera list, sets the slider range and chooses the file path.
 */
#include "media/video/videorecordpage.h"

#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>

#include "controls/art/colorhelpers.h"
#include "controls/art/recordingart.h"
#include "controls/skin/backgroundprovider.h"
#include "core/files/installdir.h"
#include "platform/shell.h"

namespace {

// What the camera list shows on a machine without a camera.
const char* const kNoCamera = "没有找到摄像头";

// Milliseconds become seconds with two decimals: 1250 gives 1.25.
std::string TimeText(const char* label, int ms) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\n %s:\n\n\n%.2f 秒", label, ms / 1000.0);
    return buf;
}

}  // namespace

// Only builds and places the child windows. They belong to this panel, which destroys them, so the
// raw pointers are not deleted here.
CVideoRecordPage::CVideoRecordPage(wxWindow* parent, const CMediaPrompt& prompt,
                                   CCameraSystem cameras, const wxPoint& pos)
    : wxPanel(parent, IDD_VIDEO_RECORD_PAGE, pos, kRecordPageSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_prompt(prompt),
      m_capture(std::move(cameras)),
      m_shellOpen([](const std::string& path) { return ShellOpen(path); }) {
    // wxAutoBufferedPaintDC in OnPaint needs this style, and it has to be set before the first
    // paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Labels that show what lies behind them take the colour from here.
    if (parent) SetBackgroundColour(parent->GetBackgroundColour());
    m_cameraLabel = new CHtmlStatic(this, IDC_VIDEO_CAMERA_LABEL);
    m_cameraList = new wxChoice(this, IDC_VIDEO_CAMERA_LIST);
    m_quality = new CBitmapSlider(this, IDC_VIDEO_QUALITY);
    m_position = new CHtmlStatic(this, IDC_MEDIA_POSITION);
    m_area = new wxWindow(this, IDC_VIDEO_AREA);
    m_area->SetBackgroundColour(*wxBLACK);
    m_still = new CPictureStatic(this, IDC_VIDEO_STILL);
    m_length = new CHtmlStatic(this, IDC_MEDIA_LENGTH);
    m_preview = new wxButton(this, IDC_VIDEO_PREVIEW, wxString::FromUTF8("预览"), wxDefaultPosition,
                             wxDefaultSize, wxBU_EXACTFIT);
    // The preview button is not one of m_buttons, so it gets its own binding.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreview(); }, IDC_VIDEO_PREVIEW);
    m_buttons.Create(this, "录制",
                     {[this] { OnRecord(); }, [this] { OnPlay(); }, [this] { OnPause(); },
                      [this] { OnResume(); }, [this] { OnStop(); }});
    Bind(wxEVT_PAINT, &CVideoRecordPage::OnPaint, this);
    Layout();
}

// A tick calls back into the page, so both timers stop before its members are destroyed.
CVideoRecordPage::~CVideoRecordPage() {
    m_timer1.Stop();
    m_timer2.Stop();
}

bool CVideoRecordPage::Layout() {
    // The template's columns; the rows take the toolkit's heights of a
    // drop-down list and a button.
    const wxSize page = GetClientSize();
    const int listH = std::max(m_cameraList->GetBestSize().y, CDialogUnits::Y(13));
    const int buttonH = m_buttons.BestHeight();
    const int x1 = CDialogUnits::X(34), w1 = CDialogUnits::X(82), x2 = CDialogUnits::X(117);
    const int labelH = CDialogUnits::Y(12);
    m_cameraLabel->SetSize(CDialogUnits::X(3), (listH - labelH) / 2, CDialogUnits::X(28), labelH);
    // The slider ends short of the page's right edge, where the frame
    // around the pages runs, and the list short of the slider.
    const int sliderH = std::max(m_quality->GetSize().y, 14);
    const int sliderW = std::max(m_quality->GetSize().x, 40);
    // With a page 300 wide and a slider 100 wide, the slider starts at 196 at the latest, even
    // when its column x2 lies further right.
    const int sliderX = std::min(x2, page.x - sliderW - 4);
    // The list gives up width first: it keeps its column width only while that ends 3 pixels
    // before the slider.
    m_cameraList->SetSize(x1, 0, std::min(w1, sliderX - 3 - x1), listH);
    m_quality->SetSize(sliderX, (listH - sliderH) / 2, sliderW, sliderH);
    const int top = listH + 4;
    const int buttons = page.y - buttonH - 2;
    // With a page 300 high and list and buttons 26 each, top is 30, buttons 272 and this 236. The
    // floor of 40 keeps the area usable on a very low page, where it may then reach into the
    // button row.
    const int height = std::max(40, buttons - top - 6);
    m_position->SetSize(CDialogUnits::X(1), top, CDialogUnits::X(32), height);
    m_area->SetSize(x1, top, w1, height);
    // The still has the same rectangle as the capture area, because ShowStill shows one in place
    // of the other.
    m_still->SetSize(x1, top, w1, height);
    m_length->SetSize(x2, top, CDialogUnits::X(32), height);
    m_preview->SetSize(0, buttons, CDialogUnits::X(24), buttonH);
    m_buttons.Place(CDialogUnits::X(25), buttons, CDialogUnits::X(24), buttonH,
                    CDialogUnits::X(25));
    return true;
}

void CVideoRecordPage::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The flat fill is needed when no parent background was painted, as nothing else clears the
    // page.
    if (!PaintParentBackground(this, dc)) {
        dc.SetBackground(wxBrush(ToWxColour(kRecordPageColor)));
        dc.Clear();
    }
}

BOOL CVideoRecordPage::OnInitDialog() {
    wxFont bold = m_preview->GetFont();
    bold.MakeBold();
    m_preview->SetFont(bold);
    m_cameraLabel->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">摄像头：</font>");
    for (CHtmlStatic* display : {m_length, m_position}) {
        display->SetTransparent(FALSE);
        display->SetBkColor(kRecordPageColor);
    }
    m_length->SetText(TimeText("长度", 0));
    m_position->SetText(TimeText("位置", 0));
    m_still->m_bTransparent = FALSE;
    m_still->m_crBackground = 0xF7DFD6;
    // The picture in the install folder wins; the built-in bitmap serves when it cannot be loaded.
    if (!m_still->LoadFile(GetInstallDir() + "Data/kx.bmp")) m_still->SetBitmap(IDB_VIDEO_STILL);

    std::vector<std::string> names;
    m_capture.EnumDevices(names);
    // InitCaptureDevice passes the selected row as the camera's index, so the rows must keep the
    // order of EnumDevices.
    for (const auto& n : names) m_cameraList->Append(wxString::FromUTF8(n));
    // No camera: the list says so, and has nothing to pick.
    m_hasCamera = !names.empty();
    if (!m_hasCamera) m_cameraList->Append(wxString::FromUTF8(kNoCamera));
    m_cameraList->SetSelection(0);
    m_cameraList->Enable(m_hasCamera);

    m_quality->SetChannelBitmaps(IDB_SLIDER_CHANNEL, IDB_SLIDER_ACTIVE, TRUE,
                                 CBitmapSlider::kPixelColor, 0, 0);
    int hi = 0, lo = 0, def = 0;
    // The range arrives with the high end first, while SetRange takes the low end first.
    m_capture.GetQualityRange(hi, lo, def);
    m_quality->SetRange(lo, hi, FALSE);
    m_quality->SetPos(def);
    m_quality->SetMargin(4, 0, 4, 0);
    // A page step is a sixteenth of the range: 0 to 100 gives 6 by integer division.
    m_quality->SetPageSize((hi - lo) / 16);
    // The constructor's layout came before the bitmaps and fonts were set, so the control sizes
    // are read again.
    Layout();

    m_buttons.SetCapable(m_hasCamera, true);
    ShowButtons(CRecordButtons::State::kIdle);
    m_strPath = GetUserDataDir() + "KXVideo.avi";
    ShowStill(true);
    return TRUE;
}

wxButton* CVideoRecordPage::GetButton(int id) const {
    return id == IDC_VIDEO_PREVIEW ? m_preview : m_buttons.Get(id);
}

// Also call this after m_bRecorded changes, since the buttons learn of a finished recording only
// here.
void CVideoRecordPage::ShowButtons(CRecordButtons::State state) {
    m_buttons.Show(state, m_bRecorded != FALSE);
    m_preview->Enable(state == CRecordButtons::State::kIdle && m_hasCamera);
}

void CVideoRecordPage::ShowStill(bool still) {
    m_still->Show(still);
    m_area->Show(!still);
}

void CVideoRecordPage::ShowTimes() {
    m_length->SetText(TimeText("长度", m_nLength));
    m_position->SetText(TimeText("位置", m_nPosition));
}

// Camera, quality and path are read at this moment, so a change applies from the next preview or
// recording. It reports its own failure, and callers just return.
BOOL CVideoRecordPage::InitCaptureDevice() {
    const wxSize area = m_area->GetClientSize();
    if (!m_capture.CreateCaptureWindow(m_strPath, m_cameraList->GetSelection(), m_quality->GetPos(),
                                       m_area, 0, 0, area.x, area.y)) {
        m_prompt.Message(this, "初始化视频设备失败!", wxOK);
        return FALSE;
    }
    return TRUE;
}

void CVideoRecordPage::OnPreview() {
    wxBusyCursor wait;
    // The still comes back first, so a failure below leaves the picture showing rather than an
    // empty area.
    ShowStill(true);
    if (!InitCaptureDevice()) return;
    if (!m_capture.StartPreview()) {
        m_prompt.Message(this, "视频预览失败!", wxOK);
        return;
    }
    ShowStill(false);
    // No timer runs during a preview, so both times stay at zero.
    m_nPosition = m_nLength = 0;
    ShowTimes();
    ShowButtons(CRecordButtons::State::kRunning);
}

void CVideoRecordPage::OnRecord() {
    wxBusyCursor wait;
    ShowStill(true);
    if (!InitCaptureDevice()) return;
    if (!m_capture.StartRecord()) {
        // The capture window was already created by InitCaptureDevice, so a failed start has to
        // remove it again.
        m_capture.DestroyCaptureWindow();
        char text[1024];
        std::snprintf(text, sizeof text, "视频录制失败,可能文件：%s 正被占用!", m_strPath.c_str());
        m_prompt.Message(this, text, wxOK);
        return;
    }
    ShowStill(false);
    m_nPosition = m_nLength = 0;
    ShowTimes();
    m_timer1.Start(250);
    ShowButtons(CRecordButtons::State::kRunning);
}

// Yes hands the file to the shell and leaves the page's state alone; any other answer plays it in
// the page.
void CVideoRecordPage::OnPlay() {
    wxBusyCursor wait;
    if (m_prompt.Message(this, "是否用Windows媒体播放器打开？", wxYES_NO | wxICON_QUESTION) ==
        wxYES) {
        m_shellOpen(m_strPath);
        return;
    }
    ShowStill(true);
    if (!m_capture.Play()) {
        m_prompt.Message(this, "视频播放失败!", wxOK);
        return;
    }
    ShowStill(false);
    // m_nLength is kept, because OnTimer ends the playback when the position reaches it.
    m_nPosition = 0;
    m_timer2.Start(250);
    ShowButtons(CRecordButtons::State::kRunning);
}

void CVideoRecordPage::OnPause() {
    wxBusyCursor wait;
    m_capture.Pause();
    // Asked after Pause, so this relies on GetMode still naming the paused work. OnResume relies
    // on the same to restart the right timer.
    const int mode = m_capture.GetMode();
    if (mode == CVideoCapture::kPlaying) m_timer2.Stop();
    if (mode == CVideoCapture::kRecording) m_timer1.Stop();
    ShowButtons(CRecordButtons::State::kPaused);
    // Only a paused preview offers to save its image. The buttons already show the paused state
    // while the question is open.
    if (mode == CVideoCapture::kPreviewing &&
        m_prompt.Message(this, "是否将当前的预览的图像保存下来？", wxYES_NO | wxICON_QUESTION) ==
            wxYES)
        m_capture.SaveSnapshot(std::string(), m_prompt, this);
}

void CVideoRecordPage::OnResume() {
    wxBusyCursor wait;
    m_capture.Resume();
    const int mode = m_capture.GetMode();
    // The counters are not reset, so counting goes on from where the pause left it.
    if (mode == CVideoCapture::kPlaying) m_timer2.Start(250);
    if (mode == CVideoCapture::kRecording) m_timer1.Start(250);
    ShowButtons(CRecordButtons::State::kRunning);
}

void CVideoRecordPage::OnStop() {
    wxBusyCursor wait;
    // Read before Stop, as the mode decides which timer ends and whether a recording was made.
    const int mode = m_capture.GetMode();
    if (mode == CVideoCapture::kPlaying) m_timer2.Stop();
    if (mode == CVideoCapture::kRecording) {
        m_timer1.Stop();
        // Has to be set before ShowButtons below, which passes it on to the buttons.
        m_bRecorded = TRUE;
    }
    m_capture.Stop();
    ShowStill(true);
    ShowButtons(CRecordButtons::State::kIdle);
}

// Four recording ticks make 1000 ms. Playing that back ends on the fourth tick, when the position
// reaches 1000.
void CVideoRecordPage::OnTimer(int id) {
    if (id == 1) {
        m_nPosition += 250;
        m_nLength = m_nPosition;
        ShowTimes();
    } else if (id == 2) {
        // The cap keeps the shown position from passing the length when the length is no multiple
        // of the tick.
        m_nPosition = std::min(m_nPosition + 250, m_nLength);
        if (m_nPosition >= m_nLength) {
            // OnStop stops this timer only while the mode is kPlaying, so it is stopped here
            // whatever the capture reports.
            m_timer2.Stop();
            OnStop();
            // What was played can be played again.
            m_buttons.Show(CRecordButtons::State::kIdle, true);
        }
        m_position->SetText(TimeText("位置", m_nPosition));
    }
}

// Fills in the path whether or not anything was recorded; IsRecorded tells that. Work under way is
// recognised by the enabled stop button, not by the capture's mode.
void CVideoRecordPage::GetRecording(CMediaUploadRecord& record) {
    record.path = m_strPath;
    record.typeId = MEDIA_TYPE_VIDEO;
    // A running recording is finished into its file first.
    if (m_buttons.Get(IDC_MEDIA_STOP)->IsEnabled()) OnStop();
}
