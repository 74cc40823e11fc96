/*
 * Runs two dialogs over the store: one adds a blog group under a picked parent, the other sets the
 * refresh interval of a feed or a group. Both create their controls in the constructor, fill them
 * in OnInitDialog and write to the store only in OnOK. The interval dialog needs SetNode before it
 * runs, because OnInitDialog builds its state from the node loaded there. After that the check
 * buttons, the minutes edit and m_touched decide what OnOK stores.
 */
#include "mainwnd/dialogs/bloggroupdlg.h"

#include "controls/markup/wxtext.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/exchangeart.h"
#include "mainwnd/dialogs/fileexchange.h"
#include "platform/log.h"

namespace {

void DecorateButtons(CFlatButton* ok, CFlatButton* cancel) {
    ok->LoadIcons(IDI_BLOG_DLG_OK, 16, 16);
    ok->SetTransparent(FALSE);
    cancel->LoadIcons(IDI_BLOG_DLG_CANCEL, 16, 16);
    cancel->SetTransparent(FALSE);
}

}  // namespace

// ---------------------------------------------------------------------------
// New blog group

CNewBlogGroupDlg::CNewBlogGroupDlg(wxWindow* parent, CDataStore& store, IBlogTreeUpdates* tree,
                                   std::string caption)
    : CSkinDialog(IDD_NEW_BLOG_GROUP, parent),
      m_store(store),
      m_tree(tree),
      m_caption(std::move(caption)) {
    RegisterExchangeDialogArt();
    const wxRect edit = DialogRect(14, 49, 144, 12);
    m_edit = new CIconEdit(this, IDC_BLOG_GROUP_TITLE, edit.GetPosition(), edit.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("添加"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
    const wxRect prompt = DialogRect(14, 30, 139, 9);
    m_prompt = new CHtmlStatic(this, IDC_ADD_BLOG_PROMPT, prompt.GetPosition(), prompt.GetSize());
    const wxRect picker = DialogRect(15, 73, 144, 13);
    m_picker =
        new CTreeComboBox(this, IDC_BLOG_GROUP_PICKER, picker.GetPosition(), picker.GetSize());
}

BOOL CNewBlogGroupDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(DialogCaptionMarkup(kNewBlogGroupCaption), 100);
    m_edit->SetEditBitmap(IDB_BLOG_GROUP_EDIT);
    m_edit->SetFont(GetFont());
    m_prompt->SetText(DialogLabelMarkup(kNewBlogGroupPrompt));
    m_prompt->SetNotify(false);
    DecorateButtons(m_ok, m_cancel);
    LoadBlogGroupPicker(m_store, m_picker);
    m_edit->SetFocus();
    return TRUE;
}

void CNewBlogGroupDlg::OnOK() {
    const std::string title = Trim(m_edit->GetValue().utf8_string());
    // A title of nothing but blanks trims to empty; the dialog then stays open with the focus back
    // in the edit.
    if (title.empty()) {
        AppMessageBox(kBlankGroupTitleMessage, m_caption, wxOK);
        m_edit->SetFocus();
        return;
    }
    const int parent = GetPickedBlogGroup(m_picker);
    if (m_tree) m_tree->ExpandBlogNode(parent);
    CBlogNode group;
    // The dialog closes with wxID_OK whether or not the group was stored. Only a success fills
    // m_added and puts a node into the tree, so the return code alone does not show that a group
    // exists.
    if (AddBlogGroup(m_store, title, parent, &group)) {
        m_added = group;
        if (m_tree) m_tree->InsertBlogNode(group);
    }
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// ---------------------------------------------------------------------------
// Refresh interval

CBlogIntervalDlg::CBlogIntervalDlg(wxWindow* parent, CDataStore& store,
                                   const CProgramSettings& settings, std::string caption)
    : CSkinDialog(IDD_BLOG_INTERVAL, parent),
      m_store(store),
      m_settings(settings),
      m_caption(std::move(caption)) {
    const wxRect frame = DialogRect(6, 15, 159, 59);
    m_frame = new CColorGroupBox(this, IDC_INTERVAL_FRAME, "更新频率", frame.GetPosition(),
                                 frame.GetSize());
    const wxRect system = DialogRect(14, 31, 146, 8);
    m_system = new CToggleBitmapButton(this, IDC_INTERVAL_SYSTEM,
                                       wxString::FromUTF8("使用系统设置中配置的间隔时间更新博客"),
                                       system.GetPosition(), system.GetSize());
    const wxRect group = DialogRect(14, 53, 48, 8);
    m_group = new CToggleBitmapButton(this, IDC_INTERVAL_GROUP, wxString::FromUTF8("博客组每隔"),
                                      group.GetPosition(), group.GetSize());
    // Lies over the group check on the same row (x 24 to 63 against 14 to 62). OnInitDialog shows
    // or hides each of the two by its own flag.
    const wxRect lead = DialogRect(24, 53, 39, 8);
    m_lead = new CHtmlStatic(this, IDC_INTERVAL_LEAD, lead.GetPosition(), lead.GetSize());
    const wxRect minutes = DialogRect(65, 52, 18, 12);
    m_minutes = new wxTextCtrl(this, IDC_INTERVAL_MINUTES, wxEmptyString, minutes.GetPosition(),
                               minutes.GetSize());
    const wxRect unit = DialogRect(85, 53, 76, 8);
    m_unit = new CHtmlStatic(this, IDC_INTERVAL_UNIT, unit.GetPosition(), unit.GetSize());
    const wxRect ok = DialogRect(40, 115, 37, 12), cancel = DialogRect(103, 115, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("确定"), ok.GetPosition(), ok.GetSize());
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUseSystemInterval(); }, IDC_INTERVAL_SYSTEM);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnGroupInterval(); }, IDC_INTERVAL_GROUP);
    m_minutes->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) {
        // IsModified is true only for the user's own typing, so text set by the program does not
        // count as a change.
        if (m_minutes->IsModified()) m_touched = true;
        e.Skip();
    });
}

// Call it before the dialog runs. The node id and kind are kept even when the read fails; the
// stored minutes are then 0.
BOOL CBlogIntervalDlg::SetNode(int nodeId, BOOL isGroup) {
    m_nNodeId = nodeId;
    m_bGroup = isGroup;
    m_nStored = 0;
    int minutes = 0;
    if (!m_store.GetBlogInterval(nodeId, &minutes)) return FALSE;
    m_nStored = minutes;
    return TRUE;
}

BOOL CBlogIntervalDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption(DialogCaptionMarkup(kBlogIntervalCaption), 100);
    // For a group both buttons get the same pictures, since they work as a pair with one of them
    // checked. For a feed the system button has pictures of its own.
    if (m_bGroup)
        m_system->LoadToggleBitmaps(329, 328, 329, 330);
    else
        m_system->LoadToggleBitmaps(222, 224, 222, 223);
    m_system->m_clrBackground = 0xF7F7F7;
    m_group->LoadToggleBitmaps(329, 328, 329, 330);
    m_group->m_clrBackground = 0xF7F3EF;
    m_frame->SetTextColor(0xC80000, FALSE);
    m_frame->SetFrameColors(0xC89B64, 0);
    m_lead->SetText(DialogLabelMarkup("本博客每隔"));
    m_unit->SetText(DialogLabelMarkup("分钟自动更新博客日记"));
    m_lead->SetNotify(false);
    m_unit->SetNotify(false);

    // A stored 0 stands for following the system's interval, as OnOK writes it; the system's own
    // minutes are passed along for the state to draw on.
    const CIntervalDialogState s =
        InitialIntervalState(m_bGroup != FALSE, m_nStored, m_settings.Base().BLOGTIME);
    m_system->SetChecked(s.systemChecked);
    m_group->Show(s.groupCheckShown);
    m_group->SetChecked(s.groupChecked);
    m_lead->Show(s.leadLabelShown);
    // ChangeValue raises no text event, unlike SetValue, so filling the edit does not run the
    // handler that sets m_touched.
    m_minutes->ChangeValue(wxString::Format("%d", s.minutes));
    m_minutes->Enable(s.editEnabled);
    DecorateButtons(m_ok, m_cancel);
    // Cleared once everything is filled in, so that only what the user does from here on counts as
    // a change.
    m_touched = false;
    return TRUE;
}

void CBlogIntervalDlg::OnUseSystemInterval() {
    // Stays set even when the user clicks back to the first choice: OK on a group then writes to
    // its whole subtree.
    m_touched = true;
    // m_bChecked is read as the state after the click, so nothing is flipped here. With the system
    // choice off, the minutes can be edited and, for a group, the other button becomes checked.
    const bool system = m_system->m_bChecked != FALSE;
    m_minutes->Enable(!system);
    if (m_bGroup) m_group->SetChecked(!system);
}

// The mirror of OnUseSystemInterval: checking this button unchecks the system one and opens the
// edit, unchecking it does the reverse. Between them the two handlers keep exactly one of a
// group's buttons checked.
void CBlogIntervalDlg::OnGroupInterval() {
    m_touched = true;
    const bool group = m_group->m_bChecked != FALSE;
    m_minutes->Enable(group);
    m_system->SetChecked(!group);
}

void CBlogIntervalDlg::OnOK() {
    // A group's dialog opens on the system's minutes whatever its feeds
    // hold: OK without a change must not wipe their own intervals.
    if (m_bGroup && !m_touched) {
        SetReturnCode(wxID_OK);
        EndDialog(wxID_OK);
        return;
    }
    // Stays 0 when the system choice is checked, and that 0 is what gets stored.
    int minutes = 0;
    if (!m_system->m_bChecked) {
        minutes = ParseIntervalMinutes(Trim(m_minutes->GetValue().utf8_string()));
        // Zero has to be refused here, because once stored it would mean the system's interval.
        // The dialog stays open and nothing is written.
        if (minutes <= 0) {
            AppMessageBox(kBadIntervalMessage, m_caption, wxOK);
            return;
        }
    }
    // A failure is only logged; the dialog closes with wxID_OK all the same.
    if (!m_store.SetSubtreeInterval(m_nNodeId, minutes))
        LogPrintf(ELogLevel::Error, "the refresh interval of node %d could not be stored",
                  m_nNodeId);
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}
