// The real reader, started from a temporary copy of the program folder under
// the test display: start-up's folders, files and registry values, the
// second start, a plug-in's requests, the exit command, a missing
// resource library, and the whole frame as the start shows it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accountserver.h"
#include "childprocesses.h"
#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "desktopprogram.h"
#include "mainwnd/app/teststate.h"
#include "platform/registry.h"
#include "platform/sharedlink.h"
#include "platform/singleinstance.h"
#include "programcopy.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"
#include "wxtestutil.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr UINT kWmCommand = 0x0111;
constexpr UINT kOrganizeBlogTree = ID_ORGANIZE_BLOG_TREE;

using qvtest::CProgramCopy;
using testfiles::ReadAll;

// The main window's handle once the running copy serves its link.
unsigned PixelRgbOf(const wxImage& img, int x, int y) {
    return (img.GetRed(x, y) << 16) | (img.GetGreen(x, y) << 8) | img.GetBlue(x, y);
}

HWND WaitForMainWindow(int timeoutMs) {
    HWND hwnd = 0;
    qvtest::WaitUntil(
        [&] {
            CSharedMemView view;
            if (!view.Open()) return false;
            hwnd = view.Get()->hwndMain;
            LRESULT r = 0;
            // The socket is up once a request is answered.
            return hwnd != 0 && SendSharedMsg(hwnd, 0, 0, 500, &r);
        },
        timeoutMs);
    return hwnd;
}

// Writes a request into the block and sends the message, as a plug-in does.
struct CRequestResult {
    BOOL sent = FALSE;
    LONG result = -1;
    std::string text;
};
CRequestResult Request(HWND hwnd, DWORD kind, DWORD msg, DWORD wParam, const std::string& text) {
    CRequestResult out;
    CSharedMemView view;
    if (!view.OpenForRequest(3000)) return out;
    SHARED_LINK_BLOCK* b = view.Get();
    b->dwKind = kind;
    b->hwndSender = 0;
    b->hwndTarget = b->hwndMain;
    b->uMsg = msg;
    b->wParam = wParam;
    b->lParam = 0;
    b->lResult = -1;
    std::memset(b->szText, 0, sizeof b->szText);
    std::memcpy(b->szText, text.data(), std::min(text.size(), sizeof b->szText - 1));
    LRESULT r = 0;
    out.sent = SendSharedMsg(hwnd, 0, 0, 5000, &r);
    out.result = b->lResult;
    out.text.assign(b->szText, strnlen(b->szText, sizeof b->szText));
    return out;
}

TEST(QuorvelProcess, StartsServesPlugInsRefusesSecondCopyAndExits) {
    CProgramCopy copy;
    fs::create_directories(copy.tempDir / "old");
    std::ofstream(copy.tempDir / "old" / "left.txt") << "from the last run";
    const auto templateTime = fs::last_write_time(copy.programDir / "Data" / "KXClient.mdb");
    // The screen before the program, to tell its window from what was there.
    const wxRect display(wxPoint(0, 0), wxGetDisplaySize());
    const wxImage empty = SaveScreenshot(display, "mainwindow_before");
    const fs::path stateFile = copy.root / "state.txt";
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()}};

    pid_t first = copy.Start();
    ASSERT_NE(first, 0);
    HWND hwnd = WaitForMainWindow(30000);
    ASSERT_NE(hwnd, 0u) << "the main window never served its link; messages: " << copy.Messages();
    const auto dbTime = fs::last_write_time(copy.Database());

    // Folders, default styles and registry values of the start: the user's
    // folders, the program folder only read.
    EXPECT_TRUE(fs::is_directory(copy.tempDir));
    // Emptied at start; the tray's icon file is written after that.
    for (const auto& e : fs::directory_iterator(copy.tempDir))
        EXPECT_EQ(e.path().filename(), "icons") << "Temp is emptied at start";
    EXPECT_TRUE(fs::is_directory(copy.userDir / "Style"));
    for (const char* f : {"default_media.xsl", "default_list.xsl", "default_blog.xsl"}) {
        std::string xsl = ReadAll(copy.userDir / "Data" / f);
        EXPECT_NE(xsl.find("xsl:stylesheet"), std::string::npos) << f;
        EXPECT_FALSE(fs::exists(copy.programDir / "Data" / f)) << f;
    }
    for (const char* f : {"Temp", "Style"}) EXPECT_FALSE(fs::exists(copy.programDir / f)) << f;
    EXPECT_EQ(fs::last_write_time(copy.programDir / "Data" / "KXClient.mdb"), templateTime);
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Quorvel.Prism"), ERROR_SUCCESS);
    std::string value;
    ASSERT_EQ(key.QueryStringValue("QVVersion", value), ERROR_SUCCESS);
    EXPECT_EQ(value, "8.0");
    ASSERT_EQ(key.QueryStringValue("QVPath", value), ERROR_SUCCESS);
    EXPECT_EQ(fs::canonical(value), fs::canonical(copy.programDir));
    EXPECT_EQ(value.back(), '/');

    // A picture of the first window once it has started and painted: it
    // covers the screen and shows a painted frame, not what the screen
    // showed before.
    auto started = qvtest::WaitForState(first, stateFile, qvtest::FrameStarted, 60000);
    ASSERT_TRUE(started && qvtest::FrameStarted(*started)) << copy.Errors();
    qvtest::RequestState(first, stateFile);
    const wxImage shot = SaveScreenshot(display, "mainwindow");
    ASSERT_TRUE(shot.IsOk() && empty.IsOk());
    ASSERT_EQ(shot.GetSize(), empty.GetSize());
    const wxRect frame = started->frame.Intersect(display);
    EXPECT_GE(frame.width * frame.height, display.width * display.height * 8 / 10);
    size_t changed = 0, pixels = 0;
    std::set<unsigned> colours;
    for (int y = frame.y; y < frame.GetBottom(); y += 3)
        for (int x = frame.x; x < frame.GetRight(); x += 3, ++pixels) {
            const unsigned now = PixelRgbOf(shot, x, y);
            colours.insert(now);
            changed += now != PixelRgbOf(empty, x, y);
        }
    EXPECT_GE(changed * 10, pixels * 8) << "most of the frame's place looks as before the start";
    EXPECT_GE(colours.size(), 50u) << "the frame's picture holds hardly anything";
    // The start reading window is blank and has asked for no page, yet the
    // web process starts once the frame is idle: the first item need not
    // wait for it.
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] { return qvtest::CountChildProcesses(first, "WebKitWebProcess") == 1; }, 30000))
        << "no web process while the frame idles";
    auto blank = qvtest::WaitForState(first, stateFile, qvtest::FrameStarted, 20000);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->address, "") << "the start window shows no page";

    // A plug-in's queries: the version for anyone, the log-on identifier
    // only for a tool this program started (this test process is not one).
    CRequestResult version = Request(hwnd, 1, 1, 0, "");
    EXPECT_TRUE(version.sent);
    EXPECT_EQ(version.result, 1);
    EXPECT_EQ(version.text, "8.0");
    CRequestResult guid = Request(hwnd, 1, 2, 0, "untouched");
    EXPECT_TRUE(guid.sent);
    EXPECT_EQ(guid.result, 0);
    EXPECT_EQ(guid.text, "untouched");
    CRequestResult unknown = Request(hwnd, 1, 7, 0, "");
    EXPECT_EQ(unknown.result, 0);
    // A forward is carried out only as the organiser command to the main
    // window.
    EXPECT_EQ(Request(hwnd, 0, kWmCommand, ID_EXIT_PROGRAM, "").result, 0)
        << "exit must not be forwarded";
    EXPECT_NE(Request(hwnd, 0, kWmCommand, kOrganizeBlogTree, "").result, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(first, 300), -1000) << "still running after the requests";

    // A second start raises the first and ends at once, without touching
    // the database.
    pid_t second = copy.Start();
    ASSERT_NE(second, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(second, 20000), 0);
    EXPECT_EQ(fs::last_write_time(copy.Database()), dbTime);
    EXPECT_TRUE(RaiseRunningInstance("Quorvel", 3000)) << "the running copy takes raise requests";

    // The exit command: the process ends, Temp is emptied.
    std::ofstream(copy.tempDir / "page.htm") << "<html></html>";
    ASSERT_EQ(kill(first, TestExitSignal()), 0);
    EXPECT_EQ(CProgramCopy::WaitExit(first, 30000), 255) << "the program ends with exit code -1";
    EXPECT_TRUE(fs::is_empty(copy.tempDir));
    CSharedMemView gone;
    EXPECT_FALSE(gone.Open()) << "the link block is removed at exit";
    EXPECT_TRUE(fs::exists(copy.Database()));
    EXPECT_EQ(copy.Messages(), "");
}

// A running copy that holds the lock but never answers: the second start
// says so instead of ending with nothing on the screen.
TEST(QuorvelProcess, SecondStartThatCannotReachTheFirstSaysSo) {
    CProgramCopy copy;
    CSingleInstance holder;
    ASSERT_TRUE(holder.Acquire("Quorvel"));
    pid_t second = copy.Start();
    ASSERT_NE(second, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(second, 30000), 255);
    EXPECT_EQ(copy.Messages().rfind("Varnelle 已在运行,但无法与它联系!\n", 0), 0u)
        << copy.Messages();
    EXPECT_NE(copy.Messages().find("does not answer"), std::string::npos) << copy.Messages();
    EXPECT_FALSE(fs::exists(copy.userDir)) << "the second start made nothing";
}

TEST(QuorvelProcess, MissingResourceLibraryStopsStartWithItsMessage) {
    CProgramCopy copy;
    fs::remove(copy.programDir / "KXRes.so");
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    // The box gives the reason under the text.
    EXPECT_EQ(copy.Messages().rfind("加载资源文件失败!\n", 0), 0u) << copy.Messages();
    EXPECT_NE(copy.Messages().find("KXRes.so"), std::string::npos) << copy.Messages();
    CSharedMemView view;
    EXPECT_FALSE(view.Open()) << "no main window was made";
    // The lock went with the process: a new start would not count as second.
    CSingleInstance lock;
    EXPECT_TRUE(lock.Acquire("Quorvel"));
}

// The database cannot be opened (the user's file is gone) or made (the
// program folder has no empty database): a box with the reason, and
// nothing half made.
TEST(QuorvelProcess, DatabaseThatCannotBeOpenedOrMadeStopsStartWithItsReason) {
    {
        CProgramCopy copy;
        ASSERT_TRUE(copy.PrepareUser());
        const fs::path data = copy.userDir / "Data";
        fs::remove(data / "KXClient.mdb");
        pid_t pid = copy.Start();
        ASSERT_NE(pid, 0);
        EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
        EXPECT_EQ(copy.Messages().rfind("打开数据库失败!\n" + (data / "KXClient.mdb").string(), 0),
                  0u)
            << copy.Messages();
        // Shut-down ran, but there was nothing to compact and nothing was made.
        for (const char* f : {"KXClient.mdb", "KXClientTmp.mdb", "KXClientTmp2.mdb"})
            EXPECT_FALSE(fs::exists(data / f)) << f;
        CSharedMemView view;
        EXPECT_FALSE(view.Open());
    }
    {
        CProgramCopy copy;
        fs::remove(copy.programDir / "Data" / "KXClient.mdb");
        pid_t pid = copy.Start();
        ASSERT_NE(pid, 0);
        EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
        EXPECT_EQ(copy.Messages().rfind("创建用户数据文件夹失败!\n", 0), 0u) << copy.Messages();
        EXPECT_NE(copy.Messages().find("KXClient.mdb"), std::string::npos) << copy.Messages();
        ASSERT_TRUE(fs::is_directory(copy.userDir));
        EXPECT_TRUE(fs::is_empty(copy.userDir)) << "no Data, no half-made folder";
    }
}

TEST(QuorvelProcess, UnwritableRegistryStopsStartWithItsMessage) {
    CProgramCopy copy;
    // The registry folder is a file: no key can be made below it.
    fs::remove_all(copy.root / "reg");
    std::ofstream(copy.root / "reg") << "not a folder";
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    EXPECT_EQ(copy.Messages(), "创建注册表失败!\n");
}

// The whole frame of the real program on a desktop with a window manager:
// maximised at start with every part in place. The reading window the start
// opens is closed from its tab, as a user does, so the background shows. A
// feed that is due at once and whose server keeps it waiting fills the queue
// pane.
TEST(QuorvelProcess, StartsIntoTheWholeFrameWithItsBackgroundMoving) {
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started()) << "openbox is part of the test packages";
    ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));
    CProgramCopy copy;
    qvtest::CTestHttpServer feeds;
    feeds.SetStall("/slow.xml");
    qvtest::CAccountServer account;
    ASSERT_TRUE(copy.EditDatabase([&] {
        CBlogNode feed;
        feed.title = "慢博客";
        feed.xml_url = feeds.Url("/slow.xml");
        return TestStore().InsertBlog(&feed) &&
               CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", account.BaseUrl());
    }));
    // The account server's page, which the start reading window opens,
    // keeps loading: the progress and icon panes show it.
    account.SetStall("/");
    const fs::path stateFile = copy.root / "state.txt";
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                     {"QV_TEST_JOB_TIMES", ",1000/2000"}};
    const pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    // A shown window of the frame that starts inside a status pane.
    auto windowIn = [](const qvtest::CProgramState& s, size_t field) {
        if (field >= s.status.size()) return false;
        for (const auto& w : s.wins)
            if (s.tops.size() > static_cast<size_t>(w.top) && s.tops[w.top].rect == s.frame &&
                s.status[field].rect.Contains(w.rect.GetTopLeft()) && w.rect.width > 0)
                return true;
        return false;
    };

    auto state = qvtest::WaitForState(
        pid, stateFile,
        [&](const qvtest::CProgramState& s) {
            return s.hasFrame && s.maximized && s.tabs.size() == 1 && s.tabs[0].rect.width > 0 &&
                   s.loading && windowIn(s, 2) && s.StatusText(4) == "Varnelle";
        },
        60000);
    ASSERT_TRUE(state && state->maximized && state->tabs.size() == 1)
        << "the maximised frame with its start reading window; errors: " << copy.Errors();
    // The start reading window opened the account server's page.
    EXPECT_NE(state->address.find(account.BaseUrl()), std::string::npos) << state->address;
    EXPECT_TRUE(windowIn(*state, 1)) << "the progress bar";
    EXPECT_TRUE(windowIn(*state, 2)) << "the loading icon";
    qvtest::RequestState(pid, stateFile);  // one more turn of its loop: painted
    SaveScreenshot(wxRect(wxPoint(0, 0), state->display), "process_start_loading");
    const wxRect tab = state->tabs[0].rect;
    state = qvtest::ActUntil(
        pid, stateFile,
        [&] { return qvtest::Click(wxPoint(tab.x + tab.width / 2, tab.y + tab.height / 2), 2); },
        [](const qvtest::CProgramState& s) {
            return s.tabs.empty() && s.backgroundShown && s.animating && s.StatusText(3) == "  1";
        });
    ASSERT_TRUE(state && state->tabs.empty() && state->backgroundShown)
        << "the tab's double click closed the reading window";
    EXPECT_EQ(state->StatusText(3), "  1") << "the waiting feed";

    // The frame fills the screen (less what the desktop keeps).
    EXPECT_GE(state->frame.width, state->display.x * 9 / 10);
    EXPECT_GE(state->frame.height, state->display.y * 8 / 10);
    int frameTop = -1;
    for (const auto& t : state->tops)
        if (t.rect == state->frame) frameTop = t.index;
    ASSERT_GE(frameTop, 0);

    // No control overlaps a sibling, anywhere in the frame.
    std::map<int, std::vector<const qvtest::CProgramState::Win*>> byParent;
    for (const auto& w : state->wins)
        if (w.top == frameTop) byParent[w.parent].push_back(&w);
    ASSERT_GE(byParent[-1].size(), 6u) << "two bars, two panes, the centre, the status bar";
    int pairs = 0;
    for (auto& [parent, kids] : byParent)
        for (size_t i = 0; i < kids.size(); ++i)
            for (size_t j = i + 1; j < kids.size(); ++j, ++pairs)
                EXPECT_FALSE(qvtest::Overlaps(kids[i]->rect, kids[j]->rect))
                    << kids[i]->cls << " " << kids[i]->id << " \"" << kids[i]->label << "\" and "
                    << kids[j]->cls << " " << kids[j]->id << " \"" << kids[j]->label
                    << "\" (parent " << parent << ")";
    EXPECT_GE(pairs, 15);

    // Every tool has its icon or its control, and its tip.
    EXPECT_EQ(state->tools.size(), 31u + 11u);
    for (const auto& t : state->tools) {
        EXPECT_TRUE(t.icon || t.control) << t.bar << " " << t.id;
        EXPECT_FALSE(t.tip.empty()) << t.bar << " " << t.id;
    }
    // Every status pane shows its text or its window (the icon pane only
    // while a page loads, as above).
    ASSERT_EQ(state->status.size(), 5u);
    EXPECT_FALSE(state->StatusText(0).empty());
    EXPECT_TRUE(windowIn(*state, 1)) << "the progress bar";
    EXPECT_EQ(state->StatusText(4), "Varnelle");

    qvtest::RequestState(pid, stateFile);
    ASSERT_TRUE(
        SaveScreenshot(wxRect(wxPoint(0, 0), state->display), "process_whole_frame").IsOk());
    // The background moves: a later grab of its picture differs.
    const wxRect picture = state->picture;
    ASSERT_GT(picture.width, 50);
    const wxImage first = SaveScreenshot(picture, "process_background_1");
    ASSERT_TRUE(first.IsOk());
    wxImage later;
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] {
            later = SaveScreenshot(picture, "process_background_2");
            return later.IsOk() && later.GetSize() == first.GetSize() &&
                   std::memcmp(first.GetData(), later.GetData(),
                               static_cast<size_t>(first.GetWidth()) * first.GetHeight() * 3) != 0;
        },
        10000))
        << "two grabs of the background are the same";

    // The exit command with the refresh still running: the countdown over
    // the greying frame, then the end.
    const auto exitAsked = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(pid, TestExitSignal()), 0);
    // Some seconds into the countdown: the greying frame takes a moment to
    // reach the screen.
    auto counting = [](const qvtest::CProgramState& s) {
        const std::string prefix = "关闭中..";
        for (const auto& w : s.wins)
            if (w.label.rfind(prefix, 0) == 0 && w.label.size() > prefix.size() &&
                std::atoi(w.label.c_str() + prefix.size()) <= 7)
                return true;
        return false;
    };
    state = qvtest::WaitForState(pid, stateFile, counting, 20000);
    EXPECT_TRUE(state && counting(*state)) << "the countdown counts";
    if (state && counting(*state)) {
        // The screen, not the report, shows when the picture has caught up:
        // the countdown's window changes once its count is painted.
        const qvtest::CProgramState::Top* box = nullptr;
        for (const auto& t : state->tops)
            if (t.rect != state->frame && t.cls == "wxDialog") box = &t;
        const wxRect screen(wxPoint(0, 0), state->display);
        if (box) {
            const wxRect at = box->rect;
            const wxImage first = SaveScreenshot(at, "process_closing");
            qvtest::WaitUntil(
                [&] {
                    const wxImage now = SaveScreenshot(at, "process_closing");
                    return !first.IsOk() || !now.IsOk() || now.GetSize() != first.GetSize() ||
                           std::memcmp(first.GetData(), now.GetData(),
                                       static_cast<size_t>(now.GetWidth()) * now.GetHeight() * 3) !=
                               0;
                },
                5000);
        }
        SaveScreenshot(screen, "process_closing");
    }
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
    // The countdown gives the running refresh up to ten seconds.
    const double closing =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - exitAsked).count();
    RecordProperty("closing_seconds", std::to_string(closing));
    std::printf("closing with a refresh running took %.1f s\n", closing);
    EXPECT_EQ(copy.Messages(), "");
}

}  // namespace
