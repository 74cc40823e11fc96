// The log-on dialog on the display against the account-server double: local
// refusals send nothing, a log-on greets and closes itself, a registration,
// a stalled server that leaves the dialog responsive, a missing feed count.
#include "account/logondialog.h"

#include <gtest/gtest.h>
#include <wx/timer.h>

#include "accounttestdb.h"
#include "core/settings/secretstore.h"
#include "core/storage/datastore.h"
#include "platform/resourcemodule.h"
#include "screengrab.h"
#include "testdatabase.h"
#include "wxtestutil.h"

namespace {

// Drives a CLogonDialog on the display against the inherited account-server double. SetUp opens
// the dialog with a fixed hour, set timer periods and a recorder in place of message boxes. The
// tests type into the fields, call OnLogon directly, and judge by the recorded messages,
// m_settings, the requests the server counted and the dialog's own controls. What follows the
// greeting arrives through the event loop, so those tests run the loop until a condition holds and
// check afterwards.
class LogonDialogTest : public accounttest::AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        ResetSecretNotKeptNoticeForTesting();
        // The handle is static, so later tests of the suite reuse the loaded module.
        // QV_PROGRAM_DIR must be set and end in a separator, since the file name is appended
        // directly.
        if (!s_resources)
            s_resources =
                LoadResourceModule(std::string(std::getenv("QV_PROGRAM_DIR")) + "KXRes.so");
        qvtest::CServerAccount a;
        a.password = "secret";
        a.nickname = "小明-1";
        a.rssCount = 4;
        server.AddAccount("abc", a);
        dlg = new CLogonDialog(
            nullptr, TestStore(), m_settings, FindModuleResource(s_resources, "HZKFONT", 201),
            [this](wxWindow*, const std::string& text) { messages.push_back(text); });
        // A fixed hour lets the greeting be compared with LogonGreeting(7) whatever the time of
        // the run.
        dlg->SetHourSource([] { return 7; });
        // The tests below wait a bounded time for the greeting to advance and close, so longer
        // periods can make those waits run out.
        dlg->SetTimerPeriods(50, 800);
        dlg->Show();
        dlg->Move(120, 80);
        ASSERT_TRUE(WaitLaidOut(dlg));
    }
    void TearDown() override {
        dlg->Destroy();
        // Destroy only queues a top-level window for deletion, so the loop has to run until it is
        // gone. This comes before the base TearDown because the dialog was built on that fixture's
        // settings.
        EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(dlg); }));
        AccountTest::TearDown();
    }
    // Overwrites all three fields, so leaving out the confirmation also clears what an earlier
    // case typed there.
    void Type(const char* name, const char* password, const char* confirm = "") {
        dlg->GetNameEdit()->SetValue(wxString::FromUTF8(name));
        dlg->GetPasswordEdit()->SetValue(wxString::FromUTF8(password));
        dlg->GetConfirmEdit()->SetValue(wxString::FromUTF8(confirm));
    }
    static HMODULE s_resources;
    CLogonDialog* dlg = nullptr;
    std::vector<std::string> messages;
};
HMODULE LogonDialogTest::s_resources = nullptr;

TEST_F(LogonDialogTest, LocalRefusalsSendNothing) {
    GrabWindow(dlg, "logondialog");
    const struct {
        bool registering;
        const char* name;
        const char* password;
        const char* confirm;
        const char* message;
    } cases[] = {
        {false, "  ", "x", "", "请输入用户名!"},
        {false, "abc", "", "", "请输入密码!"},
        {false, "a bc", "x", "", "用户名不合法,请只输入字母和数字的组合!"},
        {false, "abc", "x<y", "", "密码不合法,请只输入字母和数字的组合!"},
        {true, "abc", "x", "", "输入的密码和确认密码不同,请重新输入!"},
    };
    // The cases share one dialog. The registering case must stay last, because nothing here
    // switches back to log-on mode, and the second screenshot relies on that mode too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        if (c.registering) dlg->OnLinkClicked(IDC_LOGON_REGISTER);
        Type(c.name, c.password, c.confirm);
        dlg->OnLogon();
        ASSERT_FALSE(messages.empty());
        // Messages pile up over the cases; the five texts all differ, so a case that reported
        // nothing would leave the previous text here and fail.
        EXPECT_EQ(messages.back(), c.message);
    }
    EXPECT_EQ(server.RequestCount(), 0u);
    EXPECT_TRUE(dlg->GetLogonButton()->IsEnabled());
    GrabWindow(dlg, "logondialog_register");
}

TEST_F(LogonDialogTest, LogOnGreetsAndCloses) {
    // The blanks around the name must be trimmed: USERID is expected to be "abc" below.
    Type(" abc ", "secret");
    dlg->GetRememberToggle()->SetChecked(TRUE);
    dlg->OnLogon();
    // No Secret Service runs on this suite's bus: "remember" keeps nothing,
    // and the dialog says so.
    ASSERT_FALSE(IsSecretServiceRunning());
    // Comparing the whole vector also proves that no second message appeared.
    EXPECT_EQ(messages, std::vector<std::string>{kSecretNotKeptText});
    ASSERT_TRUE(dlg->IsGreeting());
    EXPECT_EQ(m_settings.Logon().USERID, "abc");
    EXPECT_EQ(m_settings.Logon().ISSAVEPWD, 1);
    EXPECT_FALSE(m_settings.Logon().USERGUID.empty());
    EXPECT_FALSE(dlg->GetNameEdit()->IsShown());
    EXPECT_TRUE(dlg->GetLedLine(1)->IsShown());
    EXPECT_EQ(dlg->GetLedLine(1)->GetLedBytes(), ConvertLedText(LogonGreeting(7)));
    // The profile comes from the server and is stored; then the count.
    ASSERT_TRUE(RunEventLoopUntil([&] { return dlg->IsClosing(); }, 8000));
    EXPECT_EQ(dlg->GetLedLine(2)->GetLedBytes(), ConvertLedText(NicknameLedText("小明-1")));
    EXPECT_EQ(dlg->GetLedLine(3)->GetLedBytes(), ConvertLedText(FeedCountLedText("4")));
    EXPECT_EQ(m_settings.Logon().RSSNUM, "4");
    CUserInfo user;
    // The name goes in through the same struct that the lookup then fills with the row.
    user.myuser = "abc";
    EXPECT_TRUE(TestStore().FindUserByName(&user));
    EXPECT_EQ(user.nickname, "小明-1");
    EXPECT_TRUE(WaitLaidOut(dlg));
    GrabWindow(dlg, "logondialog_greeting");
    ASSERT_TRUE(RunEventLoopUntil([&] { return !dlg->IsShown(); }, 3000));
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
}

TEST_F(LogonDialogTest, RegistrationAndItsRefusal) {
    dlg->OnLinkClicked(IDC_LOGON_REGISTER);
    EXPECT_TRUE(dlg->IsRegisterMode());
    EXPECT_TRUE(dlg->GetConfirmEdit()->IsShown());
    EXPECT_TRUE(dlg->GetHint()->IsShown());
    EXPECT_FALSE(dlg->GetRegisterLink()->IsShown());
    EXPECT_EQ(dlg->GetLogonButton()->GetLabel().utf8_string(), "注册");
    // SetUp registered "abc", so the server refuses it; the equal passwords get the request past
    // the local check.
    Type("abc", "p1", "p1");
    dlg->OnLogon();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "注册失败!用户名已存在");
    EXPECT_EQ(m_settings.Logon().USERGUID, "");
    EXPECT_TRUE(dlg->GetLogonButton()->IsEnabled());
    Type("fresh", "p1", "p1");
    dlg->OnLogon();
    // The count stays at the one earlier refusal: a successful registration adds no message.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(dlg->IsGreeting());
    EXPECT_EQ(server.GetAccount("fresh").password, "p1");
    EXPECT_EQ(m_settings.Logon().USERID, "fresh");
}

TEST_F(LogonDialogTest, StalledServerKeepsTheDialogAlive) {
    server.SetStall("/UserLogon.aspx");
    int ticks = 0;
    wxTimer tick;
    // Timer events are delivered by the event loop. More than 5 ticks at 50 ms means the loop ran
    // for about 300 ms or more inside OnLogon.
    tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    tick.Start(50);
    Type("abc", "secret");
    dlg->OnLogon();
    tick.Stop();
    // The loop ran while the request waited, and the dialog ends clearly.
    EXPECT_GT(ticks, 5);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "登陆失败!");
    EXPECT_FALSE(dlg->IsGreeting());
    EXPECT_TRUE(dlg->GetLogonButton()->IsEnabled());
    EXPECT_EQ(m_settings.Logon().USERGUID, "");
}

TEST_F(LogonDialogTest, WithoutTheCountTheDialogStaysOpen) {
    server.SetReply("/UserRss.aspx", 500, "text/html", "<html>down</html>");
    Type("abc", "secret");
    dlg->OnLogon();
    ASSERT_TRUE(dlg->IsGreeting());
    // The count was asked for and refused; what that queued has run.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] {
            // Both conditions are needed: the request may reach the server before the nickname
            // line is filled in.
            return server.RequestCount("/UserRss.aspx") > 0 &&
                   dlg->GetLedLine(2)->GetLedBytes() == ConvertLedText(NicknameLedText("小明-1"));
        },
        10000));
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_FALSE(dlg->IsClosing());
    EXPECT_EQ(dlg->GetLedLine(2)->GetLedBytes(), ConvertLedText(NicknameLedText("小明-1")));
    // The log-on stands all the same.
    EXPECT_FALSE(m_settings.Logon().USERGUID.empty());
}

TEST_F(LogonDialogTest, NoProfileEndsWithOk) {
    // Unlike a missing count, a missing profile closes the dialog by itself, still with wxID_OK
    // because the log-on had succeeded.
    server.SetReply("/UserBase.aspx", 500, "text/html", "<html>down</html>");
    Type("abc", "secret");
    dlg->OnLogon();
    ASSERT_TRUE(RunEventLoopUntil([&] { return !dlg->IsShown(); }, 5000));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "获取用户信息失败!");
    EXPECT_EQ(dlg->GetReturnCode(), wxID_OK);
}

}  // namespace
