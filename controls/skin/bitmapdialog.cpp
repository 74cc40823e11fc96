/*
 * Runs a borderless dialog that takes its size, outline and background from a picture. SetBitmap
 * has to come before the first Show or ShowModal, because that call runs OnInitDialog, where size
 * and shape are taken from the picture, and only then centres the window.
 */
#include "controls/skin/bitmapdialog.h"

#include <wx/dcbuffer.h>

#include "controls/markup/textmeasurer.h"
#include "controls/placement/dialogkeys.h"
#include "controls/placement/dialogplacement.h"
#include "controls/placement/windowdrag.h"
#include "controls/skin/bitmapregion.h"

CBitmapDialog::CBitmapDialog(UINT templateId, wxWindow* parent, bool placesItself)
    : m_nTemplateId(templateId) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (placesItself) KeepOutOfWindowManager(this);
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
           wxBORDER_NONE | wxFRAME_SHAPED);
    SetFont(MakeWxFont(GetDialogTextFont()));
    InstallDialogKeyFilter(this);
    Bind(wxEVT_PAINT, &CBitmapDialog::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CBitmapDialog::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click; it starts a move as well.
    Bind(wxEVT_LEFT_DCLICK, &CBitmapDialog::OnLeftDown, this);
    Bind(wxEVT_CLOSE_WINDOW, &CBitmapDialog::OnClose, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
}

CBitmapDialog::~CBitmapDialog() {
    m_image.Free();
}

BOOL CBitmapDialog::SetBitmap(UINT id, COLORREF key) {
    m_image.Free();
    m_crKey = key;
    return m_image.LoadBitmap(this, id, 0, 0);
}

bool CBitmapDialog::Show(bool show) {
    if (show && !m_initDone) OnInitDialog();
    if (!show) return wxDialog::Show(false);
    PlaceOnFirstShow();
    MapWhereAsked(this);
    // ShowModal's own show: this dialog goes on top.
    if (m_runsModal) return wxDialog::Show(true);
    return ShowBeneathRunningModal(this, [this] { return wxDialog::Show(true); });
}

void CBitmapDialog::PlaceOnFirstShow() {
    // Laid out by now: centred at its final size.
    if (m_placed) return;
    m_placed = true;
    CentreOnOwner(this);
}

int CBitmapDialog::ShowModal() {
    if (!m_initDone) OnInitDialog();
    PlaceOnFirstShow();
    m_runsModal = true;
    const int result = wxDialog::ShowModal();
    m_runsModal = false;
    return result;
}

BOOL CBitmapDialog::OnInitDialog() {
    m_initDone = true;
    if (!m_image.IsLoaded()) return TRUE;
    // The window is the picture: its size, less the key-coloured pixels.
    SetClientSize(m_image.GetWidth(), m_image.GetHeight());
    SetShape(BitmapToRegion(m_image.GetImage(), m_crKey, 0));
    return TRUE;
}

void CBitmapDialog::OnOK() {
    // A failed check or transfer leaves the dialog open with no answer set.
    if (Validate() && TransferDataFromWindow()) {
        // A modeless dialog keeps its answer too.
        SetReturnCode(wxID_OK);
        EndDialog(wxID_OK);
    }
}

void CBitmapDialog::OnCancel() {
    SetReturnCode(wxID_CANCEL);
    EndDialog(wxID_CANCEL);
}

void CBitmapDialog::OnClose(wxCloseEvent& e) {
    // A close that cannot be refused destroys the window; otherwise closing counts as Cancel.
    if (!e.CanVeto()) {
        Destroy();
        return;
    }
    OnCancel();
}

void CBitmapDialog::PaintBackground(wxDC& dc, const wxRect& rect) {
    dc.SetClippingRegion(rect);
    // Drawn from the same origin as in OnPaint and cut to rect, so the piece behind a child lines
    // up with the picture around it.
    m_image.Draw(FALSE, dc, 0);
    dc.DestroyClippingRegion();
}

void CBitmapDialog::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    m_image.Draw(FALSE, dc, 0);
}

void CBitmapDialog::OnLeftDown(wxMouseEvent& e) {
    BeginWindowMove(this, e);
}
