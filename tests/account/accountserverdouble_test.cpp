// The account-server double as the client meets it: an account seeded the
// way the standalone server seeds it logs on, a message queued for one
// account arrives through the poll and the viewer (and only for it), the
// poll refuses a session it does not know, publishing makes the publisher
// the feed's owner, and a comment sent from the reply page arrives as the
// recipient's message. Every request goes through the client's own code.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "account/logon.h"
#include "account/messageviewerdialog.h"
#include "account/publishblog.h"
#include "accounttestdb.h"
#include "core/storage/datastore.h"
#include "core/transport/accountserver.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "feeds/periodicjobs.h"
#include "feeds/replyhandlers.h"
#include "platform/codepage.h"
#include "pollframe.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace {

using accounttest::AccountTest;

using accounttest::CPollFrame;

class AccountServerDoubleTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        // As the standalone server is started for a manual run.
        ASSERT_TRUE(server.ApplyOption("--account", "alice:爱丽丝:5"));
        ASSERT_TRUE(server.ApplyOption("--account", "bob:鲍勃:2:pw77"));
        CMessageViewerDialog::CHost host;
        host.openReplyPage = [this](const std::string& url) { replyPages.push_back(url); };
        host.restoreMainWindow = [] {};
        host.choose = [this](wxWindow*, wxMenu&, const wxPoint&) { return replyChoice; };
        host.message = [](const std::string&) {};
        viewer = new CMessageViewerDialog(nullptr, TestStore(), m_settings, {}, host);
        viewer->OnInitDialog();
        frame.viewer = viewer;
    }
    void TearDown() override {
        viewer->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(viewer); }));
        AccountTest::TearDown();
    }
    // Logs on as the dialog does and keeps the log-on for the run.
    void LogOn(const std::string& name, const std::string& password) {
        const CLogonResult r = RequestLogon(Net(), FALSE, name, password);
        ASSERT_TRUE(r.ok) << name;
        ASSERT_TRUE(StoreLogon(TestStore(), m_settings, r.guid, name, password, FALSE));
        m_settings.SetAd(CAdSettings());
    }
    // The poll with the kept log-on, its reply handed to the handler.
    std::string Poll(const std::string& guid) {
        std::string reply;
        EXPECT_TRUE(PostAccountRequest(
            Net(), kMessagePollPath, BuildMessagePollBody(guid, m_settings.Ad().LASTTIME), reply));
        HandleMessagePollReply(frame, reply);
        return reply;
    }
    static size_t Ids(const std::string& reply) {
        CXmlDocument doc;
        return LoadInfoReply(reply, doc) ? doc.selectNodes("/INFO/ID").size() : 0;
    }

    CPollFrame frame{m_settings};
    CMessageViewerDialog* viewer = nullptr;
    std::vector<std::string> replyPages;
    UINT replyChoice = ID_MESSAGE_TEXT;
};

TEST_F(AccountServerDoubleTest, SeededAccountsLogOnWithTheirPasswords) {
    const struct {
        const char *name, *password;
        bool ok;
    } cases[] = {
        {"alice", qvtest::kSeededPassword, true},
        {"alice", "654321", false},
        {"bob", "pw77", true},
        {"bob", qvtest::kSeededPassword, false},
        {"carol", qvtest::kSeededPassword, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        // The dialog's own check lets the password through.
        CLogonCheckFailure failure;
        EXPECT_TRUE(CheckLogonInput(c.name, c.password, "", FALSE, failure)) << failure.message;
        EXPECT_EQ(RequestLogon(Net(), FALSE, c.name, c.password).ok, c.ok);
    }
    // An account given no password cannot log on with an empty one.
    server.AddAccount("nopass", qvtest::CServerAccount());
    EXPECT_FALSE(RequestLogon(Net(), FALSE, "nopass", "").ok);
    // The seeded nickname and avatar are the profile the client fetches.
    CFetchedProfile fetched;
    ASSERT_TRUE(CDataStore::FetchUserProfile(Net(), "alice", fetched));
    EXPECT_EQ(fetched.nickname, "爱丽丝");
    EXPECT_EQ(fetched.pic, "5");
    const struct {
        const char *option, *value;
    } refused[] = {{"--account", ""},        {"--account", "a:b:c:d:e"}, {"--owner", "=alice"},
                   {"--owner", "http://x/"}, {"--message", "=hi"},       {"--message", "alice"},
                   {"--colour", "red"}};
    for (const auto& r : refused) EXPECT_FALSE(server.ApplyOption(r.option, r.value)) << r.value;
}

TEST_F(AccountServerDoubleTest, AQueuedMessageArrivesThroughThePollForItsAccountOnly) {
    ASSERT_TRUE(server.ApplyOption("--message", "alice:bob=爱丽丝，晚上一起吃饭吗？"));
    ASSERT_TRUE(server.ApplyOption("--message", "bob=鲍勃的系统通知"));
    LogOn("alice", qvtest::kSeededPassword);
    const std::string reply = Poll(m_settings.Logon().USERGUID);
    EXPECT_EQ(Ids(reply), 1u) << reply;
    ASSERT_FALSE(viewer->IsClosed());
    EXPECT_EQ(frame.sounds.size(), 1u);
    EXPECT_EQ(viewer->GetShown().title, "留言");
    EXPECT_EQ(viewer->GetShown().fromUser, "鲍勃");
    EXPECT_EQ(viewer->GetReplyTarget(), "bob");
    EXPECT_TRUE(viewer->GetReplyButton()->IsShown());
    EXPECT_NE(viewer->GetPageText().find("晚上一起吃饭吗"), std::string::npos);
    // Shown: the next poll lists nothing new.
    EXPECT_EQ(Ids(Poll(m_settings.Logon().USERGUID)), 0u);

    // Bob gets his notice, which cannot be answered, and not Alice's message.
    viewer->OnOK();
    LogOn("bob", "pw77");
    EXPECT_EQ(Ids(Poll(m_settings.Logon().USERGUID)), 1u);
    EXPECT_EQ(viewer->GetShown().title, "系统通知");
    EXPECT_EQ(viewer->GetReplyTarget(), "");
    EXPECT_FALSE(viewer->GetReplyButton()->IsShown());
    EXPECT_NE(viewer->GetPageText().find("鲍勃的系统通知"), std::string::npos);
}

// Two accounts on one reader, each with messages of the same second: each
// account's poll asks from its own mark, so what Alice was shown hides
// nothing of Bob's; a message of the second Alice saw last is still listed
// after she closed the viewer before it, and what was shown is not shown
// again. The marks outlast a restart.
TEST_F(AccountServerDoubleTest, EachAccountKeepsItsOwnMarkAndMissesNoMessageOfTheSameSecond) {
    const std::string second = "2026-12-01 10:00:00";
    const int first = server.QueueMessage("alice", {0, "留言", "鲍勃", "bob", second, "<p>一</p>"});
    const int other = server.QueueMessage("alice", {0, "留言", "鲍勃", "bob", second, "<p>二</p>"});
    const int bobs =
        server.QueueMessage("bob", {0, "留言", "爱丽丝", "alice", second, "<p>三</p>"});
    // Log-ons as the dialog keeps them; the marks stay as they are.
    const auto logOn = [&](const std::string& name, const std::string& password) {
        const CLogonResult r = RequestLogon(Net(), FALSE, name, password);
        ASSERT_TRUE(r.ok) << name;
        ASSERT_TRUE(StoreLogon(TestStore(), m_settings, r.guid, name, password, FALSE));
    };
    // The periodic job's poll; its reply to the handler. The ids the viewer
    // was handed, or none.
    const auto poll = [&] {
        viewer->OnOK();
        const int soundsBefore = static_cast<int>(frame.sounds.size());
        std::string reply;
        EXPECT_TRUE(PostAccountRequest(Net(), kMessagePollPath,
                                       BuildMessagePollBody(m_settings.PollCopy()), reply));
        HandleMessagePollReply(frame, reply);
        return static_cast<int>(frame.sounds.size()) > soundsBefore ? viewer->GetIds().Ids()
                                                                    : std::vector<int>();
    };

    logOn("alice", qvtest::kSeededPassword);
    EXPECT_EQ(poll(), (std::vector<int>{first, other}));
    EXPECT_EQ(viewer->GetShown().id, first);
    // Closed before the second one: it comes with the next poll, alone.
    EXPECT_EQ(poll(), (std::vector<int>{other}));
    EXPECT_EQ(viewer->GetShown().id, other);
    EXPECT_EQ(poll(), std::vector<int>());
    // One more of that second, queued later, is not lost either.
    const int late = server.QueueMessage("alice", {0, "留言", "鲍勃", "bob", second, "<p>四</p>"});
    EXPECT_EQ(poll(), (std::vector<int>{late}));

    logOn("bob", "pw77");
    EXPECT_EQ(poll(), (std::vector<int>{bobs}));
    EXPECT_EQ(viewer->GetShown().fromUser, "爱丽丝");
    logOn("alice", qvtest::kSeededPassword);
    EXPECT_EQ(poll(), std::vector<int>());

    // After a restart: the row holds both marks.
    CAdSettings stored;
    ASSERT_TRUE(TestStore().LoadAdSettings(stored));
    for (const char* account : {"alice", "Bob"}) {
        SCOPED_TRACE(account);
        const CMessageMark mark = stored.MarkOf(account);
        const CMessageMark live = m_settings.Ad().MarkOf(account);
        EXPECT_EQ(FormatSqlDate(mark.time), second);
        EXPECT_EQ(mark.shownIds, live.shownIds);
    }
    EXPECT_EQ(stored.MarkOf("carol").time, CDateTime::DefaultDate());
}

TEST_F(AccountServerDoubleTest, ThePollRefusesASessionItDoesNotKnow) {
    const int id = server.QueueMessage("alice", {0, "留言", "鲍勃", "bob", "", "<p>悄悄话</p>"});
    ASSERT_GT(id, 0);
    LogOn("alice", qvtest::kSeededPassword);
    const std::string guid = m_settings.Logon().USERGUID;
    for (const std::string& wrong : {std::string(), std::string("GUID-1-bob"), guid + "x"}) {
        SCOPED_TRACE(wrong);
        const std::string reply = Poll(wrong);
        CXmlDocument doc;
        ASSERT_TRUE(LoadInfoReply(reply, doc)) << reply;
        EXPECT_TRUE(doc.selectNodes("/INFO/ID").empty());
        EXPECT_FALSE(doc.selectNodes("/INFO/ERROR").empty()) << "the refusal";
        EXPECT_TRUE(viewer->IsClosed());
        // Nor is the message handed out by its id.
        std::string one;
        ASSERT_TRUE(PostAccountRequest(Net(),
                                       std::string(kMessagePollPath) + "?ID=" + std::to_string(id),
                                       BuildInfoRequest({{"GUID", wrong}}), one));
        EXPECT_EQ(one.find(qvtest::TestGbk64("<p>悄悄话</p>")), std::string::npos);
    }
    EXPECT_TRUE(frame.sounds.empty());
    // A session that ended is refused too.
    server.DropSession(guid);
    EXPECT_EQ(Ids(Poll(guid)), 0u);
    EXPECT_TRUE(viewer->IsClosed());
}

TEST_F(AccountServerDoubleTest, PublishingMakesThePublisherTheOwner) {
    const std::string url = "http://127.0.0.1:9/alice/rss.xml";
    CPublishChannel channel;
    channel.title = "爱丽丝的博客";
    auto owner = [&] {
        std::string reply, text;
        CBase64 b64;
        std::string encoded;
        b64.Encode(Utf8ToGbk(url), encoded);
        EXPECT_TRUE(PostAccountRequest(Net(), kUserRssOwnerPath,
                                       BuildInfoRequest({{"URL", encoded}}), reply));
        CXmlDocument doc;
        EXPECT_TRUE(LoadInfoReply(reply, doc));
        ReadInfoText(doc, "MYUSER", text);
        return text;
    };
    EXPECT_EQ(owner(), "");
    LogOn("alice", qvtest::kSeededPassword);
    const CPublishResult published =
        PostPublish(Net(), BuildPublishBody(m_settings.Logon().USERGUID, url, channel));
    ASSERT_TRUE(published.ok);
    EXPECT_EQ(published.text, "发布成功");
    EXPECT_EQ(owner(), "alice");
    std::string count;
    ASSERT_TRUE(RequestFeedCount(Net(), "alice", count));
    EXPECT_EQ(count, "1");
    // Published again: still one feed of hers.
    ASSERT_TRUE(PostPublish(Net(), BuildPublishBody(m_settings.Logon().USERGUID, url, channel)).ok);
    ASSERT_TRUE(RequestFeedCount(Net(), "alice", count));
    EXPECT_EQ(count, "1");

    // Another account cannot take it; without a session nothing changes.
    LogOn("bob", "pw77");
    const CPublishResult taken =
        PostPublish(Net(), BuildPublishBody(m_settings.Logon().USERGUID, url, channel));
    EXPECT_NE(taken.text, "发布成功");
    EXPECT_EQ(
        PostPublish(Net(), BuildPublishBody("GUID-stolen", "http://127.0.0.1:9/b.xml", channel))
            .text,
        "请先登录");
    EXPECT_EQ(owner(), "alice");
    ASSERT_TRUE(RequestFeedCount(Net(), "bob", count));
    EXPECT_EQ(count, "0");
}

TEST_F(AccountServerDoubleTest, ACommentFromTheReplyPageArrivesAsTheRecipientsMessage) {
    ASSERT_TRUE(server.ApplyOption("--message", "alice:bob=有空回个话"));
    LogOn("alice", qvtest::kSeededPassword);
    const std::string aliceGuid = m_settings.Logon().USERGUID;
    Poll(aliceGuid);
    ASSERT_EQ(viewer->GetReplyTarget(), "bob");
    viewer->OnReply();
    ASSERT_EQ(replyPages.size(), 1u);
    EXPECT_EQ(replyPages[0], server.BaseUrl() + "/Comment.aspx?From=alice&To=bob");

    // The page the reading window shows: a form that takes its session from
    // the window (window.external.InitUserInfo).
    std::string page;
    int status = 0;
    ASSERT_TRUE(
        HttpGet(m_settings.Transport(), replyPages[0], FALSE, "", "", page, FALSE, &status));
    EXPECT_EQ(status, 200);
    for (const char* part : {"<form method=\"post\" action=\"Comment.aspx\"", "name=\"TEXT\"",
                             "value=\"alice\"", "value=\"bob\"", "InitUserInfo", "鲍勃"})
        EXPECT_NE(page.find(part), std::string::npos) << part;

    // What the form sends, with a session that is not Alice's: refused.
    auto send = [&](const std::string& guid) {
        std::string reply;
        EXPECT_TRUE(HttpPost(m_settings.Transport(), server.Url("/Comment.aspx"), FALSE, "", "",
                             "From=alice&To=bob&GUID=" + guid +
                                 "&TEXT=%E5%A5%BD%E7%9A%84%EF%BC%8C%E4%B8%83%E7%82%B9+%E8%A7%81",
                             reply, &status));
        return reply;
    };
    EXPECT_NE(send("GUID-nobody").find("请先登录"), std::string::npos);
    EXPECT_EQ(status, 403);
    EXPECT_EQ(server.MessagesFor("bob").size(), 0u);
    EXPECT_NE(send(aliceGuid).find("留言已发送"), std::string::npos);
    EXPECT_EQ(status, 200);

    // Bob's poll brings it, from Alice, answerable.
    viewer->OnOK();
    LogOn("bob", "pw77");
    EXPECT_EQ(Ids(Poll(m_settings.Logon().USERGUID)), 1u);
    EXPECT_EQ(viewer->GetShown().fromUser, "爱丽丝");
    EXPECT_EQ(viewer->GetReplyTarget(), "alice");
    EXPECT_NE(viewer->GetPageText().find("好的，七点 见"), std::string::npos);

    // A file note, sent as a browser sends the file form: the file travels
    // in the page's FileData element, which the viewer saves.
    const std::string file("ID3\x03\x00 \xff bytes", 13);
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    curl_mime* form = curl_mime_init(curl);
    const std::string bobGuid = m_settings.Logon().USERGUID;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"From", "bob"}, {"To", "alice"}, {"GUID", bobGuid}, {"TEXT", "新歌"}}) {
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.c_str(), CURL_ZERO_TERMINATED);
    }
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, "FILE");
    curl_mime_filename(part, "song.mp3");
    curl_mime_data(part, file.data(), file.size());
    const std::string target = server.Url("/CommentFile.aspx");
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t n, size_t m, void*) { return n * m; });
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    EXPECT_EQ(code, 200);
    curl_mime_free(form);
    curl_easy_cleanup(curl);

    viewer->OnOK();
    LogOn("alice", qvtest::kSeededPassword);
    EXPECT_EQ(Ids(Poll(m_settings.Logon().USERGUID)), 2u);
    viewer->OnNext();
    EXPECT_EQ(viewer->GetShown().title, "文件留言");
    EXPECT_EQ(viewer->GetReplyTarget(), "bob");
    ASSERT_TRUE(viewer->IsShowingFileMessage());
    testfiles::CTempDir dir("qv_double_file");
    const std::string saved = (dir.Path() / "song.mp3").string();
    ASSERT_TRUE(RunEventLoopUntil(
        [&] { return viewer->GetBrowser() && viewer->SaveFileMessage("FileData", saved) == TRUE; },
        8000));
    EXPECT_EQ(testfiles::ReadAll(saved), file);
}

}  // namespace
