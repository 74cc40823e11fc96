/*
 * Edits the user's note as formatted text and sends it to the account server. The constructor
 * builds the controls, and OnInitDialog then adds captions, icons and the busy animation and calls
 * LoadNote, which looks up the local profile and fills the editor. Tool bar commands change the
 * editor's selection and OnUpdateUI reads the selection back, so the editor decides what font,
 * size and style the bar shows; only the last chosen colour is kept apart, in m_textColor. OnOK
 * uploads the document and, after a success, stores the same archive under the profile that
 * LoadNote found.
 */
#include "account/usernotedialog.h"

#include <wx/colordlg.h>
#include <wx/dcmemory.h>
#include <wx/filedlg.h>
#include <wx/fontenum.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <algorithm>

#include "account/notearchive.h"
#include "controls/art/colorhelpers.h"
#include "controls/markup/wxtext.h"
#include "controls/pictures/gifstatic.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/pictures/resourceimages.h"
#include "controls/skin/skinscheme.h"
#include "controls/toolkit/controlevents.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/windows/messagebox.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/emoticontable.h"
#include "core/transport/accountserver.h"
#include "platform/log.h"

namespace {

constexpr UINT IDI_NOTE_OK = 129;
const char* const kNoteCaption =
    "<b><font size=\"+2\" face=\"宋体\" color=\"green\">KX详细信息</font></b>";
// OnUpdateUI finds an entry by its text, so each must be a plain decimal number as "%d" writes it.
const char* const kSizes[] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24"};
// The colours of the colour menu, in COLORREF form.
const COLORREF kMenuColors[] = {0x000000, 0x808080, 0x000080, 0x0000FF, 0x008000, 0x00FF00,
                                0x800000, 0xFF0000, 0x008080, 0x00FFFF, 0x800080, 0xFF00FF,
                                0x808000, 0xFFFF00, 0xC0C0C0, 0xFFFFFF};
// Runs parallel to kMenuColors. Entry 3 is 0x0000FF and named red, because COLORREF keeps red in
// the lowest byte.
const char* const kMenuColorNames[] = {"黑色", "灰色", "深红", "红色", "绿色", "亮绿",
                                       "深蓝", "蓝色", "橄榄", "黄色", "紫色", "粉红",
                                       "青色", "天蓝", "银色", "白色"};
// Must equal the length of both arrays: it bounds the menu loop and the range of command ids bound
// in the constructor.
constexpr int kMenuColorCount = 16;

wxBitmap ColorSwatch(COLORREF color) {
    wxBitmap bmp(14, 14);
    wxMemoryDC dc(bmp);
    dc.SetBrush(wxBrush(ToWxColour(color)));
    dc.SetPen(*wxGREY_PEN);
    dc.DrawRectangle(0, 0, 14, 14);
    // The bitmap has to leave the device context before it is handed out.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

}  // namespace

wxBitmap MakeNoteToolBitmap(int command, COLORREF color) {
    wxImage image(16, 16);
    image.InitAlpha();
    // The picture starts fully transparent, so that only the letter and the colour bar show on the
    // tool bar.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.SetAlpha(x, y, 0);
    wxBitmap bmp(image);
    {
        wxMemoryDC dc(bmp);
        wxFont font(wxFontInfo(10).FaceName("DejaVu Serif"));
        wxString letter;
        switch (command) {
            case ID_NOTE_BOLD:
                font.SetWeight(wxFONTWEIGHT_BOLD);
                letter = "B";
                break;
            case ID_NOTE_ITALIC:
                font.SetStyle(wxFONTSTYLE_ITALIC);
                letter = "I";
                break;
            case ID_NOTE_UNDERLINE:
                font.SetUnderlined(true);
                letter = "U";
                break;
            // The colour tool comes here, as does any command without a case of its own.
            default:
                font.SetWeight(wxFONTWEIGHT_BOLD);
                letter = "A";
                break;
        }
        dc.SetFont(font);
        // The letters in the program's ink, or the dark scheme's text on
        // the tool bar of a dark desktop.
        const CSkinScheme& scheme = GetSkinScheme();
        dc.SetTextForeground(scheme.dark ? ToWxColour(scheme.dialogText)
                                         : wxColour(0x20, 0x20, 0x40));
        const wxSize ext = dc.GetTextExtent(letter);
        // The letter is centred: one 10 wide starts at (16 - 10) / 2 = 3. For the colour tool it
        // moves up to -1, which leaves rows 12 to 15 for the colour bar.
        dc.DrawText(letter, (16 - ext.x) / 2, command == ID_NOTE_COLOR ? -1 : (16 - ext.y) / 2);
        if (command == ID_NOTE_COLOR) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(ToWxColour(color)));
            dc.DrawRectangle(1, 12, 14, 4);
        }
        dc.SelectObject(wxNullBitmap);
    }
    return bmp;
}

CUserNoteDialog::CUserNoteDialog(wxWindow* parent, CDataStore& store,
                                 const CProgramSettings& settings, MessageFn message)
    : CSkinDialog(IDD_USER_NOTE, parent),
      m_store(store),
      m_settings(settings),
      m_message(std::move(message)) {
    // Has to come before BuildToolBar, which takes the tool bar's width from the dialog's size.
    SetSize(DialogRect(0, 0, 200, 132).GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), close = DialogRect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("修改"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), close.GetPosition(),
                               close.GetSize());
    BuildToolBar();
    // The editor starts at its template row or 4 pixels below the tool bar, whichever is lower, so
    // a tall tool bar pushes it down instead of covering it.
    const int top = std::max(DialogRect(5, 42, 1, 1).y, m_toolbar->GetRect().GetBottom() + 4);
    const wxRect frame = DialogRect(5, 42, 190, 61);
    // The frame ends 4 pixels above the buttons wherever it starts: with the buttons at 200 and
    // top at 70 it is 126 high.
    m_frame = new wxPanel(this, IDC_NOTE_FRAME, wxPoint(frame.x, top),
                          wxSize(frame.width, ok.y - 4 - top), wxBORDER_SIMPLE);
    m_editor = new CEmoticonRichEdit(m_frame, IDC_NOTE_EDITOR,
                                     wxRE_MULTILINE | wxVSCROLL | wxWANTS_CHARS | wxBORDER_NONE);
    const wxSize inner = m_frame->GetClientSize();
    m_editor->SetSize(1, 1, inner.x - 2, inner.y - 2);
    m_editor->SetPictureList(&g_GifArray);
    // The editor scrolls with the dialog's bitmap bar, which lies over the
    // editor's right edge; the text keeps clear of it.
    m_scrollBar = new CVerticleScrollWnd;
    m_scrollBar->Create(m_frame);
    m_scrollBar->AttachTo(m_editor);
    m_editor->GetBuffer().SetMargins(2 + 2, 14 + 1, 2, 2);

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { m_editor->ToggleSelBold(); }, ID_NOTE_BOLD);
    Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { m_editor->ToggleSelItalic(); }, ID_NOTE_ITALIC);
    Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { m_editor->ToggleSelUnderline(); }, ID_NOTE_UNDERLINE);
    Bind(
        wxEVT_TOOL, [this](wxCommandEvent&) { OnEmoticon(); }, ID_NOTE_EMOTICON);
    Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CUserNoteDialog::OnColorDropDown, this, ID_NOTE_COLOR);
    Bind(
        wxEVT_TOOL,
        [this](wxCommandEvent&) {
            // The value -1 means that no colour has been chosen yet; the command then leaves the
            // selection alone.
            if (m_textColor != static_cast<COLORREF>(-1)) ApplyTextColor(m_textColor);
        },
        ID_NOTE_COLOR);
    Bind(
        // The automatic colour: the dark text of the note's white page.
        wxEVT_MENU, [this](wxCommandEvent&) { ApplyTextColor(LightArtPalette().text); },
        ID_NOTE_COLOR_AUTOMATIC);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent&) {
            wxColourDialog dlg(this);
            if (dlg.ShowModal() == wxID_OK)
                ApplyTextColor(FromWxColour(dlg.GetColourData().GetColour()));
        },
        ID_NOTE_MORE_COLORS);
    Bind(
        wxEVT_MENU,
        [this](wxCommandEvent& e) {
            // The id's distance from the first colour id is the index; the bound range keeps it
            // between 0 and 15.
            ApplyTextColor(kMenuColors[e.GetId() - ID_NOTE_COLOR_SELECTOR]);
        },
        ID_NOTE_COLOR_SELECTOR, ID_NOTE_COLOR_SELECTOR + kMenuColorCount - 1);
    Bind(wxEVT_WM_EMOTICON_SELECTED, [this](wxCommandEvent& e) { OnEmoticonSelected(e.GetInt()); });
    Bind(wxEVT_WM_EMOTICON_CANCELLED, [this](wxCommandEvent&) { OnEmoticonCancelled(); });
    Bind(wxEVT_UPDATE_UI, &CUserNoteDialog::OnUpdateUI, this, ID_NOTE_FONT_NAME, ID_NOTE_COLOR);
    Bind(wxEVT_UPDATE_UI, &CUserNoteDialog::OnUpdateUI, this, IDC_NOTE_FONT_NAME_BOX,
         IDC_NOTE_FONT_SIZE_BOX);
    // The two lists are made by BuildToolBar, so these calls must stay after it.
    m_fontChoice->Bind(wxEVT_CHOICE, &CUserNoteDialog::OnFontChoice, this);
    m_sizeChoice->Bind(wxEVT_CHOICE, &CUserNoteDialog::OnSizeChoice, this);
}

CUserNoteDialog::~CUserNoteDialog() {
    // The picker is created on first use and may never have been.
    if (m_picker) m_picker->Destroy();
    if (m_pAnimation) {
        // Stop is only for an animation that was loaded, and comes before the frames are unloaded.
        if (m_bAnimationLoaded) m_pAnimation->Stop();
        m_pAnimation->Unload();
    }
}

void CUserNoteDialog::BuildToolBar() {
    m_toolbar = new wxAuiToolBar(
        this, IDR_NOTE_TOOLBAR, wxPoint(1, 30), wxDefaultSize,
        wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_TEXT | wxAUI_TB_HORZ_TEXT | wxAUI_TB_PLAIN_BACKGROUND);
    m_toolbar->SetToolBitmapSize(wxSize(16, 16));
    wxArrayString faces = wxFontEnumerator::GetFacenames();
    faces.Sort();
    const wxString song = wxString::FromUTF8("宋体");
    // The face is offered even where the system does not list it, so that OnUpdateUI can still
    // select it for text that names it.
    if (faces.Index(song) == wxNOT_FOUND) faces.Insert(song, 0);
    m_fontChoice = new wxChoice(m_toolbar, IDC_NOTE_FONT_NAME_BOX, wxDefaultPosition,
                                wxSize(FromDIP(80), -1), faces);
    m_fontChoice->SetToolTip(wxString::FromUTF8("字体"));
    m_toolbar->AddControl(m_fontChoice);
    wxArrayString sizes;
    for (const char* s : kSizes) sizes.Add(s);
    m_sizeChoice = new wxChoice(m_toolbar, IDC_NOTE_FONT_SIZE_BOX, wxDefaultPosition,
                                wxSize(FromDIP(46), -1), sizes);
    m_sizeChoice->SetToolTip(wxString::FromUTF8("大小"));
    m_toolbar->AddControl(m_sizeChoice);
    // The style tools are check items because OnUpdateUI shows the selection's state by checking
    // them.
    auto toggle = [this](int id, const char* tip) {
        m_toolbar->AddTool(id, wxEmptyString, MakeNoteToolBitmap(id), wxString::FromUTF8(tip),
                           wxITEM_CHECK);
    };
    toggle(ID_NOTE_BOLD, "粗体");
    toggle(ID_NOTE_ITALIC, "斜体");
    toggle(ID_NOTE_UNDERLINE, "下滑线");
    m_toolbar->AddTool(ID_NOTE_COLOR, wxEmptyString, MakeNoteToolBitmap(ID_NOTE_COLOR),
                       wxString::FromUTF8("颜色"));
    m_toolbar->SetToolDropDown(ID_NOTE_COLOR, true);
    // The tool shows the first emoticon, shrunk to 16 by 16 when it is wider than that. With an
    // empty list or an unusable picture it falls back to the drawn letter, so the tool never lacks
    // a bitmap.
    wxBitmap smile = g_GifArray.empty() ? wxBitmap() : g_GifArray[0]->GetBitmap();
    if (smile.IsOk() && smile.GetWidth() > 16) {
        wxImage image = smile.ConvertToImage();
        smile = wxBitmap(image.Scale(16, 16, wxIMAGE_QUALITY_HIGH));
    }
    if (!smile.IsOk()) smile = MakeNoteToolBitmap(ID_NOTE_BOLD);
    m_toolbar->AddTool(ID_NOTE_EMOTICON, wxString::FromUTF8("表情"), smile,
                       wxString::FromUTF8("表情"), wxITEM_CHECK);
    // The best height is known only once every tool has been added and the bar realized. The
    // constructor places the editor by the rectangle set here.
    m_toolbar->Realize();
    m_toolbar->SetSize(1, 30, GetSize().x - 5, m_toolbar->GetBestSize().y);
}

BOOL CUserNoteDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetStretchBackground(TRUE);
    SetUpCaption(kNoteCaption);
    m_ok->LoadIcons(IDI_NOTE_OK, 16, 16);
    m_cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->SetTransparent(FALSE);
    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // The result is kept because OnOK passes the animation on only if it was loaded.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    if (m_bAnimationLoaded) m_pAnimation->SetPosition(1, 178);
    LoadNote();
    m_editor->SetFocus();
    return TRUE;
}

void CUserNoteDialog::LoadNote() {
    m_user = CUserInfo();
    m_user.myuser = m_settings.Logon().USERID;
    // An id of 0 stands for no local profile: no note is read below, and OnOK will store none.
    // With nobody logged on, the store is not asked at all.
    if (m_user.myuser.empty() || !m_store.SyncUserProfile(&m_user)) m_user.id = 0;
    CBlobData note;
    note.id = m_user.id;
    CRichDocument doc;
    // A stored note that does not unpack opens an empty editor; one whose
    // RTF is damaged shows what could be read.
    if (note.id > 0 && m_store.ReadUserNote(&note) && !note.data.empty() &&
        !ReadNoteArchive(note.data, NoteTempFolder(), doc) && doc.IsEmpty())
        doc.Clear();
    // Runs in every case, so the editor is emptied when there was no note to load.
    m_editor->SetDocument(doc);
}

void CUserNoteDialog::ShowMessage(const std::string& text) {
    if (m_message)
        m_message(this, text);
    else
        ShowMessageBox(this, text, std::string(), wxOK);
}

void CUserNoteDialog::OnOK() {
    // Disabled while the upload runs, so that a second press cannot start another one.
    m_ok->Disable();
    const CRichDocument doc = m_editor->GetDocument();
    const std::string guid = m_settings.Logon().USERGUID;
    const CNetworkSettings net = m_settings.Network();
    // UploadUserNote gets the sending step as a function: it supplies the body and reads the
    // reply. The lambda uses net by reference, which must therefore live until this call returns.
    CNoteUploadResult result = UploadUserNote(
        doc, guid, NoteTempFolder(), [this, &net](const std::string& body, std::string& reply) {
            return RunSyncRequest<BOOL>(
                this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
                [&] { return PostAccountRequest(net, kUserNotePath, body, reply); }, FALSE);
        });
    // After a failure the dialog stays open with the text untouched and the button usable again,
    // so the user can retry.
    if (!result.done) {
        ShowMessage(result.message);
        m_ok->Enable();
        return;
    }
    if (m_user.id > 0) {
        CBlobData note;
        note.id = m_user.id;
        // Only the archive is moved out of the result; its message is still needed below.
        note.data = std::move(result.archive);
        // The note is on the server; only this copy of it is missing.
        if (!m_store.WriteUserNote(&note)) LogError("the uploaded note could not be stored");
    }
    ShowMessage(result.message);
    // EndModal may only be called on a modal dialog. A modeless one is just hidden and goes on
    // existing.
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
}

void CUserNoteDialog::OnEmoticon() {
    // Made once and then reused for later openings.
    if (!m_picker) m_picker = new CEmoticonPicker(this, &g_GifArray);
    const wxRect tool = m_toolbar->GetToolRect(ID_NOTE_EMOTICON);
    const wxPoint at = m_toolbar->ClientToScreen(tool.GetBottomLeft()) + wxPoint(1, 1);
    // The tool stays pressed while the picker is open; ReleaseEmoticonTool undoes this after a
    // choice as well as after a cancel.
    m_toolbar->ToggleTool(ID_NOTE_EMOTICON, true);
    m_toolbar->Refresh();
    m_picker->ShowPicker(at);
}

void CUserNoteDialog::ReleaseEmoticonTool() {
    m_toolbar->ToggleTool(ID_NOTE_EMOTICON, false);
    // The picker held the pointer while it was open, so the tool bar never
    // saw it go and would keep drawing the tool as under the mouse: let it
    // look at where the pointer is now.
    const wxPoint at = m_toolbar->ScreenToClient(wxGetMousePosition());
    // The pointer is compared in the tool bar's own coordinates. Inside, a motion event makes the
    // bar find the tool under it; outside, a leave event clears the highlight.
    const bool inside = wxRect(m_toolbar->GetClientSize()).Contains(at);
    wxMouseEvent mouse(inside ? wxEVT_MOTION : wxEVT_LEAVE_WINDOW);
    mouse.SetPosition(at);
    mouse.SetEventObject(m_toolbar);
    m_toolbar->GetEventHandler()->ProcessEvent(mouse);
    m_toolbar->Refresh();
}

void CUserNoteDialog::OnEmoticonSelected(int index) {
    // Comes first, so that the tool is already released when a file dialog or a message opens
    // below.
    ReleaseEmoticonTool();
    const std::string code = CEmoticonPicker::GetCode(index);
    if (code.empty()) return;
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // Such an entry asks for a picture file instead of inserting its code.
    if (code.rfind("...", 0) == 0) {
        std::string path;
        // When set, this function supplies the path in place of the file dialog.
        if (m_pictureFile) {
            path = m_pictureFile(this);
        } else {
            wxFileDialog dlg(this, wxEmptyString, wxEmptyString, wxEmptyString,
                             wxString::FromUTF8(kPictureFilter), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
            if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath().utf8_string();
        }
        // A cancelled choice leaves the path empty and ends without a message; only a file that
        // could not be added is reported.
        if (!path.empty() && !m_editor->AppendImageFile(path))
            ShowMessage("无法读取图片文件: " + path);
        return;
    }
    m_editor->AppendText(WxFromUtf8(code));
    m_editor->SetFocus();
}

void CUserNoteDialog::OnEmoticonCancelled() {
    ReleaseEmoticonTool();
}

void CUserNoteDialog::ApplyTextColor(COLORREF color) {
    // Stored before UpdateColorTool, which reads it to draw the bar under the letter.
    m_textColor = color;
    m_editor->SetSelColor(color);
    UpdateColorTool();
    m_editor->SetFocus();
}

void CUserNoteDialog::UpdateColorTool() {
    // Until a colour has been chosen, the tool shows a black bar.
    m_toolbar->SetToolBitmap(
        ID_NOTE_COLOR,
        MakeNoteToolBitmap(ID_NOTE_COLOR,
                           m_textColor == static_cast<COLORREF>(-1) ? 0 : m_textColor));
    m_toolbar->Refresh();
}

void CUserNoteDialog::OnColorDropDown(wxAuiToolBarEvent& event) {
    wxMenu menu;
    menu.AppendCheckItem(ID_NOTE_COLOR_AUTOMATIC, wxString::FromUTF8("自动"));
    // The tick follows the colour of the selected text, not the colour last chosen in m_textColor.
    menu.Check(ID_NOTE_COLOR_AUTOMATIC, m_editor->GetSelFormat().color == kRichAutoColor);
    menu.AppendSeparator();
    for (int i = 0; i < kMenuColorCount; ++i) {
        auto* item = new wxMenuItem(&menu, ID_NOTE_COLOR_SELECTOR + i,
                                    wxString::FromUTF8(kMenuColorNames[i]));
        item->SetBitmap(ColorSwatch(kMenuColors[i]));
        // The menu owns the item from here on; its bitmap is set before it is added.
        menu.Append(item);
    }
    menu.AppendSeparator();
    menu.Append(ID_NOTE_MORE_COLORS, wxString::FromUTF8("其他颜色..."));
    const wxRect r = m_toolbar->GetToolRect(event.GetId());
    // Returns only when the menu has closed, so the menu can live on the stack.
    m_toolbar->PopupMenu(&menu, r.GetBottomLeft());
}

void CUserNoteDialog::OnUpdateUI(wxUpdateUIEvent& event) {
    if (!m_editor) return;
    switch (event.GetId()) {
        case ID_NOTE_BOLD:
            event.Check(m_editor->IsSelBold());
            break;
        case ID_NOTE_ITALIC:
            event.Check(m_editor->IsSelItalic());
            break;
        case ID_NOTE_UNDERLINE:
            event.Check(m_editor->IsSelUnderline());
            break;
        case IDC_NOTE_FONT_NAME_BOX: {
            const wxString face = WxFromUtf8(m_editor->GetSelFormat().face);
            // Update events repeat in idle time, so the list is set only when it differs. Text
            // without a face name leaves it as it was.
            if (!face.empty() && m_fontChoice->GetStringSelection() != face)
                m_fontChoice->SetStringSelection(face);
            break;
        }
        case IDC_NOTE_FONT_SIZE_BOX: {
            const int size = m_editor->GetSelUniformSize();
            // A size that is not above 0 becomes empty text, which matches no entry, so the list
            // is cleared. A size missing from the list, such as 13, ends the same way.
            const wxString text = size > 0 ? wxString::Format("%d", size) : wxString();
            if (m_sizeChoice->GetStringSelection() != text) {
                if (!m_sizeChoice->SetStringSelection(text))
                    m_sizeChoice->SetSelection(wxNOT_FOUND);
            }
            break;
        }
        default:
            break;
    }
    // Each control that comes through here is enabled, whatever the selection is.
    event.Enable(true);
}

void CUserNoteDialog::OnFontChoice(wxCommandEvent&) {
    m_editor->SetSelFontName(m_fontChoice->GetStringSelection());
    // Hands the keyboard back to the editor, so that typing goes on in the text and not in the
    // list.
    m_editor->SetFocus();
}

void CUserNoteDialog::OnSizeChoice(wxCommandEvent&) {
    long points = 0;
    // With nothing selected the text is empty and does not convert, so the size becomes 8; "12"
    // gives 12.
    if (!m_sizeChoice->GetStringSelection().ToLong(&points) || points <= 0) points = 8;
    m_editor->SetSelFontSize(static_cast<int>(points));
    m_editor->SetFocus();
}
