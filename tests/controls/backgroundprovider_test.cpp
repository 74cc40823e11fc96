// Children that show their skinned parent through get the parent's own
// painting at their place, without reading the screen back.
#include "controls/skin/backgroundprovider.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "controls/buttons/flatbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/skin/skindialog.h"

namespace {

wxColour Pixel(const wxImage& img, int x, int y) {
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

TEST(BackgroundProvider, SkinPaintsItsBackgroundAtTheChildsPlace) {
    // The dialog is never shown, so its initialisation is called by hand.
    CSkinDialog* dlg = new CSkinDialog(0, nullptr);
    dlg->OnInitDialog();
    // A child inside a plain panel inside the skinned dialog: the offsets add up.
    wxPanel* inner = new wxPanel(dlg, wxID_ANY, wxPoint(40, 10), wxSize(100, 60));
    // The panel's (40, 10) plus the child's (6, 4) puts the child at (46, 14) in the dialog.
    wxWindow* child = new wxWindow(inner, wxID_ANY, wxPoint(6, 4), wxSize(20, 10));
    wxBitmap target(20, 10, 24);
    {
        wxMemoryDC dc(target);
        EXPECT_TRUE(PaintParentBackground(child, dc));
        // The bitmap must be released from the DC before it is converted to an image.
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage painted = target.ConvertToImage();
    // The skin is the reference. Its image starts at (2, 2) of the dialog, so child pixel (7, 5)
    // is dialog (53, 19) and image (51, 17).
    const wxImage skin = LoadResourceImage(IDB_SKIN_BACKGROUND);
    // Child pixel (x, y) lies at dialog (46 + x, 14 + y), image (44 + x, 12 + y).
    for (wxPoint p : {wxPoint(0, 0), wxPoint(19, 9), wxPoint(7, 5)}) {
        wxColour want = Pixel(skin, 44 + p.x, 12 + p.y), got = Pixel(painted, p.x, p.y);
        // Red and blue may each be off by 2; green is not compared.
        EXPECT_NEAR(got.Red(), want.Red(), 2) << p.x << "," << p.y;
        EXPECT_NEAR(got.Blue(), want.Blue(), 2) << p.x << "," << p.y;
    }
    dlg->Destroy();
}

TEST(BackgroundProvider, WithoutASkinTheParentColourFills) {
    // The frame lives on the stack and takes its children with it when it goes.
    wxFrame frame(nullptr, wxID_ANY, "plain");
    wxPanel* panel = new wxPanel(&frame);
    panel->SetBackgroundColour(wxColour(10, 200, 30));
    wxWindow* child = new wxWindow(panel, wxID_ANY, wxPoint(3, 3), wxSize(8, 8));
    wxBitmap target(8, 8, 24);
    {
        wxMemoryDC dc(target);
        // False says that no skin was found, yet the child's area is filled all the same, here
        // with the panel's colour.
        EXPECT_FALSE(PaintParentBackground(child, dc));
        dc.SelectObject(wxNullBitmap);
    }
    EXPECT_EQ(Pixel(target.ConvertToImage(), 4, 4), wxColour(10, 200, 30));
}

TEST(HtmlStaticState, SetTextResetsColoursAndCounts) {
    wxFrame frame(nullptr, wxID_ANY, "labels");
    CHtmlStatic* label = new CHtmlStatic(&frame, wxID_ANY, wxPoint(0, 0), wxSize(100, 20));
    const COLORREF windowText = label->GetLayout().GetDefaultTextColor();
    // The setters return the colour they replace, which is how this test reads the old state. As a
    // COLORREF, 0x0000FF is red.
    EXPECT_EQ(label->SetTextColor(0x0000FF), windowText);
    label->SetText("<b>x");  // the reset drops the colour set before it
    EXPECT_EQ(label->GetLayout().GetDefaultTextColor(), windowText);
    // White was the background until now; the "red" set here comes back from the next call as
    // 0x0000FF.
    EXPECT_EQ(label->SetBkColorName("red"), 0xFFFFFFu);
    EXPECT_EQ(label->SetBkColor(0), 0x0000FFu);
    // Still the window text colour, as the red set at the start was dropped by SetText().
    EXPECT_EQ(label->SetTextColorName("#00FF00"), windowText);
    EXPECT_EQ(label->GetBaseFont().face, "宋体");
    EXPECT_EQ(label->GetBaseFont().height, 12);
}

TEST(FlatButtonTooltip, TextAndActivation) {
    wxFrame frame(nullptr, wxID_ANY, "tips");
    wxPanel* panel = new wxPanel(&frame);
    CFlatButton* b = new CFlatButton(panel, wxID_ANY, "x", wxPoint(0, 0), wxSize(40, 20));
    b->SetTooltipText("");  // nothing without a text
    EXPECT_EQ(b->GetToolTip(), nullptr);
    b->SetTooltipText("关闭");
    ASSERT_NE(b->GetToolTip(), nullptr);
    EXPECT_EQ(b->GetToolTipText(), wxString::FromUTF8("关闭"));
    // FALSE takes the tooltip away even though a text is passed along.
    b->SetTooltipText("关闭", FALSE);
    EXPECT_EQ(b->GetToolTip(), nullptr);
}

}  // namespace
