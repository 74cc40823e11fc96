/*
 * Builds and runs a borderless dialog with round corners that paints its own frame, picture and
 * grip. The window is made at a provisional size; Show or ShowModal then has OnInitDialog run
 * once, which loads the picture and derives the layout from its size, and places the window before
 * it appears. OnSize keeps the shape, m_rcGrip and m_rcClose in step with the window, and
 * OnLeftDown tests presses against those rectangles.
 */
#include "controls/skin/skindialog.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include "controls/art/colorhelpers.h"
#include "controls/art/drawhelpers.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/dialogkeys.h"
#include "controls/placement/dialogplacement.h"
#include "controls/placement/windowdrag.h"
#include "controls/skin/bitmapregion.h"
#include "controls/skin/skinscheme.h"

namespace {
// The shape takes this value whole and the painted frame takes half of it as its radius; the two
// must change together.
constexpr int kCorner = 11;
// The size a dialog is made with, until it or its picture gives it one.
const wxSize kMadeSize(304, 216);
}  // namespace

CSkinDialog::CSkinDialog(UINT templateId, wxWindow* parent) : m_nTemplateId(templateId) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, kMadeSize,
           wxBORDER_NONE | wxFRAME_SHAPED);
    SetBackgroundColour(*wxWHITE);
    SetFont(MakeWxFont(GetDialogTextFont()));
    InstallDialogKeyFilter(this);
    Bind(wxEVT_PAINT, &CSkinDialog::OnPaint, this);
    Bind(wxEVT_SIZE, &CSkinDialog::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CSkinDialog::OnLeftDown, this);
    // The second press of a quick pair arrives as a double click; without this it would not start
    // a drag.
    Bind(wxEVT_LEFT_DCLICK, &CSkinDialog::OnLeftDown, this);
    Bind(wxEVT_CLOSE_WINDOW, &CSkinDialog::OnClose, this);
    // The lambda calls the virtual method, so an override in a derived dialog is reached. The
    // event is not skipped, so wxDialog's own button handling stays out.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
}

CSkinDialog::~CSkinDialog() {
    m_background.Free();
}

// With a 300 by 200 picture and a 16 by 16 close image: window 306 by 206, caption 280 wide, close
// box at x 300 - 10 - 16 = 274, fixed height 204, minimum width 304.
CSkinDialog::CGeometry CSkinDialog::ComputeGeometry(const wxSize& image, const wxSize& close) {
    CGeometry g;
    g.fixedHeight = image.y + 4;
    g.minWidth = image.x + 4;
    g.caption = wxRect(0, 4, image.x - 20, 24);
    g.closeBox = wxRect(image.x - 10 - close.x, 3, close.x, close.y);
    g.window = wxSize(image.x + 6, image.y + 6);
    return g;
}

wxRect CSkinDialog::GripRect(int cx, int cy) {
    return wxRect(cx - kScrollBarSize - 2, cy - kScrollBarSize - 2, kScrollBarSize, kScrollBarSize);
}

wxRect CSkinDialog::AnchorCloseBox(const wxRect& closeBox, int cx) {
    wxRect r = closeBox;
    r.x = cx - 14 - r.width;
    return r;
}

// The grip wins where it overlaps the close box; while it is hidden, its corner counts as body and
// drags the dialog.
CSkinDialog::HitArea CSkinDialog::HitTest(const wxPoint& p, bool gripShown, const wxRect& grip,
                                          const wxRect& closeBox) {
    if (gripShown && grip.Contains(p)) return HitArea::Grip;
    if (closeBox.Contains(p)) return HitArea::CloseBox;
    return HitArea::Body;
}

void CSkinDialog::EnsureInit() {
    if (m_initDone) return;
    // Set before the call, so a Show made inside OnInitDialog does not start it again.
    m_initDone = true;
    OnInitDialog();
}

bool CSkinDialog::Show(bool show) {
    if (show) EnsureInit();
    if (!show) return wxDialog::Show(false);
    PlaceOnFirstShow();
    MapWhereAsked(this);
    // ShowModal's own show: this dialog goes on top.
    if (m_runsModal) return wxDialog::Show(true);
    return ShowBeneathRunningModal(this, [this] { return wxDialog::Show(true); });
}

void CSkinDialog::PlaceOnFirstShow() {
    // Laid out by now: placed at its final size.
    if (m_placed) return;
    m_placed = true;
    PlaceWindow();
}

void CSkinDialog::PlaceWindow() {
    CentreOnOwner(this);
}

int CSkinDialog::ShowModal() {
    // Done ahead of wxDialog's modal loop; the Show made in there finds both steps finished and
    // m_runsModal set.
    EnsureInit();
    PlaceOnFirstShow();
    m_runsModal = true;
    const int result = wxDialog::ShowModal();
    m_runsModal = false;
    return result;
}

BOOL CSkinDialog::OnInitDialog() {
    m_initDone = true;
    m_background.LoadBitmap(this, m_nBackgroundId, 2, 2);
    const CSkinScheme& scheme = GetSkinScheme();
    m_darkGround = scheme.dark;
    if (m_darkGround) {
        // The count passed is of pixels, not bytes: wxImage keeps three colour bytes for each.
        m_background.TransformImage([](wxImage& image) {
            DarkenPicture(image.GetData(),
                          static_cast<size_t>(image.GetWidth()) * image.GetHeight());
        });
        SetBackgroundColour(ToWxColour(scheme.dialogGround));
        SetForegroundColour(ToWxColour(scheme.dialogText));
    }
    const wxSize image(m_background.GetWidth(), m_background.GetHeight());

    CCloseButtonStatic* close = new CCloseButtonStatic();
    CGeometry g = ComputeGeometry(image, close->GetImageSize());
    m_nFixedHeight = g.fixedHeight;
    m_nMinWidth = g.minWidth;

    m_pCaption =
        new CHtmlStatic(this, IDC_SKIN_CAPTION, g.caption.GetPosition(), g.caption.GetSize());
    // The caption lets presses through, so that it drags the dialog.
    m_pCaption->SetNotify(false);

    m_rcClose = g.closeBox;
    close->Create(this, IDC_SKIN_CLOSE, m_rcClose.GetPosition(), m_rcClose.GetSize());
    // OnSize tests this pointer, so it is set after the control has its window.
    m_pCloseBox = close;

    m_gripIcon = LoadResourceIcon(IDI_SIZE_GRIP, 16, GetContentScaleFactor());
    // A dialog that took its own size before (and laid its controls out
    // in it) keeps it; the others take the picture's.
    if (GetSize() == kMadeSize) SetSize(g.window);
    // Needed here as well as in OnSize: a dialog that kept its own size gets no size event from
    // this method.
    SetRoundRegion();
    m_rcGrip = GripRect(GetSize().x, GetSize().y);
    CentreOnScreen();
    return TRUE;
}

void CSkinDialog::SetUpCaption(const std::string& markup, int indent) {
    if (!m_pCaption) return;
    m_pCaption->SetText(markup);
    m_pCaption->m_nLeftMargin = indent;
    m_pCaption->m_nRightMargin = 0;
    m_pCaption->SetTransparent(TRUE);
}

void CSkinDialog::ShowSizeGrip(BOOL show) {
    // The flag also makes PaintSkin draw the picture as m_bStretchBackground does, and lets
    // HitTest report the grip.
    m_bShowGrip = show;
    if (IsShown()) Refresh();
}

void CSkinDialog::SetRoundRegion() {
    const wxSize s = GetSize();
    SetShape(MakeRoundRectRegion(s.x, s.y, kCorner, kCorner));
}

BOOL CSkinDialog::DestroyWindow() {
    // wxWidgets deletes a top-level window later, when idle, so a paint may still come; PaintSkin
    // tests both pictures before it uses them.
    m_background.Free();
    m_gripIcon = wxBitmap();
    return Destroy() ? TRUE : FALSE;
}

void CSkinDialog::OnOK() {
    if (Validate() && TransferDataFromWindow()) {
        // A modeless dialog keeps its answer too.
        SetReturnCode(wxID_OK);
        EndDialog(wxID_OK);
    }
}

void CSkinDialog::OnCancel() {
    SetReturnCode(wxID_CANCEL);
    EndDialog(wxID_CANCEL);
}

void CSkinDialog::OnClose(wxCloseEvent& e) {
    // A close that cannot be refused must destroy the window; any other counts as Cancel, which
    // merely hides a modeless dialog by default.
    if (!e.CanVeto()) {
        Destroy();
        return;
    }
    OnCancel();
}

void CSkinDialog::PaintSkin(wxDC& dc) {
    const wxSize s = GetClientSize();
    dc.SetPen(wxPen(ToWxColour(kFrameColor), 1));
    dc.SetBrush(wxBrush(ToWxColour(GroundColor())));
    dc.DrawRoundedRectangle(0, 0, s.x, s.y, kCorner / 2.0);
    // Two pixels narrower and one shorter than the first, so the right and bottom sides show a
    // double line.
    dc.DrawRoundedRectangle(0, 0, s.x - 2, s.y - 1, kCorner / 2.0);
    if (m_background.IsLoaded()) {
        if (m_bShowGrip || m_bStretchBackground)
            m_background.Draw(TRUE, dc, 4);
        else
            m_background.Draw(FALSE, dc, 0);
    }
    if (m_bShowGrip && m_gripIcon.IsOk())
        dc.DrawBitmap(m_gripIcon, m_rcGrip.x + 1, m_rcGrip.y + 1, true);
}

void CSkinDialog::PaintBackground(wxDC& dc, const wxRect& rect) {
    // The rectangle is in the dialog's client coordinates: the caller's DC must have its origin
    // there for the picture to line up.
    dc.SetClippingRegion(rect);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(ToWxColour(GroundColor())));
    dc.DrawRectangle(rect);
    PaintSkin(dc);
    dc.DestroyClippingRegion();
}

COLORREF CSkinDialog::GroundColor() const {
    return m_darkGround ? GetDarkSkinScheme().dialogGround : 0x00FFFFFF;
}

void CSkinDialog::OnPaint(wxPaintEvent&) {
    wxPaintDC paint(this);
    paint.SetBackground(wxBrush(ToWxColour(GroundColor())));
    CDoubleBufferDC dc(paint, wxRect(GetClientSize()));
    PaintSkin(dc);
}

void CSkinDialog::OnSize(wxSizeEvent& e) {
    e.Skip();
    // A minimised dialog keeps its last shape and grip.
    if (IsIconized() || IsBeingDeleted()) return;
    const wxSize s = GetSize();
    SetShape(MakeRoundRectRegion(s.x, s.y, kCorner, kCorner));
    m_rcGrip = GripRect(s.x, s.y);
    if (m_pCloseBox) {
        // The close box keeps its distance from the right edge, and m_rcClose must follow it since
        // HitTest reads that.
        m_rcClose = AnchorCloseBox(m_rcClose, s.x);
        m_pCloseBox->SetSize(m_rcClose);
        m_pCloseBox->Refresh();
    }
    Refresh();
}

void CSkinDialog::OnLeftDown(wxMouseEvent& e) {
    switch (HitTest(e.GetPosition(), m_bShowGrip, m_rcGrip, m_rcClose)) {
        case HitArea::Grip:
            BeginWindowResize(this, e, wxSize(40, 40));
            break;
        case HitArea::Body:
            BeginWindowMove(this, e);
            break;
        case HitArea::CloseBox:
            break;
    }
}
