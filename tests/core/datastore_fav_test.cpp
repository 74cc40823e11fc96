/*
 * Checks the data store's handling of favourite folders and items, accounts with their binary
 * columns, messages, and the refresh of a profile from an account server. Each test drives the
 * store through its own calls and then compares what those calls return with rows read by plain
 * SQL. The folder tests rest on a stored path that strings together the ids from the top folder
 * down, which gives both depth and subtree. The profile tests add a local HTTP server whose
 * replies are changed between calls, so that a refresh can be seen to succeed, fall back or leave
 * the row alone. The test clock stands still until SetNow moves it, which lets times be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "accountserver.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/datastore.h"
#include "core/transport/httptransport.h"
#include "dbtestutil.h"
#include "testdatabase.h"

namespace {

using dbtest::QueryInt;
using dbtest::QueryText;

// The helpers use EXPECT rather than ASSERT because gtest's ASSERT macros return without a value
// and so cannot stand in a function that returns one.
class FavStoreTest : public dbtest::DatabaseTest {
protected:
    // The id comes from the node after the insert, so this relies on InsertFavFolder writing the
    // new key back into it. Parent 0 puts the folder at the top.
    static int AddFolder(const std::string& title, int parent = 0) {
        CFavFolderNode node;
        node.title = title;
        node.parent_id = parent;
        EXPECT_TRUE(TestStore().InsertFavFolder(&node)) << title;
        return node.id;
    }
    // CListRow is a general row, and for a favourite its fields are used as follows: nSecond is
    // the folder, strFirst the title, strSecond the address and strThird the address of the saved
    // copy.
    static void AddItem(int folder, const std::string& title, const std::string& url,
                        const std::string& saveurl = "") {
        CListRow row;
        row.nSecond = folder;
        row.strFirst = title;
        row.strSecond = url;
        row.strThird = saveurl;
        EXPECT_TRUE(TestStore().SaveFavItem(&row)) << url;
    }
    // Collects the walk below a parent. The second number of each pair is read from parent_id, but
    // in this walk that field carries the signed depth and not the id of a parent.
    static std::vector<std::pair<std::string, int>> Tree(int parent = 0) {
        std::vector<std::pair<std::string, int>> out;
        EXPECT_TRUE(TestStore().EnumFavFolderTree(
            [&](CFavFolderNode* n, void* ctx) {
                // The context pointer has to reach the callback unchanged, and the address of the
                // result vector serves as a recognisable value.
                EXPECT_EQ(&out, ctx);
                out.emplace_back(n->title, n->parent_id);
            },
            &out, parent));
        return out;
    }
};

TEST_F(FavStoreTest, FolderWalksFollowTheTreeByTitle) {
    // C is created before A so that the order of ids differs from the order of titles, and a walk
    // sorted by id cannot pass for one sorted by title.
    int c = AddFolder("C");
    int a = AddFolder("A");
    int b = AddFolder("B", a);
    int d = AddFolder("D", b);
    // The path of D is made of the formatted ids of A, B and D in that order, so it includes the
    // folder's own id as its last part.
    EXPECT_EQ(
        CDataStore::FormatPathId(a) + CDataStore::FormatPathId(b) + CDataStore::FormatPathId(d),
        QueryText("select path from tbl_Fav where id=?", {d}));

    // Depth from the path, negative for a folder without sub-folders.
    using Walk = std::vector<std::pair<std::string, int>>;
    // D has two folders above it and none below, hence -3; A sits at the top and holds B, hence 1.
    EXPECT_EQ((Walk{{"A", 1}, {"B", 2}, {"D", -3}, {"C", -1}}), Tree());
    // Starting at A leaves A itself out, and depth still counts from the root: B stays at 2
    // instead of becoming 1.
    EXPECT_EQ((Walk{{"B", 2}, {"D", -3}}), Tree(a));

    std::vector<std::pair<std::string, int>> walk;
    // Unlike the tree walk, EnumFavFolders leaves the real parent id in parent_id.
    auto collect = [&](CFavFolderNode* n) { walk.emplace_back(n->title, n->parent_id); };
    ASSERT_TRUE(TestStore().EnumFavFolders(collect, 0, FALSE));
    EXPECT_EQ((Walk{{"A", 0}, {"B", a}, {"D", b}, {"C", 0}}), walk);
    walk.clear();
    ASSERT_TRUE(TestStore().EnumFavFolders(collect, 0, TRUE));
    // With TRUE, C comes ahead of A, which here is both the reverse of title order and the order
    // of creation. A parent still precedes its sub-folders.
    EXPECT_EQ((Walk{{"C", 0}, {"A", 0}, {"B", a}, {"D", b}}), walk);

    std::vector<std::string> titles;
    std::vector<DWORD> ids;
    // The two overloads take the folder last or first. Both append to the vectors without clearing
    // them, so the second call adds B after A and C. Only direct children are listed, which is why
    // D is absent.
    ASSERT_TRUE(TestStore().GetFavFolderList(&titles, &ids, 0));
    ASSERT_TRUE(TestStore().GetFavFolderList(a, &titles, &ids));
    EXPECT_EQ((std::vector<std::string>{"A", "C", "B"}), titles);
    EXPECT_EQ((std::vector<DWORD>{DWORD(a), DWORD(c), DWORD(b)}), ids);

    std::string path;
    EXPECT_FALSE(TestStore().GetFavFolderPath(999, &path));
    // Renaming moves the folder among its siblings, now behind C, while the depths below it stay
    // the same because paths are built from ids. The quote in the title must survive the update.
    ASSERT_TRUE(TestStore().RenameFavFolder("Z's", a));
    EXPECT_EQ((Walk{{"C", -1}, {"Z's", 1}, {"B", 2}, {"D", -3}}), Tree());
}

TEST_F(FavStoreTest, FolderMarkUpNestsFoldersAndMasksTitles) {
    int a = AddFolder("<A&\"'>");
    AddFolder("内层", a);
    AddFolder("B");
    std::string xml;
    ASSERT_TRUE(TestStore().GetFavFolderTreeXml(&xml));
    // The expected text relies on the three inserts getting consecutive ids.
    int inner = a + 1, b = a + 2;
    // A folder with sub-folders becomes a folder element that encloses them, one without becomes a
    // closed item element, and the root is written as a folder with id 0.
    EXPECT_EQ(
        "<?xml version=\"1.0\">\r\n<root>\r\n<folder name=\"日记收藏夹\" id=\"0\">\r\n"
        "<folder name=\"?A????\" id=\"" +
            std::to_string(a) + "\">\r\n<item name=\"内层\" id=\"" + std::to_string(inner) +
            "\" />\r\n</folder>\r\n<item name=\"B\" id=\"" + std::to_string(b) +
            "\" />\r\n</folder>\r\n</root>",
        xml);
}

TEST_F(FavStoreTest, SubtreeDeletionTakesOnlyTheSubtreeAndItsItems) {
    // Folders 1..9 at the top, 10 at the top with child 11: the path of 11
    // ("0000000010" "0000000011") holds folder 1's path inside it.
    std::vector<int> ids;
    for (int i = 1; i <= 10; ++i) ids.push_back(AddFolder("F" + std::to_string(i)));
    // The rest of the test uses literal ids such as 1, 5 and 10, so it stops here if numbering
    // does not start at 1.
    ASSERT_EQ(1, ids[0]);
    // In the joined path, folder 1's ten digits begin at offset 9. Only a match that respects the
    // ten-character steps, or starts at the beginning, tells the two folders apart.
    int eleven = AddFolder("F11", 10);
    ASSERT_EQ(11, eleven);
    int child = AddFolder("F1 child", 1);
    AddItem(1, "one", "http://one/");
    AddItem(child, "child", "http://child/");
    AddItem(eleven, "eleven", "http://eleven/");

    // The 99 already in the list must still be there afterwards: deleted ids are appended, the
    // folder itself first and then its child.
    std::vector<DWORD> deleted{99};
    ASSERT_TRUE(TestStore().DeleteFavFolderSubtree(1, &deleted));
    EXPECT_EQ((std::vector<DWORD>{99, 1, DWORD(child)}), deleted);
    // Twelve folders were created and two are gone; of the three items only the one in folder 11
    // remains.
    EXPECT_EQ(10, QueryInt("select count(*) from tbl_Fav"));
    EXPECT_EQ(1, QueryInt("select count(*) from tbl_Fav where id=11"));
    EXPECT_EQ(1, QueryInt("select count(*) from tbl_FavItem"));
    EXPECT_EQ("http://eleven/", QueryText("select url from tbl_FavItem"));

    // The root, an unknown folder and a folder without a path are refused.
    ASSERT_TRUE(ExecuteSql("update tbl_Fav set path='' where id=5"));
    // A folder without a path is a special risk, since a prefix that is missing would match every
    // folder. Each refusal must also leave the list of deleted ids untouched.
    for (int id : {0, 999, 5, -1}) {
        SCOPED_TRACE(id);
        deleted.clear();
        EXPECT_FALSE(TestStore().DeleteFavFolderSubtree(id, &deleted));
        EXPECT_TRUE(deleted.empty());
    }
    EXPECT_EQ(10, QueryInt("select count(*) from tbl_Fav"));
}

// An address identifies an item across all folders. Saving it again updates folder, title and time
// in the existing row, but a saved copy that is already recorded wins over the new one.
TEST_F(FavStoreTest, SavingAnAddressAgainMovesTheItemAndKeepsItsCopy) {
    int f1 = AddFolder("one"), f2 = AddFolder("two");
    CListRow row;
    row.nSecond = f1;
    row.strFirst = "First";
    row.strSecond = "http://example.com/Post?id=1";
    row.strThird = "/saved/copy.htm";
    row.date = CDateTime(2026, 1, 1, 8, 0, 0);
    ASSERT_TRUE(TestStore().SaveFavItem(&row));
    row.nSecond = f2;
    row.strFirst = "Second";
    row.strSecond = "HTTP://EXAMPLE.COM/post?id=1";  // the same address, other case
    row.strThird = "/other.htm";
    row.date = CDateTime(2026, 2, 2, 9, 0, 0);
    ASSERT_TRUE(TestStore().SaveFavItem(&row));

    std::vector<CListRow> rows;
    // Copies the row, so the vector does not depend on the pointer after the callback returns.
    auto keep = [&](CListRow* r) { rows.push_back(*r); };
    int done = -1;
    // The final callback receives 1 when the whole list was delivered. Presetting done to -1 shows
    // that it was called at all.
    ASSERT_TRUE(TestStore().EnumFavItems(keep, f2, [&](int d) { done = d; }));
    EXPECT_EQ(1, done);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(f2, rows[0].nSecond);
    EXPECT_EQ("Second", rows[0].strFirst);
    EXPECT_EQ("/saved/copy.htm", rows[0].strThird);
    EXPECT_EQ(CDateTime(2026, 2, 2, 9, 0, 0), rows[0].date);
    EXPECT_EQ(1, QueryInt("select count(*) from tbl_FavItem"));

    // An item needs an address, since that is what a later save is matched by.
    row.strSecond = "";
    EXPECT_FALSE(TestStore().SaveFavItem(&row));
    EXPECT_FALSE(TestStore().SaveFavItem(nullptr));

    ASSERT_TRUE(
        ExecuteSql("insert into tbl_FavItem(fav_id,title,url) values(?,'B','http://b/')", {f1}));
    // A row without a time (older files) shows the current time.
    ASSERT_TRUE(ExecuteSql(
        "insert into tbl_FavItem(fav_id,title,url,favtime) values(?,'a','http://a/',null)", {f1}));
    std::vector<std::string> titles, urls;
    ASSERT_TRUE(TestStore().GetFavItemList(f1, &titles, &urls));
    // Titles sort without regard to case. By byte value "B" would come before "a".
    EXPECT_EQ((std::vector<std::string>{"a", "B"}), titles);
    EXPECT_EQ((std::vector<std::string>{"http://a/", "http://b/"}), urls);
    rows.clear();
    // Moves the clock away from the time of the inserts, so the date checked below can only come
    // from the moment of reading.
    SetNow(CDateTime(2026, 12, 20, 1, 2, 3));
    ASSERT_TRUE(TestStore().EnumFavItems(keep, f1, nullptr));
    ASSERT_EQ(2u, rows.size());
    for (const auto& r : rows)
        if (r.strFirst == "a") {
            EXPECT_EQ(CDateTime(2026, 12, 20, 1, 2, 3), r.date);
        }
}

TEST_F(FavStoreTest, SavedCopyAddressGoesToEveryItemOfTheAddress) {
    int f = AddFolder("f");
    AddItem(f, "x", "http://x/", "old");
    // Goes in by SQL because SaveFavItem would treat this address as the one above in another case
    // and move that item instead of adding a second.
    ASSERT_TRUE(
        ExecuteSql("insert into tbl_FavItem(fav_id,title,url) values(?,'x2','http://X/')", {f}));
    AddItem(f, "y", "http://y/", "keep");
    ASSERT_TRUE(TestStore().SetFavItemSaveUrl("http://x/", "/copy's.htm"));
    EXPECT_EQ(2, QueryInt("select count(*) from tbl_FavItem where saveurl='/copy''s.htm'"));
    EXPECT_EQ("keep", QueryText("select saveurl from tbl_FavItem where url='http://y/'"));
    // An address that no item has is not an error: the call succeeds and changes no row.
    ASSERT_TRUE(TestStore().SetFavItemSaveUrl("http://nowhere/", "z"));
    EXPECT_EQ(0, QueryInt("select count(*) from tbl_FavItem where saveurl='z'"));

    int id = QueryInt("select id from tbl_FavItem where url='http://y/'");
    ASSERT_TRUE(TestStore().DeleteFavItem(id));
    EXPECT_EQ(2, QueryInt("select count(*) from tbl_FavItem"));
}

TEST_F(FavStoreTest, AccountsAndTheirBlobs) {
    CUserInfo user;
    user.myuser = "alice";
    user.nickname = "爱丽丝";
    user.pic = "7";
    user.msn = "a@b";
    user.lasttime = CDateTime(2025, 5, 5, 5, 5, 5);
    ASSERT_TRUE(TestStore().InsertUser(&user));
    ASSERT_GT(user.id, 0);
    CUserInfo read;
    ASSERT_TRUE(TestStore().GetUserById(user.id, &read));
    EXPECT_EQ("alice", read.myuser);
    EXPECT_EQ("爱丽丝", read.nickname);
    EXPECT_EQ("7", read.pic);
    EXPECT_EQ(CDateTime(2025, 5, 5, 5, 5, 5), read.lasttime);
    // For accounts a row that is not there makes the call return FALSE.
    EXPECT_FALSE(TestStore().GetUserById(user.id + 1, &read));

    read.nickname = "it's";
    ASSERT_TRUE(TestStore().UpdateUser(&read));
    ASSERT_TRUE(TestStore().GetUserById(user.id, &read));
    EXPECT_EQ("it's", read.nickname);

    CBlobData blob;
    blob.id = user.id;
    // The buffer is filled beforehand to show that a read which finds no picture empties it, so a
    // caller never keeps the bytes of an earlier account.
    blob.data = {1, 2, 3};
    EXPECT_FALSE(TestStore().ReadUserPicture(&blob));
    EXPECT_TRUE(blob.data.empty());
    EXPECT_FALSE(TestStore().ReadUserNote(&blob));

    // Both values contain a zero byte. They must come back at full length, which would fail if the
    // column were handled as a C string.
    blob.data = {0x89, 'P', 'N', 'G', 0, 0xFF};
    ASSERT_TRUE(TestStore().WriteUserPicture(&blob));
    blob.data = {'n', 0, 't', 'e'};
    ASSERT_TRUE(TestStore().WriteUserNote(&blob));
    CBlobData back;
    back.id = user.id;
    ASSERT_TRUE(TestStore().ReadUserPicture(&back));
    EXPECT_EQ((std::vector<BYTE>{0x89, 'P', 'N', 'G', 0, 0xFF}), back.data);
    ASSERT_TRUE(TestStore().ReadUserNote(&back));
    EXPECT_EQ((std::vector<BYTE>{'n', 0, 't', 'e'}), back.data);

    CBlobData missing;
    missing.id = user.id + 5;
    missing.data = {1};
    // Writing to an id without a row reports FALSE, so an update that touches nothing does not
    // pass for a success.
    EXPECT_FALSE(TestStore().WriteUserPicture(&missing));
    EXPECT_FALSE(TestStore().ReadUserPicture(&missing));
}

TEST_F(FavStoreTest, MessagesListAsCaptionedLines) {
    CMessageInfo text;
    text.msgtype = 1;
    text.myuser = "me";
    text.mymate = "bob";
    text.mynote = "鲍勃";
    text.myext = "2026-12-15 10:00";
    // This date is overwritten: the insert stamps the message with the current time and writes it
    // back into the record.
    text.mydate = CDateTime(2000, 1, 1);
    ASSERT_TRUE(TestStore().InsertMessage(&text));
    EXPECT_GT(text.id, 0);
    EXPECT_EQ(m_now, text.mydate);
    // The copy also takes over the id of the first message. The insert has to replace it, or the
    // deletion at the end would remove the wrong row.
    CMessageInfo file = text;
    file.msgtype = 2;
    file.mymate = "";
    file.mynote = "it's";
    ASSERT_TRUE(TestStore().InsertMessage(&file));

    std::vector<CListRow> rows;
    auto keep = [&](CListRow* r) { rows.push_back(*r); };
    int done = -1;
    ASSERT_TRUE(TestStore().EnumMessages(keep, 1, [&](int d) { done = d; }));
    EXPECT_EQ(1, done);
    ASSERT_EQ(1u, rows.size());
    // The kind of message shows up in nFirst, -10 for type 1 and -11 for type 2.
    EXPECT_EQ(-10, rows[0].nFirst);
    EXPECT_EQ(text.id, rows[0].nSecond);
    // The time in the caption is the text from myext, not mydate. The name is mynote, followed by
    // mymate in brackets; with mymate empty the brackets are dropped too, as the second message
    // shows.
    EXPECT_EQ("留言时间:2026-12-15 10:00 留言来自:鲍勃(bob)", rows[0].strFirst);
    EXPECT_EQ(std::to_string(text.id), rows[0].strSecond);
    EXPECT_EQ("", rows[0].strThird);
    EXPECT_EQ(m_now, rows[0].date);
    rows.clear();
    ASSERT_TRUE(TestStore().EnumMessages(keep, 2, nullptr));
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(-11, rows[0].nFirst);
    EXPECT_EQ("留言时间:2026-12-15 10:00 留言来自:it's", rows[0].strFirst);

    ASSERT_TRUE(
        ExecuteSql("insert into tbl_Msg(msgtype,mydate,myext,mynote) values(3,null,'t','n')"));
    rows.clear();
    ASSERT_TRUE(TestStore().EnumMessages(keep, 3, nullptr));
    ASSERT_EQ(1u, rows.size());
    // A row whose date is null is listed with the current time.
    EXPECT_EQ(m_now, rows[0].date);

    CBlobData body;
    body.id = file.id;
    // Until a body is written there is nothing to read, and the call says so with FALSE.
    EXPECT_FALSE(TestStore().ReadMessageBody(&body));
    body.data = {'P', 'K', 3, 4, 0};
    ASSERT_TRUE(TestStore().WriteMessageBody(&body));
    CBlobData back;
    back.id = file.id;
    ASSERT_TRUE(TestStore().ReadMessageBody(&back));
    EXPECT_EQ(body.data, back.data);

    ASSERT_TRUE(TestStore().DeleteMessage(file.id));
    rows.clear();
    ASSERT_TRUE(TestStore().EnumMessages(keep, 2, nullptr));
    EXPECT_TRUE(rows.empty());
}

TEST_F(FavStoreTest, QueriesWithoutADatabaseFailAndSayTheListIsIncomplete) {
    CloseDatabase();
    int done = -1;
    // The final callback runs even when the query cannot start, with 0 instead of 1, so a caller
    // that waits for it is always released.
    EXPECT_FALSE(TestStore().EnumFavItems(nullptr, 1, [&](int d) { done = d; }));
    EXPECT_EQ(0, done);
    done = -1;
    EXPECT_FALSE(TestStore().EnumMessages(nullptr, 1, [&](int d) { done = d; }));
    EXPECT_EQ(0, done);
    EXPECT_FALSE(TestStore().EnumFavFolderTree(nullptr, nullptr, 0));
    EXPECT_FALSE(TestStore().EnumFavFolders(nullptr, 0, FALSE));
    CListRow row;
    row.strSecond = "http://x/";
    EXPECT_FALSE(TestStore().SaveFavItem(&row));
    CUserInfo user;
    user.myuser = "alice";
    EXPECT_FALSE(TestStore().SyncUserProfile(&user, CNetworkSettings()));
}

// ---- Profile synchronisation against the account server ----

class SyncUserProfileTest : public FavStoreTest {
protected:
    // The base class opens the database first. The short limits matter for the tests with a
    // stalled server, which would otherwise wait for the transport's usual time.
    void SetUp() override {
        FavStoreTest::SetUp();
        m_net.SERVER = server.BaseUrl();
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 1;
        m_net.Transport().SetOptions(o);
        qvtest::CServerAccount alice;
        alice.nickname = "爱丽丝";
        alice.pic = "12";
        alice.msn = "alice@msn";
        // The length is given because the bytes include a zero; without it the string would end
        // after the four bytes before it.
        alice.picture = std::string("\x89PNG\0\x01", 6);
        alice.note = "note 笔记";
        server.AddAccount("alice", alice);
    }

    // Reads the column directly, past the store's own blob calls. The column name becomes part of
    // the statement since it cannot be a bound value, so callers pass fixed names only; the id is
    // bound.
    static std::string Blob(const char* field, int id) {
        CAdoRecordset rs(TestDatabase());
        EXPECT_TRUE(rs.Open(std::string("select ") + field + " from tbl_User where id=?", {id}));
        std::vector<BYTE> bytes;
        rs.GetBlob(field, &bytes);
        return std::string(bytes.begin(), bytes.end());
    }
    // Declared ahead of m_net and therefore destroyed after it, so the server outlives the client
    // side that talks to it.
    qvtest::CAccountServer server;
    CNetworkSettings m_net;  // the server the profiles are refreshed from
};

TEST_F(SyncUserProfileTest, WithoutRefreshOnlyTheStoredRowCounts) {
    CUserInfo user;
    // Without an account name there is nothing to look up.
    EXPECT_FALSE(TestStore().SyncUserProfile(&user));
    user.myuser = "alice";
    // A leftover id must not survive a failed lookup. It is reset to 0, which callers can tell
    // from a real key.
    user.id = 77;
    EXPECT_FALSE(TestStore().SyncUserProfile(&user));
    EXPECT_EQ(0, user.id);

    CUserInfo stored;
    // The stored name differs in case from the one asked for, and the lookup still finds it.
    stored.myuser = "Alice";
    stored.nickname = "stored";
    ASSERT_TRUE(TestStore().InsertUser(&stored));
    ASSERT_TRUE(TestStore().SyncUserProfile(&user));
    EXPECT_EQ(stored.id, user.id);
    EXPECT_EQ("stored", user.nickname);
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(SyncUserProfileTest, RefreshStoresProfilePictureAndNote) {
    CUserInfo user;
    user.myuser = "alice";
    ASSERT_TRUE(TestStore().SyncUserProfile(&user, m_net));
    ASSERT_GT(user.id, 0);
    EXPECT_EQ("爱丽丝", user.nickname);
    EXPECT_EQ("12", user.pic);
    EXPECT_EQ("alice@msn", user.msn);
    EXPECT_EQ(m_now, user.lasttime);
    CUserInfo row;
    ASSERT_TRUE(TestStore().GetUserById(user.id, &row));
    EXPECT_EQ("爱丽丝", row.nickname);
    EXPECT_EQ(m_now, row.lasttime);
    EXPECT_EQ(std::string("\x89PNG\0\x01", 6), Blob("pic2", user.id));
    EXPECT_EQ("note 笔记", Blob("mynote", user.id));
    auto requests = server.Requests();
    // The profile is requested first, then picture and note, one request each.
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("/UserBase.aspx?ID=alice", requests[0].target);
    EXPECT_EQ("/UserPic.aspx?ID=alice", requests[1].target);
    EXPECT_EQ("/UserNote.aspx?ID=alice", requests[2].target);

    // A second refresh updates the same row.
    SetNow(CDateTime(2026, 12, 17, 8, 0, 0));
    qvtest::CServerAccount changed;
    changed.nickname = "新名字";
    changed.pic = "3";
    changed.picture = "new picture";
    changed.note = "new note";
    server.AddAccount("alice", changed);
    // Carries only the name, so the row to update has to be found by name and not by id.
    CUserInfo again;
    again.myuser = "alice";
    ASSERT_TRUE(TestStore().SyncUserProfile(&again, m_net));
    EXPECT_EQ(user.id, again.id);
    EXPECT_EQ("新名字", again.nickname);
    EXPECT_EQ(1, QueryInt("select count(*) from tbl_User"));
    EXPECT_EQ("new picture", Blob("pic2", user.id));
    EXPECT_EQ(CDateTime(2026, 12, 17, 8, 0, 0), again.lasttime);
}

// Nickname and note are sent as base64 and the picture number as plain text. A value that does not
// decode, or is absent, turns into an empty one without failing the refresh.
TEST_F(SyncUserProfileTest, DamagedOrMissingValuesBecomeEmpty) {
    server.SetReply("/UserBase.aspx", 200, "text/xml",
                    "<INFO><NICKNAME>@@not base64@@</NICKNAME><PIC>4</PIC></INFO>");
    server.SetReply("/UserPic.aspx", 200, "text/xml", "<INFO><PIC2></PIC2></INFO>");
    server.SetReply("/UserNote.aspx", 200, "text/xml", "<INFO><MYNOTE>%%%</MYNOTE></INFO>");
    CUserInfo user;
    user.myuser = "alice";
    ASSERT_TRUE(TestStore().SyncUserProfile(&user, m_net));
    EXPECT_EQ("", user.nickname);
    EXPECT_EQ("4", user.pic);
    EXPECT_EQ("", user.msn);
    CBlobData blob;
    blob.id = user.id;
    EXPECT_FALSE(TestStore().ReadUserPicture(&blob));
    EXPECT_FALSE(TestStore().ReadUserNote(&blob));
}

// Picture and note are secondary: if either request fails, the refresh still returns TRUE and the
// stored bytes stay.
TEST_F(SyncUserProfileTest, FailedPictureOrNoteRequestsKeepWhatWasStored) {
    CUserInfo user;
    user.myuser = "alice";
    ASSERT_TRUE(TestStore().SyncUserProfile(&user, m_net));
    const std::string picture = Blob("pic2", user.id);
    const std::string note = Blob("mynote", user.id);

    const std::function<void()> failures[] = {
        [&] {
            // The body has a well-formed element in it, but the 500 status alone must rule it out.
            // The note takes the other route, a good status with a body that is not XML.
            server.SetReply("/UserPic.aspx", 500, "text/html", "<html><PIC2>AAAA</PIC2></html>");
            server.SetReply("/UserNote.aspx", 200, "text/plain", "not xml");
        },
        [&] {
            // The stalled request ends through the low-speed limit set in SetUp.
            server.SetStall("/UserPic.aspx");
            server.SetReply("/UserNote.aspx", 404, "text/html",
                            "<INFO><MYNOTE>QUFB</MYNOTE></INFO>");
        },
    };
    for (const auto& fail : failures) {
        fail();
        CUserInfo again;
        again.myuser = "alice";
        EXPECT_TRUE(TestStore().SyncUserProfile(&again, m_net));
        EXPECT_EQ(picture, Blob("pic2", user.id));
        EXPECT_EQ(note, Blob("mynote", user.id));
    }
}

TEST_F(SyncUserProfileTest, AFailedProfileRequestChangesNothing) {
    CUserInfo user;
    user.myuser = "alice";
    ASSERT_TRUE(TestStore().SyncUserProfile(&user, m_net));
    // Drops the three requests of the successful refresh, so the count of picture requests below
    // starts from zero.
    server.ClearRequests();

    // Each entry replaces the previous reply for the profile address. Stopping the server has to
    // come last, because nothing after it could be answered.
    const std::function<void()> failures[] = {
        // What the server says of an unknown account, and a reply without a profile.
        [&] {
            server.SetReply("/UserBase.aspx", 200, "text/xml", "<INFO><ERROR>1</ERROR></INFO>");
        },
        [&] { server.SetReply("/UserBase.aspx", 200, "text/xml", "<INFO><MSN>eA==</MSN></INFO>"); },
        [&] { server.SetReply("/UserBase.aspx", 200, "text/html", "<html><body>"); },
        // An error page that happens to be well-formed is no profile either.
        [&] { server.SetReply("/UserBase.aspx", 404, "text/html", "<html><body>x</body></html>"); },
        [&] { server.SetStall("/UserBase.aspx"); },
        [&] { server.Stop(); },
    };
    for (const auto& fail : failures) {
        fail();
        CUserInfo again;
        again.myuser = "alice";
        EXPECT_FALSE(TestStore().SyncUserProfile(&again, m_net));
        CUserInfo row;
        ASSERT_TRUE(TestStore().GetUserById(user.id, &row));
        EXPECT_EQ("爱丽丝", row.nickname);
        EXPECT_EQ("12", row.pic);
        // A failed profile request ends the refresh there, before picture or note are asked for.
        EXPECT_EQ(0u, server.RequestCount("/UserPic.aspx"));
    }
    // An unknown account whose profile cannot be fetched is not stored.
    CUserInfo bob;
    // The server is stopped by now, so this account can be neither found in the table nor fetched.
    bob.myuser = "bob";
    EXPECT_FALSE(TestStore().SyncUserProfile(&bob, m_net));
    EXPECT_EQ(1, QueryInt("select count(*) from tbl_User"));
}

TEST_F(SyncUserProfileTest, TheAccountNameCannotChangeTheAddress) {
    // Unescaped, the ampersand would add a second ID parameter, the hash would cut off the query,
    // and the slashes and dots could be read as a path.
    const std::string name = "a&ID=b#c/../d e";
    qvtest::CServerAccount odd;
    odd.nickname = "odd";
    server.AddAccount(name, odd);
    CUserInfo user;
    user.myuser = name;
    ASSERT_TRUE(TestStore().SyncUserProfile(&user, m_net));
    EXPECT_EQ("odd", user.nickname);
    // Every request must carry exactly one parameter holding the whole name, so the escaping is
    // checked for all the addresses requested.
    for (const auto& r : server.Requests()) {
        EXPECT_EQ(1u, r.params.size()) << r.target;
        EXPECT_EQ(name, r.Param("ID")) << r.target;
    }
    EXPECT_EQ(1u, server.RequestCount("/UserBase.aspx"));
}

}  // namespace
