/*
 * Builds and drives three small forms for the logged-on user's profile, each ending in one request
 * to the account server. The derived constructors create the controls, including the OK and close
 * buttons the base class only points to; OnInitDialog then runs InitShared, which needs those
 * buttons, and loads the current values. OnOK collects and checks the input, then hands RunChange
 * a path, a request body, a callback for the local store and a failure formatter. RunChange alone
 * decides whether the callback runs and whether the dialog ends.
 */
#include "account/profiledialogs.h"

#include <wx/msgdlg.h>

#include <algorithm>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/pictures/resourceimages.h"
#include "controls/toolkit/syncrequest.h"
#include "controls/windows/messagebox.h"
#include "core/files/filehelpers.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "core/transport/accountserver.h"

namespace {

constexpr UINT IDI_BASIC_INFO_OK = 155;
constexpr UINT IDI_PICTURE_OK = 204;
constexpr UINT IDI_PASSWORD_OK = 207;
constexpr UINT IDB_PICTURE_FRAME = 253;
constexpr int IDC_BASIC_AVATAR_LABEL = 1037;
constexpr int IDC_BASIC_AVATAR = 1036;
constexpr int IDC_BASIC_NAME_LABEL = 1038;
constexpr int IDC_BASIC_NAME = 1040;
constexpr int IDC_BASIC_MSN_LABEL = 1039;
constexpr int IDC_BASIC_MSN = 1034;
constexpr int IDC_PWD_OLD_LABEL = 1030;
constexpr int IDC_PWD_CONFIRM_LABEL = 1031;
constexpr int IDC_PWD_NEW_LABEL = 1032;
constexpr int IDC_PWD_OLD = 1033;
constexpr int IDC_PWD_NEW = 1028;
constexpr int IDC_PWD_CONFIRM = 1029;
constexpr int IDC_PICTURE_LABEL = 1001;
constexpr int IDC_PICTURE_FRAME = 1041;
constexpr int IDC_USER_PICTURE = 114;

// The text goes into the markup unescaped, so pass plain wording: a "<" or "&" in it would be read
// as markup. Caption works the same way.
std::string Label(const char* text) {
    return std::string("<font size=\"0\" face=\"宋体\" color=\"blue\">") + text + "</font>";
}

std::string Caption(const char* text) {
    return std::string("<b><font size=\"+2\" face=\"宋体\" color=\"green\">") + text +
           "</font></b>";
}

// The stored row of the logged-on account (id 0 when there is none).
CUserInfo LocalUser(CDataStore& store, const std::string& account) {
    CUserInfo user;
    user.myuser = account;
    // Without an account name no lookup is made and the row keeps its initial values apart from
    // the name. The basic information dialog tests id > 0 to tell a stored user from none.
    if (!user.myuser.empty()) store.SyncUserProfile(&user);
    return user;
}

}  // namespace

// ---------------------------------------------------------------------------

CProfileDialog::CProfileDialog(UINT templateId, wxWindow* parent, CDataStore& store,
                               CProgramSettings& settings, MessageFn message)
    : CSkinDialog(templateId, parent),
      m_store(store),
      m_settings(settings),
      m_message(std::move(message)) {}

// m_pAnimation is null until InitShared runs, so a dialog destroyed before its initialisation has
// nothing to release. Stop is tied to a successful load; Unload runs either way.
CProfileDialog::~CProfileDialog() {
    if (m_pAnimation) {
        if (m_bAnimationLoaded) m_pAnimation->Stop();
        m_pAnimation->Unload();
    }
}

CHtmlStatic* CProfileDialog::AddLabel(int id, int x, int y, int cx, int cy, const char* text) {
    // The 2 is added before DialogRect, so a label of height 8 asks for 10 template units. The
    // picture dialog builds its own label and adds 2 to the converted height instead.
    const wxRect r = DialogRect(x, y, cx, cy + 2);
    auto* label = new CHtmlStatic(this, id, r.GetPosition(), r.GetSize());
    label->SetText(Label(text));
    label->SetNotify(false);
    label->SetTransparent(TRUE);
    return label;
}

wxTextCtrl* CProfileDialog::AddEdit(int id, int x, int y, int cx, int cy, long style) {
    const wxRect r = DialogRect(x, y, cx, cy);
    auto* e = new wxTextCtrl(this, id, wxEmptyString, r.GetPosition(), r.GetSize(), style);
    // GTK's entries need more height than the template gives.
    const int h = std::max(r.height, e->GetBestSize().y);
    // The edit grows around its vertical centre, so it stays level with its label. With r.y 100,
    // r.height 20 and a best height of 34, h is 34 and y becomes 100 + (20 - 34) / 2 = 93; the
    // edit spans 93 to 127 and its middle stays at 110. When the template height is enough, the
    // position does not change.
    e->SetSize(r.x, r.y + (r.height - h) / 2, r.width, h);
    return e;
}

// Call it from OnInitDialog once the derived constructor has created m_ok and m_close, because
// both are used here without a null check. stripY is the vertical position of the busy strip,
// which differs between the dialogs.
void CProfileDialog::InitShared(const char* caption, UINT okIcon, int stripY) {
    SetStretchBackground(TRUE);
    // One size serves all three dialogs; their buttons end at 115 + 12 = 127, inside the height of
    // 132.
    SetSize(DialogRect(0, 0, 200, 132).GetSize());
    SetUpCaption(Caption(caption));
    m_ok->LoadIcons(okIcon, 16, 16);
    m_close->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_close->SetTransparent(FALSE);
    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    // A strip that fails to load does not stop the dialog: the flag stays FALSE and RunChange then
    // passes a null animator.
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);
    if (m_bAnimationLoaded) m_pAnimation->SetPosition(1, stripY);
}

void CProfileDialog::ShowMessage(const std::string& text) {
    // The text is recorded before it is shown, so GetLastMessage already returns it while the
    // message callback runs.
    m_lastMessage = text;
    if (m_message)
        m_message(this, text);
    else
        ShowMessageBox(this, text, std::string(), wxOK);
}

// store and failure are called only inside this function, after the request, so callers may pass
// lambdas that capture their locals by reference. The return value of what they store is not
// passed on.
void CProfileDialog::RunChange(const char* path, const std::string& body,
                               const std::function<void()>& store,
                               std::string (*failure)(const std::string&)) {
    // OK is off during the request, so it cannot start a second change. The failure path turns it
    // on again; on success it stays off because the dialog ends.
    m_ok->Enable(false);
    // The closure holds its own copy of the network settings, so the request does not read
    // m_settings. path and body are captured by reference; the callers' temporary bodies live
    // until RunChange returns. The last argument has ok FALSE and an empty text, so it would lead
    // to the failure branch below.
    const CProfileChangeResult result = RunSyncRequest<CProfileChangeResult>(
        this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr,
        [&, net = m_settings.Network()] { return PostProfileChange(net, path, body); },
        CProfileChangeResult());
    if (!result.ok) {
        ShowMessage(failure(result.text));
        m_ok->Enable(true);
        return;
    }
    // Local data changes only after the server has accepted the change, and before the user reads
    // the answer. Storing earlier would leave a refused change in the local row.
    store();
    ShowMessage(result.text);
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// ---------------------------------------------------------------------------

CBasicInfoDialog::CBasicInfoDialog(wxWindow* parent, CDataStore& store, CProgramSettings& settings,
                                   MessageFn message)
    : CProfileDialog(IDD_BASIC_INFO, parent, store, settings, std::move(message)) {
    AddLabel(IDC_BASIC_AVATAR_LABEL, 30, 27, 32, 8, "图像：");
    const wxRect avatar = DialogRect(63, 21, 37, 20);
    m_avatar = new CIconComboBox(this, IDC_BASIC_AVATAR, avatar.GetPosition(),
                                 wxSize(avatar.width + 8, 40));
    AddLabel(IDC_BASIC_NAME_LABEL, 30, 61, 32, 8, "姓名：");
    m_name = AddEdit(IDC_BASIC_NAME, 63, 59, 84, 12, 0);
    AddLabel(IDC_BASIC_MSN_LABEL, 30, 84, 32, 8, "MSN：");
    m_msn = AddEdit(IDC_BASIC_MSN, 63, 81, 84, 12, 0);
    const wxRect ok = DialogRect(40, 115, 37, 12), close = DialogRect(103, 115, 37, 12);
    // The base class starts with m_ok and m_close null, so every derived constructor has to create
    // them before InitShared uses them.
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("修改"), ok.GetPosition(), ok.GetSize());
    m_close = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), close.GetPosition(),
                              close.GetSize());
}

BOOL CBasicInfoDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    InitShared("KX基本信息", IDI_BASIC_INFO_OK, 168);
    // The images go in by ascending index because OnOK sends the selected position as the avatar
    // number. Sorting or skipping images here would make that number point to another picture.
    // With no image list the loop adds nothing.
    if (g_ImageList32)
        for (int i = 0; i < g_ImageList32->GetImageCount(); ++i)
            m_avatar->InsertIcon(-1, g_ImageList32->GetBitmap(i));
    // The row is kept in m_user because StoreBasicInfo needs it again after a successful change.
    m_user = LocalUser(m_store, m_settings.Logon().USERID);
    // A stored user gets the saved avatar and texts. Without a row the first avatar is preselected
    // and the texts stay empty; the count check avoids selecting in an empty box.
    if (m_user.id > 0) {
        m_avatar->SelectByText(m_user.pic);
        m_name->SetValue(WxFromUtf8(m_user.nickname));
        m_msn->SetValue(WxFromUtf8(m_user.msn));
    } else if (m_avatar->GetCount() > 0) {
        m_avatar->SetSelection(0);
    }
    m_name->SetFocus();
    return TRUE;
}

void CBasicInfoDialog::OnOK() {
    const std::string name = m_name->GetValue().utf8_string();
    const std::string msn = m_msn->GetValue().utf8_string();
    const int avatar = m_avatar->GetSelection();
    // GetSelection gives a negative value when nothing is chosen, and that must not reach the
    // request body as an index. The name and MSN texts are not checked here and go out as typed.
    if (avatar < 0) {
        ShowMessage(kNoAvatarText);
        m_avatar->SetFocus();
        return;
    }
    const std::string guid = m_settings.Logon().USERGUID;
    RunChange(
        kUserBasePath, BuildBasicInfoBody(guid, name, msn, avatar),
        [&] { StoreBasicInfo(m_store, m_user, name, msn, avatar); }, &BasicInfoFailureMessage);
}

// ---------------------------------------------------------------------------

CChangePasswordDialog::CChangePasswordDialog(wxWindow* parent, CDataStore& store,
                                             CProgramSettings& settings, MessageFn message)
    : CProfileDialog(IDD_CHANGE_PASSWORD, parent, store, settings, std::move(message)) {
    AddLabel(IDC_PWD_OLD_LABEL, 18, 32, 40, 9, "旧密码：");
    m_old = AddEdit(IDC_PWD_OLD, 67, 32, 76, 12, wxTE_PASSWORD);
    AddLabel(IDC_PWD_NEW_LABEL, 18, 55, 40, 9, "新密码：");
    m_new = AddEdit(IDC_PWD_NEW, 67, 53, 76, 12, wxTE_PASSWORD);
    AddLabel(IDC_PWD_CONFIRM_LABEL, 18, 78, 40, 9, "确认密码：");
    m_confirm = AddEdit(IDC_PWD_CONFIRM, 67, 74, 76, 12, wxTE_PASSWORD);
    const wxRect ok = DialogRect(40, 115, 37, 12), close = DialogRect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("更改"), ok.GetPosition(), ok.GetSize());
    m_close = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), close.GetPosition(),
                              close.GetSize());
}

BOOL CChangePasswordDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    InitShared("KX更改密码", IDI_PASSWORD_OK, 168);
    m_old->SetFocus();
    return TRUE;
}

void CChangePasswordDialog::OnOK() {
    // Only spaces are trimmed, and the trimmed strings are used from here on: for the checks, the
    // request and the local store. Typing " abc " therefore sets the password "abc".
    const std::string oldPassword = Trim(m_old->GetValue().utf8_string(), " ");
    const std::string newPassword = Trim(m_new->GetValue().utf8_string(), " ");
    const std::string confirm = Trim(m_confirm->GetValue().utf8_string(), " ");
    std::string message;
    int focus = 0;
    // Nothing is sent until this passes, so a mistyped old password is caught locally against the
    // log-on settings. The call fills message and focus; focus 0 leads to the old password edit
    // and any other value to the new one, never to the confirm edit.
    if (!CheckPasswordChange(m_settings.Logon().USERPWD, oldPassword, newPassword, confirm, message,
                             focus)) {
        ShowMessage(message);
        (focus == 0 ? m_old : m_new)->SetFocus();
        return;
    }
    const std::string guid = m_settings.Logon().USERGUID;
    RunChange(
        kUserPwdPath, BuildPasswordBody(guid, oldPassword, newPassword),
        [&] { StorePasswordChange(m_store, m_settings, newPassword); }, &PasswordFailureMessage);
}

// ---------------------------------------------------------------------------

CUserPictureDialog::CUserPictureDialog(wxWindow* parent, CDataStore& store,
                                       CProgramSettings& settings, MessageFn message)
    : CProfileDialog(IDD_USER_PICTURE, parent, store, settings, std::move(message)) {
    const wxRect label = DialogRect(9, 17, 38, 9);
    auto* l = new CHtmlStatic(this, IDC_PICTURE_LABEL, label.GetPosition(),
                              wxSize(label.width, label.height + 2));
    l->SetText(Label("个人图片："));
    l->SetNotify(false);
    l->SetTransparent(TRUE);
    const wxRect frame = DialogRect(55, 16, 35, 91);
    // This size is provisional: OnInitDialog replaces it with the size of the frame bitmap when
    // that loads.
    m_frame = new CPictureStatic(this, IDC_PICTURE_FRAME, frame.GetPosition(), frame.GetSize());
    // The picture is a child of the frame, so its position counts from the frame's corner. The 16
    // by 16 size only holds until OnInitDialog centres it.
    m_picture = new CUserPictureStatic(m_frame, IDC_USER_PICTURE, wxPoint(0, 0), wxSize(16, 16));
    const wxRect ok = DialogRect(40, 115, 37, 12), close = DialogRect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("修改"), ok.GetPosition(), ok.GetSize());
    m_close = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), close.GetPosition(),
                              close.GetSize());
}

BOOL CUserPictureDialog::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    InitShared("KX图片", IDI_PICTURE_OK, 178);
    m_user = LocalUser(m_store, m_settings.Logon().USERID);
    // The frame takes its final size first, because the picture is centred below within the
    // frame's client area. If the bitmap does not load, the template size stays.
    if (m_frame->SetBitmap(IDB_PICTURE_FRAME)) {
        const wxImage& image = m_frame->m_image.GetImage();
        if (image.IsOk()) m_frame->SetSize(image.GetWidth(), image.GetHeight());
    }
    m_picture->SetClickable(TRUE);
    m_picture->SetSaveMode(FALSE);
    m_picture->ShowUserPicture(m_store, m_user.id);
    // This has to follow ShowUserPicture, since GetShownSize depends on the picture being shown;
    // centring earlier would use the size of whatever was there before.
    m_picture->SetSize(CenteredPictureRect(m_frame->GetClientSize(), m_picture->GetShownSize()));
    m_picture->Show();
    return TRUE;
}

void CUserPictureDialog::OnOK() {
    const std::string path = m_picture->GetPicturePath();
    if (path.empty()) return;
    std::vector<BYTE> bytes;
    // The control showed the file; what is sent must still be that picture.
    CGifPlayer check;
    // The file may have changed or gone since it was chosen, so it is loaded again. The load that
    // checks the picture also fills bytes, and that one buffer is both sent and stored, so server
    // and local row get the same data.
    if (!check.LoadFile(path, &bytes)) {
        ShowMessage(PictureFailureMessage(kUnreadablePictureText));
        return;
    }
    const int userId = m_user.id;
    const std::string guid = m_settings.Logon().USERGUID;
    RunChange(
        kUserPicPath, BuildPictureBody(guid, bytes),
        [&] { StoreUserPicture(m_store, userId, bytes); }, &PictureFailureMessage);
}
