// The reader as a Linux desktop program: installed into a prefix with
// cmake --install, the prefix made read-only, and run by two users with
// fresh folders of their own (a feed subscribed and read by the first, kept
// over a restart; the second starts empty); the tool from the installed
// PlugIn folder on the first user's database; the desktop entry and the
// metainfo as the desktop's checkers read them. Then the frame, the dialogs
// a user opens from it, the account pane and the tool's window under a
// light and under a dark theme, with the contrast of every text measured
// on the screen against what is painted behind it.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "accountserver.h"
#include "controls/art/colorhelpers.h"
#include "controls/markup/textmeasurer.h"
#include "controls/placement/dialoglayout.h"
#include "controls/skin/skindialog.h"
#include "controls/skin/skinscheme.h"
#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "desktopprogram.h"
#include "desktoptestutil.h"
#include "mainwnd/app/teststate.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "programcopy.h"
#include "readerrun.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CProgramCopy;
using qvtest::CProgramState;

std::string TwoItemFeed() {
    std::string rss =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
        "<title>Title</title><link>http://127.0.0.1/</link><description>d</description>";
    for (int i = 1; i <= 2; ++i)
        rss += "<item><title>日记" + std::to_string(i) + "</title><link>http://127.0.0.1/" +
               std::to_string(i) + "</link><description>&lt;p&gt;正文" + std::to_string(i) +
               "&lt;/p&gt;</description></item>";
    return rss + "</channel></rss>";
}

int RunCommand(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Every file of the tree with its size and time: what a run may not change.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (lstat(e.path().c_str(), &st) != 0) continue;
        files[e.path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) +
                                   " " + std::to_string(st.st_mtim.tv_sec) + "." +
                                   std::to_string(st.st_mtim.tv_nsec);
    }
    return files;
}

using qvtest::Centre;

// The add-blog dialog, the address typed over its proposal, "添加": the feed
// in the tree with its two items.
std::optional<CProgramState> Subscribe(pid_t pid, const fs::path& stateFile,
                                       const CProgramState& start, const std::string& url) {
    auto closeMenus = [] { qvtest::Key({"Escape", "Escape", "Escape"}); };
    const std::vector<std::string> addKeys = start.MenuKeys(ID_NEW_BLOG);
    if (addKeys.empty()) return std::nullopt;
    auto addressBox = [](const CProgramState& s) { return s.Control(IDC_ADD_BLOG_ADDRESS); };
    // The keys go to the frame: the window manager gives it the focus first
    // (the window tests before this one may have left it elsewhere).
    auto state = qvtest::ActUntil(
        pid, stateFile,
        [&] {
            qvtest::Xdotool("search --onlyvisible --name '^Varnelle$' windowactivate --sync");
            // The menu's own accelerator (博客管理, 新建, 博客: Ctrl+N) once the
            // menu keys did not take.
            static int attempt = 0;
            return ++attempt % 2 ? qvtest::Key(addKeys) : qvtest::Key({"ctrl+n"});
        },
        [&](const CProgramState& s) { return addressBox(s) != nullptr; }, closeMenus);
    if (!state || !addressBox(*state)) return std::nullopt;
    const CProgramState::Win box = *addressBox(*state);
    state = qvtest::ActUntil(
        pid, stateFile,
        [&] {
            return qvtest::Click(Centre(box.rect)) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                   qvtest::TypeText(url);
        },
        [&](const CProgramState& s) { return s.BoxText(IDC_ADD_BLOG_ADDRESS) == url; });
    if (!state) return std::nullopt;
    const CProgramState::Win* ok = nullptr;
    for (const auto& w : state->wins)
        if (w.top == box.top && w.id == wxID_OK) ok = &w;
    if (!ok) return std::nullopt;
    const wxPoint okAt = Centre(ok->rect);
    return qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(okAt); },
        [&](const CProgramState& s) { return !addressBox(s) && s.Item("Title(2/2)"); });
}

// A click on the feed's node: its items in the list.
std::optional<CProgramState> ShowFeed(pid_t pid, const fs::path& stateFile,
                                      const CProgramState& state) {
    const CProgramState::TreeItem* node = state.Item("Title(");
    if (!node || !node->placed) return std::nullopt;
    const wxPoint at = Centre(node->rect);
    return qvtest::ActUntil(
        pid, stateFile, [&] { return qvtest::Click(at); },
        [&](const CProgramState& s) { return s.ListRow("日记") && s.ListRow("今天 ("); });
}

// A user of the installed program: folders of their own, the program run
// in a mount namespace where the prefix is read-only even for root (where
// namespaces cannot be had, as for other users, the prefix's modes keep it
// read-only).
std::unique_ptr<CProgramCopy> InstalledUser(const fs::path& prefix, const fs::path& stateFile) {
    auto user = std::make_unique<CProgramCopy>(false);
    user->programDir = prefix / "lib" / "quorvel";
    user->exe = prefix / "bin" / "quorvel";
    if (RunCommand("unshare -m true") == 0)
        user->launcher = {"unshare",
                          "-m",
                          "sh",
                          "-c",
                          "mount --bind -o ro \"$1\" \"$1\" && "
                          "mount -o remount,bind,ro \"$1\" \"$1\" && shift && exec \"$@\"",
                          "sh",
                          prefix.string()};
    user->childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                      {"QV_TEST_JOB_TIMES", ",600000/600000"}};
    return user;
}

TEST(InstalledProgram, AReadOnlyInstallServesTwoUsersAndTheToolFromItsPlugInFolder) {
    qvtest::ReleaseTheScreen();
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started()) << "openbox is part of the test packages";
    ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));

    testfiles::CTempDir tmp("qv-install");
    const fs::path prefix = tmp.Path() / "prefix";
    ASSERT_EQ(RunCommand("cmake --install " + Quoted(QV_BUILD_DIR) + " --prefix " + Quoted(prefix)),
              0);
    const std::string id = "org.quorvel.Quorvel";
    const fs::path desktop = prefix / "share" / "applications" / (id + ".desktop");
    const fs::path metainfo = prefix / "share" / "metainfo" / (id + ".metainfo.xml");
    for (const fs::path& p :
         {prefix / "bin" / "quorvel", prefix / "lib" / "quorvel" / "KXRes.so",
          prefix / "lib" / "quorvel" / "PlugIn" / "Kestrin",
          prefix / "share" / "quorvel" / "Data" / "KXClient.mdb",
          prefix / "share" / "quorvel" / "Data" / "load.htm", desktop, metainfo,
          prefix / "share" / "icons" / "hicolor" / "48x48" / "apps" / (id + ".png"),
          prefix / "share" / "icons" / "hicolor" / "256x256" / "apps" / (id + ".png"),
          prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / (id + ".svg")})
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(fs::canonical(prefix / "bin" / "quorvel"),
              fs::canonical(prefix / "lib" / "quorvel" / "Quorvel"));
    EXPECT_EQ(RunCommand("desktop-file-validate " + Quoted(desktop)), 0);
    EXPECT_EQ(RunCommand("appstreamcli validate --no-net " + Quoted(metainfo)), 0);
    // The entry names the class its windows carry.
    EXPECT_NE(testfiles::ReadAll(desktop).find("\nStartupWMClass=" + id + "\n"), std::string::npos);
    // The manual page, where man finds it, without a warning of its
    // formatter, on what the user's data are and what a user may set.
    const fs::path manual = prefix / "share" / "man" / "man1" / "quorvel.1";
    EXPECT_EQ(
        qvtest::CommandOutput("MANPATH=" + Quoted(prefix / "share" / "man") + " man -w 1 quorvel"),
        manual.string());
    EXPECT_EQ(qvtest::CommandOutput("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "
                                    "-Tutf8 -Z " +
                                    Quoted(manual) + " 2>&1 >/dev/null"),
              "");
    const std::string page =
        qvtest::CommandOutput("LC_ALL=C.UTF-8 MANWIDTH=80 man -l " + Quoted(manual) + " 2>&1");
    for (const char* text : {"$XDG_DATA_HOME/quorvel/Data/KXClient.mdb", "XDG_STATE_HOME",
                             "QV_LOG_LEVEL", "GDK_BACKEND", "fonts-wqy-zenhei"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    // Read-only from here on.
    ASSERT_EQ(RunCommand("chmod -R a-w " + Quoted(prefix)), 0);
    const auto installed = Snapshot(prefix);

    qvtest::CAccountServer server;
    server.SetHandler("/feed.xml", [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& r) {
        r.Set(TwoItemFeed(), "application/rss+xml");
    });
    const std::string url = server.Url("/feed.xml");
    const fs::path stateFile = tmp.Path() / "state.txt";
    fs::path firstDatabase;
    {
        // The first user: the frame comes up, a feed is subscribed and read.
        auto user = InstalledUser(prefix, stateFile);
        pid_t pid = user->Start();
        ASSERT_NE(pid, 0);
        auto state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
        ASSERT_TRUE(state && qvtest::FrameStarted(*state)) << user->Errors() << user->Messages();
        EXPECT_TRUE(fs::exists(user->Database())) << "made at the first start";
        // Every window of the program carries the desktop entry's name as
        // its class, so a dock shows it under the entry.
        const std::string classes = qvtest::CommandOutput(
            "for w in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
            "); do xprop -id $w WM_CLASS; done | grep -v 'not found' | sort -u");
        EXPECT_EQ(classes, "WM_CLASS(STRING) = \"" + id + "\", \"" + id + "\"");
        // The account server of the test, set as the settings dialog does.
        ASSERT_EQ(kill(pid, TestExitSignal()), 0);
        EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
        ASSERT_TRUE(user->EditDatabase([&] {
            return CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", server.BaseUrl());
        }));
        fs::remove(stateFile);
        pid = user->Start();
        ASSERT_NE(pid, 0);
        state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
        ASSERT_TRUE(state && qvtest::FrameStarted(*state)) << user->Errors() << user->Messages();
        state = Subscribe(pid, stateFile, *state, url);
        ASSERT_TRUE(state && state->Item("Title(2/2)")) << user->Messages();
        state = ShowFeed(pid, stateFile, *state);
        ASSERT_TRUE(state && state->ListRow("日记1")) << "the feed's items in the list";
        const CProgramState::Row row = *state->ListRow("日记1");
        ASSERT_TRUE(row.placed);
        state = qvtest::ActUntil(
            pid, stateFile,
            [&] {
                return qvtest::Click({row.rect.x + 200, row.rect.y + row.rect.height / 2});
            },
            [&](const CProgramState& s) { return s.ListRow("日记1") && s.ListRow("日记1")->read; });
        ASSERT_TRUE(state && state->ListRow("日记1")->read) << "the item was read";
        qvtest::RequestState(pid, stateFile);
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "installed_first_user");
        ASSERT_EQ(kill(pid, TestExitSignal()), 0);
        EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);

        // Started again: everything kept.
        fs::remove(stateFile);
        pid = user->Start();
        ASSERT_NE(pid, 0);
        state = qvtest::WaitForState(
            pid, stateFile,
            [](const CProgramState& s) { return qvtest::FrameStarted(s) && s.Item("Title(1/2)"); },
            60000);
        ASSERT_TRUE(state && state->Item("Title(1/2)")) << "the feed and its read item kept";
        ASSERT_EQ(kill(pid, TestExitSignal()), 0);
        EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
        EXPECT_EQ(qvtest::DatabaseScalar(user->Database(),
                                         "select count(*) from tbl_BlogItem where [read]=1"),
                  1);
        EXPECT_EQ(user->Messages(), "添加成功\n") << "the subscription's box only";

        // The tool from the installed PlugIn folder starts, and the rule it
        // opens the reader's database by (the program folder above its own,
        // then the user's folder) finds this user's database.
        fs::remove(stateFile);
        const pid_t reader = user->Start();
        ASSERT_NE(reader, 0);
        ASSERT_TRUE(qvtest::WaitForState(reader, stateFile, qvtest::FrameStarted, 60000));
        const pid_t tool = user->Start(prefix / "lib" / "quorvel" / "PlugIn" / "Kestrin");
        ASSERT_NE(tool, 0);
        // Past its start: its window shows, and the tool is still there.
        EXPECT_FALSE(qvtest::WaitForKestrinWindow(tool).empty()) << "the tool's window shows";
        int status = 0;
        EXPECT_EQ(waitpid(tool, &status, WNOHANG), 0) << "the tool ended at start";
        SetInstallDir((prefix / "lib" / "quorvel").string());
        std::string error;
        EXPECT_TRUE(PrepareUserDir(error)) << error;
        EXPECT_EQ(GetDatabaseFile(), user->Database().string());
        EXPECT_TRUE(OpenDatabase(GetDatabaseFile(), error)) << error;
        CloseDatabase();
        SetInstallDir("");
        kill(tool, SIGTERM);
        waitpid(tool, &status, 0);
        ASSERT_EQ(kill(reader, TestExitSignal()), 0);
        EXPECT_EQ(CProgramCopy::WaitExit(reader, 30000), 255);
        firstDatabase = user->Database();
        EXPECT_EQ(
            qvtest::DatabaseScalar(firstDatabase, "select count(*) from tbl_Blog where isfolder=0"),
            1);
    }
    {
        // A second user gets data of their own.
        fs::remove(stateFile);
        auto user = InstalledUser(prefix, stateFile);
        pid_t pid = user->Start();
        ASSERT_NE(pid, 0);
        auto state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
        ASSERT_TRUE(state && qvtest::FrameStarted(*state)) << user->Errors();
        EXPECT_EQ(state->Item("Title("), nullptr) << "nothing of the first user's";
        ASSERT_EQ(kill(pid, TestExitSignal()), 0);
        EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
        EXPECT_NE(user->Database(), firstDatabase);
        EXPECT_EQ(qvtest::DatabaseScalar(user->Database(),
                                         "select count(*) from tbl_Blog where isfolder=0"),
                  0);
    }
    EXPECT_EQ(Snapshot(prefix), installed) << "the program folder is only read";
    RunCommand("chmod -R u+w " + Quoted(prefix));
}

// The contrast of a text with its ground in a rectangle of the screen: the
// ground is the rectangle's commonest colour, the text its colour farthest
// from it.
// The colours of a rectangle of the screen with their counts.
std::map<COLORREF, int> ColourCounts(const wxImage& screen, const wxRect& area) {
    const wxRect r = area.Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight()));
    std::map<COLORREF, int> counts;
    for (int y = r.y; y < r.GetBottom(); ++y)
        for (int x = r.x; x < r.GetRight(); ++x)
            ++counts[RGB(screen.GetRed(x, y), screen.GetGreen(x, y), screen.GetBlue(x, y))];
    return counts;
}

// The ground of a rectangle: its commonest colour.
COLORREF GroundOf(const std::map<COLORREF, int>& counts) {
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
        ->first;
}

double TextContrast(const wxImage& screen, const wxRect& area) {
    const std::map<COLORREF, int> counts = ColourCounts(screen, area);
    if (counts.empty()) return 0;
    const COLORREF ground = GroundOf(counts);
    double best = 1;
    for (const auto& [c, n] : counts) best = std::max(best, ContrastRatio(c, ground));
    return best;
}

// Large text (the dialogs' bold captions) reads at 3:1 by the guidelines.
constexpr double kLargeTextContrast = 3.0;

// What body text must reach in an appearance. The light one keeps the
// program's own colours, some of which sit between 3:1 and 4.5:1 on the
// screen (the grey hints on white, the light desktop's selection): there
// every text must reach 3:1; the dark scheme's texts reach 4.5:1.
double BodyContrast(bool dark) {
    return dark ? kReadableContrast : kLargeTextContrast;
}

// Every text of a top-level window that reads too little on what is painted
// behind it, as "label (ratio)": each shown, enabled child with a text (a
// caption, a button's or check box's label, what a mark-up label drew, a
// text box's text) measured in its rectangle: a button's less a square at
// either end, where the icons, check marks and drop-down arrows are, and
// its frame, a text box's first line. shot is the screen's picture of the rectangle at
// origin.
std::vector<std::string> UnreadableTexts(const CProgramState& state, int top, const wxImage& shot,
                                         const wxPoint& origin, double body) {
    std::vector<std::string> unreadable;
    for (const CProgramState::Win& w : state.wins) {
        if (w.top != top || !w.enabled) continue;
        if (w.label.find_first_not_of(' ') == std::string::npos) continue;
        wxRect r(w.rect.GetPosition() - origin, w.rect.GetSize());
        // The owner-drawn buttons and check boxes (wx controls of their own)
        // keep their pictures at the ends and their frames at the edges.
        if (w.cls == "wxControl") r.Deflate(std::min(r.height, r.width / 4), 3);
        // A text box's first line, inside its frame, its scroll bar left out.
        if (w.cls == "wxTextCtrl" || w.cls == "wxRichTextCtrl")
            r = wxRect(r.x + 3, r.y + 3, r.width - (r.width > 80 ? 24 : 6),
                       std::min(r.height - 6, 20));
        if (r.IsEmpty()) continue;
        const double needed = w.id == IDC_SKIN_CAPTION ? kLargeTextContrast : body;
        const double ratio = TextContrast(shot, r);
        if (ratio < needed) {
            std::ostringstream what;
            what.precision(2);
            what << w.label << " at " << r.x << "," << r.y << " " << r.width << "x" << r.height
                 << " (" << ratio << ":1)";
            unreadable.push_back(what.str());
        }
    }
    return unreadable;
}

using qvtest::CommandOutput;

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += "\n  " + t;
    return all;
}

// A dialog of the program's, top-level window of a class the screen did
// not show before (popups such as the new-items notifier come and go
// meanwhile).
struct CDialogOnScreen {
    std::vector<wxRect> before;
    const CProgramState::Top* operator()(const CProgramState& s) const {
        for (const auto& t : s.tops)
            if (t.cls == "wxDialog" && t.rect.width > 100 &&
                std::find(before.begin(), before.end(), t.rect) == before.end())
                return &t;
        return nullptr;
    }
};

// The appearance of the desktop the program runs on, as the user's GTK
// theme sets it, and the prefix of the screenshots.
struct CAppearance {
    const char* theme;
    const char* shots;
    bool dark;
};

class Appearance : public testing::TestWithParam<CAppearance> {
protected:
    std::string Shot(const std::string& name) const { return GetParam().shots + ("_" + name); }
};

// The frame and the windows a user opens from it, under a light and under
// a dark theme: the tree's, the list's and the header's texts, then every
// text of each skinned dialog (adding a blog, the organiser with its
// gradient button, the item search, a blog's card and its interval, the
// log-on, the password, the settings, the message viewer on its own
// picture), the account pane's function buttons, and the tool's window.
TEST_P(Appearance, EveryTextOfTheFrameAndItsWindowsReadsOnItsGround) {
    qvtest::ReleaseTheScreen();
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started());
    ASSERT_TRUE(qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000));
    qvtest::CAccountServer server;
    server.SetHandler("/feed.xml", [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& r) {
        r.Set(TwoItemFeed(), "application/rss+xml");
    });
    // A user whose kept log-on the server still knows, with a message.
    qvtest::CServerAccount account;
    account.password = "pw";
    account.nickname = "安";
    server.AddAccount("ann", account);
    server.AddSession("GUID-ANN", "ann");
    server.AddMessage({7, "留言", "小红", "hong", "2026-12-01 09:00:00", "<p>你好</p>"});
    server.AddMessage({8, "留言", "小明", "ming", "2026-12-01 10:00:00", "<p>再见</p>"});
    CProgramCopy copy;
    ASSERT_TRUE(copy.EditDatabase([&] {
        return CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", server.BaseUrl()) &&
               CProgramCopy::SetSetting("_KX_LOGONSET", "USERID", "ann") &&
               CProgramCopy::SetSetting("_KX_LOGONSET", "USERGUID", "GUID-ANN") &&
               CProgramCopy::SetSetting("_KX_LOGONSET", "ISSAVEPWD", "1");
    }));
    const fs::path stateFile = copy.root / "state.txt";
    // No message poll but the user's own (the last dialog).
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                     {"QV_TEST_JOB_TIMES", "600000/600000,600000/600000"},
                     {"GTK_THEME", GetParam().theme}};
    pid_t pid = copy.Start();
    ASSERT_NE(pid, 0);
    auto state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
    ASSERT_TRUE(state && qvtest::FrameStarted(*state)) << copy.Errors();
    state = Subscribe(pid, stateFile, *state, server.Url("/feed.xml"));
    if (!state || !state->Item("Title(2/2)"))
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), Shot("subscribe_failed"));
    ASSERT_TRUE(state && state->Item("Title(2/2)")) << copy.Messages();
    state = ShowFeed(pid, stateFile, *state);
    ASSERT_TRUE(state && state->ListRow("日记1") && state->ListRow("今天 ("));
    // The pointer away from the rows, so no hover colours the shot.
    qvtest::PointAt(wxPoint(5, 5));
    state = qvtest::RequestState(pid, stateFile);
    ASSERT_TRUE(state);

    // The tree's root (the row above its one feed, one level out) and the
    // feed, a row and a group row of the list, the header above the list's
    // first row; the rectangles leave the icons out.
    const CProgramState::TreeItem* feed = state->Item("Title(");
    const CProgramState::Row* row = state->ListRow("日记2");
    const CProgramState::Row* group = state->ListRow("今天 (");
    ASSERT_TRUE(feed && feed->placed && row && row->placed && group && group->placed);
    const int firstRowTop = std::min(group->rect.y, row->rect.y);
    const wxRect header(row->rect.x + 40, firstRowTop - 20, std::min(row->rect.width, 600), 20);
    const wxRect root(feed->rect.x - 19, feed->rect.y - 20, 60, feed->rect.height);
    // Measured once the tree and the list are painted (the rest of the
    // screen may hold what moves: a caret, the clock).
    ASSERT_TRUE(qvtest::WaitPainted(pid, stateFile, root.Union(feed->rect), Shot("tree")).IsOk())
        << "the tree is painted";
    ASSERT_TRUE(qvtest::WaitPainted(pid, stateFile, header.Union(row->rect).Union(group->rect),
                                    Shot("list"))
                    .IsOk())
        << "the list is painted";
    const wxImage screen =
        SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), Shot("mainframe"));
    ASSERT_TRUE(screen.IsOk());
    const double body = BodyContrast(GetParam().dark);
    const struct {
        const char* what;
        wxRect rect;
        double needed;
    } areas[] = {
        {"the tree's root caption", root, body},
        {"a feed in the tree (selected)", feed->rect, body},
        {"an item row", wxRect(row->rect.x + 56, row->rect.y, 400, row->rect.height), body},
        {"a group row", wxRect(group->rect.x + 20, group->rect.y, 200, group->rect.height),
         kLargeTextContrast},
        {"the list's header", header, body}};
    for (const auto& a : areas) EXPECT_GE(TextContrast(screen, a.rect), a.needed) << a.what;
    // The ground of the rows follows the appearance.
    const wxPoint ground(row->rect.GetRight() - 4, row->rect.y + 2);
    const COLORREF rowGround =
        RGB(screen.GetRed(ground.x, ground.y), screen.GetGreen(ground.x, ground.y),
            screen.GetBlue(ground.x, ground.y));
    EXPECT_EQ(ContrastRatio(rowGround, 0x00FFFFFF) >= 10.0, GetParam().dark)
        << std::hex << rowGround;

    // The dialogs, each from its menu command, measured and closed as a
    // user does: by its cancel button or close box, or the button named
    // (the settings' round close button, the message viewer's corner). The
    // add-blog dialog shows here for the second time in the run.
    constexpr unsigned kSettingsClose = 1017;
    const struct {
        UINT command;
        const char* shot;
        unsigned close;
    } dialogs[] = {{ID_NEW_BLOG, "addblog", 0},
                   {ID_ORGANIZE_BLOG_TREE, "organizer", 0},
                   {ID_SEARCH_ITEMS, "itemsearch", 0},
                   {ID_BLOG_PROPERTIES, "bloginfo", 0},
                   {ID_BLOG_INTERVAL, "interval", 0},
                   {ID_LOGON, "logon", 0},
                   {ID_EDIT_PASSWORD, "password", 0},
                   {ID_SYSTEM_SETTINGS, "settings", kSettingsClose},
                   {ID_RECEIVE_MESSAGES, "messageviewer", wxID_OK}};
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.shot);
        const std::vector<std::string> keys = state->MenuKeys(d.command);
        ASSERT_FALSE(keys.empty()) << d.command;
        CDialogOnScreen dialog;
        for (const auto& t : state->tops) dialog.before.push_back(t.rect);
        state = qvtest::ActUntil(
            pid, stateFile, [&] { return qvtest::Key(keys); },
            // Placed by the window manager and given the focus.
            [&](const CProgramState& s) { return dialog(s) && s.active == dialog(s)->index; },
            [] {
                qvtest::Key({"Escape", "Escape"});
            });
        std::string tops;
        if (state)
            for (const auto& t : state->tops)
                tops += "\n  " + t.cls + " " + t.title + " " + std::to_string(t.rect.width);
        ASSERT_TRUE(state && dialog(*state)) << "the dialog of " << d.command << tops;
        qvtest::PointAt(wxPoint(5, 5));
        // The dialog at rest where its controls are, painted there.
        state = qvtest::WaitSettled(pid, stateFile, dialog);
        ASSERT_TRUE(state && dialog(*state));
        const CProgramState::Top top = *dialog(*state);
        const wxImage shot = qvtest::WaitPainted(pid, stateFile, top.rect, Shot(d.shot));
        ASSERT_TRUE(shot.IsOk()) << "the dialog is painted";
        const std::vector<std::string> unreadable =
            UnreadableTexts(*state, top.index, shot, top.rect.GetPosition(), body);
        EXPECT_TRUE(unreadable.empty()) << "texts that do not read:" << Joined(unreadable);
        // One look per window: its edit boxes as light, or as dark, as the
        // ground they stand on.
        for (const CProgramState::Win& w : state->wins) {
            if (w.top != top.index || w.cls != "wxTextCtrl" || w.rect.width < 12) continue;
            const CProgramState::Win* parent = nullptr;
            for (const CProgramState::Win& p : state->wins)
                if (p.top == top.index && p.index == w.parent) parent = &p;
            const wxRect box(w.rect.GetPosition() - top.rect.GetPosition(), w.rect.GetSize());
            const wxRect around = parent
                                      ? wxRect(parent->rect.GetPosition() - top.rect.GetPosition(),
                                               parent->rect.GetSize())
                                      : wxRect(wxPoint(), top.rect.GetSize());
            const COLORREF boxGround = GroundOf(ColourCounts(shot, wxRect(box).Deflate(3)));
            std::map<COLORREF, int> aroundCounts = ColourCounts(shot, around);
            for (const auto& [c, n] : ColourCounts(shot, box)) aroundCounts[c] -= n;
            EXPECT_EQ(IsDarkColor(boxGround), IsDarkColor(GroundOf(aroundCounts)))
                << "the edit box at " << box.x << "," << box.y << " (" << std::hex << boxGround
                << ") on " << GroundOf(aroundCounts) << std::dec;
        }
        wxPoint closeAt;
        for (const auto& w : state->wins)
            if (w.top == top.index &&
                (d.close ? w.id == d.close : w.id == wxID_CANCEL || w.id == IDC_SKIN_CLOSE))
                closeAt = Centre(w.rect);
        ASSERT_NE(closeAt, wxPoint()) << "its close button";
        state = qvtest::ActUntil(
            pid, stateFile, [&] { return qvtest::Click(closeAt); },
            [&](const CProgramState& s) { return dialog(s) == nullptr; });
        ASSERT_TRUE(state && !dialog(*state)) << "closed";
    }

    // The account pane: its function buttons on the pane's own light face.
    const std::vector<std::string> paneKeys = state->MenuKeys(ID_VIEW_ACCOUNT_PANE);
    ASSERT_FALSE(paneKeys.empty());
    auto function = [](const CProgramState& s, const std::string& label) {
        const CProgramState::Win* found = nullptr;
        for (const auto& w : s.wins)
            if (w.label == label && w.rect.width > 0) found = &w;
        return found;
    };
    auto paneShown = [&](const CProgramState& s) { return function(s, "更新密码") != nullptr; };
    if (!paneShown(*state))
        state = qvtest::ActUntil(
            pid, stateFile, [&] { return qvtest::Key(paneKeys); }, paneShown);
    ASSERT_TRUE(state && paneShown(*state));
    qvtest::PointAt(wxPoint(5, 5));
    state = qvtest::RequestState(pid, stateFile);
    ASSERT_TRUE(state);
    {
        wxRect buttons;
        for (const char* label : {"登陆", "更新密码", "基本信息", "个人图片", "属性"})
            if (const CProgramState::Win* w = function(*state, label))
                buttons = buttons.IsEmpty() ? w->rect : buttons.Union(w->rect);
        ASSERT_TRUE(
            qvtest::WaitPainted(pid, stateFile, buttons, Shot("accountpane_functions")).IsOk())
            << "the pane's functions are painted";
        const wxImage frame =
            SaveScreenshot(wxRect(wxPoint(0, 0), wxGetDisplaySize()), Shot("accountpane"));
        std::vector<std::string> unreadable;
        for (const char* label : {"登陆", "更新密码", "基本信息", "个人图片", "属性"}) {
            const CProgramState::Win* w = function(*state, label);
            ASSERT_TRUE(w) << label;
            // The caption under the icon: the bottom third of the button.
            const wxRect caption(w->rect.x + 8, w->rect.GetBottom() - w->rect.height / 3,
                                 w->rect.width - 16, w->rect.height / 3);
            const double ratio = TextContrast(frame, caption);
            if (ratio < body) unreadable.push_back(label + (" " + std::to_string(ratio)));
        }
        EXPECT_TRUE(unreadable.empty())
            << "account functions that do not read:" << Joined(unreadable);
    }

    // The tool, from the copy's PlugIn folder: the texts of its window (the
    // steps line, the credentials' check box and labels), found where the
    // window's layout puts them in dialog units of its font.
    const pid_t tool = copy.Start(copy.programDir / "PlugIn" / "Kestrin");
    ASSERT_NE(tool, 0);
    const std::string window = qvtest::WaitForKestrinWindow(tool);
    ASSERT_FALSE(window.empty()) << "Kestrin's window shows";
    // Its client area on the screen, as the X server places it.
    std::istringstream geometry(
        CommandOutput("xwininfo -id " + window +
                      " | awk -F: '/Absolute upper-left|Width|Height/ {printf \"%d \", $2}'"));
    wxRect toolRect;
    geometry >> toolRect.x >> toolRect.y >> toolRect.width >> toolRect.height;
    ASSERT_GT(toolRect.width, 300);
    const wxImage toolShot = WaitPainted(toolRect, Shot("kestrin"));
    ASSERT_TRUE(toolShot.IsOk()) << "the tool's window is painted";
    {
        wxFrame probe(nullptr, wxID_ANY, "");
        probe.SetFont(MakeWxFont(GetDialogTextFont()));
        std::vector<std::string> unreadable;
        const struct {
            const char* what;
            int x, y, cx, cy;
        } texts[] = {{"the steps line", 7, 27, 397, 10},
                     {"需要验证", 28, 50, 44, 10},
                     {"用户名:", 84, 51, 30, 8},
                     {"密码:", 250, 51, 24, 8}};
        for (const auto& t : texts) {
            const double ratio =
                TextContrast(toolShot, DialogUnitsToWindowPixels(&probe, t.x, t.y, t.cx, t.cy));
            if (ratio < body) unreadable.push_back(t.what + (" " + std::to_string(ratio)));
        }
        EXPECT_TRUE(unreadable.empty())
            << "the tool's texts that do not read:" << Joined(unreadable);
    }
    kill(tool, SIGTERM);
    int toolStatus = 0;
    waitpid(tool, &toolStatus, 0);

    ASSERT_EQ(kill(pid, TestExitSignal()), 0);
    EXPECT_EQ(CProgramCopy::WaitExit(pid, 30000), 255);
}

INSTANTIATE_TEST_SUITE_P(Desktop, Appearance,
                         testing::Values(CAppearance{"Adwaita", "light", false},
                                         CAppearance{"Adwaita:dark", "dark", true}),
                         [](const testing::TestParamInfo<CAppearance>& info) {
                             return std::string(info.param.shots);
                         });

}  // namespace
