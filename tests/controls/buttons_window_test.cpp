// The buttons and progress bars on a display: clicks, keys and hover driven
// through the X server, and a sample panel with every bar and button whose
// screenshot is checked pixel by pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "controls/buttons/gradientbutton.h"
#include "controls/buttons/hyperlink.h"
#include "controls/buttons/multistylebutton.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "controls/markup/textmeasurer.h"
#include "controls/pictures/imageholder.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/progress/busyprogressctrl.h"
#include "controls/progress/gradientprogressctrl.h"
#include "controls/progress/shapedprogressctrl.h"
#include "controls/progress/stripedprogressctrl.h"
#include "controls/progress/textureprogressctrl.h"
#include "controls/toolkit/controlevents.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace {

// In client coordinates; callers convert to the screen.
wxPoint Middle(wxWindow* w) {
    return wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2);
}

// Moves there until the window has seen it (the X server may fold motions).
bool PointUntil(wxUIActionSimulator& sim, wxWindow* w, const wxPoint& p,
                const std::function<bool()>& done) {
    // Up to sixteen tries of 400 ms each, so a pointer that never arrives costs about six and a
    // half seconds before the call gives up.
    for (int i = 0; i < 16; ++i) {  // a loaded machine can drop a move
        // Every other try is one pixel further right: moving to the place where the pointer
        // already is would bring no motion event.
        sim.MouseMove(w->ClientToScreen(p + wxPoint(i % 2, 0)));
        if (RunEventLoopUntil(done, 400)) return true;
    }
    return false;
}

// The focus arrives as an event, so SetFocus() alone is not enough before a key is sent.
bool FocusOn(wxWindow* w) {
    w->SetFocus();
    return RunEventLoopUntil([w] { return w->HasFocus(); }, 2000);
}

class ButtonWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Left hidden here: each test first adds its controls to the panel and then calls Show().
        frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(60, 60), wxSize(460, 300));
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(*wxWHITE);
    }
    void TearDown() override {
        frame->Destroy();
        // Destroy() works through the event loop. Waiting here keeps this frame from lying under
        // the pointer of the next test.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
    }
    // A failed ASSERT in here leaves only this helper; the test that called it goes on.
    void Show() {
        frame->Show();
        ASSERT_TRUE(RunEventLoopUntil([this] { return frame->IsShownOnScreen(); }, 3000));
        ASSERT_TRUE(WaitLaidOut(frame));
    }
    // Past the double-click time, so that the next press is a click of its own.
    void Pause() { PumpEvents(600); }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxUIActionSimulator sim;
};

TEST_F(ButtonWindowTest, ToggleFlipsOnAClickAndOnSpaceOnly) {
    auto* toggle = new CToggleBitmapButton(panel, 2001, wxString::FromUTF8("记住密码"),
                                           wxPoint(20, 20), wxSize(120, 16));
    // Loaded twice: the call in between, with a picture number that does not exist, must report
    // failure, and the good set is then put back whatever that call left behind.
    ASSERT_TRUE(toggle->LoadToggleBitmaps(222, 224, 222, 223));
    EXPECT_FALSE(toggle->LoadToggleBitmaps(222, 224, 9999));
    ASSERT_TRUE(toggle->LoadToggleBitmaps(222, 224, 222, 223));
    std::vector<BOOL> seen;  // the state the parent reads in its handler
    // Reads the button inside the handler, which shows that the state flips before the event is
    // sent and not after it.
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() == 2001) seen.push_back(toggle->m_bChecked);
    });
    Show();

    // The click goes wherever the pointer is, so the button must have seen the pointer first.
    ASSERT_TRUE(PointUntil(sim, toggle, Middle(toggle), [&] { return toggle->IsHovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], TRUE);
    Pause();

    // Pressed on it, released elsewhere: no change and no click.
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    // Bare panel: the toggle reaches only from (20, 20) to (140, 36).
    EXPECT_TRUE(SimPointTo(sim, panel->ClientToScreen(wxPoint(300, 200))));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { sim.MouseUp(); }));
    // Still the state from the first click.
    EXPECT_EQ(toggle->m_bChecked, TRUE);
    EXPECT_EQ(seen.size(), 1u);
    Pause();

    // Pressed elsewhere, released on it: nothing either.
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    // The pointer was left on the bare panel by the step before, so the press landed there and
    // only the release is on the toggle.
    EXPECT_TRUE(SimPointTo(sim, toggle->ClientToScreen(Middle(toggle))));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { sim.MouseUp(); }));
    EXPECT_EQ(seen.size(), 1u);

    // Space clicks it, and the parent sees the new state.
    ASSERT_TRUE(FocusOn(toggle));
    sim.Char(WXK_SPACE);
    ASSERT_TRUE(RunEventLoopUntil([&] { return seen.size() == 2; }));
    // The second click flips it back, and the handler again reads the new state.
    EXPECT_EQ(seen[1], FALSE);
    toggle->SetChecked(TRUE);
    EXPECT_EQ(toggle->m_bChecked, TRUE);
}

TEST_F(ButtonWindowTest, GradientAndDropDownButtonsClick) {
    auto* ok = new CGradientButton(panel, wxID_OK, wxString::FromUTF8("确定"), wxPoint(20, 20),
                                   wxSize(70, 24));
    auto* reply = new CMultiStyleButton(panel, 2002, wxString::FromUTF8("回复"), wxPoint(120, 20),
                                        wxSize(90, 24));
    reply->SetImage(295, 0xFF00FF);
    reply->SetDrawStyle(5);
    reply->SetTextAlign(2);
    reply->SetFocusStyle(0);
    int okClicks = 0;
    // What each click of the drop-down button carries in its event: 1 for the arrow part, 0 for
    // the body.
    std::vector<int> parts;
    // Taken inside the handler. The button must still count as pressed on the arrow while its
    // parent handles the click, for instance to open a menu, and be released afterwards.
    bool arrowSeen = false;
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        if (e.GetId() == wxID_OK) ++okClicks;
        if (e.GetId() == 2002) {
            parts.push_back(e.GetInt());
            arrowSeen = reply->IsArrowPressed();
        }
    });
    Show();

    // Starts off both buttons, so that the hover seen next is caused by the move.
    EXPECT_TRUE(SimPointTo(sim, panel->ClientToScreen(wxPoint(300, 200))));
    EXPECT_FALSE(ok->IsHovered());
    ASSERT_TRUE(PointUntil(sim, ok, Middle(ok), [&] { return ok->IsHovered(); }));
    // Press and release are sent apart, so the pressed state in between can be observed.
    sim.MouseDown();
    EXPECT_TRUE(RunEventLoopUntil([&] { return ok->IsSelected(); }));
    sim.MouseUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return okClicks == 1; }));
    // Over the next button the first one is no longer lit.
    EXPECT_TRUE(PointUntil(sim, reply, wxPoint(30, 12),
                           [&] { return !ok->IsHovered() && reply->IsHovered(); }))
        << "ok hovered " << ok->IsHovered() << ", reply hovered " << reply->IsHovered();
    Pause();

    // The arrow part and the body each click, and say which was pressed.
    ASSERT_TRUE(PointUntil(sim, reply, wxPoint(84, 12), [&] { return reply->IsHovered(); }));
    // x = 84 of 90 lies in the arrow part at the right; x = 30, used further down, lies on the
    // body.
    sim.MouseDown();
    EXPECT_TRUE(RunEventLoopUntil([&] { return reply->IsArrowPressed(); }));
    sim.MouseUp();
    ASSERT_TRUE(RunEventLoopUntil([&] { return parts.size() == 1; }));
    EXPECT_EQ(parts[0], 1);
    EXPECT_TRUE(arrowSeen);
    EXPECT_FALSE(reply->IsArrowPressed());
    Pause();
    ASSERT_TRUE(PointUntil(sim, reply, wxPoint(30, 12), [&] { return reply->IsHovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return parts.size() == 2; }));
    EXPECT_EQ(parts[1], 0);

    // A disabled button takes no clicks.
    ok->Enable(false);
    EXPECT_TRUE(RunQueuedCalls());
    Pause();
    EXPECT_TRUE(SimPointTo(sim, ok->ClientToScreen(Middle(ok))));
    sim.MouseClick();
    // A click that must not come cannot be waited for. The loop runs for 200 ms, so a stray one
    // would have arrived before the count is read.
    PumpEvents(200);
    EXPECT_EQ(okClicks, 1);
}

TEST_F(ButtonWindowTest, StripedBarPassesPressesOnWhenAsked) {
    auto* bar = new CStripedProgressCtrl(panel, wxID_ANY, wxPoint(40, 40), wxSize(160, 14));
    // Filled by the panel's handler and only for events that name the bar as their source, so
    // presses on the panel itself do not count.
    std::vector<wxPoint> presses;
    panel->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) {
        if (e.GetEventObject() == bar) presses.push_back(e.GetPosition());
    });
    Show();
    EXPECT_TRUE(SimPointTo(sim, bar->ClientToScreen(wxPoint(30, 7))));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { sim.MouseClick(); }));
    EXPECT_TRUE(presses.empty());  // off by default
    Pause();
    bar->m_bForwardClicks = TRUE;
    // No move is needed, as the pointer is still on the bar.
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return presses.size() == 1; }));
    // The point is not translated on its way up: in the panel's own coordinates it would be (70,
    // 47).
    EXPECT_EQ(presses[0], wxPoint(30, 7));  // the bar's own client point
}

// An opener that writes its arguments to a file.
class COpener {
public:
    // Writes the script and points QV_OPENER at it, so the object has to stand before a link is
    // followed.
    COpener() {
        m_script = (m_dir.Path() / "opener").string();
        m_out = (m_dir.Path() / "args").string();
        std::ofstream s(m_script);
        // The text goes to a second name and is then renamed, so a reader finds either no file or
        // the whole text, never half of it. Only the first argument is written, without a line
        // end, so an address split into several would not compare equal.
        s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << m_out << ".tmp' && mv '" << m_out << ".tmp' '"
          << m_out << "'\n";
        // Closed before its first use, so the shell finds the complete script.
        s.close();
        // The file needs its execute bit to be started as a program.
        chmod(m_script.c_str(), 0700);
        // The last argument replaces a value that is already set.
        setenv("QV_OPENER", m_script.c_str(), 1);
    }
    // Also clears the value that a test may have put there in the meantime.
    ~COpener() { unsetenv("QV_OPENER"); }
    // Gives an empty string while there is no file yet, so it can be polled until the opener has
    // run.
    std::string Read() const {
        std::ifstream in(m_out);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Puts Read() back to the empty string, so a later run is told apart from an earlier one.
    void Clear() const { std::remove(m_out.c_str()); }

private:
    testfiles::CTempDir m_dir{"qv_link"};
    std::string m_script, m_out;
};

TEST_F(ButtonWindowTest, LinksOpenAddressesAndTellTheParentOtherwise) {
    COpener opener;
    auto* site = new CHyperLink(panel, 2003, wxString::FromUTF8("感谢wxWidgets"), wxPoint(20, 20));
    site->SetURL("https://www.wxwidgets.org/");
    site->SizeToText();
    auto* plain = new CHyperLink(panel, 2004, wxString::FromUTF8("忘记密码？"), wxPoint(20, 60));
    plain->SizeToText();
    // An empty text falls back to the caption here, while the flat button shows no tooltip in that
    // case.
    plain->SetToolTipText("");
    EXPECT_EQ(plain->GetToolTipText(), wxString::FromUTF8("忘记密码？"));
    std::vector<int> linkClicks;
    int buttonEvents = 0;
    // The message carries the link's id as its number, which tells the two links apart.
    panel->Bind(wxEVT_WM_LINK_CLICKED,
                [&](wxCommandEvent& e) { linkClicks.push_back(e.GetInt()); });
    // Links have a message of their own, and the count must still be 0 at the end.
    panel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++buttonEvents; });
    Show();
    EXPECT_GT(site->GetSize().x, 40);

    // A web address goes to the opener as one argument.
    ASSERT_TRUE(PointUntil(sim, site, Middle(site), [&] { return site->IsHovered(); }));
    sim.MouseClick();
    // The opener is a process of its own and finishes at some later time, so its file is polled.
    EXPECT_TRUE(RunEventLoopUntil([&] { return opener.Read() == "https://www.wxwidgets.org/"; }));
    EXPECT_TRUE(site->IsVisited());
    // Following the link drops the hover although the pointer has not moved away.
    EXPECT_FALSE(site->IsHovered());
    // The parent hears nothing as long as the opener could be started.
    EXPECT_TRUE(linkClicks.empty());
    Pause();

    // A link without a target only tells its parent, on every click.
    ASSERT_TRUE(PointUntil(sim, plain, Middle(plain), [&] { return plain->IsHovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return linkClicks.size() == 1; }));
    EXPECT_EQ(linkClicks[0], 2004);
    EXPECT_TRUE(plain->IsVisited());
    Pause();
    // Three pixels aside, so that there is a motion for the link to light up on. Being visited
    // does not keep it from reporting again.
    ASSERT_TRUE(
        PointUntil(sim, plain, Middle(plain) + wxPoint(-3, 0), [&] { return plain->IsHovered(); }));
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return linkClicks.size() == 2; }));

    // Space does nothing; Enter follows on its release.
    opener.Clear();
    ASSERT_TRUE(FocusOn(site));
    EXPECT_TRUE(SimInput(wxEVT_KEY_UP, [&] { sim.Char(WXK_SPACE); }));
    // Empty since Clear(), so the space has started nothing.
    EXPECT_EQ(opener.Read(), "");
    sim.KeyDown(WXK_RETURN);
    // The key going down only makes the click pending; the address is opened when the key comes
    // up.
    EXPECT_TRUE(RunEventLoopUntil([&] { return site->IsKeyPending(); }, 2000));
    EXPECT_EQ(opener.Read(), "");
    sim.KeyUp(WXK_RETURN);
    EXPECT_TRUE(RunEventLoopUntil([&] { return opener.Read() == "https://www.wxwidgets.org/"; }));

    // When the opener cannot be started the parent hears of it.
    setenv("QV_OPENER", "/nonexistent/opener", 1);
    // Called directly, with no event loop before the check, so the parent must have been told by
    // the time FollowLink() returns.
    site->FollowLink();
    ASSERT_EQ(linkClicks.size(), 3u);
    EXPECT_EQ(linkClicks[2], 2003);
    // Only addresses are opened: any other target is the parent's.
    site->SetURL("/usr/bin/xterm");
    // A path to a program is not an address. It is not started, and the parent gets the fourth
    // message instead.
    site->FollowLink();
    EXPECT_EQ(linkClicks.size(), 4u);
    EXPECT_EQ(buttonEvents, 0);
}

// Waits for the frame's pixels and grabs them from the screen.
wxImage Grab(wxWindow* w, const std::string& name) {
    const char* program = std::getenv("QV_PROGRAM_DIR");
    // Joined without a separator, so the variable has to end in a slash.
    const std::string dir =
        program && *program ? std::string(program) + "../artifacts" : "artifacts";
    wxFileName::Mkdir(wxString::FromUTF8(dir), 0755, wxPATH_MKDIR_FULL);
    const std::string file = dir + "/" + name;
    // The whole window with its borders. The sample frame has none, so a pixel of the picture has
    // the same coordinates as in the frame's client area.
    const wxRect r = w->GetScreenRect();
    std::ostringstream cmd;
    cmd << "import -window root -crop " << r.width << "x" << r.height << "+" << r.x << "+" << r.y
        << " +repage '" << file << "' 2>/dev/null";
    // Nothing from an earlier run may be left to load.
    std::remove(file.c_str());
    if (std::system(cmd.str().c_str()) != 0) return wxImage();
    EnsureImageHandlers();
    wxImage shot;
    shot.LoadFile(wxString::FromUTF8(file));
    return shot;
}

// Reads the screen colour at client point (x, y) of w. The point goes through the screen into
// base, which has to be the window that was grabbed, and must lie inside it. The result is a
// COLORREF with red in the lowest byte.
COLORREF ScreenAt(const wxImage& shot, wxWindow* base, wxWindow* w, int x, int y) {
    const wxPoint p = base->ScreenToClient(w->ClientToScreen(wxPoint(x, y)));
    return RGB(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
}

TEST(ControlsSample, EveryBarAndButtonOnScreen) {
    auto* frame =
        new wxFrame(nullptr, wxID_ANY, "sample", wxPoint(30, 30), wxSize(560, 420), wxBORDER_NONE);
    auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(560, 420));
    // The same colour is written 0xF7DFD6 further down, where the controls take a COLORREF with
    // blue first.
    panel->SetBackgroundColour(wxColour(0xD6, 0xDF, 0xF7));
    panel->SetFont(MakeWxFont(GetDialogTextFont()));
    // Gradient bars at 0, 50 and 100 per cent (the status bar's colours and text).
    CGradientProgressCtrl* gradient[3];
    CStripedProgressCtrl* striped[3];
    CTextureProgressCtrl* texture[3];
    // Three rows, 22 pixels apart, at positions 0, 50 and 100, so the index names the state in the
    // checks below.
    for (int i = 0; i < 3; ++i) {
        gradient[i] =
            new CGradientProgressCtrl(panel, wxID_ANY, wxPoint(10, 10 + i * 22), wxSize(160, 16));
        gradient[i]->SetRange(0, 100);
        gradient[i]->SetPos(i * 50);
        gradient[i]->m_bShowPercent = TRUE;
        gradient[i]->m_clrText = 0xFF0000;
        striped[i] =
            new CStripedProgressCtrl(panel, wxID_ANY, wxPoint(190, 10 + i * 22), wxSize(160, 14));
        // Red for the full bar and blue for the others, again with blue in the highest byte.
        striped[i]->SetBarColor(i == 2 ? 0x0000FF : 0xFF0000);
        striped[i]->SetPos(i * 50);
        texture[i] =
            new CTextureProgressCtrl(panel, wxID_ANY, wxPoint(370, 10 + i * 22), wxSize(170, 16));
        texture[i]->SetBitmap(IDB_PROGRESS_TEXTURE, TRUE);
        texture[i]->SetPos(i * 50);
    }
    auto* moving = new CStripedProgressCtrl(panel, wxID_ANY, wxPoint(190, 76), wxSize(160, 14));
    moving->m_bStriped = TRUE;
    // The stripes move with this timer, so the bar never looks the same for long. It is in the
    // picture, but none of its pixels are checked.
    moving->SetTimer(CStripedProgressCtrl::kStripeTimer, CStripedProgressCtrl::kStripeInterval);
    auto* tall =
        new CTextureProgressCtrl(panel, wxID_ANY, wxPoint(370, 76), wxSize(22, 90), PBS_VERTICAL);
    tall->SetBitmap(IDB_PROGRESS_TEXTURE, TRUE);
    tall->SetPos(70);
    auto* busy = new CBusyProgressCtrl(10, 0);
    busy->Create(0, wxRect(10, 80, 160, 12), panel, wxID_ANY);
    busy->SetPos(12);
    // Made in two steps, first the object and then its window. As a child of the panel it is
    // deleted along with it.
    auto* shaped = new CShapedProgressCtrl;
    shaped->Create(panel, 10, 100, 10, 10, wxImage(), wxID_ANY);
    shaped->SetBkColor(0xF7DFD6);
    shaped->SetShapeText("正在下载：经典样式", 25);
    shaped->SetRange(0, 300);
    shaped->SetPos(180);

    auto* ok = new CGradientButton(panel, wxID_OK, wxString::FromUTF8("确定"), wxPoint(10, 150),
                                   wxSize(72, 24));
    auto* hovered = new CGradientButton(panel, wxID_ANY, wxString::FromUTF8("整理"),
                                        wxPoint(92, 150), wxSize(72, 24));
    auto* off = new CGradientButton(panel, wxID_ANY, wxString::FromUTF8("取消"), wxPoint(174, 150),
                                    wxSize(72, 24));
    off->Enable(false);
    auto* reply = new CMultiStyleButton(panel, wxID_ANY, wxString::FromUTF8("回复"),
                                        wxPoint(10, 186), wxSize(90, 24));
    reply->SetImage(295, 0xFF00FF);
    reply->SetDrawStyle(5);
    auto* longer = new CMultiStyleButton(panel, wxID_ANY, wxString::FromUTF8("回复给所有的联系人"),
                                         wxPoint(110, 186), wxSize(90, 24));
    longer->SetImage(295, 0xFF00FF);
    longer->SetDrawStyle(5);
    longer->SetGradient(TRUE);
    auto* dimmed = new CMultiStyleButton(panel, wxID_ANY, wxString::FromUTF8("转发"),
                                         wxPoint(210, 186), wxSize(90, 24));
    dimmed->SetImage(295, 0xFF00FF);
    dimmed->SetDrawStyle(5);
    dimmed->Enable(false);
    auto* on = new CToggleBitmapButton(panel, wxID_ANY, wxString::FromUTF8("自动登录"),
                                       wxPoint(10, 222), wxSize(110, 14));
    on->LoadToggleBitmaps(222, 224, 222, 223);
    on->m_clrBackground = 0xF7DFD6;
    on->SetChecked(TRUE);
    auto* unchecked = new CToggleBitmapButton(panel, wxID_ANY, wxString::FromUTF8("记住密码"),
                                              wxPoint(130, 222), wxSize(110, 14));
    unchecked->LoadToggleBitmaps(222, 224, 222, 223);
    unchecked->m_clrBackground = 0xF7DFD6;
    auto* link =
        new CHyperLink(panel, wxID_ANY, wxString::FromUTF8("感谢wxWidgets"), wxPoint(10, 250));
    link->SetURL("https://www.wxwidgets.org/");
    link->m_clrBackground = 0xF7DFD6;
    link->SizeToText();
    auto* mail =
        new CHyperLink(panel, wxID_ANY, wxString::FromUTF8("发邮件给我"), wxPoint(130, 250));
    mail->m_clrBackground = 0xF7DFD6;
    mail->SetLinkColor(0x9B9B00);
    mail->SizeToText();

    frame->Show();
    ASSERT_TRUE(RunEventLoopUntil([&] { return frame->IsShownOnScreen(); }, 3000));
    wxUIActionSimulator sim;
    // The pointer stays on this button until the picture is taken, which keeps it lit. The focus
    // goes to another one, so the two states appear side by side.
    ASSERT_TRUE(PointUntil(sim, hovered, Middle(hovered), [&] { return hovered->IsHovered(); }));
    ok->SetFocus();
    EXPECT_TRUE(RunEventLoopUntil([&] { return ok->HasFocus(); }, 10000));
    // Laid out, then painted where it came to rest.
    EXPECT_TRUE(WaitLaidOut(frame));
    // Paints what is still pending at once, so the grab does not catch an older state.
    frame->Update();
    const wxImage shot = Grab(frame, "buttons_and_bars.png");
    ASSERT_TRUE(shot.IsOk());

    // Gradient bars: the button face at 0, the gradient to the middle at
    // 50, the far end's colour at 100.
    const COLORREF face = GetSysColor(wxSYS_COLOUR_BTNFACE);
    // At position 0 there is no gradient at all; one point near each end shows it.
    EXPECT_EQ(ScreenAt(shot, frame, gradient[0], 3, 3), face);
    EXPECT_EQ(ScreenAt(shot, frame, gradient[0], 150, 12), face);
    // The gradient runs from red to blue over the filled part. At 50 that is 80 pixels, about 3.2
    // steps each, so x = 1 has 252, 0, 3. At 100 it is 160 pixels, and x = 159 has almost reached
    // pure blue.
    EXPECT_EQ(ScreenAt(shot, frame, gradient[1], 1, 2), RGB(252, 0, 3));
    // Beyond pixel 80 the bar shows its own background colour.
    EXPECT_EQ(ScreenAt(shot, frame, gradient[1], 140, 2), gradient[1]->m_clrBkGround);
    EXPECT_EQ(ScreenAt(shot, frame, gradient[2], 159, 2), RGB(1, 0, 254));
    // Above the text each bar's top row is what the bar renders.
    for (CGradientProgressCtrl* g : gradient) {
        // Rendered again at the size it has on the screen. Only row 0 is compared, since the
        // percentage is drawn over the middle of the bar.
        const wxImage bar = g->RenderBar(g->GetClientSize());
        for (int x = 0; x < bar.GetWidth(); ++x)
            ASSERT_EQ(ScreenAt(shot, frame, g, x, 0),
                      RGB(bar.GetRed(x, 0), bar.GetGreen(x, 0), bar.GetBlue(x, 0)))
                << x;
    }
    // Striped bars: the fill beyond the position, the lightest shade inside.
    EXPECT_EQ(ScreenAt(shot, frame, striped[0], 40, 7), CStripedProgressCtrl::kFillColor);
    // At 50 the fill ends at x = 80, so 40 lies inside and 120 beyond it.
    EXPECT_EQ(ScreenAt(shot, frame, striped[1], 40, 4), striped[1]->GetShades().lighter3);
    EXPECT_EQ(ScreenAt(shot, frame, striped[1], 120, 7), CStripedProgressCtrl::kFillColor);
    EXPECT_EQ(ScreenAt(shot, frame, striped[2], 120, 4), striped[2]->GetShades().lighter3);
    // Texture bars: the fill alone at 0, tiles up to the middle at 50.
    EXPECT_EQ(ScreenAt(shot, frame, texture[0], 80, 12), CTextureProgressCtrl::kFillColor);
    const wxImage tile = LoadResourceImage(IDB_PROGRESS_TEXTURE);
    // The tiles start one pixel in from the edge, so bar (4, 14) is tile (3, 13).
    EXPECT_EQ(ScreenAt(shot, frame, texture[1], 4, 14),
              RGB(tile.GetRed(3, 13), tile.GetGreen(3, 13), tile.GetBlue(3, 13)));
    EXPECT_EQ(ScreenAt(shot, frame, texture[1], 120, 8), CTextureProgressCtrl::kFillColor);
    // Far to the right the pattern has repeated: 166 - 1 is 165, which falls on column 5 of a
    // later tile.
    EXPECT_EQ(ScreenAt(shot, frame, texture[2], 166, 14),
              RGB(tile.GetRed(5, 13), tile.GetGreen(5, 13), tile.GetBlue(5, 13)));
    // The busy row: block 0 lit, block 5 plain.
    EXPECT_EQ(ScreenAt(shot, frame, busy, 7, 6), 0xFFDCBEu);
    // Ten blocks in 160 pixels are 16 wide each, so x = 7 is in block 0 and x = 85 in block 5,
    // which covers 80 to 95. The plain colour is red 160, green 190, blue 220.
    EXPECT_EQ(ScreenAt(shot, frame, busy, 85, 6), 0xDCBEA0u);
    // Around its text the shaped bar shows the panel behind it.
    EXPECT_EQ(ScreenAt(shot, frame, shaped, shaped->GetSize().x - 1, 0), RGB(0xD6, 0xDF, 0xF7));
    // The gradient button's blue frame, the hovered one's orange edge.
    EXPECT_EQ(ScreenAt(shot, frame, ok, 36, 0), CGradientButton::kFrameColor);
    // The same edge pixel and colour that a face rendered with hover set has, here reached with a
    // real pointer.
    EXPECT_EQ(ScreenAt(shot, frame, hovered, 2, 12), 0x58C4FAu);
    // The timer is stopped while its window still exists, so it cannot fire during the
    // destruction.
    moving->KillTimer(CStripedProgressCtrl::kStripeTimer);
    frame->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
}

}  // namespace
