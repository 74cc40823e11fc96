// The backup and restore of the blog tree and the favourites against the
// account-server double: the round trip of Chinese names through the
// server's copy, a backup that fails before sending (nothing sent, the
// server's copy kept, nothing left in Temp), a failed upload, damaged
// restores that leave the local data as it was, and the reply table.
#include "account/servertransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "account/kxzip.h"
#include "account/servertransferdialog.h"
#include "accounttestdb.h"
#include "core/files/installdir.h"
#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "core/storage/favoritesstore.h"
#include "platform/shell.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// Gives a transfer three places to read and write inside the test's own directory: the database,
// the Favorites folder and Temp. Run drives one window from start to end, and the snapshot methods
// show what it changed.
class ServerTransferTest : public accounttest::AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        m_dir = m_home.Dir();
        m_home.PointProgramHere();
        m_fav = m_dir / "Favorites";
        fs::create_directories(m_fav);
        // Points the favourites store at a folder of this test, so exports read it and restores
        // write into it. TearDown takes the setting back before the base fixture goes.
        SetFavoritesStoreFolder(m_fav.string());
        qvtest::CServerAccount a;
        a.password = "pw";
        server.AddAccount("ann", a);
        server.AddSession("GUID-ANN", "ann");
        SetAccount("ann", "GUID-ANN");
    }
    void TearDown() override {
        SetFavoritesStoreFolder("");
        AccountTest::TearDown();
    }

    // The local data: the blog tree as "group/title -> address" lines, the
    // program favourites as "folder/title -> address", the Favorites folder's
    // files with their addresses.
    static std::multiset<std::string> BlogTree() {
        // A multiset ignores the order of the rows but still counts a feed that was imported
        // twice. Ids are left out, since restored rows may get new ones. A feed in the group reads
        // "科技博客/小明的日记 -> address", one at the top level "/新闻联播 -> address".
        std::multiset<std::string> out;
        CAdoRecordset rs(TestDatabase());
        EXPECT_TRUE(
            rs.Open("select b.title as t, b.xml_url as u, ifnull(p.title,'') as g from tbl_Blog b "
                    "left join tbl_Blog p on p.id=b.parent_id"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string t, u, g;
            rs.GetString("t", &t);
            rs.GetString("u", &u);
            rs.GetString("g", &g);
            out.insert(g + "/" + t + " -> " + u);
        }
        return out;
    }
    static std::multiset<std::string> Favourites() {
        // The query starts from the items, so a folder without items leaves no line.
        std::multiset<std::string> out;
        CAdoRecordset rs(TestDatabase());
        EXPECT_TRUE(
            rs.Open("select ifnull(f.title,'') as f, i.title as t, i.url as u from tbl_FavItem i "
                    "left join tbl_Fav f on f.id=i.fav_id"));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string f, t, u;
            rs.GetString("f", &f);
            rs.GetString("t", &t);
            rs.GetString("u", &u);
            out.insert(f + "/" + t + " -> " + u);
        }
        return out;
    }
    std::set<std::string> WebFavourites() const {
        // Collects relative paths, subfolders included, so the folder 网站 and the shortcut in it
        // are two entries.
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(m_fav))
            out.insert(fs::relative(e.path(), m_fav).string());
        return out;
    }
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> out;
        if (fs::exists(m_dir / "Temp"))
            for (const auto& e : fs::directory_iterator(m_dir / "Temp"))
                out.push_back(e.path().filename().string());
        return out;
    }
    // Makes one case of each kind: a group with a feed in it, a feed at the top level, a favourite
    // in a folder and a shortcut file in a subfolder. The Chinese names test the encoding on the
    // way through the archive.
    void MakeLocalData() {
        CBlogNode group;
        group.title = "科技博客";
        group.isfolder = 1;
        ASSERT_TRUE(TestStore().InsertBlog(&group));
        // group.id is usable here because InsertBlog has filled it in. It serves as the parent and
        // as part of the address, so the two feeds get different addresses.
        for (const auto& [title, parent] :
             {std::pair<std::string, int>{"小明的日记", group.id}, {"新闻联播", 0}}) {
            CBlogNode feed;
            feed.title = title;
            feed.parent_id = parent;
            feed.xml_url = "http://127.0.0.1:9/" + std::to_string(parent) + "/rss.xml";
            ASSERT_TRUE(TestStore().InsertBlog(&feed));
        }
        CFavFolderNode folder;
        folder.title = "读书笔记";
        ASSERT_TRUE(TestStore().InsertFavFolder(&folder));
        ASSERT_TRUE(
            ExecuteSql("insert into tbl_FavItem(fav_id,title,url,saveurl,favtime) values(?,?,?,'',"
                       "'2026-01-07 10:00:00')",
                       {folder.id, "好文章", "http://127.0.0.1:9/good"}));
        fs::create_directories(m_fav / "网站");
        ASSERT_TRUE(WriteInternetShortcutUrl((m_fav / "网站" / "首页.url").string(),
                                             "http://127.0.0.1:9/home"));
    }
    // Empties the database tables only; a test that also wants the shortcut files gone removes
    // them itself. The row condition spares a blog row with id 0.
    static void ClearLocalData() {
        ASSERT_TRUE(ExecuteSql("delete from tbl_Blog where id<>0"));
        ASSERT_TRUE(ExecuteSql("delete from tbl_FavItem"));
        ASSERT_TRUE(ExecuteSql("delete from tbl_Fav"));
    }

    // Runs one transfer window until it has told its outcome.
    std::string Run(int mode, CBackupSteps steps = DefaultBackupSteps(TestStore()),
                    const std::string& shot = "") {
        // The message callback holds a reference to this local, so Run must not return while the
        // window could still call it. That is why it waits for the message first and for the
        // window's end after that.
        std::string told;
        CServerTransferDialog::CHost host;
        host.message = [&](wxWindow*, const std::string& text) { told = text; };
        host.steps = std::move(steps);
        host.tickMs = 20;
        auto* dlg =
            new CServerTransferDialog(nullptr, TestStore(), m_settings, mode, std::move(host));
        dlg->Show();
        EXPECT_TRUE(WaitLaidOut(dlg));
        // The window destroys itself when the transfer is over, which can happen during Start or
        // while events are pumped for the second screenshot. The plain pointer may be used after
        // Start only where this reference still holds.
        wxWeakRef<wxWindow> alive(dlg);
        if (!shot.empty()) GrabWindow(dlg, shot);
        dlg->Start();
        if (!shot.empty() && alive) {
            PumpEvents(400);
            if (alive) GrabWindow(dlg, shot + "_running");
        }
        EXPECT_TRUE(RunEventLoopUntil([&] { return !told.empty(); }, 15000));
        EXPECT_TRUE(RunEventLoopUntil([&] { return !alive; }, 10000))
            << "a finished transfer window goes";
        return told;
    }

    fs::path m_dir, m_fav;
};

TEST(ServerTransferNames, TheZipTwinChangesOnlyTheSuffix) {
    // The first path has ".tmp" in a directory name as well, which must stay; the second has
    // capitals, which must not be folded, since paths are case-sensitive here.
    EXPECT_EQ(ZipTwinPath("/tmp/X.tmp.d/Temp/BODYab12.tmp"), "/tmp/X.tmp.d/Temp/BODYab12.zip");
    EXPECT_EQ(ZipTwinPath("/home/Ann/Temp/BODYQx9.tmp"), "/home/Ann/Temp/BODYQx9.zip");
}

TEST_F(ServerTransferTest, BackupAndRestoreRoundTripChineseNames) {
    MakeLocalData();
    const auto tree = BlogTree(), favs = Favourites();
    const auto web = WebFavourites();
    // Guards the comparisons further down: without data at the start, an empty tree would equal an
    // empty tree and the round trip would prove nothing.
    ASSERT_EQ(tree.size(), 3u);

    EXPECT_EQ(Run(kUploadBlogTree, DefaultBackupSteps(TestStore()), "servertransfer_upload"),
              "上传博客树成功!");
    EXPECT_EQ(Run(kUploadFavorites), "上传收藏夹成功!");
    // The upload's shape: the log-on identifier, an empty note and the
    // archive in lines of 72 characters.
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string& body = requests[0].body;
    EXPECT_EQ(requests[0].Param("op"), "1");
    EXPECT_EQ(requests[0].Param("type"), "2");
    EXPECT_NE(body.find("<GUID>GUID-ANN</GUID>\r\n<NOTE></NOTE>\r\n<BODY>"), std::string::npos);
    const std::string base64 = qvtest::CAccountServer::ElementText(body, "BODY");
    // A line of 72 characters and its CR LF make 74, so a longer text must have a second line and
    // the first break must stand at offset 72.
    ASSERT_GT(base64.size(), 74u);
    EXPECT_EQ(base64.find("\r\n"), 72u);
    EXPECT_FALSE(server.GetResource("ann", 2).empty());
    EXPECT_TRUE(TempLeftovers().empty());

    // The local data has to go before the restore, or the comparisons would pass with nothing
    // imported.
    ClearLocalData();
    fs::remove_all(m_fav / "网站");
    EXPECT_EQ(Run(kDownloadBlogTree, DefaultBackupSteps(TestStore()), "servertransfer_download"),
              "下载并导入博客树成功!");
    EXPECT_EQ(Run(kDownloadFavorites), "下载并导入收藏夹成功!");
    EXPECT_EQ(BlogTree(), tree);
    EXPECT_EQ(Favourites(), favs);
    EXPECT_EQ(WebFavourites(), web);
    EXPECT_TRUE(TempLeftovers().empty());

    // A second restore finds everything there and adds nothing.
    EXPECT_EQ(Run(kDownloadBlogTree), "下载并导入博客树成功!");
    EXPECT_EQ(BlogTree(), tree);
}

TEST_F(ServerTransferTest, AFailedBackupStepSendsNothingAndKeepsTheServersCopy) {
    MakeLocalData();
    // A copy with known content makes an overwriting upload visible; an empty slot could not show
    // that the old backup was kept.
    server.SetResource("ann", 2, "the backup kept so far");
    CBackupSteps zipFails = DefaultBackupSteps(TestStore());
    // Writes part of an archive before it fails, so the check of Temp also covers a file that was
    // begun and not finished. The error text it sets is what the message carries after "压缩错误:".
    zipFails.pack = [](const std::string&, const std::string& archive, std::string& error) {
        std::ofstream(archive) << "half an archive";
        error = "磁盘已满";
        return FALSE;
    };
    CBackupSteps exportFails = DefaultBackupSteps(TestStore());
    exportFails.exportFile = [](int, const std::string&) { return FALSE; };
    EXPECT_EQ(Run(kUploadBlogTree, zipFails, "servertransfer_zip_failed"),
              "上传博客树失败!压缩错误:磁盘已满");
    EXPECT_EQ(Run(kUploadFavorites, exportFails), "上传收藏夹失败!导出文件失败!");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.GetResource("ann", 2), "the backup kept so far");
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ServerTransferTest, AFailedUploadSaysSoAndLeavesEverything) {
    MakeLocalData();
    const auto tree = BlogTree();
    server.SetResource("ann", 1, "kept");
    // A stalled server: the window plays on until the transport gives up.
    server.SetStall("/UserResource.aspx");
    EXPECT_EQ(Run(kUploadFavorites, DefaultBackupSteps(TestStore()), "servertransfer_stalled"),
              kTransferLinkInvalid);
    // Lets the held request go before the next replies are set up. The status 500 that follows
    // gives the same message as the stall, and its page is not shown to the user.
    server.ReleaseStalls();
    server.SetReply("/UserResource.aspx", 500, "text/html", "<html>服务器错误</html>");
    EXPECT_EQ(Run(kUploadFavorites), kTransferLinkInvalid);
    // Well-formed, but not the server's answer document.
    server.SetReply("/UserResource.aspx", 200, "text/xml", "<ERROR>1</ERROR>");
    EXPECT_EQ(Run(kUploadBlogTree), "上传博客树失败!意外错误!");
    EXPECT_EQ(server.GetResource("ann", 1), "kept");
    EXPECT_EQ(BlogTree(), tree);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ServerTransferTest, TwoTransfersRunSideBySide) {
    MakeLocalData();
    std::vector<std::string> told;
    // Both windows are started before the event loop runs for either, so their uploads of the same
    // kind overlap. They must not share temporary files, and each reports for itself. The loop
    // below waits for both messages, because the callbacks refer to the local told.
    for (int mode : {kUploadBlogTree, kUploadBlogTree}) {
        CServerTransferDialog::CHost host;
        host.message = [&](wxWindow*, const std::string& text) { told.push_back(text); };
        auto* dlg =
            new CServerTransferDialog(nullptr, TestStore(), m_settings, mode, std::move(host));
        dlg->Show();
        ASSERT_TRUE(dlg->Start());
    }
    ASSERT_TRUE(RunEventLoopUntil([&] { return told.size() == 2; }, 15000));
    EXPECT_EQ(told, std::vector<std::string>(2, "上传博客树成功!"));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ServerTransferTest, DamagedRestoresLeaveTheLocalDataAsItWas) {
    MakeLocalData();
    const auto tree = BlogTree(), favs = Favourites();
    const auto web = WebFavourites();
    // An archive of a cut-off OPML file, and of favourites without their
    // web half: unpacked, but not the whole document.
    auto archiveOf = [&](const std::string& text) {
        const std::string src = (m_dir / "src.txt").string(), zip = (m_dir / "a.zip").string();
        std::ofstream(src, std::ios::binary) << text;
        CKXZip packer(src);
        EXPECT_TRUE(packer.KXToZipFile(zip));
        std::ifstream in(zip, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(src);
        fs::remove(zip);
        return bytes;
    };
    // Starts with the signature of a zip entry but has no archive behind it, so the failure comes
    // from unpacking. Only the start of the message is compared, as the rest is the unpacker's own
    // wording.
    server.SetResource("ann", 2, "PK\x03\x04 not really an archive");
    const std::string broken = Run(kDownloadBlogTree);
    EXPECT_EQ(broken.rfind("下载博客树失败!解压错误:", 0), 0u) << broken;
    // The first outline is complete and the second is cut off. The unchanged tree at the end shows
    // that the complete one was not imported either.
    server.SetResource("ann", 2,
                       archiveOf("<?xml version=\"1.0\"?><opml><body><outline text=\"新的\" "
                                 "xmlUrl=\"http://127.0.0.1:9/new\"/><outline text=\"截"));
    EXPECT_EQ(Run(kDownloadBlogTree), "下载成功但导入博客树失败!");
    server.SetResource("ann", 1,
                       archiveOf("<fav><blogfav><item title=\"新\" htmlUrl=\"http://x/\"/>"
                                 "</blogfav></fav>"));
    EXPECT_EQ(Run(kDownloadFavorites), "下载成功但导入收藏夹失败!");
    EXPECT_EQ(BlogTree(), tree);
    EXPECT_EQ(Favourites(), favs);
    EXPECT_EQ(WebFavourites(), web);
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(ServerTransferTest, DownloadReplies) {
    // A reply that is not well-formed XML is quoted to the user: the open br makes the first page
    // such a reply, while the second, with its tags closed, gives the general error. An XML
    // declaration is dropped from the quoted text. An INFO document needs a BODY with content, the
    // root must be INFO even when the BODY is good, and a BODY that is not base64 has its own
    // message.
    const struct {
        const char* reply;
        const char* message;
    } cases[] = {
        {"<html><body>出错了<br></body></html>",
         "下载收藏夹失败!<html><body>出错了<br></body></html>"},
        {"<html><body>出错了</body></html>", "下载收藏夹失败!意外错误!"},
        {"<?xml version='1.0' encoding='utf-16'?>服务器忙", "下载收藏夹失败!服务器忙"},
        {"<INFO><BODY></BODY></INFO>", "下载收藏夹失败!意外错误!"},
        {"<INFO></INFO>", "下载收藏夹失败!意外错误!"},
        {"<RESULT><BODY>UEsDBA==</BODY></RESULT>", "下载收藏夹失败!意外错误!"},
        {"<INFO><BODY>%%%%</BODY></INFO>", "下载收藏夹失败!解码错误!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HandleTransferReply(TestStore(), kDownloadFavorites, c.reply), c.message)
            << c.reply;
        EXPECT_TRUE(TempLeftovers().empty()) << c.reply;
    }
    // For an upload the root element INFO decides, and its content does not matter. Another root
    // is an unexpected error, and plain text is quoted as it is for a download.
    EXPECT_EQ(HandleTransferReply(TestStore(), kUploadBlogTree, "<INFO>好</INFO>"),
              "上传博客树成功!");
    EXPECT_EQ(HandleTransferReply(TestStore(), kUploadBlogTree, "<INFO/>"), "上传博客树成功!");
    EXPECT_EQ(HandleTransferReply(TestStore(), kUploadFavorites, "<OK/>"),
              "上传收藏夹失败!意外错误!");
    EXPECT_EQ(HandleTransferReply(TestStore(), kUploadFavorites, "忙"), "上传收藏夹失败!忙");
}

}  // namespace
