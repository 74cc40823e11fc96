// Log-on and registration without windows: the input checks, the requests
// against the account-server double and the reading of every kind of reply,
// what a log-on stores, the greeting texts, and the start-up session check.
#include "account/logon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/logonsession.h"
#include "accounttestdb.h"
#include "core/settings/passwordcipher.h"
#include "core/settings/secretstore.h"
#include "core/storage/datastore.h"
#include "core/transport/accountserver.h"
#include "feeds/asynchttprequest.h"
#include "platform/messages.h"
#include "secretservice.h"
#include "testdatabase.h"

namespace {

using accounttest::AccountTest;

TEST(LogonInput, ChecksInOrder) {
    const struct {
        const char* name;
        const char* password;
        const char* confirm;
        BOOL registerMode;
        const char* message;  // "" when every check passes
        ELogonField focus;
    } cases[] = {
        {"", "", "", FALSE, "请输入用户名!", ELogonField::Name},
        {"abc", "", "", FALSE, "请输入密码!", ELogonField::Password},
        {"abc", "x", "", TRUE, "输入的密码和确认密码不同,请重新输入!", ELogonField::Confirm},
        {"abc", "x", "y", TRUE, "输入的密码和确认密码不同,请重新输入!", ELogonField::Confirm},
        // The confirmation counts only when registering.
        {"abc", "x", "", FALSE, "", ELogonField::None},
        {"a bc", "x", "", FALSE, "用户名不合法,请只输入字母和数字的组合!", ELogonField::Name},
        {"a&b", "x", "", FALSE, "用户名不合法,请只输入字母和数字的组合!", ELogonField::Name},
        {"张三", "x", "", FALSE, "用户名不合法,请只输入字母和数字的组合!", ELogonField::Name},
        {"abc", "x<y", "", FALSE, "密码不合法,请只输入字母和数字的组合!", ELogonField::Password},
        {"abc", "x\"", "x\"", TRUE, "密码不合法,请只输入字母和数字的组合!", ELogonField::Password},
        {"a-b_c@d.e~f:g,h;i!j$", "p!$", "p!$", TRUE, "", ELogonField::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        CLogonCheckFailure failure;
        const BOOL ok = CheckLogonInput(c.name, c.password, c.confirm, c.registerMode, failure);
        EXPECT_EQ(ok, *c.message == 0);
        EXPECT_EQ(failure.message, c.message);
        EXPECT_EQ(failure.focus, c.focus);
    }
}

TEST(LogonReply, EveryKindOfAnswer) {
    const std::string prolog = "<?xml version='1.0' encoding='utf-16'?>";
    const struct {
        const char* label;
        BOOL answered;
        std::string reply;
        BOOL registerMode;
        BOOL ok;
        std::string text;  // the GUID on success, else the error text
    } cases[] = {
        {"no reply", FALSE, "", FALSE, FALSE, ""},
        {"error page", TRUE, prolog + "<html><body>Server Error</body></html>", FALSE, FALSE,
         "<html><body>Server Error</body></html>"},
        {"plain text", TRUE, "Service Unavailable", TRUE, FALSE, "Service Unavailable"},
        {"other document", TRUE, prolog + "<LOGONGUID>G</LOGONGUID>", FALSE, FALSE,
         "<LOGONGUID>G</LOGONGUID>"},
        {"empty identifier", TRUE, prolog + "<INFO><LOGONGUID/></INFO>", FALSE, FALSE,
         "用户名密码不正确!"},
        {"no identifier", TRUE, prolog + "<INFO><ERROR>1</ERROR></INFO>", FALSE, FALSE,
         "用户名密码不正确!"},
        // A refused log-on never shows the server's text; a refused
        // registration shows its reason, but not a bare error number.
        {"log-on reason", TRUE, prolog + "<INFO><ERROR>已锁定</ERROR></INFO>", FALSE, FALSE,
         "用户名密码不正确!"},
        {"registration reason", TRUE, prolog + "<INFO><ERROR>用户名已存在</ERROR></INFO>", TRUE,
         FALSE, "用户名已存在"},
        {"registration number", TRUE, prolog + "<INFO><ERROR>1</ERROR></INFO>", TRUE, FALSE,
         "用户名密码不正确!"},
        {"good", TRUE, prolog + "<INFO><LOGONGUID> G-1 </LOGONGUID></INFO>", FALSE, TRUE, "G-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const CLogonResult r = ReadLogonReply(c.answered, c.reply, c.registerMode);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(c.ok ? r.guid : r.errorText, c.text);
        if (c.ok) {
            EXPECT_EQ(r.errorText, "");
        }
    }
    EXPECT_EQ(LogonFailureMessage(FALSE, ""), "登陆失败!");
    EXPECT_EQ(LogonFailureMessage(TRUE, "用户名已存在"), "注册失败!用户名已存在");
}

TEST(LogonTexts, GreetingByHourAndLedLines) {
    const struct {
        int hour;
        const char* greeting;
    } hours[] = {{0, "凌晨好！"},  {5, "凌晨好！"},  {6, "早上好！"},  {8, "早上好！"},
                 {9, "上午好！"},  {12, "中午好！"}, {14, "下午好！"}, {17, "傍晚好！"},
                 {19, "晚上好！"}, {21, "晚上好！"}, {22, "夜里好！"}, {23, "夜里好！"}};
    for (const auto& h : hours)
        EXPECT_EQ(LogonGreeting(h.hour), std::string(h.greeting) + "　　　　") << h.hour;
    EXPECT_EQ(NicknameLedText("小明"), "  小明　　    ");
    EXPECT_EQ(FeedCountLedText(""), "聚合：次      ");
    EXPECT_EQ(FeedCountLedText("12"), "聚合：12次      ");
}

class LogonServerTest : public AccountTest {
protected:
    void KeepGuid(const std::string& guid) {
        m_settings.ChangeLogon([&](CLogonSettings& l) { l.USERGUID = guid; });
    }
    // Every request the server saw, for a failure's message.
    std::string SeenRequests() const {
        std::string all;
        for (const auto& r : server.Requests())
            all += r.method + " " + r.target + " [" + r.body + "]\n";
        return all;
    }
    // The requests the server saw on a path, in the order they came: the
    // address and the body of each.
    std::vector<std::string> SeenOn(const std::string& path) const {
        std::vector<std::string> seen;
        for (const auto& r : server.Requests())
            if (r.path == path) seen.push_back(r.target + " [" + r.body + "]");
        return seen;
    }
};

TEST_F(LogonServerTest, RequestsAsTheServerReadsThem) {
    qvtest::CServerAccount a;
    a.password = "x";
    server.AddAccount("abc", a);
    const CLogonResult ok = RequestLogon(Net(), FALSE, "abc", "x");
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.guid.rfind("GUID-", 0), 0u);
    ASSERT_EQ(server.RequestCount(), 1u);
    const auto req = server.LastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/UserLogon.aspx");
    EXPECT_EQ(req.body, "<INFO>\r\n<OP>1</OP>\r\n<MYUSER>abc</MYUSER>\r\n<PWD>x</PWD>\r\n</INFO>");

    const CLogonResult wrong = RequestLogon(Net(), FALSE, "abc", "y");
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.errorText, "用户名密码不正确!");

    const CLogonResult added = RequestLogon(Net(), TRUE, "newcomer", "p1");
    EXPECT_TRUE(added.ok);
    EXPECT_EQ(server.LastRequest().body,
              "<INFO>\r\n<OP>0</OP>\r\n<MYUSER>newcomer</MYUSER>\r\n<PWD>p1</PWD>\r\n</INFO>");
    EXPECT_EQ(server.GetAccount("newcomer").password, "p1");
    const CLogonResult taken = RequestLogon(Net(), TRUE, "abc", "z");
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.errorText, "用户名已存在");
    EXPECT_FALSE(server.SawAuthorization());
}

TEST_F(LogonServerTest, FaultsOfTheServer) {
    server.SetStall("/UserLogon.aspx");
    const CLogonResult stalled = RequestLogon(Net(), FALSE, "abc", "x");
    EXPECT_FALSE(stalled.ok);
    EXPECT_EQ(stalled.errorText, "");
    server.SetReply("/UserLogon.aspx", 500, "text/html", "<html><body>Oops</body></html>");
    const CLogonResult page = RequestLogon(Net(), FALSE, "abc", "x");
    EXPECT_FALSE(page.ok);
    EXPECT_NE(page.errorText.find("Oops"), std::string::npos);
    EXPECT_EQ(page.errorText.find("<?xml"), std::string::npos);
    // Well-formed, but not the server's document: never a success.
    server.SetReply("/UserLogon.aspx", 200, "text/xml", "<HTML><LOGONGUID>G</LOGONGUID></HTML>");
    EXPECT_FALSE(RequestLogon(Net(), FALSE, "abc", "x").ok);
}

TEST_F(LogonServerTest, StoredOnlyWhenRemembered) {
    // The previous account's count.
    m_settings.ChangeLogon([](CLogonSettings& l) { l.RSSNUM = "9"; });
    ASSERT_TRUE(StoreLogon(TestStore(), m_settings, "G-1", "abc", "pw", FALSE));
    EXPECT_EQ(m_settings.Logon().USERGUID, "G-1");
    EXPECT_EQ(m_settings.Logon().USERPWD, "pw");
    EXPECT_EQ(m_settings.Logon().RSSNUM, "");
    CLogonSettings loaded;
    ASSERT_TRUE(TestStore().LoadLogonSettings(loaded));
    EXPECT_EQ(loaded.USERID, "abc");
    EXPECT_EQ(loaded.USERGUID, "");
    EXPECT_EQ(loaded.USERPWD, "");
    EXPECT_EQ(LogonRow().find("pw"), std::string::npos);

    // Remembered: in the desktop's Secret Service, never in the row.
    qvtest::CTestKeyring keyring;
    ASSERT_TRUE(keyring.Start(IsSecretServiceRunning));
    ASSERT_TRUE(StoreLogon(TestStore(), m_settings, "G-2", "abc", "pw", TRUE));
    EXPECT_EQ(LogonRow().find("G-2"), std::string::npos);
    EXPECT_EQ(LogonRow().find(EncodePassword("G-2")), std::string::npos);
    ASSERT_TRUE(TestStore().LoadLogonSettings(loaded));
    EXPECT_EQ(loaded.USERGUID, "G-2");
    EXPECT_EQ(loaded.USERPWD, "pw");
    EXPECT_EQ(loaded.ISSAVEPWD, 1);
    keyring.Stop(IsSecretServiceRunning);
}

TEST_F(LogonServerTest, FeedCount) {
    qvtest::CServerAccount a;
    a.rssCount = 3;
    server.AddAccount("abc", a);
    std::string count;
    ASSERT_TRUE(RequestFeedCount(Net(), "abc", count));
    EXPECT_EQ(count, "3");
    EXPECT_EQ(server.LastRequest().path, "/UserRss.aspx");
    EXPECT_EQ(server.LastRequest().Param("ID"), "abc");
    server.SetReply("/UserRss.aspx", 200, "text/xml", "<INFO/>");
    ASSERT_TRUE(RequestFeedCount(Net(), "abc", count));
    EXPECT_EQ(count, "");
    server.SetReply("/UserRss.aspx", 500, "text/html", "<html>no</html>");
    EXPECT_FALSE(RequestFeedCount(Net(), "abc", count));
    server.SetStall("/UserRss.aspx");
    EXPECT_FALSE(RequestFeedCount(Net(), "abc", count));
}

TEST_F(LogonServerTest, StartUpCheckHoldsTheKeptIdentifierAside) {
    CMessageLoop loop;
    std::vector<BOOL> outcomes;
    int counted = 0;
    CLogonSessionCheck check(
        &loop, m_settings, [&](BOOL confirmed) { outcomes.push_back(confirmed); },
        [&] { ++counted; });
    // Nothing kept: nothing sent.
    EXPECT_FALSE(check.Start());
    EXPECT_EQ(server.RequestCount(), 0u);

    server.AddSession("GUID-7", "abc");
    KeepGuid("GUID-7");
    server.SetStall("/UserLogon.aspx");
    ASSERT_TRUE(check.Start());
    // While the server has not answered, nothing can send the identifier.
    ASSERT_TRUE(loop.RunUntil([&] { return server.RequestCount() == 1; }, 5000));
    EXPECT_EQ(m_settings.Logon().USERGUID, "");
    server.ClearReply("/UserLogon.aspx");
    server.ReleaseStalls();
    ASSERT_TRUE(loop.RunUntil([&] { return !outcomes.empty(); }, 10000));
    // The stalled request failed: logged off for the run.
    EXPECT_FALSE(outcomes.back());
    EXPECT_EQ(m_settings.Logon().USERGUID, "");

    KeepGuid("GUID-7");
    ASSERT_TRUE(check.Start());
    ASSERT_TRUE(loop.RunUntil([&] { return outcomes.size() == 2; }, 10000));
    EXPECT_TRUE(outcomes.back());
    EXPECT_EQ(m_settings.Logon().USERGUID, "GUID-7");
    // Both asked the server about the kept identifier; the answered one has
    // come, the stalled one came before it.
    const std::string asked =
        "/UserLogon.aspx "
        "[<INFO>\r\n<OP>2</OP>\r\n<MYUSER>GUID-7</MYUSER>\r\n<PWD></PWD>\r\n</INFO>]";
    EXPECT_EQ(SeenOn("/UserLogon.aspx"), std::vector<std::string>(2, asked)) << SeenRequests();

    // Refused: the row keeps what it holds, memory does not.
    m_settings.ChangeLogon([](CLogonSettings& l) { l.ISSAVEPWD = 1; });
    ASSERT_TRUE(TestStore().SaveLogonSettings(m_settings.Logon()));
    const std::string row = LogonRow();
    server.DropSession("GUID-7");
    ASSERT_TRUE(check.Start());
    ASSERT_TRUE(loop.RunUntil([&] { return outcomes.size() == 3; }, 10000));
    EXPECT_FALSE(outcomes.back());
    EXPECT_EQ(m_settings.Logon().USERGUID, "");
    EXPECT_EQ(LogonRow(), row);

    // A log-on made while the check runs is not replaced by the kept one.
    server.AddSession("GUID-7", "abc");
    KeepGuid("GUID-7");
    ASSERT_TRUE(check.Start());
    KeepGuid("GUID-NEW");
    ASSERT_TRUE(loop.RunUntil([&] { return outcomes.size() == 4; }, 10000));
    EXPECT_EQ(m_settings.Logon().USERGUID, "GUID-NEW");
    EXPECT_EQ(counted, 0) << "no account name, no count";

    // A confirmed log-on of a named account asks for its feed count, as
    // the dialog's log-on does.
    qvtest::CServerAccount a;
    a.rssCount = 6;
    server.AddAccount("abc", a);
    m_settings.ChangeLogon([](CLogonSettings& l) {
        l.USERID = "abc";
        l.RSSNUM.clear();
    });
    KeepGuid("GUID-7");
    ASSERT_TRUE(check.Start());
    ASSERT_TRUE(loop.RunUntil([&] { return counted == 1; }, 10000));
    EXPECT_TRUE(outcomes.back());
    EXPECT_EQ(m_settings.Logon().RSSNUM, "6") << SeenRequests();
    // Once every request of the check has been answered: the one count it
    // asked for was the named account's, none went without a name.
    ASSERT_TRUE(loop.RunUntil([] { return GetActiveAsyncRequestCount() == 0; }, 10000));
    EXPECT_EQ(SeenOn("/UserRss.aspx"), std::vector<std::string>{"/UserRss.aspx?OP=0&ID=abc []"})
        << SeenRequests();
}

}  // namespace
