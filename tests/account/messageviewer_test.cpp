// The server message viewer: the id list, the reply reading, storing a shown
// message, the reply pages and the charset menu; then the viewer on the
// display, fed by the message poll's reply handler against the double.
#include <gtest/gtest.h>

#include <fstream>

#include "account/messageviewerdialog.h"
#include "account/messageviewermodel.h"
#include "accounttestdb.h"
#include "core/storage/datastore.h"
#include "core/transport/accountserver.h"
#include "feeds/replyhandlers.h"
#include "platform/codepage.h"
#include "pollframe.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "wxtestutil.h"

namespace {

using accounttest::AccountTest;
using accounttest::QueryText;

// Checks the message model on literal input first, then the viewer window against the
// account-server double. In the window tests Poll posts a request and hands the reply to
// HandleMessagePollReply, which reaches the viewer through CPollFrame. The viewer takes the ids,
// shows one message at a time, stores each shown one in tbl_Msg and moves LASTTIME to its date.
// The next Poll sends that mark as LASTDATE, so what was shown earlier shapes what is asked for
// later.
TEST(MessageIds, ClosedOpenAndNothingLost) {
    CMessageIdList list;
    // With true, for a closed viewer, the new ids replace the list and the position returns to 1;
    // with false they are merged into what is still unread.
    list.SetMessageIds({4, 5, 6}, true);
    EXPECT_EQ(list.Ids(), std::vector<int>({4, 5, 6}));
    EXPECT_EQ(list.GetCurrent(), 1);
    // Open on 5 with 6 not read yet: 5 stays first, 6 is kept, then the new.
    list.SetCurrent(2);
    // Position 2 is id 5, so 4 is dropped as passed. From {7, 6, 8} the 6 is already held and is
    // not repeated, which gives 5, 6, 7, 8 with 5 at position 1.
    list.SetMessageIds({7, 6, 8}, false);
    EXPECT_EQ(list.Ids(), std::vector<int>({5, 6, 7, 8}));
    EXPECT_EQ(list.GetCurrent(), 1);
    // Positions count from 1. Position 0 and positions past the end give id 0, which stands for no
    // message.
    EXPECT_EQ(list.IdAt(4), 8);
    EXPECT_EQ(list.IdAt(5), 0);
    EXPECT_EQ(list.IdAt(0), 0);
    list.SetMessageIds({9}, true);
    EXPECT_EQ(list.Ids(), std::vector<int>({9}));
}

TEST(MessageReply, FieldsAndLabels) {
    CServerMessageReply m;
    // Each field is read on its own terms: the type and sender are Base64 of GBK text, the date is
    // plain text with its blanks trimmed, and the body is decoded from Base64 but left in its own
    // bytes. The broken Base64 of FROMMYUSER empties that field without failing the whole reply.
    ASSERT_TRUE(ParseMessageReply(
        "<INFO><MSGTYPE>" + qvtest::TestGbk64("文件留言") + "</MSGTYPE><FROMUSER>" +
            qvtest::TestGbk64("<b>小红</b>") + "</FROMUSER><FROMMYUSER>@@bad@@</FROMMYUSER>" +
            "<PUBDATE> 2026-12-01 10:00:00 </PUBDATE><MYNOTE>" +
            qvtest::TestBase64(Utf8ToGbk("<p>你好</p>")) + "</MYNOTE></INFO>",
        m));
    EXPECT_TRUE(m.IsFileNote());
    EXPECT_EQ(m.fromUser, "<b>小红</b>");
    EXPECT_EQ(m.fromMyUser, "");
    EXPECT_EQ(m.pubDate, "2026-12-01 10:00:00");
    EXPECT_EQ(m.bodyBytes, Utf8ToGbk("<p>你好</p>"));
    // Containing a MSGTYPE element is not enough: an html root is refused, and so is plain text.
    EXPECT_FALSE(ParseMessageReply("<html><MSGTYPE/></html>", m));
    EXPECT_FALSE(ParseMessageReply("Server Error", m));
    // The server's texts never become mark-up of the labels.
    EXPECT_EQ(MessageSenderMarkup("<b>x</b>").find("<b>x"), std::string::npos);
    EXPECT_NE(MessageTitleMarkup("a&b").find("a&amp;b"), std::string::npos);

    // The base address may end in a slash or not; one slash results either way. The recipient is
    // percent-encoded, because a bare & would start another parameter and a bare # would cut the
    // query off. The flag picks the page for file notes.
    EXPECT_EQ(MessageReplyUrl("http://kx.test/", false, "me", "a&b#c"),
              "http://kx.test/Comment.aspx?From=me&To=a%26b%23c");
    EXPECT_EQ(MessageReplyUrl("http://kx.test", true, "me", "bob"),
              "http://kx.test/CommentFile.aspx?From=me&To=bob");
}

TEST(MessageCharset, MenuAndDecoding) {
    const std::string utf8Page = "<meta content=\"text/html; charset=utf-8\"><p>x</p>";
    EXPECT_TRUE(IsCharsetChecked(utf8Page, ID_CHARSET_UTF8));
    EXPECT_FALSE(IsCharsetChecked(utf8Page, ID_CHARSET_BIG5));
    const std::string big5 = ReplaceCharset(utf8Page, ID_CHARSET_BIG5);
    EXPECT_NE(big5.find("charset=big5"), std::string::npos);
    EXPECT_EQ(big5.find("charset=utf-8"), std::string::npos);
    // Without any of the three texts: unchanged, nothing checked; the test
    // is case-sensitive.
    const std::string plain = "<meta charset=GB2312><p>x</p>";
    EXPECT_EQ(ReplaceCharset(plain, ID_CHARSET_BIG5), plain);
    for (UINT c : {ID_CHARSET_GB2312, ID_CHARSET_BIG5, ID_CHARSET_UTF8}) {
        EXPECT_FALSE(IsCharsetChecked(plain, c));
        EXPECT_FALSE(IsCharsetChecked("", c));
    }
    // The bytes are decoded by the declared charset before the page is set.
    EXPECT_EQ(DecodeMessagePage(Utf8ToGbk("charset=gb2312 中文")), "charset=gb2312 中文");
    std::string big5Bytes;
    ASSERT_TRUE(ConvertEncoding("charset=big5 中文", "UTF-8", "BIG5", "?", big5Bytes));
    EXPECT_EQ(DecodeMessagePage(big5Bytes), "charset=big5 中文");
    // Declared UTF-8 passes through unchanged.
    EXPECT_EQ(DecodeMessagePage("charset=utf-8 中文"), "charset=utf-8 中文");
}

// A stored body as the history's reading window gets it: decoded as the
// viewer decodes it, nothing of it that runs, and titled by its own title
// (escaped) or else by the row's text.
TEST(MessageCharset, StoredMessagePageDecodesAndTitles) {
    const struct {
        const char* name;
        std::string bytes;
        const char* title;  // expected in the page's head
        const char* text;   // expected in its body
    } cases[] = {
        {"undeclared GBK with its own title",
         Utf8ToGbk("<html><head><TITLE>老朋友 &amp; 我</TITLE></head><body><p>你好</p>"
                   "<script>x()</script></body></html>"),
         "<title>老朋友 &amp; 我</title>", "<p>你好</p>"},
        {"a fragment takes the row's text", Utf8ToGbk("<p>只有正文</p>"),
         "<title>留言时间:2030 留言来自:&lt;鲍勃&gt;</title>", "<p>只有正文</p>"},
        {"declared UTF-8", "<meta charset=\"x\" content=\"charset=utf-8\"><p>中文</p>",
         "<title>留言时间:2030 留言来自:&lt;鲍勃&gt;</title>", "<p>中文</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The title passed in contains angle brackets, so a page that falls back to it must show
        // them as &lt; and &gt;. The first case ignores this text because it has its own title,
        // whose &amp; must survive without being escaped twice. In the third case the text
        // charset=utf-8 decides, not the attribute charset="x".
        const std::string page = StoredMessagePage(c.bytes, "留言时间:2030 留言来自:<鲍勃>");
        EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos) << page;
        EXPECT_NE(page.find(c.title), std::string::npos) << page;
        EXPECT_NE(page.find(c.text), std::string::npos) << page;
        EXPECT_EQ(page.find("script"), std::string::npos) << page;
        // These three bytes are U+FFFD in UTF-8, the character decoders put in for bytes they
        // cannot read; finding it would mean the wrong charset was used.
        EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement characters";
    }
}

// Adds nothing to the fixture; it gives the store tests a suite name of their own.
class MessageStoreTest : public AccountTest {};

TEST_F(MessageStoreTest, StoredOnceAndTheDateMarkKept) {
    CServerMessageReply m;
    m.title = "文件：歌";
    m.fromUser = "小红";
    m.fromMyUser = "red";
    m.pubDate = "2026-12-01 10:00:00";
    m.bodyBytes = Utf8ToGbk("<p>你好</p>");
    // Returns the ID of the row, which the queries below use.
    const int id = StoreShownMessage(TestStore(), m, "abc", m_settings);
    ASSERT_GT(id, 0);
    // Type 2 marks a file message; the title "文件：歌" leads to it, while the plain title "你好" below
    // is stored as 1.
    EXPECT_EQ(QueryText("select msgtype from tbl_Msg where ID=?", {id}), "2");
    EXPECT_EQ(QueryText("select mymate from tbl_Msg where ID=?", {id}), "red");
    // Despite its name, the column mynote holds the sender's display name. The body is kept apart
    // and read through ReadMessageBody.
    EXPECT_EQ(QueryText("select mynote from tbl_Msg where ID=?", {id}), "小红");
    EXPECT_EQ(QueryText("select myext from tbl_Msg where ID=?", {id}), m.pubDate);
    // Storing a message with a readable date also moves the mark that the next poll sends.
    EXPECT_EQ(m_settings.Ad().LASTTIME, CDateTime(2026, 12, 1, 10, 0, 0));
    CBlobData body;
    body.id = id;
    ASSERT_TRUE(TestStore().ReadMessageBody(&body));
    EXPECT_EQ(std::string(body.data.begin(), body.data.end()), m.bodyBytes);
    // Shown again: the same row.
    EXPECT_EQ(StoreShownMessage(TestStore(), m, "abc", m_settings), id);
    EXPECT_EQ(QueryText("select count(*) from tbl_Msg"), "1");
    // An unreadable date stores the message but keeps the mark.
    m.pubDate = "yesterday-ish";
    m.title = "你好";
    const int second = StoreShownMessage(TestStore(), m, "abc", m_settings);
    EXPECT_NE(second, id);
    EXPECT_EQ(QueryText("select msgtype from tbl_Msg where ID=?", {second}), "1");
    EXPECT_EQ(m_settings.Ad().LASTTIME, CDateTime(2026, 12, 1, 10, 0, 0));
    CAdSettings saved;
    // Loading from the store shows that the mark was saved and not just held in m_settings.
    ASSERT_TRUE(TestStore().LoadAdSettings(saved));
    EXPECT_EQ(saved.LASTTIME, CDateTime(2026, 12, 1, 10, 0, 0));
}

using accounttest::CPollFrame;

class MessageViewerTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        server.AddSession("GUID-9", "abc");
        SetAccount("abc", "GUID-9");
        // The three messages differ on purpose: 2 carries the file-note title, and 3 has no sender
        // account and so cannot be answered. Their dates run from 1 to 3 December, so the mark
        // tells which one was shown last. Each page holds an element FileData with Base64 content
        // for the save test.
        for (int id = 1; id <= 3; ++id)
            server.AddMessage({id, id == 2 ? "文件留言" : "留言 " + std::to_string(id),
                               "小红" + std::to_string(id), id == 3 ? "" : "red",
                               "2026-12-0" + std::to_string(id) + " 09:00:00",
                               "<html><head><meta charset=\"utf-8\"></head><body><p>第" +
                                   std::to_string(id) + "条</p><div id=\"FileData\">" +
                                   qvtest::TestBase64("file bytes") + "</div></body></html>"});
        // These callbacks stand in for the browser, the main window, the reply menu and the
        // message box. The menu returns replyChoice at once, so no test blocks on a popup.
        CMessageViewerDialog::CHost host;
        host.openReplyPage = [this](const std::string& url) { opened.push_back(url); };
        host.restoreMainWindow = [this] { ++restored; };
        host.choose = [this](wxWindow*, wxMenu&, const wxPoint&) { return replyChoice; };
        host.message = [this](const std::string& text) { messages.push_back(text); };
        viewer = new CMessageViewerDialog(nullptr, TestStore(), m_settings, {}, host);
        viewer->OnInitDialog();
        // The poll handler finds the viewer through the frame, so this has to be set before the
        // first Poll.
        frame.viewer = viewer;
    }
    void TearDown() override {
        viewer->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(viewer); }));
        AccountTest::TearDown();
    }
    // Sends the current LASTTIME, so the reply depends on what the viewer has shown so far. A
    // failed ASSERT in here leaves just this helper, not the calling test.
    void Poll() {
        std::string reply;
        ASSERT_TRUE(PostAccountRequest(
            Net(), "/AD.aspx",
            BuildInfoRequest({{"GUID", "GUID-9"}, {"LASTDATE", m_settings.Ad().LASTTIME.Format()}}),
            reply));
        HandleMessagePollReply(frame, reply);
    }
    std::string Title() const { return viewer->GetShown().title; }
    // Refers to m_settings, a member of the base class, which is destroyed after the members of
    // this class.
    CPollFrame frame{m_settings};
    CMessageViewerDialog* viewer = nullptr;
    std::vector<std::string> opened, messages;
    int restored = 0;
    UINT replyChoice = ID_MESSAGE_TEXT;
};

TEST_F(MessageViewerTest, PollShowsWalksAndAnswers) {
    Poll();
    ASSERT_FALSE(viewer->IsClosed());
    EXPECT_TRUE(viewer->IsShown());
    EXPECT_EQ(frame.sounds, std::vector<std::string>({"notify.wav"}));
    // The poll brings just the ids; the messages are shown one at a time, starting with the first.
    EXPECT_EQ(viewer->GetIds().Ids(), std::vector<int>({1, 2, 3}));
    EXPECT_EQ(Title(), "留言 1");
    EXPECT_TRUE(viewer->GetNextButton()->IsShown());
    EXPECT_TRUE(viewer->GetReplyButton()->IsShown());
    // Next and Close take turns: Close appears once the last message is on screen.
    EXPECT_FALSE(viewer->GetCloseButton()->IsShown());
    EXPECT_NE(viewer->GetPageText().find("第1条"), std::string::npos);
    EXPECT_TRUE(WaitLaidOut(viewer));
    GrabWindow(viewer, "messageviewer");

    viewer->OnReply();
    EXPECT_EQ(restored, 1);
    ASSERT_EQ(opened.size(), 1u);
    // The recipient is the sender's account name "red", not the display name "小红1".
    EXPECT_EQ(opened[0], server.BaseUrl() + "/Comment.aspx?From=abc&To=red");

    // A file note: the page's element is saved by its id in any case.
    viewer->OnNext();
    EXPECT_EQ(Title(), "文件留言");
    EXPECT_TRUE(viewer->IsShowingFileMessage());
    testfiles::CTempDir dir("qv_msgsave");
    const std::string path = (dir.Path() / "saved.bin").string();
    // Saving is itself the wait condition: it is tried again until the browser exists and the page
    // has the element. Failed tries may add messages of their own, which is why just the last one
    // is compared.
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return viewer->GetBrowser() && viewer->SaveFileMessage("filedata", path) == TRUE; },
        8000));
    // The element holds Base64, and the file receives the decoded bytes.
    EXPECT_EQ(testfiles::ReadAll(path), "file bytes");
    EXPECT_EQ(messages.back(), "保存文件成功!");
    viewer->SaveFileMessage("nothing-here", path + "2");
    EXPECT_EQ(messages.back(), "保存文件失败!");

    // The last one cannot be answered and ends the walk.
    viewer->OnNext();
    EXPECT_EQ(Title(), "留言 3");
    EXPECT_FALSE(viewer->GetNextButton()->IsShown());
    EXPECT_FALSE(viewer->GetReplyButton()->IsShown());
    EXPECT_TRUE(viewer->GetCloseButton()->IsShown());
    // One row for each message shown in the walk.
    EXPECT_EQ(QueryText("select count(*) from tbl_Msg"), "3");
    EXPECT_EQ(QueryText("select msgtype from tbl_Msg where myext=?", {"2026-12-02 09:00:00"}), "2");
    EXPECT_EQ(m_settings.Ad().LASTTIME, CDateTime(2026, 12, 3, 9, 0, 0));
    // The last request the server received carries the GUID alone, with neither a date nor a
    // message id.
    EXPECT_EQ(server.LastRequest().body, "<INFO>\r\n<GUID>GUID-9</GUID>\r\n</INFO>");
}

TEST_F(MessageViewerTest, OpenViewerKeepsItsMessage) {
    Poll();
    ASSERT_EQ(Title(), "留言 1");
    server.AddMessage({8, "新的", "小蓝", "blue", "2026-12-08 09:00:00", "<p>8</p>"});
    server.AddMessage({9, "更新的", "小蓝", "blue", "2026-12-09 09:00:00", "<p>9</p>"});
    // Moves the mark past the dates of messages 2 and 3, so the second poll asks from a later date
    // than theirs. Their place in the list then rests on the viewer's own keeping of unread ids.
    m_settings.ChangeAd([](CAdSettings& ad) { ad.LASTTIME = CDateTime(2026, 12, 5, 0, 0, 0); });
    Poll();
    // 1 stays on screen; 2 and 3 were not read and are kept.
    EXPECT_EQ(Title(), "留言 1");
    EXPECT_EQ(viewer->GetIds().Ids(), std::vector<int>({1, 2, 3, 8, 9}));
    EXPECT_TRUE(viewer->GetNextButton()->IsShown());
    viewer->OnNext();
    EXPECT_EQ(Title(), "文件留言");
    // Closed: the next poll replaces the list and shows its first message.
    viewer->OnOK();
    EXPECT_TRUE(viewer->IsClosed());
    EXPECT_FALSE(viewer->IsShown());
}

TEST_F(MessageViewerTest, FailuresChangeNothing) {
    Poll();
    ASSERT_EQ(Title(), "留言 1");
    // Taken after message 1 was shown and stored, so it is the count that both failures must leave
    // alone.
    const std::string rows = QueryText("select count(*) from tbl_Msg");
    server.SetReply("/AD.aspx", 500, "text/html", "<html>down</html>");
    viewer->OnNext();
    EXPECT_EQ(Title(), "留言 1");
    // A second kind of failure: before, the server answered with an error; now it does not answer
    // in time.
    server.SetStall("/AD.aspx");
    viewer->OnNext();
    EXPECT_EQ(Title(), "留言 1");
    EXPECT_EQ(QueryText("select count(*) from tbl_Msg"), rows);
    // This is the date of message 1, set when it was shown; neither failed step moved it.
    EXPECT_EQ(m_settings.Ad().LASTTIME, CDateTime(2026, 12, 1, 9, 0, 0));
}

}  // namespace
