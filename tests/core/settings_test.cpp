/*
 * Checks how settings move between the rows of tbl_Setting, the program's objects in memory and
 * the account server. The first group writes rows by SQL or through the store's Save functions,
 * loads them again, and compares both the fields and the raw stored text. The second runs a writer
 * thread against a reader to show that CProgramSettings hands out whole copies. The last points
 * the same settings at a local server and checks that a logon identifier survives only when the
 * server confirms it.
 */
#include "core/settings/settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "accountserver.h"
#include "core/files/installdir.h"
#include "core/settings/passwordcipher.h"
#include "core/storage/datastore.h"
#include "core/transport/accountserver.h"
#include "core/transport/httptransport.h"
#include "dbtestutil.h"
#include "testdatabase.h"

namespace {

// The declaration names UTF-16 although the strings here are ordinary narrow ones, and documents
// that carry it must still load. A saved network row is expected to begin with exactly this text,
// line break included.
const std::string kDecl = "<?xml version='1.0' encoding='UTF-16'?>\r\n";

// Default folders are compared through Root(), which asks GetInstallDir() at the time of the
// check, so no path of the machine is written into the expectations.
class SettingsTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override {
        dbtest::DatabaseTest::SetUp();
        m_home.PointProgramHere();
    }
    // An update reaches only a row that is already there. The values follow the order of the
    // question marks, text before type, the reverse of the arguments. A failed ASSERT leaves only
    // this helper, so the calling test runs on.
    static void SetRow(const std::string& type, const std::string& text) {
        ASSERT_TRUE(ExecuteSql("update tbl_Setting set mysetting=? where mytype=?", {text, type}));
    }
    // Reads the column directly, past the Load functions, so a test sees what was really stored
    // and not what a loader made of it.
    static std::string Row(const std::string& type) {
        return dbtest::QueryText("select mysetting from tbl_Setting where mytype=?", {type});
    }
    static std::string Doc(const std::string& inner) {
        return kDecl + "<INFO>" + inner + "</INFO>";
    }
    std::string Root() const { return GetInstallDir(); }
    // The program's settings, as a start finds them before it reads the rows.
    CProgramSettings m_settings;
};

// Nothing is written before the load, so these are the values of the rows the test database starts
// with.
TEST_F(SettingsTest, ShippedRowsLoadAsTheDefaults) {
    ASSERT_TRUE(LoadProgramSettings(TestStore(), m_settings));
    const CBaseSettings base = m_settings.Base();
    EXPECT_EQ(30, base.BLOGTIME);
    EXPECT_EQ(5, base.ITEMTIME);
    EXPECT_EQ(1, base.ISDELITEM);
    EXPECT_EQ(0, base.ISSHOWSTYLE);
    EXPECT_EQ(Root() + "Files", base.FAVPATH);
    EXPECT_EQ(Root() + "Medias", base.MEDIAPATH);
    EXPECT_EQ("", m_settings.Network().SERVER);
    EXPECT_EQ(0, m_settings.Network().ISPROXY);
    EXPECT_EQ("", m_settings.Logon().USERGUID);
    EXPECT_EQ(0, m_settings.Logon().ISSAVEPWD);
    EXPECT_EQ(CDateTime(1900, 1, 1), m_settings.Ad().LASTTIME);
}

// inner is the content of the INFO element. MEDIAPATH appears in none of the cases, so its default
// is expected each time.
struct BaseRowCase {
    const char* name;
    std::string inner;
    int blogtime, itemtime;
    std::string favpath;  // "" stands for the program folder's Files
};

// Each field is repaired on its own. BLOGTIME 12 with no ITEMTIME gives 12 and 5, while zero,
// negative or unreadable numbers fall back to 30 and 5. An empty FAVPATH counts the same as a
// missing one.
TEST_F(SettingsTest, BaseRowFixUps) {
    const BaseRowCase cases[] = {
        {"zero", "<BLOGTIME>0</BLOGTIME><ITEMTIME>0</ITEMTIME>", 30, 5, ""},
        {"negative", "<BLOGTIME>-3</BLOGTIME><ITEMTIME>-1</ITEMTIME>", 30, 5, ""},
        {"not_a_number", "<BLOGTIME>abc</BLOGTIME>", 30, 5, ""},
        {"missing_itemtime", "<BLOGTIME>12</BLOGTIME>", 12, 5, ""},
        {"values", "<BLOGTIME>45</BLOGTIME><ITEMTIME>9</ITEMTIME><FAVPATH>/data/收藏</FAVPATH>", 45,
         9, "/data/收藏"},
        {"empty_favpath", "<BLOGTIME>60</BLOGTIME><FAVPATH></FAVPATH>", 60, 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so a value loaded by the case before cannot pass for a
        // default.
        CBaseSettings s;
        SetRow("_KX_BASESET", Doc(c.inner));
        ASSERT_TRUE(TestStore().LoadBaseSettings(s));
        EXPECT_EQ(c.blogtime, s.BLOGTIME);
        EXPECT_EQ(c.itemtime, s.ITEMTIME);
        EXPECT_EQ(c.favpath.empty() ? Root() + "Files" : c.favpath, s.FAVPATH);
        EXPECT_EQ(Root() + "Medias", s.MEDIAPATH);
    }
}

TEST_F(SettingsTest, MissingOrBrokenRowsKeepTheValuesHeld) {
    // The third text opens BLOGTIME and never closes it. A loader that took what it could before
    // the error would store 5, which the check for 77 would show.
    const std::string broken[] = {"", "not xml at all", kDecl + "<INFO><BLOGTIME>5</INFO>"};
    // Every object is given a value that differs from its default, such as 77 where the default is
    // 30. A loader that reset the object on failure would therefore be caught as well as one that
    // filled it halfway.
    auto expectUnchanged = [] {
        CBaseSettings b;
        b.BLOGTIME = 77;
        CNetworkSettings n;
        n.SERVER = "http://kept";
        CLogonSettings l;
        l.USERGUID = "kept";
        CAdSettings a;
        a.LASTTIME = CDateTime(2020, 2, 2);
        EXPECT_FALSE(TestStore().LoadBaseSettings(b));
        EXPECT_FALSE(TestStore().LoadNetworkSettings(n));
        EXPECT_FALSE(TestStore().LoadLogonSettings(l));
        EXPECT_FALSE(TestStore().LoadAdSettings(a));
        EXPECT_EQ(77, b.BLOGTIME);
        EXPECT_EQ("http://kept", n.SERVER);
        EXPECT_EQ("kept", l.USERGUID);
        EXPECT_EQ(CDateTime(2020, 2, 2), a.LASTTIME);
    };
    for (const auto& text : broken) {
        SCOPED_TRACE(text);
        for (const char* type : {"_KX_BASESET", "_KX_NETWORKSET", "_KX_LOGONSET", "_KX_ADSET"})
            SetRow(type, text);
        expectUnchanged();
    }
    // With the rows gone altogether the loaders must answer as they do for broken text.
    ASSERT_TRUE(ExecuteSql("delete from tbl_Setting"));
    expectUnchanged();
    EXPECT_FALSE(LoadProgramSettings(TestStore(), m_settings));
    // The settings were never loaded with success, yet BLOGTIME is 30: a new object already holds
    // usable defaults, so a failed load still leaves something to run with.
    EXPECT_EQ(30, m_settings.Base().BLOGTIME);
}

// The row is well formed and only its date cannot be read, so this counts as loaded, unlike the
// broken documents above that return false.
TEST_F(SettingsTest, AdRowWithoutADateKeepsTheDate) {
    SetRow("_KX_ADSET", Doc("<LASTTIME>soon</LASTTIME>"));
    CAdSettings a;
    EXPECT_TRUE(TestStore().LoadAdSettings(a));
    EXPECT_EQ(CDateTime(1900, 1, 1), a.LASTTIME);
}

TEST_F(SettingsTest, EachRowRoundTrips) {
    // The apostrophe would end a quoted SQL text, the brackets, ampersand and quotation marks have
    // a meaning in XML, and the Chinese characters need the encoding kept from end to end.
    const std::string odd = "it's <a> & \"b\" 中文";
    CBaseSettings base;
    base.BLOGTIME = 15;
    base.ITEMTIME = 8;
    base.ISDELITEM = 0;
    base.ISSHOWSTYLE = 1;
    base.FAVPATH = (m_dir / "收藏's").string();
    base.MEDIAPATH = (m_dir / "media").string();
    CNetworkSettings net;
    net.SERVER = "https://accounts.example";
    net.ISPROXY = 1;
    net.PROXYNAME = odd;
    net.PROXYPWD = "pa'ss<>";
    CLogonSettings logon;
    logon.USERID = odd;
    logon.USERPWD = "password";  // starts with the key's first letter
    logon.USERGUID = "3f2a1c9e-a47b-4c1d";
    logon.ISAUTOLOGON = 1;
    logon.ISSAVEPWD = 1;
    CAdSettings ad;
    ad.LASTTIME = CDateTime(2026, 3, 4, 5, 6, 7);
    ASSERT_TRUE(TestStore().SaveBaseSettings(base));
    ASSERT_TRUE(TestStore().SaveNetworkSettings(net));
    ASSERT_TRUE(TestStore().SaveLogonSettings(logon));
    ASSERT_TRUE(TestStore().SaveAdSettings(ad));
    // Nothing in the test makes these two folders, so saving the base settings has to create them,
    // also under a name with an apostrophe and non-ASCII characters.
    EXPECT_TRUE(std::filesystem::is_directory(base.FAVPATH));
    EXPECT_TRUE(std::filesystem::is_directory(base.MEDIAPATH));

    // Loads into m_settings and not into the objects just saved, so the values compared below must
    // have come through the store.
    ASSERT_TRUE(LoadProgramSettings(TestStore(), m_settings));
    const CBaseSettings loaded = m_settings.Base();
    EXPECT_EQ(base.BLOGTIME, loaded.BLOGTIME);
    EXPECT_EQ(base.ITEMTIME, loaded.ITEMTIME);
    EXPECT_EQ(base.ISDELITEM, loaded.ISDELITEM);
    EXPECT_EQ(base.ISSHOWSTYLE, loaded.ISSHOWSTYLE);
    EXPECT_EQ(base.FAVPATH, loaded.FAVPATH);
    EXPECT_EQ(base.MEDIAPATH, loaded.MEDIAPATH);
    EXPECT_EQ(net.SERVER, m_settings.Network().SERVER);
    EXPECT_EQ(1, m_settings.Network().ISPROXY);
    EXPECT_EQ(odd, m_settings.Network().PROXYNAME);
    EXPECT_EQ(odd, m_settings.Logon().USERID);
    EXPECT_EQ(1, m_settings.Logon().ISAUTOLOGON);
    EXPECT_EQ(1, m_settings.Logon().ISSAVEPWD);
    EXPECT_EQ(CDateTime(2026, 3, 4, 5, 6, 7), m_settings.Ad().LASTTIME);

    // The stored documents: the program's declaration, the elements in their
    // order, the secrets in none of them (secretstore_test.cpp has where
    // they go).
    const std::string network = Row("_KX_NETWORKSET");
    // Position 0 means that the row starts with the declaration and the root element, with nothing
    // in between.
    EXPECT_EQ(0u, network.find(kDecl + "<INFO>"));
    // find gives npos, the largest value, for a missing text, so the comparison fails if the
    // element on the left is absent.
    EXPECT_LT(network.find("<SERVER>"), network.find("<ISPROXY>"));
    // PROXYPWD is searched without its brackets, so an empty element matches whether it is written
    // as a pair of tags or as one closed tag.
    EXPECT_LT(network.find("<PROXYNAME>"), network.find("PROXYPWD"));
    // Both forms are looked for, the encoded one here and the plain one next. The plain search
    // stops before the bracket, which XML would have escaped.
    EXPECT_EQ(std::string::npos, network.find(EncodePassword("pa'ss<>")));
    EXPECT_EQ(std::string::npos, network.find("pa'ss"));
    const std::string logonRow = Row("_KX_LOGONSET");
    EXPECT_NE(std::string::npos, logonRow.find("USERPWD"));
    EXPECT_EQ(std::string::npos, logonRow.find(EncodePassword("password")));
    // The bracket ties the match to the end of an element's text, which is where a password stored
    // in plain form would stand.
    EXPECT_EQ(std::string::npos, logonRow.find("password<"));
    EXPECT_EQ(std::string::npos, logonRow.find(logon.USERGUID));
    EXPECT_NE(std::string::npos, Row("_KX_ADSET").find("<LASTTIME>2026-03-04 05:06:07</LASTTIME>"));
    EXPECT_EQ("pa'ss<>", net.PROXYPWD);  // memory keeps the plain value
}

// With ISSAVEPWD at 0 the user name is still stored, but the password and the identifier come back
// empty on the next load.
TEST_F(SettingsTest, WithoutSavePasswordTheSecretsAreNotStored) {
    CLogonSettings logon;
    logon.USERID = "alice";
    logon.USERPWD = "secret";
    logon.USERGUID = "GUID-1";
    logon.ISSAVEPWD = 0;
    ASSERT_TRUE(TestStore().SaveLogonSettings(logon));
    // Saving leaves the secrets out of the row, not out of the object, so the session in progress
    // keeps its identifier.
    EXPECT_EQ("GUID-1", logon.USERGUID);
    const std::string row = Row("_KX_LOGONSET");
    EXPECT_EQ(std::string::npos, row.find(EncodePassword("secret")));
    EXPECT_EQ(std::string::npos, row.find("GUID-1"));
    CLogonSettings next;
    ASSERT_TRUE(TestStore().LoadLogonSettings(next));
    EXPECT_EQ("alice", next.USERID);
    EXPECT_EQ("", next.USERPWD);
    EXPECT_EQ("", next.USERGUID);
}

// These four Save functions only change an existing row. A missing one is reported as a failure
// and is not inserted, and the count of 0 confirms it.
TEST_F(SettingsTest, SavingToAMissingRowFailsAndCreatesNothing) {
    ASSERT_TRUE(ExecuteSql("delete from tbl_Setting"));
    CAdSettings ad;
    EXPECT_FALSE(TestStore().SaveBaseSettings(CBaseSettings()));
    EXPECT_FALSE(TestStore().SaveNetworkSettings(CNetworkSettings()));
    EXPECT_FALSE(TestStore().SaveLogonSettings(CLogonSettings()));
    EXPECT_FALSE(TestStore().SaveAdSettings(ad));
    EXPECT_EQ(0, dbtest::QueryInt("select count(*) from tbl_Setting"));
    // With the database closed, saving and loading must return false as well.
    CloseDatabase();
    EXPECT_FALSE(TestStore().SaveAdSettings(ad));
    EXPECT_FALSE(TestStore().LoadAdSettings(ad));
}

// The styles row differs from the other four: it does not exist at first, and the first save
// creates it.
TEST_F(SettingsTest, StylesTextIsInsertedOnceThenUpdated) {
    std::string text = "stale";
    EXPECT_FALSE(TestStore().LoadStyleSettings(&text));
    // A failed load empties the text, where the other loaders leave their object as it was.
    EXPECT_EQ("", text);
    // The two apostrophes belong to the text and must both come back. If the text were pasted into
    // the SQL, they would be stored as one.
    const std::string first = kDecl + "<STYLES><STYLE NAME='it''s'/></STYLES>";
    ASSERT_TRUE(TestStore().SaveStyleSettings(first));
    ASSERT_TRUE(TestStore().LoadStyleSettings(&text));
    EXPECT_EQ(first, text);
    // This is not XML, so the styles text has to be stored and returned as it stands, without
    // parsing.
    ASSERT_TRUE(TestStore().SaveStyleSettings("it's second"));
    ASSERT_TRUE(TestStore().LoadStyleSettings(&text));
    EXPECT_EQ("it's second", text);
    EXPECT_EQ(1, dbtest::QueryInt("select count(*) from tbl_Setting where mytype='_KX_STYLE'"));
    // Four settings rows and the one styles row; a second insert would make it six.
    EXPECT_EQ(5, dbtest::QueryInt("select count(*) from tbl_Setting"));
}

// ---- The live object under its lock ----

// A change is seen whole by every later copy, and a copy taken on another
// thread while the fields change is one of the states written, never a mix
// (the texts are longer than a string keeps in place, so a torn copy shows,
// or crashes).
TEST(ProgramSettingsTest, CopiesSeeWholeChangesOnly) {
    CProgramSettings settings;
    // ChangeLogon passes on what the callback returns, so a caller can change a field and take a
    // result in one step.
    EXPECT_EQ("GUID-1", settings.ChangeLogon([](CLogonSettings& l) {
        l.USERGUID = "GUID-1";
        return l.USERGUID;
    }));
    EXPECT_EQ("GUID-1", settings.Logon().USERGUID);
    EXPECT_EQ("", settings.Logon().USERID);

    const std::string texts[] = {std::string(300, 'a'), std::string(700, 'b')};
    std::atomic<bool> stop{false};
    // The reader waits for this to leave zero. Before the first change USERID is empty and
    // USERGUID is GUID-1, which the check below would count as a mix.
    std::atomic<int> changes{0};
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            // Both fields are set inside one call. Two calls would let a reader see the state
            // between them, with different texts in the fields.
            settings.ChangeLogon([&](CLogonSettings& l) {
                l.USERID = texts[i % 2];
                l.USERGUID = texts[i % 2];
            });
            ++changes;
        }
    });
    while (changes == 0) std::this_thread::yield();
    // Long enough for the two threads to meet on a loaded machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int mixed = 0, copies = 0;
    while (std::chrono::steady_clock::now() < end) {
        const CLogonSettings copy = settings.Logon();
        ++copies;
        // A copy is mixed if its two fields differ, or if they agree on something that is neither
        // text, such as a half-written one.
        if (copy.USERID != copy.USERGUID || (copy.USERID != texts[0] && copy.USERID != texts[1]))
            ++mixed;
    }
    // The flag has to be set before the join, because the writer loops until it sees it.
    stop = true;
    writer.join();
    EXPECT_EQ(0, mixed) << "of " << copies << " copies, " << changes << " changes";
}

// ---- The session check against the account server ----

class LogonSessionTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // CheckLogonSession is given only m_settings, so both the server's address and the time
        // limits must be placed there.
        m_settings.ChangeNetwork([&](CNetworkSettings& n) { n.SERVER = server.BaseUrl(); });
        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 2;
        m_settings.Transport().SetOptions(o);
    }
    // Changes the identifier in memory only; the stored row stays as it was until a test saves it.
    void SetGuid(const std::string& guid) {
        m_settings.ChangeLogon([&](CLogonSettings& l) { l.USERGUID = guid; });
    }
    // gtest builds a new fixture for each test, so the request count starts at zero and a stopped
    // server does not affect the next test.
    qvtest::CAccountServer server;
};

TEST_F(LogonSessionTest, AValidIdentifierStays) {
    server.AddSession("GUID-42");
    SetGuid("GUID-42");
    EXPECT_TRUE(CheckLogonSession(m_settings));
    EXPECT_EQ("GUID-42", m_settings.Logon().USERGUID);
    ASSERT_EQ(1u, server.RequestCount("/UserLogon.aspx"));
    auto req = server.LastRequest();
    EXPECT_EQ("POST", req.method);
    // The body is compared byte for byte, with its CR LF breaks. The identifier travels in MYUSER
    // and PWD is sent empty.
    EXPECT_EQ("<INFO>\r\n<OP>2</OP>\r\n<MYUSER>GUID-42</MYUSER>\r\n<PWD></PWD>\r\n</INFO>",
              req.body);
}

// Without an identifier there is nothing to confirm: the answer is false and the server must not
// be contacted.
TEST_F(LogonSessionTest, AnEmptyIdentifierSendsNothing) {
    EXPECT_FALSE(CheckLogonSession(m_settings));
    EXPECT_EQ(0u, server.RequestCount());
}

TEST_F(LogonSessionTest, AnyUnconfirmedAnswerLogsOffInMemoryOnly) {
    m_settings.ChangeLogon([](CLogonSettings& l) { l.ISSAVEPWD = 1; });
    SetGuid("GUID-OLD");
    ASSERT_TRUE(TestStore().SaveLogonSettings(m_settings.Logon()));
    // Taken after the save, so if the check rewrote the row in any of the cases, the comparison
    // would show it.
    const std::string stored = Row("_KX_LOGONSET");

    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // The order counts. The first case needs the server's own answer for a session never added, so
    // it comes before those that set a reply. Stopping the server comes last, since nothing
    // answers after it.
    const Case cases[] = {
        {"unknown_session", [] {}},
        {"no_element", [&] { server.SetReply("/UserLogon.aspx", 200, "text/xml", "<INFO/>"); }},
        {"error_page",
         [&] { server.SetReply("/UserLogon.aspx", 500, "text/html", "<html>oops</html>"); }},
        {"not_xml", [&] { server.SetReply("/UserLogon.aspx", 200, "text/plain", "busy"); }},
        {"refused", [&] { server.Stop(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // The case before has emptied the identifier. Without putting it back, the check would
        // return false without a request and the case would prove nothing.
        SetGuid("GUID-OLD");
        EXPECT_FALSE(CheckLogonSession(m_settings));
        EXPECT_EQ("", m_settings.Logon().USERGUID);
        EXPECT_EQ(stored, Row("_KX_LOGONSET"));
    }
}

}  // namespace
