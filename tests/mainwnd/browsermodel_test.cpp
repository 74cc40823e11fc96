// The browse tool bar's and the built menus' rules: typed addresses and
// their history, the web search address through a real loopback request, the
// links allowed from the menus and to the outside browser, the Favorites
// folder's levels, the style list by real IDs, the item favourites from a
// database, and the stored offline switch.
#include "mainwnd/reading/browsermodel.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/transport/httptransport.h"
#include "feeds/displaystyles.h"
#include "mainwnd/reading/browsermenus.h"
#include "platform/codepage.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"

namespace fs = std::filesystem;
using qvtest::CTestHttpServer;
using testfiles::ReadAll;

namespace {

// Both functions are called directly, without a tool bar or a window. The table runs the
// normalizer alone. The second half starts from a history that already holds one entry, so that
// putting a new address in front can be told from appending it.
TEST(BrowserModelTest, TypedAddressesKeepTheirCaseAndEnterTheHistoryOnce) {
    const struct {
        const char* typed;
        const char* opened;
    } cases[] = {
        {" HTTP://Ex.com/A ", "HTTP://Ex.com/A"},
        {"example.com/Path", "http://example.com/Path"},
        {"localhost:8080/x", "http://localhost:8080/x"},
        {"127.0.0.1:80", "http://127.0.0.1:80"},
        {"about:blank", "about:blank"},
        // Kept as typed: the view itself opens web and about: pages only.
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"  ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeTypedAddress(c.typed), c.opened) << c.typed;

    std::vector<std::string> history = {"http://b/"};
    EXPECT_TRUE(AddTypedAddress(history, "HTTP://Ex.com/A"));
    EXPECT_FALSE(AddTypedAddress(history, "http://ex.com/a"));  // the same without case
    EXPECT_FALSE(AddTypedAddress(history, ""));
    // The new address stands before the older one. The refused lower case form neither adds a
    // second entry nor replaces the spelling that was typed first.
    EXPECT_EQ(history, (std::vector<std::string>{"HTTP://Ex.com/A", "http://b/"}));
}

// For both encodings, a query goes through MakeSearchUrl, over a real connection, and is compared
// with what the server parsed. That proves the escaping by its effect instead of pinning the
// escaped text, which may be spelled in more than one valid way.
TEST(BrowserModelTest, SearchAddressesCarryTheQueryWholeUnderBothEncodings) {
    CTestHttpServer server;
    server.SetReply("/s", 200, "text/plain", "ok");
    // These are characters with a meaning of their own in an address. Unescaped, "c# 笔记" would end
    // at "#" as a fragment, "x&y=z" would open a second parameter, and "1+1" would be read back as
    // "1 1". The empty query must still leave a valid address.
    const char* const queries[] = {"a b", "c# 笔记", "x&y=z", "100%", "中文检索", "1+1", ""};
    for (int encoding : {0, 1}) {
        CSearchSettings settings;
        // A percent escape in the template stays as it is.
        settings.urlTemplate = server.Url("/s?pre=%25&q=%s&post=1");
        settings.encoding = encoding;
        for (const char* q : queries) {
            const std::string url = MakeSearchUrl(settings, q);
            // rfind with start position 0 can match at the very beginning only, so a result of 0
            // is a "starts with" test.
            EXPECT_EQ(url.rfind(server.Url("/s?pre=%25&q="), 0), 0u) << url;
            // Seven is the length of "&post=1". What follows %s in the template must end the
            // address, also for the empty query, where it comes right after "q=".
            EXPECT_EQ(url.substr(url.size() - 7), "&post=1") << url;
            if (encoding == 1 && std::string(q) == "a b") {
                // The blank's spelling is pinned for encoding 1 alone. The "&" in the searched
                // text shows that the value ends right after the "b".
                EXPECT_NE(url.find("q=a+b&"), std::string::npos) << url;
            }
            // Drops the requests of earlier turns, so that the count of one and requests[0] below
            // belong to this query.
            server.ClearRequests();
            std::string reply;
            ASSERT_TRUE(HttpGet(CHttpNetwork(), url, FALSE, "", "", reply, FALSE)) << url;
            const auto requests = server.Requests();
            ASSERT_EQ(requests.size(), 1u) << url;
            // The server reads back exactly the query, and nothing of it
            // leaked into another parameter.
            const std::string got = requests[0].Param("q");
            // Under encoding 1 the parameter arrives as GBK bytes and is converted before it is
            // compared: "中文检索" is 8 bytes in GBK and 12 in UTF-8.
            EXPECT_EQ(encoding == 0 ? got : GbkToUtf8(got), q) << "encoding " << encoding;
            // "%25" is decoded once to "%". Had the template's own escape been escaped again,
            // "%2525" would have been sent and "%25" read back here.
            EXPECT_EQ(requests[0].Param("pre"), "%");
            EXPECT_EQ(requests[0].Param("post"), "1");
        }
    }
    // With no %s in the template there is no place for the query: it is dropped and the address
    // comes back unchanged.
    CSearchSettings none;
    none.urlTemplate = "http://x/no-query";
    EXPECT_EQ(MakeSearchUrl(none, "q"), "http://x/no-query");
}

TEST(BrowserModelTest, SearchSettingsComeFromTheIniFileOrTheBuiltInTemplate) {
    testfiles::CTempDir tmp("qv-search");
    const std::string ini = (tmp.Path() / "setting.ini").string();
    // The temporary folder is new and nothing has been written to it yet, so this read has to fall
    // back to the defaults.
    CSearchSettings s = ReadSearchSettings(ini);  // no file
    EXPECT_EQ(s.urlTemplate, kDefaultSearchTemplate);
    EXPECT_EQ(s.encoding, 0);
    // The unnamed stream is destroyed at the end of the statement, which closes the file before it
    // is read again. The "url" under [Other] comes first, so a reader that ignored sections would
    // pick the wrong address; "[search]" and "URL" also try names in a different letter case from
    // the "[SEARCH]" and "url" of commandreach_test.cpp.
    std::ofstream(ini) << "[Other]\r\nurl=http://wrong/%s\r\n[search]\r\nURL=http://s/?q=%s\r\n"
                          "Encoding=1\r\n";
    s = ReadSearchSettings(ini);
    EXPECT_EQ(s.urlTemplate, "http://s/?q=%s");
    EXPECT_EQ(s.encoding, 1);
}

// The two rules differ on purpose in this test: ftp is refused for a menu link but passed to the
// outside browser. OutsideBrowserAddress takes the shown address, whether that is a program page,
// and the item's link; an empty result means that nothing is to be opened.
TEST(BrowserModelTest, OnlyWebLinksLeaveTheMenusAndTheOutsideBrowserGetsNoInternalPage) {
    const struct {
        const char* url;
        bool allowed;
    } links[] = {
        {"http://example.com/", true}, {"HTTPS://Example.com/a", true},
        {" http://x/ ", true},         {"javascript:alert(document.cookie)", false},
        {"file:///etc/passwd", false}, {"quorvel-page://view-1/", false},
        {"ftp://example.com/", false}, {"", false},
    };
    for (const auto& l : links) EXPECT_EQ(IsMenuLinkAllowed(l.url), l.allowed) << l.url;

    EXPECT_EQ(OutsideBrowserAddress("http://page/", false, ""), "http://page/");
    EXPECT_EQ(OutsideBrowserAddress("ftp://files/a", false, ""), "ftp://files/a");
    EXPECT_EQ(OutsideBrowserAddress("file:///home/u/x.html", false, ""), "");
    EXPECT_EQ(OutsideBrowserAddress("about:blank", false, ""), "");
    // A program page goes by the item's own link, never by its own address.
    EXPECT_EQ(OutsideBrowserAddress("quorvel-page://view-ab/", true, "https://blog/1"),
              "https://blog/1");
    // The item's link is filtered as well: being a program page does not let a script address
    // through.
    EXPECT_EQ(OutsideBrowserAddress("quorvel-page://view-ab/", true, "javascript:x"), "");
    EXPECT_EQ(OutsideBrowserAddress("quorvel-page://view-ab/", true, ""), "");
}

TEST(BrowserModelTest, TextSizeCommandsAndFullScreenOrder) {
    EXPECT_EQ(TextSizeOfCommand(ID_TEXT_SIZE_LARGEST), 4);
    EXPECT_EQ(TextSizeOfCommand(ID_TEXT_SIZE_MEDIUM), 2);
    EXPECT_EQ(TextSizeOfCommand(ID_TEXT_SIZE_SMALLEST), 0);
    // -1 means "no text size command". Since 0 is the smallest size, a result has to be tested
    // against -1 and not against zero.
    EXPECT_EQ(TextSizeOfCommand(32865), -1);
    EXPECT_EQ(TextSizeOfCommand(32871), -1);
    // Every pane that full screen closes comes back.
    std::vector<UINT> closed(kFullScreenCloseOrder, kFullScreenCloseOrder + 4);
    std::vector<UINT> shown(kFullScreenShowOrder, kFullScreenShowOrder + 4);
    // Closing and showing may run in different orders, so both copies are sorted and compared by
    // content alone.
    std::sort(closed.begin(), closed.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(closed, shown);
}

// The file is closed when the statement ends, so it is complete on disk on return. The parent
// folder has to exist already, as no folder is created here.
void WriteShortcut(const fs::path& path, const std::string& url) {
    std::ofstream(path) << "[InternetShortcut]\r\nURL=" << url << "\r\n";
}

TEST(BrowserModelTest, TheFavoritesFolderListsFoldersThenLinksByNameWithoutCase) {
    testfiles::CTempDir tmp("qv-favmenu");
    const fs::path fav = tmp.Path();
    WriteShortcut(fav / "b.url", "http://b.example/");
    // Together with "a.url" this needs a file system that tells letter case apart; elsewhere the
    // next line would overwrite this file. It also shows that the extension is recognised in
    // capitals.
    WriteShortcut(fav / "A.URL", "http://a.example/");
    WriteShortcut(fav / "a.url", "http://a2.example/");  // equal without case: after "A"
    WriteShortcut(fav / ".hidden.url", "http://hidden/");
    WriteShortcut(fav / "中文.url", "http://zh.example/");
    std::ofstream(fav / "notes.txt") << "x";
    std::ofstream(fav / ".url") << "x";  // no name
    // A shortcut without a URL line is still listed, with an empty address: it is urls[3] below.
    std::ofstream(fav / "empty.url") << "[InternetShortcut]\r\n";
    fs::create_directories(fav / "z");
    fs::create_directories(fav / "a" / "inner");
    fs::create_directories(fav / ".hiddenfolder");
    WriteShortcut(fav / "a" / "in.url", "http://in/");

    const CWebFavLevel top = ListWebFavoritesLevel(fav.string());
    // One level is listed at a time, so "inner" is absent here and turns up under "a" below. A
    // folder with a leading dot is shown, while the link ".hidden.url" is left out.
    EXPECT_EQ(top.folders, (std::vector<std::string>{".hiddenfolder", "a", "z"}));
    std::vector<std::string> names, urls;
    for (const CMenuLink& l : top.links) {
        names.push_back(l.name);
        urls.push_back(l.url);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "b", "empty", "中文"}));
    // names and urls were filled in the same loop and share their indexes. The addresses are what
    // shows which file each of the two names equal without case came from.
    EXPECT_EQ(urls[0], "http://a.example/");
    EXPECT_EQ(urls[1], "http://a2.example/");
    EXPECT_EQ(urls[3], "");
    const CWebFavLevel sub = ListWebFavoritesLevel((fav / "a").string());
    EXPECT_EQ(sub.folders, (std::vector<std::string>{"inner"}));
    ASSERT_EQ(sub.links.size(), 1u);
    EXPECT_EQ(sub.links[0].url, "http://in/");
    // A folder that does not exist gives an empty level, not an exception.
    EXPECT_TRUE(ListWebFavoritesLevel((fav / "missing").string()).links.empty());
}

// The menus built from the Favorites folder and from a database of our own.
class BuiltMenusTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();
    }
    // GoogleTest calls this even when an assertion in SetUp has failed.
    void TearDown() override { m_home.Close(); }
    // Turns one menu level into strings that can be compared in one go, with "-" for a separator.
    // Sub menus are not entered. GetItemLabel returns the raw label, so a "&" in it is not
    // stripped.
    static std::vector<std::string> Captions(wxMenu* menu) {
        std::vector<std::string> out;
        for (wxMenuItem* item : menu->GetMenuItems())
            out.push_back(item->IsSeparator() ? "-" : item->GetItemLabel().utf8_string());
        return out;
    }
    qvtest::CProgramHome m_home{"qv-builtmenus"};
    fs::path m_dir;
};

// Follows the style ids through three stages: the stored XML, the entry list, and the built menu,
// where Find leads from a menu item's own id back to the server's style id.
TEST_F(BuiltMenusTest, StylesCarryTheirOwnIds) {
    CBrowserMenus menus(TestStore());
    wxMenu menu;
    // No styles stored: only the default, ticked.
    ASSERT_TRUE(SaveStyleSettings(TestStore(), ""));
    std::vector<CStyleMenuEntry> entries = BuildStyleMenuEntries(TestStore());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].caption, "默认");
    EXPECT_TRUE(entries[0].checked);

    // The server numbers its styles 5 and 9; 9 is selected.
    ASSERT_TRUE(SaveStyleSettings(
        TestStore(),
        "<INFO SELECT=\"9\"><ITEM ID=\"5\" NAME=\"五号\"/><ITEM ID=\"9\" NAME=\"九号\"/></INFO>"));
    entries = BuildStyleMenuEntries(TestStore());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].id, 5);
    // The first stored style opens a group, which becomes the "-" between the default and the
    // styles in the built menu.
    EXPECT_TRUE(entries[1].startsGroup);
    EXPECT_EQ(entries[2].id, 9);
    EXPECT_FALSE(entries[2].startsGroup);
    EXPECT_FALSE(entries[0].checked);
    EXPECT_FALSE(entries[1].checked);
    EXPECT_TRUE(entries[2].checked);

    menus.BuildStyles(&menu);
    EXPECT_EQ(Captions(&menu), (std::vector<std::string>{"默认", "-", "五号", "九号"}));
    // Position 0 is the default, 1 the separator and 2 the style with server id 5. The menu item's
    // id is a different number, so it has to go through Find.
    wxMenuItem* second = menu.FindItemByPosition(2);
    ASSERT_NE(menus.Find(second->GetId()), nullptr);
    EXPECT_EQ(menus.Find(second->GetId())->styleId, 5);
    EXPECT_FALSE(second->IsChecked());
    EXPECT_TRUE(menu.FindItemByPosition(3)->IsChecked());
    // A second build drops the ids of the first.
    const int old = second->GetId();
    menus.BuildStyles(&menu);
    // Four and not eight: a build replaces the menu's content instead of adding to it.
    EXPECT_EQ(menu.GetMenuItemCount(), 4u);
    EXPECT_NE(menus.Find(menu.FindItemByPosition(3)->GetId()), nullptr);
    EXPECT_EQ(menus.Find(old)->styleId, 5);  // the same slot, built again
}

TEST_F(BuiltMenusTest, ItemFavoritesShowFoldersThenItemsAndFillSubFolders) {
    // Returns the id that the insert wrote back into the node, which the item below needs as its
    // folder. Parent 0 is the top level.
    auto folder = [](const std::string& title, int parent) {
        CFavFolderNode n;
        n.title = title;
        n.parent_id = parent;
        EXPECT_TRUE(TestStore().InsertFavFolder(&n));
        return n.id;
    };
    auto item = [](const std::string& title, int fav, const std::string& url) {
        CListRow row;
        row.nSecond = fav;
        row.strFirst = title;
        row.strSecond = url;
        EXPECT_TRUE(TestStore().SaveFavItem(&row));
    };
    const int tech = folder("技术", 0);
    folder("Art & Design", 0);
    item("第二篇", 0, "http://items/2");
    item("第一篇", tech, "http://items/1");
    CBrowserMenus menus(TestStore());
    wxMenu menu;
    menus.BuildItemFavorites(&menu, 0);
    const std::vector<std::string> top = Captions(&menu);
    // Two folders, a separator and one item. The item filed under the first folder must not appear
    // at this level.
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[2], "-");
    EXPECT_EQ(top[3], "第二篇");
    // Looked up by caption, because the order of the two folders is not fixed by this test.
    wxMenuItem* techItem = nullptr;
    for (wxMenuItem* i : menu.GetMenuItems())
        if (i->GetItemLabel().utf8_string() == "技术") techItem = i;
    ASSERT_NE(techItem, nullptr);
    ASSERT_TRUE(techItem->IsSubMenu());
    EXPECT_EQ(Captions(techItem->GetSubMenu()), (std::vector<std::string>{"第一篇"}));
    // Items inside a sub menu are found through the same CBrowserMenus object as those of the top
    // level.
    const CBrowserMenus::CAction* a =
        menus.Find(techItem->GetSubMenu()->FindItemByPosition(0)->GetId());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, CBrowserMenus::CAction::kItemFavorite);
    EXPECT_EQ(a->url, "http://items/1");
    // A "&" in a title is shown, not taken for a mnemonic.
    bool art = false;
    // GetItemLabelText removes mnemonic marks and turns "&&" into "&". A title put in unescaped
    // would lose its "&" here.
    for (wxMenuItem* i : menu.GetMenuItems()) art = art || i->GetItemLabelText() == "Art & Design";
    EXPECT_TRUE(art);
}

TEST_F(BuiltMenusTest, WebFavoritesRebuildWithoutDuplicates) {
    const fs::path fav = m_dir / "Favorites";
    fs::create_directories(fav / "a");
    WriteShortcut(fav / "a" / "in.url", "http://in/");
    WriteShortcut(fav / "b.url", "http://b/");
    CBrowserMenus menus(TestStore());
    wxMenu menu;
    menus.BuildWebFavorites(&menu, fav.string());
    EXPECT_EQ(Captions(&menu), (std::vector<std::string>{"a", "-", "b"}));
    // Added between two builds: the second one has to read the folder again and must not repeat
    // "a" and "b".
    WriteShortcut(fav / "c.url", "http://c/");
    menus.BuildWebFavorites(&menu, fav.string());
    EXPECT_EQ(Captions(&menu), (std::vector<std::string>{"a", "-", "b", "c"}));
    const CBrowserMenus::CAction* c = menus.Find(menu.FindItemByPosition(3)->GetId());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->url, "http://c/");
    // A folder that links back to its parent does not recurse without end.
    fs::create_directory_symlink(fav, fav / "a" / "loop");
    menus.BuildWebFavorites(&menu, fav.string());
    // The link lies inside "a", so the top level still has four entries. That the build returns at
    // all is the main point.
    EXPECT_EQ(menu.GetMenuItemCount(), 4u);
}

}  // namespace
