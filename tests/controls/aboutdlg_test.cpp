// The about box on a display: a click drops a ripple into the picture, and
// every way of closing stops the animation before the window goes.
#include "controls/windows/aboutdlg.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/uiaction.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "controls/buttons/gradientbutton.h"
#include "controls/buttons/hyperlink.h"
#include "controls/pictures/imageholder.h"
#include "wxtestutil.h"

namespace {

// Cuts the given rectangle, in screen pixels, out of the root window with ImageMagick's import,
// stores it as a file and loads that file back. A failing command gives an invalid image, so
// callers check IsOk() before they read pixels.
wxImage GrabScreen(const wxRect& r, const std::string& name) {
    const char* program = std::getenv("QV_PROGRAM_DIR");
    // The variable's value is joined without a separator, so it has to end in a slash: "/b/bin/"
    // becomes "/b/bin/../artifacts". Unset or empty, the pictures go below the working directory.
    const std::string dir =
        program && *program ? std::string(program) + "../artifacts" : "artifacts";
    wxFileName::Mkdir(wxString::FromUTF8(dir), 0755, wxPATH_MKDIR_FULL);
    const std::string file = dir + "/" + name;
    std::ostringstream cmd;
    cmd << "import -window root -crop " << r.width << "x" << r.height << "+" << r.x << "+" << r.y
        << " +repage '" << file << "' 2>/dev/null";
    // Removed first, so that a picture left by an earlier run cannot pass for this one.
    std::remove(file.c_str());
    if (std::system(cmd.str().c_str()) != 0) return wxImage();
    EnsureImageHandlers();
    wxImage shot;
    shot.LoadFile(wxString::FromUTF8(file));
    return shot;
}

TEST(AboutBox, LayoutLinksAndTheMouseOnThePicture) {
    // Picture rows count from the top and water rows from the bottom: y becomes 82 - 1 - y, so 0
    // turns into 81 and 81 into 0, while x stays.
    EXPECT_EQ(CAboutDlg::PictureToWater(wxPoint(0, 0), 82), wxPoint(0, 81));
    EXPECT_EQ(CAboutDlg::PictureToWater(wxPoint(233, 81), 82), wxPoint(233, 0));

    auto* dlg = new CAboutDlg(nullptr, "8.0");
    EXPECT_EQ(dlg->GetTitle(), wxString::FromUTF8("关于 Quorvel"));
    EXPECT_EQ(dlg->GetPictureRect(), wxRect(0, 0, 234, 82));
    EXPECT_EQ(dlg->GetClientSize(), dlg->FromDIP(wxSize(322, 82)));
    EXPECT_EQ(dlg->GetOkButton()->GetRect(),
              wxRect(dlg->FromDIP(wxPoint(247, 0)), dlg->FromDIP(wxSize(75, 21))));
    EXPECT_EQ(dlg->GetKitLink()->GetTarget(), "https://www.wxwidgets.org/");
    EXPECT_EQ(dlg->GetMailLink()->GetTarget(), std::string("Mailto:") + CAboutDlg::kSupportMail);
    EXPECT_EQ(dlg->GetMailLink()->GetToolTipText(),
              wxString::FromUTF8(dlg->GetMailLink()->GetTarget()));
    // The animation already runs before the window is shown.
    EXPECT_TRUE(dlg->IsAnimating());
    dlg->Show();
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return dlg->IsShownOnScreen() && dlg->GetFrameCount() > 3; }));
    // Still water shows the picture as it is.
    EXPECT_TRUE(dlg->GetTarget() == dlg->GetSource());
    const wxRect picture(dlg->ClientToScreen(wxPoint(0, 0)), dlg->FromDIP(wxSize(234, 82)));
    EXPECT_TRUE(WaitPainted(picture, "aboutbox_still").IsOk());
    const wxImage before = GrabScreen(picture, "aboutbox_still.png");
    ASSERT_TRUE(before.IsOk());

    // A click drops a ripple where the pointer is.
    wxUIActionSimulator sim;
    EXPECT_TRUE(SimPointTo(sim, dlg->ClientToScreen(wxPoint(60, 30))));
    sim.MouseClick();
    // The first difference shows that the click arrived; the four further frames give the ripple
    // time to spread before the screen is grabbed.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !(dlg->GetTarget() == dlg->GetSource()); }));
    const int frames = dlg->GetFrameCount();
    EXPECT_TRUE(RunEventLoopUntil([&] { return dlg->GetFrameCount() >= frames + 4; }));
    // This grab covers the whole client area and the earlier one just the picture. Both start at
    // client (0, 0), so the same x and y name the same screen pixel as long as the loops keep to
    // the smaller image.
    const wxImage after = GrabScreen(
        wxRect(dlg->ClientToScreen(wxPoint(0, 0)), dlg->GetClientSize()), "aboutbox.png");
    ASSERT_TRUE(after.IsOk());
    // Counts pixels, not channels: the || adds one even where red and blue both differ. Green is
    // not compared.
    int changed = 0;
    for (int y = 0; y < before.GetHeight(); ++y)
        for (int x = 0; x < before.GetWidth(); ++x)
            changed += before.GetRed(x, y) != after.GetRed(x, y) ||
                       before.GetBlue(x, y) != after.GetBlue(x, y);
    EXPECT_GT(changed, 200);
    // The ripple is around the click: the water at (60, 81 - 30) moved.
    bool moved = false;
    // The ripple may stand in either page of heights, so one of them is enough. The index is row
    // 51 of 234 columns plus 60, which is 11994.
    for (int page = 0; page < 2; ++page)
        moved |= dlg->GetWater().GetHeights(page)[(81 - 30) * 234 + 60] != 0;
    EXPECT_TRUE(moved);

    // Flattened, the next frames show the picture again.
    dlg->GetWater().Clear();
    // Read after Clear(), so the frames waited for were both drawn from flat water.
    const int now = dlg->GetFrameCount();
    EXPECT_TRUE(RunEventLoopUntil([&] { return dlg->GetFrameCount() >= now + 2; }));
    EXPECT_TRUE(dlg->GetTarget() == dlg->GetSource());
    // Destroy() only queues a top-level window for deletion; the loop must run before it is gone.
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
}

// Runs the box modally; close() runs inside its loop once it is on screen.
// A box that does not close within a few seconds ends with -2.
int RunModal(CAboutDlg* dlg, const std::function<void()>& close) {
    // Queued before ShowModal(), which blocks here, so the call runs inside the modal loop. The
    // lambda keeps its own copy of close.
    dlg->CallAfter([dlg, close] {
        RunEventLoopUntil([dlg] { return dlg->IsShownOnScreen() && dlg->GetFrameCount() > 2; });
        close();
    });
    // A local timer: it stops when the function returns, so it cannot fire for a box that has
    // closed in time.
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [dlg](wxTimerEvent&) {
        // EndModal() is valid only while the dialog is modal, hence the check.
        if (dlg->IsModal()) dlg->EndModal(-2);
    });
    guard.StartOnce(8000);
    return dlg->ShowModal();
}

TEST(AboutBox, EveryWayOfClosingStopsTheWater) {
    wxUIActionSimulator sim;
    struct Case {
        const char* name;
        int code;
        std::function<void(CAboutDlg*)> close;
    } cases[] = {
        {"Esc", wxID_CANCEL,
         [&](CAboutDlg* d) {
             // The focus goes to a child first, so Escape has to find its way from the button to
             // the dialog.
             CGradientButton* ok = d->GetOkButton();
             ok->SetFocus();
             RunEventLoopUntil([ok] { return ok->HasFocus(); }, 2000);
             sim.Char(WXK_ESCAPE);
         }},
        {"OK", wxID_OK,
         [&](CAboutDlg* d) {
             CGradientButton* ok = d->GetOkButton();
             EXPECT_TRUE(SimPointTo(sim, ok->ClientToScreen(wxPoint(20, 10))));
             sim.MouseClick();
         }},
        {"close box", wxID_CANCEL, [&](CAboutDlg* d) { d->Close(); }},
    };
    for (const Case& c : cases) {
        auto* dlg = new CAboutDlg(nullptr);
        const int rc = RunModal(dlg, [&] { c.close(dlg); });
        EXPECT_EQ(rc, c.code) << c.name;
        EXPECT_FALSE(dlg->IsAnimating()) << c.name;
        // After ShowModal() the dialog is hidden but still exists, so its frame count can be read.
        // It must stand still for 150 ms.
        const int frames = dlg->GetFrameCount();
        PumpEvents(150);
        EXPECT_EQ(dlg->GetFrameCount(), frames) << c.name;
        dlg->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
        PumpEvents(600);  // past the double-click time for the next case's click
    }
}

}  // namespace
