/*
 * Puts a borderless text control, and a picture once one is set, inside a window that paints its
 * own frame. UpdateTextRect is the one place that lays out both children, so whatever changes the
 * size, the font or the picture ends by calling it. Focus given to the window or a click on the
 * picture is handed on to the text control.
 */
#include "controls/edits/iconedit.h"

#include <wx/dcbuffer.h>

#include "controls/art/colorhelpers.h"
#include "controls/skin/skinscheme.h"

namespace {

// Presses on the picture belong to the edit: they put the caret there and
// never reach the picture's own close-on-click.
class CPassClicks : public wxEvtHandler {
public:
    explicit CPassClicks(CIconEdit* edit) : m_edit(edit) {
        // None of these handlers calls Skip, so the event ends here and the picture's own handlers
        // do not see it.
        Bind(wxEVT_LEFT_DOWN, &CPassClicks::OnPress, this);
        Bind(wxEVT_LEFT_DCLICK, &CPassClicks::OnPress, this);
        Bind(wxEVT_LEFT_UP, [](wxMouseEvent&) {});
    }

private:
    void OnPress(wxMouseEvent&) {
        m_edit->SetFocus();
        m_edit->GetEdit()->SetInsertionPoint(0);
    }
    CIconEdit* m_edit;
};

}  // namespace

CIconEdit::CIconEdit() = default;

CIconEdit::CIconEdit(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                     long textStyle) {
    Create(parent, id, pos, size, textStyle);
}

CIconEdit::~CIconEdit() {
    // The handler pushed in SetEditBitmap must come off before the picture window goes, and nobody
    // else deletes it.
    if (m_picture) {
        wxEvtHandler* pass = m_picture->PopEventHandler();
        delete pass;
        m_picture->Destroy();
        m_picture = nullptr;
    }
}

bool CIconEdit::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                       long textStyle) {
    // wxAutoBufferedPaintDC in OnPaint needs this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE)) return false;
    // The box takes the scheme's ground (white in the light one), under
    // the system's text.
    const wxColour ground = ToWxColour(GetSkinScheme().ground);
    SetBackgroundColour(ground);
    m_edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxPoint(kFrame, kFrame), wxDefaultSize,
                            textStyle | wxBORDER_NONE);
    m_edit->SetBackgroundColour(ground);
    Bind(wxEVT_PAINT, &CIconEdit::OnPaint, this);
    Bind(wxEVT_SIZE, &CIconEdit::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { SetFocus(); });
    UpdateTextRect();
    return true;
}

void CIconEdit::SetEditBitmap(UINT id) {
    if (!m_picture) {
        m_picture = new CCloseButtonStatic();
        m_picture->Create(this, IDC_ICONEDIT_PICTURE, wxPoint(kFrame, kFrame), wxSize(16, 16));
        m_picture->SetBitmaps(id, id);
        m_picture->SetSize(m_picture->GetImageSize());
        // Pushed just once, when the picture is created; the destructor pops exactly one handler.
        m_picture->PushEventHandler(new CPassClicks(this));
    } else {
        m_picture->SetBitmaps(id, id);
        m_picture->SetSize(m_picture->GetImageSize());
    }
    UpdateTextRect();
}

// For a 200 by 24 client area, a 16 pixel wide picture and a best text height of 18, the text
// starts at x = 1 + 16 + 4 = 21, is 200 - 21 - 1 = 178 wide and sits at y = 1 + (22 - 18) / 2 = 3.
void CIconEdit::UpdateTextRect() {
    if (!m_edit) return;
    const wxSize s = GetClientSize();
    const int width = m_picture ? m_picture->GetImageSize().x : 0;
    const int left = m_picture ? TextStart(width) : kFrame + 1;
    const int inner = std::max(1, s.y - 2 * kFrame);
    int h = std::min(inner, m_edit->GetBestSize().y);
    if (h <= 0) h = inner;
    m_edit->SetSize(left, kFrame + (inner - h) / 2, std::max(1, s.x - left - kFrame), h);
    if (m_picture) {
        const wxSize image = m_picture->GetImageSize();
        // A picture taller than the room inside stays at the top frame line instead of moving
        // above it.
        m_picture->Move(kFrame, kFrame + std::max(0, (inner - image.y) / 2));
    }
}

bool CIconEdit::SetFont(const wxFont& font) {
    const bool changed = wxWindow::SetFont(font);
    // The text control needs the new font first, since the layout asks for its best height.
    if (m_edit) m_edit->SetFont(font);
    UpdateTextRect();
    return changed;
}

void CIconEdit::SetFocus() {
    if (m_edit) m_edit->SetFocus();
}

void CIconEdit::OnSize(wxSizeEvent& e) {
    e.Skip();
    UpdateTextRect();
    Refresh();
}

void CIconEdit::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize s = GetClientSize();
    dc.SetBrush(wxBrush(GetBackgroundColour()));
    dc.SetPen(wxPen(wxColour(0x7F, 0x9D, 0xB9), kFrame));
    dc.DrawRectangle(0, 0, s.x, s.y);
}
