// The settings window: the rules of its texts, every field saved and read
// back after a restart, a failed save changing nothing, the pages' slide, the
// run-at-logon entry, the style synchronisation against the account-server
// double, and screenshots of the three pages.
#include "mainwnd/dialogs/settingsdlg.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "accountserver.h"
#include "controls/buttons/flatbutton.h"
#include "controls/buttons/togglebitmapbutton.h"
#include "core/app/appglobals.h"
#include "core/files/installdir.h"
#include "core/files/shortcuthelper.h"
#include "core/settings/secretstore.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/displaystyles.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/dialogs/othersettingspage.h"
#include "mainwnd/dialogs/settingsmodel.h"
#include "programhome.h"
#include "screengrab.h"
#include "secretservice.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, not an error. The tests rely on this: with
// no box shown yet, or with the log removed, Boxes() is simply "".
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The stylesheet the server double hands out as a good reply. The tests look for "xsl:stylesheet"
// in the stored files to tell it from their old content, so that text has to stay in it.
const char* const kStyle =
    "<?xml version='1.0' encoding='UTF-8'?>"
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:template match='/'><html/></xsl:template></xsl:stylesheet>";

class SettingsDlgTest : public testing::Test {
protected:
    // The home is opened first because every path below is built from its folder, and the
    // variables are set before the settings are loaded or a window exists. A fatal failure here
    // skips the test's body, but TearDown still runs.
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_db = m_home.Database();
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        setenv("QV_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        // Moves the run-at-logon entry into the test's own folder (config/autostart), so the tests
        // never touch the autostart entries of the user who runs them.
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        m_log = m_dir / "boxes.log";
        setenv("QV_MESSAGEBOX_LOG", m_log.c_str(), 1);
        ASSERT_TRUE(LoadProgramSettings(TestStore(), m_home.Settings()));
    }
    // Destroy() on a top-level window only queues its deletion, so the loop has to run until the
    // window is gone. Only then may the home close, since the window was given its settings.
    // Without a window the wait ends at once.
    void TearDown() override {
        wxWindow* closed = m_dlg;
        if (m_dlg) m_dlg->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !closed || !TopLevelStands(closed); }));
        m_home.Close();
        unsetenv("QV_MESSAGEBOX_LOG");
        unsetenv("QV_REGISTRY_DIR");
        // If the variable was not set before, it comes back empty, which the XDG base directory
        // rules treat the same as unset.
        setenv("XDG_CONFIG_HOME", m_savedConfig.c_str(), 1);
    }
    // Only the last window opened is remembered for TearDown. A test that opens a second one has
    // to destroy the first itself. The layout check is an EXPECT because gtest's ASSERT macros
    // need a function that returns void.
    CSettingsDlg* Open() {
        m_dlg = new CSettingsDlg(nullptr, TestStore(), m_home.Settings(), m_home.App().strStyleDir);
        m_dlg->Show();
        EXPECT_TRUE(WaitLaidOut(m_dlg));
        return m_dlg;
    }
    std::string Boxes() { return ReadBytes(m_log); }
    // Plays a program restart within one process. Both settings blocks are overwritten with
    // default ones before the load, so a value seen afterwards has come from storage and is not
    // left over in memory.
    void Restart() {
        CloseDatabase();
        m_home.Settings().SetBase(CBaseSettings());
        m_home.Settings().SetNetwork(CNetworkSettings());
        ASSERT_TRUE(OpenDatabase(m_db));
        ASSERT_TRUE(LoadProgramSettings(TestStore(), m_home.Settings()));
    }

    // Read when the fixture is constructed, before SetUp overwrites the variable. The check is
    // needed because a std::string must not be built from the null that getenv returns for an
    // unset name.
    std::string m_savedConfig =
        std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    qvtest::CProgramHome m_home{"qv-settings"};
    fs::path m_dir, m_log;
    std::string m_db;
    // Not to be deleted directly: wxWidgets frees a top-level window after Destroy().
    CSettingsDlg* m_dlg = nullptr;
};

}  // namespace

TEST(SettingsTexts, NumbersAndAddresses) {
    // Zero, negative numbers and texts without a leading number give the fallback, 30, not the
    // nearest legal value. Trailing text is dropped ("12abc" gives 12). 1000000 is still taken as
    // it is, while 1000001 and a number too long for any integer type both end at
    // kMaxSettingsInterval.
    struct Case {
        const char* text;
        int value;
    } minutes[] = {{"0", 30},
                   {"-5", 30},
                   {"abc", 30},
                   {"", 30},
                   {"  45", 45},
                   {"12abc", 12},
                   {"+7", 7},
                   {"99999999999999999999", kMaxSettingsInterval},
                   {"1000000", 1000000},
                   {"1000001", kMaxSettingsInterval}};
    for (const Case& c : minutes) EXPECT_EQ(ParseSettingsInterval(c.text, 30), c.value) << c.text;
    // A second fallback value shows that the 30 above came from the argument and is not built in.
    EXPECT_EQ(ParseSettingsInterval("x", 5), 5);
    const char* servers[][2] = {{"http://s/", "http://s"},
                                {"http://s//", "http://s/"},
                                {"  http://s  ", "http://s"},
                                {"", ""}};
    for (const auto& s : servers) EXPECT_EQ(NormalizeServerAddress(s[0]), s[1]);
}

TEST(SettingsTexts, DownloadFolderCheck) {
    testfiles::CTempDir tmp{"qv-xattr"};
    ASSERT_TRUE(tmp.Ok());
    // The answer itself depends on the file system under the temp folder, so the test only
    // requires that there is one (not -1) and compares later answers with it.
    const int here = FolderTakesExtendedAttributes(tmp.Path().string());
    EXPECT_NE(here, -1);
    // A folder still to be made is judged by its nearest existing parent,
    // and the probe leaves nothing behind.
    EXPECT_EQ(FolderTakesExtendedAttributes((tmp.Path() / "a" / "b").string()), here);
    EXPECT_TRUE(fs::is_empty(tmp.Path()));
    // Where nothing can be written, nothing can be told.
    EXPECT_EQ(FolderTakesExtendedAttributes(""), -1);
    // The nearest existing parent is /proc, where not even root can create a file, so the result
    // does not depend on who runs the test.
    EXPECT_EQ(FolderTakesExtendedAttributes("/proc/no-such-folder"), -1);
}

TEST_F(SettingsDlgTest, EveryFieldIsSavedAndReadBackAfterARestart) {
    // The network password goes to the desktop's Secret Service.
    qvtest::CTestKeyring keyring;
    ASSERT_TRUE(keyring.Start(IsSecretServiceRunning));
    Open();
    CBasicSettingsPage* basic = m_dlg->GetBasicPage();
    CNetworkSettingsPage* net = m_dlg->GetNetworkPage();
    // The next three values are unusable on purpose. After the save they must read back as 30, 5
    // and the "Files" folder under the install folder.
    basic->m_minutes->SetValue("0");
    basic->m_seconds->SetValue("abc");
    basic->m_favorites->SetValue("");
    basic->m_downloads->SetValue(wxString::FromUTF8((m_dir / "媒体").string()));
    basic->m_confirmDelete->SetChecked(FALSE);
    basic->m_showStyle->SetChecked(TRUE);
    net->m_server->SetValue(" http://s// ");
    // SetChecked does not stand in for the user's click by itself; the handler is called after it
    // and disables the fields. Name and password are filled in after that, so the save has to take
    // the values of disabled fields too.
    net->m_auth->SetChecked(FALSE);
    net->OnAuthCheck();
    EXPECT_FALSE(net->m_user->IsEnabled());
    net->m_user->SetValue("proxyuser");
    net->m_password->SetValue(wxString::FromUTF8("秘密pw"));
    // Nothing is live before the save.
    EXPECT_EQ(m_home.Settings().Base().ISSHOWSTYLE, 0);
    EXPECT_TRUE(m_dlg->OnSave());
    // The whole log is compared, so this also proves that no second box appeared, such as the
    // notice about a password that is not kept.
    EXPECT_EQ(Boxes(), "保存成功!\n");

    Restart();
    const CBaseSettings b = m_home.Settings().Base();
    EXPECT_EQ(b.BLOGTIME, 30);
    EXPECT_EQ(b.ITEMTIME, 5);
    EXPECT_EQ(b.FAVPATH, GetInstallDir() + "Files");
    EXPECT_EQ(b.MEDIAPATH, (m_dir / "媒体").string());
    EXPECT_EQ(b.ISDELITEM, 0);
    EXPECT_EQ(b.ISSHOWSTYLE, 1);
    // The test creates neither folder itself; both have to exist once the settings are saved, the
    // default one included.
    EXPECT_TRUE(fs::is_directory(m_dir / "Files"));
    EXPECT_TRUE(fs::is_directory(m_dir / "媒体"));
    const CNetworkSettings n = m_home.Settings().Network();
    EXPECT_EQ(n.SERVER, "http://s/");
    EXPECT_EQ(n.ISPROXY, 0);
    // Kept while the switch is off.
    EXPECT_EQ(n.PROXYNAME, "proxyuser");
    EXPECT_EQ(n.PROXYPWD, "秘密pw");

    // A new window shows what was stored.
    m_dlg->Destroy();
    Open();
    EXPECT_EQ(m_dlg->GetBasicPage()->m_minutes->GetValue(), "30");
    EXPECT_EQ(m_dlg->GetNetworkPage()->m_server->GetValue(), "http://s/");
    // The handler was not called on this new window: the field is disabled from the stored switch
    // alone.
    EXPECT_FALSE(m_dlg->GetNetworkPage()->m_password->IsEnabled());
}

// Without a Secret Service the network password lasts for the run, and the
// window says so once.
TEST_F(SettingsDlgTest, WithoutAKeyringTheNetworkPasswordLastsTheRun) {
    // The notice is shown once per run, and an earlier test in this process may have used it up.
    ResetSecretNotKeptNoticeForTesting();
    ASSERT_FALSE(IsSecretServiceRunning());
    Open();
    m_dlg->GetNetworkPage()->m_password->SetValue(wxString::FromUTF8("秘密pw"));
    EXPECT_TRUE(m_dlg->OnSave());
    EXPECT_EQ(m_home.Settings().Network().PROXYPWD, "秘密pw");
    EXPECT_TRUE(m_dlg->OnSave());
    // The first save reports success and then gives the notice; the second reports success alone.
    EXPECT_EQ(Boxes(), std::string("保存成功!\n") + kSecretNotKeptText + "\n保存成功!\n");
    Restart();
    // Empty after the restart: the password was held in memory only and was not written to the
    // database in place of the keyring.
    EXPECT_EQ(m_home.Settings().Network().PROXYPWD, "");
}

TEST_F(SettingsDlgTest, AFailedSaveChangesNothing) {
    // A copy, taken before the window opens, so that a later change to the live settings cannot
    // alter it.
    const CBaseSettings before = m_home.Settings().Base();
    Open();
    m_dlg->GetBasicPage()->m_minutes->SetValue("77");
    // Without its row the basic save fails, and the network row is not tried.
    ASSERT_TRUE(ExecuteSql("DELETE FROM tbl_Setting WHERE mytype = '_KX_BASESET'"));
    EXPECT_FALSE(m_dlg->OnSave());
    EXPECT_EQ(Boxes(), "保存失败!\n");
    EXPECT_EQ(m_home.Settings().Base().BLOGTIME, before.BLOGTIME);
}

TEST_F(SettingsDlgTest, PagesSlideInAndTheWindowKeepsItsLimits) {
    Open();
    // No page follows itself in this list, so each call has a real change of page to slide.
    for (auto page : {CSettingsDlg::kNetworkPage, CSettingsDlg::kOtherPage,
                      CSettingsDlg::kBasicPage, CSettingsDlg::kOtherPage}) {
        m_dlg->ShowPage(page);
        CSettingsPage* shown = m_dlg->GetPage(page);
        // Checked before the event loop runs again, while the page is still at the start of its
        // slide.
        EXPECT_LT(shown->GetPosition().y, 0);  // starts above the page area
        int visible = 0;
        for (auto p :
             {CSettingsDlg::kBasicPage, CSettingsDlg::kNetworkPage, CSettingsDlg::kOtherPage})
            visible += m_dlg->GetPage(p)->IsShown();
        // The page being left is hidden at once, not when the slide ends.
        EXPECT_EQ(visible, 1);
        ASSERT_TRUE(RunEventLoopUntil([&] { return !shown->IsSliding(); }, 3000));
        EXPECT_EQ(shown->GetPosition(), wxPoint(0, 0));
    }
    EXPECT_GE(m_dlg->GetClientSize().x, 460);
    EXPECT_GE(m_dlg->GetClientSize().y, 355);
    // Enter and Esc in an edit neither save nor close.
    wxUIActionSimulator sim;
    m_dlg->Raise();
    m_dlg->GetBasicPage()->m_minutes->SetFocus();
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return wxWindow::FindFocus() == m_dlg->GetBasicPage()->m_minutes; }, 10000));
    // Puts the 7 behind the stored 30, giving "307"; the wait below depends on that exact text.
    m_dlg->GetBasicPage()->m_minutes->SetInsertionPointEnd();
    sim.Char(WXK_RETURN);
    sim.Char(WXK_ESCAPE);
    sim.Char('7');
    // The last key's effect: the two before it have been taken by then.
    EXPECT_TRUE(RunEventLoopUntil(
        [&] { return m_dlg->GetBasicPage()->m_minutes->GetValue() == "307"; }, 15000));
    EXPECT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(m_dlg->IsShown());
    EXPECT_EQ(m_dlg->GetBasicPage()->m_minutes->GetValue(), "307");
    EXPECT_EQ(Boxes(), "");
    m_dlg->SetClientSize(800, 600);
    m_dlg->OnRestore();
    EXPECT_EQ(m_dlg->GetClientSize(), m_dlg->GetInitialClientSize());
    m_dlg->SetClientSize(100, 100);
    EXPECT_GE(m_dlg->GetClientSize().x, 460);
}

TEST_F(SettingsDlgTest, RunAtLogonFollowsTheConfirmedChoice) {
    Open();
    COtherSettingsPage* other = m_dlg->GetOtherPage();
    // Captured by reference below, so changing it later changes the answer to the next question.
    bool answer = false;
    other->SetAskForTesting([&](const std::string&) { return answer; });
    CShortcutHelper links;
    // Refused: the switch goes back and no entry is made.
    other->m_runAtLogon->SetChecked(TRUE);
    // The handler finds the switch already in its new state, as after a click, and has to put it
    // back itself when the answer is no.
    other->OnRunAtLogon();
    EXPECT_FALSE(other->m_runAtLogon->m_bChecked);
    EXPECT_FALSE(links.ShortcutExists("Varnelle", 7));
    answer = true;
    other->m_runAtLogon->SetChecked(TRUE);
    other->OnRunAtLogon();
    EXPECT_TRUE(links.ShortcutExists("Varnelle", 7));
    EXPECT_TRUE(fs::exists(m_dir / "config" / "autostart" / "Varnelle.desktop"));
    // Refusal works the same way when switching off: the switch returns to on and the entry stays.
    answer = false;
    other->m_runAtLogon->SetChecked(FALSE);
    other->OnRunAtLogon();
    EXPECT_TRUE(other->m_runAtLogon->m_bChecked);
    EXPECT_TRUE(links.ShortcutExists("Varnelle", 7));
    answer = true;
    other->m_runAtLogon->SetChecked(FALSE);
    other->OnRunAtLogon();
    EXPECT_FALSE(links.ShortcutExists("Varnelle", 7));
}

TEST_F(SettingsDlgTest, StyleSynchronisation) {
    qvtest::CAccountServer server;
    m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER = server.BaseUrl(); });
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the synchronisation starts.
    std::ofstream(m_dir / "Style" / "keep.xsl") << "OLD";
    std::ofstream(m_dir / "Style" / "notxsl.xsl") << "OLD2";
    // Names are Base64, and each HREF is relative to the server: "s/b1.xsl" is asked for as
    // "/s/b1.xsl". The second entry mixes two names that contain a path with one file that already
    // exists locally and whose download fails.
    const std::string list =
        "<INFO SELECT='1'>"
        "<ITEM ID='1' NAME='" +
        qvtest::TestBase64("one") +
        "'>"
        "<BLOG NAME='b1.xsl' HREF='s/b1.xsl'/><LIST NAME='l1.xsl' HREF='s/l1.xsl'/></ITEM>"
        "<ITEM ID='2' NAME='" +
        qvtest::TestBase64("two") +
        "'>"
        "<BLOG NAME='../x.xsl' HREF='s/b1.xsl'/><MEDIA NAME='a/b.xsl' HREF='s/b1.xsl'/>"
        "<LIST NAME='keep.xsl' HREF='s/missing.xsl'/></ITEM></INFO>";
    server.SetReply("/Server.aspx", 200, "text/xml", list);
    server.SetReply("/s/b1.xsl", 200, "text/xml", kStyle);
    server.SetReply("/s/l1.xsl", 200, "text/xml", kStyle);
    server.SetReply("/s/missing.xsl", 404, "text/html", "<html>not found</html>");

    Open();
    m_dlg->ShowPage(CSettingsDlg::kOtherPage);
    COtherSettingsPage* other = m_dlg->GetOtherPage();
    other->SetAskForTesting([](const std::string&) { return true; });
    // One file failed (the 404): the list is stored, the run reports failure.
    EXPECT_FALSE(other->OnSyncStyles());
    EXPECT_EQ(Boxes(), "同步失败!\n");
    // The progress reaches the end of its range although one file failed: a failure does not stop
    // the files after it.
    EXPECT_EQ(other->m_lastPosition, 600);
    EXPECT_EQ(other->m_lastRange, 600);
    EXPECT_TRUE(other->m_sync->IsEnabled());
    EXPECT_FALSE(other->IsSyncing());
    EXPECT_NE(ReadBytes(m_dir / "Style" / "b1.xsl").find("xsl:stylesheet"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_dir / "Style" / "l1.xsl"));
    // The failed download left the existing file as it was.
    EXPECT_EQ(ReadBytes(m_dir / "Style" / "keep.xsl"), "OLD");
    // Names with a path in them create nothing outside the style folder and no subfolder in it.
    // They do not count as failures either: the next run has the same list and succeeds.
    EXPECT_FALSE(fs::exists(m_dir / "x.xsl"));
    EXPECT_FALSE(fs::exists(m_dir / "Style" / "a"));
    int selected = 0;
    std::vector<std::string> names;
    ASSERT_TRUE(GetStyleList(TestStore(), selected, names));
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));

    // Every file good: success. A text that is no XSLT fails that file.
    server.SetReply("/s/missing.xsl", 200, "text/xml", kStyle);
    // Starts the log afresh, so the exact comparison below sees the boxes of the next run only.
    fs::remove(m_log);
    EXPECT_TRUE(other->OnSyncStyles());
    EXPECT_EQ(Boxes(), "同步成功!\n");
    // Well-formed XML with status 200, so only a check of the content itself can reject it.
    server.SetReply("/s/missing.xsl", 200, "text/xml", "<INFO>no style</INFO>");
    fs::remove(m_log);
    EXPECT_FALSE(other->OnSyncStyles());
    EXPECT_EQ(Boxes(), "同步失败!\n");
    // Still the stylesheet from the successful run: the rejected text did not replace it.
    EXPECT_NE(ReadBytes(m_dir / "Style" / "keep.xsl").find("xsl:stylesheet"), std::string::npos);

    // No list: failure, nothing stored.
    server.SetReply("/Server.aspx", 500, "text/html", "<html/>");
    fs::remove(m_log);
    EXPECT_FALSE(other->OnSyncStyles());
    EXPECT_EQ(Boxes(), "同步失败!\n");
    ASSERT_TRUE(GetStyleList(TestStore(), selected, names));
    // The vector already held two names before this call, so two and not four also shows that
    // GetStyleList refills it instead of appending.
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(SettingsDlgTest, Screenshots) {
    for (UINT id : {155u, 209u, 210u, 211u, 212u, 213u, 214u, 401u})
        EXPECT_TRUE(SettingsIcon(id, 32).IsOk()) << id;
    Open();
    m_dlg->Move(100, 100);
    const char* names[] = {"settings_basic", "settings_network", "settings_other"};
    const CSettingsDlg::EPage pages[] = {CSettingsDlg::kBasicPage, CSettingsDlg::kNetworkPage,
                                         CSettingsDlg::kOtherPage};
    std::vector<wxImage> shots;
    for (int i = 0; i < 3; ++i) {
        // Adds the page's name to every failure reported in this round of the loop.
        SCOPED_TRACE(names[i]);
        CSettingsPage* page = m_dlg->GetPage(pages[i]);
        m_dlg->ShowPage(pages[i]);
        ASSERT_TRUE(RunEventLoopUntil([&] { return !page->IsSliding(); }, 3000));
        EXPECT_TRUE(WaitLaidOut(m_dlg));
        EXPECT_TRUE(GrabWindow(m_dlg, names[i]).IsOk());
        // The picture is of this page alone, landed inside the window, with
        // every control of it whole inside it.
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m_dlg->GetPage(pages[j])->IsShown(), i == j);
        // wxWidgets gives a window's rectangle relative to its parent, so the page is measured
        // against the window's client area and each control against the page's, both starting at
        // (0, 0).
        const wxRect client(wxPoint(0, 0), m_dlg->GetClientSize());
        EXPECT_TRUE(client.Contains(page->GetRect())) << "the page lies outside the window";
        int controls = 0;
        for (wxWindow* child : page->GetChildren()) {
            if (!child->IsShown()) continue;
            ++controls;
            EXPECT_TRUE(wxRect(wxPoint(0, 0), page->GetClientSize()).Contains(child->GetRect()))
                << child->GetLabel() << " is cut by its page";
        }
        // Guards the loop above, which would pass without checking anything on a page with no
        // visible controls.
        EXPECT_GE(controls, 2);
        const wxImage shot = GrabWindow(page, std::string(names[i]) + "_page");
        ASSERT_TRUE(shot.IsOk());
        ASSERT_EQ(shot.GetSize(), page->GetClientSize());
        // Painted: labels and boxes, not one ground colour.
        std::set<unsigned> colours;
        // Every second pixel in both directions, a quarter of the picture, is enough to count
        // colours.
        for (int y = 0; y < shot.GetHeight(); y += 2)
            for (int x = 0; x < shot.GetWidth(); x += 2) colours.insert(PixelRgb(shot, x, y));
        EXPECT_GE(colours.size(), 20u) << "the page's picture is nearly empty";
        // The sizes are compared first, so memcmp never reads past the smaller picture. The length
        // is three bytes, RGB, per pixel.
        for (const wxImage& other : shots)
            EXPECT_FALSE(other.GetSize() == shot.GetSize() &&
                         std::memcmp(other.GetData(), shot.GetData(),
                                     static_cast<size_t>(shot.GetWidth()) * shot.GetHeight() * 3) ==
                             0)
                << "two pages look the same";
        // Added only after the comparison, so a picture never meets itself; over three rounds each
        // pair of pages is compared once.
        shots.push_back(shot);
    }
}
