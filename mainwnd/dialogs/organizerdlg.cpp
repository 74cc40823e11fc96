/*
 * Shows folders and checkable items in a tree and keeps them in step with a store behind
 * IOrganizerStore, so that one dialog serves diary favourites, blogs and web favourites. LoadTree
 * lets the store report its rows through CSink; after that, a command on stored rows asks the
 * store first and changes the tree only where the store agreed. Tree items carry the row ids, and
 * a row's kind is told by its image number, through ImageOf. m_bChanged notes that something was
 * altered. The three dialogs at the end differ only in template, store and texts.
 */
#include "mainwnd/dialogs/organizerdlg.h"

#include <wx/msgdlg.h>
#include <wx/statline.h>
#include <wx/utils.h>

#include <map>

#include "controls/markup/wxtext.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/controlevents.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/exchangeart.h"
#include "mainwnd/frame/frameart.h"
#include "mainwnd/panes/favhelpers.h"

namespace {

// Cuts one 16-pixel square out of a strip: index 2 needs a width of at least 48. A missing or
// short strip gives a blank bitmap of the same size, so the image list still gets an entry and the
// numbers after it do not shift.
wxBitmap OrganizerSubImage(const wxImage& strip, int index) {
    if (!strip.IsOk() || strip.GetWidth() < 16 * (index + 1)) return wxBitmap(16, 16);
    return wxBitmap(strip.GetSubImage(wxRect(16 * index, 0, 16, 16)));
}

// Brings an icon to the image list's 16 by 16. One that did not load becomes a blank bitmap, which
// keeps its place in the list.
wxBitmap OrganizerIcon16(wxImage image) {
    if (!image.IsOk()) return wxBitmap(16, 16);
    if (image.GetWidth() != 16 || image.GetHeight() != 16)
        image = image.Scale(16, 16, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

}  // namespace

// Rows as the store reports them: a folder goes after the folders already
// in its parent (so before the parent's items), an item at the end.
class COrganizerDlg::CSink : public IOrganizerSink {
public:
    // folders must already hold the root under key 0, because Parent falls back on at(0), which
    // throws when that key is absent.
    CSink(CTreeListCtrl* tl, std::map<int, HTREEITEM>& folders) : m_tl(tl), m_folders(folders) {}
    void AddFolder(int parentId, int id, const std::string& title) override {
        const HTREEITEM parent = Parent(parentId);
        HTREEITEM after = TVI_FIRST;
        CCheckTreeCtrl* tree = m_tl->GetTree();
        // Steps over the leading folders and stops at the first item: among children F1, F2, a,
        // the new folder goes after F2. If the parent has no folder yet, TVI_FIRST stands.
        for (HTREEITEM c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
            int image = 0, sel = 0;
            tree->GetItemImage(c, &image, &sel);
            if (image != kOrganizerImageFolder) break;
            after = c;
        }
        const HTREEITEM item = m_tl->InsertItem(title, kOrganizerImageFolder,
                                                kOrganizerImageFolderSelected, parent, after);
        // Folders and the root are given check state 0 wherever they are inserted; item rows keep
        // the state that InsertItem gives them.
        tree->GetModel().SetCheck(item, 0);
        m_tl->SetItemId(item, id);
        m_folders[id] = item;
    }
    // texts[0] becomes the label in the tree column and texts[i] goes to column i, so a store has
    // to list them in the order of COrganizerTexts::columns. With no texts the row gets an empty
    // label.
    void AddItem(int folderId, int id, const std::vector<std::string>& texts) override {
        const HTREEITEM item =
            m_tl->InsertItem(texts.empty() ? std::string() : texts[0], kOrganizerImageItem,
                             kOrganizerImageItem, Parent(folderId), TVI_LAST);
        for (size_t i = 1; i < texts.size(); ++i)
            m_tl->SetItemText(item, static_cast<int>(i), texts[i]);
        m_tl->SetItemId(item, id);
    }

private:
    // An unknown folder id leads to the root. A store therefore has to report a folder before its
    // contents, or they are shown at the top level.
    HTREEITEM Parent(int id) const {
        auto it = m_folders.find(id);
        return it == m_folders.end() ? m_folders.at(0) : it->second;
    }
    CTreeListCtrl* m_tl;
    std::map<int, HTREEITEM>& m_folders;
};

// m_store refers to the object m_ownStore points to, so m_ownStore has to be initialised first and
// must not be given another store later.
COrganizerDlg::COrganizerDlg(UINT templateId, wxWindow* parent,
                             std::unique_ptr<IOrganizerStore> store, COrganizerTexts texts)
    : CSkinDialog(templateId, parent),
      m_ownStore(std::move(store)),
      m_store(*m_ownStore),
      m_texts(std::move(texts)),
      m_images(16, 16, true),
      m_states(13, 13, true) {
    RegisterExchangeDialogArt();
    // The position in this array is the button's index in m_buttons and in the texts: 0 new, 1
    // delete, 2 rename, 3 move, 4 delete checked. UpdateButtons and OnMoveChecked use these
    // indexes directly, so a change of order has to be made there too.
    const int ids[5] = {IDC_ORGANIZER_NEW, IDC_ORGANIZER_DELETE, IDC_ORGANIZER_RENAME,
                        IDC_ORGANIZER_MOVE, IDC_ORGANIZER_DELETE_CHECKED};
    const int tops[5] = {33, 57, 81, 111, 134};
    for (int i = 0; i < 5; ++i) {
        const wxRect r = DialogRect(259, tops[i], 60, 14);
        m_buttons[i] = new CFlatButton(this, ids[i], WxFromUtf8(m_texts.buttons[i]),
                                       r.GetPosition(), r.GetSize());
    }
    const wxRect ok = DialogRect(258, 199, 60, 14);
    m_close =
        new CGradientButton(this, wxID_OK, WxFromUtf8("关 闭"), ok.GetPosition(), ok.GetSize());
    // The first line parts the folder commands, ending at 95, from those for checked items,
    // starting at 111; the second closes that group.
    for (int y : {102, 159}) {
        const wxRect line = DialogRect(253, y, 68, 1);
        new wxStaticLine(this, wxID_ANY, line.GetPosition(), wxSize(line.width, 2));
    }
    const wxRect tree = DialogRect(2, 16, 246, 173);
    m_treeList = new CTreeListCtrl(this, IDC_ORGANIZER_TREE, tree.GetPosition(), tree.GetSize());
    const wxRect hint = DialogRect(6, 199, 144, 8);
    m_hint = new CHtmlStatic(this, IDC_ORGANIZER_HINT, hint.GetPosition(), hint.GetSize());

    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewFolder(); }, IDC_ORGANIZER_NEW);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteFolder(); }, IDC_ORGANIZER_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnRenameFolder(); }, IDC_ORGANIZER_RENAME);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnMoveChecked(); }, IDC_ORGANIZER_MOVE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteChecked(); }, IDC_ORGANIZER_DELETE_CHECKED);
    // The event carries the selected item in its extra long. The focus stays put during a label
    // edit, since moving it would take the keys away from the edit box.
    m_treeList->Bind(wxEVT_TREELIST_SELCHANGED, [this](wxCommandEvent& e) {
        UpdateButtons(static_cast<HTREEITEM>(e.GetExtraLong()));
        // The keys go on working the tree (Space checks, arrows move).
        if (!m_treeList->IsEditing()) m_treeList->GetTree()->SetFocus();
        e.Skip();
    });
    m_treeList->Bind(wxEVT_TREELIST_EDIT_DONE, &COrganizerDlg::OnEditDone, this);

    // Questions and the popup menu go through function members, so the commands do not depend on
    // how an answer is obtained. Only a plain Yes counts as consent.
    m_ask = [this](const std::string& question) {
        return AppMessageBox(question, m_texts.boxCaption, wxYES_NO | wxICON_QUESTION) == wxYES;
    };
    m_chooseMenu = [this](wxMenu& menu, const wxPoint& at) {
        return GetPopupMenuSelectionFromUser(menu, at);
    };
}

// The image lists are members and are destroyed before the base class destroys the child windows.
// The tree holds plain pointers to them and has to let go first.
COrganizerDlg::~COrganizerDlg() {
    if (m_treeList && m_treeList->GetTree()) {
        m_treeList->GetTree()->SetImageList(nullptr);
        m_treeList->GetTree()->SetStateImageList(nullptr);
    }
}

BOOL COrganizerDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    // The template's size, not the background's: the background stretches.
    SetSize(DialogRect(0, 0, 322, 222).GetSize());
    SetStretchBackground(TRUE);
    SetRoundRegion();
    CentreOnScreen();
    if (CHtmlStatic* caption = GetCaption())
        caption->SetSize(GetSize().x - 20, caption->GetSize().y);
    SetUpCaption(
        "<b><font size=\"+2\" face=\"宋体\" color=\"green\">" + m_texts.caption + "</font></b>",
        m_texts.captionIndent);
    m_hint->SetText("<font size=\"0\" face=\"宋体\" color=\"Gray\">" + m_texts.hint + "</font>");
    m_hint->SetNotify(false);
    for (CFlatButton* b : m_buttons) b->SetTransparent(FALSE);

    // Comes before the columns, image lists and rows, which all go into the parts made here.
    m_treeList->CreateParts();
    // The columns share the tree's width (less its vertical bar) in the
    // proportions of their widths, so no column starts off screen.
    int total = 0;
    for (const COrganizerTexts::CColumn& c : m_texts.columns) total += c.width;
    const int room = m_treeList->GetClientSize().x - 14;
    for (size_t i = 0; i < m_texts.columns.size(); ++i) {
        const COrganizerTexts::CColumn& c = m_texts.columns[i];
        // Widths that fit are kept and wider sets are scaled down. With 341 and 137 in a room of
        // 400, the total of 478 gives 285 and 114; division rounds down, so the scaled columns
        // never add up to more than the room. The test for a total above 0 guards the division.
        const int width = total > room && total > 0 ? c.width * room / total : c.width;
        m_treeList->InsertColumn(static_cast<int>(i), WxFromUtf8(c.title), c.align, width);
    }
    // An id of 0 and an icon that does not load both end in the fallback picture.
    auto icon = [](UINT id, UINT fallback) {
        wxImage image = id ? LoadProgramIcon(id) : wxImage();
        return OrganizerIcon16(image.IsOk() ? image : LoadResourceImage(fallback));
    };
    // The folder pictures have black as their mask colour.
    const wxImage strip = LoadResourceImage(325);
    // The order of these four calls sets the image numbers: root, folder, selected folder, item.
    // It has to match the kOrganizerImage constants, because ImageOf reads a row's kind from them
    // and a swap would enable the wrong commands.
    m_images.Add(icon(m_texts.rootIcon, 239));
    m_images.Add(OrganizerSubImage(strip, 1), *wxBLACK);
    m_images.Add(OrganizerSubImage(strip, 2), *wxBLACK);
    m_images.Add(icon(m_texts.itemIcon, 192));
    m_states.Add(wxBitmap(LoadResourceImage(326)), *wxWHITE);
    m_treeList->GetTree()->SetImageList(&m_images);
    m_treeList->GetTree()->SetStateImageList(&m_states);
    // Last, as the rows refer to columns and image numbers that now exist.
    LoadTree();
    return TRUE;
}

// The folder map and the sink exist only during this call, so the store must not keep the sink.
// Later lookups by id go through FindFolder, which searches the tree itself.
void COrganizerDlg::LoadTree() {
    m_root = m_treeList->InsertItem(m_texts.root, kOrganizerImageRoot, kOrganizerImageRoot);
    m_treeList->GetTree()->GetModel().SetCheck(m_root, 0);
    // Id 0 stands for the root everywhere: FindFolder(0) answers m_root, and a folder made at the
    // top level is created with parent 0.
    m_treeList->SetItemId(m_root, 0);
    std::map<int, HTREEITEM> folders{{0, m_root}};
    CSink sink(m_treeList, folders);
    m_store.Load(sink);
    m_treeList->GetTree()->Expand(m_root, TVE_EXPAND);
    m_treeList->GetTree()->SelectItem(m_root);
    m_treeList->RecalcLayout();
    // Sets the buttons directly, so their first state does not hang on a selection event.
    UpdateButtons(m_root);
}

CFlatButton* COrganizerDlg::GetButton(int id) const {
    for (CFlatButton* b : m_buttons)
        if (b && b->GetId() == id) return b;
    return nullptr;
}

// Answers 0, the null handle, when the tree has no such id; OnMoveChecked then turns to the root.
HTREEITEM COrganizerDlg::FindFolder(int id) const {
    if (id == 0) return m_root;
    HTREEITEM found = 0;
    return m_treeList->FindItemById(m_root, id, &found) ? found : 0;
}

// Gives -1 for a null handle or a failed lookup. That matches no kind of row, so callers can
// compare the result without testing the handle first.
int COrganizerDlg::ImageOf(HTREEITEM item) const {
    int image = -1, sel = 0;
    if (!item || !m_treeList->GetTree()->GetItemImage(item, &image, &sel)) return -1;
    return image;
}

// A new folder needs the root or a folder to go into, while delete and rename need a folder. The
// last two buttons stay on for every selection because they work on the checked rows, not the
// selected one.
void COrganizerDlg::UpdateButtons(HTREEITEM item) {
    const int image = ImageOf(item);
    const bool folder = image == kOrganizerImageFolder;
    m_buttons[0]->Enable(folder || image == kOrganizerImageRoot);
    m_buttons[1]->Enable(folder);
    m_buttons[2]->Enable(folder);
    m_buttons[3]->Enable(true);
    m_buttons[4]->Enable(true);
}

// Used while a label is being edited. OnEditDone turns the buttons on again through UpdateButtons,
// so an edit has to end in that event. The close button is not in m_buttons and stays usable.
void COrganizerDlg::DisableButtons() {
    for (CFlatButton* b : m_buttons) b->Enable(false);
}

void COrganizerDlg::Tell(const std::string& text) {
    AppMessageBox(text, m_texts.boxCaption, wxOK);
}

// Returns a finished list of handles, so callers can move or delete rows in a loop without
// disturbing a walk of the tree. Checked folders are left out: only rows with the item image get
// through.
std::vector<HTREEITEM> COrganizerDlg::CheckedItems() const {
    std::vector<HTREEITEM> checked;
    m_treeList->GetTree()->CollectCheckedItems(checked, m_root);
    std::vector<HTREEITEM> items;
    for (HTREEITEM h : checked)
        if (ImageOf(h) == kOrganizerImageItem) items.push_back(h);
    return items;
}

void COrganizerDlg::OnNewFolder() {
    const HTREEITEM sel = m_treeList->GetTree()->GetSelectedItem();
    const int image = ImageOf(sel);
    if (image != kOrganizerImageRoot && image != kOrganizerImageFolder) return;
    int id = 0;
    // The store goes first because it supplies the id the new row must carry. If it fails, the
    // tree has not been touched.
    if (!m_store.CreateFolder(m_treeList->GetItemId(sel), m_texts.newFolder, &id)) {
        Tell(m_texts.createFailed);
        return;
    }
    // Inserted as the first child, which keeps folders ahead of items.
    const HTREEITEM item = m_treeList->InsertItem(m_texts.newFolder, kOrganizerImageFolder,
                                                  kOrganizerImageFolderSelected, sel, TVI_FIRST);
    m_treeList->GetTree()->GetModel().SetCheck(item, 0);
    m_treeList->SetItemId(item, id);
    m_treeList->GetTree()->Expand(sel, TVE_EXPAND);
    m_treeList->GetTree()->SelectItem(item);
    m_treeList->RecalcLayout();
    // Set before the edit starts: the folder already exists in the store, even if the user then
    // leaves its name alone.
    m_bChanged = TRUE;
    // Follows SelectItem, whose selection event would switch the buttons on again through
    // UpdateButtons.
    DisableButtons();
    m_treeList->EditItem(item);
}

void COrganizerDlg::OnDeleteFolder() {
    const HTREEITEM sel = m_treeList->GetTree()->GetSelectedItem();
    if (ImageOf(sel) != kOrganizerImageFolder) return;
    // FormatFavMessage puts the folder's title into the question in place of its %s.
    if (!m_ask(FormatFavMessage(m_texts.deleteFolderQuestion, m_treeList->GetItemText(sel, 0))))
        return;
    const int id = m_treeList->GetItemId(sel);
    // The test for a positive id keeps the root's 0 out of DeleteFolder. The row goes only once
    // the store has deleted the folder.
    if (id > 0 && m_store.DeleteFolder(id)) m_treeList->DeleteItem(sel);
    m_treeList->RecalcLayout();
    m_treeList->GetTree()->Refresh();
    m_bChanged = TRUE;
}

void COrganizerDlg::OnRenameFolder() {
    const HTREEITEM sel = m_treeList->GetTree()->GetSelectedItem();
    const int image = ImageOf(sel);
    if (image != kOrganizerImageRoot && image != kOrganizerImageFolder) return;
    DisableButtons();
    // Starts the edit and no more; the new name arrives later, in OnEditDone.
    m_treeList->EditItem(sel);
}

void COrganizerDlg::OnEditDone(wxCommandEvent& e) {
    const HTREEITEM item = static_cast<HTREEITEM>(e.GetExtraLong());
    // Comes before the early returns, since the buttons were switched off for the edit and must
    // come back however it ended.
    UpdateButtons(m_treeList->GetTree()->GetSelectedItem());
    if (!item) return;
    // RenameTarget weighs the old label against the typed text; an empty answer means there is
    // nothing to rename.
    std::string title = RenameTarget(m_treeList->GetItemText(item, 0), e.GetString().utf8_string());
    if (title.empty()) return;
    if (item == m_root) {
        // No row stands behind the root: only its label changes.
        m_treeList->SetItemText(item, 0, title);
        return;
    }
    m_bChanged = TRUE;
    // The stored name is shown, trimmed (and made a safe file name where
    // the store keeps files).
    if (m_store.RenameFolder(m_treeList->GetItemId(item), title))
        m_treeList->SetItemText(item, 0, title);
    m_treeList->GetTree()->Refresh();
}

void COrganizerDlg::OnMoveChecked() {
    // Gathered before the menu opens, so the choice applies to the rows that were checked when the
    // button was pressed.
    const std::vector<HTREEITEM> checked = CheckedItems();
    if (checked.empty()) {
        Tell(m_texts.nothingToMove);
        return;
    }
    int chosen = wxID_NONE;
    {
        wxBusyCursor wait;
        // Kept in a member because the loop after the menu needs it to turn the chosen menu id
        // back into a folder id. Both directions use MoveMenuItemWxId and so have to agree.
        m_lastMenu = BuildMoveMenu(m_texts.root, m_store.MenuFolders());
        wxMenu menu;
        for (const CMoveMenuEntry& entry : m_lastMenu) {
            wxMenuItem* item =
                new wxMenuItem(&menu, MoveMenuItemWxId(entry.id), WxFromUtf8(entry.text));
            // Only the entry with the first id gets a picture, and it goes without one if the icon
            // does not load. The bitmap is set before Append, since wxWidgets does not promise
            // that a later one will show.
            if (entry.id == kMoveMenuFirstId) {
                wxImage icon = LoadProgramIcon(m_texts.menuIcon);
                if (icon.IsOk()) item->SetBitmap(OrganizerIcon16(icon));
            }
            menu.Append(item);
        }
        CFlatButton* button = m_buttons[3];
        // The button looks pressed for as long as the menu is open; m_chooseMenu returns once it
        // has closed.
        button->SetCheck(TRUE);
        const wxRect r = button->GetRect();
        chosen = m_chooseMenu(menu, wxPoint(r.GetLeft(), r.GetBottom() - 1));
        button->SetCheck(FALSE);
    }
    // Stands before the test for wxID_NONE, so with changedByMenu set, a menu closed without a
    // choice still counts as a change.
    if (m_texts.changedByMenu) m_bChanged = TRUE;
    if (chosen == wxID_NONE) return;
    // Starts at -1 because 0 is a valid answer, the root.
    int folderId = -1;
    for (const CMoveMenuEntry& entry : m_lastMenu)
        if (MoveMenuItemWxId(entry.id) == chosen) folderId = entry.folderId;
    if (folderId < 0) return;
    wxBusyCursor wait;
    HTREEITEM target = FindFolder(folderId);
    // If the tree does not show the chosen folder, the rows are put under the root, though the
    // store still receives the chosen folder's id.
    if (!target) target = m_root;
    HTREEITEM last = 0;
    for (HTREEITEM item : checked) {
        // A row the store refuses stays where it is and the others still go on.
        if (!m_store.MoveItem(m_treeList->GetItemId(item), folderId)) continue;
        // The handle MoveItem returns is the one to use from here on, so the selection below takes
        // it and not the handle collected before the move.
        if (HTREEITEM moved = m_treeList->MoveItem(item, target, TVI_LAST)) last = moved;
        if (m_texts.changedByItems) m_bChanged = TRUE;
    }
    if (last) {
        m_treeList->GetTree()->Expand(target, TVE_EXPAND);
        m_treeList->GetTree()->SelectItem(last);
    }
    m_treeList->RecalcLayout();
    m_treeList->GetTree()->Refresh();
}

void COrganizerDlg::OnDeleteChecked() {
    const std::vector<HTREEITEM> checked = CheckedItems();
    if (checked.empty()) {
        Tell(m_texts.nothingToDelete);
        return;
    }
    if (!m_ask(m_texts.deleteItemsQuestion)) return;
    wxBusyCursor wait;
    // The list holds item rows only, and deleting one leaves the handles of the others usable. A
    // row the store does not delete stays in the tree.
    for (HTREEITEM item : checked) {
        const int id = m_treeList->GetItemId(item);
        if (id > 0 && m_store.DeleteItem(id)) {
            m_treeList->DeleteItem(item);
            if (m_texts.changedByItems) m_bChanged = TRUE;
        }
    }
    m_treeList->RecalcLayout();
    m_treeList->GetTree()->Refresh();
}

// ---- The three organisers ----

COrganizerTexts FavOrganizerTexts() {
    COrganizerTexts t;
    t.caption = "日记收藏夹整理";
    t.captionIndent = 160;
    t.hint = "提示:单击鼠标右键可以方便选择日记。";
    t.root = "日记收藏夹";
    t.newFolder = "新建收藏夹";
    // The order must be that of the ids in the COrganizerDlg constructor; the same holds for the
    // two functions below.
    const char* buttons[5] = {"新建收藏夹", "删除收藏夹", "重命名收藏夹", "移动选中的收藏",
                              "删除选中的收藏"};
    for (int i = 0; i < 5; ++i) t.buttons[i] = buttons[i];
    // The first column is the tree itself, the second takes texts[1] of each item. These widths
    // are wishes: OnInitDialog shrinks them when they do not fit.
    t.columns = {{"标 题", 341, HDF_ALIGN_LEFT}, {"收藏时间", 137, HDF_ALIGN_LEFT}};
    t.createFailed = "创建收藏夹失败!";
    t.nothingToMove = "请选择需要移动的博客日记!";
    t.nothingToDelete = "请选择需要删除的收藏日记!";
    // The %s is needed: OnDeleteFolder has the folder's title put there.
    t.deleteFolderQuestion = "确信要删除日记收藏夹: %s 以及其收藏的所有博客日记吗？";
    t.deleteItemsQuestion = "确信要删除选择的收藏日记吗？";
    t.menuIcon = 156;
    t.rootIcon = 239;
    return t;
}

COrganizerTexts BlogOrganizerTexts() {
    COrganizerTexts t;
    t.caption = "博客树整理";
    t.captionIndent = 170;
    t.hint = "提示:单击鼠标右键可以方便选择博客。";
    t.root = "博客树";
    t.newFolder = "新建博客组";
    const char* buttons[5] = {"新建博客组", "删除博客组", "重命名博客组", "移动选中的博客",
                              "删除选中的博客"};
    for (int i = 0; i < 5; ++i) t.buttons[i] = buttons[i];
    t.columns = {{"标 题", 250, HDF_ALIGN_LEFT},
                 {"作 者", 100, HDF_ALIGN_CENTER},
                 {"描 述", 250, HDF_ALIGN_LEFT}};
    t.createFailed = "创建博客组失败!";
    t.nothingToMove = "请选择需要移动的博客!";
    t.nothingToDelete = "请选择需要删除的博客!";
    t.deleteFolderQuestion = "确信要删除博客组: %s 以及其包含的所有博客吗？";
    t.deleteItemsQuestion = "确信要删除选择的博客吗？";
    t.menuIcon = 128;
    t.rootIcon = 158;
    t.itemIcon = 235;
    // With both flags set, m_bChanged is raised by opening the move menu as well as by an item
    // moved or deleted.
    t.changedByMenu = true;
    t.changedByItems = true;
    return t;
}

COrganizerTexts WebFavOrganizerTexts() {
    COrganizerTexts t;
    t.caption = "网页收藏夹整理";
    t.captionIndent = 160;
    t.hint = "提示:单击鼠标右键可以方便选择网页。";
    t.root = "网页收藏夹";
    t.newFolder = "新建文件夹";
    const char* buttons[5] = {"新建文件夹", "删除文件夹", "重命名文件夹", "移动选中的网页",
                              "删除选中的网页"};
    for (int i = 0; i < 5; ++i) t.buttons[i] = buttons[i];
    t.columns = {{"标 题", 250, HDF_ALIGN_LEFT}, {"网 址", 228, HDF_ALIGN_LEFT}};
    t.createFailed = "创建文件夹失败!";
    t.nothingToMove = "请选择需要移动的网页!";
    t.nothingToDelete = "请选择需要删除的网页!";
    t.deleteFolderQuestion = "确信要删除网页收藏夹: %s 以及其收藏的所有网页吗？";
    t.deleteItemsQuestion = "确信要删除选择的网页吗？";
    t.menuIcon = 156;
    t.rootIcon = 238;
    t.itemIcon = 314;
    // Only changedByItems is set here, so what counts is an item the store really moved or
    // deleted.
    t.changedByItems = true;
    return t;
}

namespace {

// Takes and returns the texts by value, so the constructors below can add the caption within the
// call to their base class.
COrganizerTexts WithBoxCaption(COrganizerTexts texts, std::string boxCaption) {
    texts.boxCaption = std::move(boxCaption);
    return texts;
}

}  // namespace

CFavFolderOrganizerDlg::CFavFolderOrganizerDlg(wxWindow* parent, CDataStore& store,
                                               std::string boxCaption)
    : COrganizerDlg(IDD_FAV_FOLDER_ORGANIZER, parent, std::make_unique<CFavOrganizerStore>(store),
                    WithBoxCaption(FavOrganizerTexts(), std::move(boxCaption))) {}

CBlogTreeOrganizerDlg::CBlogTreeOrganizerDlg(wxWindow* parent, CDataStore& store,
                                             std::string boxCaption)
    : COrganizerDlg(IDD_BLOG_TREE_ORGANIZER, parent, std::make_unique<CBlogOrganizerStore>(store),
                    WithBoxCaption(BlogOrganizerTexts(), std::move(boxCaption))) {}

// Needs no CDataStore, unlike the other two: its store is made from the favorites string.
CWebFavOrganizerDlg::CWebFavOrganizerDlg(wxWindow* parent, const std::string& favorites,
                                         std::string boxCaption)
    : COrganizerDlg(IDD_WEB_FAV_ORGANIZER, parent,
                    std::make_unique<CWebFavOrganizerStore>(favorites),
                    WithBoxCaption(WebFavOrganizerTexts(), std::move(boxCaption))) {}
