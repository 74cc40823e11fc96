// The small statics and edits: grey icons, the coloured group box, the edit
// with a picture and the see-through picture frame.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "controls/art/grayscaleicon.h"
#include "controls/edits/iconedit.h"
#include "controls/pictures/translucentstatic.h"
#include "controls/skin/backgroundprovider.h"
#include "controls/skin/colorgroupbox.h"
#include "wxtestutil.h"

namespace {

// A parent that paints one colour as its background for its children.
class CPlainProvider : public wxWindow, public IBackgroundProvider {
public:
    explicit CPlainProvider(wxWindow* parent) : wxWindow(parent, wxID_ANY) {}
    // Reads colour at the moment of the call, so a test can change it between two captures. The
    // transparent pen matters: the DC's own pen would outline the rectangle, and pixels along its
    // edge would differ from the fill.
    void PaintBackground(wxDC& dc, const wxRect& rect) override {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(rect);
    }
    wxColour colour = *wxGREEN;
};

// Here x and y count from the bitmap's own corner. The whole bitmap is converted to read one
// pixel, fine for a few probes but slow inside a loop.
wxColour PixelOf(const wxBitmap& bmp, int x, int y) {
    const wxImage img = bmp.ConvertToImage();
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

// Gives each test a shown, laid-out frame of its own. The controls have the frame or one of its
// descendants as parent, so destroying the frame deletes them too and no test frees them.
class SmallControlsTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame =
            new wxFrame(nullptr, wxID_ANY, "small controls", wxPoint(40, 40), wxSize(420, 260));
        m_frame->SetBackgroundColour(*wxWHITE);
        m_frame->Show();
        EXPECT_TRUE(WaitLaidOut(m_frame));
    }
    void TearDown() override {
        m_frame->Destroy();
        // Destroy() only queues a top-level window for deletion. The loop has to run until the
        // frame is gone, or it would still stand when the next test starts.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(m_frame); }));
    }
    wxFrame* m_frame = nullptr;
};

}  // namespace

TEST(GrayscaleIcon, TruncatedGreyKeepsBlackAlphaAndMask) {
    wxImage icon(5, 1);
    // The fifth colour, magenta, is checked for its alpha only; the grey loop stops after four
    // pixels.
    const unsigned char rgb[5][3] = {
        {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}, {255, 0, 255}};
    for (int x = 0; x < 5; ++x) icon.SetRGB(x, 0, rgb[x][0], rgb[x][1], rgb[x][2]);
    icon.InitAlpha();
    // The alphas 10, 50, 90, 130 and 170 all differ, so a conversion that shifts or levels them is
    // caught.
    for (int x = 0; x < 5; ++x) icon.SetAlpha(x, 0, static_cast<unsigned char>(40 * x + 10));
    const wxImage grey = CreateGrayscaleIcon(icon);
    ASSERT_TRUE(grey.IsOk());
    // 0.299 R + 0.587 G + 0.114 B, cut off, not rounded: green gives 149.
    const int expected[4] = {76, 149, 29, 0};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(grey.GetRed(x, 0), expected[x]) << x;
        EXPECT_EQ(grey.GetGreen(x, 0), expected[x]) << x;
        EXPECT_EQ(grey.GetBlue(x, 0), expected[x]) << x;
    }
    for (int x = 0; x < 5; ++x) EXPECT_EQ(grey.GetAlpha(x, 0), icon.GetAlpha(x, 0)) << x;

    // A masked icon keeps its transparent parts.
    wxImage masked(2, 1);
    masked.SetRGB(0, 0, 255, 0, 255);
    masked.SetRGB(1, 0, 200, 100, 50);
    // wxImage masks by colour. If the magenta pixel were greyed like the rest it would become 105
    // and no longer match this mask colour, and the transparent part would turn solid.
    masked.SetMaskColour(255, 0, 255);
    const wxImage g2 = CreateGrayscaleIcon(masked);
    ASSERT_TRUE(g2.HasMask());
    EXPECT_TRUE(g2.IsTransparent(0, 0));
    EXPECT_FALSE(g2.IsTransparent(1, 0));
    // (59800 + 58700 + 5700) / 1000 is 124.2, and the integer division cuts it to 124.
    EXPECT_EQ(g2.GetRed(1, 0), (299 * 200 + 587 * 100 + 114 * 50) / 1000);
    EXPECT_FALSE(CreateGrayscaleIcon(wxImage()).IsOk());
}

TEST(ColorGroupBoxGeometry, CaptionSpanAndFrame) {
    // A wxRect built from two points includes both corners, hence 200 x 100 and not 199 x 99.
    const wxRect frame(wxPoint(0, 0), wxPoint(199, 99));  // R = 200, B = 100
    struct Case {
        UINT align;
        int start, end;
    } cases[] = {
        {BS_LEFT, 8, 68},
        {BS_RIGHT, 132, 192},
        {BS_CENTER, 70, 130},
    };
    for (const Case& c : cases) {
        // The caption is 60 wide and the inset 8. Left starts at 8, right at 200 - 8 - 60 = 132,
        // and centre at (200 - 60) / 2 = 70, where the inset plays no part.
        const CColorGroupBox::CLayout g =
            CColorGroupBox::ComputeLayout(frame, 14, 60, c.align, 8, 1);
        EXPECT_EQ(g.lineY, 6) << c.align;
        EXPECT_EQ(g.captionStart, c.start) << c.align;
        EXPECT_EQ(g.captionEnd, c.end) << c.align;
    }
    // Centred within a frame that does not start at 0.
    const CColorGroupBox::CLayout moved = CColorGroupBox::ComputeLayout(
        wxRect(wxPoint(-1, 0), wxPoint(198, 99)), 14, 60, BS_CENTER, 8, 1);
    // The frame's left edge is added to the centred offset: -1 + (200 - 60) / 2 = 69.
    EXPECT_EQ(moved.captionStart, 69);

    const wxRect window(0, 0, 200, 100);
    struct Shrink {
        DWORD ex;
        wxRect frame;  // as left, top, right (exclusive), bottom (exclusive)
    } shrinks[] = {
        {0, wxRect(wxPoint(0, 0), wxPoint(199, 99))},
        {WS_EX_DLGMODALFRAME, wxRect(wxPoint(3, 4), wxPoint(195, 95))},
        {WS_EX_CLIENTEDGE, wxRect(wxPoint(2, 3), wxPoint(196, 96))},
        {WS_EX_STATICEDGE, wxRect(wxPoint(1, 2), wxPoint(197, 97))},
        {WS_EX_DLGMODALFRAME | WS_EX_CLIENTEDGE, wxRect(wxPoint(5, 7), wxPoint(193, 92))},
    };
    // Combined styles add up on the left (3 + 2 = 5), top (4 + 3 = 7) and bottom (4 + 3 = 7). The
    // right edge takes one extra pixel once, not once per style: it moves in by 4 or 3 alone, but
    // by 3 + 2 + 1 = 6 together, from 199 to 193.
    for (const Shrink& s : shrinks)
        EXPECT_EQ(CColorGroupBox::ComputeFrameRect(window, s.ex), s.frame) << s.ex;
}

TEST_F(SmallControlsTest, GroupBoxColoursAndAlignment) {
    CColorGroupBox* box = new CColorGroupBox(m_frame, wxID_ANY, "更新频率", wxPoint(10, 10),
                                             wxSize(200, 90), BS_CENTER);
    EXPECT_EQ(box->GetAlignment(), BS_CENTER);
    EXPECT_EQ(box->GetCaption(), "更新频率");
    CColorGroupBox* plain =
        new CColorGroupBox(m_frame, wxID_ANY, "验证设置", wxPoint(220, 10), wxSize(180, 90), 0);
    // An alignment of 0 reads back as BS_LEFT, so callers never have to handle an unset value.
    EXPECT_EQ(plain->GetAlignment(), BS_LEFT);

    box->SetFrameColors(0xC89B64, 0x00FF00);
    box->SetTextColor(0xC80000);
    COLORREF outer, inner;
    box->GetPaintColors(outer, inner);
    EXPECT_EQ(outer, 0xC89B64u);
    EXPECT_EQ(inner, 0x00FF00u);
    // Disabled: the system colours, whatever was set.
    box->Disable();
    box->GetPaintColors(outer, inner);
    EXPECT_EQ(outer, box->GetDefaultOuterColor());
    EXPECT_EQ(inner, box->GetDefaultInnerColor());
    box->Enable();
    // 0 stands for the default colour.
    box->SetFrameColors(0, 0x123456);
    // The getter already returns the resolved default, not the stored 0. Black is also 0 as a
    // COLORREF, so it cannot be chosen as the outer colour this way.
    EXPECT_EQ(box->GetOuterColor(), box->GetDefaultOuterColor());
    EXPECT_EQ(box->GetInnerColor(), 0x123456u);
    box->Update();
}

TEST_F(SmallControlsTest, IconEditTextStaysRightOfThePicture) {
    // Not the frame's only child, which the frame would stretch over itself.
    wxWindow* panel = new wxWindow(m_frame, wxID_ANY);
    CIconEdit* edit = new CIconEdit(panel, 1000, wxPoint(20, 120), wxSize(233, 22));
    edit->SetEditBitmap(171);  // a 13 x 13 picture
    // The width comes from the loaded picture, and the test stops if it is 0, since the position
    // checks below would prove nothing without a picture. At 13 pixels the text starts at 1 + 13 +
    // 4 = 18.
    const int width = edit->GetPicture()->GetImageSize().x;
    ASSERT_GT(width, 0);
    EXPECT_EQ(edit->GetEdit()->GetPosition().x, CIconEdit::TextStart(width));
    EXPECT_EQ(CIconEdit::TextStart(36), 1 + 36 + 4);
    // Together with the start position this pins both ends: the inner edit fills the room between
    // the picture and the right frame.
    EXPECT_EQ(edit->GetEdit()->GetPosition().x + edit->GetEdit()->GetSize().x,
              233 - CIconEdit::kFrame);
    // Also after the font changes and after a resize.
    edit->SetFont(wxFont(wxFontInfo(14).Bold()));
    EXPECT_EQ(edit->GetEdit()->GetPosition().x, CIconEdit::TextStart(width));
    edit->SetSize(300, 26);
    EXPECT_TRUE(WaitLaidOut(m_frame));
    EXPECT_EQ(edit->GetEdit()->GetPosition().x, CIconEdit::TextStart(width));
    EXPECT_EQ(edit->GetEdit()->GetPosition().x + edit->GetEdit()->GetSize().x,
              300 - CIconEdit::kFrame);
    // A new picture moves the text along.
    edit->SetEditBitmap(160);
    EXPECT_EQ(edit->GetEdit()->GetPosition().x,
              CIconEdit::TextStart(edit->GetPicture()->GetImageSize().x));
    edit->SetEditBitmap(171);

    // A click on the picture goes to the edit and closes nothing.
    edit->SetValue("abc");
    // The events are handed straight to the picture's handler, so the real mouse is not involved.
    // Point (3, 3) lies inside the 13 x 13 picture.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent e(type);
        e.SetPosition(wxPoint(3, 3));
        e.SetEventObject(edit->GetPicture());
        edit->GetPicture()->GetEventHandler()->ProcessEvent(e);
    }
    EXPECT_TRUE(RunEventLoopUntil([&] { return wxWindow::FindFocus() == edit->GetEdit(); }));
    // Anything the click queued, such as a deferred close, has to run before the frame is checked.
    // Focus is compared again afterwards because a queued call could have moved it.
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(m_frame->IsShown());
    EXPECT_FALSE(m_frame->IsBeingDeleted());
    EXPECT_EQ(wxWindow::FindFocus(), edit->GetEdit());
    EXPECT_EQ(edit->GetValue(), "abc");
}

TEST_F(SmallControlsTest, TranslucentStaticKeepsItsFirstBackground) {
    CPlainProvider* parent = new CPlainProvider(m_frame);
    parent->SetSize(0, 0, 400, 240);
    CTranslucentStatic* pic =
        new CTranslucentStatic(parent, wxID_ANY, wxPoint(30, 30), wxSize(60, 50));
    pic->m_bShowFrame = TRUE;
    pic->CaptureParentBackground(FALSE);
    ASSERT_TRUE(pic->HasSnapshot());
    EXPECT_EQ(PixelOf(pic->GetSnapshot(), 10, 10), *wxGREEN);
    parent->colour = *wxBLUE;
    // FALSE keeps a snapshot that already exists, so the picture stays green although the parent
    // is now blue. TRUE replaces it.
    pic->CaptureParentBackground(FALSE);
    EXPECT_EQ(PixelOf(pic->GetSnapshot(), 10, 10), *wxGREEN);
    pic->CaptureParentBackground(TRUE);
    EXPECT_EQ(PixelOf(pic->GetSnapshot(), 10, 10), *wxBLUE);
    pic->ReleaseSnapshot();
    EXPECT_FALSE(pic->HasSnapshot());
    // Painting takes one again.
    pic->Refresh();
    pic->Update();
    // The paint may arrive after Update() returns, so the test waits for the snapshot instead of
    // checking at once.
    EXPECT_TRUE(RunEventLoopUntil([&] { return pic->HasSnapshot(); }));
}

TEST_F(SmallControlsTest, Screenshot) {
    CPlainProvider* parent = new CPlainProvider(m_frame);
    parent->colour = wxColour(0xF7, 0xFB, 0xFF);
    parent->SetSize(0, 0, 420, 260);
    CColorGroupBox* box =
        new CColorGroupBox(parent, wxID_ANY, "更新频率", wxPoint(10, 10), wxSize(200, 110));
    box->SetFrameColors(0xC89B64, 0);
    box->SetTextColor(0xC80000);
    CColorGroupBox* off = new CColorGroupBox(parent, wxID_ANY, "验证设置", wxPoint(220, 10),
                                             wxSize(180, 110), BS_RIGHT);
    off->Disable();
    CTranslucentStatic* pic =
        new CTranslucentStatic(parent, wxID_ANY, wxPoint(30, 40), wxSize(60, 60));
    wxImage icon(32, 32);
    // A solid 32 x 32 icon in a 60 x 60 control covers the probed point (30, 30) both at the top
    // left (0 to 31) and centred (14 to 45).
    icon.SetRGB(wxRect(0, 0, 32, 32), 0x4F, 0x81, 0xBD);
    pic->SetIcon(wxBitmap(icon));
    pic->m_bShowFrame = TRUE;
    CIconEdit* edit = new CIconEdit(parent, 1000, wxPoint(20, 140), wxSize(233, 22));
    edit->SetEditBitmap(171);
    edit->SetValue("http://blog.example.org/rss.xml");
    // The shot is taken by screen coordinates, so a window lying over the frame would end up in
    // it.
    m_frame->Raise();
    EXPECT_TRUE(WaitLaidOut(m_frame));
    EXPECT_TRUE(
        WaitPainted(wxRect(m_frame->ClientToScreen(wxPoint(0, 0)), m_frame->GetClientSize()),
                    "smallcontrols")
            .IsOk());
    const wxPoint origin = m_frame->ClientToScreen(wxPoint(0, 0));
    wxImage shot = SaveScreenshot(wxRect(origin, m_frame->GetClientSize()), "smallcontrols");
    ASSERT_TRUE(shot.IsOk());
    // Each channel may be off by up to 15, which absorbs small differences in how the screen
    // renders a colour.
    auto is = [&](wxPoint p, unsigned char r, unsigned char g, unsigned char b) {
        return std::abs(shot.GetRed(p.x, p.y) - r) < 16 &&
               std::abs(shot.GetGreen(p.x, p.y) - g) < 16 &&
               std::abs(shot.GetBlue(p.x, p.y) - b) < 16;
    };
    // Maps a point in a control to the frame's client area. The shot starts at that area's origin,
    // so the result is also the pixel position in the shot.
    auto inParent = [&](wxWindow* w, wxPoint p) {
        return m_frame->ScreenToClient(w->ClientToScreen(p));
    };
    // The parent's own colour between the controls.
    EXPECT_TRUE(is(wxPoint(412, 130), 0xF7, 0xFB, 0xFF));
    // The picture's icon, drawn over the group box.
    EXPECT_TRUE(is(inParent(pic, wxPoint(30, 30)), 0x4F, 0x81, 0xBD));
    // The enabled box's frame in its own colour (0x00BBGGRR) on its left edge.
    bool frame = false;
    // Tries four columns, so the test does not depend on the exact column of the line. Row 60 is
    // well below the caption.
    for (int x = 0; x < 4 && !frame; ++x)
        frame = is(inParent(box, wxPoint(x, 60)), 0x64, 0x9B, 0xC8);
    EXPECT_TRUE(frame);
    // The edit's text is dark on its light field.
    int dark = 0;
    // Starting at x = 30 leaves out the picture, as the text begins at 18 for a 13 pixel one. Of
    // the 170 x 14 points more than 20 must be dark; blue is ignored, so dark blue text would
    // count too.
    for (int x = 30; x < 200; ++x)
        for (int y = 4; y < 18; ++y) {
            const wxPoint p = inParent(edit, wxPoint(x, y));
            dark += shot.GetRed(p.x, p.y) < 90 && shot.GetGreen(p.x, p.y) < 90;
        }
    EXPECT_GT(dark, 20);
}
