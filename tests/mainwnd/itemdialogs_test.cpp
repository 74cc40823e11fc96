// The item search and save-page dialogs, driven through their buttons'
// handlers against a real database and a loopback web server; the answers
// are read from the message-box log, the results from the handler, the
// files and the database.
#include <gtest/gtest.h>
#include <wx/datectrl.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/appglobals.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/itemsearchdlg.h"
#include "mainwnd/dialogs/saveitempagedlg.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a program home of its own, with the message-box log inside it, so what a handler
// says can be read back as text. The environment variable and the folder chooser belong to the
// process, not to the fixture, which is why TearDown resets both.
class ItemDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        // The program's icons, as the application registers them at start.
        RegisterProgramResources();
        // The directory is asked for after Open() has succeeded. If the assertion fails, gtest
        // skips the test body but still runs TearDown.
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();
        m_log = m_dir / "boxes.log";
        setenv("QV_MESSAGEBOX_LOG", m_log.c_str(), 1);
        // Saved pages go to "Files" under the test's own directory, so the save test can count and
        // inspect them there.
        m_home.Settings().ChangeBase(
            [&](CBaseSettings& s) { s.FAVPATH = (m_dir / "Files").string(); });
    }
    void TearDown() override {
        // The save test's chooser captures that test's locals by reference. They are gone once its
        // body has returned, so the chooser must not stay installed.
        SetFolderChooser(nullptr);
        m_home.Close();
        unsetenv("QV_MESSAGEBOX_LOG");
    }

    // Reading consumes: the log is removed afterwards, so each call returns just the boxes shown
    // since the call before. An empty result therefore means that nothing was said in between, and
    // a test that skips a call would find old boxes mixed with new ones.
    std::vector<std::string> Boxes() {
        std::vector<std::string> lines;
        std::istringstream in(testfiles::ReadAll(m_log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(m_log);
        return lines;
    }
    // Stores the item with one time for both of its dates, then asks for the last identity at
    // once, before another insert could change it. A read item is marked in a second step, through
    // the same store call the program has for it.
    int AddItem(int feed, const std::string& title, const CDateTime& pubdate, int read) {
        CBlogItem item;
        item.blog_id = feed;
        item.title = title;
        item.link = "http://example.invalid/" + title;
        item.pubdate = pubdate;
        item.downdate = pubdate;
        EXPECT_TRUE(TestStore().InsertItem(&item));
        int id = 0;
        EXPECT_TRUE(TestStore().GetLastIdentity(&id));
        if (read) {
            EXPECT_TRUE(TestStore().SetItemRead(id, 1));
        }
        return id;
    }
    void Screenshot(wxWindow* dlg, const std::string& name) {
        dlg->Raise();
        EXPECT_TRUE(WaitLaidOut(dlg));
        EXPECT_TRUE(SaveScreenshot(dlg, name).IsOk());
    }

    qvtest::CProgramHome m_home{"qv-itemdlg"};
    fs::path m_dir, m_log;
};

// Keeps the order of the items, so a result is compared for content and sequence in one go.
std::vector<int> DialogItemIds(const std::vector<CBlogItem>& items) {
    std::vector<int> ids;
    for (const CBlogItem& i : items) ids.push_back(i.id);
    return ids;
}

}  // namespace

TEST_F(ItemDialogsTest, SearchHandsTheItemsOverOrSaysWhy) {
    CBlogNode feed;
    feed.title = "f";
    ASSERT_TRUE(TestStore().InsertBlog(&feed));
    // With % taken as a wildcard, "50%" would also find "500 days" on the next line. Taken as a
    // character, it finds this item alone.
    const int off = AddItem(feed.id, "50% off", CDateTime(2026, 3, 2, 0, 0, 0), 0);
    AddItem(feed.id, "500 days", CDateTime(2026, 3, 2, 12, 0, 0), 0);
    // The last second of 2 March, and the item after it is the first second of 3 March. A search
    // ending on 2 March has to include the one and leave out the other.
    const int late = AddItem(feed.id, "a_b", CDateTime(2026, 3, 2, 23, 59, 59), 0);
    AddItem(feed.id, "axb", CDateTime(2026, 3, 3, 0, 0, 0), 0);
    AddItem(feed.id, "read one", CDateTime(2026, 3, 2, 8, 0, 0), 1);

    // One inner vector for each call of the handler, so {{off}} means one call with one item, and
    // an empty vector means the handler was not called.
    std::vector<std::vector<int>> handed;
    auto handler = [&](std::vector<CBlogItem>& items) { handed.push_back(DialogItemIds(items)); };
    auto* dlg = new CItemSearchDlg(nullptr, TestStore(), handler);
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    // A picker without a date gives an invalid wxDateTime, so the dialog opens with no start date
    // chosen.
    EXPECT_FALSE(dlg->GetFromPicker()->GetValue().IsValid());
    EXPECT_TRUE(dlg->IsAnimationLoaded());
    dlg->GetTitleEdit()->ChangeValue(wxString::FromUTF8("标题"));
    Screenshot(dlg, "item_search_dialog");

    // Nothing chosen, or blanks only: the message, and the dialog stays.
    dlg->GetTitleEdit()->ChangeValue(" \t ");
    dlg->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择查询条件!"});
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(handed.empty());

    // A wildcard typed is a character searched for.
    dlg->GetTitleEdit()->ChangeValue("50%");
    dlg->OnOK();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(handed, std::vector<std::vector<int>>{{off}});
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
    // The handler has run and the result is checked, so the dialog can go. Destroy() on a
    // top-level window leaves the deletion itself to the event loop.
    dlg->Destroy();

    // One day, unread only, with the underscore taken literally.
    handed.clear();
    dlg = new CItemSearchDlg(nullptr, TestStore(), handler);
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    dlg->GetTitleEdit()->ChangeValue("_");
    // The same day at both ends must cover that whole day: "a_b" at 23:59:59 is found although the
    // pickers name a date and no time. A wildcard underscore would also bring "50% off" and "500
    // days", both unread and of the same day.
    dlg->GetFromPicker()->SetValue(wxDateTime(2, wxDateTime::Mar, 2026));
    dlg->GetToPicker()->SetValue(wxDateTime(2, wxDateTime::Mar, 2026));
    dlg->GetUnreadBox()->SetChecked(TRUE);
    dlg->OnOK();
    EXPECT_EQ(handed, std::vector<std::vector<int>>{{late}});
    dlg->Destroy();

    // A query that fails says so and keeps the dialog open.
    handed.clear();
    dlg = new CItemSearchDlg(nullptr, TestStore(), handler);
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    // One condition has to be set, or the dialog would stop at the "nothing chosen" message and
    // never reach the closed database.
    dlg->GetImportantBox()->SetChecked(TRUE);
    CloseDatabase();
    dlg->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"查询出错!"});
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_TRUE(handed.empty());
    dlg->Destroy();
    // Runs the event loop until the deferred deletion has happened, so no dialog is left standing
    // when the fixture is torn down. The pointer serves here as an identity to look for.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
}

TEST_F(ItemDialogsTest, SavePageChoosesWhatToSave) {
    struct Case {
        CSavePageSource source;
        std::string title, url;
    };
    // The first three values describe the page in view, the last three the selected row, each led
    // by a flag saying whether there is one. The sources below are copies of this one with a
    // single thing changed, so each expected result can be put down to that change.
    CSavePageSource web{true, "Varnelle", "http://a.example/p", true, "row", "http://r.example/"};
    CSavePageSource program = web;
    program.viewUrl = "quorvel-page://view-1/tok/";
    CSavePageSource blank = web;
    blank.viewUrl = "about:blank";
    CSavePageSource none{false, "", "", true, "row", "http://r.example/"};
    CSavePageSource nothing{false, "", "", false, "", ""};
    CSavePageSource blankAlone = blank;
    blankAlone.hasSelection = false;
    // The view's address wins if it is a web page. A program page, about:blank or no view gives
    // way to the selected row. Without a selection the address ends as about:blank, with the
    // view's title if there is a view.
    const Case cases[] = {
        // A web page keeps its own title, whatever it says.
        {web, "Varnelle", "http://a.example/p"},
        {program, "row", "http://r.example/"},
        {blank, "row", "http://r.example/"},
        {none, "row", "http://r.example/"},
        {nothing, "", "about:blank"},
        {blankAlone, "Varnelle", "about:blank"},
    };
    for (const Case& c : cases) {
        std::string title, url;
        ChooseSavePage(c.source, &title, &url);
        EXPECT_EQ(title, c.title) << c.source.viewUrl;
        EXPECT_EQ(url, c.url) << c.source.viewUrl;
    }
}

TEST_F(ItemDialogsTest, SavePageWritesTheArchiveOrSaysWhy) {
    qvtest::CTestHttpServer server;
    // The picture is named by a relative address, so the archive can hold it only if the address
    // is resolved against the page's and fetched as well.
    server.SetReply("/page.html", 200, "text/html; charset=utf-8",
                    "<html><body>页<img src=\"pic.png\"></body></html>");
    server.SetReply("/pic.png", 200, "image/png", std::string("\x89PNG\r\n\x1a\n", 8));
    const std::string url = server.Url("/page.html");
    // A favourite with the page's address and an empty saveurl, which the successful save below
    // has to fill in.
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_FavItem(fav_id,title,url,saveurl,favtime) "
                   "values(0,'fav',?,'','2026-12-01 10:00:00')",
                   {url}));
    const fs::path files = m_dir / "Files";

    // The slash and the colon cannot stay in the file name and become blanks. The colon already
    // had a blank after it, hence the two blanks before the last word in the expected name.
    CSavePageSource source{true, "今日/新闻: 头条", url, false, "", ""};
    auto* dlg = new CSaveItemPageDlg(nullptr, TestStore(), m_home.Settings(), source);
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    EXPECT_EQ(dlg->GetTitleEdit()->GetValue().utf8_string(), "今日 新闻  头条");
    EXPECT_EQ(dlg->GetFolderEdit()->GetValue().utf8_string(), files.string());
    EXPECT_TRUE(dlg->IsAnimationLoaded());
    Screenshot(dlg, "save_page_dialog");
    // The folder browser's choice fills the folder box; a cancel keeps it.
    SetFolderChooser(
        [&](wxWindow*, const std::string& title, const std::string& start, std::string& chosen) {
            EXPECT_EQ(title, "选择保存网页的目录：");
            EXPECT_EQ(start, files.string());
            chosen = (m_dir / "Chosen").string();
            return true;
        });
    dlg->OnBrowse();
    EXPECT_EQ(dlg->GetFolderEdit()->GetValue().utf8_string(), (m_dir / "Chosen").string());
    dlg->GetFolderEdit()->ChangeValue("");  // empty: the favourites folder

    dlg->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"保存成功!"});
    EXPECT_FALSE(dlg->IsShown());
    const fs::path first = files / "今日 新闻  头条.mht";
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(dlg->GetSavedPath(), first.string());
    // The picture's part carries its absolute address, which shows that it was fetched from the
    // server and not just mentioned in the page.
    EXPECT_NE(testfiles::ReadAll(first).find("Content-Location: " + server.Url("/pic.png")),
              std::string::npos);
    // The favourite of that address knows its saved copy.
    {
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select saveurl from tbl_FavItem where url=?", {url}));
        std::string saved;
        rs.GetString("saveurl", &saved);
        EXPECT_EQ(saved, first.string());
    }
    dlg->Destroy();

    // The same name again: "(1)", the first archive kept.
    dlg = new CSaveItemPageDlg(nullptr, TestStore(), m_home.Settings(), source);
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    dlg->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"保存成功!"});
    EXPECT_TRUE(fs::exists(files / "今日 新闻  头条(1).mht"));
    dlg->Destroy();

    // No page behind the address, or an address that is no web page: the
    // error, nothing written, the dialog open for another try.
    const size_t before = std::distance(fs::directory_iterator(files), fs::directory_iterator());
    // Nothing listens on this port, so the request gets no reply at all, as opposed to an error
    // page that could be saved by mistake.
    const std::string unreachable =
        "http://127.0.0.1:" + std::to_string(qvtest::UnusedLoopbackPort()) + "/gone.html";
    // The second source shows a program page, so the selected row's javascript: address is the one
    // tried. The third names a file that exists on a usual Linux system, so its refusal has to
    // come from the kind of address.
    for (const CSavePageSource& bad :
         {CSavePageSource{true, "gone", unreachable, false, "", ""},
          CSavePageSource{true, "", "quorvel-page://view-1/t/", true, "js", "javascript:alert(1)"},
          CSavePageSource{true, "local", "file:///etc/passwd", false, "", ""}}) {
        dlg = new CSaveItemPageDlg(nullptr, TestStore(), m_home.Settings(), bad);
        dlg->Show();
        ASSERT_TRUE(WaitLaidOut(dlg));
        dlg->OnOK();
        EXPECT_EQ(Boxes(), std::vector<std::string>{"保存出错!"}) << bad.viewUrl;
        EXPECT_TRUE(dlg->IsShown());
        // A dialog still shown but left disabled could not be used for another try.
        EXPECT_TRUE(dlg->IsEnabled());
        dlg->Destroy();
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(files), fs::directory_iterator()),
              static_cast<long>(before));

    // Blanks only for a name.
    dlg = new CSaveItemPageDlg(nullptr, TestStore(), m_home.Settings(), source);
    dlg->Show();
    ASSERT_TRUE(WaitLaidOut(dlg));
    // SetValue sends a text event, which ChangeValue does not.
    dlg->GetTitleEdit()->SetValue("  ");
    dlg->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"请输入您要保存的日记文件的名称!"});
    EXPECT_TRUE(dlg->IsShown());
    dlg->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
}
