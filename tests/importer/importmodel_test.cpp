// The import dialog's logic without its window: loading, the download pass
// against a loopback server, the end of loading, stopping, the export into
// a temporary reader's database, the OPML file and the notice to a running
// reader.
#include "importer/importmodel.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "core/app/commands.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/opmlexchange.h"
#include "importer/mainprogramlink.h"
#include "importtestutil.h"
#include "pageserver.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/sharedlink.h"
#include "testdatabase.h"

namespace {

using importtest::CFakeSource;
using importtest::CReaderFolder;
using qvtest::CPageServer;

CContact Contact(const std::string& address, int status = MISTATUS_ONLINE,
                 const std::string& name = {}) {
    return {name.empty() ? address.substr(0, address.find('@')) : name, address, status};
}

// The dialog's parts without the window: list, queue, model and a window
// handle for the notices.
struct CDialogParts {
    // The order of these members matters, as they are destroyed in reverse: the window goes first,
    // because its handler calls the model, then the model, which is built on the list and the
    // queue, and the loop last, because the window is tied to it.
    CMessageLoop loop;
    CContactListModel list;
    CDownloadQueue queue;
    CImportModel model{list, queue};
    // Job notices are handed to the model only while the loop runs, so a test that waits for a row
    // to change must pump this loop. Other messages are answered with 0.
    CMessageWindow window{&loop, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                              return msg == WM_JOB_NOTIFY ? model.OnJobNotify(w, l) : 0;
                          }};
    // The highest queue count seen right after a pass tick, the moment when new jobs have just
    // been started.
    int maxRunning = 0;
    CDialogParts() {
        // The jobs started by the pass send their notices to this window. The owner and the
        // columns are set here, before a test loads any row.
        model.SetOwner(window.GetHwnd());
        model.InsertColumns();
    }
    // Runs the pass timer and the end timer until loading finishes.
    bool RunToEnd(int timeoutMs = 15000) {
        // Once OnPassTick has returned false it is not called again, as with a timer that is
        // killed. OnEndTick is asked on every turn, and its first true ends the run. The return
        // value is false if the timeout comes first.
        bool passing = true;
        return loop.RunUntil(
            [&] {
                if (passing) passing = model.OnPassTick();
                maxRunning = std::max(maxRunning, queue.GetQueueCount());
                return model.OnEndTick();
            },
            timeoutMs);
    }
    std::string Text(int row, int col) const { return list.GetItemText(row, col); }
};

TEST(ImportModel, LoadingFillsRowsWithStatusImagesAndLinks) {
    CDialogParts d;
    CFakeSource source;
    // The two arrays are read in pairs by row: status 2 shows image 0, 10 and 50 show image 1, and
    // 6 shows image 4. The values 0 and 99 share image 3 with status 1.
    const int statuses[] = {2, 10, 50, 14, 18, 34, 66, 6, 1, 0, 99};
    const int images[] = {0, 1, 1, 2, 2, 2, 2, 4, 3, 3, 3};
    for (int i = 0; i < 11; ++i)
        source.contacts.push_back(Contact("c" + std::to_string(i) + "@x.cn", statuses[i]));
    std::string message;
    ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    EXPECT_EQ(message, "");
    ASSERT_EQ(d.list.GetItemCount(), 11);
    for (int row = 0; row < 11; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(d.Text(row, COL_NUMBER), std::to_string(row + 1));
        EXPECT_EQ(d.list.GetItemImage(row, COL_NUMBER), images[row]);
        const CCellLink* contact = d.list.GetCellLink(row, COL_CONTACT);
        ASSERT_NE(contact, nullptr);
        // Rows with images 0 to 2 can be messaged, so "msn:c0" is expected in row 0. Row 7, with
        // status 6 and image 4, still has a link object, but its text is empty.
        EXPECT_EQ(contact->m_text, images[row] <= 2 ? "msn:c" + std::to_string(row) : "");
        EXPECT_EQ(d.list.GetCellLink(row, COL_ADDRESS)->m_text,
                  "mailto:c" + std::to_string(row) + "@x.cn");
        EXPECT_TRUE(d.list.GetCheck(row));
        // Item data of 0 marks a row the pass has not dealt with yet; the pass sets it to 1.
        EXPECT_EQ(d.list.GetItemData(row), 0);
    }
    EXPECT_EQ(d.model.GetState(), CImportState::Loading);
    const CImportButtons b = ButtonsFor(d.model.GetState());
    // While loading runs, stopping is the one action of the four that is open.
    EXPECT_TRUE(!b.load && !b.exportDb && !b.opml && b.stop);
    EXPECT_EQ(d.model.FindRowByKey("c3@x.cn"), 3);
    // The keys are compared with their case, so a lookup must use the address exactly as the
    // contact list gave it.
    EXPECT_EQ(d.model.FindRowByKey("C3@x.cn"), -1) << "byte for byte";
}

TEST(ImportModel, FailedLoadingsLeaveTheListOrKeepWhatWasRead) {
    CDialogParts d;
    CFakeSource source;
    source.contacts = {Contact("a@x.cn")};
    std::string message;
    ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    // No pass tick has run, so no job is queued and no pump is needed. The Stopped state left here
    // is what the refused loading below must preserve.
    d.model.Stop(nullptr);

    // An empty own address stands for nobody being signed in. That is found out before the list is
    // touched, so the row of the first loading survives.
    source.me = "";
    EXPECT_FALSE(d.model.LoadContacts(source, FALSE, "", "", message));
    EXPECT_EQ(message, "您尚未登陆MSN,请打开MSN Messenger应用程序,登陆后重试.");
    EXPECT_EQ(d.list.GetItemCount(), 1) << "the list stays as it was";
    EXPECT_EQ(d.model.GetState(), CImportState::Stopped);

    source.me = "me@x.cn";
    source.contacts.clear();
    // With no contact read before the break, the loading counts as failed and the old row stays.
    // The same flag gives a different result below, where two contacts come first.
    source.failAfter = true;
    EXPECT_FALSE(d.model.LoadContacts(source, FALSE, "", "", message));
    EXPECT_EQ(message, "初始化失败：broken");
    EXPECT_EQ(d.list.GetItemCount(), 1);

    // A list that breaks off part way: the rows read stay and the pass runs.
    source.contacts = {Contact("b@x.cn"), Contact("c@x.cn")};
    // The result is true and the message is filled as well, so a caller must look at the message
    // even after a successful loading. The two new rows have replaced the old one.
    EXPECT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    EXPECT_EQ(message, "初始化失败：获取Contact对象失败!");
    EXPECT_EQ(d.list.GetItemCount(), 2);
    EXPECT_EQ(d.model.GetState(), CImportState::Loading);
}

TEST(ImportModel, ThePassLooksUpEveryTickedContactFiveAtATime) {
    CPageServer server;
    CDialogParts d;
    // Points the page lookups at the loopback server, where each contact's page is found under "/"
    // and the address. It has to be set before the first pass tick starts a job.
    d.model.SetMemberHost(server.Host());
    CFakeSource source;
    // Eight contacts with spaces (slow pages, so that the limit shows), one
    // without, one whose page fails, one not ticked, one with a hostile page.
    for (int i = 0; i < 8; ++i) {
        const std::string a = "s" + std::to_string(i) + "@x.cn";
        source.contacts.push_back(Contact(a));
        server.Route("/" + a, CPageServer::Page("<a href='http://space" + std::to_string(i) +
                                                    ".example/feed.rss'>rss</a>",
                                                10, 30));
    }
    source.contacts.push_back(Contact("none@x.cn"));
    server.Route("/none@x.cn", CPageServer::Page("<html>nothing</html>"));
    source.contacts.push_back(Contact("gone@x.cn"));  // 404
    source.contacts.push_back(Contact("skip@x.cn"));
    source.contacts.push_back(Contact("evil@x.cn"));
    server.Route("/evil@x.cn",
                 CPageServer::Page("http://x\"><img src=y onerror=alert(1)>/feed.rss"));
    std::string message;
    ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    // Rows 0 to 7 are the slow contacts, 8 is none, 9 is gone, 10 is skip and 11 is evil.
    // Unticking has to follow the loading, because loading ticks every row.
    d.list.SetCheck(10, false);
    ASSERT_TRUE(d.RunToEnd());
    // Eight slow pages compete for the places, so the equality checks both sides: the limit is
    // reached and never seen exceeded.
    EXPECT_EQ(d.maxRunning, 5) << "the tool fetches five member pages at a time";
    EXPECT_EQ(d.queue.GetQueueCount(), 0);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const std::string host = "space" + std::to_string(i) + ".example";
        EXPECT_EQ(d.Text(i, COL_SPACE), host);
        EXPECT_EQ(d.list.GetCellLink(i, COL_SPACE)->m_text, "http://" + host);
        EXPECT_EQ(d.Text(i, COL_PROGRESS), "解析完毕.");
        EXPECT_EQ(d.list.GetItemImage(i, COL_PROGRESS), IMG_SPACE_FOUND);
        EXPECT_EQ(d.list.GetItemData(i), 1);
    }
    EXPECT_EQ(d.Text(8, COL_PROGRESS), "未申请个人空间");
    EXPECT_EQ(d.list.GetItemImage(8, COL_PROGRESS), IMG_NO_SPACE);
    // A failed job leaves its own error text in the row, so a page that could not be read stays
    // distinct from a page that names no space. Both show the same image.
    EXPECT_EQ(d.Text(9, COL_PROGRESS), "错误:HttpQueryInfo StatusCode 404");
    EXPECT_EQ(d.list.GetItemImage(9, COL_PROGRESS), IMG_NO_SPACE);
    EXPECT_EQ(d.Text(10, COL_PROGRESS), "") << "not ticked: passed over";
    // The mark is set for a skipped row too. It means that the pass is done with the row, not that
    // a page was fetched.
    EXPECT_EQ(d.list.GetItemData(10), 1);
    EXPECT_EQ(d.Text(11, COL_SPACE), "") << "a host with mark-up is no host";
    EXPECT_EQ(d.Text(11, COL_PROGRESS), "未申请个人空间");
    const auto targets = server.Targets();
    // Twelve contacts less the unticked one make eleven requests; the page that answers 404 is
    // counted, and no page is asked for twice.
    EXPECT_EQ(targets.size(), 11u);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/skip@x.cn"), 0);
    EXPECT_TRUE(ButtonsFor(d.model.GetState()).exportDb);

    // The member pages change: a space moves, one goes, one comes. A second
    // loading of the same list reads every page again and shows no space of
    // the first one.
    server.Route("/s0@x.cn", CPageServer::Page("<a href='http://moved.example/feed.rss'>rss</a>"));
    // The routes are replaced before the second loading, so old text in rows 0, 1 or 8 could only
    // come from results kept from the first round.
    server.Route("/s1@x.cn", CPageServer::Page("<html>closed</html>"));
    server.Route("/none@x.cn", CPageServer::Page("<a href='http://new.example/feed.rss'>rss</a>"));
    ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d.Text(i, COL_SPACE), "");
        EXPECT_EQ(d.Text(i, COL_PROGRESS), "");
        // The marks must go back to 0, or the new pass would take these rows as done and fetch
        // nothing.
        EXPECT_EQ(d.list.GetItemData(i), 0);
    }
    // The reloading has ticked row 10 again, so it is unticked once more to keep the count at
    // eleven.
    d.list.SetCheck(10, false);
    ASSERT_TRUE(d.RunToEnd());
    // The server's record runs on over both rounds, so the second adds its eleven to the first
    // eleven.
    EXPECT_EQ(server.Targets().size(), 11u + 11u) << "every ticked contact's page again";
    EXPECT_EQ(d.Text(0, COL_SPACE), "moved.example");
    EXPECT_EQ(d.Text(1, COL_SPACE), "");
    EXPECT_EQ(d.Text(1, COL_PROGRESS), "未申请个人空间");
    EXPECT_EQ(d.Text(2, COL_SPACE), "space2.example");
    EXPECT_EQ(d.Text(8, COL_SPACE), "new.example");
}

TEST(ImportModel, NoContactsEndAtTheFirstTicksAndAStopEndsRunningRows) {
    {
        CDialogParts d;
        CFakeSource source;
        source.contacts.clear();
        std::string message;
        ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
        // The queue is already empty here, so an empty queue alone is not enough to finish: the
        // pass must first have reported that no row is left.
        EXPECT_FALSE(d.model.OnEndTick()) << "not before the pass has run";
        EXPECT_FALSE(d.model.OnPassTick());
        EXPECT_TRUE(d.model.OnEndTick());
        EXPECT_EQ(d.model.GetState(), CImportState::Finished);
    }
    CPageServer server;
    CDialogParts d;
    d.model.SetMemberHost(server.Host());
    CFakeSource source;
    for (int i = 0; i < 7; ++i) {
        const std::string a = "slow" + std::to_string(i) + "@x.cn";
        source.contacts.push_back(Contact(a));
        server.Route("/" + a, CPageServer::Page(std::string(5000, 'z'), 50, 200));
    }
    std::string message;
    ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    // Five of the seven rows get a job and two remain, so the tick returns true to be called
    // again.
    EXPECT_TRUE(d.model.OnPassTick());
    EXPECT_EQ(d.queue.GetQueueCount(), 5);
    // Row 4 is the last one started. A percentage in its cell means that its page has begun to
    // arrive and that its notice was handled, so the stop really falls in the middle of a
    // download.
    d.loop.RunUntil([&] { return d.Text(4, COL_PROGRESS).find('%') != std::string::npos; }, 5000);
    // The pump lets the window handle the jobs' last notices while the stop waits for them.
    // Without it the five rows would not get their closing text.
    d.model.Stop([&] { d.loop.RunPending(); });
    EXPECT_EQ(d.model.GetState(), CImportState::Stopped);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d.Text(i, COL_PROGRESS), "用户中断") << i;
        EXPECT_EQ(d.list.GetItemImage(i, COL_PROGRESS), IMG_NO_SPACE);
    }
    EXPECT_EQ(d.Text(5, COL_PROGRESS), "") << "rows the pass had not reached stay";
    EXPECT_EQ(d.Text(6, COL_PROGRESS), "");
    const CImportButtons b = ButtonsFor(d.model.GetState());
    // The mirror image of the Loading state: all but the stop button are open, so what was found
    // before the stop can still be exported.
    EXPECT_TRUE(b.load && b.exportDb && b.opml && !b.stop);
}

// Rows as a finished pass leaves them.
void FillRows(CDialogParts& d,
              const std::vector<std::tuple<std::string, std::string, std::string>>& rows) {
    CFakeSource source;
    // This address becomes part of the title of the folder that the export creates.
    source.me = "me@hotmail.com";
    for (auto& [name, address, host] : rows) source.contacts.push_back(Contact(address, 2, name));
    std::string message;
    // The spaces are written straight into the rows afterwards, so no server or pass is needed. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(d.model.LoadContacts(source, FALSE, "", "", message));
    for (size_t i = 0; i < rows.size(); ++i)
        if (!std::get<2>(rows[i]).empty())
            d.list.SetLinkItemText(static_cast<int>(i), COL_SPACE, std::get<2>(rows[i]),
                                   "http://" + std::get<2>(rows[i]));
}

struct CFeedRow {
    std::string title, xml, web, description;
    int parent;
    // The default comparison covers every field, so comparing two vectors of rows also checks the
    // parent folder and the order.
    bool operator==(const CFeedRow&) const = default;
};
std::vector<CFeedRow> Feeds() {
    std::vector<CFeedRow> out;
    sqlite3_stmt* st = nullptr;
    // Ordering by id lists the feeds as they were first stored. A renamed feed keeps its place,
    // while one deleted and stored anew could move. The database must be open when this is called.
    sqlite3_prepare_v2(TestDatabase().Handle(),
                       "select title,xml_url,web_url,description,parent_id from tbl_Blog "
                       "where isfolder=0 order by id",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto t = [&](int i) {
            // SQLite returns a null pointer for a NULL column, which is read here as an empty
            // text.
            const unsigned char* s = sqlite3_column_text(st, i);
            return std::string(s ? reinterpret_cast<const char*>(s) : "");
        };
        out.push_back({t(0), t(1), t(2), t(3), sqlite3_column_int(st, 4)});
    }
    sqlite3_finalize(st);
    return out;
}
int FolderId(const std::string& title) {
    // Stays 0 when no top-level folder bears the title, which the caller checks with a
    // greater-than test.
    int id = 0;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(TestDatabase().Handle(),
                       "select id from tbl_Blog where isfolder=1 and parent_id=0 and title=?", -1,
                       &st, nullptr);
    sqlite3_bind_text(st, 1, title.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) id = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return id;
}

TEST(ImportExport, FeedsGoUnderTheirFolderAndASecondExportRenames) {
    CReaderFolder reader;
    ASSERT_TRUE(reader.ok);
    CDialogParts d;
    // Each row covers one rule: the first two share a space, the third has a port in its host, the
    // fourth has no space and the last is unticked below.
    FillRows(d, {{"Ann", "ann@x.cn", "ann.example"},
                 {"Ann again", "ann2@x.cn", "ann.example"},
                 {"Bob", "bob@x.cn", "bob.example:8080"},
                 {"No space", "none@x.cn", ""},
                 {"Unticked", "off@x.cn", "off.example"}});
    d.list.SetCheck(4, false);
    ASSERT_TRUE(OpenMainDatabase(TestDatabase()));
    // Two contacts of one space: one feed, the first contact's title and
    // description; the count is of the feeds stored.
    EXPECT_EQ(d.model.ExportToDatabase(TestStore()), 2);
    const int folder = FolderId("请重命名: me@hotmail.com MSN 联系人个人空间");
    ASSERT_GT(folder, 0);
    const std::vector<CFeedRow> first{
        {"Ann", "http://ann.example/feed.rss", "http://ann.example", "MSN: ann@x.cn", folder},
        {"Bob", "http://bob.example:8080/feed.rss", "http://bob.example:8080", "MSN: bob@x.cn",
         folder}};
    EXPECT_EQ(Feeds(), first);
    // Closing and opening again between the exports makes each one work from what the database
    // file holds.
    CloseDatabase();

    // Again, with a new name: the folder is reused, the feeds renamed.
    d.list.SetLinkItemText(2, COL_CONTACT, "Robert", "");
    ASSERT_TRUE(OpenMainDatabase(TestDatabase()));
    // The count covers feeds that were already there. The unchanged folder id in the expected rows
    // shows that no second folder was made.
    EXPECT_EQ(d.model.ExportToDatabase(TestStore()), 2);
    std::vector<CFeedRow> second = first;
    second[1].title = "Robert";
    EXPECT_EQ(Feeds(), second);
    CloseDatabase();

    // Only the second contact of the shared space ticked now: the stored
    // feed becomes that contact's, title and description together.
    d.list.SetCheck(0, false);
    ASSERT_TRUE(OpenMainDatabase(TestDatabase()));
    // With row 0 unticked, row 1 is the first ticked contact of ann.example and so supplies the
    // title and description. Bob's feed is the other one counted.
    EXPECT_EQ(d.model.ExportToDatabase(TestStore()), 2);
    std::vector<CFeedRow> third = second;
    third[0].title = "Ann again";
    third[0].description = "MSN: ann2@x.cn";
    EXPECT_EQ(Feeds(), third);
    BOOL exists = FALSE;
    int id = -1;
    // The address is stored in lower case and asked for in capitals, so the lookup must ignore
    // case. Both outputs start with values that would fail the checks if they were left unset.
    ASSERT_TRUE(TestStore().FindBlogByXmlUrl("HTTP://ANN.EXAMPLE/FEED.RSS", &exists, &id));
    EXPECT_TRUE(exists);
    EXPECT_GT(id, 0);
    CloseDatabase();
}

TEST(ImportExport, NothingIsWrittenWhenTheFolderCannotBeMade) {
    CReaderFolder reader;
    ASSERT_TRUE(reader.ok);
    CDialogParts d;
    FillRows(d, {{"Ann", "ann@x.cn", "ann.example"}});
    ASSERT_TRUE(OpenMainDatabase(TestDatabase()));
    // The trigger refuses folders only; a feed insert would still go through. An empty feed list
    // therefore shows that the export gave up after the folder, rather than storing feeds without
    // a parent.
    ASSERT_TRUE(
        ExecuteSql("create trigger nofolder before insert on tbl_Blog when new.isfolder=1 "
                   "begin select raise(abort, 'no'); end"));
    EXPECT_EQ(d.model.ExportToDatabase(TestStore()), 0);
    EXPECT_TRUE(Feeds().empty());
    CloseDatabase();

    // A tool that is not under a reader's folder opens nothing.
    SetInstallDir((reader.dir / "PlugIn").string());
    EXPECT_FALSE(OpenMainDatabase(TestDatabase()));
    // Only the fixed first part of the message is looked for, up to its blank line, so the detail
    // after it may vary.
    EXPECT_NE(
        GetDatabaseFailureMessage().find("连接数据库失败：请确保本程序在PlugIn目录下面。\r\n\r\n"),
        std::string::npos);
}

TEST(ImportExport, OpmlFileInGb2312ReadBackByTheReader) {
    CReaderFolder reader;
    ASSERT_TRUE(reader.ok);
    CDialogParts d;
    // The names mix three cases: characters that GB2312 has, mark-up characters that need
    // escaping, and a euro sign and an emoji that GB2312 lacks.
    FillRows(d, {{"张三 & <Co>", "z@x.cn", "zhang.example"},
                 {"Ann \xE2\x82\xAC \xF0\x9F\x98\x80", "ann@x.cn", "ann.example:81"},
                 {"No space", "none@x.cn", ""},
                 {"Off", "off@x.cn", "off.example"}});
    d.list.SetCheck(3, false);
    const std::string path = (reader.dir / "Kestrin_Rss.opml").string();
    int count = -1;
    ASSERT_TRUE(d.model.SaveOpml(path, &count));
    EXPECT_EQ(count, 2);
    // The file is compared byte for byte. Characters outside the encoding become decimal
    // references: U+20AC gives &#8364; and U+1F600 gives &#128512;. The outlines follow each other
    // without a line break.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
        "<opml><head><title>Varnelle</title></head>\n"
        "<body>\n\n"
        "<outline text=\"" +
        Utf8ToGbk("张三") + " &amp; &lt;Co&gt;\" title=\"" + Utf8ToGbk("张三") +
        " &amp; &lt;Co&gt;\" htmlUrl=\"http://zhang.example\" "
        "xmlUrl=\"http://zhang.example/feed.rss\"/>"
        "<outline text=\"Ann &#8364; &#128512;\" title=\"Ann &#8364; &#128512;\" "
        "htmlUrl=\"http://ann.example:81\" xmlUrl=\"http://ann.example:81/feed.rss\"/></body>\n"
        "</opml>\n";
    EXPECT_EQ(testfiles::ReadAll(path), expected);

    // The reader's own import reads it back.
    ASSERT_TRUE(OpenMainDatabase(TestDatabase()));
    ASSERT_TRUE(ImportOpmlFile(TestStore(), path, nullptr, 0));
    const std::vector<CFeedRow> feeds = Feeds();
    ASSERT_EQ(feeds.size(), 2u);
    // The escapes and the encoding must both be undone to give back the UTF-8 text of the row, so
    // this checks the writer and the reader against each other.
    EXPECT_EQ(feeds[0].title, "张三 & <Co>");
    EXPECT_EQ(feeds[0].xml, "http://zhang.example/feed.rss");
    EXPECT_EQ(feeds[1].title, "Ann \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(feeds[1].web, "http://ann.example:81");
    CloseDatabase();

    // Nothing ticked with a host: an empty body and a count of 0.
    for (int row = 0; row < 4; ++row) d.list.SetCheck(row, false);
    // The same path is written again, so the two outlines of the first save must be gone as well.
    ASSERT_TRUE(d.model.SaveOpml(path, &count));
    EXPECT_EQ(count, 0);
    const std::string empty = testfiles::ReadAll(path);
    EXPECT_NE(empty.find("<body>\n\n</body>"), std::string::npos) << empty;
    EXPECT_EQ(empty.find("outline"), std::string::npos) << "no template outline is left";
    // The folder "no" does not exist, so the file cannot be created, and the failure is returned
    // rather than hidden.
    EXPECT_FALSE(d.model.SaveOpml((reader.dir / "no" / "such.opml").string(), &count));

    EXPECT_EQ(WithOpmlExtension("/a/Kestrin_Rss"), "/a/Kestrin_Rss.opml");
    // A dot in a folder name does not count as an extension. Further down, an existing extension
    // is recognised in any case, and a name that merely begins with a dot still gets one.
    EXPECT_EQ(WithOpmlExtension("/a.b/list"), "/a.b/list.opml");
    EXPECT_EQ(WithOpmlExtension("/a/list.OPML"), "/a/list.OPML");
    EXPECT_EQ(WithOpmlExtension("/a/.hidden"), "/a/.hidden.opml");
}

// A running reader as far as the link goes: the block, the message and a
// window served on a thread of its own, which keeps what the block held.
class CFakeReader {
public:
    // The window and the link are made on the reader's own thread, which then serves them. The
    // constructor returns only after m_ready is set, so Hwnd and Linked have their final values by
    // then.
    CFakeReader() {
        m_thread = std::thread([this] {
            CMessageLoop loop;
            CMessageWindow window(&loop, [this](UINT msg, WPARAM, LPARAM) -> LRESULT {
                // Until the shared message has been set up its number may be 0, and a plain
                // message 0 would then match; the first test rules that out.
                if (msg == 0 || msg != g_uSharedMsg) return 0;
                CSharedMemView view;
                if (!view.Open()) return 0;
                std::lock_guard<std::mutex> lock(m_mutex);
                // The whole block is copied as raw bytes while the request is being handled, since
                // the shared memory may be overwritten later. The lock is needed because the
                // test's thread reads the list.
                m_blocks.emplace_back(reinterpret_cast<const char*>(view.Get()),
                                      sizeof(SHARED_LINK_BLOCK));
                return 1;
            });
            m_hwnd = window.GetHwnd();
            m_linked = CreateSharedMemLink(m_hwnd) != FALSE;
            m_ready = true;
            loop.RunUntil([this] { return m_stop.load(); }, 60000);
            CloseSharedMemLink();
        });
        while (!m_ready) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~CFakeReader() {
        // The flag must be set before the join, or the join would wait for the loop's own limit of
        // 60 seconds.
        m_stop = true;
        m_thread.join();
    }
    HWND Hwnd() const { return m_hwnd; }
    bool Linked() const { return m_linked; }
    std::vector<std::string> Blocks() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_blocks;
    }

private:
    // Declared first, so the name is in force before the thread starts and is restored only after
    // the thread has ended. The process id keeps test programs running side by side from sharing
    // one block.
    testfiles::CScopedEnv m_name{"QV_SHARED_MEM_NAME", "/kestrin-test-" + std::to_string(getpid())};
    std::thread m_thread;
    std::atomic<bool> m_ready{false}, m_stop{false};
    std::atomic<HWND> m_hwnd{0};
    std::atomic<bool> m_linked{false};
    std::mutex m_mutex;
    std::vector<std::string> m_blocks;
};

TEST(ImportNotice, TheRunningReaderGetsTheForwardOfItsOrganiserCommand) {
    // No reader: nothing is sent and nothing waits.
    {
        testfiles::CScopedEnv none("QV_SHARED_MEM_NAME",
                                   "/kestrin-none-" + std::to_string(getpid()));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(NotifyMainProgram(77));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }

    CFakeReader reader;
    ASSERT_TRUE(reader.Linked());
    // Something of an earlier request in the text area.
    {
        CSharedMemView view;
        ASSERT_TRUE(view.Open());
        // The expected block below has zeros in its text area, so the request must clear these
        // leftovers and not just fill in its own fields.
        std::memset(view.Get()->szText, 'x', sizeof view.Get()->szText);
    }
    EXPECT_TRUE(NotifyMainProgram(77));
    const auto blocks = reader.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    // Pins the size of the block, whose layout both programs must agree on.
    ASSERT_EQ(blocks[0].size(), 2096u);
    SHARED_LINK_BLOCK expected{};
    expected.hwndMain = reader.Hwnd();
    expected.hThread = kCurrentThreadPseudoHandle;
    expected.hProcess = kCurrentProcessPseudoHandle;
    // The reader runs as a thread of this test, so its process id is the test's own.
    expected.dwProcessId = static_cast<DWORD>(getpid());
    // The thread's id is not known here, so it is taken from the received block at offset 8, which
    // leaves this one field unchecked.
    std::memcpy(&expected.dwThreadId, blocks[0].data() + 8, 4);  // the reader's thread
    expected.dwKind = 0;
    // The number handed to NotifyMainProgram arrives as the sender, while the target is the
    // reader's own window.
    expected.hwndSender = 77;
    expected.hwndTarget = reader.Hwnd();
    expected.uMsg = 0x111;
    expected.wParam = ID_ORGANIZE_BLOG_TREE;
    expected.lParam = 0;
    expected.lResult = 0;
    EXPECT_EQ(blocks[0], std::string(reinterpret_cast<const char*>(&expected), sizeof expected));
}

}  // namespace
