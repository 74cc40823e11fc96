/*
 * Sends favourites through an XML file and back, in both of its halves: blogfav, which holds the
 * database tables tbl_Fav and tbl_FavItem, and webfav, which holds a folder of .url and .lnk
 * files. One export writes both halves, while ImportFavoritesXmlFile reads the first into the
 * database and ImportWebFavorites the second into the folder. The tests fill one or both sources,
 * run an export or import, and mostly compare a flattened snapshot from DbTree or FavTree with the
 * expected one. The current store and Favorites folder are process-wide, so the fixture sets them
 * for each test, and switching one halfway through plays the part of another machine.
 */
#include "feeds/favexchange.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feedtestutil.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "testdatabase.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

using feedtest::ReadBytes;
using feedtest::WriteBytes;

// The exported file as the program's readers take it: the declaration set
// aside, the rest read as the code page 936 bytes it is, by libxml2 alone.
xmlDocPtr ReadAsTheProgramDoes(const std::string& bytes) {
    // The declaration has to be cut off because it names UTF-16 while the bytes are code page 936;
    // the encoding handed to the parser takes its place.
    const size_t fav = bytes.find("<fav");
    if (fav == std::string::npos) return nullptr;
    // The result is null for text that is not well-formed as well as for a missing element. A
    // document that is returned belongs to the caller, who frees it with xmlFreeDoc.
    return xmlReadMemory(bytes.data() + fav, static_cast<int>(bytes.size() - fav), nullptr, "GBK",
                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

std::string ShortcutText(const std::string& url) {
    return "[InternetShortcut]\r\nURL=" + url + "\r\n";
}

// Expected text is put together as kHead, program favourites, kMiddle, Favorites folder entries,
// kTail. It is compared after conversion to UTF-8, so the encoding named here is only part of the
// text.
const std::string kHead =
    "<?xml version='1.0' encoding='UTF-16' ?>\r\n"
    "<fav><head><title>Varnelle</title></head>\r\n"
    "<blogfav>\r\n";
const std::string kMiddle = "</blogfav>\r\n<webfav>";
const std::string kTail = "</webfav>\r\n</fav>";

// A real database made from the shipped schema and a real Favorites folder,
// both in a temporary folder of their own.
class FavExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so no test runs without its
        // database.
        ASSERT_TRUE(m_home.OpenDatabaseOnly("a.mdb"));
        m_dir = m_home.Dir();
        ::setenv("QV_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        UseFavorites("Favorites");
    }
    void TearDown() override {
        // The Favorites setting and the environment variable outlive the fixture object, so both
        // are cleared, or the next user would be pointed at this test's folder.
        m_home.Close();
        SetFavoritesStoreFolder("");
        ::unsetenv("QV_REGISTRY_DIR");
    }

    // Creates the folder and makes it the one that imports and exports work on. Calling it again
    // leaves the earlier folder on disk and moves m_fav along, so FavTree(m_fav) then reads the
    // new one.
    void UseFavorites(const std::string& name) {
        m_fav = m_dir / name;
        fs::create_directories(m_fav);
        SetFavoritesStoreFolder(m_fav.string());
    }
    // Returns the id that the insert wrote into the node, for use as the parent of further folders
    // or items; parent 0 is the top level. The check is not fatal because a fatal one cannot stand
    // in a function that returns a value.
    static int AddFolder(const std::string& title, int parent) {
        CFavFolderNode node;
        node.parent_id = parent;
        node.title = title;
        EXPECT_TRUE(TestStore().InsertFavFolder(&node)) << title;
        return node.id;
    }
    // Inserted directly, so that the same address may stand in two folders.
    static void AddItem(const std::string& title, const std::string& url, int fav) {
        // The fixed collection date lets tests tell a kept date from the time of an import. Being
        // fatal only ends this helper; the calling test goes on.
        ASSERT_TRUE(
            ExecuteSql("insert into tbl_FavItem(fav_id,title,url,saveurl,favtime) values(?,?,?,'',"
                       "'2006-01-07 10:00:00')",
                       {fav, title, url}));
    }
    static int Count(const char* table) {
        CAdoRecordset rs(TestDatabase());
        EXPECT_TRUE(rs.Open(std::string("select count(*) as n from ") + table));
        // Starts at -1, so a query that failed is not mistaken for an empty table.
        int n = -1;
        rs.GetInt("n", &n);
        return n;
    }

    // The program's favourites as "folder/folder/title -> url" lines, folders
    // as "folder/folder/", sorted.
    static std::multiset<std::string> DbTree() {
        std::multiset<std::string> out;
        DbLevel(0, "", out);
        return out;
    }
    // Adds one level and then calls itself for each folder with a longer prefix. A folder A
    // holding A1 with an item x gives "A/", "A/A1/" and "A/A1/x -> " with the address. Rows whose
    // parent does not exist are never reached, and a folder that was its own ancestor would never
    // end.
    static void DbLevel(int parent, const std::string& prefix, std::multiset<std::string>& out) {
        // The folders are copied out and their recordset closed before the items are queried and
        // before the recursion opens recordsets of its own.
        std::vector<std::pair<int, std::string>> folders;
        {
            CAdoRecordset rs(TestDatabase());
            EXPECT_TRUE(rs.Open("select id,title from tbl_Fav where parent_id=?", {parent}));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                int id = 0;
                std::string title;
                rs.GetInt("id", &id);
                rs.GetString("title", &title);
                folders.emplace_back(id, title);
            }
        }
        CAdoRecordset rs(TestDatabase());
        EXPECT_TRUE(rs.Open("select title,url from tbl_FavItem where fav_id=?", {parent}));
        for (; !rs.IsEOF(); rs.MoveNext()) {
            std::string title, url;
            rs.GetString("title", &title);
            rs.GetString("url", &url);
            out.insert(prefix + title + " -> " + url);
        }
        for (const auto& [id, title] : folders) {
            out.insert(prefix + title + "/");
            DbLevel(id, prefix + title + "/", out);
        }
    }

    // The Favorites folder as relative paths, a shortcut with its address.
    static std::set<std::string> FavTree(const fs::path& root) {
        std::set<std::string> out;
        // The iterator does not follow links to directories by default, so a link that points back
        // up the tree cannot trap it.
        for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
            std::string rel = fs::relative(it->path(), root).string();
            // Has to be asked first: is_directory looks through a link at its target, and a linked
            // folder would be listed as a real one.
            if (it->is_symlink()) {
                out.insert(rel + " @");
            } else if (it->is_directory()) {
                // The extension is compared in lower case only, so a file such as X.URL is listed
                // by its bare name. The length check keeps substr within the string.
                out.insert(rel + "/");
            } else if (rel.size() > 4 && rel.substr(rel.size() - 4) == ".url") {
                std::string url;
                // The result is not checked; a shortcut without a readable address is listed with
                // nothing after the arrow.
                ReadInternetShortcutUrl(it->path().string(), url);
                out.insert(rel + " -> " + url);
            } else {
                out.insert(rel);
            }
        }
        return out;
    }

    // The exported file as UTF-8 text.
    std::string ExportText() {
        // Written beside the Favorites folder and not inside it, so the export does not turn up in
        // its own listing.
        std::string file = (m_dir / "export.xml").string();
        EXPECT_TRUE(ExportFavoritesXmlFile(TestStore(), file));
        return GbkToUtf8(ReadBytes(file));
    }

    // A favourites file written by hand, in UTF-8 with its byte-order mark.
    std::string WriteFavFile(const std::string& blog, const std::string& web) {
        // Both arguments go in as raw mark-up, so the caller escapes what needs it. An empty
        // argument still leaves its half in place as an empty element.
        std::string file = (m_dir / "import.xml").string();
        WriteBytes(file,
                   "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' ?>\r\n<fav><head/>"
                   "<blogfav>" +
                       blog + "</blogfav><webfav>" + web + "</webfav></fav>");
        return file;
    }

    qvtest::CProgramHome m_home{"qv-favx"};
    fs::path m_dir;
    fs::path m_fav;
};

TEST_F(FavExchangeTest, EmptyFavouritesGiveTheBareLayout) {
    EXPECT_EQ(ExportText(), kHead + kMiddle + kTail);
}

TEST_F(FavExchangeTest, ProgramFavouritesLayout) {
    // B is stored before A, yet A is expected first, so the order in the file is not the order of
    // storing.
    int b = AddFolder("B 文件夹", 0);
    int a = AddFolder("A", 0);
    int a1 = AddFolder("A1", a);
    AddItem("深 & \"deep\"", "http://x.example/?a=1&b='2'", a1);
    AddItem("in A", "http://a.example/", a);
    AddItem("no address", "", a);  // not written
    AddItem("top <1>", "http://top.example/", 0);
    (void)b;
    // On each level folders come before items: A1 before "in A", and "top" after both folders. A
    // folder has an empty htmlUrl and ends with a line break, an item has its date and no break.
    EXPECT_EQ(ExportText(), kHead +
                                "<item title=\"A\" htmlUrl=\"\">"
                                "<item title=\"A1\" htmlUrl=\"\">"
                                "<item title=\"深 &amp; &quot;deep&quot;\" "
                                "htmlUrl=\"http://x.example/?a=1&amp;b=&#39;2&#39;\" "
                                "favtime=\"2006-01-07 10:00:00\" />"
                                "</item>\r\n"
                                "<item title=\"in A\" htmlUrl=\"http://a.example/\" "
                                "favtime=\"2006-01-07 10:00:00\" />"
                                "</item>\r\n"
                                "<item title=\"B 文件夹\" htmlUrl=\"\"></item>\r\n"
                                "<item title=\"top &lt;1&gt;\" htmlUrl=\"http://top.example/\" "
                                "favtime=\"2006-01-07 10:00:00\" />" +
                                kMiddle + kTail);
}

TEST_F(FavExchangeTest, TheFileHoldsCodePageBytesUnderTheProgramsDeclaration) {
    // The code page has no emoji, so that character can only be kept as a numeric reference, while
    // the Chinese characters are written as plain code page bytes.
    AddItem("博客 😀 emoji", "http://例子.cn/", 0);
    std::string file = (m_dir / "export.xml").string();
    ASSERT_TRUE(ExportFavoritesXmlFile(TestStore(), file));
    std::string bytes = ReadBytes(file);
    EXPECT_NE(bytes.find(Utf8ToGbk("博客")), std::string::npos);  // code page bytes
    EXPECT_NE(bytes.find("&#x1F600;"), std::string::npos);        // not a '?'
    // Searching backwards from position 0 can match only at the very start, so this reads as
    // "begins with".
    EXPECT_EQ(bytes.rfind("<?xml version='1.0' encoding='UTF-16' ?>\r\n<fav>", 0), 0u);
    xmlDocPtr doc = ReadAsTheProgramDoes(bytes);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr blog = xmlDocGetRootElement(doc)->children;
    // The head element and the line break behind it come before blogfav among the root's children,
    // and the line break is a text node of its own.
    while (blog && (blog->type != XML_ELEMENT_NODE ||
                    std::string(reinterpret_cast<const char*>(blog->name)) != "blogfav"))
        blog = blog->next;
    ASSERT_NE(blog, nullptr);
    // The first child is again the line break written after the opening tag, so text nodes are
    // stepped over to reach the item.
    xmlNodePtr item = blog->children;
    while (item && item->type != XML_ELEMENT_NODE) item = item->next;
    ASSERT_NE(item, nullptr);
    // The parser has resolved the numeric reference by now, so the emoji is a character again.
    // xmlGetProp hands out a copy, which has to be freed apart from the document.
    xmlChar* title = xmlGetProp(item, BAD_CAST "title");
    EXPECT_STREQ(reinterpret_cast<const char*>(title), "博客 😀 emoji");
    xmlFree(title);
    xmlFreeDoc(doc);
}

// Every attribute of both halves reads back as it is stored through libxml2,
// the file taken as the program's readers take it: the program's folders and items, and the
// Favorites folder's folders, links and shell links, each with the characters mark-up gives a
// meaning to.
TEST_F(FavExchangeTest, EveryAttributeReadsBackAsStoredThroughAnXmlReader) {
    // The last part is the literal text "&amp;", which catches an export that leaves an existing
    // entity alone: it has to be written as "&amp;amp;", or it would read back as a bare "&". A
    // slash is left out because the same text serves as a file name.
    const std::string special = "&<>\"' &amp;";
    const int folder = AddFolder("夹" + special, 0);
    AddItem("项" + special, "http://p.example/?a=1&b=<2>&c=\"3\"&d='4'&amp;", folder);
    fs::create_directory(m_fav / ("网夹" + special));
    WriteBytes(m_fav / ("网夹" + special) / ("链" + special + ".url"),
               ShortcutText("http://w.example/?x=1&y=<2>&z=\"3\"&q='4'&amp;"));
    WriteBytes(m_fav / ("壳" + special + ".lnk"), "L\0\0\0");
    std::string file = (m_dir / "attrs.xml").string();
    ASSERT_TRUE(ExportFavoritesXmlFile(TestStore(), file));

    xmlDocPtr doc = ReadAsTheProgramDoes(ReadBytes(file));
    ASSERT_NE(doc, nullptr) << ReadBytes(file);
    std::vector<std::string> items;
    // Goes through a node and its following siblings, then down into their children. half is the
    // name of the blogfav or webfav element last passed on the way down and so tells which half an
    // item came from. It is a std::function so that it can call itself.
    std::function<void(xmlNodePtr, const std::string&)> walk = [&](xmlNodePtr node,
                                                                   const std::string& half) {
        for (xmlNodePtr n = node; n; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            const std::string name = reinterpret_cast<const char*>(n->name);
            if (name == "item") {
                xmlChar* title = xmlGetProp(n, BAD_CAST "title");
                xmlChar* url = xmlGetProp(n, BAD_CAST "htmlUrl");
                // A missing attribute shows as "?", which sets it apart from the empty address
                // that a folder has.
                items.push_back(half + " " + (title ? reinterpret_cast<const char*>(title) : "?") +
                                " -> " + (url ? reinterpret_cast<const char*>(url) : "?"));
                xmlFree(title);
                xmlFree(url);
            }
            walk(n->children, name == "blogfav" || name == "webfav" ? name : half);
        }
    };
    walk(xmlDocGetRootElement(doc), "");
    xmlFreeDoc(doc);
    const std::string lnk = (m_fav / ("壳" + special + ".lnk")).string();
    // The items are compared in document order, a parent before its children. No folder here holds
    // two entries of one kind, so the order in which the file system lists a directory cannot
    // change the result. A shell link has its own path as its address.
    EXPECT_EQ(items,
              (std::vector<std::string>{
                  "blogfav 夹" + special + " -> ",
                  "blogfav 项" + special + " -> http://p.example/?a=1&b=<2>&c=\"3\"&d='4'&amp;",
                  "webfav 网夹" + special + " -> ",
                  "webfav 链" + special + " -> http://w.example/?x=1&y=<2>&z=\"3\"&q='4'&amp;",
                  "webfav 壳" + special + " -> " + lnk,
              }));
}

TEST_F(FavExchangeTest, ProgramFavouritesRoundTripIntoAnotherDatabase) {
    int news = AddFolder("新闻", 0);
    int tech = AddFolder("科技", news);
    int deep = AddFolder("深层", tech);
    AddFolder("空文件夹", 0);
    // To the database these are titles like any other, so they have to come back unchanged. Only
    // the import into the Favorites folder has to turn them into file names.
    AddFolder("..", 0);
    int hostile = AddFolder("../../x", news);
    AddItem("新浪", "http://www.sina.com.cn/", news);
    AddItem("a/b", "http://ab.example/", hostile);
    AddItem("..", "http://dots.example/", deep);
    // Two items may share a title and a folder as long as their addresses differ; both have to
    // survive.
    AddItem("同名", "http://same1.example/", tech);
    AddItem("同名", "http://same2.example/", tech);
    AddItem("Quote's & <tag>", "http://q.example/?x=\"1\"", 0);
    const auto before = DbTree();
    std::string file = (m_dir / "export.xml").string();
    ASSERT_TRUE(ExportFavoritesXmlFile(TestStore(), file));

    // From here on TestStore() means the second, empty database. The exported file is all that is
    // carried over from the first.
    ASSERT_TRUE(m_home.OpenDatabaseOnly("b.mdb"));
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), file));
    EXPECT_EQ(DbTree(), before);

    // Once more into the same database: nothing is added.
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), file));
    EXPECT_EQ(DbTree(), before);
    // The bare counts add something to the tree comparison: a row left under a parent that does
    // not exist would not show in DbTree, but would make seven here.
    EXPECT_EQ(Count("tbl_Fav"), 6);
    EXPECT_EQ(Count("tbl_FavItem"), 6);
    // Each item keeps the date it was collected, not the import's.
    CAdoRecordset rs(TestDatabase());
    // Exactly one distinct value is expected, so the first row is checked and the next step has to
    // reach the end.
    ASSERT_TRUE(rs.Open("select distinct favtime from tbl_FavItem"));
    std::string favtime;
    rs.GetString("favtime", &favtime);
    EXPECT_EQ(favtime, "2006-01-07 10:00:00");
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF()) << "every item has its collection date";
}

// A file without dates (an older version's) or with a damaged one: the
// item is collected at the time of the import.
TEST_F(FavExchangeTest, AnItemWithoutAReadableDateIsCollectedNow) {
    const std::string file = (m_dir / "old.xml").string();
    WriteBytes(file,
               kHead +
                   "<item title=\"old\" htmlUrl=\"http://old.example/\" />"
                   "<item title=\"bad\" htmlUrl=\"http://bad.example/\" favtime=\"yesterday\" />"
                   "<item title=\"good\" htmlUrl=\"http://good.example/\" "
                   "favtime=\"2011-02-03 04:05:06\" />" +
                   kMiddle + kTail);
    // Taken before the import, so a date set by the import cannot be earlier. Only this lower
    // bound is checked, since the import may take any time.
    const CDateTime before = CDateTime::Now();
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), file));
    const struct {
        const char* url;
        bool now;
    } cases[] = {{"http://old.example/", true},
                 {"http://bad.example/", true},
                 {"http://good.example/", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select favtime from tbl_FavItem where url=?", {std::string(c.url)}));
        ASSERT_FALSE(rs.IsEOF());
        CDateTime date;
        ASSERT_TRUE(rs.GetDate("favtime", &date));
        if (c.now)
            EXPECT_GE(date.ToTimeT(), before.ToTimeT());
        else
            EXPECT_EQ(FormatSqlDate(date), "2011-02-03 04:05:06");
    }
}

TEST_F(FavExchangeTest, AnItemStoredElsewhereIsSkippedAndNeverMoved) {
    int keep = AddFolder("Keep", 0);
    // The file has this address in another case, under another title and in another folder. It
    // still counts as the same favourite, so its title, spelling and folder stay as they are,
    // while the new folder is created for the item beside it.
    AddItem("old title", "http://Known.Example/", keep);
    std::string file = WriteFavFile(
        "<item title=\"Other\" htmlUrl=\"\">"
        "<item title=\"new title\" htmlUrl=\"http://known.example/\"/>"
        "<item title=\"fresh\" htmlUrl=\"http://fresh.example/\"/>"
        "</item>"
        "<item title=\"keep\" htmlUrl=\"\"><item title=\"k\" "
        "htmlUrl=\"http://k.example/\"/></item>",
        "");
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), file));
    EXPECT_EQ(DbTree(), (std::multiset<std::string>{
                            "Keep/",
                            "Keep/old title -> http://Known.Example/",
                            "Keep/k -> http://k.example/",  // found by title in any case
                            "Other/",
                            "Other/fresh -> http://fresh.example/",
                        }));
}

// A folder or item the database refuses fails the whole import: nothing of
// the file stays.
TEST_F(FavExchangeTest, AFavouriteThatCannotBeStoredFailsTheWholeImport) {
    AddFolder("Keep", 0);
    const auto before = DbTree();
    // The folder Other and the item "a" stand ahead of the refused item in the file, so an import
    // working downwards has something to undo by then. The second refusal hits the folder itself.
    std::string file = WriteFavFile(
        "<item title=\"Other\" htmlUrl=\"\">"
        "<item title=\"a\" htmlUrl=\"http://a.example/\"/>"
        "<item title=\"refused\" htmlUrl=\"http://r.example/\"/>"
        "</item><item title=\"z\" htmlUrl=\"http://z.example/\"/>",
        "");
    const struct {
        const char* table;
        const char* title;
    } refusals[] = {{"tbl_FavItem", "refused"}, {"tbl_Fav", "Other"}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.table);
        // In SQLite, raise(abort) undoes just the statement that failed and leaves the transaction
        // open. Taking back what was stored earlier is therefore up to the import, and that is
        // what the comparison below tests.
        ASSERT_TRUE(ExecuteSql(std::string("create trigger refuse before insert on ") + r.table +
                               " when new.title='" + r.title +
                               "' begin select raise(abort,'refused'); end"));
        EXPECT_FALSE(ImportFavoritesXmlFile(TestStore(), file));
        EXPECT_EQ(DbTree(), before);
        // The second round creates a trigger of the same name, and the import after the loop needs
        // the table to accept everything again.
        ASSERT_TRUE(ExecuteSql("drop trigger refuse"));
    }
    // The same file goes in without trouble once nothing is refused, so the failed attempts left
    // nothing behind. The three items are "a", "refused" and "z".
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), file));
    EXPECT_EQ(Count("tbl_FavItem"), 3);

    // Favourites that cannot be read are not exported as none.
    const std::string out = (m_dir / "out.xml").string();
    // Known content makes it visible whether a failed export touched the file that was there
    // before.
    WriteBytes(out, "old");
    // With the table renamed the query for items fails, which is different from finding no items.
    ASSERT_TRUE(ExecuteSql("alter table tbl_FavItem rename to tbl_Gone"));
    EXPECT_FALSE(ExportFavoritesXmlFile(TestStore(), out));
    EXPECT_EQ(ReadBytes(out), "old");
}

TEST_F(FavExchangeTest, FilesThatCannotBeImportedChangeNothing) {
    const fs::path dir = m_dir;
    // Two of these come close to a good file: favs begins with the same letters as fav, and the
    // malformed file opens with a complete item tag before it breaks. A well-formed fav element
    // with neither half is refused as well.
    struct Case {
        const char* what;
        std::string bytes;  // empty name: no file at all
        bool exists;
    } cases[] = {
        {"missing file", "", false},
        {"empty file", "", true},
        {"no fav element", "<?xml version='1.0'?><favs/>", true},
        {"not well-formed",
         "<fav><blogfav><item title=\"x\" htmlUrl=\"http://x/\"></blogfav><webfav><item "
         "title=\"y\" htmlUrl=\"http://y/\"/>",
         true},
        {"no halves", "<fav><head/></fav>", true},
    };
    for (const auto& c : cases) {
        fs::path file = dir / "bad.xml";
        // Removed in each round, so no case can be served by the file of the one before.
        fs::remove(file);
        if (c.exists) WriteBytes(file, c.bytes);
        // Both imports get the same file, because each has to refuse it for its own target. The
        // cases share one database and one folder, so a single entry let through would also fail
        // the later rounds.
        EXPECT_FALSE(ImportFavoritesXmlFile(TestStore(), file.string())) << c.what;
        EXPECT_FALSE(ImportWebFavorites(file.string())) << c.what;
        EXPECT_EQ(Count("tbl_Fav") + Count("tbl_FavItem"), 0) << c.what;
        EXPECT_TRUE(FavTree(m_fav).empty()) << c.what;
    }
}

TEST_F(FavExchangeTest, FileEncodingsAreReadByTheirMark) {
    // UTF-8 with its mark, and code page 936 without one.
    WriteBytes(m_dir / "utf8.xml",
               "\xEF\xBB\xBF<fav><blogfav><item title=\"博客\" "
               "htmlUrl=\"http://u.example/\"/></blogfav></fav>");
    WriteBytes(m_dir / "gbk.xml",
               "<?xml version='1.0' encoding='UTF-16' ?>\r\n<fav><blogfav>"
               "<item title=\"" +
                   Utf8ToGbk("收藏") + "\" htmlUrl=\"http://g.example/\"/></blogfav></fav>");
    // Neither file has a webfav element, and the import takes them all the same: one half is
    // enough. The second file also claims to be UTF-16, as exported files do, and must still be
    // read as code page 936.
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), (m_dir / "utf8.xml").string()));
    ASSERT_TRUE(ImportFavoritesXmlFile(TestStore(), (m_dir / "gbk.xml").string()));
    EXPECT_EQ(DbTree(), (std::multiset<std::string>{"博客 -> http://u.example/",
                                                    "收藏 -> http://g.example/"}));
}

TEST_F(FavExchangeTest, WebLinksAreFilteredAndFoldersReadFromTheirRealPath) {
    // The blanks around the address must not reach the file. The next three files are expected to
    // be left out: a shortcut without an address, a file of another type and a hidden shortcut.
    WriteBytes(m_fav / "Good.url", ShortcutText("  http://good.example/  "));
    WriteBytes(m_fav / "NoAddress.url", "[InternetShortcut]\r\nIconIndex=0\r\n");
    WriteBytes(m_fav / "notes.txt", "http://txt.example/");
    WriteBytes(m_fav / ".hidden.url", ShortcutText("http://hidden.example/"));
    // The extension is in capitals and still has to be recognised.
    WriteBytes(m_fav / "Shell.LNK", "L\0\0\0 binary link");
    // The title is written without the outer blanks, but the directory can only be opened with
    // them. If the trimmed title were used as the path, the shortcut inside would not be found.
    fs::create_directory(m_fav / " a&b ");
    WriteBytes(m_fav / " a&b " / "in.url", ShortcutText("http://in.example/"));
    // Unlike the hidden shortcut above, a hidden folder is exported with its content.
    fs::create_directory(m_fav / ".hidden folder");
    WriteBytes(m_fav / ".hidden folder" / "h.url", ShortcutText("http://hf.example/"));
    // Points from inside the folder back to its root, so following it would go round in circles.
    fs::create_directory_symlink(m_fav, m_fav / " a&b " / "loop");  // never walked into

    std::string text = ExportText();
    // Cuts out the webfav half: everything behind kMiddle, less the length of the closing tags.
    std::string web = text.substr(text.find(kMiddle) + kMiddle.size());
    web = web.substr(0, web.size() - kTail.size());
    std::string folderA =
        "<item title=\"a&amp;b\" htmlUrl=\"\">"
        "<item title=\"in\" htmlUrl=\"http://in.example/\" /></item>\r\n";
    std::string folderH =
        "<item title=\".hidden folder\" htmlUrl=\"\">"
        "<item title=\"h\" htmlUrl=\"http://hf.example/\" /></item>\r\n";
    std::string good = "<item title=\"Good\" htmlUrl=\"http://good.example/\" />";
    std::string lnk = "<item title=\"Shell\" htmlUrl=\"" + (m_fav / "Shell.LNK").string() + "\" />";
    // Folders first, then links, each in the order the directory lists them.
    EXPECT_EQ(web.size(), folderA.size() + folderH.size() + good.size() + lnk.size()) << web;
    size_t lastFolder = std::max(web.find(folderA), web.find(folderH));
    ASSERT_NE(web.find(folderA), std::string::npos) << web;
    ASSERT_NE(web.find(folderH), std::string::npos) << web;
    ASSERT_NE(web.find(good), std::string::npos) << web;
    ASSERT_NE(web.find(lnk), std::string::npos) << web;
    EXPECT_LT(lastFolder, web.find(good));
    EXPECT_LT(lastFolder, web.find(lnk));
}

TEST_F(FavExchangeTest, FavoritesFolderRoundTripsThroughTheFile) {
    // The tree has nested folders, an empty one, Chinese names that pass through the code page,
    // and a name and address with characters that have to be escaped.
    fs::create_directories(m_fav / "新闻" / "国际");
    fs::create_directories(m_fav / "Empty");
    WriteBytes(m_fav / "新浪.url", ShortcutText("http://www.sina.com.cn/"));
    WriteBytes(m_fav / "新闻" / "BBC 中文.url", ShortcutText("http://bbc.co.uk/zhongwen/"));
    WriteBytes(m_fav / "新闻" / "国际" / "Reuters.url", ShortcutText("http://reuters.com/"));
    WriteBytes(m_fav / "新闻" / "国际" / "Q&A 'x'.url", ShortcutText("http://q.example/?a=1&b=2"));
    const auto before = FavTree(m_fav);
    std::string file = (m_dir / "export.xml").string();
    ASSERT_TRUE(ExportFavoritesXmlFile(TestStore(), file));

    // Into an empty Favorites folder on "another machine": the same tree.
    UseFavorites("Favorites2");
    ASSERT_TRUE(ImportWebFavorites(file));
    // FavTree lists paths relative to the root it is given, so the two folders compare as equal
    // although they stand in different places.
    EXPECT_EQ(FavTree(m_fav), before);

    // Back on the same machine: nothing is added.
    ASSERT_TRUE(ImportWebFavorites(file));
    EXPECT_EQ(FavTree(m_fav), before);
}

TEST_F(FavExchangeTest, ShellLinksStayOnTheirMachineAndTravelAsShortcuts) {
    WriteBytes(m_fav / "Tool.lnk", "L\0\0\0");
    // This path goes into the file as the link's address and is what the import compares with what
    // it finds.
    const std::string lnkPath = (m_fav / "Tool.lnk").string();
    std::string file = (m_dir / "export.xml").string();
    ASSERT_TRUE(ExportFavoritesXmlFile(TestStore(), file));

    ASSERT_TRUE(ImportWebFavorites(file));  // the same machine: its path is known
    EXPECT_EQ(FavTree(m_fav), (std::set<std::string>{"Tool.lnk"}));

    UseFavorites("Elsewhere");
    // No file in the new folder has that path, so the import has to create one. It becomes an
    // ordinary shortcut that keeps the old path as its address.
    ASSERT_TRUE(ImportWebFavorites(file));
    EXPECT_EQ(FavTree(m_fav), (std::set<std::string>{"Tool.url -> " + lnkPath}));
}

TEST_F(FavExchangeTest, HostileTitlesStayNamesInsideTheFolder) {
    // Titles turn into names as follows: "a/b" becomes "a b", "../../x" becomes "x", "/etc/passwd"
    // becomes "etc passwd" and ".." becomes "_". The entry with an empty title is left out
    // altogether. Names are cut at 240 bytes: behind 239 letters M the next character needs three
    // bytes in UTF-8, which would make 242, so the whole character is dropped.
    std::string file = WriteFavFile(
        "",
        "<item title=\"..\" htmlUrl=\"http://dotdot.example/\"/>"
        "<item title=\"a/b\" htmlUrl=\"http://slash.example/\"/>"
        "<item title=\"../../x\" htmlUrl=\"http://escape.example/\"/>"
        "<item title=\"/etc/passwd\" htmlUrl=\"http://abs.example/\"/>"
        "<item title=\"\" htmlUrl=\"http://untitled.example/\"/>"
        "<item title=\"" +
            std::string(300, 'L') +  // longer than a file name may be: shortened
            "\" htmlUrl=\"http://long.example/\"/>"
            "<item title=\"" +
            std::string(239, 'M') + "名字很长" +  // cut before the character that does not fit
            "\" htmlUrl=\"http://cut.example/\"/>"
            "<item title=\"" +
            std::string(300, 'F') +
            "\" htmlUrl=\"\"><item title=\"deep\" htmlUrl=\"http://d.example/\"/>"
            "</item>"
            "<item title=\"..\" htmlUrl=\"\"><item title=\"in\" htmlUrl=\"http://in.example/\"/>"
            "</item>"
            "<item title=\"../up\" htmlUrl=\"\"><item title=\"u\" htmlUrl=\"http://u.example/\"/>"
            "</item>");
    // Lists the folder that holds the Favorites folder. The title "../up" used as a path would
    // create its folder exactly there.
    auto topLevel = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) names.insert(e.path().filename());
        return names;
    };
    // Taken after the import file was written, so that file does not count as something new.
    const auto outsideBefore = topLevel();
    ASSERT_TRUE(ImportWebFavorites(file));
    EXPECT_EQ(FavTree(m_fav), (std::set<std::string>{
                                  "_.url -> http://dotdot.example/",
                                  "a b.url -> http://slash.example/",
                                  "x.url -> http://escape.example/",
                                  "etc passwd.url -> http://abs.example/",
                                  "_/",
                                  "_/in.url -> http://in.example/",
                                  "up/",
                                  "up/u.url -> http://u.example/",
                                  std::string(240, 'L') + ".url -> http://long.example/",
                                  std::string(239, 'M') + ".url -> http://cut.example/",
                                  std::string(240, 'F') + "/",
                                  std::string(240, 'F') + "/deep.url -> http://d.example/",
                              }));
    EXPECT_EQ(topLevel(), outsideBefore);  // nothing appeared beside the Favorites folder
}

TEST_F(FavExchangeTest, DuplicateTitlesAndKnownAddressesOnWebImport) {
    // The third entry has this address in lower case, path included, and is skipped for it
    // although its title is new. The fourth has the same title with another address, so it is
    // stored under a numbered name.
    WriteBytes(m_fav / "Mine.url", ShortcutText("HTTP://KNOWN.example/Path"));
    // Has the very name the folder needs and cannot be turned into one, so the folder has to give
    // way and take a number.
    WriteBytes(m_fav / "Taken", "a file where a folder should go");
    std::string file = WriteFavFile(
        "",
        "<item title=\"Same\" htmlUrl=\"http://first.example/\"/>"
        "<item title=\"Same\" htmlUrl=\"http://second.example/\"/>"
        "<item title=\"Again\" htmlUrl=\"http://known.example/path\"/>"
        "<item title=\"Mine\" htmlUrl=\"http://other.example/\"/>"
        "<item title=\"Taken\" htmlUrl=\"\"><item title=\"t\" htmlUrl=\"http://t.example/\"/>"
        "</item>");
    ASSERT_TRUE(ImportWebFavorites(file));
    // A clash puts "(1)" behind the title and ahead of the extension. The first of two equal
    // titles keeps the plain name, and files that were there before are neither replaced nor
    // renamed.
    EXPECT_EQ(FavTree(m_fav), (std::set<std::string>{
                                  "Mine.url -> HTTP://KNOWN.example/Path",  // kept as it was
                                  "Mine(1).url -> http://other.example/",
                                  "Same.url -> http://first.example/",
                                  "Same(1).url -> http://second.example/",
                                  "Taken",
                                  "Taken(1)/",
                                  "Taken(1)/t.url -> http://t.example/",
                              }));
}

TEST_F(FavExchangeTest, LinkListingReportsRecordsThenDone) {
    // Only the folder itself is listed, so the shortcut in here must not be reported; neither must
    // the text file.
    fs::create_directory(m_fav / "Sub");
    WriteBytes(m_fav / "MixedCase.url", ShortcutText("http://mixed.example/"));
    WriteBytes(m_fav / "Empty.url", "");
    WriteBytes(m_fav / "Sub" / "deeper.url", ShortcutText("http://deeper.example/"));
    WriteBytes(m_fav / "readme.txt", "");
    std::vector<CListRow> rows;
    std::vector<int> done;
    // The row is copied, so the checks further down do not depend on how long the pointer stays
    // valid.
    auto record = [&](CListRow* row) {
        EXPECT_TRUE(done.empty());  // every link before done
        rows.push_back(*row);
    };
    // Collected in a list and not a single variable, so a second call would be noticed as well.
    auto finish = [&](int d) { done.push_back(d); };

    ASSERT_TRUE(EnumWebFavLinks(record, m_fav.string(), finish));
    EXPECT_EQ(done, std::vector<int>{1});
    ASSERT_EQ(rows.size(), 2u);
    // The directory decides the order of the rows, so they are sorted by title before they are
    // looked at by index.
    std::sort(rows.begin(), rows.end(),
              [](const CListRow& a, const CListRow& b) { return a.strFirst < b.strFirst; });
    EXPECT_EQ(rows[0].strFirst, "Empty");
    EXPECT_EQ(rows[0].strSecond, "");  // reported, though the export leaves it out
    const CListRow& m = rows[1];
    EXPECT_EQ(m.nFirst, -2);
    EXPECT_EQ(m.nSecond, 0);
    EXPECT_EQ(m.strFirst, "MixedCase");
    EXPECT_EQ(m.strSecond, "http://mixed.example/");
    EXPECT_EQ(m.strThird, (m_fav / "MixedCase.url").string());
    EXPECT_GT(m.date.ToTimeT(), 0);
    // The item list pane deletes a favourite by that path.
    EXPECT_TRUE(DeleteLocalFile(m.strThird));
    EXPECT_FALSE(fs::exists(m_fav / "MixedCase.url"));
    // The file is gone by now, so deleting it again has to report failure.
    EXPECT_FALSE(DeleteLocalFile(m.strThird));

    done.clear();
    rows.clear();
    EXPECT_FALSE(EnumWebFavLinks(record, (m_fav / "missing").string(), finish));
    // A folder that cannot be listed still ends with one call, carrying 0 in place of 1, so
    // whoever waits for the end is told.
    EXPECT_EQ(done, std::vector<int>{0});
    done.clear();
    // An empty folder name is turned down before anything starts: the function returns false and
    // neither callback is called.
    EXPECT_FALSE(EnumWebFavLinks(record, "", finish));
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(rows.empty());
    // Both callbacks may be left out. One shortcut is still in the folder, so there is a row to
    // report with nobody to take it.
    EXPECT_TRUE(EnumWebFavLinks(nullptr, m_fav.string(), nullptr));
}

TEST_F(FavExchangeTest, FolderWalkIsDepthFirstAndCollectsTheWholeTree) {
    fs::create_directories(m_fav / "A" / "A1" / "A11");
    fs::create_directories(m_fav / ".B");
    // Points back to a folder above it; a walk that followed it would not end.
    fs::create_directory_symlink(m_fav / "A", m_fav / "A" / "A1" / "back");
    WriteBytes(m_fav / "top.url", ShortcutText("http://top/"));
    WriteBytes(m_fav / "A" / "A1" / "A11" / "leaf.url", ShortcutText("http://leaf/"));
    WriteBytes(m_fav / ".B" / "b.url", ShortcutText("http://b/"));
    std::vector<std::string> seen;
    ASSERT_TRUE(EnumWebFavFolders(
        [&](CFavFolderNode* node, const std::string& parent) {
            EXPECT_EQ(node->id, -3);
            EXPECT_EQ(node->parent_id, -2);
            // The parent comes with its closing slash, so path and title can be joined as they
            // are.
            EXPECT_EQ(parent.back(), '/');
            seen.push_back(fs::relative(parent + node->title, m_fav).string());
            return TRUE;
        },
        m_fav.string()));
    // The sorted copy settles which folders were seen, while seen keeps the order of the calls for
    // the checks below. Only a parent before its child is required; where .B comes in relation to
    // A is left open.
    std::vector<std::string> sortedSeen = seen;
    std::sort(sortedSeen.begin(), sortedSeen.end());
    EXPECT_EQ(sortedSeen, (std::vector<std::string>{".B", "A", "A/A1", "A/A1/A11"}));
    auto pos = [&](const std::string& s) { return std::find(seen.begin(), seen.end(), s); };
    EXPECT_LT(pos("A"), pos("A/A1"));
    EXPECT_LT(pos("A/A1"), pos("A/A1/A11"));

    // Filled beforehand with lists of unequal length, so a call that appended instead of starting
    // afresh would fail both the size check and the comparison of pairs.
    CWebFavLists lists{{"stale"}, {"stale", "lists"}};
    ASSERT_TRUE(CollectWebFavorites(lists));
    // Has to be fatal, because the loop reads both lists with one index.
    ASSERT_EQ(lists.WebFavNames.size(), lists.WebFavUrls.size());
    std::set<std::string> pairs;
    for (size_t i = 0; i < lists.WebFavNames.size(); ++i)
        pairs.insert(lists.WebFavNames[i] + "=" + lists.WebFavUrls[i]);
    // The names are bare titles without their folders, and links from every depth end up in one
    // flat list. A set is used because the order depends on the file system.
    EXPECT_EQ(pairs,
              (std::set<std::string>{"top=http://top/", "leaf=http://leaf/", "b=http://b/"}));
}

TEST_F(FavExchangeTest, MovingAnItemChangesOnlyItsFolder) {
    int a = AddFolder("A", 0);
    int b = AddFolder("B", 0);
    AddItem("x", "http://x/", a);
    int id = 0;
    {
        // The block closes the recordset before the move writes to the table it was reading.
        CAdoRecordset rs(TestDatabase());
        ASSERT_TRUE(rs.Open("select id from tbl_FavItem"));
        rs.GetInt("id", &id);
    }
    ASSERT_TRUE(MoveFavItem(TestStore(), id, b));
    // Folder A stays although it is empty now, and the item keeps its title and address.
    EXPECT_EQ(DbTree(), (std::multiset<std::string>{"A/", "B/", "B/x -> http://x/"}));
    EXPECT_TRUE(ExportWebFavorites((m_dir / "any.xml").string()));
    EXPECT_FALSE(fs::exists(m_dir / "any.xml"));
}

}  // namespace
