// The two small dialogs of the blog tree: a new blog group under a picked
// parent group, and the refresh interval of a feed or of a group with every
// feed below it.
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "controls/buttons/flatbutton.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "controls/edits/iconedit.h"
#include "controls/markup/htmlstatic.h"
#include "controls/skin/colorgroupbox.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/treecombobox.h"
#include "core/settings/settings.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "mainwnd/dialogs/bloggroupmodel.h"

class CDataStore;

constexpr UINT IDD_NEW_BLOG_GROUP = 160;
constexpr int IDC_BLOG_GROUP_TITLE = 1002;
constexpr UINT IDD_BLOG_INTERVAL = 326;
constexpr int IDC_INTERVAL_SYSTEM = 1044;
constexpr int IDC_INTERVAL_MINUTES = 1053;
constexpr int IDC_INTERVAL_LEAD = 1058;
constexpr int IDC_INTERVAL_UNIT = 1059;
constexpr int IDC_INTERVAL_FRAME = 1130;
constexpr int IDC_INTERVAL_GROUP = 1139;

class CNewBlogGroupDlg : public CSkinDialog {
public:
    // caption: of the dialog's message boxes (CAppContext::strCaption).
    CNewBlogGroupDlg(wxWindow* parent, CDataStore& store, IBlogTreeUpdates* tree,
                     std::string caption = {});

    BOOL OnInitDialog() override;
    void OnOK() override;

    CIconEdit* GetTitleEdit() const { return m_edit; }
    CTreeComboBox* GetParentPicker() const { return m_picker; }
    // The group stored by the last OK; id 0 when none.
    const CBlogNode& GetAddedGroup() const { return m_added; }

private:
    CDataStore& m_store;
    IBlogTreeUpdates* m_tree;
    std::string m_caption;
    CTreeComboBox* m_picker = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CHtmlStatic* m_prompt = nullptr;
    CIconEdit* m_edit = nullptr;
    CBlogNode m_added;
};

class CBlogIntervalDlg : public CSkinDialog {
public:
    // The settings (the system interval) outlive the dialog; caption: of the
    // dialog's message boxes (CAppContext::strCaption).
    CBlogIntervalDlg(wxWindow* parent, CDataStore& store, const CProgramSettings& settings,
                     std::string caption = {});

    // The node and whether it is a group; reads its stored interval (0 when
    // it cannot be read). FALSE when the row's interval could not be read.
    BOOL SetNode(int nodeId, BOOL isGroup);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnUseSystemInterval();
    void OnGroupInterval();

    CToggleBitmapButton* GetSystemCheck() const { return m_system; }
    CToggleBitmapButton* GetGroupCheck() const { return m_group; }
    wxTextCtrl* GetMinutesEdit() const { return m_minutes; }
    CHtmlStatic* GetLeadLabel() const { return m_lead; }
    int GetStoredInterval() const { return m_nStored; }

private:
    CDataStore& m_store;
    const CProgramSettings& m_settings;
    std::string m_caption;
    CToggleBitmapButton* m_group = nullptr;
    CFlatButton* m_ok = nullptr;
    CFlatButton* m_cancel = nullptr;
    CHtmlStatic* m_unit = nullptr;
    CHtmlStatic* m_lead = nullptr;
    CColorGroupBox* m_frame = nullptr;
    CToggleBitmapButton* m_system = nullptr;
    wxTextCtrl* m_minutes = nullptr;
    int m_nNodeId = 0;
    BOOL m_bGroup = FALSE;
    int m_nStored = 0;
    // Whether the user changed anything: a group's dialog closed with OK
    // untouched writes nothing over the intervals of its feeds.
    bool m_touched = false;
};
