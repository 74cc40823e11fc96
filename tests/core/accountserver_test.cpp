// The account server's conventions (addresses, request documents, what a
// reply must hold) through the real transport against the local double, and
// the double's catalogue as a user's session walks it.
#include "core/transport/accountserver.h"

#include <gtest/gtest.h>

#include "accountserver.h"
#include "core/settings/settings.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"

namespace {

class AccountServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing "/" a user may type is not doubled.
        m_net.SERVER = server.BaseUrl() + "/";
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 2;
        m_net.Transport().SetOptions(o);
    }
    // Posts and loads; the text of the element, or "<fail>".
    std::string Post(const std::string& path, const std::string& body, const char* element) {
        std::string reply;
        CXmlDocument doc;
        std::string text;
        if (!PostAccountRequest(m_net, path, body, reply) || !LoadInfoReply(reply, doc))
            return "<fail>";
        if (!element) return doc.documentElement().text();
        return ReadInfoText(doc, element, text) ? text : "<fail>";
    }

    qvtest::CAccountServer server;
    CNetworkSettings m_net;  // the settings the requests are made with
};

}  // namespace

TEST(AccountRequestForm, DocumentsAndAddresses) {
    EXPECT_EQ(
        BuildInfoRequest({{"GUID", "G-1"}, {"NOTE", ""}, {"BODY", "QUJD\r\nREVG"}}),
        "<INFO>\r\n<GUID>G-1</GUID>\r\n<NOTE></NOTE>\r\n<BODY>QUJD\r\nREVG</BODY>\r\n</INFO>");
    // A value taken from a reply cannot add elements of its own.
    EXPECT_EQ(BuildInfoRequest({{"MYUSER", "a</MYUSER><OP>0"}}),
              "<INFO>\r\n<MYUSER>a&lt;/MYUSER&gt;&lt;OP&gt;0</MYUSER>\r\n</INFO>");
    CNetworkSettings net;
    net.SERVER = "http://kx.example//";
    EXPECT_EQ(AccountServerUrl(net, kUserRssOwnerPath), "http://kx.example/UserRss.aspx?OP=2");
    net.SERVER = "http://kx.example";
    EXPECT_EQ(AccountServerUrl(net, kStyleListPath), "http://kx.example/Server.aspx?op=3&v=8.0&s=");
}

// Whatever the status, a reply is an answer; it counts when it is an INFO
// document with the element read.
TEST_F(AccountServerTest, WhatAReplyMustHoldToCount) {
    const std::string body = BuildInfoRequest({{"OP", "2"}, {"MYUSER", "G"}, {"PWD", ""}});
    const struct {
        const char* name;
        int status;
        const char* type;
        const char* reply;
        const char* expected;
    } cases[] = {
        {"an error status with a valid document", 500, "text/xml",
         "<INFO><LOGONGUID>G</LOGONGUID></INFO>", "G"},
        {"its own declaration (replaced by the transport's)", 200, "text/xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><INFO><LOGONGUID>G</LOGONGUID></INFO>", "G"},
        {"code page 936 declared by the charset", 200, "text/xml; charset=gb2312",
         "<INFO><LOGONGUID>G</LOGONGUID></INFO>", "G"},
        {"the element missing", 200, "text/xml", "<INFO><ERROR>1</ERROR></INFO>", "<fail>"},
        {"another root", 200, "text/xml", "<HTML><LOGONGUID>G</LOGONGUID></HTML>", "<fail>"},
        {"a proxy's error page", 502, "text/html", "<html><body>Bad gateway</body></html>",
         "<fail>"},
        {"not XML", 200, "text/plain", "busy", "<fail>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetReply(kUserLogonPath, c.status, c.type, c.reply);
        EXPECT_EQ(Post(kUserLogonPath, body, "LOGONGUID"), c.expected);
    }
    server.Stop();
    EXPECT_EQ(Post(kUserLogonPath, body, "LOGONGUID"), "<fail>");
}

TEST_F(AccountServerTest, FreeTextsTravelAsLineBrokenGbkBase64AndNoCredentials) {
    // Proxy credentials set: they are for a proxy only (there is none here).
    m_net.ISPROXY = 1;
    m_net.PROXYNAME = "netuser";
    m_net.PROXYPWD = "netpass";
    const std::string url = "http://博客.example/用户/feed.xml?长长的查询=" + std::string(60, 'x');
    qvtest::CServerAccount alice;
    alice.nickname = "爱丽丝";
    alice.pic = "12";
    server.AddAccount("alice", alice);
    server.SetFeedOwner(url, "alice");

    const std::string encoded = Base64EncodeGbkText(url);
    ASSERT_NE(encoded.find("\r\n"), std::string::npos);  // long enough to be broken
    std::string reply;
    ASSERT_TRUE(
        PostAccountRequest(m_net, kUserRssOwnerPath, BuildInfoRequest({{"URL", encoded}}), reply));
    CXmlDocument doc;
    ASSERT_TRUE(LoadInfoReply(reply, doc));
    std::string myuser;
    EXPECT_TRUE(ReadInfoText(doc, "MYUSER", myuser));
    EXPECT_EQ(myuser, "alice");
    EXPECT_EQ(ReadInfoGbkText(doc, "NICKNAME"), "爱丽丝");
    EXPECT_EQ(ReadInfoGbkText(doc, "MISSING"), "");
    ASSERT_EQ(server.OwnerQueries().size(), 1u);
    EXPECT_EQ(server.OwnerQueries()[0], url);

    const auto req = server.LastRequest();
    EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(server.SawAuthorization());
}

// One user's way through the catalogue: every answer is what a later
// request of the same user sees.
TEST_F(AccountServerTest, TheDoubleKeepsWhatTheRequestsChange) {
    EXPECT_EQ(Post(kUserLogonPath,
                   BuildInfoRequest({{"OP", "0"}, {"MYUSER", "bob"}, {"PWD", "pw"}}), "LOGONGUID")
                  .empty(),
              false);
    // Registering a taken name and a wrong password are refused.
    EXPECT_EQ(Post(kUserLogonPath, BuildInfoRequest({{"OP", "0"}, {"MYUSER", "bob"}, {"PWD", "x"}}),
                   "LOGONGUID"),
              "<fail>");
    EXPECT_EQ(Post(kUserLogonPath, BuildInfoRequest({{"OP", "1"}, {"MYUSER", "bob"}, {"PWD", "x"}}),
                   "LOGONGUID"),
              "<fail>");
    const std::string guid =
        Post(kUserLogonPath, BuildInfoRequest({{"OP", "1"}, {"MYUSER", "bob"}, {"PWD", "pw"}}),
             "LOGONGUID");
    ASSERT_NE(guid, "<fail>");
    EXPECT_EQ(Post(kUserLogonPath, BuildInfoRequest({{"OP", "2"}, {"MYUSER", guid}, {"PWD", ""}}),
                   "LOGONGUID"),
              guid);

    // Profile change, then the profile as others read it.
    EXPECT_EQ(Post(kUserBasePath,
                   BuildInfoRequest({{"GUID", guid},
                                     {"NICKNAME", Base64EncodeGbkText("小鲍")},
                                     {"MSN", Base64EncodeGbkText("bob@msn")},
                                     {"PIC", "7"}}),
                   nullptr),
              "基本信息已更新");
    std::string reply;
    ASSERT_TRUE(GetAccountRequest(m_net, std::string(kUserBasePath) + "?ID=bob", reply));
    CXmlDocument doc;
    ASSERT_TRUE(LoadInfoReply(reply, doc));
    EXPECT_EQ(ReadInfoGbkText(doc, "NICKNAME"), "小鲍");
    EXPECT_EQ(
        Post(kUserPwdPath, BuildInfoRequest({{"GUID", guid}, {"OLDPWD", "no"}, {"NEWPWD", "pw2"}}),
             nullptr),
        "原密码不正确");

    // Publishing counts; the count is read without a session.
    EXPECT_EQ(Post(kUserRssPublishPath,
                   BuildInfoRequest({{"GUID", guid},
                                     {"URL", Base64EncodeGbkText("http://b.example/rss")},
                                     {"TITLE", Base64EncodeGbkText("鲍的博客")},
                                     {"DESCRIPTION", ""},
                                     {"LINK", ""},
                                     {"COPYRIGHT", ""}}),
                   nullptr),
              "发布成功");
    ASSERT_EQ(server.PublishedFeeds().size(), 1u);
    EXPECT_EQ(server.PublishedFeeds()[0].title, "鲍的博客");
    ASSERT_TRUE(GetAccountRequest(m_net, std::string(kUserRssCountPath) + "bob", reply));
    ASSERT_TRUE(LoadInfoReply(reply, doc));
    std::string count;
    EXPECT_TRUE(ReadInfoText(doc, "RSSNUM", count));
    EXPECT_EQ(count, "1");

    // A backup comes back from the restore byte for byte.
    CBase64 b64;
    std::string archive("PK\x03\x04 archive \xff\x00 bytes", 22), encoded;
    b64.Encode(archive, encoded);
    EXPECT_EQ(Post(std::string(kUserResourcePath) + "?op=1&type=2",
                   BuildInfoRequest({{"GUID", guid}, {"NOTE", ""}, {"BODY", encoded}}), nullptr),
              "上传成功");
    std::vector<BYTE> restored;
    ASSERT_TRUE(b64.Decode(Post(std::string(kUserResourcePath) + "?op=0&type=2",
                                BuildInfoRequest({{"GUID", guid}}), "BODY"),
                           restored));
    EXPECT_EQ(std::string(restored.begin(), restored.end()), archive);
    // Without a session nothing is stored or handed out.
    EXPECT_EQ(Post(std::string(kUserResourcePath) + "?op=0&type=2",
                   BuildInfoRequest({{"GUID", "stolen"}}), "BODY"),
              "<fail>");

    // The poll lists the newer messages; each one is fetched by its id.
    server.AddMessage({1, "系统通知", "KX", "", "2026-12-01 08:00:00", "<p>旧</p>"});
    server.AddMessage({2, "文件通知", "爱丽丝", "alice", "2026-12-02 09:00:00", "<p>新</p>"});
    ASSERT_TRUE(PostAccountRequest(
        m_net, kMessagePollPath,
        BuildInfoRequest({{"GUID", guid}, {"LASTDATE", "2026-12-01 12:00:00"}}), reply));
    ASSERT_TRUE(LoadInfoReply(reply, doc));
    ASSERT_EQ(doc.selectNodes("/INFO/ID").size(), 1u);
    EXPECT_EQ(doc.selectNodes("/INFO/ID")[0].text(), "2");
    ASSERT_TRUE(PostAccountRequest(m_net, std::string(kMessagePollPath) + "?ID=2",
                                   BuildInfoRequest({{"GUID", guid}}), reply));
    ASSERT_TRUE(LoadInfoReply(reply, doc));
    EXPECT_EQ(ReadInfoGbkText(doc, "FROMUSER"), "爱丽丝");
    EXPECT_EQ(ReadInfoGbkText(doc, "MYNOTE"), "<p>新</p>");
}
