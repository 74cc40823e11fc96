// Capturing a camera: preview in a window of ours, record motion JPEG with
// the microphone's sound into an AVI file, keep the newest frame as a
// still, and play a recording in the page.
#pragma once

#include <wx/window.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "controls/toolkit/wxdispatcher.h"
#include "media/audio/waverecorder.h"
#include "media/mediaprompt.h"
#include "media/video/aviwriter.h"
#include "media/video/framesource.h"

class wxMediaCtrl;

// The capture's frames per second and its time per frame.
constexpr int kCaptureFps = 15;
constexpr int kMicroSecPerFrame = 66666;
// The preview window has a new frame.
constexpr UINT WM_VIDEO_FRAME = WM_USER + 0x7F1;

// Plays a recording inside the page (the media control of the toolkit).
class CMciPlayerWnd {
public:
    ~CMciPlayerWnd();
    BOOL Create(wxWindow* parent, const wxRect& rect);
    BOOL Open(const std::string& path);
    BOOL Play();
    BOOL Pause();
    BOOL Resume();
    BOOL Stop();
    BOOL Close();
    long GetPosition() const;
    wxWindow* GetWindow() const;

private:
    wxMediaCtrl* m_ctrl = nullptr;
};

class CVideoCapture {
public:
    enum Mode { kPlaying = 0, kRecording = 1, kPreviewing = 2 };

    explicit CVideoCapture(CCameraSystem cameras = CCameraSystem::V4l2());
    virtual ~CVideoCapture();
    CVideoCapture(const CVideoCapture&) = delete;
    CVideoCapture& operator=(const CVideoCapture&) = delete;

    // The cameras' names, in the order the device numbers follow.
    void EnumDevices(std::vector<std::string>& names);
    // Connects camera number device and makes the preview window over the
    // rectangle of parent. FALSE when there is no such camera or it cannot
    // be set up.
    BOOL CreateCaptureWindow(const std::string& path, int device, int quality, wxWindow* parent,
                             int x, int y, int width, int height);
    void DestroyCaptureWindow();
    BOOL StartPreview();
    BOOL StartRecord();
    BOOL Play();
    BOOL Pause();
    BOOL Resume();
    BOOL Stop();
    void GetQualityRange(int& maximum, int& minimum, int& def) const;
    // An empty path asks for one (the default name is today's date).
    BOOL SaveSnapshot(const std::string& path, const CMediaPrompt& prompt, wxWindow* parent);

    int GetMode() const { return m_nMode; }
    wxWindow* GetPreviewWindow() const;
    CMciPlayerWnd& GetPlayer() { return m_player; }
    // Frames shown and frames written (tests).
    int GetFramesSeen() const { return m_framesSeen.load(); }
    DWORD GetFramesWritten() const;
    // The newest frame as packed RGB.
    BOOL GetLatestFrame(std::vector<BYTE>& rgb, int& width, int& height) const;
    // The microphone recorded with the video (tests pick the file device).
    void SetAudioDevice(const CAudioDevice& device) { m_audioDevice = device; }

private:
    class CPreviewWnd;
    void OnFrame(CVideoFrame&& frame);
    BOOL OpenAviFile();
    BOOL CloseAviFile();
    void StopSource();

    CMciPlayerWnd m_player;
    int m_nQuality = 6000;
    CPreviewWnd* m_preview = nullptr;
    wxWindow* m_parent = nullptr;
    wxRect m_rect;
    std::string m_strPath;
    int m_nMode = kPreviewing;
    CCameraSystem m_cameras;
    std::vector<CCameraInfo> m_devices;
    std::unique_ptr<IFrameSource> m_source;
    bool m_running = false;

    mutable std::mutex m_mutex;  // everything below, shared with the frame thread
    std::vector<BYTE> m_latest;
    int m_latestWidth = 0, m_latestHeight = 0;
    mutable bool m_framePosted = false;
    bool m_previewOn = false;
    bool m_recordOn = false;
    bool m_resync = true;
    int64_t m_t0 = 0;
    CAviWriter m_avi;
    std::vector<BYTE> m_lastJpeg;
    HWND m_previewHwnd = 0;

    std::atomic<int> m_framesSeen{0};
    CWaveRecorder m_audio;
    CAudioDevice m_audioDevice;
    bool m_hasAudio = false;
};
