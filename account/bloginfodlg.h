// The blog information card: the owner of a feed (or the logged-on user)
// with picture, avatar, nickname, MSN address and note, a refresh of that
// profile from the account server, the feed address to the clipboard, the
// owner's media page and a menu for leaving the owner a message. A feed
// without an owner shows its title, copyright and description instead, with
// refresh and messages off. The card can be widened, not made taller.
#pragma once

#include <wx/panel.h>
#include <wx/statbmp.h>

#include <functional>
#include <memory>
#include <string>

#include "account/bloginfomodel.h"
#include "controls/buttons/flatbutton.h"
#include "controls/buttons/multistylebutton.h"
#include "controls/edits/emoticonrichedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/gifanimator.h"
#include "controls/pictures/gifstatic.h"
#include "controls/pictures/picturestatic.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/verticlescrollwnd.h"
#include "core/app/commands.h"
#include "core/settings/settings.h"

class CDataStore;

constexpr UINT IDD_BLOG_INFO = 162;
constexpr int IDC_BLOGINFO_REFRESH = 1005;
constexpr int IDC_BLOGINFO_AVATAR = 1006;
constexpr int IDC_BLOGINFO_NAME = 1007;
constexpr int IDC_BLOGINFO_MSN = 1008;
constexpr int IDC_BLOGINFO_NOTE_FRAME = 1009;
constexpr int IDC_BLOGINFO_PICTURE_FRAME = 1004;
constexpr int IDC_BLOGINFO_COPY = 1073;
constexpr int IDC_BLOGINFO_MESSAGE = 1081;
constexpr int IDC_BLOGINFO_NOTE = 104;
constexpr int IDC_BLOGINFO_PICTURE = 114;
constexpr UINT IDB_BLOGINFO_PICTURE_FRAME = 253;
constexpr UINT IDB_BLOGINFO_MESSAGE = 295;

class CBlogInfoDlg : public CSkinDialog {
public:
    // Opens an address in a new reading window of the main frame.
    using NavigateFn = std::function<void(const std::string& url)>;
    // Hands a target to the desktop's opener (ShellOpen by default).
    using OpenFn = std::function<BOOL(const std::string& target)>;

    CBlogInfoDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                 NavigateFn navigate = {}, OpenFn open = {});
    ~CBlogInfoDlg() override;

    // Before the card runs: a feed of the tree, or an account.
    void SetBlog(int blogId);
    void LoadUser(const std::string& account);

    BOOL OnInitDialog() override;
    void ShowNote();
    void LayoutControls();

    void OnRefresh();
    void OnCopyXmlUrl();
    void OnShowMedia();
    void OnLeaveMessage();
    // One command of the message menu.
    void RunMessageCommand(int command);

    const CBlogInfoContent& GetContent() const { return m_content; }
    CEmoticonRichEdit* GetNoteView() const { return m_note; }
    CVerticleScrollWnd* GetNoteBar() const { return m_noteBar; }
    CHtmlStatic* GetNameLine() const { return m_nameLine; }
    CHtmlStatic* GetSecondLine() const { return m_secondLine; }
    CFlatButton* GetRefreshButton() const { return m_refresh; }
    CMultiStyleButton* GetMessageButton() const { return m_messageButton; }
    CFlatButton* GetCopyButton() const { return m_copy; }
    CFlatButton* GetCloseButton() const { return m_close; }
    wxWindow* GetNoteFrame() const { return m_noteFrame; }
    wxWindow* GetPictureFrame() const { return m_pictureFrame; }
    // The owner's picture; a click offers to save its stored bytes.
    CUserPictureStatic* GetPicture() const { return m_picture; }

private:
    void ShowPicture();
    void OnSized(wxSizeEvent& event);

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    NavigateFn m_navigate;
    OpenFn m_open;
    CBlogInfoContent m_content;
    CMultiStyleButton* m_messageButton = nullptr;
    CFlatButton* m_copy = nullptr;
    CFlatButton* m_close = nullptr;
    CFlatButton* m_refresh = nullptr;
    CHtmlStatic* m_nameLine = nullptr;
    CHtmlStatic* m_secondLine = nullptr;
    CPictureStatic* m_pictureFrame = nullptr;
    CUserPictureStatic* m_picture = nullptr;
    wxStaticBitmap* m_avatar = nullptr;
    wxPanel* m_noteFrame = nullptr;
    CEmoticonRichEdit* m_note = nullptr;
    CVerticleScrollWnd* m_noteBar = nullptr;  // the note's own scroll bar
    std::unique_ptr<CGifAnimator> m_pAnimation;
    BOOL m_bAnimationLoaded = FALSE;
    bool m_initDone = false;
};
