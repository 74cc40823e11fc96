// The owner-drawn buttons without a display: the push-button state machine
// as event sequences, the gradient and the pens, the drop-down button's
// layout and ellipsis, the link's target and colours.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>

#include "controls/art/colorhelpers.h"
#include "controls/buttons/gradientbutton.h"
#include "controls/buttons/hyperlink.h"
#include "controls/buttons/multistylebutton.h"
#include "controls/buttons/ownerdrawbutton.h"
#include "controls/markup/textmeasurer.h"

namespace {

// RGB() puts red in the lowest byte, so the hexadecimal colours below read blue, green, red.
COLORREF At(const wxImage& img, int x, int y) {
    return RGB(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

// Runs events written as words: enter, leave, down, up-in, up-out, in, out,
// key-down, key-up, cancel. Returns the clicks.
int RunEvents(CButtonState& s, const std::string& events) {
    // The sum of what the two releases and the key release report. The other events cannot click,
    // so they add nothing.
    int clicks = 0;
    size_t at = 0;
    while (at < events.size()) {
        size_t end = events.find(' ', at);
        if (end == std::string::npos) end = events.size();
        const std::string e = events.substr(at, end - at);
        // Steps over the space. After the last word this is one past the length, which ends the
        // loop.
        at = end + 1;
        // A word outside the list matches none of these tests and leaves the state as it is.
        if (e == "enter") s.Enter();
        if (e == "leave") s.Leave();
        if (e == "in") s.Move(true);
        if (e == "out") s.Move(false);
        if (e == "down") s.LeftDown();
        if (e == "up-in") clicks += s.LeftUp(true);
        if (e == "up-out") clicks += s.LeftUp(false);
        if (e == "key-down") s.KeyDown();
        if (e == "key-up") clicks += s.KeyUp();
        if (e == "cancel") s.Cancel();
    }
    return clicks;
}

TEST(ButtonState, ClicksOnlyOnAReleaseOverTheButtonAfterAPressOnIt) {
    // hover and selected are what is left after the last event. Leaving keeps the press alive, so
    // a return and a release inside still click, while cancel drops it for mouse and key alike. A
    // key press needs no hover.
    struct Case {
        const char* events;
        int clicks;
        bool hover, selected;
    } cases[] = {
        {"enter", 0, true, false},
        {"enter down", 0, true, true},
        {"enter down up-in", 1, true, false},
        {"enter down leave", 0, true, false},          // pressed, but drawn raised
        {"enter down leave up-out", 0, false, false},  // released outside: no click
        {"enter down leave enter up-in", 1, true, false},
        {"enter leave", 0, false, false},
        {"up-in", 0, true, false},  // a press that began elsewhere
        {"enter down cancel up-in", 0, true, false},
        {"key-down", 0, false, true},
        {"key-down key-up", 1, false, false},
        {"key-up", 0, false, false},
        {"key-down cancel key-up", 0, false, false},
        {"enter down up-in down up-in", 2, true, false},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so no press is carried over.
        CButtonState s;
        EXPECT_EQ(RunEvents(s, c.events), c.clicks) << c.events;
        EXPECT_EQ(s.hover, c.hover) << c.events;
        EXPECT_EQ(s.IsSelected(), c.selected) << c.events;
    }
}

TEST(GradientButton, GradientRowsPensAndFace) {
    // Rows 0, h/2 and h-1 of a 20-pixel face in each of the four states.
    const int h = 20;
    // All four gradients begin in white. hover and lit choose the colour they run towards, so the
    // rows differ in the middle and at the bottom.
    struct Case {
        bool hover, lit;
        COLORREF top, middle, bottom;
    } cases[] = {
        {false, false, RGB(255, 255, 255), RGB(245, 245, 249), RGB(236, 236, 244)},
        {false, true, RGB(255, 255, 255), RGB(245, 245, 248), RGB(236, 236, 241)},
        {true, false, RGB(255, 255, 255), RGB(248, 248, 249), RGB(241, 241, 244)},
        {true, true, RGB(255, 255, 255), RGB(248, 248, 245), RGB(241, 241, 236)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            CGradientButton::GradientColor(CGradientButton::GradientIndex(0, h), c.hover, c.lit),
            c.top);
        EXPECT_EQ(CGradientButton::GradientColor(CGradientButton::GradientIndex(h / 2, h), c.hover,
                                                 c.lit),
                  c.middle)
            << c.hover << c.lit;
        EXPECT_EQ(CGradientButton::GradientColor(CGradientButton::GradientIndex(h - 1, h), c.hover,
                                                 c.lit),
                  c.bottom)
            << c.hover << c.lit;
    }
    EXPECT_EQ(CGradientButton::GradientIndex(500, 20), 63);  // never above 63
    // A face without height gets the last index as well, so callers need no check of their own.
    EXPECT_EQ(CGradientButton::GradientIndex(3, 0), 63);

    // Null stands for no coloured edge, so the result has to be tested before use. With both
    // states set, hover wins over focus.
    EXPECT_EQ(CGradientButton::ChoosePens(false, false), nullptr);
    EXPECT_EQ(CGradientButton::ChoosePens(true, false), &CGradientButton::kHoverPens);
    EXPECT_EQ(CGradientButton::ChoosePens(false, true), &CGradientButton::kFocusPens);
    EXPECT_EQ(CGradientButton::ChoosePens(true, true), &CGradientButton::kHoverPens);

    wxFrame frame(nullptr, wxID_ANY, "buttons");
    auto* b = new CGradientButton(&frame, wxID_OK, wxString::FromUTF8("确定"), wxPoint(0, 0),
                                  wxSize(60, 24));
    // RenderFace() takes hover, focus and selection from this item, so states can be drawn without
    // a pointer or a shown window.
    CDrawItem item;
    item.rect = wxRect(0, 0, 60, 24);
    wxImage face = b->RenderFace(item);
    EXPECT_EQ(At(face, 0, 0), CGradientButton::kFaceColor);  // the rounded corner
    EXPECT_EQ(At(face, 1, 1), CGradientButton::kFrameColor);
    EXPECT_EQ(At(face, 30, 0), CGradientButton::kFrameColor);
    EXPECT_EQ(At(face, 0, 12), CGradientButton::kFrameColor);
    // The gradient is 24 - 4 = 20 rows high, but its rows count from the button's top edge. So y =
    // 2 is index 6, and y = 12 further down is GradientIndex(12, 20).
    EXPECT_EQ(At(face, 30, 2), CGradientButton::GradientColor(6, false, false));  // row 2 of 20
    // Hovered and focused: the hover colours and the hover edges.
    item.hover = item.focused = true;
    face = b->RenderFace(item);
    // The four edges in turn: left, right, top and bottom, each just inside the frame. 0x58C4FA is
    // red 250, green 196, blue 88.
    EXPECT_EQ(At(face, 2, 12), 0x58C4FAu);
    EXPECT_EQ(At(face, 57, 12), 0x6ACAFBu);
    EXPECT_EQ(At(face, 30, 2), 0x79D2FCu);
    EXPECT_EQ(At(face, 30, 22), 0x0097E5u);
    EXPECT_EQ(At(face, 30, 12),
              CGradientButton::GradientColor(CGradientButton::GradientIndex(12, 20), true, true));
    // focused is still set, so the same edge pixel now has the focus colour, red 153, green 198,
    // blue 252.
    item.hover = false;
    EXPECT_EQ(At(b->RenderFace(item), 2, 12), 0xFCC699u);
}

TEST(MultiStyleButton, DropDownLayout) {
    // The last three arguments of Layout() are pressed, pressed on the arrow part, and whether
    // there is a drop-down at all.
    const wxSize client(100, 24), bitmap(10, 10);
    using L = CMultiStyleButton::CLayout;
    // Released.
    L l = CMultiStyleButton::Layout(client, bitmap, false, false, true);
    // The bitmap is centred in height: (24 - 10) / 2 is 7.
    EXPECT_EQ(l.bitmap, wxPoint(5, 7));
    EXPECT_EQ(l.arrow, wxPoint(90, 16));
    EXPECT_TRUE(l.separator);
    // Two pixels wide and three short of the top and bottom edges.
    EXPECT_EQ(l.separatorRect, (CPixelRect{85, 3, 87, 21}));
    EXPECT_TRUE(l.pressedPart.IsEmpty());
    // The caption starts where the bitmap ends, at 5 + 10 = 15, and stops 12 before the right
    // edge. In a client 26 wide that would be from 15 to 14, which is why the caption there comes
    // out empty.
    EXPECT_EQ(l.caption, (CPixelRect{15, 0, 88, 24}));
    EXPECT_FALSE(l.frameSunk);
    // Pressed on the body: bitmap, caption and arrow move, the frame stays up.
    l = CMultiStyleButton::Layout(client, bitmap, true, false, true);
    // Everything that moves does so by one pixel right and down.
    EXPECT_EQ(l.bitmap, wxPoint(6, 8));
    EXPECT_EQ(l.arrow, wxPoint(91, 17));
    EXPECT_EQ(l.captionOffset, wxPoint(1, 1));
    EXPECT_FALSE(l.frameSunk);
    EXPECT_TRUE(l.separator);
    // Pressed on the arrow: only the arrow part sinks, and the separator goes.
    l = CMultiStyleButton::Layout(client, bitmap, true, true, true);
    EXPECT_EQ(l.bitmap, wxPoint(5, 7));
    EXPECT_EQ(l.captionOffset, wxPoint(0, 0));
    EXPECT_EQ(l.arrow, wxPoint(91, 17));
    EXPECT_FALSE(l.separator);
    // Begins at 100 - 14 = 86, the same limit that OnArrowPart() uses, so the part that sinks is
    // the part that takes the press.
    EXPECT_EQ(l.pressedPart, (CPixelRect{86, 0, 100, 23}));
    // Too narrow for a caption; no bitmap starts the caption at 0.
    EXPECT_TRUE(
        CMultiStyleButton::Layout(wxSize(26, 24), bitmap, false, false, true).caption.IsEmpty());
    EXPECT_EQ(CMultiStyleButton::Layout(client, wxSize(0, 0), false, false, true).caption.left, 0);
    // A plain push button sinks when pressed.
    EXPECT_TRUE(CMultiStyleButton::Layout(client, bitmap, true, false, false).frameSunk);

    // The press zone is the arrow part itself.
    EXPECT_TRUE(CMultiStyleButton::OnArrowPart(86, 100));
    // 85 is the last pixel of the body; the arrow part starts at 86.
    EXPECT_FALSE(CMultiStyleButton::OnArrowPart(85, 100));

    CFixedTextMeasurer m;  // 6 pixels an ASCII letter, 12 a Chinese one
    // Five letters at 6 pixels are exactly 30, and an exact fit is not shortened.
    EXPECT_EQ(CMultiStyleButton::EllipsizeEnd("Reply", 30, m), "Reply");
    // Nine characters need 54 pixels. The dots take 18 of the 48, which leaves 30 for "Reply".
    EXPECT_EQ(CMultiStyleButton::EllipsizeEnd("Reply all", 48, m), "Reply...");
    // Four characters need 48. After the dots 22 pixels are left, room for one of 12 but not for
    // two.
    EXPECT_EQ(CMultiStyleButton::EllipsizeEnd("回复全部", 40, m), "回...");
    // The dots stay even where they do not fit themselves.
    EXPECT_EQ(CMultiStyleButton::EllipsizeEnd("回复", 5, m), "...");
}

TEST(MultiStyleButton, FaceSinksOnlyThePressedPart) {
    wxFrame frame(nullptr, wxID_ANY, "buttons");
    auto* b = new CMultiStyleButton(&frame, wxID_ANY, wxString::FromUTF8("回复"), wxPoint(0, 0),
                                    wxSize(100, 24));
    b->SetImage(295, 0xFF00FF);
    b->SetDrawStyle(CMultiStyleButton::kDropDownStyle);
    EXPECT_TRUE(b->HasDropDown());
    CDrawItem item;
    item.rect = wxRect(0, 0, 100, 24);
    // Read from the theme at run time, so the test does not depend on one set of desktop colours.
    const COLORREF hi = GetSysColor(wxSYS_COLOUR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(wxSYS_COLOUR_BTNSHADOW);
    const COLORREF text = GetSysColor(wxSYS_COLOUR_BTNTEXT);
    wxImage face = b->RenderFace(item);
    EXPECT_EQ(At(face, 0, 0), hi);
    // The two columns of the separator: shadow at 85, highlight at 86.
    EXPECT_EQ(At(face, 85, 10), shadow);  // the separator
    EXPECT_EQ(At(face, 86, 10), hi);
    // The arrow is five pixels wide at y = 16, from 90 to 94, then 91 to 93, then 92 alone. So
    // (93, 18) is already outside.
    EXPECT_EQ(At(face, 90, 16), text);  // arrow rows 5, 3, 1
    EXPECT_EQ(At(face, 94, 16), text);
    EXPECT_EQ(At(face, 93, 17), text);
    EXPECT_EQ(At(face, 92, 18), text);
    EXPECT_NE(At(face, 93, 18), text);
    item.selected = true;  // pressed on the body: the frame stays raised
    EXPECT_EQ(At(b->RenderFace(item), 0, 0), hi);
    item.disabled = true;
    // The item is still selected, so the arrow sits at its pressed place, which starts at (91,
    // 17).
    EXPECT_EQ(At(b->RenderFace(item), 91, 17), GetSysColor(wxSYS_COLOUR_GRAYTEXT));
}

TEST(HyperLink, TargetAndColours) {
    wxFrame frame(nullptr, wxID_ANY, "links");
    auto* link = new CHyperLink(&frame, 1019, wxString::FromUTF8("发邮件给我"));
    // Without an address the caption itself is the target.
    EXPECT_EQ(link->GetTarget(), "发邮件给我");
    link->SetURLPrefix("Mailto:");
    link->SetURL("help@example.org");
    EXPECT_EQ(link->GetTarget(), "Mailto:help@example.org");
    // Null takes the address away but not the prefix, which now stands before the caption.
    link->SetURL(nullptr);
    EXPECT_EQ(link->GetTarget(), "Mailto:发邮件给我");

    // The colours 1 to 4 passed below are normal, hover, visited and disabled. Disabled wins over
    // everything, then hover, then visited.
    struct Case {
        bool disabled, hover, visited;
        COLORREF color;
    } cases[] = {
        {false, false, false, 1}, {false, false, true, 3}, {false, true, true, 2},
        {true, true, true, 4},    {true, false, false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CHyperLink::ChooseTextColor(c.disabled, c.hover, c.visited, 1, 2, 3, 4), c.color);
}

}  // namespace
