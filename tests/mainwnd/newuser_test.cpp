// The real reader as a new user meets it: a fresh program folder, the
// environment `make run` gives it, openbox on the test display (and trayer
// for the tray), feeds from loopback servers, and every step a key or a
// click sent with xdotool. The program's report of its windows
// (mainwnd/app/teststate.h) and the screen are the evidence; screenshots of
// every step are test artifacts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "desktopprogram.h"
#include "mainwnd/app/teststate.h"
#include "platform/registry.h"
#include "programcopy.h"
#include "readerrun.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using qvtest::Centre;
using qvtest::Click;
using qvtest::CProgramState;
using qvtest::CReaderRun;
using qvtest::FrameActive;
using qvtest::PointAt;
using State = std::optional<CProgramState>;

// The top-level window with the title, else null.
const CProgramState::Top* TopTitled(const CProgramState& s, const std::string& title) {
    return s.Titled(title);
}

// The collection box: the small top-level window at the top right.
const CProgramState::Top* CollectionBox(const CProgramState& s) {
    for (const auto& t : s.tops)
        if (t.rect != s.frame && t.rect.width < 120 && t.rect.height < 100 &&
            t.rect.x > s.display.x / 2)
            return &t;
    return nullptr;
}

// The tray host's panel, where the program's icon sits.
std::optional<wxRect> TrayPanel() {
    const std::string text = qvtest::CommandOutput("xwininfo -root -tree 2>/dev/null");
    // A line: 0x... "panel": ("panel" "trayer")  26x24+0+0  +1254+1000
    const size_t at = text.find("(\"panel\" \"trayer\")");
    if (at == std::string::npos) return std::nullopt;
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    int w = 0, h = 0, rx = 0, ry = 0, ax = 0, ay = 0;
    const size_t geometry = line.find(')') + 1;
    if (std::sscanf(line.c_str() + geometry, " %dx%d%d%d %d%d", &w, &h, &rx, &ry, &ax, &ay) != 6)
        return std::nullopt;
    return wxRect(ax, ay, w, h);
}

bool AboutShown(const CProgramState& s) {
    return TopTitled(s, "关于 Quorvel") != nullptr;
}

// Ctrl+G, and the item search dialog it opens: its 查询 button, or null.
const CProgramState::Win* SearchButton(const CProgramState& st) {
    for (const auto& w : st.wins)
        if (w.label == "查询" && w.top > 0) return &w;
    return nullptr;
}
// Ctrl+G, and the item search it opens, at rest and painted.
State OpenItemSearch(CReaderRun& run) {
    State s = run.Act([] { return qvtest::Key({"ctrl+g"}); },
                      [](const CProgramState& st) { return SearchButton(st) != nullptr; });
    if (!s || !SearchButton(*s)) return std::nullopt;
    return run.Settled([](const CProgramState& st) {
        const CProgramState::Win* button = SearchButton(st);
        return button ? st.TopAt(button->top) : nullptr;
    });
}

// Ctrl+N, and the add-blog dialog it opens when the frame has the keys.
State PressCtrlN(CReaderRun& run) {
    return run.Once([] { return qvtest::Key({"ctrl+n"}); },
                    [](const CProgramState& st) {
                        for (const auto& w : st.wins)
                            if (w.label == "添加" && w.top > 0) return true;
                        return false;
                    });
}

}  // namespace

// The About box from F1, the tool bar's "?", the tray menu and the collection
// box's menu; the focus back on the frame after it; and the tray menu's
// "显示浏览器主界面" after a minimise, at the first try.
TEST(NewUser, TheAboutBoxOpensFromEveryPlaceThatOffersIt) {
    CReaderRun run(true);
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();

    // F1.
    s = run.Act([] { return qvtest::Key({"F1"}); }, AboutShown);
    ASSERT_TRUE(s && AboutShown(*s)) << "F1 opens the About box";
    run.Shot("newuser_about_f1");
    auto closed = [](const CProgramState& st) { return !AboutShown(st) && FrameActive(st); };
    s = run.Act([] { return qvtest::Key({"Escape"}); }, closed);
    ASSERT_TRUE(s && closed(*s)) << "closed, and the focus is the frame's again";

    // The tool bar's button.
    const CProgramState::Tool* help = s->ToolOf(ID_APP_ABOUT);
    ASSERT_NE(help, nullptr);
    const wxRect helpRect = help->rect;
    s = run.Act([&] { return Click(helpRect); }, AboutShown);
    ASSERT_TRUE(s && AboutShown(*s)) << "the tool bar's ? opens it";
    s = run.Act([] { return qvtest::Key({"Escape"}); }, closed);
    ASSERT_TRUE(s && closed(*s));

    // The tray menu: its entries, the prompt of the one pointed at, About.
    std::optional<wxRect> tray;
    ASSERT_TRUE(qvtest::WaitUntil([&] { return (tray = TrayPanel()).has_value(); }, 10000))
        << "trayer holds the tray";
    auto trayMenu = [](const CProgramState& st) { return st.PopupEntry("显示浏览器主界面"); };
    s = run.Act([&] { return Click(*tray, 3); },
                [&](const CProgramState& st) { return trayMenu(st) != nullptr; });
    ASSERT_TRUE(s && trayMenu(*s)) << "the tray icon's right button opens its menu";
    EXPECT_EQ(s->PopupLabels(),
              (std::vector<std::string>{"显示浏览器主界面", "收集框显示", "刷新全部博客", "-",
                                        "关于 Quorvel(_A)...", "-", "退出Varnelle"}));
    const CProgramState::PopupItem* about = s->PopupEntry("关于 Quorvel(A)...");
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->enabled);
    const wxRect aboutRect = about->rect;
    const wxRect refreshRect = s->PopupEntry("刷新全部博客")->rect;
    s = run.Once([&] { return PointAt(refreshRect); },
                 [](const CProgramState& st) { return st.StatusText(0) == "刷新全部博客"; });
    EXPECT_TRUE(s && s->StatusText(0) == "刷新全部博客") << "the prompt of the entry pointed at";
    run.Shot("newuser_tray_menu");
    s = run.Once([&] { return Click(aboutRect); }, AboutShown);
    ASSERT_TRUE(s && AboutShown(*s)) << "the tray menu's entry opens it";
    run.Shot("newuser_about_tray");
    s = run.Act([] { return qvtest::Key({"Escape"}); }, closed);
    ASSERT_TRUE(s && closed(*s));

    // The collection box's menu, from a right click on its clock.
    const CProgramState::Top* box = CollectionBox(*s);
    ASSERT_NE(box, nullptr);
    const wxRect boxRect = box->rect;
    auto boxMenu = [](const CProgramState& st) { return st.PopupEntry("关于 Quorvel(A)..."); };
    s = run.Act([&] { return Click(wxRect(boxRect.x + 12, boxRect.y + 7, 36, 36), 3); },
                [&](const CProgramState& st) { return boxMenu(st) != nullptr; },
                [] { qvtest::Key({"Escape"}); });
    ASSERT_TRUE(s && boxMenu(*s)) << "a right click on the box's clock opens its menu";
    run.Shot("newuser_box_menu");
    const wxRect boxAbout = boxMenu(*s)->rect;
    s = run.Once([&] { return Click(boxAbout); }, AboutShown);
    ASSERT_TRUE(s && AboutShown(*s)) << "the box menu's entry opens it";
    run.Shot("newuser_about_box");
    s = run.Act([] { return qvtest::Key({"Escape"}); }, closed);
    ASSERT_TRUE(s && closed(*s)) << "the focus goes back to the frame, not to the box";
    // The frame's keys work at once: Ctrl+N opens the add-blog dialog.
    s = PressCtrlN(run);
    ASSERT_TRUE(s) << "Ctrl+N reached the frame";
    const CProgramState::Win* close = nullptr;
    for (const auto& w : s->wins)
        if (w.label == "关闭") close = &w;
    ASSERT_NE(close, nullptr);
    const wxRect closeRect = close->rect;
    s = run.Act([&] { return Click(closeRect); }, FrameActive);
    ASSERT_TRUE(s && FrameActive(*s));

    // Minimised, then back from the tray menu at the first try.
    s = run.Once([] { return qvtest::Xdotool("getactivewindow windowminimize"); },
                 [](const CProgramState& st) { return st.TopWindow("wxFrame") == nullptr; });
    ASSERT_TRUE(s && !s->TopWindow("wxFrame")) << "minimised to the tray";
    s = run.Act([&] { return Click(*tray, 3); },
                [&](const CProgramState& st) { return trayMenu(st) != nullptr; });
    ASSERT_TRUE(s && trayMenu(*s));
    const wxRect show = trayMenu(*s)->rect;
    s = run.Once([&] { return Click(show); },
                 [](const CProgramState& st) {
                     return st.TopWindow("wxFrame") && !st.iconized && st.maximized;
                 });
    ASSERT_TRUE(s && s->TopWindow("wxFrame") && !s->iconized)
        << "\"显示浏览器主界面\" brings the window back at the first try";
    run.Shot("newuser_restored_from_tray");
}

// A message box stands over the dialog that asked for it, with the whole
// caption and Chinese buttons; the focus goes back to the dialog, then to the
// frame, whose keys work at once.
TEST(NewUser, AMessageBoxStandsOverTheDialogThatAskedForIt) {
    CReaderRun run;
    // The boxes themselves, not their log.
    run.copy.childEnv.push_back({"QV_MESSAGEBOX_LOG", ""});
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    s = OpenItemSearch(run);
    ASSERT_TRUE(s && SearchButton(*s)) << "Ctrl+G opens the item search";
    const int dialogTop = SearchButton(*s)->top;
    wxRect dialog;
    for (const auto& t : s->tops)
        if (t.index == dialogTop) dialog = t.rect;
    const wxRect searchButton = SearchButton(*s)->rect;
    // The box, once the window manager has given it the focus (the click
    // given again only when no box came).
    s = run.Act([&] { return Click(searchButton); },
                [&](const CProgramState& st) {
                    for (const auto& t : st.tops)
                        if (t.title == "Varnelle" && t.cls != "wxFrame" && st.active == t.index)
                            return true;
                    return false;
                });
    ASSERT_TRUE(s) << "the search without a condition answers with a box";
    const CProgramState::Top* shown = nullptr;
    for (const auto& t : s->tops)
        if (t.title == "Varnelle" && t.cls != "wxFrame") shown = &t;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(s->active, shown->index) << "the box has the focus, over its dialog";
    EXPECT_TRUE(dialog.Contains(Centre(shown->rect))) << "centred on the dialog that asked";
    EXPECT_NE(s->Labeled(shown->index, "请选择查询条件!"), nullptr);
    EXPECT_NE(s->Labeled(shown->index, "确定"), nullptr) << "the button says 确定";
    for (const auto& w : s->wins) {
        if (w.top != shown->index) continue;
        for (const char* english : {"OK", "Cancel", "Yes", "No"}) EXPECT_NE(w.label, english);
    }
    // Wide enough for its caption: nothing of it is cut.
    EXPECT_GE(shown->rect.width, 200);
    run.Shot("newuser_messagebox_over_dialog");

    s = run.Act(
        [] { return qvtest::Key({"Return"}); },
        [&](const CProgramState& st) { return st.active == dialogTop && st.tops.size() == 3; });
    ASSERT_TRUE(s && s->active == dialogTop) << "Enter closes the box; its dialog has the focus";
    const CProgramState::Win* close = s->Labeled(dialogTop, "关闭");
    ASSERT_NE(close, nullptr);
    const wxRect closeRect = close->rect;
    s = run.Act([&] { return Click(closeRect); }, FrameActive);
    ASSERT_TRUE(s && FrameActive(*s)) << "the dialog closed, the frame has the focus";
    s = PressCtrlN(run);
    ASSERT_TRUE(s) << "Ctrl+N reaches the frame at once";
}

namespace {

// A feed of n dated items; a server answers it only to requests that name
// their agent, as many real servers do.
std::string FeedText(const std::string& title, const std::string& link, int n) {
    std::string items;
    for (int i = 1; i <= n; ++i)
        items += "<item><title>" + title + " 日记" + std::to_string(i) + "</title><link>" + link +
                 "/" + std::to_string(i) + "</link><pubDate>Tue, 1" + std::to_string(i) +
                 " Dec 2026 08:00:00 +0800</pubDate><description>第" + std::to_string(i) +
                 "篇</description></item>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel><title>" +
           title + "</title><link>" + link + "</link>" + items + "</channel></rss>";
}

void ServeToAgentsOnly(qvtest::CTestHttpServer& server, const std::string& path,
                       const std::string& text) {
    server.SetHandler(path,
                      [text](const qvtest::CRecordedRequest& req, qvtest::CTestResponse& res) {
                          if (req.Header("user-agent").rfind("Quorvel/", 0) != 0) {
                              res.status = 403;
                              res.Set("<html><body>Forbidden: no agent</body></html>", "text/html");
                              return;
                          }
                          res.Set(text, "application/rss+xml");
                      });
}

// An ALSA configuration whose default device writes what is played to a
// file: the sound card of this machine.
std::string SoundCardConfig(const fs::path& dir) {
    const fs::path conf = dir / "alsa.conf";
    std::ofstream(conf) << "pcm.null { type null }\npcm.!default {\n  type file\n"
                           "  slave.pcm \"null\"\n  file \""
                        << (dir / "played.raw").string() << "\"\n  format \"raw\"\n}\n";
    return conf.string();
}

std::string DataChunk(const fs::path& wave) {
    const std::string bytes = testfiles::ReadAll(wave);
    const size_t data = bytes.find("data");
    return data == std::string::npos ? std::string() : bytes.substr(data + 8);
}

}  // namespace

// A fresh profile without a server address, two feeds (one inside a group
// that is never opened) on a server that wants an agent: the timed refresh
// stores both, the group's count is right, the popup sounds, no account
// warning shows; the item list's context menu and the prompts of its entries
// and of the tool bar's buttons.
TEST(NewUser, FeedsRefreshIntoTheTreeAndTheItemListOffersItsCommands) {
    CReaderRun run;
    qvtest::CTestHttpServer feeds;
    ServeToAgentsOnly(feeds, "/a.xml", FeedText("组内博客", "http://127.0.0.1:9/a", 2));
    ServeToAgentsOnly(feeds, "/b.xml", FeedText("外面博客", "http://127.0.0.1:9/b", 3));
    ASSERT_TRUE(run.copy.EditDatabase([&] {
        CBlogNode group;
        group.isfolder = 1;
        group.title = "技术";
        if (!TestStore().InsertBlog(&group)) return FALSE;
        CBlogNode a, b;
        a.title = "组内博客";
        a.parent_id = group.id;
        a.xml_url = feeds.Url("/a.xml");
        b.title = "外面博客";
        b.xml_url = feeds.Url("/b.xml");
        return TestStore().InsertBlog(&a) && TestStore().InsertBlog(&b) ? TRUE : FALSE;
    }));
    // The refresh tick every second (the feeds are due at once), the message
    // poll at once: with no server set neither may ask one.
    run.copy.childEnv.push_back({"QV_TEST_JOB_TIMES", "300/60000,1000/1000"});
    run.copy.childEnv.push_back({"ALSA_CONFIG_PATH", SoundCardConfig(run.copy.root)});
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();

    auto refreshed = [](const CProgramState& st) {
        return st.Item("技术(2)") && st.Item("外面博客(3/3)");
    };
    bool warned = false;
    s = run.Wait(
        [&](const CProgramState& st) {
            warned = warned || st.StatusText(0).find("KX服务器") != std::string::npos;
            return refreshed(st);
        },
        60000);
    ASSERT_TRUE(s && refreshed(*s)) << "both feeds stored; the closed group counts its feed's 2";
    EXPECT_TRUE(s->Item("技术(2)")->bold);
    EXPECT_EQ(s->Item("组内博客"), nullptr) << "the group was never opened";
    run.Shot("newuser_refreshed");
    // Three more refresh ticks, as the program reports them: still no word
    // about the account server.
    const unsigned ticks = s->refreshTicks;
    s = run.Wait(
        [&](const CProgramState& st) {
            warned = warned || st.StatusText(0).find("KX服务器") != std::string::npos;
            return st.refreshTicks >= ticks + 3;
        },
        60000);
    ASSERT_TRUE(s && s->refreshTicks >= ticks + 3) << "the refresh tick goes on";
    EXPECT_FALSE(warned) << "no server is set: no account-server warning";
    for (const auto& r : feeds.Requests()) {
        EXPECT_EQ(r.Header("user-agent"), "Quorvel/8.0") << r.path;
        EXPECT_TRUE(r.path == "/a.xml" || r.path == "/b.xml") << r.path;
    }
    // The new-items popup sounded: its chime went to the sound card.
    const std::string chime = DataChunk(run.copy.programDir / "Data" / "online.wav");
    ASSERT_FALSE(chime.empty());
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] {
            const std::string played = testfiles::ReadAll(run.copy.root / "played.raw");
            return played.size() >= chime.size() && played.compare(0, chime.size(), chime) == 0;
        },
        10000))
        << "online.wav was played";

    // The feed's items, and the list's context menu.
    const wxRect feed = s->Item("外面博客(3/3)")->rect;
    auto listed = [](const CProgramState& st) {
        for (const auto& r : st.rows)
            if (!r.header && r.placed) return true;
        return false;
    };
    s = run.Act([&] { return Click(feed); }, listed);
    ASSERT_TRUE(s && listed(*s)) << "a click on the feed lists its items";
    wxRect row;
    for (const auto& r : s->rows)
        if (!r.header && r.placed && row.IsEmpty()) row = r.rect;
    auto itemMenu = [](const CProgramState& st) { return st.PopupEntry("标记为重要"); };
    s = run.Act([&] { return Click(wxRect(row.x + 200, row.y, 20, row.height), 3); },
                [&](const CProgramState& st) { return itemMenu(st) != nullptr; },
                [] { qvtest::Key({"Escape"}); });
    ASSERT_TRUE(s && itemMenu(*s)) << "a right click on an item opens the item menu; "
                                   << (s ? s->popups.size() : 0) << " menus open";
    EXPECT_EQ(s->PopupLabels(),
              (std::vector<std::string>{"标记为未读", "标记为已读", "标记为重要", "标记为非重要",
                                        "-", "展开当前节点", "折叠当前节点", "-", "删除日记",
                                        "删除日记组", "删除日记列表", "-", "日记收藏", "日记保存",
                                        "-", "复制网址到剪贴板", "定位日记到博客"}));
    // Shown, the item is read: the entries follow the commands' rules.
    std::map<std::string, bool> enabled;
    for (const auto& item : s->popups[0].items) enabled[item.label] = item.enabled;
    EXPECT_TRUE(enabled["标记为未读"]);
    EXPECT_FALSE(enabled["标记为已读"]);
    EXPECT_TRUE(enabled["标记为重要"]);
    EXPECT_FALSE(enabled["标记为非重要"]);
    EXPECT_FALSE(enabled["展开当前节点"]);
    EXPECT_TRUE(enabled["折叠当前节点"]);
    EXPECT_FALSE(enabled["删除日记组"]);
    EXPECT_TRUE(enabled["删除日记"]);
    EXPECT_TRUE(enabled["定位日记到博客"]);
    const wxRect important = itemMenu(*s)->rect;
    s = run.Once(
        [&] { return PointAt(important); },
        [](const CProgramState& st) { return st.StatusText(0) == "将当前日记标记为重要"; });
    EXPECT_TRUE(s && s->StatusText(0) == "将当前日记标记为重要") << (s ? s->StatusText(0) : "");
    run.Shot("newuser_item_menu");
    s = run.Act([] { return qvtest::Key({"Escape"}); },
                [](const CProgramState& st) { return st.popups.empty(); });
    ASSERT_TRUE(s && s->popups.empty());

    // The prompt of a tool bar button under the pointer.
    const CProgramState::Tool* unread = s->ToolOf(ID_MARK_UNREAD);
    ASSERT_NE(unread, nullptr);
    const wxRect unreadRect = unread->rect;
    s = run.Once(
        [&] { return PointAt(unreadRect); },
        [](const CProgramState& st) { return st.StatusText(0) == "将当前日记标记为未读"; });
    EXPECT_TRUE(s && s->StatusText(0) == "将当前日记标记为未读") << (s ? s->StatusText(0) : "");
    run.Shot("newuser_toolbar_prompt");
}

namespace {

const char* const kStillPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>静止的页面</title></head>"
    "<body style=\"margin:0;background:#ffffff\"><div style=\"height:40px;background:#2f6db5\">"
    "</div><p style=\"font:16px sans-serif;margin:20px\">一页不动的文字。</p>"
    "<div style=\"margin:20px;width:600px;height:400px;background:linear-gradient(90deg,#f9a03f,"
    "#3f9af9)\"></div></body></html>";

const CProgramState::Win* AddressBox(const CProgramState& s) {
    return s.Control(ID_ADDRESS_BOX);
}

std::function<bool(const CProgramState&)> Showing(const std::string& url) {
    return [url](const CProgramState& st) { return st.address == url && !st.loading; };
}

// Types an address into the address box, as a user does: a click into it,
// everything selected, the text; again until the box shows the text (the
// keys of a click that has not given the box its focus yet go elsewhere).
// Then Enter, once. The last report.
State GoTo(CReaderRun& run, const CProgramState&, const std::string& url) {
    auto shown = [](const CProgramState& st) {
        return AddressBox(st) && !AddressBox(st)->rect.IsEmpty();
    };
    const State at = run.Wait(shown, 10000);
    if (!at || !shown(*at)) return at;
    const wxRect box = AddressBox(*at)->rect;
    State typed = run.Act(
        [&run, box, url] {
            if (!Click(box)) return false;
            const State st = run.Wait(
                [](const CProgramState& r) { return r.FocusWithin(ID_ADDRESS_BOX); }, 10000);
            return st && st->FocusWithin(ID_ADDRESS_BOX) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                   qvtest::TypeText(url);
        },
        [url](const CProgramState& st) { return st.BoxText(ID_ADDRESS_BOX) == url; });
    if (!typed || typed->BoxText(ID_ADDRESS_BOX) != url) return typed;
    return run.Once([] { return qvtest::Key({"Return"}); }, Showing(url));
}

}  // namespace

// Enter in the address box goes each time, also once its completion list has
// shown; a feed page's tab icon, when clicked, offers to add the feed.
TEST(NewUser, TheAddressBoxGoesOnEveryEnterAndAFeedTabOffersToSubscribe) {
    CReaderRun run;
    qvtest::CTestHttpServer web;
    web.SetReply("/one.html", 200, "text/html; charset=utf-8", kStillPage);
    web.SetReply("/two.html", 200, "text/html; charset=utf-8", kStillPage);
    web.SetReply("/feed.xml", 200, "application/rss+xml",
                 FeedText("页面上的博客", "http://127.0.0.1:9/p", 1));
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    ASSERT_NE(AddressBox(*s), nullptr);

    for (const char* path : {"/one.html", "/two.html", "/feed.xml"}) {
        // The second and the third address start as the first: the box's
        // completion list shows while they are typed.
        const std::string url = web.Url(path);
        s = GoTo(run, *s, url);
        ASSERT_TRUE(s && s->address == url)
            << "Enter in the address box opens " << url << " at the first try; showing "
            << (s ? s->address : "");
    }
    run.Shot("newuser_address_box");

    // The feed page: its tab's icon moves, and a click on it opens the
    // add-blog dialog with the page's address.
    s = run.Wait([](const CProgramState& st) { return !st.tabs.empty() && st.tabs[0].image >= 0; });
    ASSERT_TRUE(s && s->tabs[0].image >= 0) << "the feed page's tab shows the feed icon";
    EXPECT_EQ(s->tabs[0].caption, web.Url("/feed.xml")) << "a page without a title: its address";
    const wxRect tab = s->tabs[0].rect;
    const std::string feedUrl = web.Url("/feed.xml");
    auto offered = [&](const CProgramState& st) {
        for (const auto& w : st.wins)
            if (w.top > 0 && w.label == feedUrl) return true;
        return false;
    };
    s = run.Once([&] { return Click(wxRect(tab.x + 6, tab.y, 16, tab.height)); }, offered);
    ASSERT_TRUE(s && offered(*s)) << "a click on the tab's icon offers to add the feed";
    run.Shot("newuser_feed_tab_subscribe");
}

// Favorites with several folders, each with a folder inside: adding the page
// to them opens the dialog (the program does not end) and writes the link.
TEST(NewUser, AddingAPageToWebFavoritesWithSeveralFoldersWritesItsLink) {
    CReaderRun run;
    qvtest::CTestHttpServer web;
    web.SetReply("/one.html", 200, "text/html; charset=utf-8", kStillPage);
    const fs::path favorites = run.copy.root / "Favorites";
    for (const char* name : {"第一个收藏夹，名字很长很长很长", "第二个收藏夹，名字很长很长很长",
                             "第三个收藏夹，名字很长很长很长"})
        fs::create_directories(favorites / name / "里面的收藏夹，名字也很长很长");
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kUserShellFoldersKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue("Favorites", favorites.string()), ERROR_SUCCESS);
    }
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    const std::string url = web.Url("/one.html");
    s = GoTo(run, *s, url);
    ASSERT_TRUE(s && s->address == url);

    const std::vector<std::string> keys = s->MenuKeys(ID_ADD_WEB_FAVORITE);
    ASSERT_FALSE(keys.empty()) << "添加到网页收藏夹... is in reach";
    // The keys go to the menu bar only after the page had them, when it has
    // the focus: the focus goes to the blog tree first, as a user's click.
    const wxRect tree = s->Control(110) ? s->Control(110)->rect : wxRect();
    ASSERT_FALSE(tree.IsEmpty());
    Click(wxRect(tree.x + 10, tree.GetBottom() - 20, 10, 10));
    auto dialog = [](const CProgramState& st) -> int {
        for (const auto& t : st.tops)
            if (t.index > 0 && st.Labeled(t.index, "添加") && st.Labeled(t.index, "关闭"))
                return t.index;
        return -1;
    };
    s = run.Act([&] { return qvtest::Key(keys); },
                [&](const CProgramState& st) { return dialog(st) >= 0; },
                [] {
                    qvtest::Key({"Escape", "Escape", "Escape"});
                });
    ASSERT_TRUE(s && dialog(*s) >= 0)
        << "the dialog opened; exit " << qvtest::CProgramCopy::WaitExit(run.pid, 10)
        << "; errors: " << run.copy.Errors();
    s = run.Settled([&](const CProgramState& st) { return st.TopAt(dialog(st)); });
    ASSERT_TRUE(s && dialog(*s) >= 0) << "the dialog comes to rest";
    run.Shot("newuser_add_web_favorite");
    const wxRect add = s->Labeled(dialog(*s), "添加")->rect;
    s = run.Act([&] { return Click(add); },
                [&](const CProgramState& st) { return dialog(st) < 0 && FrameActive(st); });
    ASSERT_TRUE(s && dialog(*s) < 0);
    bool written = false;
    for (const auto& e : fs::directory_iterator(favorites))
        if (e.path().extension() == ".url")
            written = testfiles::ReadAll(e.path()).find(url) != std::string::npos;
    EXPECT_TRUE(written) << "the link is in the Favorites folder";
    EXPECT_EQ(qvtest::CProgramCopy::WaitExit(run.pid, 100), -1000) << "still running";
}

// The page a menu, a dialog or a message box covered is whole again once it
// closes: the view after is, pixel for pixel, the view before.
TEST(NewUser, TheReadingViewIsWholeAgainAfterWindowsOverItClose) {
    CReaderRun run;
    qvtest::CTestHttpServer web;
    web.SetReply("/still.html", 200, "text/html; charset=utf-8", kStillPage);
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();
    const std::string url = web.Url("/still.html");
    s = GoTo(run, *s, url);
    ASSERT_TRUE(s && s->address == url);
    // The pointer out of the page, on the status bar, where it changes
    // nothing.
    qvtest::PointAt(wxPoint(20, s->display.y - 8));
    run.Now();
    const wxRect view = s->viewRect;
    ASSERT_GT(view.width, 200);
    // The page as it stays, once painted.
    const wxImage before = run.Painted(view, "newuser_view_before");
    ASSERT_TRUE(before.IsOk()) << "the page settles on the screen";
    auto same = [&](const std::string& name) {
        // The screen may take a moment to show the repaint.
        wxImage after;
        qvtest::WaitUntil(
            [&] {
                run.Now();
                after = SaveScreenshot(view, name);
                return after.IsOk() && after.GetSize() == before.GetSize() &&
                       std::memcmp(after.GetData(), before.GetData(),
                                   static_cast<size_t>(view.width) * view.height * 3) == 0;
            },
            20000);
        if (!after.IsOk() || after.GetSize() != before.GetSize()) return size_t{1};
        size_t differing = 0;
        const unsigned char* a = before.GetData();
        const unsigned char* b = after.GetData();
        for (size_t i = 0; i < static_cast<size_t>(view.width) * view.height; ++i)
            if (std::memcmp(a + 3 * i, b + 3 * i, 3) != 0) ++differing;
        return differing;
    };

    // A dialog over the page: the item search, closed with its button.
    s = OpenItemSearch(run);
    ASSERT_TRUE(s && SearchButton(*s));
    const CProgramState::Win* close = s->Labeled(SearchButton(*s)->top, "关闭");
    ASSERT_NE(close, nullptr);
    wxRect dialog;
    for (const auto& t : s->tops)
        if (t.index == close->top) dialog = t.rect;
    EXPECT_TRUE(view.Intersects(dialog)) << "the dialog stands over the page";
    run.Shot("newuser_view_dialog_over");
    const wxRect closeRect = close->rect;
    s = run.Act([&] { return Click(closeRect); }, FrameActive);
    ASSERT_TRUE(s && FrameActive(*s));
    qvtest::PointAt(wxPoint(20, s->display.y - 8));
    EXPECT_EQ(same("newuser_view_after_dialog"), 0u)
        << "pixels of the page differ after the dialog";

    // The tab menu over the page, closed with Esc.
    ASSERT_FALSE(s->tabs.empty());
    const wxRect tab = s->tabs[0].rect;
    s = run.Act([&] { return Click(tab, 3); },
                [](const CProgramState& st) { return !st.popups.empty(); });
    ASSERT_TRUE(s && !s->popups.empty());
    EXPECT_TRUE(view.Intersects(s->popups[0].rect)) << "the menu stands over the page";
    // The tab menu's entries have their prompts too.
    ASSERT_NE(s->PopupEntry("刷新"), nullptr);
    const wxRect reload = s->PopupEntry("刷新")->rect;
    s = run.Once([&] { return PointAt(reload); },
                 [](const CProgramState& st) { return st.StatusText(0) == "刷新当前网页"; });
    EXPECT_TRUE(s && s->StatusText(0) == "刷新当前网页") << (s ? s->StatusText(0) : "");
    s = run.Act([] { return qvtest::Key({"Escape"}); },
                [](const CProgramState& st) { return st.popups.empty(); });
    ASSERT_TRUE(s && s->popups.empty());
    qvtest::PointAt(wxPoint(20, s->display.y - 8));
    EXPECT_EQ(same("newuser_view_after_menu"), 0u) << "pixels of the page differ after the menu";
}

// An item whose web page cannot be opened keeps its text on the screen with
// one line that says why, never the engine's error page: when the page is
// down, and when the program works offline (then it is not even asked for).
TEST(NewUser, AnItemsTextStaysWhenItsWebPageCannotOpen) {
    CReaderRun run;
    qvtest::CTestHttpServer feeds;
    // Links to a port where nothing listens.
    const int dead = qvtest::UnusedLoopbackPort();
    feeds.SetReply("/dead.xml", 200, "application/rss+xml",
                   FeedText("死链博客", "http://127.0.0.1:" + std::to_string(dead) + "/post", 2));
    State s = run.StartWithFeed("死链博客", feeds.Url("/dead.xml"), 1, "死链博客(2/2)");
    ASSERT_TRUE(s && s->Item("死链博客(2/2)")) << run.copy.Errors();
    const wxRect feed = s->Item("死链博客(2/2)")->rect;
    auto rowsPlaced = [](const CProgramState& st) {
        int n = 0;
        for (const auto& r : st.rows) n += !r.header && r.placed;
        return n >= 2;
    };
    s = run.Act([&] { return Click(feed); }, rowsPlaced);
    ASSERT_TRUE(s && rowsPlaced(*s));
    std::vector<wxRect> rows;
    for (const auto& r : s->rows)
        if (!r.header && r.placed) rows.push_back(r.rect);

    auto itemShown = [](const CProgramState& st) {
        return st.hasView && st.viewMode == 0 && st.programPage && !st.loading;
    };
    // Down: the item's page is asked for after a second and fails.
    s = run.Act([&] { return Click(wxRect(rows[0].x + 200, rows[0].y, 20, rows[0].height)); },
                itemShown);
    ASSERT_TRUE(s && itemShown(*s)) << "the item's own page";
    const std::string itemPage = s->address;
    // The page's timed move asked for the item's address, and the failed
    // load put its notice on the page (the view counts both for the page on
    // show).
    auto movedAndFailed = [](const CProgramState& st) {
        return st.activity.leaves > 0 && st.activity.notices > 0;
    };
    s = run.Wait(movedAndFailed, 30000);
    ASSERT_TRUE(s && s->activity.leaves > 0) << "the timed move ran";
    EXPECT_TRUE(s->programPage && s->address == itemPage)
        << "the item stays when its web page fails; showing " << s->address;
    run.Shot("newuser_item_page_down");

    // Offline: the page is not asked for at all.
    const std::vector<std::string> offline = s->MenuKeys(ID_WORK_OFFLINE);
    ASSERT_FALSE(offline.empty());
    s = run.Act([&] { return qvtest::Key(offline); },
                [](const CProgramState& st) { return st.StatusText(4) == "脱机工作！"; },
                [] {
                    qvtest::Key({"Escape", "Escape"});
                });
    ASSERT_TRUE(s && s->StatusText(4) == "脱机工作！");
    s = run.Act([&] { return Click(wxRect(rows[1].x + 200, rows[1].y, 20, rows[1].height)); },
                [&](const CProgramState& st) { return itemShown(st) && st.address != itemPage; });
    ASSERT_TRUE(s && itemShown(*s));
    const std::string secondPage = s->address;
    s = run.Wait(movedAndFailed, 30000);
    ASSERT_TRUE(s && s->activity.leaves > 0) << "the timed move ran";
    EXPECT_TRUE(s->programPage && s->address == secondPage)
        << "offline the item stays; showing " << s->address;
    run.Shot("newuser_item_page_offline");
}
