// The lists of the account server as the real program shows them, against
// the double seeded as the standalone server seeds it for a manual run: the
// account pane's link tabs with their downloaded icons, the multimedia
// dialog's list of media types, and, after the settings window synchronised
// the display styles, the style menu of the browse menu. Screenshots of the
// three are kept.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accountserver.h"
#include "controls/skin/skindialog.h"
#include "core/app/commands.h"
#include "desktopprogram.h"
#include "desktoptestutil.h"
#include "mainwnd/app/teststate.h"
#include "programcopy.h"
#include "readerrun.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CProgramCopy;
using qvtest::CProgramState;
using State = std::optional<CProgramState>;

using qvtest::Centre;

// Pixels of a screenshot within a few steps of the colour.
int PixelsNear(const wxImage& shot, unsigned rgb) {
    int n = 0;
    const unsigned char* p = shot.GetData();
    for (int i = 0; p && i < shot.GetWidth() * shot.GetHeight(); ++i, p += 3)
        if (std::abs(p[0] - int(rgb >> 16 & 0xFF)) < 12 &&
            std::abs(p[1] - int(rgb >> 8 & 0xFF)) < 12 && std::abs(p[2] - int(rgb & 0xFF)) < 12)
            ++n;
    return n;
}

// The smallest rectangle holding every open menu.
wxRect PopupsRect(const CProgramState& s) {
    wxRect all;
    for (const auto& p : s.popups) all = all.IsEmpty() ? p.rect : all.Union(p.rect);
    return all;
}

// The keys from a closed menu bar into the submenu with the label: Alt and
// the top menu's mnemonic, Home, Down to it, Right.
std::vector<std::string> SubmenuKeys(const CProgramState& s, const std::string& label) {
    const CProgramState::MenuItem* sub = nullptr;
    for (const auto& m : s.menu)
        if (m.kind == "submenu" && m.label == label) sub = &m;
    if (!sub) return {};
    const std::string top = sub->path.substr(0, sub->path.find('.'));
    std::string mnemonic;
    for (const auto& m : s.menu)
        if (m.path == top && m.label.find('&') != std::string::npos)
            mnemonic = m.label.substr(m.label.find('&') + 1, 1);
    if (mnemonic.empty()) return {};
    std::vector<std::string> keys = {
        "alt+" +
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(mnemonic[0]))))};
    keys.push_back("Home");
    for (const auto& m : s.menu) {
        const bool sibling = m.path.rfind(top + ".", 0) == 0 &&
                             m.path.find('.', top.size() + 1) == std::string::npos;
        if (!sibling) continue;
        if (m.path == sub->path) break;
        if (m.kind != "separator" && m.enabled) keys.push_back("Down");
    }
    keys.push_back("Right");
    return keys;
}

std::string Heard(const qvtest::CAccountServer& server) {
    std::string text;
    for (const auto& r : server.Requests()) text += r.method + " " + r.target + "\n";
    return text;
}

}  // namespace

TEST(AccountServerLists, TheAccountPaneTheMultimediaTypesAndTheStyleMenuShowTheServersContent) {
    qvtest::ReleaseTheScreen();
    qvtest::CPointerBack pointerBack;
    qvtest::CDesktopProgram wm({"openbox", "--sm-disable"});
    qvtest::WaitUntil([] { return qvtest::HasWindowManager(); }, 10000);
    qvtest::CAccountServer server;
    const char* tests = std::getenv("QV_TEST_DATA");
    ASSERT_TRUE(server.SeedServerContent(std::string(tests ? tests : "tests") + "/../res/html/"));
    ASSERT_TRUE(server.ApplyOption("--account", "alice:爱丽丝:5"));
    server.AddSession("GUID-lists", "alice");

    CProgramCopy copy;
    const fs::path stateFile = copy.root / "state.txt";
    ASSERT_TRUE(copy.EditDatabase([&] {
        return CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", server.BaseUrl()) &&
                       CProgramCopy::SetSetting("_KX_LOGONSET", "USERGUID", "GUID-lists") &&
                       CProgramCopy::SetSetting("_KX_LOGONSET", "USERID", "alice") &&
                       CProgramCopy::SetSetting("_KX_LOGONSET", "ISSAVEPWD", "1")
                   ? TRUE
                   : FALSE;
    }));
    copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()},
                     {"QV_TEST_JOB_TIMES", "600000/600000,600000/600000"}};
    const pid_t pid = copy.Start();
    ASSERT_GT(pid, 0) << copy.Errors();
    struct CExit {
        pid_t pid;
        ~CExit() {
            if (kill(pid, TestExitSignal()) == 0) CProgramCopy::WaitExit(pid, 30000);
        }
    } exitAtEnd{pid};
    State state = qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
    ASSERT_TRUE(state && qvtest::FrameStarted(*state)) << copy.Errors();
    auto act = [&](const std::function<bool()>& what,
                   const std::function<bool(const CProgramState&)>& done) {
        State s = qvtest::ActUntil(pid, stateFile, what, done);
        if (s) state = s;
        return s && done(*s);
    };
    auto focusFrame = [&] {
        return act(
            [] {
                return qvtest::Xdotool(
                    "search --onlyvisible --name '^Varnelle$' windowactivate --sync");
            },
            [](const CProgramState& s) { return s.ActiveClass() == "wxFrame"; });
    };

    // The account pane, opened from the view menu: it asks for the link
    // list, and its link tabs' icons are downloaded one after the other and
    // drawn in the tab row.
    ASSERT_TRUE(focusFrame());
    const std::vector<std::string> paneKeys = state->MenuKeys(ID_VIEW_ACCOUNT_PANE);
    ASSERT_FALSE(paneKeys.empty());
    auto paneShown = [](const CProgramState& s) {
        for (const auto& w : s.wins)
            if (w.label == "更新密码" && w.rect.width > 0) return true;
        return false;
    };
    if (!paneShown(*state)) {
        ASSERT_TRUE(act([&] { return qvtest::Key(paneKeys); }, paneShown));
    }
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            return server.RequestCount("/Icon/hot.bmp") && server.RequestCount("/Icon/news.bmp") &&
                   server.RequestCount("/Icon/help.bmp");
        },
        20000))
        << "the pane fetched the icons of the three link tabs; the server heard:\n"
        << Heard(server);
    EXPECT_EQ(server.RequestCount("/Server.aspx"), 1u);
    // The pane: the widest window around its functions that is still a
    // side pane (narrower than half the frame).
    wxRect paneRect;
    auto findPane = [&](const CProgramState& s) {
        paneRect = wxRect();
        const CProgramState::Win* at = nullptr;
        for (const auto& w : s.wins)
            if (w.top == 0 && w.label == "更新密码" && w.rect.width > 0) at = &w;
        while (at && at->rect.width < s.frame.width / 2) {
            paneRect = at->rect;
            const CProgramState::Win* parent = nullptr;
            for (const auto& w : s.wins)
                if (w.top == 0 && w.index == at->parent) parent = &w;
            at = parent;
        }
        return paneRect.width > 100 && paneRect.height > 200;
    };
    state = qvtest::WaitForState(pid, stateFile, findPane, 10000);
    ASSERT_TRUE(state && findPane(*state)) << "the account pane is on the screen";
    // The three icons' grounds (see the double's link pages), once the tab
    // row has drawn what it downloaded.
    const unsigned grounds[] = {0xD84315u, 0x1565C0u, 0x2E7D32u};
    wxImage paneShot;
    auto iconsDrawn = [&] {
        for (unsigned colour : grounds)
            if (PixelsNear(paneShot, colour) <= 150) return false;
        return true;
    };
    qvtest::WaitUntil(
        [&] {
            qvtest::RequestState(pid, stateFile, 2000);
            paneShot = SaveScreenshot(paneRect, "double_account_pane");
            return paneShot.IsOk() && iconsDrawn();
        },
        20000);
    ASSERT_TRUE(paneShot.IsOk());
    for (unsigned colour : grounds)
        EXPECT_GT(PixelsNear(paneShot, colour), 150) << std::hex << colour << " in the tab row";

    // The multimedia dialog lists the server's media types.
    ASSERT_TRUE(focusFrame());
    std::vector<std::string> keys = state->MenuKeys(ID_EDIT_MEDIA);
    ASSERT_FALSE(keys.empty()) << "多媒体 is in reach";
    auto choice = [](const CProgramState& s) -> const CProgramState::Win* {
        for (const auto& w : s.wins)
            if (w.top > 0 && w.cls == "wxChoice") return &w;
        return nullptr;
    };
    ASSERT_TRUE(act([&] { return qvtest::Key(keys); },
                    [&](const CProgramState& s) { return choice(s) != nullptr; }))
        << "the multimedia dialog opened";
    EXPECT_EQ(server.RequestCount("/Server.aspx"), 2u) << Heard(server);
    EXPECT_EQ(choice(*state)->label, "音乐") << "the first type is chosen";
    // The dialog at rest and painted.
    const int dialogTop = choice(*state)->top;
    auto dialogOf = [&](const CProgramState& s) -> const CProgramState::Top* {
        for (const auto& t : s.tops)
            if (t.index == dialogTop) return &t;
        return nullptr;
    };
    state = qvtest::WaitSettled(pid, stateFile, dialogOf);
    ASSERT_TRUE(state && dialogOf(*state) && choice(*state)) << "the dialog comes to rest";
    const wxRect dialogRect = dialogOf(*state)->rect;
    EXPECT_TRUE(qvtest::WaitPainted(pid, stateFile, dialogRect, "double_multimedia").IsOk());
    const wxPoint at = Centre(choice(*state)->rect);
    // The click opens the list (given again only when no list came: a
    // second click on an open list would close it). The list has a row for
    // each type, whose texts it draws itself, and the keys walk it to the
    // last one.
    auto listOpen = [](const CProgramState& s) { return s.popups.size() == 1; };
    ASSERT_TRUE(act([&] { return qvtest::Click(at); }, listOpen)) << "the type list opens";
    EXPECT_EQ(state->popups[0].items.size(), 4u);
    const wxRect listRect = PopupsRect(*state);
    const wxImage types = qvtest::WaitPainted(pid, stateFile, listRect, "double_multimedia_types");
    ASSERT_TRUE(types.IsOk()) << "the list is painted";
    // Each row shows its text: more than a few pixels of it stand out from
    // the row's ground (its colour at the row's right end).
    for (const auto& item : state->popups[0].items) {
        const wxRect row = item.rect.Intersect(listRect);
        ASSERT_FALSE(row.IsEmpty());
        const int gx = row.GetRight() - listRect.x - 2, gy = row.y - listRect.y + row.height / 2;
        const unsigned ground =
            (types.GetRed(gx, gy) << 16) | (types.GetGreen(gx, gy) << 8) | types.GetBlue(gx, gy);
        int ink = 0;
        for (int y = row.y; y < row.GetBottom(); ++y)
            for (int x = row.x; x < row.x + row.width * 2 / 3; ++x) {
                const int ix = x - listRect.x, iy = y - listRect.y;
                const unsigned rgb = (types.GetRed(ix, iy) << 16) | (types.GetGreen(ix, iy) << 8) |
                                     types.GetBlue(ix, iy);
                const int diff = std::abs(int(rgb >> 16) - int(ground >> 16)) +
                                 std::abs(int(rgb >> 8 & 0xFF) - int(ground >> 8 & 0xFF)) +
                                 std::abs(int(rgb & 0xFF) - int(ground & 0xFF));
                if (diff > 150) ++ink;
            }
        EXPECT_GT(ink, 20) << "the row at " << row.y << " shows no text";
    }
    ASSERT_TRUE(act(
        [] {
            return qvtest::Key({"Down", "Down", "Down", "Return"});
        },
        [](const CProgramState& s) { return s.popups.empty(); }));
    ASSERT_NE(choice(*state), nullptr);
    EXPECT_EQ(choice(*state)->label, "Flash动画");
    const CProgramState::Win* close = nullptr;
    for (const auto& w : state->wins)
        if (w.top == dialogTop && w.id == wxID_CANCEL) close = &w;
    ASSERT_NE(close, nullptr);
    const wxPoint closeAt = Centre(close->rect);
    ASSERT_TRUE(act([&] { return qvtest::Click(closeAt); },
                    [](const CProgramState& s) { return s.ActiveClass() == "wxFrame"; }));

    // The settings window synchronises the styles; the style menu lists them.
    keys = state->MenuKeys(ID_SYSTEM_SETTINGS);
    ASSERT_FALSE(keys.empty());
    auto control = [](const CProgramState& s, unsigned id) -> const CProgramState::Win* {
        for (const auto& w : s.wins)
            if (w.top > 0 && w.id == id && !w.rect.IsEmpty()) return &w;
        return nullptr;
    };
    ASSERT_TRUE(act([&] { return qvtest::Key(keys); },
                    [&](const CProgramState& s) { return control(s, 1014) != nullptr; }))
        << "the settings window opened";
    const wxPoint otherAt = Centre(control(*state, 1014)->rect);
    ASSERT_TRUE(act([&] { return qvtest::Click(otherAt); },
                    [&](const CProgramState& s) { return control(s, 1140) != nullptr; }))
        << "its page of other settings";
    // The page slides in: its button is clicked where it came to rest (the
    // same place in two reports in a row).
    wxRect syncRect;
    state = qvtest::WaitForState(pid, stateFile, [&](const CProgramState& s) {
        const CProgramState::Win* sync = control(s, 1140);
        const bool still = sync && sync->rect == syncRect;
        syncRect = sync ? sync->rect : wxRect();
        return still;
    });
    ASSERT_TRUE(state && control(*state, 1140) && control(*state, 1140)->rect == syncRect)
        << "the page comes to rest";
    ASSERT_TRUE(act([&] { return qvtest::Click(Centre(syncRect)); },
                    [&](const CProgramState&) {
                        return copy.Messages().find("确信要从KX服务器下载最新的简报样式吗？") !=
                               std::string::npos;
                    }))
        << "the synchronisation asks first:\n"
        << copy.Messages();
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] { return copy.Messages().find("同步成功!") != std::string::npos; }, 20000))
        << copy.Messages();
    for (const char* file : {"/Style/green_blog.xsl", "/Style/green_media.xsl",
                             "/Style/green_list.xsl", "/Style/red_blog.xsl"})
        EXPECT_EQ(server.RequestCount(file), 1u) << file;
    // Each file was taken as a style sheet and kept in the Style folder.
    for (const char* name : {"green_blog.xsl", "green_media.xsl", "green_list.xsl", "red_blog.xsl",
                             "red_media.xsl", "red_list.xsl"})
        EXPECT_TRUE(fs::is_regular_file(copy.userDir / "Style" / name)) << name;
    state = qvtest::RequestState(pid, stateFile);
    ASSERT_TRUE(state);
    const CProgramState::Win* done = control(*state, 1017);
    ASSERT_NE(done, nullptr);
    const wxPoint doneAt = Centre(done->rect);
    ASSERT_TRUE(act([&] { return qvtest::Click(doneAt); },
                    [](const CProgramState& s) { return s.ActiveClass() == "wxFrame"; }));

    keys = SubmenuKeys(*state, "样式");
    ASSERT_FALSE(keys.empty()) << "the style menu is in reach";
    ASSERT_TRUE(act([&] { return qvtest::Key(keys); },
                    [](const CProgramState& s) { return s.PopupEntry("朱砂红") != nullptr; }))
        << "the style menu lists the server's styles";
    EXPECT_NE(state->PopupEntry("青山绿水"), nullptr);
    EXPECT_TRUE(
        qvtest::WaitPainted(pid, stateFile, PopupsRect(*state), "double_style_menu").IsOk());
    qvtest::Key({"Escape", "Escape", "Escape"});
}
