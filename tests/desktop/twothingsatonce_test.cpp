// Two things at once in the real reader on openbox: each kind of work the
// program does in the background (a download window under way, the popup
// announcing new items, an item page's timed move to its web address, a
// Kestrin export, a slow display style, a feed of 200,000 items, an OPML
// import's box, the refresh storing a large feed) met by what a user does
// meanwhile (opens a dialog, types in it, saves the page, renames, deletes,
// marks). Each row states what must hold: nothing the user did is lost, no
// dialog opens beneath another window, a popup takes no focus, a command
// acts on what was shown when it was given, the window keeps answering.
// Keys and clicks go through xdotool; the program's report, the window
// manager's stacking order and the screen are the evidence.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "desktoptestutil.h"
#include "downloadstory.h"
#include "importer/contactsource.h"
#include "importer/importmodel.h"
#include "importer/mainprogramlink.h"
#include "mainwnd/dialogs/addblogdlg.h"
#include "mainwnd/dialogs/importexportdlg.h"
#include "mainwnd/dialogs/saveitempagedlg.h"
#include "readerrun.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"

// Named: the suite is built as one unit with the other desktop tests.
namespace twothings {

namespace fs = std::filesystem;
using qvtest::CProgramState;
using qvtest::CReaderRun;
using State = std::optional<CProgramState>;

// The top-level window that the report did not show before: the newest of
// a place that more windows have now than before (a dialog may open exactly
// where another window is).
const CProgramState::Top* NewTop(const CProgramState& s, const std::vector<wxRect>& before,
                                 const std::string& cls = {}) {
    for (auto t = s.tops.rbegin(); t != s.tops.rend(); ++t) {
        if (t->cls == "wxFrame" || (!cls.empty() && t->cls != cls) || t->rect.width <= 100 ||
            t->rect.height <= 30)
            continue;
        const auto now =
            std::count_if(s.tops.begin(), s.tops.end(),
                          [&](const CProgramState::Top& o) { return o.rect == t->rect; });
        if (now > std::count(before.begin(), before.end(), t->rect)) return &*t;
    }
    return nullptr;
}

std::vector<wxRect> TopRects(const CProgramState& s) {
    std::vector<wxRect> r;
    for (const auto& t : s.tops) r.push_back(t.rect);
    return r;
}

// What the edit box with the id in that top-level window shows: the text
// of the text box inside it, else its own label.
std::string BoxIn(const CProgramState& s, int top, unsigned id) {
    for (const auto& own : s.wins) {
        if (own.top != top || own.id != id) continue;
        for (const auto& w : s.wins)
            if (w.top == top && w.parent == own.index) return w.label;
        return own.label;
    }
    return std::string();
}
const CProgramState::Win* ControlIn(const CProgramState& s, int top, unsigned id) {
    for (const auto& w : s.wins)
        if (w.top == top && w.id == id) return &w;
    return nullptr;
}
// The newest top-level window at the rectangle.
const CProgramState::Top* TopOf(const CProgramState& s, const wxRect& rect) {
    for (auto t = s.tops.rbegin(); t != s.tops.rend(); ++t)
        if (t->rect == rect) return &*t;
    return nullptr;
}
bool IsActive(const CProgramState& s, const wxRect& rect) {
    const CProgramState::Top* t = TopOf(s, rect);
    return t && t->index == s.active;
}
// The new-items popup: a frame of the program's other than the main one.
const CProgramState::Top* PopupTop(const CProgramState& s) {
    for (const auto& t : s.tops)
        if (t.cls == "wxFrame" && t.rect != s.frame && t.rect.width > 50 && t.rect.width < 600 &&
            t.paints > 0)
            return &t;
    return nullptr;
}
std::string StatusLine(const CProgramState& s) {
    return s.status.empty() ? std::string() : s.status[0].text;
}

// The reader on its desktop with a feed server on loopback.
class CTwoRun : public CReaderRun {
public:
    // refreshMs: the refresh job's period (the popup rows); the message
    // poll never runs.
    explicit CTwoRun(int refreshMs = 600000) {
        copy.childEnv.push_back({"QV_TEST_JOB_TIMES", "600000/600000," + std::to_string(refreshMs) +
                                                          "/" + std::to_string(refreshMs) +
                                                          ",600000/600000"});
    }

    // A feed with items, stored before the start; its id.
    int AddFeed(const std::string& title, const std::string& xmlUrl,
                const std::vector<CBlogItem>& items = {}, int itemTime = 0) {
        int id = 0;
        const BOOL ok = copy.EditDatabase([&] {
            CBlogNode feed;
            feed.title = title;
            feed.xml_url = xmlUrl;
            if (!TestStore().InsertBlog(&feed)) return FALSE;
            id = feed.id;
            for (CBlogItem item : items) {
                item.blog_id = feed.id;
                if (!TestStore().InsertItem(&item)) return FALSE;
            }
            return itemTime > 0 ? qvtest::CProgramCopy::SetSetting("_KX_BASESET", "ITEMTIME",
                                                                   std::to_string(itemTime))
                                : TRUE;
        });
        return ok ? id : 0;
    }

    // The frame gets the focus from the user's click on the blog tree's
    // empty part, low in its pane, where no other window lies.
    bool FocusFrame() {
        State s = Now();
        const CProgramState::Win* tree = s ? s->Control(ID_VIEW_BLOG_PANE) : nullptr;
        if (!tree) return false;
        const wxPoint at(tree->rect.x + tree->rect.width / 2, tree->rect.GetBottom() - 40);
        return Act([&] { return qvtest::Click(at); }, qvtest::FrameActive).has_value();
    }

    // The dialog of a frame command, opened with the menu bar's keys while
    // the frame has the focus; its settled report, or nothing.
    State OpenDialog(unsigned command, CProgramState::Top* opened) {
        auto fail = [&](const char* why) {
            ADD_FAILURE() << "opening " << command << ": " << why;
            Shot("twothings_no_dialog");
            return std::nullopt;
        };
        if (!FocusFrame()) return fail("the frame does not take the focus");
        State s = Now();
        if (!s) return s;
        const std::vector<std::string> keys = s->MenuKeys(command);
        if (keys.empty()) return fail("no keys");
        const std::vector<wxRect> before = TopRects(*s);
        s = Act([&] { return qvtest::Key(keys); },
                [&](const CProgramState& st) { return NewTop(st, before) != nullptr; },
                [] {
                    qvtest::Key({"Escape", "Escape", "Escape"});
                });
        if (!s || !NewTop(*s, before)) return fail("no new window");
        s = Settled([&](const CProgramState& st) { return NewTop(st, before); });
        if (!s || !NewTop(*s, before)) return fail("the window does not settle");
        if (opened) *opened = *NewTop(*s, before);
        return s;
    }

    // Types into the control of the dialog (clicked first) until it shows
    // the text after what it held.
    bool TypeInto(const CProgramState::Top& dialog, unsigned id, const std::string& text) {
        State s = Now();
        const CProgramState::Top* top = s ? TopOf(*s, dialog.rect) : nullptr;
        const CProgramState::Win* box = top ? ControlIn(*s, top->index, id) : nullptr;
        if (!box) return false;
        const std::string before = BoxIn(*s, top->index, id);
        const wxRect at = box->rect;
        s = Act([&] { return qvtest::Click(at) && qvtest::Key({"End"}) && qvtest::TypeText(text); },
                [&](const CProgramState& st) {
                    const CProgramState::Top* t = TopOf(st, dialog.rect);
                    return t && BoxIn(st, t->index, id).size() >= before.size() + text.size();
                });
        const CProgramState::Top* t = s ? TopOf(*s, dialog.rect) : nullptr;
        if (!t || BoxIn(*s, t->index, id) != before + text) {
            ADD_FAILURE() << "typed " << text << " after " << before << ", the box shows "
                          << (t ? BoxIn(*s, t->index, id) : std::string("(no dialog)"));
            Shot("twothings_typed_elsewhere");
            return false;
        }
        return true;
    }

    // The user at work while the program is busy: the add-blog dialog
    // opened, typed into and closed. The state once it had opened; none
    // when it did not open.
    State UseADialog() {
        CProgramState::Top dialog;
        State opened = OpenDialog(ID_NEW_BLOG, &dialog);
        if (!opened) return opened;
        EXPECT_TRUE(TypeInto(dialog, IDC_ADD_BLOG_ADDRESS, "abc"));
        State s = Now();
        const CProgramState::Win* close = s ? ControlIn(*s, dialog.index, wxID_CANCEL) : nullptr;
        if (!close) {
            ADD_FAILURE() << "the dialog has no close button";
            return opened;
        }
        const wxRect closeAt = close->rect;
        EXPECT_TRUE(Act([&] { return qvtest::Click(closeAt); },
                        [&](const CProgramState& st) { return !TopOf(st, dialog.rect); }))
            << "the dialog did not close";
        return opened;
    }

    // Clicks the feed in the tree until the item list shows its rows.
    State ShowFeed(const std::string& caption) {
        State s = Wait([&](const CProgramState& st) {
            const CProgramState::TreeItem* f = st.Item(caption);
            return f && f->placed;
        });
        const CProgramState::TreeItem* feed = s ? s->Item(caption) : nullptr;
        if (!feed) return std::nullopt;
        const wxRect at = feed->rect;
        return Act([&] { return qvtest::Click(at); },
                   [](const CProgramState& st) {
                       for (const auto& r : st.rows)
                           if (!r.header && r.placed) return true;
                       return false;
                   });
    }

    // The first item of the list shown as its page.
    State ShowFirstItem(int itemId) {
        State s = Now();
        wxRect row;
        for (const auto& r : s ? s->rows : std::vector<CProgramState::Row>())
            if (!r.header && r.placed && row.IsEmpty()) row = r.rect;
        if (row.IsEmpty()) return std::nullopt;
        return Act([&] { return qvtest::Click(wxRect(row.x + 200, row.y, 20, row.height)); },
                   [itemId](const CProgramState& st) {
                       return st.hasView && st.contentId == itemId && st.programPage && !st.loading;
                   });
    }

    qvtest::CTestHttpServer server;
};

CBlogItem Item(const std::string& title, const std::string& link, int minutesAgo = 1) {
    CBlogItem item;
    item.title = title;
    item.link = link;
    item.author = "作者";
    item.description = "<p>" + title + "的正文。</p>";
    item.pubdate = item.downdate = CDateTime::Now().AddSeconds(-60 * minutesAgo);
    return item;
}

// ---- A download window under way × a modal dialog opened after it ----

// The download window made first, its transfer waiting on a server that
// says nothing; then the add-blog dialog from the frame's menu: the dialog
// is above the download window in the window manager's stack, has the
// focus, and the keys go into its address box.
TEST(TwoThingsAtOnce, ADialogOpenedAfterADownloadWindowIsAboveItAndTakesTheKeys) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    run.server.SetStall("/slow.mp3");
    const std::vector<downloadstory::CEnclosure> enclosures = {{run.server.Url("/slow.mp3"), ""}};
    const int item = downloadstory::AddMediaItem(run, "慢的一期", enclosures);
    ASSERT_GT(item, 0);
    downloadstory::CDownloadStory story(run, enclosures);
    ASSERT_EQ(story.ShowItem(item), "");
    State s;
    const int window = story.Open(0, s);
    ASSERT_GT(window, 0) << "下 载 opens the download window";
    s = story.Press(window, "下载", [&](const CProgramState& st) {
        const CProgramState::Win* b =
            st.Labeled(downloadstory::DownloadWindow(st, enclosures[0].url), "下载");
        return !b || !b->enabled;
    });
    ASSERT_TRUE(s) << "the transfer starts";
    // Left where the user put it, by its caption: away from where every
    // dialog opens.
    const CProgramState::Win* caption = s->Labeled(window, "日记下载");
    ASSERT_NE(caption, nullptr);
    const wxRect placed = downloadstory::TopRect(*s, window);
    const wxPoint from(placed.x + 8, caption->rect.y + caption->rect.height / 2);
    s = run.Once([&] { return qvtest::Drag(from, from + wxPoint(160, 120)); },
                 [&](const CProgramState& st) {
                     return downloadstory::TopRect(st, window).GetPosition() !=
                            placed.GetPosition();
                 });
    ASSERT_TRUE(s);
    s = run.Settled([&](const CProgramState& st) { return st.TopAt(window); });
    ASSERT_TRUE(s);
    const wxRect downloadRect = downloadstory::TopRect(*s, window);

    CProgramState::Top dialog;
    s = run.OpenDialog(ID_NEW_BLOG, &dialog);
    ASSERT_TRUE(s) << "the add-blog dialog opens";
    const std::vector<unsigned long> stack = qvtest::SettledStackingOrder();
    const int dialogPlace = qvtest::StackPlace(stack, dialog.rect);
    const int downloadPlace = qvtest::StackPlace(stack, downloadRect);
    run.Shot("twothings_dialog_over_download");
    ASSERT_GE(dialogPlace, 0);
    ASSERT_GE(downloadPlace, 0);
    EXPECT_GT(dialogPlace, downloadPlace) << "the dialog opened beneath the download window";
    s = run.Now();
    ASSERT_TRUE(s);
    EXPECT_TRUE(IsActive(*s, dialog.rect)) << "the dialog has the focus";
    EXPECT_TRUE(run.TypeInto(dialog, IDC_ADD_BLOG_ADDRESS, "abc")) << "the keys went elsewhere";
}

// ---- The popup announcing items × typing ----

// A refresh brings new items while the user types in the add-blog dialog:
// the popup shows, the dialog keeps the focus and every key lands in it.
TEST(TwoThingsAtOnce, ThePopupAnnouncingItemsTakesNoFocusFromADialog) {
    qvtest::ReleaseTheScreen();
    // The refresh asks for the feed a second after the start; the server
    // answers once the user is typing.
    CTwoRun run(1000);
    std::atomic<int> answer{0};
    for (int f = 1; f <= 1; ++f)
        run.server.SetHandler(
            "/feed" + std::to_string(f) + ".xml",
            [&answer, f](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                qvtest::WaitUntil([&] { return answer.load() >= f; }, 55000);
                std::string rss =
                    "<?xml version='1.0' encoding='utf-8'?><rss version='2.0'>"
                    "<channel><title>新闻</title><link>http://127.0.0.1:9/</link>"
                    "<description>d</description>";
                for (int i = 0; i < 3; ++i)
                    rss += "<item><title>新的" + std::to_string(f * 10 + i) +
                           "</title><link>http://127.0.0.1:9/n" + std::to_string(f * 10 + i) +
                           "</link><description>x</description></item>";
                res.Set(rss + "</channel></rss>", "text/xml");
            });
    ASSERT_GT(run.AddFeed("新闻一", run.server.Url("/feed1.xml")), 0);
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    CProgramState::Top dialog;
    State s = run.OpenDialog(ID_NEW_BLOG, &dialog);
    ASSERT_TRUE(s) << "the add-blog dialog opens";
    ASSERT_TRUE(run.TypeInto(dialog, IDC_ADD_BLOG_ADDRESS, "ab"));
    answer = 1;
    s = run.Wait([](const CProgramState& st) { return PopupTop(st) != nullptr; }, 60000);
    ASSERT_TRUE(s) << "no popup came";
    run.Shot("twothings_popup_over_dialog");
    EXPECT_TRUE(IsActive(*s, dialog.rect)) << "the popup took the focus from the dialog";
    EXPECT_TRUE(run.TypeInto(dialog, IDC_ADD_BLOG_ADDRESS, "cd")) << "keys went to the popup";
    s = run.Now();
    ASSERT_TRUE(s);
    EXPECT_TRUE(IsActive(*s, dialog.rect));
}

// ---- An item page's timed move × saving the page, an error page ----

// The save-page command while the item page shows: its dialog proposes the
// item, and the page under it stays the item's while the dialog is open,
// past the seconds after which the page would move to the item's web
// address; once the dialog is closed the move comes after a full count.
TEST(TwoThingsAtOnce, TheTimedMoveWaitsWhileTheSavePageDialogIsOpen) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    run.server.SetReply("/post.html", 200, "text/html; charset=utf-8",
                        "<html><head><title>网页本身</title></head><body>网页</body></html>");
    const int feed = run.AddFeed("博客一", run.server.Url("/feed.xml"),
                                 {Item("要保存的日记", run.server.Url("/post.html"))}, 2);
    ASSERT_GT(feed, 0);
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    ASSERT_TRUE(run.ShowFeed("博客一"));
    const int item = static_cast<int>(
        qvtest::DatabaseScalar(run.copy.Database(), "select max(id) from tbl_BlogItem"));
    State s = run.ShowFirstItem(item);
    ASSERT_TRUE(s) << "the item's page shows";
    CProgramState::Top dialog;
    s = run.OpenDialog(ID_SAVE_PAGE, &dialog);
    ASSERT_TRUE(s) << "the save-page dialog opens";
    EXPECT_EQ(BoxIn(*s, dialog.index, IDC_SAVE_TITLE), "要保存的日记")
        << "the dialog proposes what was shown";
    // The page asks to leave (the program's report of its timed step) and
    // two of its seconds more pass: it is still the item's.
    s = run.Wait([](const CProgramState& st) { return st.activity.leaves > 0; }, 30000);
    ASSERT_TRUE(s) << "the page never asked to move";
    const auto asked = std::chrono::steady_clock::now();
    qvtest::WaitUntil(
        [&] {
            s = run.Now();
            return std::chrono::steady_clock::now() - asked > std::chrono::seconds(3);
        },
        10000);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->programPage && s->contentId == item)
        << "the page moved under the dialog to " << s->address;
    EXPECT_TRUE(TopOf(*s, dialog.rect)) << "the dialog is still open";
    run.Shot("twothings_save_page_dialog_over_item");
    // Closed: the move comes once the count has run again.
    const CProgramState::Win* close = ControlIn(*s, dialog.index, wxID_CANCEL);
    ASSERT_NE(close, nullptr);
    const wxRect closeAt = close->rect;
    s = run.Act([&] { return qvtest::Click(closeAt); },
                [&](const CProgramState& st) { return !TopOf(st, dialog.rect); });
    ASSERT_TRUE(s);
    s = run.Wait([&](const CProgramState& st) {
        return !st.programPage && st.address == run.server.Url("/post.html");
    });
    EXPECT_TRUE(s) << "the move never came after the dialog closed";
}

// The item's web address answers 404 with a page of its own: the item's
// page stays, with the line that says which page failed.
TEST(TwoThingsAtOnce, TheTimedMoveToAnErrorPageKeepsTheItemsPage) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    run.server.SetReply(
        "/gone.html", 404, "text/html; charset=utf-8",
        "<html><head><title>404 Not Found</title></head><body>没有了</body></html>");
    ASSERT_GT(run.AddFeed("博客一", run.server.Url("/feed.xml"),
                          {Item("已删的日记", run.server.Url("/gone.html"))}, 1),
              0);
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    ASSERT_TRUE(run.ShowFeed("博客一"));
    const int item = static_cast<int>(
        qvtest::DatabaseScalar(run.copy.Database(), "select max(id) from tbl_BlogItem"));
    ASSERT_TRUE(run.ShowFirstItem(item));
    State s = run.Wait(
        [](const CProgramState& st) {
            return st.activity.leaves > 0 && (!st.programPage || st.activity.notices > 0) &&
                   !st.loading;
        },
        30000);
    ASSERT_TRUE(s) << "the page never moved";
    run.Shot("twothings_error_page_notice");
    EXPECT_TRUE(s->programPage && s->contentId == item)
        << "the error page took the item's place: " << s->address;
    EXPECT_GE(s->activity.notices, 1) << "no line says which page failed";
}

// ---- A Kestrin export × the running reader ----

// The contacts the tool's export writes: one contact with a space.
class CExportSource : public IContactSource {
public:
    std::vector<CContact> contacts;
    std::string GetMySigninName() override { return "me@hotmail.com"; }
    BOOL GetContacts(std::vector<CContact>& out, std::string&) override {
        out = contacts;
        return TRUE;
    }
};

// What the tool's 导入 button does once the user has confirmed: the checked
// contacts' spaces written into the reader's database in one transaction,
// then the notice to the running reader. The count written, -1 when the
// notice did not go.
int ExportContacts(CTwoRun& run, const std::string& name, const std::string& host) {
    SetInstallDir(run.copy.programDir.string());
    CContactListModel list;
    CDownloadQueue queue;
    CImportModel model(list, queue);
    model.InsertColumns();
    CExportSource source;
    source.contacts = {{name, name + "@x.cn", MISTATUS_ONLINE}};
    std::string message;
    if (!model.LoadContacts(source, FALSE, "", "", message)) return -1;
    list.SetLinkItemText(0, COL_SPACE, host, "http://" + host);
    if (!OpenMainDatabase(TestDatabase())) return -1;
    const int count = model.ExportToDatabase(TestStore());
    CloseDatabase();
    SetInstallDir("");
    return NotifyMainProgram(5) ? count : -1;
}

// The first export into a reader that runs: the blog tree shows the new
// feed and the organiser opens, as for every later export.
TEST(TwoThingsAtOnce, TheFirstKestrinExportShowsItsFeedsAndTheOrganiser) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    ASSERT_GT(run.AddFeed("博客一", run.server.Url("/feed.xml")), 0);
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    const std::vector<wxRect> before = TopRects(*run.Now());
    ASSERT_EQ(ExportContacts(run, "安妮", "ann.example"), 1);
    // The export files the contacts' feeds under a group named after the
    // account.
    auto group = [](const CProgramState& st) -> const CProgramState::TreeItem* {
        for (const CProgramState::TreeItem& t : st.tree)
            if (t.group && t.caption.find("me@hotmail.com") != std::string::npos) return &t;
        return nullptr;
    };
    State s = run.Wait(
        [&](const CProgramState& st) { return group(st) && NewTop(st, before) != nullptr; }, 30000);
    run.Shot("twothings_first_export");
    if (!s) s = run.Now();
    ASSERT_TRUE(s);
    EXPECT_TRUE(group(*s)) << "the tree was not rebuilt";
    EXPECT_TRUE(NewTop(*s, before)) << "no organiser opened";
}

// ---- A slow display style × the user's dialog ----

// The selected style of the account server's kind runs without end: while
// it runs the window answers (a dialog opens and takes the keys); once it
// passes its bound the page shows through the default style and the status
// line names the style.
TEST(TwoThingsAtOnce, ASlowStyleLeavesTheWindowAnsweringAndGivesWayToTheDefault) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    ASSERT_GT(run.AddFeed("博客一", run.server.Url("/feed.xml"),
                          {Item("慢样式的日记", run.server.Url("/post.html"))}),
              0);
    ASSERT_TRUE(run.copy.EditDatabase([] {
        return TestStore().SaveStyleSettings(
            "<?xml version='1.0' encoding='UTF-16'?>\r\n<INFO SELECT='1'><ITEM ID='1' "
            "NAME='无尽样式'><BLOG NAME='endless.xsl' HREF='endless.xsl'/></ITEM></INFO>");
    }));
    fs::create_directories(run.copy.userDir / "Style");
    // Eight loops over the style's own nodes, without output: billions of
    // turns, which only the time bound stops.
    std::string loops = "<xsl:if test='false()'>x</xsl:if>";
    for (int i = 0; i < 8; ++i) loops = "<xsl:for-each select='$n'>" + loops + "</xsl:for-each>";
    testfiles::WriteText(run.copy.userDir / "Style" / "endless.xsl",
                         "<xsl:stylesheet version='1.0' "
                         "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'><xsl:variable name='n' "
                         "select='document(\"\")//node()'/><xsl:template match='/'><html><body>" +
                             loops + "</body></html></xsl:template></xsl:stylesheet>");
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    ASSERT_TRUE(run.ShowFeed("博客一"));
    const int item = static_cast<int>(
        qvtest::DatabaseScalar(run.copy.Database(), "select max(id) from tbl_BlogItem"));
    // The click on the item starts the rendering.
    State s = run.Now();
    wxRect row;
    for (const auto& r : s->rows)
        if (!r.header && r.placed && row.IsEmpty()) row = r.rect;
    ASSERT_FALSE(row.IsEmpty());
    // The item's own rendering (the feed's page may still be loading, and
    // a feed page has a content id of its own).
    auto rendering = [&](const CProgramState& st) {
        return st.loading && st.contentId == item && st.viewMode != 2;
    };
    s = run.Act([&] { return qvtest::Click(wxRect(row.x + 200, row.y, 20, row.height)); },
                rendering);
    ASSERT_TRUE(s && rendering(*s)) << "the rendering did not start";
    s = run.UseADialog();
    ASSERT_TRUE(s) << "the window does not answer while the style runs";
    // Had the style held the window, the dialog would have opened only once
    // the style had passed its bound, with the status line naming it.
    EXPECT_EQ(StatusLine(*s).find("无尽样式"), std::string::npos)
        << "the dialog opened only after the style had given way";
    s = run.Wait(
        [&](const CProgramState& st) {
            return st.programPage && st.contentId == item && !st.loading &&
                   StatusLine(st).find("无尽样式") != std::string::npos;
        },
        120000);
    run.Shot("twothings_slow_style_default");
    s = s ? s : run.Now();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->programPage && s->contentId == item && !s->loading)
        << "no page of the item: " << s->address;
    EXPECT_NE(StatusLine(*s).find("无尽样式"), std::string::npos)
        << "no status line naming the style: " << StatusLine(*s);
}

// ---- A feed of 200,000 unread items × the user's dialog ----

// The feed's page holds every unread item; while it is read and made, the
// window answers: a dialog opens and takes the keys.
TEST(TwoThingsAtOnce, AFeedOf200000ItemsLeavesTheWindowAnswering) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    const int feed = run.AddFeed("大博客", run.server.Url("/big.xml"));
    ASSERT_GT(feed, 0);
    ASSERT_TRUE(run.copy.EditDatabase([&] {
        return ExecuteSql(
                   "with recursive n(i) as (select 1 union all select i+1 from n where i<200000) "
                   "insert into tbl_BlogItem(blog_id,title,link,pubdate,downdate,description) "
                   "select ?, '日记 '||i, 'http://127.0.0.1:9/'||i, datetime('2005-01-01', "
                   "'+'||i||' minutes'), datetime('2005-01-01', '+'||i||' minutes'), "
                   "'<p>第 '||i||' 篇</p>' from n",
                   {feed}) &&
               qvtest::CProgramCopy::SetSetting("_KX_BASESET", "ISSHOWSTYLE", "1");
    }));
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    State s = run.Wait([](const CProgramState& st) {
        const CProgramState::TreeItem* f = st.Item("大博客");
        return f && f->placed;
    });
    ASSERT_TRUE(s);
    const wxRect at = s->Item("大博客")->rect;
    s = run.Act([&] { return qvtest::Click(at); },
                [&](const CProgramState& st) { return st.loading || st.contentId == feed; });
    ASSERT_TRUE(s) << "the click on the feed was not taken";
    s = run.UseADialog();
    ASSERT_TRUE(s) << "the window does not answer while the page is made";
    s = run.Wait(
        [&](const CProgramState& st) {
            return st.programPage && st.contentId == feed && st.viewMode == 2 && !st.loading;
        },
        240000);
    run.Shot("twothings_large_feed_page");
    ASSERT_TRUE(s) << "the feed's page never showed";
}

// ---- An OPML import × its box ----

// Each import's box opens over the import dialog, the second one too (its
// dialog shown just before).
TEST(TwoThingsAtOnce, EveryOpmlImportsBoxOpensOverItsDialog) {
    qvtest::ReleaseTheScreen();
    CTwoRun run;
    run.copy.childEnv.push_back({"QV_MESSAGEBOX_LOG", ""});
    const fs::path opml = run.copy.root / "list.opml";
    testfiles::WriteText(opml,
                         "<?xml version='1.0' encoding='utf-8'?><opml version='1.0'><head/><body>"
                         "<outline text='甲' title='甲' type='rss' xmlUrl='http://127.0.0.1:9/a'/>"
                         "</body></opml>");
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        CProgramState::Top dialog;
        State s = run.OpenDialog(ID_IMPORT_BLOGS, &dialog);
        ASSERT_TRUE(s) << "the import dialog opens";
        const CProgramState::Win* box = ControlIn(*s, dialog.index, IDC_EXCHANGE_PATH);
        ASSERT_NE(box, nullptr);
        const wxRect boxAt = box->rect;
        ASSERT_TRUE(run.Act(
            [&] {
                return qvtest::Click(boxAt) && qvtest::Key({"ctrl+a", "BackSpace"}) &&
                       qvtest::TypeText(opml.string());
            },
            [&](const CProgramState& st) {
                const CProgramState::Top* t = TopOf(st, dialog.rect);
                return t && BoxIn(st, t->index, IDC_EXCHANGE_PATH) == opml.string();
            }));
        const CProgramState::Win* ok = ControlIn(*s, dialog.index, wxID_OK);
        ASSERT_NE(ok, nullptr);
        const wxRect okAt = ok->rect;
        const std::vector<wxRect> before = TopRects(*run.Now());
        s = run.Act([&] { return qvtest::Click(okAt); },
                    [&](const CProgramState& st) { return NewTop(st, before, "wxDialog"); });
        ASSERT_TRUE(s) << "no box came";
        const wxSize size = NewTop(*s, before, "wxDialog")->rect.GetSize();
        s = run.Settled([&](const CProgramState& st) -> const CProgramState::Top* {
            for (const auto& t : st.tops)
                if (t.cls == "wxDialog" && t.rect.GetSize() == size) return &t;
            return nullptr;
        });
        ASSERT_TRUE(s);
        const CProgramState::Top* shown = NewTop(*s, before, "wxDialog");
        ASSERT_NE(shown, nullptr);
        const wxRect boxRect = shown->rect;
        run.Shot("twothings_opml_box_" + std::to_string(round));
        const wxPoint centre = qvtest::Centre(dialog.rect);
        EXPECT_TRUE(boxRect.Contains(centre) || dialog.rect.Contains(qvtest::Centre(boxRect)))
            << "the box " << boxRect.x << "," << boxRect.y << " is away from its dialog at "
            << dialog.rect.x << "," << dialog.rect.y;
        // Its OK closes it, and the import dialog with it.
        const CProgramState::Win* boxOk = nullptr;
        for (const auto& w : s->wins)
            if (w.top == shown->index && w.label == "确定") boxOk = &w;
        ASSERT_NE(boxOk, nullptr);
        const wxRect boxOkAt = boxOk->rect;
        ASSERT_TRUE(run.Act([&] { return qvtest::Click(boxOkAt); },
                            [&](const CProgramState& st) {
                                return !TopOf(st, boxRect) && !TopOf(st, dialog.rect);
                            }));
    }
}

// ---- The refresh storing a large feed × delete ----

// A feed whose refresh brings 30,000 new items, held back by the server
// until the test lets it go; the run refreshes every second.
class CLargeStoreRun : public CTwoRun {
public:
    CLargeStoreRun() : CTwoRun(1000) {
        server.SetHandler("/big.xml", [this](const qvtest::CRecordedRequest&,
                                             qvtest::CTestResponse& res) {
            qvtest::WaitUntil([&] { return release.load(); }, 50000);
            std::string rss =
                "<?xml version='1.0' encoding='utf-8'?><rss version='2.0'><channel>"
                "<title>大的</title><link>http://127.0.0.1:9/</link><description>d</description>";
            for (int i = 0; i < 30000; ++i)
                rss += "<item><title>新" + std::to_string(i) +
                       "</title><link>http://127.0.0.1:9/b" + std::to_string(i) +
                       "</link><description>x</description></item>";
            res.Set(rss + "</channel></rss>", "text/xml");
            sent = true;
        });
    }
    long long Count(const std::string& sql) { return qvtest::DatabaseScalar(copy.Database(), sql); }
    // The count settled: the same in two reads a report apart.
    long long Settled(const std::string& sql) {
        long long last = -1, now = -2;
        qvtest::WaitUntil(
            [&] {
                Now();
                last = std::exchange(now, Count(sql));
                return last == now;
            },
            120000);
        return now;
    }
    std::atomic<bool> release{false}, sent{false};
};

// Deleted while its refresh is under way: no item of the feed is left
// behind in the database. The user's step is given as soon as the server has
// sent the feed, so it lands while the program reads the 30,000 items or
// stores them; which of the two depends on the machine's speed (a fast one
// stores them in well under a second), and no item may stay in either case.
// A delete exactly between two slices of the store is the store's own test.
TEST(TwoThingsAtOnce, AFeedDeletedWhileItsRefreshIsUnderWayLeavesNoItemsBehind) {
    qvtest::ReleaseTheScreen();
    CLargeStoreRun run;
    const int feed = run.AddFeed("大的", run.server.Url("/big.xml"));
    ASSERT_GT(feed, 0);
    ASSERT_TRUE(run.Start()) << run.copy.Errors();
    State s = run.Wait([](const CProgramState& st) {
        const CProgramState::TreeItem* f = st.Item("大的");
        return f && f->placed;
    });
    ASSERT_TRUE(s);
    const wxRect at = s->Item("大的")->rect;
    ASSERT_TRUE(
        run.Act([&] { return qvtest::Click(at); }, [](const CProgramState&) { return true; }));
    ASSERT_TRUE(run.FocusFrame());
    s = run.Now();
    const std::vector<std::string> keys = s->MenuKeys(ID_DELETE_BLOG);
    ASSERT_FALSE(keys.empty());
    run.release = true;
    ASSERT_TRUE(qvtest::WaitUntil([&] { return run.sent.load(); }, 60000))
        << "the program never asked for the feed";
    s = run.Act([&] { return qvtest::Key(keys); },
                [](const CProgramState& st) { return st.Item("大的") == nullptr; });
    ASSERT_TRUE(s && !s->Item("大的")) << "the feed was not deleted";
    const std::string items =
        "select count(*) from tbl_BlogItem where blog_id=" + std::to_string(feed);
    EXPECT_EQ(run.Settled(items), 0) << "the store left items of a deleted feed";
    EXPECT_EQ(run.Count("select count(*) from tbl_Blog where ID=" + std::to_string(feed)), 0);
}

}  // namespace twothings
