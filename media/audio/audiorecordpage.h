// The audio page of the multimedia dialog: pick a microphone and a speaker,
// set their volumes, record 8000 Hz 16-bit mono into Data/KXAudio.wav of
// the program folder, play it back, pause and resume, and watch the level
// meter move with the sound.
//
// A machine without a sound device is told when the page opens: the list
// of the missing kind says so instead of offering a device, and the
// command that needs one (record, play) stays disabled.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "controls/buttons/bitmapslider.h"
#include "controls/markup/htmlstatic.h"
#include "controls/progress/levelmeterctrl.h"
#include "controls/toolkit/wxdispatcher.h"
#include "media/audio/audiodevice.h"
#include "media/audio/mixercontrol.h"
#include "media/audio/wave.h"
#include "media/audio/waveplayer.h"
#include "media/audio/waverecorder.h"
#include "media/mediaprompt.h"
#include "media/recordpage.h"
#include "media/upload/mediauploadrecord.h"

constexpr UINT IDD_AUDIO_RECORD_PAGE = 275;
constexpr int IDC_AUDIO_MIC_LABEL = 1104;
constexpr int IDC_AUDIO_MIC_LIST = 1102;
constexpr int IDC_AUDIO_MIC_SLIDER = 1106;
constexpr int IDC_AUDIO_SPEAKER_LABEL = 1111;
constexpr int IDC_AUDIO_SPEAKER_LIST = 1110;
constexpr int IDC_AUDIO_SPEAKER_SLIDER = 1105;
constexpr int IDC_AUDIO_METER = 1109;

class CAudioRecordPage : public wxPanel, public CWxMessageTarget {
public:
    CAudioRecordPage(wxWindow* parent, const CMediaPrompt& prompt,
                     const wxPoint& pos = wxDefaultPosition);
    ~CAudioRecordPage() override;

    // Mixers for the two volume controls (tests); before OnInitDialog.
    void SetMixerFactory(CMixerFactory factory) { m_mixerFactory = std::move(factory); }
    BOOL OnInitDialog();

    void OnRecord();
    void OnPlay();
    void OnPause();
    void OnResume();
    void OnStop();
    void OnTimer(int id);
    void OnVolumeSlider(int id);
    void OnMixerChange(DWORD controlId);
    void OnWaveData(const BYTE* samples, size_t bytes);
    // The recording to upload: its path, media type 1024.
    void GetRecording(CMediaUploadRecord& record) const;

    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    bool Layout() override;

    const std::string& GetPath() const { return m_strPath; }
    void SetPath(const std::string& path) { m_strPath = path; }
    int GetPosition() const { return m_nPosition; }
    int GetLength() const { return m_nLength; }
    int GetMode() const { return m_nMode; }
    wxButton* GetButton(int id) const { return m_buttons.Get(id); }
    CLevelMeterCtrl* GetMeter() const { return m_meter; }
    CBitmapSlider* GetSpeakerSlider() const { return m_speakerSlider; }
    CBitmapSlider* GetMicSlider() const { return m_micSlider; }
    CHtmlStatic* GetLengthDisplay() const { return m_length; }
    CHtmlStatic* GetPositionDisplay() const { return m_position; }
    wxChoice* GetMicList() const { return m_micList; }
    wxChoice* GetSpeakerList() const { return m_speakerList; }
    const CWaveRecorder& GetRecorder() const { return m_recorder; }
    const CWavePlayer& GetPlayer() const { return m_player; }

private:
    class CPageTimer : public wxTimer {
    public:
        CPageTimer(CAudioRecordPage* page, int id) : m_page(page), m_id(id) {}
        void Notify() override { m_page->OnTimer(m_id); }

    private:
        CAudioRecordPage* m_page;
        int m_id;
    };
    void ShowTimes(bool length);
    void Fail(const std::string& text);
    void SetUpVolume(CMixerControl& control, CBitmapSlider* slider, DWORD destination,
                     DWORD source);
    void OnPaint(wxPaintEvent&);

    CMediaPrompt m_prompt;
    CHtmlStatic* m_length = nullptr;
    CHtmlStatic* m_position = nullptr;
    CBitmapSlider* m_speakerSlider = nullptr;
    CLevelMeterCtrl* m_meter = nullptr;
    CBitmapSlider* m_micSlider = nullptr;
    CHtmlStatic* m_speakerLabel = nullptr;
    CHtmlStatic* m_micLabel = nullptr;
    wxChoice* m_speakerList = nullptr;
    wxChoice* m_micList = nullptr;
    CRecordButtons m_buttons;
    std::vector<CAudioDeviceInfo> m_micDevices;
    std::vector<CAudioDeviceInfo> m_speakerDevices;
    // The machine has a device to record from, to play on.
    bool m_canRecord = true;
    bool m_canPlay = true;
    std::string m_strPath;
    int m_nPosition = 0;
    int m_nLength = 0;
    CWaveRecorder m_recorder;
    CWavePlayer m_player;
    CWave m_wave;
    int m_nMode = 0;
    CMixerControl m_micVolume;
    CMixerControl m_speakerVolume;
    CMixerFactory m_mixerFactory;
    CPageTimer m_timer1{this, 1};
    CPageTimer m_timer2{this, 2};
};
