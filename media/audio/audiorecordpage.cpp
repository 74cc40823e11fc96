/*
 * Records sound to a file and plays it back, with a level meter, running times and volume sliders.
 * The buttons start the recorder or the player, and m_nMode (0 recording, 1 playing) tells pause,
 * resume and stop which of them to act on. Both share m_wave and the file at m_strPath: stopping a
 * recording writes it, playing reads it. The devices report to the message target, where OnMessage
 * passes their buffers to the meter, while two timers count the shown times. OnInitDialog has to
 * run before any button, as it sets the path, the owners and the device lists.
 */
#include "media/audio/audiorecordpage.h"

#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>

#include "controls/art/colorhelpers.h"
#include "controls/art/recordingart.h"
#include "controls/markup/wxtext.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/toolkit/controlevents.h"
#include "core/files/installdir.h"
#include "media/audio/levelbands.h"
#include "media/audio/wavemessages.h"

namespace {

wxRect Du(int x, int y, int cx, int cy) {
    return wxRect(CDialogUnits::X(x), CDialogUnits::Y(y), CDialogUnits::X(cx), CDialogUnits::Y(cy));
}

// What a list shows on a machine without a device of its kind.
const char* const kNoRecordingDevice = "没有录音设备";
const char* const kNoPlaybackDevice = "没有放音设备";

// 1250 ms is shown as 1.25 seconds; the blank line sets the figure below its label.
std::string TimeText(const char* label, int ms) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "\n %s:\n\n%.2f 秒", label, ms / 1000.0);
    return buf;
}

}  // namespace

CAudioRecordPage::CAudioRecordPage(wxWindow* parent, const CMediaPrompt& prompt, const wxPoint& pos)
    : wxPanel(parent, IDD_AUDIO_RECORD_PAGE, pos, kRecordPageSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_prompt(prompt) {
    // Needed by the buffered DC in OnPaint, which covers the whole page itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Labels that show what lies behind them take the colour from here.
    if (parent) SetBackgroundColour(parent->GetBackgroundColour());
    // The rectangles given to the controls here are only starting sizes; Layout moves them all.
    auto make = [](auto* control, const wxRect& r) {
        control->SetSize(r);
        return control;
    };
    m_micLabel = new CHtmlStatic(this, IDC_AUDIO_MIC_LABEL, Du(2, 2, 29, 12).GetPosition(),
                                 Du(2, 2, 29, 12).GetSize());
    m_micList = make(new wxChoice(this, IDC_AUDIO_MIC_LIST), Du(34, 0, 82, 13));
    m_micSlider = new CBitmapSlider(this, IDC_AUDIO_MIC_SLIDER, Du(117, 0, 46, 15).GetPosition(),
                                    Du(117, 0, 46, 15).GetSize());
    m_speakerLabel = new CHtmlStatic(this, IDC_AUDIO_SPEAKER_LABEL, Du(2, 18, 29, 12).GetPosition(),
                                     Du(2, 18, 29, 12).GetSize());
    m_speakerList = make(new wxChoice(this, IDC_AUDIO_SPEAKER_LIST), Du(34, 16, 82, 13));
    m_speakerSlider =
        new CBitmapSlider(this, IDC_AUDIO_SPEAKER_SLIDER, Du(117, 16, 46, 15).GetPosition(),
                          Du(117, 16, 46, 15).GetSize());
    m_position = new CHtmlStatic(this, IDC_MEDIA_POSITION, Du(1, 32, 32, 46).GetPosition(),
                                 Du(1, 32, 32, 46).GetSize());
    m_meter = new CLevelMeterCtrl(this, IDC_AUDIO_METER, Du(34, 32, 82, 46).GetPosition(),
                                  Du(34, 32, 82, 46).GetSize());
    m_length = new CHtmlStatic(this, IDC_MEDIA_LENGTH, Du(117, 32, 32, 46).GetPosition(),
                               Du(117, 32, 32, 46).GetSize());
    // The handlers go by position: record, play, pause, resume, stop.
    m_buttons.Create(this, "录音",
                     {[this] { OnRecord(); }, [this] { OnPlay(); }, [this] { OnPause(); },
                      [this] { OnResume(); }, [this] { OnStop(); }});
    // Layout reads sizes from the lists, a slider and the buttons, so they must all exist by now.
    Layout();
    Bind(wxEVT_WM_BITMAPSLIDER_MOVED, [this](wxCommandEvent& e) { OnVolumeSlider(e.GetId()); });
    // Handled like the final move, so the volume follows the knob while it is dragged.
    Bind(wxEVT_WM_BITMAPSLIDER_MOVING, [this](wxCommandEvent& e) { OnVolumeSlider(e.GetId()); });
    Bind(wxEVT_PAINT, &CAudioRecordPage::OnPaint, this);
}

bool CAudioRecordPage::Layout() {
    // The template's columns; the rows grow to the toolkit's own heights
    // of a drop-down list and a button, which are taller than the
    // template's.
    const wxSize page = GetClientSize();
    const int listH = std::max(m_micList->GetBestSize().y, CDialogUnits::Y(13));
    const int buttonH = m_buttons.BestHeight();
    const int row2 = listH + 2;
    const int x1 = CDialogUnits::X(34), w1 = CDialogUnits::X(82), x2 = CDialogUnits::X(117);
    // Centres a control of height h in a row: 20 pixels in a row of 30 start 5 below its top.
    auto centre = [](wxWindow* w, int x, int top, int height, int width, int h) {
        w->SetSize(x, top + (height - h) / 2, width, h);
    };
    const int labelH = CDialogUnits::Y(12);
    // The sliders take their picture's width; they end short of the
    // page's right edge, where the frame around the pages runs, and the
    // lists end short of them.
    const int sliderH = std::max(m_micSlider->GetSize().y, 14);
    const int sliderW = m_micSlider->GetSize().x;
    // On a page 300 wide with an 80 wide slider, the slider starts at 216 at the latest, and the
    // list ends at 213 or before.
    const int sliderX = std::min(x2, page.x - sliderW - 4);
    const int listW = std::min(w1, sliderX - 3 - x1);
    centre(m_micLabel, CDialogUnits::X(2), 0, listH, CDialogUnits::X(29), labelH);
    m_micList->SetSize(x1, 0, listW, listH);
    centre(m_micSlider, sliderX, 0, listH, sliderW, sliderH);
    centre(m_speakerLabel, CDialogUnits::X(2), row2, listH, CDialogUnits::X(29), labelH);
    m_speakerList->SetSize(x1, row2, listW, listH);
    centre(m_speakerSlider, sliderX, row2, listH, sliderW, sliderH);
    const int top = row2 + listH + 4;
    const int buttons = page.y - buttonH - 2;
    // The meter and the two time labels share the height left between the lists and the buttons.
    // With the row starting at 60 and the buttons at 168 that is 102 pixels; on a low page it
    // stays at 30 and may then reach into the buttons' row.
    const int height = std::max(30, buttons - top - 6);
    m_position->SetSize(CDialogUnits::X(1), top, CDialogUnits::X(32), height);
    m_meter->SetSize(x1, top, w1, height);
    m_length->SetSize(x2, top, CDialogUnits::X(32), height);
    m_buttons.Place(CDialogUnits::X(4), buttons, CDialogUnits::X(26), buttonH, CDialogUnits::X(28));
    return true;
}

CAudioRecordPage::~CAudioRecordPage() {
    // No tick may come in while the devices and controls it works with are being taken down.
    m_timer1.Stop();
    m_timer2.Stop();
    // The devices go before the window's handle does.
    m_recorder.Close();
    m_player.Close();
    m_micVolume.Close();
    m_speakerVolume.Close();
    DetachMessageTarget();
}

void CAudioRecordPage::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // The plain colour is used only when the parent has no background to lend.
    if (!PaintParentBackground(this, dc)) {
        dc.SetBackground(wxBrush(ToWxColour(kRecordPageColor)));
        dc.Clear();
    }
}

BOOL CAudioRecordPage::OnInitDialog() {
    // Comes first because the mixer controls, the recorder and the player below are all tied to
    // this handle.
    const HWND self = AttachMessageTarget(this);
    // The 36 bands must agree with the count OnWaveData asks for.
    m_meter->SetBands(36, 15);
    m_meter->StartDecayTimer(55);

    m_speakerLabel->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">扬声器：</font>");
    m_micLabel->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">麦克风：</font>");
    for (CHtmlStatic* display : {m_length, m_position}) {
        display->SetTransparent(FALSE);
        display->SetBkColor(kRecordPageColor);
    }
    m_length->SetText(TimeText("长度", 0));
    m_position->SetText(TimeText("位置", 0));

    // Devices by their ids: the list entry's index names its device, so
    // nothing is skipped between the two. Without any device of a kind the
    // list says so, and offers nothing to pick.
    m_canRecord = HasWaveInDevice() != FALSE;
    m_canPlay = HasWaveOutDevice() != FALSE;
    // Without a device the vector stays empty although the list gets one line of notice. That
    // line's index then matches no device, which OnRecord and OnPlay check for.
    if (m_canRecord) m_micDevices = EnumWaveInDevices();
    if (m_canPlay) m_speakerDevices = EnumWaveOutDevices();
    for (const auto& d : m_micDevices) m_micList->Append(WxFromUtf8(d.name));
    for (const auto& d : m_speakerDevices) m_speakerList->Append(WxFromUtf8(d.name));
    if (!m_canRecord) m_micList->Append(WxFromUtf8(kNoRecordingDevice));
    if (!m_canPlay) m_speakerList->Append(WxFromUtf8(kNoPlaybackDevice));
    if (m_micList->GetCount() > 0) m_micList->SetSelection(0);
    if (m_speakerList->GetCount() > 0) m_speakerList->SetSelection(0);
    m_micList->Enable(m_canRecord);
    m_speakerList->Enable(m_canPlay);

    for (CBitmapSlider* s : {m_speakerSlider, m_micSlider})
        s->SetChannelBitmaps(IDB_SLIDER_CHANNEL, IDB_SLIDER_ACTIVE, TRUE,
                             CBitmapSlider::kPixelColor, 0, 0);
    SetUpVolume(m_speakerVolume, m_speakerSlider, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, DWORD(-1));
    SetUpVolume(m_micVolume, m_micSlider, MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);

    // The sliders now have their pictures' sizes.
    Layout();
    m_buttons.SetCapable(m_canRecord, m_canPlay);
    m_buttons.Show(CRecordButtons::State::kIdle, false);
    // One fixed name: saving a new recording replaces the one before.
    m_strPath = GetUserDataDir() + "KXAudio.wav";
    m_recorder.SetOwner(self);
    m_player.SetOwner(self);
    return TRUE;
}

// Ties a slider to a mixer volume. The factory and the message sink are set before Open, so that
// Open already uses them. If the control cannot be opened, the slider keeps its own range, and
// OnMixerChange passes over the control because it tests HasControl first.
void CAudioRecordPage::SetUpVolume(CMixerControl& control, CBitmapSlider* slider, DWORD destination,
                                   DWORD source) {
    if (m_mixerFactory) control.SetFactory(m_mixerFactory);
    control.SetMessageSink([this](const std::string& text) { m_prompt.Message(this, text, wxOK); });
    if (!control.Open(GetSafeHwnd(), destination, source, MIXERCONTROL_CONTROLTYPE_VOLUME)) return;
    const long lo = control.GetMinimum(), hi = control.GetMaximum();
    slider->SetRange(static_cast<int>(lo), static_cast<int>(hi), FALSE);
    long left = 0, right = 0;
    // The slider has a single knob, so it shows the left channel; OnVolumeSlider writes its value
    // to both, which evens out any balance the user had set.
    if (control.GetValue(left, right) == 1) slider->SetPos(static_cast<int>(left));
    slider->SetMargin(4, 0, 4, 0);
    // One page step is a sixteenth of the range: for 0 to 65535 that is 4095.
    slider->SetPageSize(static_cast<int>((hi - lo) / 16));
}

// Returns nothing, which lets the handlers report and leave in a single return statement.
void CAudioRecordPage::Fail(const std::string& text) {
    m_prompt.Message(this, text, wxOK);
}

// The length grows only while recording; during playback just the position is redrawn.
void CAudioRecordPage::ShowTimes(bool length) {
    if (length) m_length->SetText(TimeText("长度", m_nLength));
    m_position->SetText(TimeText("位置", m_nPosition));
}

// Starts a new recording. Each step that fails reports and leaves, and the times, the timer, the
// buttons and m_nMode change only once the recorder runs, so a failed start does not touch them.
void CAudioRecordPage::OnRecord() {
    if (m_recorder.IsRecording() && !m_recorder.Close()) return Fail("关闭输入音频失败!");
    // A recorder left open by a failed start is closed too, so the device
    // is free for the new one.
    m_recorder.Close();
    // 8000 samples a second of 16 bits each. Set before the device is asked, since CanRecord reads
    // the format from the wave.
    m_wave.SetFormat(1, 8000, 16);
    const int sel = m_micList->GetSelection();
    // With no selection, or one that has no device behind it, the default device is tried.
    const CAudioDevice device(sel >= 0 && static_cast<size_t>(sel) < m_micDevices.size()
                                  ? m_micDevices[sel].id
                                  : std::string(kDefaultAudioDevice));
    // No device at all (one that went since the page opened) is told apart
    // from one that lacks the format.
    if (!device.CanRecord(m_wave))
        return Fail(device.Opens(true) ? "音频设备不支持指定的音频格式!"
                                       : "没有找到录音设备,请检查声卡和麦克风!");
    // The format and the device have to be in place before Open.
    m_recorder.SetFormat(m_wave);
    m_recorder.SetDevice(device);
    if (!m_recorder.Open()) return Fail("打开音频输入设备失败!");
    if (!m_recorder.Record(4096)) {
        // Recording did not start, so the device is given back at once.
        m_recorder.Close();
        return Fail("音频录制失败!");
    }
    m_nPosition = m_nLength = 0;
    m_timer1.Start(250);
    m_buttons.Show(CRecordButtons::State::kRunning, true);
    m_nMode = 0;
}

void CAudioRecordPage::OnPlay() {
    if (m_player.IsPlaying() && !m_player.Close()) return Fail("关闭输出音频失败!");
    m_player.Close();
    try {
        // Replaces what m_wave holds, format included, by the file's contents; CanPlay below then
        // judges the format of the file.
        m_wave.Load(m_strPath);
    } catch (const CWaveFileException&) {
        return Fail("音频播放失败!");
    }
    const int sel = m_speakerList->GetSelection();
    const CAudioDevice device(sel >= 0 && static_cast<size_t>(sel) < m_speakerDevices.size()
                                  ? m_speakerDevices[sel].id
                                  : std::string(kDefaultAudioDevice));
    if (!device.CanPlay(m_wave))
        return Fail(device.Opens(false) ? "音频设备不支持指定的音频格式!"
                                        : "没有找到放音设备,请检查声卡和扬声器!");
    m_player.SetWave(m_wave);
    m_player.SetDevice(device);
    if (!m_player.Open()) return Fail("打开音频输出设备失败!");
    // As with recording, m_nMode switches to playback only after this succeeds.
    if (!m_player.Play(-1, -1)) {
        m_player.Close();
        return Fail("音频播放失败!");
    }
    m_nPosition = 0;
    m_timer2.Start(250);
    m_buttons.Show(CRecordButtons::State::kRunning, true);
    m_nMode = 1;
}

void CAudioRecordPage::OnPause() {
    if (m_nMode == 0) {
        if (!m_recorder.Pause()) return Fail("暂停录制失败!");
        // Stopped only after the device has paused; if that fails, the time goes on counting with
        // the sound.
        m_timer1.Stop();
    } else {
        if (!m_player.Pause()) return Fail("暂停播放失败!");
        m_timer2.Stop();
    }
    m_buttons.Show(CRecordButtons::State::kPaused, true);
}

void CAudioRecordPage::OnResume() {
    if (m_nMode == 0) {
        if (!m_recorder.Continue()) return Fail("继续录制失败!");
        // The position is not reset, so the count goes on from where the pause left it.
        m_timer1.Start(250);
    } else {
        if (!m_player.Continue()) return Fail("继续播放失败!");
        m_timer2.Start(250);
    }
    m_buttons.Show(CRecordButtons::State::kRunning, true);
}

void CAudioRecordPage::OnStop() {
    if (m_nMode == 0) {
        if (!m_recorder.Close()) return Fail("关闭输入音频失败!");
        // The samples are fetched once the recorder has closed, and m_wave is then what gets
        // saved.
        m_recorder.GetWave(m_wave);
        m_timer1.Stop();
        try {
            m_wave.Save(m_strPath);
        } catch (const CWaveFileException&) {
            // A failed save is reported, but the page still goes back to idle below.
            Fail("音频录制失败!");
        }
    } else {
        // A player that does not close is reported too, and the timer and the buttons are reset
        // all the same.
        if (!m_player.Close()) Fail("关闭输出音频失败!");
        m_timer2.Stop();
    }
    m_buttons.Show(CRecordButtons::State::kIdle, true);
}

void CAudioRecordPage::OnTimer(int id) {
    // Timer 1 runs while recording, timer 2 while playing. The times are counted in steps of 250
    // ms, the timers' interval, and not read from the device.
    if (id == 1) {
        m_nPosition += 250;
        m_nLength = m_nPosition;
        ShowTimes(true);
    } else if (id == 2) {
        // Stops at the recorded length. After a recording of 1000 ms the fourth tick reaches it,
        // ends the timer and sets the buttons to idle; the player itself is closed at the next
        // OnPlay or OnStop in playing mode.
        m_nPosition = std::min(m_nPosition + 250, m_nLength);
        if (m_nPosition == m_nLength) {
            m_timer2.Stop();
            m_buttons.Show(CRecordButtons::State::kIdle, true);
        }
        ShowTimes(false);
    }
}

void CAudioRecordPage::OnVolumeSlider(int id) {
    if (id == IDC_AUDIO_SPEAKER_SLIDER) {
        const long v = m_speakerSlider->GetPos();
        m_speakerVolume.SetValue(v, v);
    } else if (id == IDC_AUDIO_MIC_SLIDER) {
        const long v = m_micSlider->GetPos();
        m_micVolume.SetValue(v, v);
    }
}

// Follows volume changes reported by the mixer. An id is compared only when the control is open,
// as without one there is no id to match.
void CAudioRecordPage::OnMixerChange(DWORD controlId) {
    long left = 0, right = 0;
    if (m_speakerVolume.HasControl() && controlId == m_speakerVolume.GetControlId()) {
        if (m_speakerVolume.GetValue(left, right) == 1)
            m_speakerSlider->SetPos(static_cast<int>(left));
    } else if (m_micVolume.HasControl() && controlId == m_micVolume.GetControlId()) {
        if (m_micVolume.GetValue(left, right) == 1) m_micSlider->SetPos(static_cast<int>(left));
    }
}

void CAudioRecordPage::OnWaveData(const BYTE* samples, size_t bytes) {
    std::vector<int> levels;
    // A buffer too short for every band leaves the meter as it is.
    if (ComputeBandLevels(samples, bytes, 36, levels))
        m_meter->SetLevels(levels.data(), 0, static_cast<int>(levels.size()));
}

LRESULT CAudioRecordPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Shared by both loops. One message takes out all buffers reported so far, so a later message
    // may find none left and does nothing.
    std::vector<BYTE> buffer;
    switch (msg) {
        case WM_WAVE_IN_DATA:
            while (m_recorder.TakeReportedBuffer(buffer)) OnWaveData(buffer.data(), buffer.size());
            return 1;
        case WM_WAVE_OUT_DONE:
            while (m_player.TakeReportedBuffer(buffer)) OnWaveData(buffer.data(), buffer.size());
            return 1;
        case MM_MIXM_CONTROL_CHANGE:
            // The mixer's change message carries the id of the changed control in lParam.
            OnMixerChange(static_cast<DWORD>(lParam));
            return 0;
        default:
            return 0;
    }
}

// Fills in only the path and the type. The path is given whether or not anything has been
// recorded, so the caller must not take it as a sign that the file exists.
void CAudioRecordPage::GetRecording(CMediaUploadRecord& record) const {
    record.path = m_strPath;
    record.typeId = MEDIA_TYPE_AUDIO;
}
