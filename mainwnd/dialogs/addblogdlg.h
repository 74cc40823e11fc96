// The add-blog dialog: an address (preset by the caller, or found on the
// clipboard), the group that receives it, and "添加", which downloads the
// address on a request thread with the busy bar running. The reply becomes a
// new feed under the group (reported to the account server) or, for an OPML
// list, an import; the outcome is told in a message box. The request
// answers the dialog's window handle, so an answer that arrives after the
// dialog closed is dropped and stores nothing.
#pragma once

#include <wx/timer.h>

#include <string>

#include "controls/buttons/flatbutton.h"
#include "controls/edits/iconedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/picturestatic.h"
#include "controls/progress/busyprogressctrl.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/treecombobox.h"
#include "controls/toolkit/wxdispatcher.h"
#include "mainwnd/dialogs/addblogmodel.h"
#include "mainwnd/frame/mainframe.h"

class CDataStore;

constexpr UINT IDD_ADD_BLOG = 159;
constexpr int IDC_ADD_BLOG_ADDRESS = 1000;
constexpr int IDC_ADD_BLOG_PROMPT = 1001;
constexpr int IDC_ADD_BLOG_BUSY = 1026;
constexpr int IDC_BLOG_GROUP_PICKER = 1046;
// The pictures of the blog dialogs: the badge beside the prompt, the
// address edit's and the title edit's badges, the group picker's images,
// the buttons' icons.
constexpr UINT IDB_ADD_BLOG_BADGE = 173;
constexpr UINT IDB_ADD_BLOG_EDIT = 174;
constexpr UINT IDB_BLOG_GROUP_EDIT = 177;
constexpr UINT IDB_BLOG_FOLDER_IMAGES = 229;
constexpr UINT IDI_BLOG_DLG_OK = 176;
constexpr UINT IDI_BLOG_DLG_CANCEL = 175;

// Where the blog dialogs put what they add: the main frame's blog tree.
class IBlogTreeUpdates {
public:
    virtual ~IBlogTreeUpdates() = default;
    virtual void ExpandBlogNode(int id) = 0;
    virtual void InsertBlogNode(const CBlogNode& row) = 0;
    virtual void RefreshBlogNode(int id, BOOL recount) = 0;
};

// The group picked in a blog dialog's tree combo: the selected node's "id",
// 0 (the top level) without one.
int GetPickedBlogGroup(const CTreeComboBox* picker);
// Fills the picker with the blog groups, the top level "博客树" selected.
void LoadBlogGroupPicker(CDataStore& store, CTreeComboBox* picker);

class CAddBlogDlg : public CSkinDialog, public CWxMessageTarget {
public:
    // The settings (the proxy, the server told of new feeds) outlive the
    // dialog; caption: of its message boxes (CAppContext::strCaption).
    CAddBlogDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                IBlogTreeUpdates* tree, std::string caption = {});
    ~CAddBlogDlg() override;

    // Before the dialog runs; a preset address keeps the clipboard unread.
    void SetPresetAddress(const std::string& address) { m_strPreset = address; }

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Closing while the download runs: its answer is dropped.
    void OnCancel() override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnTextMessage(UINT msg, WPARAM wParam, const std::string& text) override;

    CIconEdit* GetAddressEdit() const { return m_edit; }
    CTreeComboBox* GetGroupPicker() const { return m_picker; }
    CBusyProgressCtrl* GetBusyBar() const { return m_busy; }
    CFlatButton* GetAddButton() const { return m_ok; }
    CHtmlStatic* GetPrompt() const { return m_prompt; }
    bool IsFetching() const { return m_fetching; }
    const std::string& GetAddressBeingAdded() const { return m_strAdding; }

    // The text a message box of the dialog would show, where the tests see it.
    static void SetMessageSink(std::function<void(const std::string&)> sink);

private:
    void Tell(EAddBlogOutcome outcome);
    void StopBusy();
    void OnBusyTimer(wxTimerEvent&);
    void OnRequestDone(const std::string& reply);
    void OnRequestFailed();

    CDataStore& m_store;
    const CProgramSettings& m_settings;
    const std::string m_caption;
    IBlogTreeUpdates* m_tree;
    CBusyProgressCtrl* m_busy = nullptr;
    CTreeComboBox* m_picker = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CHtmlStatic* m_prompt = nullptr;
    CPictureStatic* m_badge = nullptr;
    CIconEdit* m_edit = nullptr;
    wxTimer m_timer;
    std::string m_strAdding;
    std::string m_strPreset;
    bool m_fetching = false;
};

// The frame's add-blog dialog: CAddBlogDlg over the frame's blog tree.
class CAddBlogRunner : public IAddBlogDialog, public IBlogTreeUpdates {
public:
    explicit CAddBlogRunner(CMainFrame* frame) : m_frame(frame) {}
    int RunAddBlog(wxWindow* parent, const std::string& address) override;
    void ExpandBlogNode(int id) override;
    void InsertBlogNode(const CBlogNode& row) override;
    void RefreshBlogNode(int id, BOOL recount) override;

private:
    CMainFrame* m_frame;
};
