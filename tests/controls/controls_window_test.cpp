// The controls and dialog bases on a display: hover, clicks, keys and drags
// driven through the X server, and a screenshot of a sample dialog.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "controls/buttons/flatbutton.h"
#include "controls/markup/htmlstatic.h"
#include "controls/pictures/resourcebitmaps.h"
#include "controls/placement/dialogplacement.h"
#include "controls/skin/bitmapdialog.h"
#include "controls/skin/skindialog.h"
#include "controls/toolkit/wxdispatcher.h"
#include "platform/messages.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace {

// Moves the pointer to a point of a window and lets the events arrive.
void MoveTo(wxUIActionSimulator& sim, wxWindow* w, const wxPoint& p) {
    EXPECT_TRUE(SimPointTo(sim, w->ClientToScreen(p)));
}

// Moves there until the window has seen it: the X server may fold a motion
// into the previous one, so the pointer wobbles by a pixel between tries.
bool HoverUntil(wxUIActionSimulator& sim, wxWindow* w, const wxPoint& p,
                const std::function<bool()>& done) {
    for (int i = 0; i < 8; ++i) {
        sim.MouseMove(w->ClientToScreen(p + wxPoint(i % 2, 0)));
        if (RunEventLoopUntil(done, 400)) return true;
    }
    return false;
}

// Longer than the double-click time, so that the next press is a click of
// its own.
void PauseAfterClick() {
    PumpEvents(600);
}

wxPoint Centre(wxWindow* w) {
    return wxPoint(w->GetClientSize().x / 2, w->GetClientSize().y / 2);
}

bool WaitShown(wxWindow* w) {
    return RunEventLoopUntil([w] { return w->IsShownOnScreen(); }, 3000);
}

// Gives a dialog the keyboard: the display's input focus on its window (the
// display has no window manager to give it) and, when given, the focus in
// it on `focus`; true once the program has both.
bool TakeKeyboard(wxTopLevelWindow* dialog, wxWindow* focus = nullptr) {
    BringToFront(dialog);
    if (focus) focus->SetFocus();
    return RunEventLoopUntil(
        [&] { return dialog->IsActive() && (!focus || wxWindow::FindFocus() == focus); });
}

// Counts the keys that reach a dialog: every key pressed in a window of it
// comes to the dialog's hook first, whether the window then gets it or not.
class CDialogKeys {
public:
    explicit CDialogKeys(wxWindow* dialog) : m_dialog(dialog) {
        m_dialog->Bind(wxEVT_CHAR_HOOK, &CDialogKeys::OnHook, this);
    }
    ~CDialogKeys() { m_dialog->Unbind(wxEVT_CHAR_HOOK, &CDialogKeys::OnHook, this); }
    // Presses and releases the key and waits for its release, so that what
    // the press did has happened; true when the dialog had the key.
    bool Press(wxUIActionSimulator& sim, int key) {
        const int before = m_seen;
        return SimInput(wxEVT_KEY_UP, [&] { sim.Char(key); }) && m_seen == before + 1;
    }

private:
    void OnHook(wxKeyEvent& e) {
        ++m_seen;
        e.Skip();
    }
    wxWindow* m_dialog;
    int m_seen = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(40, 40), wxSize(420, 260));
        // Controls go on a panel: a frame stretches a lone child over itself.
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(*wxWHITE);
    }
    void TearDown() override {
        frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(frame); }));
    }
    void ShowFrame() {
        frame->Show();
        ASSERT_TRUE(WaitShown(frame));
        ASSERT_TRUE(WaitLaidOut(frame));
    }
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    wxUIActionSimulator sim;
};

TEST_F(WindowTest, FlatButtonHoverClickAndDoubleClick) {
    CFlatButton* b =
        new CFlatButton(panel, 1001, wxString::FromUTF8("确定"), wxPoint(20, 20), wxSize(90, 26));
    EXPECT_EQ(b->LoadIcons(IDI_FLAT_OK, 16, 16), 0);
    int clicks = 0;
    frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { clicks += e.GetId() == 1001; });
    ShowFrame();

    MoveTo(sim, frame, wxPoint(300, 200));
    EXPECT_FALSE(b->IsHovered());
    ASSERT_TRUE(HoverUntil(sim, b, Centre(b), [&] { return b->IsHovered(); }));
    sim.MouseClick();
    EXPECT_TRUE(RunEventLoopUntil([&] { return clicks == 1; }));
    PauseAfterClick();
    // A double click is two clicks.
    sim.MouseDblClick();
    EXPECT_TRUE(RunEventLoopUntil([&] { return clicks == 3; }));
    PauseAfterClick();
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_TRUE(HoverUntil(sim, frame, wxPoint(300, 200), [&] { return !b->IsHovered(); }));

    // A press that starts outside and drags in does not light it or click.
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    MoveTo(sim, b, Centre(b));
    EXPECT_FALSE(b->IsHovered());
    EXPECT_FALSE(b->IsPressed());
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { sim.MouseUp(); }));
    EXPECT_EQ(clicks, 3);
}

TEST_F(WindowTest, FlatButtonCheckModeSettersAndDisable) {
    CFlatButton* check = new CFlatButton(panel, 1002, wxString::FromUTF8("勾选"), wxPoint(20, 60),
                                         wxSize(90, 26), FBS_CHECKBOX);
    CFlatButton* other =
        new CFlatButton(panel, 1003, wxString::FromUTF8("其他"), wxPoint(130, 60), wxSize(90, 26));
    CRoundButton* round = new CRoundButton(panel, 1004, "", wxPoint(240, 60), wxSize(20, 20));
    ShowFrame();
    EXPECT_TRUE(check->IsCheckMode());
    ASSERT_TRUE(HoverUntil(sim, check, Centre(check), [&] { return check->IsHovered(); }));
    sim.MouseClick();
    EXPECT_TRUE(RunEventLoopUntil([&] { return check->GetCheck() == TRUE; }));
    PauseAfterClick();
    sim.MouseClick();
    EXPECT_TRUE(RunEventLoopUntil([&] { return check->GetCheck() == FALSE; }));
    other->SetCheck(TRUE);  // only in check mode
    EXPECT_FALSE(other->GetCheck());

    EXPECT_EQ(other->SetAlignment(4), 4);
    EXPECT_EQ(other->SetAlignment(1), 0);
    EXPECT_EQ(other->SetPressedStyle(2), 6);
    EXPECT_EQ(other->SetPressedStyle(1), 0);
    EXPECT_EQ(other->GetPressedOffset(), wxPoint(0, 2));
    EXPECT_EQ(other->SetColor(6, 0), 3);
    EXPECT_EQ(other->SetIcons(wxNullBitmap), 1);
    EXPECT_EQ(other->LoadIcons(9999, 16, 16), 1);

    // After a system colour change the colours go back to the defaults.
    const COLORREF normal = other->GetColor(CFlatButton::BTNST_COLOR_FG_IN);
    EXPECT_EQ(other->SetColor(CFlatButton::BTNST_COLOR_FG_IN, 0x0000FF), 0);
    EXPECT_EQ(other->GetColor(CFlatButton::BTNST_COLOR_FG_IN), 0x0000FFu);
    wxSysColourChangedEvent change;
    change.SetEventObject(other);
    other->GetEventHandler()->ProcessEvent(change);
    EXPECT_EQ(other->GetColor(CFlatButton::BTNST_COLOR_FG_IN), normal);

    // Disabling the focused, hovered button moves the focus on and ends the hover.
    PauseAfterClick();
    EXPECT_TRUE(HoverUntil(sim, check, Centre(check), [&] { return check->IsHovered(); }));
    check->SetFocus();
    RunEventLoopUntil([&] { return check->HasFocus(); }, 1000);
    check->Enable(false);
    // The focus moves on through the toolkit's own events: wait for them.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !check->HasFocus(); }, 3000));
    EXPECT_FALSE(check->IsHovered());
    EXPECT_FALSE(check->HasFocus());
    // The round variant lights up like the flat one.
    EXPECT_TRUE(HoverUntil(sim, round, Centre(round), [&] { return round->IsHovered(); }));
}

TEST_F(WindowTest, HtmlStaticHandCursorAndAppLink) {
    CHtmlStatic* label = new CHtmlStatic(panel, wxID_ANY, wxPoint(10, 100), wxSize(300, 40));
    std::pair<UINT, WPARAM> got{0, 0};
    CMessageWindow target(&CWxDispatcher::Get(), [&](UINT m, WPARAM w, LPARAM) {
        got = {m, w};
        return LRESULT(1);
    });
    label->AddAppLink("open", target.GetHwnd(), WM_USER + 5, 42);
    label->SetText("请 <a href=\"APP:Open\">点击这里</a> 继续");
    ShowFrame();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !label->GetLayout().GetLinks().empty(); }));
    const CHtmlRect r = label->GetLayout().GetLinks()[0].rect;
    EXPECT_GT(r.Width(), 20);

    auto over = [&] { return label->IsOverLink(); };
    auto notOver = [&] { return !label->IsOverLink(); };
    const wxPoint onLink(r.left + r.Width() / 2, r.top + r.Height() / 2);
    EXPECT_TRUE(HoverUntil(sim, label, onLink, over));
    EXPECT_TRUE(HoverUntil(sim, label, wxPoint(2, 30), notOver));  // on the label, off the link
    EXPECT_TRUE(HoverUntil(sim, label, onLink + wxPoint(-r.Width() / 4, 0), over));
    // Leaving the label altogether also ends the hand.
    EXPECT_TRUE(HoverUntil(sim, frame, wxPoint(380, 20), notOver));

    ASSERT_TRUE(HoverUntil(sim, label, onLink, over));
    sim.MouseClick();
    EXPECT_TRUE(RunEventLoopUntil([&] { return got.second == 42; }));
    EXPECT_EQ(got.first, WM_USER + 5);
    // Repaints do not pile up hit rectangles.
    label->Refresh();
    label->Update();
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_EQ(label->GetLayout().GetLinks().size(), 1u);
}

TEST(HtmlStaticLinks, OnlyAddressesReachTheShell) {
    using K = CHtmlStatic::LinkKind;
    std::string name;
    struct Case {
        const char* target;
        K kind;
    } cases[] = {
        {"http://example.org/", K::Address},
        {"HTTPS://example.org/", K::Address},
        {"mailto:someone@example.org", K::Address},
        {"APP:Open", K::App},
        {"\"APP:Open\"", K::App},
        {"app:\"Open\"", K::App},
        {"file:///etc/passwd", K::Refused},
        {"/usr/bin/xterm", K::Refused},
        {"javascript:alert(1)", K::Refused},
        {"ftp://example.org/", K::Refused},
        {"http://", K::Refused},
        {"", K::Refused},
        {"-e http://x", K::Refused},
    };
    for (const Case& c : cases) EXPECT_EQ(CHtmlStatic::ClassifyLink(c.target), c.kind) << c.target;
    EXPECT_EQ(CHtmlStatic::ClassifyLink("\"APP:Open\"", &name), K::App);
    EXPECT_EQ(name, "Open");

    // The opener gets the address as one argument; refused targets never run it.
    testfiles::CTempDir dir("qv_opener");
    ASSERT_TRUE(dir.Ok());
    const std::string script = (dir.Path() / "opener").string(),
                      out = (dir.Path() / "args").string();
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << ".tmp' && mv '" << out
          << ".tmp' '" << out << "'\n";
    }
    chmod(script.c_str(), 0700);
    setenv("QV_OPENER", script.c_str(), 1);
    wxFrame frame(nullptr, wxID_ANY, "links");
    CHtmlStatic* label = new CHtmlStatic(&frame, wxID_ANY);
    EXPECT_FALSE(label->OpenLink("/bin/sh"));
    EXPECT_FALSE(label->OpenLink("APP:nobody"));
    EXPECT_TRUE(label->OpenLink("http://example.org/a b\"c"));
    std::string args;
    EXPECT_TRUE(RunEventLoopUntil([&] {
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        args = ss.str();
        return !args.empty();
    }));
    EXPECT_EQ(args, "1|http://example.org/a b\"c");
    unsetenv("QV_OPENER");
}

TEST_F(WindowTest, SkinDialogLayoutDragCloseBoxAndKeys) {
    CSkinDialog* dlg = new CSkinDialog(0, frame);
    wxTextCtrl* edit = nullptr;
    int okClicks = 0, cancelClicks = 0;
    dlg->Show();
    ASSERT_TRUE(WaitShown(dlg));
    ASSERT_NE(dlg->GetCaption(), nullptr);
    // The toolkit reports the final size with its own events.
    EXPECT_TRUE(RunEventLoopUntil([&] { return dlg->GetSize() == wxSize(304, 216); }, 3000))
        << dlg->GetSize().x << "x" << dlg->GetSize().y;
    EXPECT_EQ(dlg->GetCaption()->GetId(), IDC_SKIN_CAPTION);
    EXPECT_EQ(dlg->GetCloseBox()->GetId(), IDC_SKIN_CLOSE);
    EXPECT_EQ(dlg->GetCloseBox()->GetRect(), wxRect(277, 3, 13, 13));
    EXPECT_EQ(dlg->m_nFixedHeight, 214);
    dlg->GetCaption()->SetText("<b>标题</b>");
    // Buttons of the toolkit's own, which a dialog presses for Enter (the
    // default one) and Esc (Cancel) unless told not to.
    auto* ok =
        new wxButton(dlg, wxID_OK, wxString::FromUTF8("确定"), wxPoint(140, 170), wxSize(70, 24));
    auto* cancel = new wxButton(dlg, wxID_CANCEL, wxString::FromUTF8("取消"), wxPoint(220, 170),
                                wxSize(70, 24));
    ok->SetDefault();
    edit = new wxTextCtrl(dlg, wxID_ANY, "", wxPoint(20, 60), wxSize(200, 24));
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++okClicks; });
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++cancelClicks; });
    ASSERT_TRUE(WaitLaidOut(dlg));

    // Dragging the caption text moves the dialog.
    const wxPoint before = dlg->GetPosition();
    MoveTo(sim, dlg->GetCaption(), wxPoint(40, 10));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    EXPECT_TRUE(SimPointTo(sim, dlg->GetCaption()->ClientToScreen(wxPoint(80, 40))));
    sim.MouseUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return dlg->GetPosition() == before + wxPoint(40, 30); }))
        << dlg->GetPosition().x << "," << dlg->GetPosition().y;

    // Enter and Esc in a box of one line neither press a button nor close.
    MoveTo(sim, edit, Centre(edit));
    ASSERT_TRUE(TakeKeyboard(dlg, edit));
    {
        CDialogKeys keys(dlg);
        EXPECT_TRUE(keys.Press(sim, WXK_RETURN));
        EXPECT_TRUE(keys.Press(sim, WXK_ESCAPE));
    }
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(okClicks, 0);
    EXPECT_EQ(cancelClicks, 0);
    // The dialog's hook lets them on to the focused control.
    for (int key : {WXK_ESCAPE, WXK_RETURN}) {
        wxKeyEvent hook(wxEVT_CHAR_HOOK);
        hook.m_keyCode = key;
        hook.SetEventObject(edit);
        dlg->GetEventHandler()->ProcessEvent(hook);
        EXPECT_TRUE(hook.IsNextEventAllowed()) << key;
    }
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(okClicks, 0);
    EXPECT_EQ(cancelClicks, 0);

    // In a box of several lines Enter starts a new line, and still presses
    // nothing.
    auto* memo =
        new wxTextCtrl(dlg, wxID_ANY, "", wxPoint(20, 90), wxSize(200, 60), wxTE_MULTILINE);
    ASSERT_TRUE(WaitLaidOut(dlg));
    MoveTo(sim, memo, Centre(memo));
    sim.MouseClick();
    ASSERT_TRUE(RunEventLoopUntil([&] { return memo->HasFocus(); }, 1000));
    sim.Text("a");
    sim.Char(WXK_RETURN);
    sim.Text("c");
    EXPECT_TRUE(RunEventLoopUntil([&] { return memo->GetValue() == "a\nc"; }, 1000))
        << memo->GetValue();
    EXPECT_TRUE(CDialogKeys(dlg).Press(sim, WXK_ESCAPE));
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(okClicks, 0);
    EXPECT_EQ(cancelClicks, 0);
    memo->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(memo); }));

    // A box of one line that asks for Enter (an in-place edit) gets it, and
    // still nothing is pressed.
    auto* entry =
        new wxTextCtrl(dlg, wxID_ANY, "", wxPoint(20, 90), wxSize(200, 24), wxTE_PROCESS_ENTER);
    int entered = 0;
    entry->Bind(wxEVT_TEXT_ENTER, [&](wxCommandEvent&) { ++entered; });
    ASSERT_TRUE(WaitLaidOut(dlg));
    ASSERT_TRUE(TakeKeyboard(dlg, entry));
    sim.Char(WXK_RETURN);
    EXPECT_TRUE(RunEventLoopUntil([&] { return entered == 1; })) << "the box's own Enter";
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(okClicks, 0);
    EXPECT_EQ(cancelClicks, 0);
    entry->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(entry); }));

    // With the grip, the bottom-right corner sizes the dialog and the close
    // box follows the right edge.
    dlg->ShowSizeGrip(TRUE);
    const wxRect grip = dlg->GetGripRect();
    MoveTo(sim, dlg, wxPoint(grip.x + 8, grip.y + 8));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    EXPECT_TRUE(SimPointTo(sim, dlg->ClientToScreen(wxPoint(grip.x + 68, grip.y + 48))));
    sim.MouseUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return dlg->GetSize() == wxSize(364, 256); }))
        << dlg->GetSize().x << "x" << dlg->GetSize().y;
    EXPECT_EQ(dlg->GetCloseBox()->GetRect().GetRight() + 1, dlg->GetSize().x - 14);
    EXPECT_EQ(dlg->GetGripRect(), CSkinDialog::GripRect(364, 256));

    // A press elsewhere released over the close box does not close...
    CCloseButtonStatic* close = dlg->GetCloseBox();
    MoveTo(sim, dlg, wxPoint(150, 120));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    MoveTo(sim, close, Centre(close));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_UP, [&] { sim.MouseUp(); }));
    EXPECT_TRUE(dlg->IsShown());
    // ...a click on it does, as Cancel.
    PauseAfterClick();
    ASSERT_TRUE(HoverUntil(sim, close, Centre(close), [&] { return close->IsHovered(); }));
    sim.MouseClick();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !dlg->IsShown(); }));
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CANCEL);
    dlg->Destroy();
}

TEST_F(WindowTest, BitmapDialogTakesItsPictureShapeAndDrags) {
    CBitmapDialog* dlg = new CBitmapDialog(0, frame);
    ASSERT_TRUE(dlg->SetBitmap(IDB_TRANSFER_DIALOG, SHAPE_KEY_COLOR));
    dlg->Move(100, 300);
    dlg->Show();
    ASSERT_TRUE(WaitShown(dlg));
    EXPECT_EQ(dlg->GetClientSize(), wxSize(273, 53));
    const wxPoint before = dlg->GetPosition();
    MoveTo(sim, dlg, wxPoint(130, 26));
    EXPECT_TRUE(SimInput(wxEVT_LEFT_DOWN, [&] { sim.MouseDown(); }));
    EXPECT_TRUE(SimPointTo(sim, dlg->ClientToScreen(wxPoint(100, 36))));
    sim.MouseUp();
    EXPECT_TRUE(RunEventLoopUntil([&] { return dlg->GetPosition() == before + wxPoint(-30, 10); }));
    // Esc in a control of it does not close it either, nor press Cancel.
    auto* edit = new wxTextCtrl(dlg, wxID_ANY, "", wxPoint(20, 14), wxSize(120, 24));
    auto* cancel = new wxButton(dlg, wxID_CANCEL, "", wxPoint(160, 14), wxSize(70, 24));
    int cancelClicks = 0;
    cancel->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++cancelClicks; });
    ASSERT_TRUE(WaitLaidOut(dlg));
    ASSERT_TRUE(TakeKeyboard(dlg, edit));
    EXPECT_TRUE(CDialogKeys(dlg).Press(sim, WXK_ESCAPE));
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(cancelClicks, 0);
    dlg->Destroy();
}

TEST_F(WindowTest, SampleSkinDialogScreenshot) {
    CSkinDialog* dlg = new CSkinDialog(0, nullptr);
    dlg->OnInitDialog();
    dlg->GetCaption()->SetText(
        "<b><font size=\"+2\" face=\"宋体\" color=\"green\">添加博客</font></b>");
    dlg->GetCaption()->m_nLeftMargin = 10;
    CHtmlStatic* label = new CHtmlStatic(dlg, wxID_ANY, wxPoint(20, 44), wxSize(260, 18));
    label->SetText(
        "<font size=\"0\" face=\"宋体\" color=\"blue\">请输入您要添加的博客地址：</font>");
    wxTextCtrl* edit = new wxTextCtrl(dlg, wxID_ANY, "http://blog.example.org/rss.xml",
                                      wxPoint(20, 64), wxSize(262, 26));
    edit->SetFont(MakeWxFont(GetDialogTextFont()));
    CHtmlStatic* hint = new CHtmlStatic(dlg, wxID_ANY, wxPoint(20, 98), wxSize(262, 34));
    hint->SetText(
        "<font color=\"Gray\">支持 RSS 与 Atom 格式的地址，也可以从 <a "
        "href=\"http://www.example.org/\"><u><font color=\"blue\">博客目录</font></u></a> "
        "中挑选。</font>");
    CHtmlStatic* warn = new CHtmlStatic(dlg, wxID_ANY, wxPoint(20, 136), wxSize(262, 18));
    warn->SetText("<font color=\"red\">提示：地址不能为空！</font>");
    CFlatButton* ok = new CFlatButton(dlg, wxID_OK, wxString::FromUTF8("确定"), wxPoint(128, 174),
                                      wxSize(72, 26));
    ok->LoadIcons(IDI_FLAT_OK, 16, 16);
    CFlatButton* cancel = new CFlatButton(dlg, wxID_CANCEL, wxString::FromUTF8("取消"),
                                          wxPoint(208, 174), wxSize(72, 26));
    cancel->LoadIcons(IDI_FLAT_CANCEL, 16, 16);
    dlg->Move(100, 100);
    dlg->Show();
    ASSERT_TRUE(WaitShown(dlg));
    // Show the hover look.
    EXPECT_TRUE(HoverUntil(sim, ok, Centre(ok), [&] { return ok->IsHovered(); }));
    EXPECT_TRUE(WaitPainted(dlg->GetScreenRect(), "skindialog").IsOk());

    const wxRect r = dlg->GetScreenRect();
    wxImage shot = SaveScreenshot(r, "skindialog");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_EQ(shot.GetSize(), r.GetSize());
    // The caption's green and the frame colour are on screen.
    bool green = false;
    for (int y = 4; y < 28 && !green; ++y)
        for (int x = 10; x < 120 && !green; ++x)
            green = shot.GetGreen(x, y) > 100 && shot.GetRed(x, y) < 60 && shot.GetBlue(x, y) < 60;
    EXPECT_TRUE(green);
    dlg->Destroy();
}

}  // namespace
