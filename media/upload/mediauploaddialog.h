// The multimedia dialog: attach one media file to the account's profile on
// the server, with a postscript. The file is chosen on the media choice page
// (with a type from the server's list) or made on the audio or the video
// page.
#pragma once

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

#include "controls/buttons/flatbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/pictures/translucentstatic.h"
#include "controls/skin/skindialog.h"
#include "media/audio/audiorecordpage.h"
#include "media/mediaprompt.h"
#include "media/upload/mediaupload.h"
#include "media/upload/mediauploadrecord.h"
#include "media/video/videorecordpage.h"

constexpr UINT IDD_MEDIA_UPLOAD = 273;
constexpr UINT IDD_MEDIA_SELECT_PAGE = 274;
constexpr int IDC_UPLOAD_NOTE = 1116;
constexpr int IDC_UPLOAD_NOTE_LABEL = 1115;
constexpr int IDC_UPLOAD_CONTAINER = 1089;
constexpr int IDC_SELECT_TYPE = 1090;
constexpr int IDC_SELECT_FILE = 1092;
constexpr int IDC_SELECT_BROWSE = 1093;
constexpr int IDC_SELECT_TYPE_LABEL = 1094;
constexpr int IDC_SELECT_FILE_LABEL = 1095;
constexpr int IDC_SELECT_MAKE_AUDIO = 1096;
constexpr int IDC_SELECT_MAKE_VIDEO = 1097;

class CMediaUploadDialog;

class CMediaSelectPage : public wxPanel {
public:
    CMediaSelectPage(wxWindow* parent, CMediaUploadDialog* owner, const CMediaPrompt& prompt,
                     const wxPoint& pos);
    // Fills the type list from the server's (empty when it cannot be had).
    BOOL OnInitDialog(const std::vector<CMediaTypeItem>& types);
    // The typed path, and the selected type when there is one.
    void GetChoice(CMediaUploadRecord& record) const;
    void OnBrowse();
    void OnMakeAudio();
    void OnMakeVideo();

    wxChoice* GetTypeList() const { return m_types; }
    wxTextCtrl* GetFileEdit() const { return m_file; }
    const std::vector<CMediaTypeItem>& GetItems() const { return m_items; }

private:
    void OnPaint(wxPaintEvent&);

    CMediaUploadDialog* m_owner;
    CMediaPrompt m_prompt;
    std::vector<CMediaTypeItem> m_items;
    CFlatButton* m_makeVideo = nullptr;
    CHtmlStatic* m_fileLabel = nullptr;
    CHtmlStatic* m_typeLabel = nullptr;
    CFlatButton* m_browse = nullptr;
    wxTextCtrl* m_file = nullptr;
    wxChoice* m_types = nullptr;
    CFlatButton* m_makeAudio = nullptr;
};

class CMediaUploadDialog : public CSkinDialog {
public:
    enum { kChoicePage = -1, kAudioPage = MEDIA_TYPE_AUDIO, kVideoPage = MEDIA_TYPE_VIDEO };

    // settings: the program's, for the server and the log-on of the upload;
    // they outlive the dialog.
    CMediaUploadDialog(wxWindow* parent, const CProgramSettings& settings,
                       const CMediaPrompt& prompt = CMediaPrompt::System(),
                       CCameraSystem cameras = CCameraSystem::V4l2());
    ~CMediaUploadDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void ShowPage(int page);
    int GetCurrentPage() const { return m_nCurrentPage; }

    CMediaSelectPage* GetSelectPage() const { return m_selectPage; }
    CAudioRecordPage* GetAudioPage() const { return m_audioPage; }
    CVideoRecordPage* GetVideoPage() const { return m_videoPage; }
    wxTextCtrl* GetNoteEdit() const { return m_note; }
    CFlatButton* GetOkButton() const { return m_ok; }
    const CMediaUploadRecord& GetRecord() const { return m_record; }

private:
    const CProgramSettings& m_settings;
    CMediaPrompt m_prompt;
    wxTextCtrl* m_note = nullptr;
    CHtmlStatic* m_noteLabel = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CTranslucentStatic* m_container = nullptr;
    CMediaSelectPage* m_selectPage = nullptr;
    CAudioRecordPage* m_audioPage = nullptr;
    CVideoRecordPage* m_videoPage = nullptr;
    CMediaUploadRecord m_record;
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
    int m_nCurrentPage = kChoicePage;
    int m_rowBottom = 0;  // of the bottom row, in client pixels
};
