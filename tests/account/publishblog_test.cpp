// Publishing the user's own blog against the account-server double and a
// loopback feed server: the address the dialog starts with and the one it
// sends, a dropped link, the local subscription (one row, owned by the
// user, at the top level, also when published twice), the channel texts in
// the request, and the failures that keep the dialog open.
#include "account/publishblog.h"

#include <gtest/gtest.h>

#include "account/publishblogdialog.h"
#include "accounttestdb.h"
#include "core/storage/datastore.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "wxtestutil.h"

namespace {

const char kFeed[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\"><channel>"
    "<title>小明的博客</title><description>每天的日记</description>"
    "<link>http://127.0.0.1/ming/</link><copyright>小明 版权所有</copyright>"
    "<item><title>第一篇</title><link>http://127.0.0.1/ming/1</link></item>"
    "</channel></rss>";

TEST(PublishAddress, FromTheClipboardAndAsSent) {
    const struct {
        const char *clipboard, *edit;
    } clips[] = {
        {"HTTP://Blog.Example/Ming/RSS.xml", "HTTP://Blog.Example/Ming/RSS.xml"},
        {"看这里 https://blog.example/feed", "看这里 https://blog.example/feed"},
        {"ftp://blog.example/feed", "http://"},
        {"", "http://"},
    };
    for (const auto& c : clips) EXPECT_EQ(PublishAddressFromClipboard(c.clipboard), c.edit);
    // Blanks at both ends go first, then a single trailing slash or backslash: "feed//" becomes
    // "feed/", not "feed". The letter case of the path stays, and an address of blanks alone
    // becomes empty.
    const struct {
        const char *typed, *sent;
    } typed[] = {
        {"  http://a.test/Feed/  ", "http://a.test/Feed"},
        {"http://a.test/feed//", "http://a.test/feed/"},
        {"http://a.test/feed\\", "http://a.test/feed"},
        {" \t ", ""},
    };
    for (const auto& t : typed) EXPECT_EQ(NormalizePublishAddress(t.typed), t.sent);
}

// Signs ming in and serves three documents: an RSS feed, an Atom feed and a page that is no feed.
// The dialog's callbacks write into told and added, which the tests read in place of message boxes
// and a refreshed tree.
class PublishBlogTest : public accounttest::AccountTest {
protected:
    void SetUp() override {
        // The base fixture goes first. The same session identifier is then registered at the
        // server double and given to the local account, which is how a published feed can be
        // matched to ming.
        AccountTest::SetUp();
        qvtest::CServerAccount a;
        a.password = "pw";
        server.AddAccount("ming", a);
        server.AddSession("GUID-MING", "ming");
        feeds.SetReply("/ming/rss.xml", 200, "text/xml; charset=utf-8", kFeed);
        feeds.SetReply("/atom.xml", 200, "application/atom+xml",
                       "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title></feed>");
        feeds.SetReply("/page.html", 200, "text/html", "<html><body>不是源");
        SetAccount("ming", "GUID-MING");
    }
    // The caller gets a plain pointer that it may use until a publish succeeds, after which the
    // dialog deletes itself. The clipboard text is captured by value, so the callback does not
    // depend on the argument's lifetime.
    CPublishBlogDialog* Open(const std::string& clipboard) {
        CPublishBlogDialog::CHost host;
        host.message = [this](wxWindow*, const std::string& t) { told.push_back(t); };
        host.clipboardText = [clipboard] { return clipboard; };
        host.blogAdded = [this](const CBlogNode& n) { added.push_back(n); };
        auto* dlg = new CPublishBlogDialog(nullptr, TestStore(), m_settings, std::move(host));
        dlg->Show();
        dlg->Move(100, 80);
        EXPECT_TRUE(WaitLaidOut(dlg));
        return dlg;
    }
    // Stands in for a mouse drag by placing a URI list, whose lines end in CR LF, straight into
    // the drop target's data object and then delivering it.
    static void Drop(CPublishBlogDialog* dlg, const std::string& url) {
        CLinkDropTarget* target = dlg->GetLinkDropTarget();
        const std::string list = url + "\r\n";
        target->GetComposite()->SetData(CLinkDropTarget::UriListFormat(), list.size(), list.data());
        EXPECT_EQ(target->DeliverReceivedData(), wxDragCopy);
    }
    // The count takes in the parent and the owner, so a result of 1 says at once that the row
    // exists, is not doubled, lies at the top level and belongs to ming.
    static int Rows(const std::string& url) {
        return std::stoi(accounttest::QueryText(
            "select count(*) from tbl_Blog where xml_url=? and parent_id=0 and myuser='ming'",
            {url}));
    }

    qvtest::CTestHttpServer feeds;
    std::vector<std::string> told;
    std::vector<CBlogNode> added;
};

TEST_F(PublishBlogTest, ADroppedLinkIsSubscribedOnceAndPublished) {
    CPublishBlogDialog* dlg = Open("随便的文字");
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue(), "http://");
    const std::string url = feeds.Url("/ming/rss.xml");
    Drop(dlg, url);
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue().utf8_string(), url);
    GrabWindow(dlg, "publishblog");
    wxWeakRef<wxWindow> alive(dlg);
    // The added slash is cut off again before sending, which is why the row and the published
    // record are compared with url itself.
    dlg->GetAddressEdit()->SetValue(wxString::FromUTF8(url + "/"));
    dlg->OnOK();
    // The message is read right after OnOK, with no event loop in between. The assertion guards
    // the index on the next line.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "发布成功");
    // Its window goes once the loop deletes it: waited for, not timed.
    EXPECT_TRUE(RunEventLoopUntil([&] { return !alive; }, 10000)) << "a published dialog closes";
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].myuser, "ming");
    EXPECT_EQ(Rows(url), 1);
    auto published = server.PublishedFeeds();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].account, "ming");
    EXPECT_EQ(published[0].url, url);
    EXPECT_EQ(published[0].title, "小明的博客");
    EXPECT_EQ(published[0].description, "每天的日记");
    EXPECT_EQ(published[0].link, "http://127.0.0.1/ming/");
    EXPECT_EQ(published[0].copyright, "小明 版权所有");

    // Again, from an address on the clipboard in its own letter case: no
    // second row, a second announcement.
    dlg = Open(url);
    EXPECT_EQ(dlg->GetAddressEdit()->GetValue().utf8_string(), url);
    dlg->OnOK();
    EXPECT_EQ(told.back(), "发布成功");
    EXPECT_EQ(added.size(), 1u);
    EXPECT_EQ(Rows(url), 1);
    EXPECT_EQ(server.PublishedFeeds().size(), 2u);
}

TEST_F(PublishBlogTest, FailuresKeepTheDialogOpen) {
    CPublishBlogDialog* dlg = Open("");
    // Returns the latest message, so it suits attempts that report something and leave the dialog
    // open; a silent failure would hand back the message of the attempt before.
    auto publish = [&](const std::string& address) {
        dlg->GetAddressEdit()->SetValue(wxString::FromUTF8(address));
        dlg->OnOK();
        EXPECT_TRUE(dlg->GetOkButton()->IsEnabled()) << address;
        return told.back();
    };
    EXPECT_EQ(publish("   "), kPublishEmptyAddress);
    // An address that cannot be fetched is called invalid, while a page that arrives but is no
    // feed gets the message about invalid blog information and leaves no row behind.
    EXPECT_EQ(publish("http://127.0.0.1:9/nothing"), "发布博客信息失败!博客地址不合法!");
    EXPECT_EQ(publish(feeds.Url("/page.html")), "发布博客信息失败!博客信息不合法!");
    EXPECT_EQ(Rows(feeds.Url("/page.html")), 0);
    // The server's answer is not its INFO document: a failure, the local
    // subscription stays.
    server.SetReply("/UserRss.aspx", 200, "text/xml", "<ERROR>请先登录</ERROR>");
    EXPECT_EQ(publish(feeds.Url("/atom.xml")), "发布博客信息失败!<ERROR>请先登录</ERROR>");
    EXPECT_EQ(Rows(feeds.Url("/atom.xml")), 1);
    server.ClearReply("/UserRss.aspx");
    // An Atom feed is published with empty channel texts.
    told.clear();
    dlg->GetAddressEdit()->SetValue(wxString::FromUTF8(feeds.Url("/atom.xml")));
    dlg->OnOK();
    EXPECT_EQ(told.back(), "发布成功");
    const auto published = server.PublishedFeeds();
    // One record, although the Atom feed was sent twice: the attempt answered with an ERROR
    // document did not reach the double's list.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].title, "");
    EXPECT_EQ(published[0].copyright, "");
    EXPECT_TRUE(server.Requests().back().body.find("<TITLE></TITLE>") != std::string::npos);
}

}  // namespace
