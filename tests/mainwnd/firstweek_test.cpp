// A reader's first week with the real program: a fresh program folder, the
// environment `make run` gives it, openbox on the test display, feeds and
// pages from loopback servers, and every step a key or a click sent with
// xdotool. The program's report of its windows (mainwnd/app/teststate.h), its
// log, its standard error and its files are the evidence; screenshots of the
// steps are test artifacts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "core/storage/datastore.h"
#include "core/transport/mhtmlwriter.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "mainwnd/dialogs/importexportdlg.h"
#include "programcopy.h"
#include "readerrun.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"

namespace fs = std::filesystem;

namespace {

using qvtest::Centre;
using qvtest::Click;
using qvtest::CProgramState;
using qvtest::CReaderRun;
using State = std::optional<CProgramState>;

// The reader's log of the copy's runs (its state folder is the copy's own).
std::string ReaderLog(const CReaderRun& run) {
    return testfiles::ReadAll(run.copy.root / "state" / "quorvel" / "quorvel.log");
}

void KeepLogInCopy(CReaderRun& run) {
    run.copy.childEnv.push_back({"XDG_STATE_HOME", (run.copy.root / "state").string()});
}

// One text of a database the running program has open, read beside it.
std::string DatabaseText(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string text = "<none>";
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(h, 3000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(st, 0);
            text = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(h);
    return text;
}

// The item rows (not the headers) of the list, their titles as shown.
std::vector<std::string> ItemTitles(const CProgramState& s) {
    std::vector<std::string> titles;
    for (const auto& r : s.rows)
        if (!r.header) titles.push_back(r.title);
    return titles;
}

bool HasHeaderRow(const CProgramState& s) {
    for (const auto& r : s.rows)
        if (r.header) return true;
    return false;
}

// The shown top-level window besides the frame that holds a label with the
// text, or null.
const CProgramState::Top* TopWithLabel(const CProgramState& s, const std::string& text) {
    for (const auto& w : s.wins)
        if (w.label.find(text) != std::string::npos)
            if (const CProgramState::Top* t = s.TopAt(w.top); t && t->rect != s.frame) return t;
    return nullptr;
}

// Ctrl+N, the address typed over the dialog's proposal, "添加" clicked; the
// last report, once the dialog has gone.
State Subscribe(CReaderRun& run, const std::string& url) {
    auto addressBox = [](const CProgramState& s) { return s.Control(IDC_ADD_BLOG_ADDRESS); };
    State s = run.Act([] { return qvtest::Key({"ctrl+n"}); },
                      [&](const CProgramState& st) { return addressBox(st) != nullptr; });
    if (!s || !addressBox(*s)) return std::nullopt;
    const CProgramState::Win box = *addressBox(*s);
    s = run.Act(
        [&] {
            return Click(Centre(box.rect)) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                   qvtest::TypeText(url);
        },
        [&](const CProgramState& st) { return st.BoxText(IDC_ADD_BLOG_ADDRESS) == url; });
    if (!s || s->BoxText(IDC_ADD_BLOG_ADDRESS) != url) return std::nullopt;
    const CProgramState::Win* ok = nullptr;
    for (const auto& w : s->wins)
        if (w.top == box.top && w.id == wxID_OK) ok = &w;
    if (!ok) return std::nullopt;
    const wxPoint okAt = Centre(ok->rect);
    return run.Act([&] { return Click(okAt); },
                   [&](const CProgramState& st) { return !addressBox(st); });
}

}  // namespace

// A new user without a server address subscribes to a feed whose channel and
// first item have no title: no account-server request is tried and nothing
// about one is logged, the start logs no tray watcher that never came and no
// assertion of the program's making; the feed goes by its address in the
// tree and the popup, the nameless item by the first words of its text, and
// the items of the one refresh stand in the feed's own order.
TEST(FirstWeek, ANamelessFeedIsAddedWithoutAServerAndShownByWhatItHolds) {
    CReaderRun run;
    KeepLogInCopy(run);
    qvtest::CTestHttpServer feeds;
    feeds.SetReply("/untitled.xml", 200, "application/rss+xml",
                   "<?xml version='1.0' encoding='utf-8'?><rss version='2.0'><channel>"
                   "<link>http://127.0.0.1:9/</link>"
                   "<item><link>http://127.0.0.1:9/1</link><description>&lt;p&gt;第一篇没有"
                   "标题的日记，它的正文从这里开始，一直写到很长很长的地方为止，后面还有更多的字。"
                   "&lt;/p&gt;</description></item>"
                   "<item><title>第二篇</title><link>http://127.0.0.1:9/2</link></item>"
                   "<item><title>第三篇</title><link>http://127.0.0.1:9/3</link></item>"
                   "</channel></rss>");
    const std::string url = feeds.Url("/untitled.xml");
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();

    s = Subscribe(run, url);
    ASSERT_TRUE(s) << "the add-blog dialog took the address and closed";
    EXPECT_NE(run.copy.Messages().find("添加成功"), std::string::npos) << run.copy.Messages();
    const std::string caption = url + "(3/3)";
    s = run.Wait([&](const CProgramState& st) { return st.Item(caption) != nullptr; });
    ASSERT_TRUE(s && s->Item(caption)) << "the nameless feed goes by its address";
    EXPECT_EQ(DatabaseText(run.copy.Database(), "select title from tbl_Blog where isfolder=0"), "")
        << "what is stored is not changed";

    // The popup names the feed.
    s = run.Wait([&](const CProgramState& st) { return TopWithLabel(st, url) != nullptr; });
    ASSERT_TRUE(s && TopWithLabel(*s, url)) << "the new-items popup names the feed";
    const wxRect popup = TopWithLabel(*s, url)->rect;
    EXPECT_TRUE(run.Painted(popup, "firstweek_popup_nameless_feed").IsOk());

    // Its items: the nameless one by the first words of its text, all three
    // in the feed's order.
    const wxRect node = s->Item(caption)->rect;
    auto listed = [](const CProgramState& st) { return ItemTitles(st).size() == 3; };
    s = run.Act([&] { return Click(node); }, listed);
    ASSERT_TRUE(s && listed(*s));
    const std::vector<std::string> titles = ItemTitles(*s);
    EXPECT_EQ(titles[0].rfind("第一篇没有标题的日记，它的正文从这里开始", 0), 0u) << titles[0];
    EXPECT_EQ(titles[0].size() < 150 && titles[0].size() > 40, true) << titles[0];
    EXPECT_EQ(std::vector<std::string>(titles.begin() + 1, titles.end()),
              (std::vector<std::string>{"第二篇", "第三篇"}));
    run.Shot("firstweek_nameless_rows");

    // No server is set: nothing was asked of one and nothing logged about
    // it; no tray watcher went away, for none came; no control asked GTK for
    // a negative size.
    const std::string log = ReaderLog(run);
    EXPECT_EQ(log.find("UserRss.aspx"), std::string::npos) << log;
    EXPECT_EQ(log.find("went away"), std::string::npos) << log;
    // The one assertion left is the toolkit's own: wxGTK holds a frame's
    // first show back until the window manager has told the decorations'
    // size, and then lays the menu bar out in a window two pixels wide (so
    // does any wxGTK frame with a menu bar).
    std::istringstream errors(run.copy.Errors());
    for (std::string line; std::getline(errors, line);)
        if (line.find("Gtk-CRITICAL") != std::string::npos) {
            EXPECT_NE(line.find("gtk_distribute_natural_allocation: assertion 'extra_space >= 0'"),
                      std::string::npos)
                << line;
        }
    for (const auto& r : feeds.Requests()) EXPECT_EQ(r.path, "/untitled.xml");
}

namespace {

const char* const kPageWithTitle =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>第一篇的网页</title></head>"
    "<body><p>第一篇。</p></body></html>";
// A page whose title its script sets once it has loaded.
const char* const kPageTitledLater =
    "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body><p>第二篇。</p>"
    "<script>setTimeout(function(){document.title='稍后的标题';},400);</script></body></html>";

std::string PostFeed(const qvtest::CTestHttpServer& web) {
    return "<?xml version='1.0' encoding='utf-8'?><rss version='2.0'><channel><title>网页博客"
           "</title><link>http://127.0.0.1:9/</link>"
           "<item><title>甲篇</title><link>" +
           web.Url("/post1.html") +
           "</link><description>甲</description></item>"
           "<item><title>乙篇 two</title><link>" +
           web.Url("/post2.html") + "</link><description>乙</description></item></channel></rss>";
}

// The row of the item titled so, or null.
const CProgramState::Row* ItemRow(const CProgramState& s, const std::string& title) {
    for (const auto& r : s.rows)
        if (!r.header && r.title == title && r.placed) return &r;
    return nullptr;
}

}  // namespace

// The history keeps each page's own title once the page has one, also when
// the script sets it late and when the next item's page comes after it; and
// after a search, a click on the feed that is selected brings its list back.
TEST(FirstWeek, HistoryKeepsPageTitlesAndTheSelectedFeedComesBackAfterASearch) {
    CReaderRun run;
    qvtest::CTestHttpServer web;
    web.SetReply("/post1.html", 200, "text/html; charset=utf-8", kPageWithTitle);
    web.SetReply("/post2.html", 200, "text/html; charset=utf-8", kPageTitledLater);
    web.SetReply("/feed.xml", 200, "application/rss+xml", PostFeed(web));
    State s = run.StartWithFeed("网页博客", web.Url("/feed.xml"), 3, "网页博客(2/2)");
    ASSERT_TRUE(s && s->Item("网页博客(2/2)")) << run.copy.Errors();
    const wxRect node = s->Item("网页博客(2/2)")->rect;
    auto listed = [](const CProgramState& st) {
        return ItemRow(st, "甲篇") && ItemRow(st, "乙篇 two") && HasHeaderRow(st);
    };
    s = run.Act([&] { return Click(node); }, listed);
    ASSERT_TRUE(s && listed(*s));

    // Each item's page, captioned with the item's title, moves to its web
    // address after three seconds; the second page's title comes after it
    // has loaded; then the first item again, whose own page replaces the
    // second web page.
    const fs::path history = run.copy.userDir / "History.sqlite";
    auto titleOf = [&](const std::string& path) {
        return DatabaseText(history,
                            "select title from visits where address='" + web.Url(path) + "'");
    };
    for (const char* title : {"甲篇", "乙篇 two"}) {
        SCOPED_TRACE(title);
        const std::string path = std::string(title) == "甲篇" ? "/post1.html" : "/post2.html";
        const wxRect row = ItemRow(*s, title)->rect;
        auto captioned = [&](const CProgramState& st) {
            return !st.tabs.empty() && st.tabs[0].caption == title;
        };
        s = run.Act([&] { return Click(wxRect(row.x + 200, row.y, 20, row.height)); }, captioned);
        EXPECT_TRUE(s && captioned(*s)) << "the item's page is captioned with the item's title";
        s = run.Wait(
            [&](const CProgramState& st) { return st.address == web.Url(path) && !st.loading; });
        ASSERT_TRUE(s && s->address == web.Url(path)) << "the timed move to the item's page";
    }
    ASSERT_TRUE(qvtest::WaitUntil([&] { return titleOf("/post2.html") == "稍后的标题"; }, 20000))
        << titleOf("/post2.html");
    const wxRect first = ItemRow(*s, "甲篇")->rect;
    s = run.Act([&] { return Click(wxRect(first.x + 200, first.y, 20, first.height)); },
                [&](const CProgramState& st) {
                    return st.address == web.Url("/post1.html") && !st.loading;
                });
    ASSERT_TRUE(s && s->address == web.Url("/post1.html"));
    s = run.Wait([](const CProgramState& st) {
        return !st.tabs.empty() && st.tabs[0].caption == "第一篇的网页";
    });
    EXPECT_TRUE(s && s->tabs[0].caption == "第一篇的网页") << "a web page's tab: its title";
    EXPECT_EQ(titleOf("/post1.html"), "第一篇的网页");
    EXPECT_EQ(titleOf("/post2.html"), "稍后的标题");

    // A search by title lists what it finds flat; a click on the feed,
    // still selected in the tree, brings its own list back.
    s = run.Act([] { return qvtest::Key({"ctrl+g"}); },
                [](const CProgramState& st) { return TopWithLabel(st, "查询") != nullptr; });
    ASSERT_TRUE(s && TopWithLabel(*s, "查询")) << "Ctrl+G opens the item search";
    const int dialog = TopWithLabel(*s, "查询")->index;
    s = run.Settled([&](const CProgramState& st) { return st.TopAt(dialog); });
    ASSERT_TRUE(s);
    run.Shot("firstweek_item_search");
    const CProgramState::Win* title = nullptr;
    for (const auto& w : s->wins)
        if (w.top == dialog && w.cls == "wxTextCtrl" && !title) title = &w;
    ASSERT_NE(title, nullptr);
    const wxRect titleBox = title->rect;
    const wxRect search = s->Labeled(dialog, "查询")->rect;
    s = run.Act([&] { return Click(titleBox) && qvtest::TypeText("two"); },
                [&](const CProgramState& st) {
                    for (const auto& w : st.wins)
                        if (w.top == dialog && w.label == "two") return true;
                    return false;
                });
    ASSERT_TRUE(s);
    auto flat = [](const CProgramState& st) {
        return !HasHeaderRow(st) && ItemTitles(st) == std::vector<std::string>{"乙篇 two"};
    };
    s = run.Act([&] { return Click(search); }, flat);
    ASSERT_TRUE(s && flat(*s)) << "the search's result, flat";
    ASSERT_TRUE(s->Item("网页博客(") && s->Item("网页博客(")->placed);
    const wxRect again = s->Item("网页博客(")->rect;
    s = run.Act([&] { return Click(again); }, listed);
    EXPECT_TRUE(s && listed(*s)) << "a click on the selected feed lists its items again";
    run.Shot("firstweek_feed_after_search");
}

namespace {

bool HasLabelStarting(const CProgramState& s, const std::string& start) {
    for (const std::string& l : s.toolkitLabels)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

// In the locale `make run` gives, the toolkit's own texts are Chinese as the
// program's are: the file chooser of "导入博客" says 取消, 打开 and 最近使用. A file address typed
// into the address box opens nothing and the status bar says why.
TEST(FirstWeek, TheToolkitSpeaksChineseAndAFileAddressIsRefusedWithAWord) {
    CReaderRun run;
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();

    const std::vector<std::string> keys = s->MenuKeys(ID_IMPORT_BLOGS);
    ASSERT_FALSE(keys.empty()) << "导入博客 is in reach";
    auto browse = [](const CProgramState& st) { return st.Control(IDC_EXCHANGE_BROWSE); };
    s = run.Act([&] { return qvtest::Key(keys); },
                [&](const CProgramState& st) { return browse(st) != nullptr; },
                [] {
                    qvtest::Key({"Escape", "Escape", "Escape"});
                });
    ASSERT_TRUE(s && browse(*s)) << "the import dialog opened";
    // Clicked where the dialog came to rest and once it is drawn: a loaded
    // display may still be placing it when the report first lists it.
    const int dialog = browse(*s)->top;
    s = run.Settled([&](const CProgramState& st) { return st.TopAt(dialog); });
    ASSERT_TRUE(s && s->TopAt(dialog) && browse(*s)) << "the import dialog came to rest";
    EXPECT_TRUE(run.Painted(s->TopAt(dialog)->rect, "firstweek_import_dialog").IsOk());
    const wxRect browseRect = browse(*s)->rect;
    auto chooser = [](const CProgramState& st) {
        return HasLabelStarting(st, "取消") && HasLabelStarting(st, "打开");
    };
    s = run.Act([&] { return Click(browseRect); }, chooser);
    ASSERT_TRUE(s && chooser(*s)) << "the file chooser's buttons are Chinese";
    EXPECT_TRUE(HasLabelStarting(*s, "最近使用"));
    for (const std::string& l : s->toolkitLabels)
        for (const char* english : {"Cancel", "Open", "Recent"}) EXPECT_NE(l, english);
    run.Shot("firstweek_file_chooser");
    s = run.Act([] { return qvtest::Key({"Escape"}); },
                [&](const CProgramState& st) { return !chooser(st) && browse(st); });
    ASSERT_TRUE(s && browse(*s));
    const CProgramState::Win* close = s->Labeled(browse(*s)->top, "关闭");
    ASSERT_NE(close, nullptr);
    const wxRect closeRect = close->rect;
    s = run.Act([&] { return Click(closeRect); }, qvtest::FrameActive);
    ASSERT_TRUE(s && qvtest::FrameActive(*s));

    // A file address: nothing opens, the status bar says why.
    const CProgramState::Win* box = s->Control(ID_ADDRESS_BOX);
    ASSERT_NE(box, nullptr);
    const wxRect boxRect = box->rect;
    const std::string file = "file://" + (run.copy.root / "page.html").string();
    testfiles::WriteText(run.copy.root / "page.html", "<html><body>local</body></html>");
    const std::string before = s->address;
    s = run.Act(
        [&] {
            return Click(boxRect) && qvtest::Key({"ctrl+a", "BackSpace"}) && qvtest::TypeText(file);
        },
        [&](const CProgramState& st) { return st.BoxText(ID_ADDRESS_BOX) == file; });
    ASSERT_TRUE(s && s->BoxText(ID_ADDRESS_BOX) == file);
    s = run.Once(
        [] { return qvtest::Key({"Return"}); },
        [&](const CProgramState& st) { return st.StatusText(0).find(file) != std::string::npos; });
    ASSERT_TRUE(s) << "the status bar names the address";
    EXPECT_NE(s->StatusText(0).find("只打开网页"), std::string::npos) << s->StatusText(0);
    EXPECT_EQ(s->address, before) << "nothing else opened";
    run.Shot("firstweek_file_address_refused");
}

namespace {

// A page of one big, even colour, so that the screen shows whether it is
// there.
const char* const kPageToKeep =
    "<!DOCTYPE html><html><head><meta charset='utf-8'><title>存下的网页</title>"
    "<link rel='stylesheet' href='look.css'></head><body style='margin:0'>"
    "<div class='block'>存下的网页</div></body></html>";
const char* const kPageLook = ".block{width:900px;height:500px;background:#2f6db5;color:#fff}";

// Pixels of the colour #2f6db5 in the image.
size_t BluePixels(const wxImage& image) {
    size_t n = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; image.IsOk() && i < image.GetWidth() * image.GetHeight(); ++i, p += 3)
        if (std::abs(p[0] - 0x2f) < 8 && std::abs(p[1] - 0x6d) < 8 && std::abs(p[2] - 0xb5) < 8)
            ++n;
    return n;
}

}  // namespace

// The save-page dialog's hint stands whole inside it; a web archive saved in
// the favourites folder opens on a double click in 本地存储夹 > 博客日记, from
// the archive (its style sheet too), while the server that had the page is
// gone.
TEST(FirstWeek, ASavedPageOpensFromLocalStorageAndTheSaveDialogIsWhole) {
    CReaderRun run;
    fs::path archive;
    {
        qvtest::CTestHttpServer web;
        web.SetReply("/keep.html", 200, "text/html; charset=utf-8", kPageToKeep);
        web.SetReply("/look.css", 200, "text/css", kPageLook);
        const fs::path folder = run.copy.userDir / "Files";
        fs::create_directories(folder);
        archive = folder / "存下的网页.mht";
        ASSERT_TRUE(
            SaveWebArchive(CHttpNetwork(), web.Url("/keep.html"), "存下的网页", archive.string()));
    }
    State s = run.Start();
    ASSERT_TRUE(s) << run.copy.Errors();

    // The save-page dialog over the blank reading window: every control
    // inside it, its hint with them.
    auto saveDialog = [](const CProgramState& st) -> int {
        for (const auto& w : st.wins)
            if (w.top > 0 && w.label == "保存") return w.top;
        return -1;
    };
    s = run.Act([] { return qvtest::Key({"ctrl+s"}); },
                [&](const CProgramState& st) { return saveDialog(st) >= 0; });
    ASSERT_TRUE(s && saveDialog(*s) >= 0) << "Ctrl+S opens the save-page dialog";
    s = run.Settled([&](const CProgramState& st) { return st.TopAt(saveDialog(st)); });
    ASSERT_TRUE(s && saveDialog(*s) >= 0);
    const int dialog = saveDialog(*s);
    EXPECT_EQ(s->CutControls(dialog), std::vector<std::string>{});
    const CProgramState::Top* top = s->TopAt(dialog);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(run.Painted(top->rect, "firstweek_save_page_dialog").IsOk());
    // The skin's title band is the top 30 pixels of its picture, which the
    // dialog draws from its top left: the hint's first line starts below it.
    const CProgramState::Win* hint = nullptr;
    for (const auto& w : s->wins)
        if (w.top == dialog && w.label.rfind("提示：", 0) == 0) hint = &w;
    ASSERT_NE(hint, nullptr) << "the hint's first line";
    EXPECT_GE(hint->rect.y - top->rect.y, 31) << "the hint stands below the title band";
    const CProgramState::Win* close = s->Labeled(dialog, "关闭");
    ASSERT_NE(close, nullptr);
    const wxRect closeRect = close->rect;
    s = run.Act([&] { return Click(closeRect); }, qvtest::FrameActive);
    ASSERT_TRUE(s && qvtest::FrameActive(*s));

    // 我的收藏夹, 本地存储夹 > 博客日记: the archive's row.
    const wxRect* favTab = nullptr;
    for (const auto& [pane, r] : s->paneTabs)
        if (pane == ID_VIEW_FAV_PANE) favTab = &r;
    ASSERT_NE(favTab, nullptr) << "the favourites pane's tab";
    const wxRect tabRect = *favTab;
    auto placedNode = [](const CProgramState& st,
                         const std::string& caption) -> const CProgramState::FavItem* {
        for (const auto& f : st.favTree)
            if (f.caption == caption && f.placed) return &f;
        return nullptr;
    };
    auto savedPages = [&](const CProgramState& st) { return placedNode(st, "博客日记"); };
    s = run.Act([&] { return Click(tabRect); },
                [&](const CProgramState& st) { return placedNode(st, "本地存储夹") != nullptr; });
    ASSERT_TRUE(s && placedNode(*s, "本地存储夹")) << "the favourites tree with 本地存储夹";
    const wxRect local = placedNode(*s, "本地存储夹")->rect;
    s = run.Act([&] { return Click(Centre(local), 2); },
                [&](const CProgramState& st) { return savedPages(st) != nullptr; });
    ASSERT_TRUE(s && savedPages(*s)) << "本地存储夹 opened on a double click, with 博客日记";
    const wxRect node = savedPages(*s)->rect;
    auto row = [](const CProgramState& st) -> const CProgramState::Row* {
        for (const auto& r : st.rows)
            if (r.list == 1 && r.placed && r.title.find("存下的网页") != std::string::npos)
                return &r;
        return nullptr;
    };
    s = run.Act([&] { return Click(node); },
                [&](const CProgramState& st) { return row(st) != nullptr; });
    ASSERT_TRUE(s && row(*s)) << "the saved page is listed";
    const wxRect rowRect = row(*s)->rect;
    auto opened = [](const CProgramState& st) {
        return !st.tabs.empty() && st.tabs[0].caption == "存下的网页" && !st.loading;
    };
    s = run.Act([&] { return Click(Centre(rowRect), 2); }, opened);
    run.Shot("firstweek_saved_page_double_click");
    ASSERT_TRUE(s && opened(*s)) << "a double click opens it: "
                                 << (s && !s->tabs.empty() ? s->tabs[0].caption : "no tab") << " "
                                 << (s ? s->address : "") << (s && s->loading ? " loading" : "");
    const wxRect view = s->viewRect;
    ASSERT_GT(view.width, 100);
    const wxImage shown = run.Painted(view, "firstweek_saved_page_open");
    EXPECT_GT(BluePixels(shown), static_cast<size_t>(view.width) * view.height / 10)
        << "the archive's page with its style sheet is on the screen";
}
