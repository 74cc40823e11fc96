/*
 * Collects search criteria from a modal dialog, runs the query on the store and passes the items
 * found to the caller's handler. The constructor lays out the controls; OnInitDialog gives them
 * fonts, pictures and empty dates. OnOK reads the controls through GetCriteria, has
 * BuildItemSearchCondition tell whether they ask for anything, and only then calls SearchItems.
 * The handler runs before the dialog ends, and only for a result of kFound; in the other cases the
 * dialog stays open with its entries kept.
 */
#include "mainwnd/dialogs/itemsearchdlg.h"

#include <wx/datectrl.h>
#include <wx/dateevt.h>
#include <wx/textctrl.h>

#include "controls/pictures/resourcebitmaps.h"
#include "controls/toolkit/syncrequest.h"
#include "mainwnd/app/appmessagebox.h"
#include "mainwnd/dialogs/itemdialogart.h"

namespace {

constexpr int IDC_SEARCH_LABEL_FIRST = 1058;  // 1058 to 1062, top to bottom
constexpr UINT IDB_SEARCH_TOGGLE_OFF = 222;
constexpr UINT IDB_SEARCH_TOGGLE_ON = 224;
constexpr UINT IDB_SEARCH_TOGGLE_OFF_HOT = 222;
constexpr UINT IDB_SEARCH_TOGGLE_ON_HOT = 223;
constexpr COLORREF kSearchToggleBackground = 0xF7EBE7;  // red 231, green 235, blue 247

const wxPoint kSearchStripAt(1, 178);
// Both corners count as inside, so the area is 301 by 10 pixels.
const wxRect kSearchStripArea(wxPoint(1, 178), wxPoint(301, 187));

// Paired by index with m_labels, so there must be five, in the order of the rows from top to
// bottom.
const char* const kSearchLabels[] = {"主题：", "作者：", "描述：", "从发布时间", "到发布时间"};

std::optional<CDateTime> SearchPickedDay(const wxDatePickerCtrl* picker) {
    const wxDateTime d = picker->GetValue();
    // A picker left without a date yields no value, which keeps "no day chosen" apart from a real
    // day.
    if (!d.IsValid()) return std::nullopt;
    // wxDateTime counts months from 0 and CDateTime is given them from 1: March is 2 in the picker
    // and 3 here. No time of day is passed on.
    return CDateTime(d.GetYear(), d.GetMonth() + 1, d.GetDay());
}

}  // namespace

CItemSearchDlg::CItemSearchDlg(wxWindow* parent, CDataStore& store,
                               CItemSearchResultHandler onResult, std::string caption)
    : CSkinDialog(IDD_ITEM_SEARCH, parent),
      m_store(store),
      m_onResult(std::move(onResult)),
      m_caption(std::move(caption)) {
    // Has to come before OnInitDialog, which loads the search button's icon by the number
    // registered here. Opening the dialog again registers nothing, since the work sits behind a
    // call_once.
    RegisterItemDialogArt();
    // The y values are template units, not pixels; DialogRect converts them. The five rows are 16
    // units apart: 18, 34 and 50 for the texts, 66 and 82 for the dates.
    auto edit = [this](int id, int y) {
        const wxRect r = DialogRect(66, y, 76, 12);
        auto* e = new wxTextCtrl(this, id, wxEmptyString, r.GetPosition(), r.GetSize());
        return e;
    };
    m_title = edit(IDC_SEARCH_TITLE, 18);
    m_author = edit(IDC_SEARCH_AUTHOR, 34);
    m_description = edit(IDC_SEARCH_DESCRIPTION, 50);
    // wxDP_ALLOWNONE lets a picker hold no date at all. Both the starting value and
    // SearchPickedDay's empty answer depend on it.
    auto picker = [this](int id, int y) {
        const wxRect r = DialogRect(66, y, 76, 12);
        // The template's height, not the toolkit's taller natural one, so
        // the two pickers and the check boxes below do not overlap.
        return new wxDatePickerCtrl(this, id, wxInvalidDateTime, r.GetPosition(), r.GetSize(),
                                    wxDP_DROPDOWN | wxDP_ALLOWNONE | wxDP_SHOWCENTURY);
    };
    m_from = picker(IDC_SEARCH_FROM, 66);
    m_to = picker(IDC_SEARCH_TO, 82);
    const wxRect unread = DialogRect(67, 98, 29, 8);
    m_unread = new CToggleBitmapButton(this, IDC_SEARCH_UNREAD, wxString::FromUTF8("未读"),
                                       unread.GetPosition(), unread.GetSize());
    const wxRect important = DialogRect(110, 98, 29, 8);
    m_important = new CToggleBitmapButton(this, IDC_SEARCH_IMPORTANT, wxString::FromUTF8("重要"),
                                          important.GetPosition(), important.GetSize());
    const wxRect ok = DialogRect(40, 117, 37, 12);
    m_ok =
        new CFlatButton(this, wxID_OK, wxString::FromUTF8("查询"), ok.GetPosition(), ok.GetSize());
    const wxRect cancel = DialogRect(103, 117, 37, 12);
    m_cancel = new CFlatButton(this, wxID_CANCEL, wxString::FromUTF8("关闭"), cancel.GetPosition(),
                               cancel.GetSize());
    // Each label starts two units below the top of its row: 20 + 16 * i gives 20, 36, 52, 68 and
    // 84 beside rows at 18, 34, 50, 66 and 82.
    for (int i = 0; i < 5; ++i) {
        const wxRect r = DialogRect(23, 20 + 16 * i, 40, 9);
        m_labels[i] =
            new CHtmlStatic(this, IDC_SEARCH_LABEL_FIRST + i, r.GetPosition(), r.GetSize());
    }
}

CItemSearchDlg::~CItemSearchDlg() {
    OnDestroy();
}

BOOL CItemSearchDlg::OnInitDialog() {
    CSkinDialog::OnInitDialog();
    SetUpCaption("<b><font size=\"+2\" face=\"宋体\" color=\"green\">日记查询</font></b>");
    for (int i = 0; i < 5; ++i) {
        m_labels[i]->SetText(std::string("<font size=\"0\" face=\"宋体\" color=\"blue\">") +
                             kSearchLabels[i] + "</font>");
        // A press on a label drags the dialog.
        m_labels[i]->SetNotify(false);
        m_labels[i]->SetTransparent(TRUE);
    }
    // The labels name their face in their mark-up; these native controls have to be given the
    // dialog's font.
    for (wxWindow* w :
         std::initializer_list<wxWindow*>{m_title, m_author, m_description, m_from, m_to})
        w->SetFont(GetFont());
    m_ok->LoadIcons(IDI_ITEM_SEARCH, 16, 16);
    m_ok->SetTransparent(FALSE);
    m_cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    m_cancel->SetTransparent(FALSE);

    m_pAnimation = std::make_unique<CGifAnimator>();
    m_pAnimation->Init(this);
    m_bAnimationLoaded = m_pAnimation->LoadGifResource(IDR_GIF_BUSY_STRIP);

    for (CToggleBitmapButton* box : {m_unread, m_important}) {
        box->LoadToggleBitmaps(IDB_SEARCH_TOGGLE_OFF, IDB_SEARCH_TOGGLE_ON,
                               IDB_SEARCH_TOGGLE_OFF_HOT, IDB_SEARCH_TOGGLE_ON_HOT);
        box->m_clrBackground = kSearchToggleBackground;
        // The colour is the dialog's own ground; the skin paints that here.
        box->m_bOverSkin = true;
        box->Refresh();
    }
    // Both pickers start empty, so a range nobody touched puts no day into the criteria.
    m_from->SetValue(wxInvalidDateTime);
    m_to->SetValue(wxInvalidDateTime);
    m_title->SetFocus();
    return TRUE;
}

// The texts go in as typed, without trimming.
CItemSearchCriteria CItemSearchDlg::GetCriteria() const {
    CItemSearchCriteria c;
    c.title = m_title->GetValue().utf8_string();
    c.author = m_author->GetValue().utf8_string();
    c.description = m_description->GetValue().utf8_string();
    c.from = SearchPickedDay(m_from);
    c.to = SearchPickedDay(m_to);
    c.unread = m_unread->m_bChecked != FALSE;
    c.important = m_important->m_bChecked != FALSE;
    return c;
}

void CItemSearchDlg::OnOK() {
    const CItemSearchCriteria criteria = GetCriteria();
    // Called for its answer alone, hence the null output: a form that yields no condition is
    // turned away before the strip starts.
    if (!BuildItemSearchCondition(criteria, nullptr)) {
        AppMessageBox("请选择查询条件!", m_caption, wxOK);
        return;
    }
    std::vector<CBlogItem> items;
    // The block below ends the busy scope, so input is back before a message box opens or the
    // handler runs.
    EItemSearchResult result;
    {
        // The query runs on the database's own thread, here, with the strip
        // playing and input held off.
        if (m_bAnimationLoaded) m_pAnimation->SetPosition(kSearchStripAt.x, kSearchStripAt.y);
        CBusyScope busy(this, m_bAnimationLoaded ? m_pAnimation.get() : nullptr);
        result = SearchItems(m_store, criteria, &items);
    }
    if (m_bAnimationLoaded) RefreshRect(kSearchStripArea, true);
    if (result != EItemSearchResult::kFound) {
        // Not an empty list: the user must be able to tell "nothing found"
        // from a search that did not run.
        AppMessageBox("查询出错!", m_caption, wxOK);
        return;
    }
    // The handler gets a reference to a local vector. It may take the contents out, but must not
    // keep the reference, as the vector is gone when OnOK returns.
    if (m_onResult) m_onResult(items);
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// Called again from the destructor, where the emptied pointer makes it return at once.
void CItemSearchDlg::OnDestroy() {
    if (!m_pAnimation) return;
    if (m_bAnimationLoaded) m_pAnimation->Stop();
    m_pAnimation.reset();
    m_bAnimationLoaded = FALSE;
}

// The dialog is a local and ShowModal returns only when it has ended, so store, which the dialog
// holds by reference, has to last just as long as this call.
int RunItemSearchDialog(CDataStore& store, wxWindow* parent, CItemSearchResultHandler onResult) {
    CItemSearchDlg dlg(parent, store, std::move(onResult));
    return dlg.ShowModal();
}
