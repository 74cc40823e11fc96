/*
 * Builds the window for sending one media file with a note, and runs the upload behind it. Three
 * pages share one framed container; ShowPage swaps them, and m_nCurrentPage tells OnOK which page
 * to ask for the path and type that go into m_record. The constructor only creates and places the
 * controls; OnInitDialog must follow, since it fetches the type list, hands it to the choice page
 * and loads the busy animation. OnOK checks the record, copies what the upload needs into locals
 * and waits for the result, then closes the dialog or lets the user try again.
 */
#include "media/upload/mediauploaddialog.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <filesystem>

#include "controls/art/recordingart.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/toolkit/syncrequest.h"

namespace {

// Converts each edge from dialog units to pixels on its own. Callers often want only the position
// or only the size, and pass 0 or the template's value for the rest.
wxRect Du(int x, int y, int cx, int cy) {
    return wxRect(CDialogUnits::X(x), CDialogUnits::Y(y), CDialogUnits::X(cx), CDialogUnits::Y(cy));
}

}  // namespace

// Stacks the controls from the top down, each top derived from the real height of the one above.
// The toolkit's choice and edit may be taller than the template's rows, and fixed positions would
// then overlap.
CMediaSelectPage::CMediaSelectPage(wxWindow* parent, CMediaUploadDialog* owner,
                                   const CMediaPrompt& prompt, const wxPoint& pos)
    : wxPanel(parent, IDD_MEDIA_SELECT_PAGE, pos, kRecordPageSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_owner(owner),
      m_prompt(prompt) {
    // wxAutoBufferedPaintDC needs this style: OnPaint draws the whole background itself, and no
    // separate erase comes before it.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent) SetBackgroundColour(parent->GetBackgroundColour());
    m_typeLabel = new CHtmlStatic(this, IDC_SELECT_TYPE_LABEL, Du(0, 2, 155, 9).GetPosition(),
                                  Du(0, 2, 155, 10).GetSize());
    m_types = new wxChoice(this, IDC_SELECT_TYPE);
    // The larger of the two heights wins: with a best height of 34 and a template height of 26,
    // the list gets 34 and the file label starts 34 + 6 pixels below the list's top.
    const int listH = std::max(m_types->GetBestSize().y, CDialogUnits::Y(13));
    m_types->SetSize(0, CDialogUnits::Y(12), CDialogUnits::X(156), listH);
    const int fileTop = CDialogUnits::Y(12) + listH + 6;
    m_fileLabel = new CHtmlStatic(this, IDC_SELECT_FILE_LABEL, wxPoint(CDialogUnits::X(1), fileTop),
                                  Du(1, 33, 147, 10).GetSize());
    m_file = new wxTextCtrl(this, IDC_SELECT_FILE);
    const int editH = std::max(m_file->GetBestSize().y, CDialogUnits::Y(12));
    const int editTop = fileTop + CDialogUnits::Y(10) + 2;
    m_file->SetSize(CDialogUnits::X(1), editTop, CDialogUnits::X(133), editH);
    m_browse =
        new CFlatButton(this, IDC_SELECT_BROWSE, "...", wxPoint(CDialogUnits::X(136), editTop),
                        wxSize(CDialogUnits::X(19), editH));
    const int makeTop = editTop + editH + 14;
    m_makeAudio =
        new CFlatButton(this, IDC_SELECT_MAKE_AUDIO, wxString::FromUTF8("制作音频"),
                        wxPoint(CDialogUnits::X(1), makeTop), Du(1, 68, 55, 24).GetSize());
    m_makeVideo =
        new CFlatButton(this, IDC_SELECT_MAKE_VIDEO, wxString::FromUTF8("制作视频"),
                        wxPoint(CDialogUnits::X(79), makeTop), Du(79, 68, 55, 24).GetSize());
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_SELECT_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMakeAudio(); }, IDC_SELECT_MAKE_AUDIO);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMakeVideo(); }, IDC_SELECT_MAKE_VIDEO);
    Bind(wxEVT_PAINT, &CMediaSelectPage::OnPaint, this);
}

// The parent's skin shows through when it can be painted; otherwise the colour copied from the
// parent in the constructor fills the page, so the buffer is never shown unpainted.
void CMediaSelectPage::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (!PaintParentBackground(this, dc)) {
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
    }
}

// Call it once, after construction: Append adds to the choice while m_items is replaced, and a
// second call would break the match between the two.
BOOL CMediaSelectPage::OnInitDialog(const std::vector<CMediaTypeItem>& types) {
    m_typeLabel->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">请选择媒体类型：</font>");
    m_fileLabel->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">请选择媒体文件：</font>");
    m_typeLabel->SetNotify(false);
    m_fileLabel->SetNotify(false);
    m_makeAudio->LoadIcons(IDI_MAKE_AUDIO, 32, 32);
    m_makeVideo->LoadIcons(IDI_MAKE_VIDEO, 32, 32);
    for (CFlatButton* b : {m_makeAudio, m_makeVideo}) {
        b->SetAlignment(0);
        b->SetTransparent(FALSE);
    }
    m_browse->SetTransparent(FALSE);
    m_items = types;
    // Captions are appended in the order of m_items, so a selection index in the choice is also
    // the index of its item. GetChoice and OnBrowse rely on this; sorting the choice would send
    // the wrong type id.
    for (const CMediaTypeItem& item : m_items) m_types->Append(wxString::FromUTF8(item.caption));
    if (!m_items.empty()) m_types->SetSelection(0);
    return TRUE;
}

// Trims blanks and line ends around the typed path, as pasted text may carry them: two spaces,
// "/a/b.ogg" and a newline give b = 2, e = 9 and a length of 8. A path of blanks becomes empty,
// which OnOK rejects. With no valid selection, record.typeId keeps the value it had.
void CMediaSelectPage::GetChoice(CMediaUploadRecord& record) const {
    std::string path = m_file->GetValue().utf8_string();
    const size_t b = path.find_first_not_of(" \t\r\n");
    const size_t e = path.find_last_not_of(" \t\r\n");
    record.path = b == std::string::npos ? std::string() : path.substr(b, e - b + 1);
    const int sel = m_types->GetSelection();
    if (sel >= 0 && static_cast<size_t>(sel) < m_items.size()) record.typeId = m_items[sel].typeId;
}

// The file dialog's filter comes from the selected type, so without a selection nothing opens. A
// cancelled dialog or an empty result leaves the typed path as it was.
void CMediaSelectPage::OnBrowse() {
    const int sel = m_types->GetSelection();
    if (sel < 0 || static_cast<size_t>(sel) >= m_items.size()) return;
    std::string chosen;
    if (m_prompt.ChooseFile(this, false, std::string(), ConvertFileFilter(m_items[sel].filter),
                            chosen) &&
        !chosen.empty())
        m_file->SetValue(WxFromUtf8(chosen));
}

void CMediaSelectPage::OnMakeAudio() {
    if (m_owner) m_owner->ShowPage(MEDIA_TYPE_AUDIO);
}

void CMediaSelectPage::OnMakeVideo() {
    if (m_owner) m_owner->ShowPage(MEDIA_TYPE_VIDEO);
}

// Places the container first, then the bottom row relative to it, and creates the pages last
// because they are children of the container. m_rowBottom is kept for OnInitDialog, which sizes
// the dialog by it.
CMediaUploadDialog::CMediaUploadDialog(wxWindow* parent, const CProgramSettings& settings,
                                       const CMediaPrompt& prompt, CCameraSystem cameras)
    : CSkinDialog(IDD_MEDIA_UPLOAD, parent), m_settings(settings), m_prompt(prompt) {
    // Below the caption line, which would otherwise cover the frame's top.
    wxRect container = Du(6, 16, 163, 96);
    container.y += 4;
    // Two pixels on each side more than a page, which leaves room for the frame around pages
    // placed at (2, 2).
    m_container = new CTranslucentStatic(this, IDC_UPLOAD_CONTAINER, container.GetPosition(),
                                         wxSize(kRecordPageSize.x + 4, kRecordPageSize.y + 4));
    // The bottom row stands clear of the container's frame; its controls
    // take the toolkit's heights where these are taller than the template's.
    const int rowTop = m_container->GetRect().GetBottom() + 1 + CDialogUnits::Y(4);
    const wxRect ok = Du(93, 0, 37, 12), cancel = Du(132, 0, 37, 12);
    const wxRect label = Du(3, 0, 20, 10), note = Du(24, 0, 66, 12);
    m_note = new wxTextCtrl(this, IDC_UPLOAD_NOTE);
    // The note edit sets the row's height: at least 26 pixels, and more if the template or the
    // toolkit asks for it.
    const int noteH = std::max({note.height, m_note->GetBestSize().y, 26});
    const int rowH = std::max(noteH, ok.height);
    m_rowBottom = rowTop + rowH;
    // Centres a control of height h in the row: with rowH = 30 and h = 20 it starts 5 pixels below
    // rowTop.
    auto inRow = [&](const wxRect& r, int h) {
        return wxRect(r.x, rowTop + (rowH - h) / 2, r.width, h);
    };
    m_note->SetSize(inRow(note, noteH));
    const wxRect okAt = inRow(ok, ok.height), cancelAt = inRow(cancel, cancel.height);
    m_ok = new CFlatButton(this, wxID_OK, wxString::FromUTF8("更新"), okAt.GetPosition(),
                           okAt.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"),
                               cancelAt.GetPosition(), cancelAt.GetSize());
    const wxRect labelAt = inRow(label, label.height);
    m_noteLabel =
        new CHtmlStatic(this, IDC_UPLOAD_NOTE_LABEL, labelAt.GetPosition(), labelAt.GetSize());
    // The pages sit in the container's frame, 2 pixels in.
    const wxPoint at(2, 2);
    m_selectPage = new CMediaSelectPage(m_container, this, m_prompt, at);
    m_audioPage = new CAudioRecordPage(m_container, m_prompt, at);
    m_videoPage = new CVideoRecordPage(m_container, m_prompt, std::move(cameras), at);
}

CMediaUploadDialog::~CMediaUploadDialog() {
    // Stops the animation while the dialog it was initialised with still exists; the member itself
    // is released after this body.
    if (m_pAnimation) m_pAnimation->Stop();
}

// Finishes the set-up that the constructor leaves open. The pages get their own OnInitDialog calls
// here, and the choice page's has to wait for the type list.
BOOL CMediaUploadDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The skin covers the taller layout.
    SetStretchBackground(TRUE);
    // As wide as the template, and tall enough for the bottom row and a
    // margin under it.
    SetSize(wxSize(std::max(GetSize().x, CDialogUnits::X(200)),
                   std::max(GetSize().y, m_rowBottom + CDialogUnits::Y(5))));
    SetUpCaption("<b><font size=\"+2\" face=\"宋体\" color=\"green\">KX多媒体</font></b>");
    m_ok->LoadIcons(IDI_MEDIA_UPLOAD, 16, 16);
    m_cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->SetTransparent(FALSE);
    m_container->m_bShowFrame = TRUE;
    m_container->Refresh();
    m_noteLabel->SetText("<font size=\"0\" face=\"宋体\" color=\"blue\">附言：</font>");
    m_noteLabel->SetNotify(false);

    // Filled by the worker through a reference and read right after RunOnWorker, so that call must
    // not return before the worker is done.
    std::vector<CMediaTypeItem> types;
    const CMediaUploadTarget target = CMediaUploadTarget::FromSettings(m_settings);
    // The list is fetched on a worker while the dialog's loop runs; a
    // failure leaves the list empty, without a message.
    RunOnWorker([&] { FetchMediaTypeList(target, types); });
    m_selectPage->OnInitDialog(types);
    m_audioPage->OnInitDialog();
    m_videoPage->OnInitDialog();
    m_selectPage->Show();
    m_audioPage->Hide();
    m_videoPage->Hide();

    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // Remembered because the strip may fail to load; the upload then runs without an animation,
    // and OnOK tests this flag before it touches the strip.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    return TRUE;
}

// The page numbers are the media type ids of the recordings (1024 for audio, 2048 for video), so
// the buttons of the choice page pass those constants directly.
void CMediaUploadDialog::ShowPage(int page) {
    m_nCurrentPage = page;
    if (page == kAudioPage) {
        m_selectPage->Hide();
        m_videoPage->Hide();
        m_audioPage->Show();
    } else if (page == kVideoPage) {
        m_selectPage->Hide();
        m_audioPage->Hide();
        m_videoPage->Show();
    }
}

// Collects the record from the current page, refuses it when there is nothing to send, and then
// uploads. The dialog ends only on success; each refusal or failure shows a message and leaves it
// open with the input intact.
void CMediaUploadDialog::OnOK() {
    if (m_nCurrentPage == kAudioPage) {
        // A recording still running is finished first, so the file is whole.
        if (m_audioPage->GetButton(IDC_MEDIA_STOP)->IsEnabled()) m_audioPage->OnStop();
        m_audioPage->GetRecording(m_record);
    } else if (m_nCurrentPage == kVideoPage) {
        m_videoPage->GetRecording(m_record);
    } else {
        m_selectPage->GetChoice(m_record);
    }
    if (m_record.path.empty()) {
        m_prompt.Message(this, "请选择媒体文件!", wxOK);
        return;
    }
    // A recording page with nothing recorded yet has no file to send: the
    // user records, or goes back and chooses a file.
    std::error_code ec;
    // The error_code overloads keep a missing file from throwing. The size is asked only once the
    // path is known to be a regular file. A path from the choice page skips this test, as
    // UploadMediaFile reports an unreadable file through its failure text.
    if (m_nCurrentPage != kChoicePage && (!std::filesystem::is_regular_file(m_record.path, ec) ||
                                          std::filesystem::file_size(m_record.path, ec) == 0)) {
        m_prompt.Message(this, "还没有录制的内容,请先录制,或选择一个媒体文件!", wxOK);
        return;
    }
    // Off for the duration of the request, so a second press cannot start another upload; switched
    // on again only after a failure.
    m_ok->Enable(false);
    // The strip takes the lowest 12 pixels of the client area: with a height of 300 it sits at y =
    // 288. The refresh after the request clears the same band.
    const wxPoint stripAt(1, GetClientSize().y - 12);
    if (m_bAnimationLoaded) m_pAnimation->SetPosition(stripAt.x, stripAt.y);
    const CMediaUploadTarget target = CMediaUploadTarget::FromSettings(m_settings);
    // The worker's lambda takes these locals by reference. They are copies made on this thread, so
    // the worker touches neither the controls nor m_record, and they must outlive the request.
    const CMediaUploadRecord record = m_record;
    const std::string note = m_note->GetValue().utf8_string();
    std::string text;
    const EMediaUploadResult result = RunSyncRequest<EMediaUploadResult>(
        this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
        [&] { return UploadMediaFile(target, record.path, record.typeId, note, text); },
        EMediaUploadResult::Failed);
    if (m_bAnimationLoaded) RefreshRect(wxRect(stripAt, wxSize(GetClientSize().x, 12)), true);
    if (result == EMediaUploadResult::Done) {
        // The pointer and its flag go together: a flag left TRUE would make a later OnOK use the
        // released animation.
        m_pAnimation.reset();
        m_bAnimationLoaded = FALSE;
        m_prompt.Message(this, text, wxOK);
        // EndModal is valid only in a modal loop; a dialog shown otherwise just records the result
        // and stays for its owner to close.
        if (IsModal())
            EndModal(wxID_OK);
        else
            SetReturnCode(wxID_OK);
        return;
    }
    // The text may be empty when the transport failed, so the fixed part must make sense alone.
    // The animation is kept for the next try.
    m_prompt.Message(this, "更新多媒体失败!" + text, wxOK);
    m_ok->Enable(true);
}
