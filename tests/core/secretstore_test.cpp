// The stored passwords in a real Secret Service (gnome-keyring's daemon on a
// session bus of this test program's own), and without one.
#include "core/settings/secretstore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/files/installdir.h"
#include "core/settings/passwordcipher.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "platform/log.h"
#include "secretservice.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace {

const std::string kRowDeclaration = "<?xml version='1.0' encoding='UTF-16'?>\r\n";

// The secrets of the cases, each told apart in the rows and the log.
const std::string kProxyPassword = "pa'ss<>proxy";
const std::string kAccountPassword = "pl0r1ck";  // shares bytes with the old key
const std::string kLogonId = "3f2a1c9e-a47b-4c1d";

class SecretStoreTest : public dbtest::DatabaseTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(qvtest::StartPrivateBus()); }

    void SetUp() override {
        dbtest::DatabaseTest::SetUp();
        m_home.PointProgramHere();
        ResetSecretNotKeptNoticeForTesting();
        // Whatever the suite's bus is, it must not be a desktop's with the
        // user's own keyring on it.
        ASSERT_FALSE(IsSecretServiceRunning()) << "a Secret Service runs on the test's bus";
        ASSERT_TRUE(LogToFile((m_dir / "quorvel.log").string()));
    }
    void TearDown() override {
        LogToStderr();
        m_keyring.Stop(IsSecretServiceRunning);
        dbtest::DatabaseTest::TearDown();
    }
    void StartKeyring() { ASSERT_TRUE(m_keyring.Start(IsSecretServiceRunning)); }

    void Remember(int save) {
        m_settings->ChangeNetwork([](CNetworkSettings& n) {
            n.ISPROXY = 1;
            n.PROXYNAME = "proxy-user";
            n.PROXYPWD = kProxyPassword;
        });
        m_settings->ChangeLogon([&](CLogonSettings& l) {
            l.USERID = "alice";
            l.USERPWD = kAccountPassword;
            l.USERGUID = kLogonId;
            l.ISSAVEPWD = save;
        });
    }
    void SaveBoth() {
        ASSERT_TRUE(TestStore().SaveNetworkSettings(m_settings->Network()));
        ASSERT_TRUE(TestStore().SaveLogonSettings(m_settings->Logon()));
    }
    // A new start: the objects from their defaults, then from the rows.
    void Restart() {
        m_settings = std::make_unique<CProgramSettings>();
        ASSERT_TRUE(LoadProgramSettings(TestStore(), *m_settings));
    }
    CNetworkSettings Network() const { return m_settings->Network(); }
    CLogonSettings Logon() const { return m_settings->Logon(); }
    static std::string Rows() {
        return dbtest::QueryText("select group_concat(mysetting, '|') from tbl_Setting");
    }
    static std::string Kept(ESecret which) {
        std::string value = "unread";
        EXPECT_TRUE(LookupSecret(which, value));
        return value;
    }
    // Neither the rows nor the log hold a secret, in the clear or ciphered.
    void ExpectNoSecretIn(const std::string& text, const char* where) const {
        for (const std::string& secret : {kProxyPassword, kAccountPassword, kLogonId}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << where << ": " << secret;
            EXPECT_EQ(text.find(EncodePassword(secret)), std::string::npos)
                << where << ": " << secret;
        }
    }
    std::string Log() const { return testfiles::ReadAll(m_dir / "quorvel.log"); }

    qvtest::CTestKeyring m_keyring;
    // The settings of the program run now; Restart starts another.
    std::unique_ptr<CProgramSettings> m_settings = std::make_unique<CProgramSettings>();
};

TEST_F(SecretStoreTest, TheServiceKeepsThePasswordsAndTheRowsNever) {
    StartKeyring();
    Remember(1);
    SaveBoth();
    ExpectNoSecretIn(Rows(), "rows");
    EXPECT_EQ(Kept(ESecret::NetworkPassword), kProxyPassword);
    EXPECT_EQ(Kept(ESecret::AccountPassword), kAccountPassword);
    EXPECT_EQ(Kept(ESecret::LogonIdentifier), kLogonId);
    EXPECT_FALSE(TakeSecretNotKeptNotice());

    Restart();
    EXPECT_EQ(Network().PROXYPWD, kProxyPassword);
    EXPECT_EQ(Network().PROXYNAME, "proxy-user");
    EXPECT_EQ(Logon().USERPWD, kAccountPassword);
    EXPECT_EQ(Logon().USERGUID, kLogonId);
    EXPECT_EQ(Logon().USERID, "alice");

    // Not remembered any more: the account's secrets leave the service, and
    // an emptied network password too.
    Remember(0);
    m_settings->ChangeNetwork([](CNetworkSettings& n) { n.PROXYPWD.clear(); });
    SaveBoth();
    EXPECT_EQ(Kept(ESecret::AccountPassword), "");
    EXPECT_EQ(Kept(ESecret::LogonIdentifier), "");
    EXPECT_EQ(Kept(ESecret::NetworkPassword), "");
    Restart();
    EXPECT_EQ(Logon().USERPWD, "");
    EXPECT_EQ(Logon().USERGUID, "");
    EXPECT_EQ(Network().PROXYPWD, "");
    ExpectNoSecretIn(Log(), "log");
}

TEST_F(SecretStoreTest, WithoutAServiceRememberKeepsNothingAndSaysSoOnce) {
    Remember(1);
    SaveBoth();
    // This run goes on with what the user typed.
    EXPECT_EQ(Logon().USERPWD, kAccountPassword);
    EXPECT_EQ(Network().PROXYPWD, kProxyPassword);
    EXPECT_TRUE(TakeSecretNotKeptNotice());
    SaveBoth();
    EXPECT_FALSE(TakeSecretNotKeptNotice()) << "said once";
    ExpectNoSecretIn(Rows(), "rows");
    std::string value = "unread";
    EXPECT_FALSE(LookupSecret(ESecret::AccountPassword, value));
    EXPECT_EQ(value, "");

    Restart();
    EXPECT_EQ(Logon().USERPWD, "");
    EXPECT_EQ(Logon().USERGUID, "");
    EXPECT_EQ(Logon().USERID, "alice");
    EXPECT_EQ(Logon().ISSAVEPWD, 1);
    EXPECT_EQ(Network().PROXYPWD, "");
    const std::string log = Log();
    EXPECT_NE(log.find("the account-password is kept for this run only"), std::string::npos) << log;
    ExpectNoSecretIn(log, "log");
}

// Rows that an earlier version wrote hold the secrets under its cipher: the
// first start moves them to the service, or keeps them for that run only
// where none runs, and either way clears them from the database.
TEST_F(SecretStoreTest, SecretsInOlderRowsLeaveTheDatabaseAtTheFirstStart) {
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "with a service" : "without a service");
        if (service) StartKeyring();
        ResetSecretNotKeptNoticeForTesting();
        ASSERT_TRUE(ExecuteSql(
            "update tbl_Setting set mysetting=? where mytype='_KX_NETWORKSET'",
            {kRowDeclaration +
             "<INFO><SERVER></SERVER><ISPROXY>1</ISPROXY><PROXYNAME>u</PROXYNAME><PROXYPWD>" +
             EncodePassword(kProxyPassword) + "</PROXYPWD></INFO>"}));
        ASSERT_TRUE(ExecuteSql(
            "update tbl_Setting set mysetting=? where mytype='_KX_LOGONSET'",
            {kRowDeclaration + "<INFO><USERGUID>" + EncodePassword(kLogonId) +
             "</USERGUID><USERID>alice</USERID><USERPWD>" + EncodePassword(kAccountPassword) +
             "</USERPWD><ISAUTOLOGON>0</ISAUTOLOGON><ISSAVEPWD>1</ISSAVEPWD></INFO>"}));

        Restart();
        EXPECT_EQ(Network().PROXYPWD, kProxyPassword);
        EXPECT_EQ(Logon().USERPWD, kAccountPassword);
        EXPECT_EQ(Logon().USERGUID, kLogonId);
        ExpectNoSecretIn(Rows(), "rows");
        // The rows stay what their readers expect: every element in place.
        for (const char* element : {"SERVER", "ISPROXY", "PROXYNAME", "PROXYPWD", "USERGUID",
                                    "USERID", "USERPWD", "ISAUTOLOGON", "ISSAVEPWD"})
            EXPECT_NE(Rows().find(element), std::string::npos) << element;
        EXPECT_EQ(TakeSecretNotKeptNotice(), service ? FALSE : TRUE);

        Restart();
        EXPECT_EQ(Network().PROXYPWD, service ? kProxyPassword : "");
        EXPECT_EQ(Logon().USERPWD, service ? kAccountPassword : "");
        EXPECT_EQ(Logon().USERGUID, service ? kLogonId : "");
        EXPECT_EQ(Network().PROXYNAME, "u");
        if (service) m_keyring.Stop(IsSecretServiceRunning);
    }
    ExpectNoSecretIn(Log(), "log");
}

}  // namespace
