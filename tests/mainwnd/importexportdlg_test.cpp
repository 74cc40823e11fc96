// The OPML and favourites import and export dialogs, driven as the user
// would: a path chosen through the browse button (the file dialog replaced
// by the test's choice), OK, and the answer in the message-box log; the
// database, the files and the tree reloads are checked afterwards.
#include "mainwnd/dialogs/importexportdlg.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "controls/pictures/imageholder.h"
#include "controls/toolkit/wxdispatcher.h"
#include "core/app/appglobals.h"
#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/opmlexchange.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, which is how Boxes() comes to report no
// message when no log was written.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stream is a temporary, so the file is closed and its bytes are written out when the
// statement ends; a dialog may open it right away.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The query must name its result column n. The value starts at -1, which no count can be, so a
// field that was not read cannot pass for an empty table.
long long Count(const std::string& sql) {
    CAdoRecordset rs(TestDatabase());
    EXPECT_TRUE(rs.Open(sql));
    int n = -1;
    rs.GetInt("n", &n);
    return n;
}

// Drives one dialog at a time through m_dlg: Open() sets it, Run(), Path() and Screenshot() work
// on it, and Close() destroys the dialog and clears it. Every Open() therefore needs its Close()
// before the next one.
class ExchangeDlgTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.Open({"Favorites"}));
        m_dir = m_home.Dir();
        setenv("QV_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        // The web half of the favourites is read from and written to this folder, so the test must
        // point it into its own home before a dialog runs.
        SetFavoritesStoreFolder((m_dir / "Favorites").string());
        m_log = m_dir / "boxes.log";
        // Message boxes answer into this file instead of waiting for a click, which would stop the
        // test.
        setenv("QV_MESSAGEBOX_LOG", m_log.c_str(), 1);
        // Called while an import is running. The hook captures the fixture, so TearDown has to
        // remove it before the fixture goes.
        SetRebuildBlogTreeHook([this] {
            ++m_rebuilds;
            // The exchange runs under the busy scope.
            if (m_dlg) {
                // Sampled here because the busy state is over again when OnOK() returns: busy
                // cursor, disabled dialog, running animation and visible strip must all hold at
                // this moment.
                m_busySeen = wxIsBusy() && !m_dlg->IsEnabled() &&
                             m_dlg->GetAnimation()->GetState() == CGifAnimator::kRunning &&
                             m_dlg->GetAnimation()->GetStripWindow()->IsShown();
            }
        });
    }
    void TearDown() override {
        SetRebuildBlogTreeHook(nullptr);
        m_home.Close();
        SetFavoritesStoreFolder("");
        unsetenv("QV_MESSAGEBOX_LOG");
        unsetenv("QV_REGISTRY_DIR");
    }

    // What the frame hands its dialogs: the test's choice for the file
    // dialog and counted reloads.
    CFileExchangeContext Context() {
        // The chooser notes what the dialog asked for and answers with m_choice. An empty m_choice
        // stands for a cancelled file dialog, since the chooser then returns false.
        CFileExchangeContext context;
        context.reload = {[this] { ++m_favReloads; }, [this] { ++m_webReloads; }};
        context.chooser = [this](wxWindow*, bool save, const std::string& start,
                                 const std::string& filter, std::string& chosen) {
            m_chooserSave = save;
            m_chooserStart = start;
            m_chooserFilter = filter;
            chosen = m_choice;
            return !m_choice.empty();
        };
        return context;
    }
    // The dialog is shown without a modal loop, so the test goes on while it is open. An
    // exportFlag of 1 makes it export, 0 import. It lives on the heap and must be ended through
    // Close(), not delete.
    template <class Dlg>
    Dlg* Open(int exportFlag) {
        Dlg* dlg = new Dlg(nullptr, TestStore(), exportFlag, Context());
        dlg->Show();
        m_dlg = dlg;
        EXPECT_TRUE(WaitLaidOut(dlg));
        return dlg;
    }
    void Close() {
        // Destroy() on a top-level window only schedules the deletion, so the loop has to turn
        // until the window is gone. m_dlg is cleared before that, so the rebuild hook cannot reach
        // a dialog that is being deleted.
        wxWindow* closed = m_dlg;
        if (m_dlg) m_dlg->Destroy();
        m_dlg = nullptr;
        EXPECT_TRUE(RunEventLoopUntil([&] { return !closed || !TopLevelStands(closed); }));
    }
    // Browse with this choice, then OK.
    void Run(const std::string& choice) {
        // Must be set before OnBrowse(), which asks the chooser at once. The queued calls are run
        // at the end, so what the exchange left in the queue has happened before the test checks
        // anything.
        m_choice = choice;
        m_dlg->OnBrowse();
        m_dlg->OnOK();
        EXPECT_TRUE(RunQueuedCalls());
    }
    // Reading also removes the log, so each call returns only the messages since the one before. A
    // second call for the same step would give an empty list.
    std::vector<std::string> Boxes() {
        std::vector<std::string> lines;
        std::istringstream in(ReadBytes(m_log));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(m_log);
        return lines;
    }
    std::string Path() const { return m_dlg->GetPathEdit()->GetValue().utf8_string(); }
    // The ASSERT inside ends only this helper; the calling test goes on with its remaining checks.
    void Screenshot(const std::string& name) {
        m_dlg->Raise();
        EXPECT_TRUE(WaitLaidOut(m_dlg));
        const wxRect r = m_dlg->GetScreenRect();
        const wxImage shot = SaveScreenshot(r, name);
        ASSERT_TRUE(shot.IsOk());
        EXPECT_EQ(shot.GetSize(), r.GetSize());
    }
    // InsertBlog fills in the node's id, which is returned so that it can serve as the parent of
    // further feeds. A folder is a row with isfolder 1 and no address.
    int AddBlog(const std::string& title, const std::string& url, int parent, int folder) {
        CBlogNode n;
        n.title = title;
        n.xml_url = url;
        n.parent_id = parent;
        n.isfolder = folder;
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        return n.id;
    }

    qvtest::CProgramHome m_home{"qv-xdlg"};
    fs::path m_dir, m_log;
    CFileExchangeDlg* m_dlg = nullptr;
    std::string m_choice;
    bool m_chooserSave = false;
    std::string m_chooserStart, m_chooserFilter;
    // These add up over all dialogs of a test, so a test that checks them again after a second
    // exchange has to reset them first.
    int m_rebuilds = 0, m_favReloads = 0, m_webReloads = 0;
    bool m_busySeen = false;
};

}  // namespace

// Takes a folder with one feed and a second feed at the top level through a file and back, so both
// the rows and their nesting are checked.
TEST_F(ExchangeDlgTest, OpmlExportAndImportThroughTheDialogs) {
    const int folder = AddBlog("技术", "", 0, 1);
    AddBlog("Example Feed", "http://feeds.example.org/rss.xml", folder, 0);
    AddBlog("博客中国", "http://blog.example.cn/atom.xml", 0, 0);

    auto* out = Open<COpmlImportExportDlg>(1);
    EXPECT_EQ(out->GetOkButton()->GetLabel(), wxString::FromUTF8("导出"));
    EXPECT_EQ(out->GetCancelButton()->GetLabel(), wxString::FromUTF8("关闭"));
    EXPECT_TRUE(out->IsAnimationLoaded());
    Screenshot("opml_export_dialog");
    // A save name without extension gets ".opml".
    Run((m_dir / "tree").string());
    EXPECT_TRUE(m_chooserSave);
    // The file dialog is offered a default name in the home's Data folder; the choice made in
    // Run() replaces it.
    EXPECT_EQ(m_chooserStart, (m_dir / "Data" / "QuorvelList.opml").string());
    EXPECT_EQ(m_chooserFilter, "OPML 文件 (*.opml)|*.opml|所有文件 (*.*)|*.*");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导出博客OPML文件成功!"});
    // Success ends the dialog by setting its return code and hiding it. The object still exists
    // until Close(), so out may be used here.
    EXPECT_EQ(out->GetReturnCode(), wxID_OK);
    EXPECT_FALSE(out->IsShown());
    const std::string opml = ReadBytes(m_dir / "tree.opml");
    EXPECT_NE(opml.find("http://feeds.example.org/rss.xml"), std::string::npos);
    EXPECT_NE(opml.find("http://blog.example.cn/atom.xml"), std::string::npos);
    Close();

    // With the table emptied, whatever the import leaves there can only come from the file.
    ASSERT_TRUE(ExecuteSql("delete from tbl_Blog"));
    auto* in = Open<COpmlImportExportDlg>(0);
    EXPECT_EQ(in->GetOkButton()->GetLabel(), wxString::FromUTF8("导入"));
    Screenshot("opml_import_dialog");
    // The blanks and the tab around the path must be trimmed, or no file of that name would be
    // found.
    Run("  " + (m_dir / "tree.opml").string() + " \t");
    EXPECT_FALSE(m_chooserSave);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入博客OPML文件成功!"});
    EXPECT_EQ(m_rebuilds, 1);
    EXPECT_TRUE(m_busySeen);
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog where isfolder=0"), 2);
    // The parent is looked up by its title and not by the id from above, since the import inserts
    // the folder as a new row.
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog b join tbl_Blog f on b.parent_id=f.id "
                    "where f.title='技术' and b.xml_url='http://feeds.example.org/rss.xml'"),
              1);
    // The strip is gone and the dialog takes input again.
    EXPECT_TRUE(in->IsEnabled());
    EXPECT_EQ(in->GetAnimation()->GetState(), CGifAnimator::kStopped);
    EXPECT_FALSE(in->GetAnimation()->GetStripWindow()->IsShown());
    EXPECT_FALSE(in->IsShown());
    Close();

    // Again into a database that holds every feed: success, nothing added.
    auto* again = Open<COpmlImportExportDlg>(0);
    (void)again;
    // The count of 3 below is the folder and its two feeds, so the folder was not added a second
    // time either.
    Run((m_dir / "tree.opml").string());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入博客OPML文件成功!"});
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 3);
    Close();
}

// A file of many feeds through the dialog. While it is stored the window's
// event loop keeps turning: a timer of the test runs while the import's
// transaction is open and finds the count of what is stored on the hint
// line. A message posted to a window meanwhile waits for the end and finds
// every feed stored; and a file with a feed that cannot be stored leaves
// nothing behind.
TEST_F(ExchangeDlgTest, ALargeImportKeepsTheLoopTurningAndIsWholeOrNothing) {
    // Large enough for the timer to tick many times while the import's transaction is open.
    constexpr int kFeeds = 20000;
    std::string text = "<opml><body><outline title=\"大分类\">";
    for (int i = 0; i < kFeeds; ++i) {
        const std::string n = std::to_string(i);
        text += "<outline title=\"博客" + n + "\" xmlUrl=\"http://big.test/" + n + ".xml\"/>";
    }
    WriteBytes(m_dir / "big.opml", text + "</outline></body></opml>");

    // The failing round comes last, so the trigger it creates never touches the round that must
    // succeed. Each round empties the table first, because the successful one leaves its rows
    // behind.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a feed cannot be stored" : "stored whole");
        ASSERT_TRUE(ExecuteSql("delete from tbl_Blog"));
        if (failing) {
            // Makes the insert of one late feed fail. Taken in file order, the folder and 19,000
            // feeds are in by then, and all of them have to be rolled back.
            ASSERT_TRUE(ExecuteSql(
                "create trigger full_disk before insert on tbl_Blog when "
                "new.xml_url='http://big.test/19000.xml' begin select raise(abort,'full'); end"));
        }
        auto* in = Open<COpmlImportExportDlg>(0);
        int ticksInside = 0;
        bool countShown = false;
        long long storedWhenHandled = -1;
        // Handles the posted message by counting the rows it can see. If it were delivered during
        // the transaction, it would find a partial count; -1 means that it has not been handled
        // yet.
        CMessageWindow window(&CWxDispatcher::Get(), [&](UINT, WPARAM, LPARAM) -> LRESULT {
            storedWhenHandled = Count("select count(*) as n from tbl_Blog");
            return 0;
        });
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // SQLite reports autocommit as on outside a transaction, so ticks before the import
            // begins and after it ends are ignored.
            if (sqlite3_get_autocommit(TestDatabase().Handle())) return;
            // Only the first tick inside the transaction posts the message, so the handler runs
            // once per round.
            if (ticksInside++ == 0) PostMessage(window.GetHwnd(), WM_USER, 0, 0);
            // An early tick may come before the hint line shows its count, so this one is passed
            // over and a later one has to find the text.
            if (in->GetHintLabel()->GetText().find("正在导入：") == std::string::npos) return;
            // The count as the user sees it, once.
            if (!countShown && !failing) SaveScreenshot(in->GetScreenRect(), "opml_import_count");
            countShown = true;
        });
        timer.Start(5);
        // The import runs inside this call. The timer is stopped right after it, so the ticks
        // counted came from the loop turning during the call.
        Run((m_dir / "big.opml").string());
        timer.Stop();
        EXPECT_GT(ticksInside, 0);
        EXPECT_TRUE(countShown);
        // The message may still be waiting when Run() returns, so the loop is turned until the
        // handler has set the count.
        ASSERT_TRUE(RunEventLoopUntil([&] { return storedWhenHandled >= 0; }, 10000));
        // A whole import stores the 20,000 feeds and their folder, 20,001 rows. After the failure
        // not even the folder may remain.
        const long long stored = failing ? 0 : kFeeds + 1;
        EXPECT_EQ(storedWhenHandled, stored);
        EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), stored);
        EXPECT_EQ(Boxes(), std::vector<std::string>{failing ? "导入博客OPML文件失败!"
                                                            : "导入博客OPML文件成功!"});
        Close();
    }
    ASSERT_TRUE(ExecuteSql("drop trigger full_disk"));
}

TEST_F(ExchangeDlgTest, OpmlFailuresKeepTheDialogOpen) {
    auto* in = Open<COpmlImportExportDlg>(0);
    // Blanks only: the empty-path message, nothing runs, the focus goes to
    // the path.
    in->GetPathEdit()->SetValue(" \t  ");
    in->OnOK();
    // The focus may change only when events are handled, so it is waited for before it is checked.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return wxWindow::FindFocus() == in->GetPathEdit()->GetEdit(); }, 10000));
    EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择你要导入的文件名!"});
    EXPECT_TRUE(in->IsShown());
    EXPECT_EQ(wxWindow::FindFocus(), in->GetPathEdit()->GetEdit());

    // A file that is no OPML: the failure message, the path as it was.
    WriteBytes(m_dir / "bad.opml", "<html><body>not a list</body></html>");
    Run((m_dir / "bad.opml").string());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入博客OPML文件失败!"});
    EXPECT_EQ(Path(), (m_dir / "bad.opml").string());
    EXPECT_TRUE(in->IsShown());
    EXPECT_TRUE(in->IsEnabled());
    // A failed import must not rebuild the tree, as nothing in the database has changed.
    EXPECT_EQ(m_rebuilds, 0);
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 0);
    // A cancelled file dialog changes nothing.
    m_choice.clear();
    // The cleared choice makes the chooser return false, and the path of the failed import has to
    // stay in the box.
    in->OnBrowse();
    EXPECT_EQ(Path(), (m_dir / "bad.opml").string());
    Close();

    auto* out = Open<COpmlImportExportDlg>(1);
    out->GetPathEdit()->SetValue("");
    out->OnOK();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"请选择你要导出的文件名!"});
    // The export does not create missing folders, so it fails here. The same dialog is used again,
    // since the empty path before left it open.
    Run((m_dir / "no such folder" / "tree.opml").string());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导出博客OPML文件失败!"});
    EXPECT_TRUE(out->IsShown());
    Close();
}

TEST_F(ExchangeDlgTest, FavouritesExportAndImportThroughTheDialogs) {
    // The favourites have two halves: folders and items in the database, and .url files below the
    // Favorites folder. One of each is set up so that the export has to cover both.
    CFavFolderNode folder;
    folder.parent_id = 0;
    folder.title = "读物";
    ASSERT_TRUE(TestStore().InsertFavFolder(&folder));
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_FavItem(fav_id,title,url,saveurl,favtime) values(?,?,?,'',"
                   "'2026-12-01 10:00:00')",
                   {folder.id, "一篇文章", "http://blog.example.org/post/1"}));
    fs::create_directories(m_dir / "Favorites" / "Links");
    WriteBytes(m_dir / "Favorites" / "Links" / "Example.url",
               "[InternetShortcut]\r\nURL=http://www.example.com/\r\n");

    auto* out = Open<CFavXmlImportExportDlg>(1);
    Screenshot("favxml_export_dialog");
    // As with OPML, a name without an extension gets the default one, so the file read below is
    // fav.xml.
    Run((m_dir / "fav").string());
    EXPECT_EQ(m_chooserStart, (m_dir / "Data" / "BlogFavList.xml").string());
    EXPECT_EQ(m_chooserFilter, "XML 文件 (*.xml)|*.xml|所有文件 (*.*)|*.*");
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导出收藏夹XML文件成功!"});
    EXPECT_FALSE(out->IsShown());
    const std::string xml = ReadBytes(m_dir / "fav.xml");
    EXPECT_NE(xml.find("http://blog.example.org/post/1"), std::string::npos);
    EXPECT_NE(xml.find("http://www.example.com/"), std::string::npos);
    Close();
    // An export changes no favourites, so no tree is reloaded.
    EXPECT_EQ(m_favReloads, 0);

    // Both halves are removed, so the row, its folder and the .url file found later must have been
    // made by the import.
    ASSERT_TRUE(ExecuteSql("delete from tbl_FavItem"));
    ASSERT_TRUE(ExecuteSql("delete from tbl_Fav"));
    fs::remove_all(m_dir / "Favorites" / "Links");
    auto* in = Open<CFavXmlImportExportDlg>(0);
    Screenshot("favxml_import_dialog");
    Run((m_dir / "fav.xml").string());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入收藏夹XML文件成功!"});
    EXPECT_FALSE(in->IsShown());
    // The join checks that the item hangs under the folder of its old title, whatever id the new
    // folder got.
    EXPECT_EQ(Count("select count(*) as n from tbl_FavItem i join tbl_Fav f on i.fav_id=f.id "
                    "where f.title='读物' and i.url='http://blog.example.org/post/1'"),
              1);
    EXPECT_TRUE(fs::exists(m_dir / "Favorites" / "Links" / "Example.url"));
    EXPECT_EQ(m_favReloads, 1);
    EXPECT_EQ(m_webReloads, 1);
    Close();
}

// Unlike the OPML import, this one is not all or nothing: the file has only the program half,
// which is stored although the import as a whole reports failure and keeps the dialog open.
TEST_F(ExchangeDlgTest, FavouritesImportWithoutWebHalfFailsButShowsWhatWentIn) {
    WriteBytes(m_dir / "half.xml",
               "<?xml version='1.0' encoding='UTF-8' ?>\r\n<fav><blogfav>"
               "<item title=\"旧收藏\" htmlUrl=\"\"><item title=\"a\" "
               "htmlUrl=\"http://a.example.org/\" /></item>"
               "</blogfav></fav>");
    auto* in = Open<CFavXmlImportExportDlg>(0);
    Run((m_dir / "half.xml").string());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入收藏夹XML文件失败!"});
    EXPECT_TRUE(in->IsShown());
    EXPECT_EQ(Path(), (m_dir / "half.xml").string());
    // The program half went in, and the tree is reloaded to show it.
    EXPECT_EQ(Count("select count(*) as n from tbl_FavItem where url='http://a.example.org/'"), 1);
    // Both reloads run once in spite of the failure, including the one for the web half that was
    // missing from the file.
    EXPECT_EQ(m_favReloads, 1);
    EXPECT_EQ(m_webReloads, 1);
    Close();

    // A file that does not load at all: failure, no reload.
    WriteBytes(m_dir / "junk.xml", "no xml here");
    // Set back because the import before has already counted one reload.
    m_favReloads = 0;
    Open<CFavXmlImportExportDlg>(0);
    Run((m_dir / "junk.xml").string());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入收藏夹XML文件失败!"});
    EXPECT_EQ(m_favReloads, 0);
    Close();
}

// The dialog lives on the stack and m_dlg stays null, so the rebuild hook only counts here and the
// helpers that work on m_dlg cannot be used.
TEST_F(ExchangeDlgTest, ModalDialogEndsWithOkAfterASuccessfulImport) {
    AddBlog("One", "http://one.example.org/rss", 0, 0);
    ASSERT_TRUE(ExportOpmlFile(TestStore(), (m_dir / "one.opml").string()));
    ASSERT_TRUE(ExecuteSql("delete from tbl_Blog"));
    COpmlImportExportDlg dlg(nullptr, TestStore(), 0, Context());
    m_choice = (m_dir / "one.opml").string();
    // ShowModal() does not return until the dialog ends, so the steps are queued beforehand and
    // run in its own loop. A button event is sent instead of calling OnOK(), which also checks
    // that the button is connected.
    wxTheApp->CallAfter([&] {
        dlg.OnBrowse();
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dlg.GetOkButton());
        dlg.GetOkButton()->GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"导入博客OPML文件成功!"});
    EXPECT_EQ(Count("select count(*) as n from tbl_Blog"), 1);
    EXPECT_EQ(m_rebuilds, 1);
}

TEST(FileExchangeTexts, PathsAndTexts) {
    // The extension is added only when the file name has none. Case does not matter, so ".OPML" is
    // kept, and the dot in the folder "v1.2" does not count as an extension of "list".
    EXPECT_EQ(WithDefaultExtension("/tmp/list", "opml"), "/tmp/list.opml");
    EXPECT_EQ(WithDefaultExtension("/tmp/list.OPML", "opml"), "/tmp/list.OPML");
    EXPECT_EQ(WithDefaultExtension("/tmp/v1.2/list", "xml"), "/tmp/v1.2/list.xml");
    const CFileExchangeTexts t = GetFileExchangeTexts(EFileExchange::Favorites, 1);
    EXPECT_EQ(t.caption, "<b><font size=\"+2\" face=\"宋体\" color=\"green\">导出收藏</font></b>");
    EXPECT_EQ(t.label,
              "<font size=\"0\" face=\"宋体\" color=\"blue\">请选择您要导出的源文件(XML)：</font>");
    // The exchange itself also treats a path of blanks as empty and reports it by its result,
    // without a dialog.
    EXPECT_EQ(RunFileExchange(TestStore(), EFileExchange::Opml, 0, "   "),
              EFileExchangeResult::EmptyPath);
}

// Enter and Escape must neither run the export nor close the dialog, and closing it must not run
// the export. The file that never appears is the proof for both.
TEST_F(ExchangeDlgTest, KeysNeverCloseAndCloseRunsNothing) {
    AddBlog("One", "http://one.example.org/rss", 0, 0);
    auto* dlg = Open<COpmlImportExportDlg>(1);
    const std::string file = (m_dir / "keys.opml").string();
    dlg->GetPathEdit()->SetValue(wxString::FromUTF8(file));
    wxUIActionSimulator sim;
    dlg->Raise();
    // Without a window manager the keys go to the window under the pointer,
    // which an earlier test may have left anywhere.
    const wxRect box = dlg->GetPathEdit()->GetScreenRect();
    sim.MouseMove(box.GetLeft() + box.GetWidth() / 2, box.GetTop() + box.GetHeight() / 2);
    dlg->GetPathEdit()->SetFocus();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return wxWindow::FindFocus() == dlg->GetPathEdit()->GetEdit(); }, 10000));
    // The caret goes to the end so that the typed letter is appended, which gives the text file +
    // "x" waited for below.
    dlg->GetPathEdit()->GetEdit()->SetInsertionPointEnd();
    sim.Char(WXK_RETURN);
    sim.Char(WXK_ESCAPE);
    sim.Char('x');  // shows that the keys reached the path box
    // The last key's effect: the two before it have been taken by then.
    EXPECT_TRUE(RunEventLoopUntil([&] { return Path() == file + "x"; }, 15000));
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(Path(), file + "x");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(Boxes().empty());

    // "关闭" ends the dialog without running the exchange.
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    // The event is built by hand, so the button that sent it has to be filled in as a real click
    // would do.
    click.SetEventObject(dlg->GetCancelButton());
    dlg->GetCancelButton()->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(RunEventLoopUntil([&] { return !dlg->IsShown(); }));
    EXPECT_FALSE(dlg->IsShown());
    EXPECT_EQ(dlg->GetReturnCode(), wxID_CANCEL);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(Boxes().empty());
    Close();

    // So does the close box.
    auto* fav = Open<CFavXmlImportExportDlg>(1);
    fav->GetPathEdit()->SetValue(wxString::FromUTF8(file));
    // This is the window's own Close(), as sent by the close box. It only hides the dialog, so fav
    // can still be asked afterwards and the fixture's Close() has to destroy it.
    fav->Close();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !fav->IsShown(); }));
    EXPECT_FALSE(fav->IsShown());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(Boxes().empty());
    Close();
}
