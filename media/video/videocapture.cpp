/*
 * Previews a camera, records it to an AVI file with sound, and plays the recording back.
 * EnumDevices fills the list that CreateCaptureWindow indexes, and that call must succeed before
 * StartPreview or StartRecord can work. Frames reach OnFrame on the source's thread; it keeps the
 * newest as RGB, posts a message to the preview window, which fetches the picture itself, and
 * writes to the file while recording. m_mutex guards what both threads use, and the source must be
 * stopped without holding it, because OnFrame takes it. The mode set by the last start decides
 * what Pause, Resume and Stop act on.
 */
#include "media/video/videocapture.h"

#include <wx/dcbuffer.h>
#include <wx/mediactrl.h>

#include <cstdio>
#include <ctime>

#include "media/audio/wavemessages.h"

// The window that shows the newest frame, scaled to its size.
class CVideoCapture::CPreviewWnd : public wxWindow, public CWxMessageTarget {
public:
    CPreviewWnd(wxWindow* parent, const wxRect& rect, CVideoCapture* capture)
        : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE),
          m_capture(capture) {
        // wxAutoBufferedPaintDC requires this style; OnPaint then draws the whole area, background
        // included.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CPreviewWnd::OnPaint, this);
        AttachMessageTarget(this);
    }
    ~CPreviewWnd() override { DetachMessageTarget(); }
    // Fetching the frame also clears m_framePosted, which lets OnFrame post the next message.
    LRESULT OnMessage(UINT msg, WPARAM, LPARAM) override {
        if (msg != WM_VIDEO_FRAME) return 0;
        std::vector<BYTE> rgb;
        int w = 0, h = 0;
        if (m_capture->GetLatestFrame(rgb, w, h) && w > 0 && h > 0) {
            wxImage img(w, h);
            // Fits because FrameToRgb yields exactly w * h * 3 bytes, the size of the image's own
            // buffer.
            std::copy(rgb.begin(), rgb.end(), img.GetData());
            m_frame =
                wxBitmap(img.Scale(GetClientSize().x, GetClientSize().y, wxIMAGE_QUALITY_NORMAL));
            Refresh(false);
        }
        return 0;
    }

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Until the first frame arrives there is no bitmap and the window stays black.
        if (m_frame.IsOk()) dc.DrawBitmap(m_frame, 0, 0);
    }
    CVideoCapture* m_capture;
    wxBitmap m_frame;
};

CMciPlayerWnd::~CMciPlayerWnd() {
    Close();
}

// A second call keeps the existing control and ignores the new parent and rectangle.
BOOL CMciPlayerWnd::Create(wxWindow* parent, const wxRect& rect) {
    if (m_ctrl) return TRUE;
    m_ctrl = new wxMediaCtrl();
    if (!m_ctrl->Create(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize())) {
        delete m_ctrl;
        m_ctrl = nullptr;
        return FALSE;
    }
    return TRUE;
}

BOOL CMciPlayerWnd::Open(const std::string& path) {
    return m_ctrl && m_ctrl->Load(wxString::FromUTF8(path)) ? TRUE : FALSE;
}
BOOL CMciPlayerWnd::Play() {
    return m_ctrl && m_ctrl->Play() ? TRUE : FALSE;
}
BOOL CMciPlayerWnd::Pause() {
    return m_ctrl && m_ctrl->Pause() ? TRUE : FALSE;
}
BOOL CMciPlayerWnd::Resume() {
    // Play on a paused wxMediaCtrl goes on from where it stopped.
    return Play();
}
BOOL CMciPlayerWnd::Stop() {
    return m_ctrl && m_ctrl->Stop() ? TRUE : FALSE;
}
BOOL CMciPlayerWnd::Close() {
    if (!m_ctrl) return TRUE;
    m_ctrl->Stop();
    // Once created, the control is a child window of its parent, so it goes through Destroy and
    // not delete.
    m_ctrl->Destroy();
    m_ctrl = nullptr;
    return TRUE;
}
long CMciPlayerWnd::GetPosition() const {
    // In milliseconds, as Tell gives it; 0 without a control.
    return m_ctrl ? static_cast<long>(m_ctrl->Tell()) : 0;
}
wxWindow* CMciPlayerWnd::GetWindow() const {
    return m_ctrl;
}

wxWindow* CVideoCapture::GetPreviewWindow() const {
    return m_preview;
}

CVideoCapture::CVideoCapture(CCameraSystem cameras) : m_cameras(std::move(cameras)) {}

CVideoCapture::~CVideoCapture() {
    // The source stops first, so that no OnFrame uses the recorder or the file while they are
    // taken down. A recording that Stop has not finished is aborted, not closed.
    StopSource();
    m_audio.Close();
    m_avi.Abort();
    DestroyCaptureWindow();
}

void CVideoCapture::EnumDevices(std::vector<std::string>& names) {
    names.clear();
    // The list is kept because CreateCaptureWindow takes an index into it; a new enumeration can
    // change what an index means.
    m_devices = m_cameras.enumerate ? m_cameras.enumerate() : std::vector<CCameraInfo>();
    for (const auto& d : m_devices) names.push_back(d.name);
}

void CVideoCapture::GetQualityRange(int& maximum, int& minimum, int& def) const {
    maximum = 10000;
    minimum = 0;
    // JpegQualityOf divides by 100, so this default becomes JPEG quality 60.
    def = 6000;
}

BOOL CVideoCapture::CreateCaptureWindow(const std::string& path, int device, int quality,
                                        wxWindow* parent, int x, int y, int width, int height) {
    DestroyCaptureWindow();
    m_strPath = path;
    m_nQuality = quality;
    if (device < 0 || static_cast<size_t>(device) >= m_devices.size() || !m_cameras.open)
        return FALSE;
    m_source = m_cameras.open(m_devices[device].path);
    // The camera may settle on another size than 320 x 240; later code uses the size that the
    // frames and the source report. No frames flow until a start method is called.
    if (!m_source || !m_source->Open(320, 240, kCaptureFps)) {
        m_source.reset();
        return FALSE;
    }
    m_parent = parent;
    m_rect = wxRect(x, y, width, height);
    m_preview = new CPreviewWnd(parent, m_rect, this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previewHwnd = m_preview->GetSafeHwnd();
        m_latest.clear();
        // A flag left over from an earlier window would keep OnFrame from ever posting to this
        // one.
        m_framePosted = false;
    }
    return TRUE;
}

// Call it without m_mutex: the source waits for a running OnFrame, which may itself be waiting for
// that lock.
void CVideoCapture::StopSource() {
    if (m_source && m_running) m_source->Stop();
    m_running = false;
}

// The thread ends before the window goes, so no frame is posted to a dead handle. m_parent, m_rect
// and m_latest stay, so Play and SaveSnapshot still work afterwards.
void CVideoCapture::DestroyCaptureWindow() {
    StopSource();
    m_source.reset();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previewHwnd = 0;
        m_previewOn = m_recordOn = false;
    }
    if (m_preview) {
        m_preview->Destroy();
        m_preview = nullptr;
    }
}

void CVideoCapture::OnFrame(CVideoFrame&& frame) {
    std::vector<BYTE> rgb;
    // Converted before the lock is taken, so the window's thread does not wait for it. A frame
    // that cannot be converted is dropped and not counted.
    if (!FrameToRgb(frame, rgb)) return;
    ++m_framesSeen;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_previewOn || m_recordOn) {
        m_latest = rgb;
        m_latestWidth = frame.width;
        m_latestHeight = frame.height;
        // At most one message is pending; if the window is slow, it finds the newest frame and the
        // ones between are skipped.
        if (!m_framePosted && m_previewHwnd) {
            m_framePosted = PostMessage(m_previewHwnd, WM_VIDEO_FRAME, 0, 0) != FALSE;
        }
    }
    if (!m_recordOn || !m_avi.IsOpen()) return;
    // Frames go where their time says: late ones are repeated, early ones
    // dropped, so the video keeps pace with the sound whatever rate the
    // camera delivers.
    if (m_resync) {
        // Sets the zero time so that this frame falls on the next free slot. With 30 frames
        // written, m_t0 lies 1999980 us before the frame, and due comes out as 30.
        m_t0 = frame.timestampUs - static_cast<int64_t>(m_avi.GetFrameCount()) * kMicroSecPerFrame;
        m_resync = false;
    }
    // Adding half a frame rounds to the nearest slot: 90000 us after m_t0 gives 123333 / 66666 =
    // 1, and 140000 us gives 2.
    const int64_t due = (frame.timestampUs - m_t0 + kMicroSecPerFrame / 2) / kMicroSecPerFrame;
    if (due < static_cast<int64_t>(m_avi.GetFrameCount())) return;
    std::vector<BYTE> jpeg;
    // The camera's own JPEG is stored as it came, so m_nQuality has effect only on the other
    // formats.
    if (frame.fourcc == FOURCC_MJPG)
        jpeg = std::move(frame.data);
    else if (!EncodeJpeg(rgb.data(), frame.width, frame.height, JpegQualityOf(m_nQuality), jpeg))
        return;
    // With 5 frames written and due at 8, the last picture fills slots 5, 6 and 7 and the new one
    // takes slot 8. Before the first picture there is nothing to repeat.
    while (static_cast<int64_t>(m_avi.GetFrameCount()) < due && !m_lastJpeg.empty())
        if (!m_avi.WriteVideoFrame(m_lastJpeg)) break;
    if (!m_avi.WriteVideoFrame(jpeg)) {
        // The file is full: the recording ends here, what is written stays.
        m_recordOn = false;
        return;
    }
    m_lastJpeg = std::move(jpeg);
}

BOOL CVideoCapture::GetLatestFrame(std::vector<BYTE>& rgb, int& width, int& height) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared even when there is no picture, or no further message would be posted.
    m_framePosted = false;
    if (m_latest.empty()) return FALSE;
    rgb = m_latest;
    width = m_latestWidth;
    height = m_latestHeight;
    return TRUE;
}

DWORD CVideoCapture::GetFramesWritten() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_avi.GetFrameCount();
}

BOOL CVideoCapture::StartPreview() {
    m_nMode = kPreviewing;
    if (!m_source) return FALSE;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previewOn = true;
    }
    if (!m_running) m_running = m_source->Start([this](CVideoFrame&& f) { OnFrame(std::move(f)); });
    return m_running ? TRUE : FALSE;
}

BOOL CVideoCapture::OpenAviFile() {
    if (!m_source) return FALSE;
    // The microphone is the second stream when it can be opened.
    m_audio.Close();
    m_audio.SetFormat(1, 8000, 16);
    m_audio.SetDevice(m_audioDevice);
    // Sound is optional: if the microphone fails, the file gets the video stream alone.
    m_hasAudio = m_audio.Open() && m_audio.Record(4096);
    if (!m_hasAudio) m_audio.Close();
    WAVEFORMATEX audio;
    // Must describe the same format as SetFormat above: 1 channel of 16 bits makes 2 bytes a
    // block, and 8000 blocks make 16000 bytes a second.
    audio.wFormatTag = 1;
    audio.nChannels = 1;
    audio.nSamplesPerSec = 8000;
    audio.wBitsPerSample = 16;
    audio.nBlockAlign = 2;
    audio.nAvgBytesPerSec = 16000;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastJpeg.clear();
    // The first frame of the recording then takes slot 0.
    m_resync = true;
    return m_avi.Open(m_strPath, m_source->GetWidth(), m_source->GetHeight(), kCaptureFps, 1,
                      m_hasAudio ? &audio : nullptr);
}

BOOL CVideoCapture::CloseAviFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_avi.IsOpen()) return FALSE;
    // The sound is written in one go after the last video frame, in pieces of up to 4096 bytes:
    // 10000 bytes go as 4096, 4096 and 1808.
    if (m_hasAudio) {
        m_audio.Close();
        CWave wave;
        m_audio.GetWave(wave);
        const BYTE* p = wave.GetData();
        size_t left = wave.GetDataSize();
        while (left > 0) {
            const size_t n = std::min<size_t>(left, 4096);
            if (!m_avi.WriteAudio(p, n)) break;
            p += n;
            left -= n;
        }
    }
    return m_avi.Close();
}

BOOL CVideoCapture::StartRecord() {
    m_nMode = kRecording;
    // The old recording goes first; a failed start leaves none behind.
    std::remove(m_strPath.c_str());
    if (!OpenAviFile()) {
        m_audio.Close();
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set only after the file is open. If a preview already runs, its source simply goes on
        // and its next frame is the first one recorded.
        m_recordOn = true;
        m_previewOn = true;
    }
    if (!m_running) m_running = m_source->Start([this](CVideoFrame&& f) { OnFrame(std::move(f)); });
    if (!m_running) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recordOn = false;
        m_avi.Abort();
        m_audio.Close();
        return FALSE;
    }
    return TRUE;
}

BOOL CVideoCapture::Play() {
    m_nMode = kPlaying;
    // The parent and the rectangle come from CreateCaptureWindow, so that must have succeeded at
    // least once.
    if (!m_parent) return FALSE;
    if (!m_player.GetWindow() && !m_player.Create(m_parent, m_rect)) return FALSE;
    return m_player.Open(m_strPath) && m_player.Play() ? TRUE : FALSE;
}

BOOL CVideoCapture::Pause() {
    switch (m_nMode) {
        case kPlaying:
            return m_player.Pause();
        case kRecording: {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The source keeps running and m_previewOn stays set, so the picture goes on moving
            // while nothing is written.
            m_recordOn = false;
            m_audio.Pause();
            return TRUE;
        }
        default: {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_previewOn = false;
            return TRUE;
        }
    }
}

BOOL CVideoCapture::Resume() {
    switch (m_nMode) {
        case kPlaying:
            return m_player.Resume();
        case kRecording: {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The paused time is left out: the next frame follows the last.
            m_resync = true;
            m_recordOn = true;
            m_audio.Continue();
            return TRUE;
        }
        default: {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_previewOn = true;
            return TRUE;
        }
    }
}

BOOL CVideoCapture::Stop() {
    BOOL ok = TRUE;
    if (m_nMode == kRecording) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_recordOn = false;
            m_previewOn = false;
        }
        // Outside the lock, and before the file is closed, so that no frame arrives in between.
        StopSource();
        ok = CloseAviFile();
    } else if (m_nMode == kPreviewing) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previewOn = false;
    } else {
        m_player.Stop();
        m_player.Close();
    }
    // The camera is released in every mode; a new preview or recording needs CreateCaptureWindow
    // again.
    DestroyCaptureWindow();
    return ok;
}

BOOL CVideoCapture::SaveSnapshot(const std::string& path, const CMediaPrompt& prompt,
                                 wxWindow* parent) {
    std::vector<BYTE> rgb;
    int w = 0, h = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied before the dialog opens, so the still shows the moment of the call and frames are
        // not held up while a name is chosen.
        rgb = m_latest;
        w = m_latestWidth;
        h = m_latestHeight;
    }
    if (rgb.empty()) return FALSE;
    std::string target = path;
    if (target.empty()) {
        const std::time_t now = std::time(nullptr);
        struct tm local;
        localtime_r(&now, &local);
        if (!prompt.ChooseFile(parent, true, SnapshotFileName(local),
                               "位图文件(*.BMP)|*.BMP;*.bmp|所有文件(*.*)|*", target) ||
            target.empty())
            return FALSE;
    }
    return WriteBmp24(target, rgb.data(), w, h);
}
