/*
 * Shows the about box and animates the water over its picture. The titled picture is copied into
 * two bitmaps: a timer tick has the water render from the source into the target, and painting
 * draws just the target. Mouse presses and moves over the picture add drops to the water. The
 * timer starts at the end of the constructor and is stopped on each way out: EndModal, Destroy and
 * the destructor.
 */
#include "controls/windows/aboutdlg.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>

#include "controls/buttons/gradientbutton.h"
#include "controls/buttons/hyperlink.h"
#include "controls/markup/textmeasurer.h"
#include "controls/pictures/resourcebitmaps.h"

namespace {

// The box is laid out in dialog units of its font, "宋体" at 9 points,
// whose character cell is 6 by 12 pixels.
wxRect DialogUnits(const wxWindow* w, int x, int y, int cx, int cy) {
    // A horizontal unit is a quarter of the character width, a vertical one an eighth of its
    // height. The box's 215 by 55 units give 322 by 82 pixels, as the integer division drops the
    // halves, before FromDIP scales them for the display.
    return wxRect(w->FromDIP(wxPoint(x * 6 / 4, y * 12 / 8)),
                  w->FromDIP(wxSize(cx * 6 / 4, cy * 12 / 8)));
}

// The program's name and version written on the picture, so that the
// water bends them too.
wxImage TitledPicture(const std::string& version) {
    wxImage picture = LoadResourceImage(IDB_ABOUT_PICTURE);
    // If the picture cannot be loaded, a blank one of the same size takes its place, so the title,
    // both bitmaps and the water still get usable dimensions.
    if (!picture.IsOk()) picture = wxImage(234, 82);
    wxBitmap bitmap(picture);
    {
        // The inner block ends the memory DC's life, which releases the bitmap before it is
        // converted below.
        wxMemoryDC dc(bitmap);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        CTextFont title = GetDialogTextFont();
        title.height = 20;
        title.weight = 700;
        dc.SetFont(MakeWxFont(title));
        const wxString name = wxString::FromUTF8("Quorvel 阅读器");
        // The dark copy goes first, one pixel right and down, so that the white text drawn over it
        // seems to cast a shadow.
        dc.SetTextForeground(wxColour(0x10, 0x24, 0x48));
        dc.DrawText(name, 17, 11);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(name, 16, 10);
        if (!version.empty()) {
            dc.SetFont(MakeWxFont(GetDialogTextFont()));
            dc.SetTextForeground(wxColour(0xE8, 0xF0, 0xFC));
            dc.DrawText(wxString::FromUTF8("版本 " + version), 18, 36);
        }
    }
    return bitmap.ConvertToImage();
}

}  // namespace

CAboutDlg::CAboutDlg(wxWindow* parent, const std::string& version)
    : wxDialog(parent, IDD_ABOUTBOX, wxString::FromUTF8("关于 Quorvel")), m_timer(this, kTimerId) {
    SetFont(MakeWxFont(GetDialogTextFont()));
    SetBackgroundColour(*wxWHITE);  // the erase fills white
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetClientSize(DialogUnits(this, 0, 0, 215, 55).GetSize());

    m_btnOK = new CGradientButton(this, wxID_OK, wxString::FromUTF8("确定"));
    m_btnOK->SetSize(DialogUnits(this, 165, 0, 50, 14));
    SetDefaultItem(m_btnOK);
    SetAffirmativeId(wxID_OK);
    m_linkKit = new CHyperLink(this, IDC_LINK_KIT, wxString::FromUTF8("感谢wxWidgets"),
                               DialogUnits(this, 165, 26, 50, 14).GetPosition());
    m_linkKit->SetURL(kToolkitSite);
    m_linkKit->SetToolTipText("");
    m_linkKit->SizeToText();
    m_linkMail = new CHyperLink(this, IDC_LINK_MAIL, wxString::FromUTF8("发邮件给我"),
                                DialogUnits(this, 165, 41, 50, 14).GetPosition());
    m_linkMail->SetURL(kSupportMail);
    m_linkMail->SetURLPrefix("Mailto:");
    m_linkMail->SetToolTipText("");
    m_linkMail->SizeToText();

    const wxImage picture = TitledPicture(version);
    // Both bitmaps start with the same picture, so a paint before the first tick shows it
    // undisturbed.
    m_dibSource.CreateFromPicture(picture);
    m_dibTarget.CreateFromPicture(picture);
    m_water.Create(m_dibSource.GetWidth(), m_dibSource.GetHeight());

    Bind(wxEVT_PAINT, &CAboutDlg::OnPaint, this);
    Bind(wxEVT_TIMER, &CAboutDlg::OnTimer, this, kTimerId);
    Bind(wxEVT_LEFT_DOWN, &CAboutDlg::OnMouse, this);
    Bind(wxEVT_MOTION, &CAboutDlg::OnMouse, this);
    // Esc cancels the box, also when the focus is on one of its own buttons.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_ESCAPE) {
            e.Skip();
            return;
        }
        // EndModal may be called only while the dialog runs modally; a modeless box is closed
        // instead.
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Close();
    });
    CentreOnScreen();
    m_timer.Start(kFrameMs);
}

CAboutDlg::~CAboutDlg() {
    StopAnimation();
}

void CAboutDlg::StopAnimation() {
    m_timer.Stop();
}

bool CAboutDlg::Destroy() {
    // Stopped before the window goes: no frame is drawn into a window that
    // is being taken down.
    StopAnimation();
    return wxDialog::Destroy();
}

void CAboutDlg::EndModal(int retCode) {
    StopAnimation();
    wxDialog::EndModal(retCode);
}

wxRect CAboutDlg::GetPictureRect() const {
    return wxRect(0, 0, m_dibSource.GetWidth(), m_dibSource.GetHeight());
}

void CAboutDlg::OnTimer(wxTimerEvent&) {
    if (IsBeingDeleted() || m_dibSource.IsEmpty()) return;
    m_water.RenderFrame(m_dibSource.GetBits(), m_dibTarget.GetBits());
    ++m_nFrames;
    // No erase is requested, because OnPaint fills the background itself in its buffer.
    RefreshRect(GetPictureRect(), false);
}

void CAboutDlg::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    m_dibTarget.Draw(dc, 0, 0);
}

void CAboutDlg::OnMouse(wxMouseEvent& e) {
    e.Skip();
    // The picture is drawn unscaled at the origin, so a client position is also a picture pixel.
    // The test keeps the flipped row within the picture: at height 82, y 10 becomes row 71 and y 0
    // row 81.
    if (!GetPictureRect().Contains(e.GetPosition())) return;
    const wxPoint at = PictureToWater(e.GetPosition(), m_dibSource.GetHeight());
    if (e.GetEventType() == wxEVT_LEFT_DOWN)
        m_water.AddDrop(at.x, at.y, 50, 500, m_water.GetPage());
    else
        m_water.AddDrop(at.x, at.y, 5, 50, m_water.GetPage());
}
