// The reader in a Wayland session. The windows that need a place of their
// own (the collection box at the top right of the screen, the new-items
// popup sliding out at the bottom right, a dialog centred on the frame)
// land in the same places on the X display of the other window tests and in
// a Wayland session through Xwayland, where weston's own X window manager
// (weston 10) would place every window it manages itself. There the test
// also asks the compositor where it shows each window (its scene graph) and
// finds it where the program reports it, and keeps a screenshot of each
// moment. Without Xwayland the program runs natively and its log says which
// windows the compositor places. Weston runs on its headless back end, which
// has no input devices: the popup comes from a refresh and the dialog from a
// tool's request through the program's link, as a user's would.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/app/commands.h"
#include "desktopprogram.h"
#include "desktoptestutil.h"
#include "platform/sharedlink.h"
#include "programcopy.h"
#include "readerrun.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "westonsession.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CProgramCopy;
using qvtest::CProgramState;

// The collection box: the small top-level window beside the frame.
const CProgramState::Top* CollectionBox(const CProgramState& s) {
    for (const auto& t : s.tops)
        if (t.rect != s.frame && t.client.width < 120 && t.client.height < 100) return &t;
    return nullptr;
}

// The new-items popup: a frame of its skin's size beside the main frame.
const CProgramState::Top* Popup(const CProgramState& s) {
    for (const auto& t : s.tops)
        if (t.cls == "wxFrame" && t.rect != s.frame && t.client.width >= 150 &&
            t.client.width < 400 && t.client.height >= 80 && t.client.height < 300)
            return &t;
    return nullptr;
}

// The blog-tree organiser, the dialog a tool may open.
const CProgramState::Top* Organizer(const CProgramState& s) {
    for (const auto& t : s.tops)
        if (t.cls == "wxDialog" && t.client.width > 150) return &t;
    return nullptr;
}

std::string Text(const wxRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

// Asks the running program, as a plug-in tool does, for the blog-tree
// organiser; true once the request was served.
bool AskForOrganizer() {
    CSharedMemView view;
    if (!view.OpenForRequest(3000)) return false;
    SHARED_LINK_BLOCK* b = view.Get();
    const HWND main = b->hwndMain;
    if (!main) return false;
    b->dwKind = 0;
    b->hwndSender = 0;
    b->hwndTarget = main;
    b->uMsg = 0x0111;  // WM_COMMAND
    b->wParam = ID_ORGANIZE_BLOG_TREE;
    b->lParam = 0;
    b->lResult = 0;
    std::memset(b->szText, 0, sizeof b->szText);
    LRESULT r = 0;
    return SendSharedMsg(main, 0, 0, 5000, &r) && b->lResult != 0;
}

// Whether the compositor shows a surface where the program reports a
// window (its window manager's frame and shadows included).
bool ShownAt(const std::vector<wxRect>& shown, const wxRect& window) {
    return std::find(shown.begin(), shown.end(), window) != shown.end();
}

struct CPlaces {
    CProgramState::Top box, popup, dialog;
    wxRect frame, frameOuter;
    wxSize display;
    // What the compositor showed as each window settled (in a Wayland
    // session only).
    std::vector<wxRect> shownWithBox, shownWithPopup, shownWithDialog;
};

// Starts the copy, lets one refresh bring the popup, asks for the
// organiser, and reads where the three windows came to rest; in a Wayland
// session also where the compositor shows them then, with a screenshot of
// each moment (artifacts/wayland-*.png).
std::optional<CPlaces> PlacesOfTheWindows(CProgramCopy& copy, const fs::path& stateFile,
                                          const qvtest::CWestonSession* weston) {
    const pid_t pid = copy.Start();
    if (pid == 0) return std::nullopt;
    auto state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
    EXPECT_TRUE(state && qvtest::FrameStarted(*state)) << copy.Errors();
    if (!state) return std::nullopt;
    CPlaces places;
    auto shown = [&] {
        std::string tops;
        if (auto s = qvtest::RequestState(pid, stateFile))
            for (const auto& t : s->tops)
                tops += "\n  " + t.cls + " " + Text(t.rect) + " client " + Text(t.client);
        return tops;
    };
    auto compositor = [&](const char* moment) {
        if (!weston) return std::vector<wxRect>();
        EXPECT_TRUE(weston->Screenshot(fs::path(ScreenshotFolder()) /
                                       (std::string("wayland-") + moment + ".png")));
        return weston->ShownSurfaces();
    };
    state = qvtest::WaitSettled(pid, stateFile, CollectionBox);
    EXPECT_TRUE(state) << "the collection box shows; shown:" << shown();
    if (!state) return std::nullopt;
    places.box = *CollectionBox(*state);
    places.shownWithBox = compositor("box");
    // The popup at rest: slid out whole.
    state = qvtest::WaitSettled(pid, stateFile, Popup, 60000);
    EXPECT_TRUE(state) << "the new-items popup shows after the refresh; shown:" << shown();
    if (!state) return std::nullopt;
    places.popup = *Popup(*state);
    places.shownWithPopup = compositor("popup");
    EXPECT_TRUE(qvtest::WaitUntil([] { return AskForOrganizer(); }, 20000))
        << "the tool's request is served";
    state = qvtest::WaitSettled(pid, stateFile, Organizer);
    EXPECT_TRUE(state) << "the organiser shows; shown:" << shown();
    if (!state) return std::nullopt;
    places.dialog = *Organizer(*state);
    places.frame = places.frameOuter = state->frame;
    for (const auto& t : state->tops)
        if (t.rect == state->frame) places.frame = t.client;
    places.display = state->display;
    places.shownWithDialog = compositor("dialog");
    kill(pid, TestExitSignal());
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    return places;
}

struct CSessionCase {
    const char* name;
    bool wayland;
};

class WaylandSession : public testing::TestWithParam<CSessionCase> {};

// The windows land in their places, relative to the screen and to the
// frame, on X11 and through Xwayland alike.
TEST_P(WaylandSession, TheWindowsThatNeedAPlaceLandThere) {
    qvtest::ReleaseTheScreen();
    CProgramCopy copy;
    const fs::path stateFile = copy.root / "state.txt";
    const fs::path logFolder = copy.root / "state";
    std::unique_ptr<qvtest::CDesktopProgram> wm;
    std::unique_ptr<qvtest::CWestonSession> weston;
    if (GetParam().wayland) {
        weston = std::make_unique<qvtest::CWestonSession>(copy.root, true);
        ASSERT_TRUE(weston->Ready()) << weston->Log();
        copy.childEnv = {{"WAYLAND_DISPLAY", weston->WaylandDisplay()},
                         {"DISPLAY", weston->XDisplay()}};
        // A desktop's session sets no backend.
        copy.childUnset = {"GDK_BACKEND"};
    } else {
        wm = std::make_unique<qvtest::CDesktopProgram>(
            std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));
    }
    qvtest::CTestHttpServer feeds;
    feeds.SetHandler("/feed.xml", [](const qvtest::CRecordedRequest&, qvtest::CTestResponse& r) {
        r.Set(
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
            "<title>Title</title><link>http://127.0.0.1/</link><description>d</description>"
            "<item><title>日记1</title><link>http://127.0.0.1/1</link></item>"
            "<item><title>日记2</title><link>http://127.0.0.1/2</link></item></channel></rss>",
            "application/rss+xml");
    });
    ASSERT_TRUE(copy.EditDatabase([&] {
        return ExecuteSql(
            "insert into tbl_Blog (title, path, parent_id, xml_url, isfolder) "
            "values ('Title', '/1/', 0, ?, 0)",
            {feeds.Url("/feed.xml")});
    }));
    copy.childEnv.push_back({"QV_TEST_STATE_FILE", stateFile.string()});
    // The refresh tick every second and the queue pump with it: the feed,
    // never refreshed, is due at once.
    copy.childEnv.push_back({"QV_TEST_JOB_TIMES", "600000/600000,1000/1000,500/500"});
    copy.childEnv.push_back({"XDG_STATE_HOME", logFolder.string()});

    const auto places = PlacesOfTheWindows(copy, stateFile, weston.get());
    ASSERT_TRUE(places);
    const wxSize screen = places->display;
    // What the windows show, their window manager's frames (and, in
    // weston, its shadows) left out.
    const wxRect box = places->box.client, popup = places->popup.client,
                 dialog = places->dialog.client;
    SCOPED_TRACE("screen " + std::to_string(screen.x) + "x" + std::to_string(screen.y) +
                 ", frame " + Text(places->frame) + " (" + Text(places->frameOuter) +
                 " with its window manager's frame), box " + Text(box) + ", popup " +
                 Text(popup) + ", dialog " + Text(dialog) + " (" + Text(places->dialog.rect) +
                 ")");
    const std::string log = testfiles::ReadAll(logFolder / "quorvel" / "quorvel.log");
    if (GetParam().wayland) {
        EXPECT_NE(log.find("display: a Wayland session"), std::string::npos) << log;
        // The compositor shows each window where the program reports it (an
        // X window manager may keep a place of its own for a window it
        // manages and tell the X display another).
        auto all = [](const std::vector<wxRect>& shown) {
            std::string text;
            for (const wxRect& r : shown) text += " " + Text(r);
            return text;
        };
        EXPECT_TRUE(ShownAt(places->shownWithBox, places->box.rect))
            << "shown:" << all(places->shownWithBox);
        EXPECT_TRUE(ShownAt(places->shownWithPopup, places->popup.rect))
            << "shown:" << all(places->shownWithPopup);
        EXPECT_TRUE(ShownAt(places->shownWithDialog, places->dialog.rect))
            << "shown:" << all(places->shownWithDialog);
        EXPECT_TRUE(ShownAt(places->shownWithDialog, places->frameOuter))
            << "shown:" << all(places->shownWithDialog);
    } else {
        // Nothing said of the session (other lines may name the display).
        EXPECT_EQ(log.find("info: display:"), std::string::npos) << log;
        EXPECT_EQ(log.find("warning: display:"), std::string::npos) << log;
    }
    // The same places in both sessions. The box 30 pixels from the screen's
    // right edge and 20 from its top.
    EXPECT_EQ(box.GetRight() + 1, screen.x - 30);
    EXPECT_EQ(box.y, 20);
    // The popup slid out whole at the bottom right corner.
    EXPECT_EQ(popup.GetRight() + 1, screen.x);
    EXPECT_EQ(popup.GetBottom() + 1, screen.y);
    // The dialog over the middle of the frame.
    const wxPoint middle = qvtest::Centre(places->frame), centre = qvtest::Centre(dialog);
    EXPECT_LE(std::abs(middle.x - centre.x), 30);
    EXPECT_LE(std::abs(middle.y - centre.y), 30);
    EXPECT_TRUE(places->frame.Contains(dialog));
}

INSTANTIATE_TEST_SUITE_P(Desktop, WaylandSession,
                         testing::Values(CSessionCase{"X11", false},
                                         CSessionCase{"WaylandWithXwayland", true}),
                         [](const testing::TestParamInfo<CSessionCase>& info) {
                             return std::string(info.param.name);
                         });

// Without Xwayland the program runs natively and says which windows it
// cannot place.
TEST(WaylandNative, WithoutXwaylandTheLogSaysWhatCannotBePlaced) {
    CProgramCopy copy;
    qvtest::CWestonSession weston(copy.root, false);
    ASSERT_TRUE(weston.Ready()) << weston.Log();
    const fs::path stateFile = copy.root / "state.txt";
    const fs::path logFolder = copy.root / "state";
    copy.childEnv = {{"WAYLAND_DISPLAY", weston.WaylandDisplay()},
                     {"QV_TEST_STATE_FILE", stateFile.string()},
                     {"XDG_STATE_HOME", logFolder.string()}};
    copy.childUnset = {"GDK_BACKEND", "DISPLAY"};
    const pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    auto state = qvtest::WaitForState(
        pid, stateFile,
        [](const CProgramState& s) { return s.hasFrame && s.hasView && !s.loading; }, 60000);
    ASSERT_TRUE(state) << copy.Errors();
    const std::string log = testfiles::ReadAll(logFolder / "quorvel" / "quorvel.log");
    EXPECT_NE(log.find("display: native Wayland (no Xwayland)"), std::string::npos) << log;
    EXPECT_NE(log.find("the collection box cannot"), std::string::npos) << log;
    kill(pid, TestExitSignal());
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
}

}  // namespace
