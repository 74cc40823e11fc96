/*
 * Builds the import window and ties its controls to the model, which does the actual work on the
 * contacts. Loading picks a contacts file, settles the user's sign-in name, fills the model and
 * starts two timers: one drives the model's passes, the other asks whether loading has ended. Job
 * notices arrive through OnMessage and go on to the model in the same thread as the timers and
 * buttons. Button states follow the model's state through UpdateButtons, which has to be called
 * after a change. Shutdown must run before the members go, since it cuts off the notices and ends
 * the workers.
 */
#include "importer/importdlg.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include <filesystem>

#include "controls/art/colorhelpers.h"
#include "controls/buttons/hyperlink.h"
#include "controls/markup/textmeasurer.h"
#include "controls/placement/dialoglayout.h"
#include "controls/skin/skinscheme.h"
#include "controls/windows/messagebox.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "importer/importaboutdlg.h"
#include "importer/importart.h"
#include "importer/mainprogramlink.h"
#include "importer/spaceaddress.h"
#include "platform/shell.h"

namespace {

// In dialog units. The rows below are offset from it, but the buttons stand at a fixed 277: the
// list now ends at 24 + 48 + 198 = 270, so a strip more than 7 units higher would push it into
// them.
constexpr int kStripHeightDu = 24;

// The window's own colours (its ground, the strip's gradient and line):
// as they are in the light scheme, in their dark form in the dark one, so
// that the system's texts of its controls read on them.
wxColour OwnColour(COLORREF c) {
    // The scheme is looked up at each call, so colours fetched while painting follow a change of
    // scheme, while one set once, such as the window's ground, does not.
    return ToWxColour(GetSkinScheme().dark ? DarkenSchemeColor(c) : c);
}

// The logo of the strip: the spaces service's home page on a click, the
// hand cursor over it.
class CLogoWindow : public wxWindow {
public:
    CLogoWindow(wxWindow* parent, const wxBitmap& logo)
        : wxWindow(parent, wxID_ANY, wxDefaultPosition, logo.GetSize()), m_logo(logo) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetCursor(wxCursor(wxCURSOR_HAND));
        SetToolTip(wxString::FromUTF8(kSpacesHomePage));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            // The logo has transparent parts, so the parent's ground is laid down first.
            dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
            dc.Clear();
            dc.DrawBitmap(m_logo, 0, 0, true);
        });
        Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) { ShellOpen(kSpacesHomePage); });
    }

private:
    wxBitmap m_logo;
};

// Takes the jobs' notices (pending calls of the application) and paints
// while a stop waits for them; the user's input waits.
void PumpWhileWaiting() {
    // Passed to the model's Stop as its wait callback.
    if (!wxTheApp) return;
    wxTheApp->ProcessPendingEvents();
    // User input is left out of the mask, so no click can start another command or close the
    // window while Stop is still on the stack. Without a running loop there is nothing to yield
    // to.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI | wxEVT_CATEGORY_THREAD);
}

}  // namespace

CImportDlg::CImportDlg(wxWindow* parent)
    : wxDialog(parent, IDD_IMPORT_DIALOG,
               wxString::FromUTF8("  MSN Messenger 联系人个人空间导入工具 V1.0"), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxMINIMIZE_BOX),
      m_model(m_list, m_queue),
      m_passTimer(this, kPassTimerId),
      m_endTimer(this, kEndTimerId) {
    // Set before any child is created, because a wx child takes over its parent's font at
    // creation.
    SetFont(MakeWxFont(GetDialogTextFont()));
    SetBackgroundColour(OwnColour(RGB(0xF4, 0xF6, 0xFA)));
    SetClientSize(DialogUnitsToWindowPixels(this, 0, 0, 411, 299).GetSize());

    m_logo = new CLogoWindow(this, CreateLogoBitmap());
    m_details = new CHyperLink(this, wxID_ANY, wxString::FromUTF8("详细介绍:"));
    m_details->SetURL(kMakerWebSite);
    m_details->SetToolTipText("");
    // A COLORREF holds blue in its high byte, so this is RGB(0xF4, 0xF6, 0xFA), the window's
    // ground in the light scheme.
    m_details->m_clrBackground = 0xFAF6F4;
    // Sized before PlaceStrip, which centres the link by its height.
    m_details->SizeToText();

    new wxStaticText(this, wxID_STATIC,
                     wxString::FromUTF8("1.确保您已登陆MSN Messenger 2.加载MSN联系人 "
                                        "3.选中列表中需要导入的个人空间 4.点导出即可。"),
                     DialogUnitsToWindowPixels(this, 7, kStripHeightDu + 3, 397, 10).GetPosition());
    const wxRect group = DialogUnitsToWindowPixels(this, 7, kStripHeightDu + 15, 397, 28);
    new wxStaticBox(this, wxID_ANY, wxString::FromUTF8("访问网页MSN 个人空间时基本验证设置"),
                    group.GetPosition(), group.GetSize());
    // The common line of the sign-in row. Labels sit one unit lower and fields two units higher,
    // so that their texts line up: fields span 48 to 61 inside the group's 39 to 67.
    const int rowY = kStripHeightDu + 26;
    m_authCheck = new wxCheckBox(this, IDC_AUTH_CHECK, wxString::FromUTF8("需要验证"),
                                 DialogUnitsToWindowPixels(this, 16, rowY, 56, 10).GetPosition());
    new wxStaticText(this, wxID_STATIC, wxString::FromUTF8("用户名:"),
                     DialogUnitsToWindowPixels(this, 84, rowY + 1, 30, 8).GetPosition());
    const wxRect user = DialogUnitsToWindowPixels(this, 116, rowY - 2, 120, 13);
    // The initial text shows the expected form of the name. It is handed to the model as it
    // stands, together with the flag that tells whether sign-in is wanted.
    m_user =
        new wxTextCtrl(this, IDC_AUTH_USER, "Domain\\UserName", user.GetPosition(), user.GetSize());
    new wxStaticText(this, wxID_STATIC, wxString::FromUTF8("密码:"),
                     DialogUnitsToWindowPixels(this, 250, rowY + 1, 24, 8).GetPosition());
    const wxRect pass = DialogUnitsToWindowPixels(this, 276, rowY - 2, 120, 13);
    m_password = new wxTextCtrl(this, IDC_AUTH_PASSWORD, "", pass.GetPosition(), pass.GetSize(),
                                wxTE_PASSWORD);
    // Matches the unticked check box; OnAuthCheck switches both fields from then on.
    m_user->Disable();
    m_password->Disable();

    m_model.InsertColumns();
    const wxRect list = DialogUnitsToWindowPixels(this, 7, kStripHeightDu + 48, 390, 198);
    m_listCtrl =
        new CContactListCtrl(this, IDC_CONTACT_LIST, m_list, list.GetPosition(), list.GetSize());
    // The window keeps ownership of the images: SetImageList lends them to the list, and the
    // destructor deletes them.
    m_images = CreateRowImages();
    m_listCtrl->SetImageList(m_images);
    m_listCtrl->Init();

    // x and w are in dialog units. A new button also needs a case in OnButton and, if it depends
    // on the state, a line in UpdateButtons.
    struct Button {
        int id;
        const char* text;
        int x, w;
    } buttons[] = {{IDC_LOAD_CONTACTS, "加载MSN联系人", 7, 66},
                   {IDC_EXPORT, "导出到Varnelle", 77, 66},
                   {IDC_SAVE_OPML, "另存为OPML文件", 147, 66},
                   {IDC_STOP, "停  止", 217, 50},
                   {IDC_ABOUT, "关  于", 289, 50},
                   {IDC_CLOSE, "关  闭", 347, 57}};
    for (const Button& b : buttons) {
        const wxRect r = DialogUnitsToWindowPixels(this, b.x, 277, b.w, 15);
        new wxButton(this, WindowIdOf(b.id), wxString::FromUTF8(b.text), r.GetPosition(),
                     r.GetSize());
    }
    PlaceStrip();
    // Must come after the buttons exist, as it uses them without a null check.
    UpdateButtons();

    // Attached before the model learns the handle, so that notices sent to it find a window ready
    // to take them.
    AttachMessageTarget(this);
    m_model.SetOwner(GetSafeHwnd());
    m_listCtrl->SetContactSource(nullptr);

    // Bound without an id, so both timers arrive here and OnTimer tells them apart.
    Bind(wxEVT_TIMER, &CImportDlg::OnTimer, this);
    Bind(wxEVT_BUTTON, &CImportDlg::OnButton, this);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAuthCheck(); }, IDC_AUTH_CHECK);
    Bind(wxEVT_CLOSE_WINDOW, &CImportDlg::OnClose, this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this);
        // The strip under the logo and the link.
        const wxRect strip = DialogUnitsToWindowPixels(this, 0, 0, 411, kStripHeightDu);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.GradientFillLinear(strip, OwnColour(RGB(0xFF, 0xFF, 0xFF)),
                              OwnColour(RGB(0xDC, 0xE6, 0xF4)), wxSOUTH);
        dc.SetPen(wxPen(OwnColour(RGB(0xB4, 0xC4, 0xDC))));
        // DrawLine leaves out its end point, hence the + 1 to reach the last pixel.
        dc.DrawLine(0, strip.GetBottom(), strip.GetRight() + 1, strip.GetBottom());
    });
}

// Shutdown is called here as well for a window destroyed without a close event; after OnClose it
// does nothing.
CImportDlg::~CImportDlg() {
    Shutdown();
    delete m_images;
}

// Safe to call twice through m_shutDown. The timers stop first, so that no tick reaches the model
// while the queue is being taken down.
void CImportDlg::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    m_passTimer.Stop();
    m_endTimer.Stop();
    // No notice reaches the window from here on; the queue then aborts its
    // jobs and joins their workers before anything of them goes.
    DetachMessageTarget();
    m_queue.Shutdown();
}

void CImportDlg::PlaceStrip() {
    const wxRect strip = DialogUnitsToWindowPixels(this, 0, 0, 411, kStripHeightDu);
    const wxSize logo = m_logo->GetSize();
    // Four pixels from the left and centred in height. The link follows ten pixels after the logo:
    // with a 34 pixel logo it starts at 4 + 34 + 10 = 48.
    m_logo->SetPosition(wxPoint(4, (strip.height - logo.y) / 2));
    const wxSize link = m_details->GetSize();
    m_details->SetPosition(wxPoint(4 + logo.x + 10, (strip.height - link.y) / 2));
}

// Use this for creating and finding buttons; OnButton turns the about id back.
int CImportDlg::WindowIdOf(int id) {
    // wx window ids stop at 32767; the about button keeps the toolkit's own.
    return id == IDC_ABOUT ? wxID_ABOUT : id;
}

// Gives null for an id that no button carries. The callers here do not check, so they must pass
// ids from the constructor's table.
wxButton* CImportDlg::GetButton(int id) const {
    return dynamic_cast<wxButton*>(FindWindow(WindowIdOf(id)));
}

// The about and close buttons are not touched and stay enabled in every state.
void CImportDlg::UpdateButtons() {
    const CImportButtons b = ButtonsFor(m_model.GetState());
    GetButton(IDC_LOAD_CONTACTS)->Enable(b.load);
    GetButton(IDC_EXPORT)->Enable(b.exportDb);
    GetButton(IDC_SAVE_OPML)->Enable(b.opml);
    GetButton(IDC_STOP)->Enable(b.stop);
}

// The hook, when set, takes the place of the box and its return value counts as the user's answer,
// so it must return wxOK for the export to go ahead.
int CImportDlg::ShowMessage(const std::string& text, const std::string& caption, long style) {
    const std::string title = caption.empty() ? kImportCaption : caption;
    if (m_messageHook) return m_messageHook(text, title, style);
    return ShowMessageBox(this, text, title, style);
}

void CImportDlg::OnButton(wxCommandEvent& e) {
    // Maps the toolkit's about id back to the tool's own, the reverse of WindowIdOf.
    switch (e.GetId() == wxID_ABOUT ? IDC_ABOUT : e.GetId()) {
        case IDC_LOAD_CONTACTS:
            OnLoadContacts();
            break;
        case IDC_EXPORT:
            OnExport();
            break;
        case IDC_SAVE_OPML:
            OnSaveOpml();
            break;
        case IDC_STOP:
            OnStop();
            break;
        case IDC_ABOUT:
            OnAbout();
            break;
        case IDC_CLOSE:
            // Goes through the close event, so the button and the title bar end in the same
            // OnClose.
            Close();
            break;
        default:
            e.Skip();
    }
}

void CImportDlg::OnAuthCheck() {
    const bool on = m_authCheck->GetValue();
    m_user->Enable(on);
    m_password->Enable(on);
}

// Each step can end the load early, and up to the call of LoadContacts the model is left as it
// was.
void CImportDlg::OnLoadContacts() {
    std::string path;
    const std::string folder = LoadRememberedListFolder();
    // A chooser, when set, replaces the file dialog; an empty path from either means cancelled.
    if (m_fileChooser) {
        path = m_fileChooser(folder);
    } else {
        wxFileDialog dlg(this, wxString::FromUTF8("加载MSN联系人"), wxString::FromUTF8(folder), "",
                         wxString::FromUTF8("MSN 联系人文件 (*.ctt)|*.ctt|联系人列表 (*.txt)|*.txt|"
                                            "所有文件 (*.*)|*.*"),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath().utf8_string();
    }
    if (path.empty()) return;
    // Stored at once, so the folder is kept even if the sign-in name is refused below.
    RememberListFolder(std::filesystem::path(path).parent_path().string());
    // The file does not hold the user's own sign-in name: asked once, then
    // remembered.
    std::string me = LoadRememberedSigninName();
    if (me.empty()) {
        if (m_signinAsker) {
            me = m_signinAsker();
        } else {
            wxTextEntryDialog ask(this, wxString::FromUTF8("请输入您登录MSN所用的邮件地址:"),
                                  wxString::FromUTF8(kImportCaption));
            // The toolkit names its buttons in the locale's language; the
            // tool speaks Chinese whatever the locale, as its boxes do.
            if (wxWindow* ok = ask.FindWindow(wxID_OK)) ok->SetLabel(wxString::FromUTF8("确定"));
            if (wxWindow* cancel = ask.FindWindow(wxID_CANCEL))
                cancel->SetLabel(wxString::FromUTF8("取消"));
            if (ask.ShowModal() == wxID_OK) me = ask.GetValue().utf8_string();
        }
        me = std::string(wxString::FromUTF8(me).Trim().Trim(false).utf8_string());
        // A wrong name stops the load, but an empty one does not: loading goes on without a name,
        // and as nothing is stored the question comes again next time.
        if (!me.empty() && !LooksLikeSigninName(me)) {
            ShowMessage("登录名应为邮件地址.");
            return;
        }
        if (!me.empty()) RememberSigninName(me);
    }
    // Held in a member because the model is given a reference to it, and the source should not end
    // with this call.
    m_source = std::make_unique<CFileContactSource>(path, me);
    wxBusyCursor wait;
    std::string message;
    const BOOL filled = m_model.LoadContacts(*m_source, m_authCheck->GetValue() ? TRUE : FALSE,
                                             m_user->GetValue().utf8_string(),
                                             m_password->GetValue().utf8_string(), message);
    // Shown whether or not the list was filled, so a load can succeed and still have something to
    // say.
    if (!message.empty()) ShowMessage(message);
    // With nothing filled, the timers are not started by this call and the buttons stay as they
    // are.
    if (!filled) return;
    UpdateButtons();
    m_passTimer.Start(m_passMs);
    m_endTimer.Start(m_endMs);
}

void CImportDlg::OnTimer(wxTimerEvent& e) {
    if (e.GetId() == kPassTimerId) {
        // The model ends its passes by returning false. The end timer runs on, as jobs already
        // started may still be at work.
        if (!m_model.OnPassTick()) m_passTimer.Stop();
    } else if (e.GetId() == kEndTimerId) {
        if (m_model.OnEndTick()) {
            // Stopped before the message: the box runs its own event loop, in which a further tick
            // could open a second one.
            m_endTimer.Stop();
            UpdateButtons();
            ShowMessage("加载完毕.");
        }
    }
}

// Returns the model's answer for job notices and 0 for any other message.
LRESULT CImportDlg::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_JOB_NOTIFY) return m_model.OnJobNotify(wParam, lParam);
    return 0;
}

void CImportDlg::OnStop() {
    wxBusyCursor wait;
    // Both timers go first, because Stop pumps events while it waits and a tick could otherwise
    // reach the model halfway through.
    m_passTimer.Stop();
    m_endTimer.Stop();
    // Disabled for the length of the wait; UpdateButtons then sets it by the state the model ends
    // in.
    GetButton(IDC_STOP)->Disable();
    m_model.Stop(PumpWhileWaiting);
    UpdateButtons();
}

void CImportDlg::OnExport() {
    if (ShowMessage("确信要将选中的联系人个人空间导入到 Varnelle 吗?", "导入提示",
                    wxOK | wxCANCEL | wxICON_QUESTION) != wxOK)
        return;
    // The reader's database is open for the export only.
    CDatabase database;
    if (!OpenMainDatabase(database)) {
        ShowMessage(GetDatabaseFailureMessage());
        return;
    }
    int count = 0;
    {
        // The block ends the store and the busy cursor before the database is closed and the
        // result is shown.
        wxBusyCursor wait;
        CDataStore store(database);
        count = m_model.ExportToDatabase(store);
    }
    database.Close();
    ShowMessage("共有 " + std::to_string(count) + " 条MSN联系人个人空间成功导入到Varnelle.");
    // Sent after the database is closed, and left out when nothing was imported.
    if (count > 0) NotifyMainProgram(GetSafeHwnd());
}

void CImportDlg::OnSaveOpml() {
    std::string path;
    if (m_saveChooser) {
        path = m_saveChooser();
    } else {
        wxFileDialog dlg(this, wxString::FromUTF8("另存为OPML文件"), "", "Kestrin_Rss.opml",
                         wxString::FromUTF8("OPML 文件 (*.opml)|*.opml|所有文件 (*.*)|*.*"),
                         wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dlg.ShowModal() == wxID_OK) path = dlg.GetPath().utf8_string();
    }
    if (path.empty()) return;
    // The completed path is used for both the writing and the messages, so the user sees the name
    // the file really has.
    path = WithOpmlExtension(path);
    int count = 0;
    // The count is reported on success only; a failure shows the path instead.
    if (!m_model.SaveOpml(path, &count)) {
        ShowMessage("保存OPML文件失败: " + path, {}, wxOK | wxICON_ERROR);
        return;
    }
    ShowMessage("共有 " + std::to_string(count) +
                " 条MSN联系人个人空间成功另存到OPML文件: \r\n\r\n" + path + " ");
}

void CImportDlg::OnAbout() {
    // The scroll belongs to this window, which outlives the modal box on the stack.
    CImportAboutDlg about(this, &m_creditsScroll);
    about.ShowModal();
}

void CImportDlg::OnDetails() {
    m_details->FollowLink();
}

void CImportDlg::OnClose(wxCloseEvent& e) {
    // Runs while the window and its controls are still whole. A close is not vetoed, even with
    // jobs running: they are aborted and waited for here.
    Shutdown();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}
