// The stored passwords in a real Secret Service (gnome-keyring's daemon on a
// session bus of this test program's own), and without one.
#include "core/settings/secretstore.h"

#include <gtest/gtest.h>

#include <string>

#include "core/files/installdir.h"
#include "core/settings/passwordcipher.h"
#include "core/settings/settings.h"
#include "core/storage/datastore.h"
#include "dbtestutil.h"
#include "platform/log.h"
#include "secretservice.h"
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
        qvtest::CSavedSettings::Reset();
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

    static void Remember(int save) {
        CSettingsLock lock;
        g_NetworkSettings.ISPROXY = 1;
        g_NetworkSettings.PROXYNAME = "proxy-user";
        g_NetworkSettings.PROXYPWD = kProxyPassword;
        g_LogonSettings.USERID = "alice";
        g_LogonSettings.USERPWD = kAccountPassword;
        g_LogonSettings.USERGUID = kLogonId;
        g_LogonSettings.ISSAVEPWD = save;
    }
    static void SaveBoth() {
        ASSERT_TRUE(CDataStore::SaveNetworkSettings(g_NetworkSettings));
        ASSERT_TRUE(CDataStore::SaveLogonSettings(g_LogonSettings));
    }
    // A new start: the objects from their defaults, then from the rows.
    static void Restart() {
        qvtest::CSavedSettings::Reset();
        CAdSettings ad;  // the message mark, which these tests do not read
        ASSERT_TRUE(LoadProgramSettings(ad));
    }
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
    EXPECT_EQ(g_NetworkSettings.PROXYPWD, kProxyPassword);
    EXPECT_EQ(g_NetworkSettings.PROXYNAME, "proxy-user");
    EXPECT_EQ(g_LogonSettings.USERPWD, kAccountPassword);
    EXPECT_EQ(g_LogonSettings.USERGUID, kLogonId);
    EXPECT_EQ(g_LogonSettings.USERID, "alice");

    // Not remembered any more: the account's secrets leave the service, and
    // an emptied network password too.
    Remember(0);
    g_NetworkSettings.PROXYPWD.clear();
    SaveBoth();
    EXPECT_EQ(Kept(ESecret::AccountPassword), "");
    EXPECT_EQ(Kept(ESecret::LogonIdentifier), "");
    EXPECT_EQ(Kept(ESecret::NetworkPassword), "");
    Restart();
    EXPECT_EQ(g_LogonSettings.USERPWD, "");
    EXPECT_EQ(g_LogonSettings.USERGUID, "");
    EXPECT_EQ(g_NetworkSettings.PROXYPWD, "");
    ExpectNoSecretIn(Log(), "log");
}

TEST_F(SecretStoreTest, WithoutAServiceRememberKeepsNothingAndSaysSoOnce) {
    Remember(1);
    SaveBoth();
    // This run goes on with what the user typed.
    EXPECT_EQ(CopyLogonSettings().USERPWD, kAccountPassword);
    EXPECT_EQ(CopyNetworkSettings().PROXYPWD, kProxyPassword);
    EXPECT_TRUE(TakeSecretNotKeptNotice());
    SaveBoth();
    EXPECT_FALSE(TakeSecretNotKeptNotice()) << "said once";
    ExpectNoSecretIn(Rows(), "rows");
    std::string value = "unread";
    EXPECT_FALSE(LookupSecret(ESecret::AccountPassword, value));
    EXPECT_EQ(value, "");

    Restart();
    EXPECT_EQ(g_LogonSettings.USERPWD, "");
    EXPECT_EQ(g_LogonSettings.USERGUID, "");
    EXPECT_EQ(g_LogonSettings.USERID, "alice");
    EXPECT_EQ(g_LogonSettings.ISSAVEPWD, 1);
    EXPECT_EQ(g_NetworkSettings.PROXYPWD, "");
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
        EXPECT_EQ(g_NetworkSettings.PROXYPWD, kProxyPassword);
        EXPECT_EQ(g_LogonSettings.USERPWD, kAccountPassword);
        EXPECT_EQ(g_LogonSettings.USERGUID, kLogonId);
        ExpectNoSecretIn(Rows(), "rows");
        // The rows stay what their readers expect: every element in place.
        for (const char* element : {"SERVER", "ISPROXY", "PROXYNAME", "PROXYPWD", "USERGUID",
                                    "USERID", "USERPWD", "ISAUTOLOGON", "ISSAVEPWD"})
            EXPECT_NE(Rows().find(element), std::string::npos) << element;
        EXPECT_EQ(TakeSecretNotKeptNotice(), service ? FALSE : TRUE);

        Restart();
        EXPECT_EQ(g_NetworkSettings.PROXYPWD, service ? kProxyPassword : "");
        EXPECT_EQ(g_LogonSettings.USERPWD, service ? kAccountPassword : "");
        EXPECT_EQ(g_LogonSettings.USERGUID, service ? kLogonId : "");
        EXPECT_EQ(g_NetworkSettings.PROXYNAME, "u");
        if (service) m_keyring.Stop(IsSecretServiceRunning);
    }
    ExpectNoSecretIn(Log(), "log");
}

}  // namespace
