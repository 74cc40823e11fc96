// The video page of the multimedia dialog: pick a camera and a compression
// quality, preview it (and keep the previewed image as a BMP), record video
// with sound into Data/KXVideo.avi of the program folder, and play the
// recording in the system's player or in the page.
//
// A machine without a camera is told when the page opens: the camera list
// says so, and preview and record stay disabled.
#pragma once

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <string>

#include "controls/buttons/bitmapslider.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/picturestatic.h"
#include "media/mediaprompt.h"
#include "media/recordpage.h"
#include "media/upload/mediauploadrecord.h"
#include "media/video/videocapture.h"

constexpr UINT IDD_VIDEO_RECORD_PAGE = 276;
constexpr int IDC_VIDEO_CAMERA_LABEL = 1104;
constexpr int IDC_VIDEO_CAMERA_LIST = 1102;
constexpr int IDC_VIDEO_QUALITY = 1112;
constexpr int IDC_VIDEO_AREA = 1109;
constexpr int IDC_VIDEO_STILL = 1114;
constexpr int IDC_VIDEO_PREVIEW = 1113;

class CVideoRecordPage : public wxPanel {
public:
    CVideoRecordPage(wxWindow* parent, const CMediaPrompt& prompt,
                     CCameraSystem cameras = CCameraSystem::V4l2(),
                     const wxPoint& pos = wxDefaultPosition);
    ~CVideoRecordPage() override;

    BOOL OnInitDialog();
    BOOL InitCaptureDevice();
    void OnPreview();
    void OnRecord();
    void OnPlay();
    void OnPause();
    void OnResume();
    void OnStop();
    void OnTimer(int id);
    // The recording to upload (type 2048); whatever the page does stops.
    void GetRecording(CMediaUploadRecord& record);
    bool Layout() override;

    // How the Yes answer to the play question opens the file (the shell).
    void SetShellOpen(std::function<BOOL(const std::string&)> open) {
        m_shellOpen = std::move(open);
    }
    CVideoCapture& GetCapture() { return m_capture; }
    const std::string& GetPath() const { return m_strPath; }
    void SetPath(const std::string& path) { m_strPath = path; }
    wxButton* GetButton(int id) const;
    wxChoice* GetCameraList() const { return m_cameraList; }
    CBitmapSlider* GetQualitySlider() const { return m_quality; }
    CPictureStatic* GetStill() const { return m_still; }
    wxWindow* GetCaptureArea() const { return m_area; }
    int GetLength() const { return m_nLength; }
    BOOL IsRecorded() const { return m_bRecorded; }

private:
    class CPageTimer : public wxTimer {
    public:
        CPageTimer(CVideoRecordPage* page, int id) : m_page(page), m_id(id) {}
        void Notify() override { m_page->OnTimer(m_id); }

    private:
        CVideoRecordPage* m_page;
        int m_id;
    };
    // The five buttons in that state, and preview where record is.
    void ShowButtons(CRecordButtons::State state);
    void ShowStill(bool still);
    void ShowTimes();
    void OnPaint(wxPaintEvent&);

    CMediaPrompt m_prompt;
    CHtmlStatic* m_length = nullptr;
    CPictureStatic* m_still = nullptr;
    CHtmlStatic* m_position = nullptr;
    CBitmapSlider* m_quality = nullptr;
    wxWindow* m_area = nullptr;
    CHtmlStatic* m_cameraLabel = nullptr;
    wxChoice* m_cameraList = nullptr;
    wxButton* m_preview = nullptr;
    CRecordButtons m_buttons;
    BOOL m_bRecorded = FALSE;
    bool m_hasCamera = true;
    int m_nPosition = 0;
    int m_nLength = 0;
    CVideoCapture m_capture;
    std::string m_strPath;
    std::function<BOOL(const std::string&)> m_shellOpen;
    CPageTimer m_timer1{this, 1};
    CPageTimer m_timer2{this, 2};
};
