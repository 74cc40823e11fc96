// OPML export and import of the blog tree: the exact bytes written, round
// trips, and files written by other feed readers.
#include "feeds/opmlexchange.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feedtestutil.h"
#include "platform/codepage.h"
#include "testdatabase.h"

namespace {

namespace fs = std::filesystem;
using feedtest::Fixture;
using feedtest::ReadBytes;
using feedtest::WriteBytes;

// The tree below parentId, one row a line, children indented under their
// folder: "[F] title" or "- title | xml_url | web_url | copyright".
std::string DumpTree(int parentId = 0, int depth = 0) {
    std::string out;
    // The rows are collected first so that the recordset is closed before the recursion below
    // opens another one on the same connection.
    std::vector<CBlogNode> rows;
    {
        CAdoRecordset rs(TestDatabase());
        // Sorting by title and address instead of ID lets dumps of two databases be compared
        // although their rows were numbered differently.
        EXPECT_TRUE(
            rs.Open("select * from tbl_Blog where parent_id=? order by isfolder desc,title,xml_url",
                    {parentId}));
        while (!rs.IsEOF()) {
            CBlogNode n;
            rs.GetInt("ID", &n.id);
            rs.GetInt("isfolder", &n.isfolder);
            rs.GetString("title", &n.title);
            rs.GetString("xml_url", &n.xml_url);
            rs.GetString("web_url", &n.web_url);
            rs.GetString("copyright", &n.copyright);
            rows.push_back(n);
            rs.MoveNext();
        }
    }
    for (const CBlogNode& n : rows) {
        out += std::string(depth * 2, ' ');
        if (n.isfolder) {
            // The recursion has no guard against loops, so the rows below parentId must form a
            // proper tree.
            out += "[F] " + n.title + "\n" + DumpTree(n.id, depth + 1);
        } else {
            out +=
                "- " + n.title + " | " + n.xml_url + " | " + n.web_url + " | " + n.copyright + "\n";
        }
    }
    return out;
}

// Adds to the shared fixture what OPML tests need: paths in the temporary folder, a counter for
// the done callback, feed rows with all exported columns, and a second database to import into.
class OpmlTest : public feedtest::FeedDbTest {
protected:
    std::string Path(const std::string& name) { return (m_dir / name).string(); }
    // Counts the done calls of one import.
    OpmlDoneCallback Done() {
        // The callback only raises the counter, so a test that imports several times and wants a
        // count for each must set m_done back to 0 itself.
        return [this] {
            ++m_done;
            return 1;
        };
    }
    int AddFeedRow(const std::string& title, const std::string& xmlUrl, int parentId,
                   const std::string& webUrl, const std::string& copyright) {
        CBlogNode n;
        n.title = title;
        n.xml_url = xmlUrl;
        n.parent_id = parentId;
        n.web_url = webUrl;
        n.copyright = copyright;
        EXPECT_TRUE(TestStore().InsertBlog(&n));
        return n.id;
    }
    // A second, empty database becomes the program's connection.
    void SwitchToEmptyDatabase() { ASSERT_TRUE(m_home.OpenDatabaseOnly("other.mdb")); }
    // Collects the awkward cases: mark-up characters, 喆 (in GBK but not in gb2312), an emoji (in
    // neither), nested folders, an empty folder, a feed without an address, and top-level folders
    // added after feeds.
    void BuildSampleTree() {
        const int news = AddFolder("新闻 & \"要闻\"");
        AddFeedRow("A&B \"q\" <x>", "http://x.test/a?b=1&c=2", news, "http://x.test/", "版权'");
        const int deep = AddFolder("深层", news);
        AddFeedRow("喆 GBK only", "http://x.test/gbk", deep, "", "");
        AddFolder("empty folder", deep);
        AddFeedRow("表情😀", "http://x.test/e", 0, "", "");
        AddFeedRow("无地址", "", 0, "http://x.test/home", "c");
        AddFolder("Tech");
        AddFolder("tech2");
    }

    int m_done = 0;
};

// This is plain ASCII, so it has the same bytes in UTF-8 and GBK and can be compared with a file
// unconverted.
const char kOpmlHead[] =
    "<?xml version='1.0' encoding='gb2312' ?>\r\n<opml><head><title>Varnelle</title></head>\r\n"
    "<body>\r\n";

TEST_F(OpmlTest, EmptyTreeBytes) {
    ASSERT_TRUE(ExportOpmlFile(TestStore(), Path("empty.opml")));
    EXPECT_EQ(ReadBytes(Path("empty.opml")), std::string(kOpmlHead) + "</body>\r\n</opml>");
}

TEST_F(OpmlTest, ExportBytes) {
    // The feed 无地址 is added before 表情 but expected after it. By code point 无 (U+65E0) would also
    // precede 表 (U+8868), so neither insertion order nor code point order would pass.
    const int news = AddFolder("新闻 & \"要闻\"");
    AddFeedRow("A&B \"q\"", "http://x.test/a?b=1&c=2", news, "http://x.test/", "版权'");
    AddFeedRow("无地址", "", 0, "http://x.test/home", "c");
    AddFeedRow("表情😀 喆", "http://x.test/e", 0, "", "");
    ASSERT_TRUE(ExportOpmlFile(TestStore(), Path("out.opml")));
    // Folders first, then feeds in title order (GBK: 表 before 无); a folder's
    // tag has two blanks where the type would be, a feed's two on each side.
    const std::string expected =
        std::string(kOpmlHead) +
        "<outline text=\"\" title=\"新闻 &amp; &quot;要闻&quot;\"  htmlUrl=\"\" xmlUrl=\"\">"
        "<outline text=\"版权&#39;\" title=\"A&amp;B &quot;q&quot;\"  type=\"rss\"  "
        "htmlUrl=\"http://x.test/\" xmlUrl=\"http://x.test/a?b=1&amp;c=2\"></outline>\r\n"
        "</outline>\r\n"
        "<outline text=\"\" title=\"表情&#128512; &#21894;\"  type=\"rss\"  htmlUrl=\"\" "
        "xmlUrl=\"http://x.test/e\"></outline>\r\n"
        "<outline text=\"c\" title=\"无地址\"  type=\"rss\"  htmlUrl=\"http://x.test/home\" "
        "xmlUrl=\"http://about:blank\"></outline>\r\n"
        "</body>\r\n</opml>";
    const std::string bytes = ReadBytes(Path("out.opml"));
    // The literal above is UTF-8 while the file holds GBK bytes. Characters outside gb2312 stand
    // in it as decimal references, 😀 as 128512 and 喆 as 21894, although GBK itself has a code for
    // 喆.
    EXPECT_EQ(bytes, Utf8ToGbk(expected));
    // What it declares: any reader takes it as gb2312.
    std::string check;
    // The \x01 marks whatever gb2312 cannot decode. A 喆 written as its raw GBK bytes would show up
    // here, which the comparison with GBK text alone does not explain.
    ASSERT_TRUE(ConvertEncoding(bytes, "GB2312", "UTF-8", "\x01", check));
    EXPECT_EQ(check.find('\x01'), std::string::npos);
}

// Every attribute the export writes reads back as stored through libxml2
// on its own (by the file's declaration alone): the characters that mark-up
// gives a meaning to, in every attribute, a folder's and a feed's.
TEST_F(OpmlTest, EveryAttributeReadsBackAsStoredThroughAnXmlReader) {
    // The literal &amp; has to come back as those five characters, so the export must escape its
    // ampersand again. Leaving text alone that already looks escaped would read back as a bare &.
    // The &lt; and &#39; below test the same.
    const std::string folder = "组 & <夹> \"q\" 'a' &amp;";
    const std::string title = "A&B <标题> \"q\" 'a' &lt; 喆😀";
    const std::string xmlUrl = "http://x.test/feed?a=1&b=<2>&c=\"3\"&d='4'&amp;";
    const std::string webUrl = "http://x.test/home?x=&y=<>\"'";
    const std::string copyright = "© \"版权\" & <所有> 'x' &#39;";
    const int group = AddFolder(folder);
    AddFeedRow(title, xmlUrl, group, webUrl, copyright);
    ASSERT_TRUE(ExportOpmlFile(TestStore(), Path("attrs.opml")));

    // The null encoding leaves the choice to the file's declaration. The options keep libxml2 off
    // the network and silence its own messages; a file it cannot parse gives a null document.
    xmlDocPtr doc = xmlReadFile(Path("attrs.opml").c_str(), nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr) << ReadBytes(Path("attrs.opml"));
    std::vector<std::vector<std::string>> outlines;
    // A std::function is used because the lambda calls itself by name for the children.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (xmlNodePtr n = node; n; n = n->next) {
            // The line breaks between outlines arrive as text nodes and are passed over.
            if (n->type != XML_ELEMENT_NODE) continue;
            if (std::string(reinterpret_cast<const char*>(n->name)) == "outline") {
                std::vector<std::string> values;
                for (const char* a : {"text", "title", "htmlUrl", "xmlUrl", "type"}) {
                    xmlChar* v = xmlGetProp(n, BAD_CAST a);
                    values.push_back(v ? reinterpret_cast<const char*>(v) : "<none>");
                    xmlFree(v);
                }
                outlines.push_back(values);
            }
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    // The outlines hold their own strings by now, so the document can go before the comparison.
    xmlFreeDoc(doc);
    // The walk records an outline before its children, so the folder comes first and its feed
    // second.
    EXPECT_EQ(outlines,
              (std::vector<std::vector<std::string>>{{"", folder, "", "", "<none>"},
                                                     {copyright, title, webUrl, xmlUrl, "rss"}}));
}

TEST_F(OpmlTest, RoundTripIntoAnEmptyDatabase) {
    BuildSampleTree();
    const std::string before = DumpTree();
    ASSERT_TRUE(ExportOpmlFile(TestStore(), Path("tree.opml")));

    // From here on TestStore and DumpTree work on the new database, while the exported file stays
    // readable in the temporary folder.
    SwitchToEmptyDatabase();
    ASSERT_TRUE(ImportOpmlFile(TestStore(), Path("tree.opml"), Done(), 0));
    EXPECT_EQ(m_done, 1);
    // The feed without an address comes back under the placeholder address.
    std::string expected = before;
    const std::string blank = "- 无地址 |  | ";
    // Only the address column of this row changes, from empty to the placeholder. The dump sorts
    // by title before address and no other row has this title, so the row keeps its place.
    expected.replace(expected.find(blank), blank.size(), "- 无地址 | http://about:blank | ");
    EXPECT_EQ(DumpTree(), expected);
}

TEST_F(OpmlTest, ImportingItsOwnExportChangesNothing) {
    BuildSampleTree();
    ASSERT_TRUE(ExportOpmlFile(TestStore(), Path("tree.opml")));
    // A stored feed renamed since keeps its name; a feed moved elsewhere is
    // not moved back.
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set title='renamed' where xml_url='http://x.test/e'"));
    // Feeds are recognised by address, and the file carries the placeholder for the feed that had
    // none. With the stored address still empty, the import would add 无地址 a second time.
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set xml_url='http://about:blank' where xml_url=''"));
    const std::string before = DumpTree();
    const long long rows = Count("select count(*) from tbl_Blog");
    // Passing nullptr also shows that an import works without a done callback.
    ASSERT_TRUE(ImportOpmlFile(TestStore(), Path("tree.opml"), nullptr, 0));
    // The count would also catch a row added under a parent that does not exist, which DumpTree
    // cannot reach.
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), rows);
    EXPECT_EQ(DumpTree(), before);
}

const char kReaderTree[] =
    "[F] 技术\n"
    "  [F] 前端\n"
    "    - CSS 喆 | http://a.test/css.xml |  | CSS 喆\n"
    "  - 带子项 | http://a.test/parent.xml |  | 带子项\n"
    "[F] 新闻\n"
    "  - BBC Chinese | http://a.test/bbc.xml |  | BBC 中文\n"
    "  - 第二个 | http://a.test/second.xml |  | 第二个\n"
    "  - 新华 | http://a.test/xinhua.xml | http://a.test/ | 新华\n";

TEST_F(OpmlTest, FilesOfOtherReaders) {
    // Indentation and comments make no folders, text-only outlines keep their
    // names (so folders of the same name merge, others stay apart), a feed's
    // children are ignored and a known address is skipped.
    for (const char* file :
         {"reader_utf8.opml", "reader_utf8_bom.opml", "reader_utf16.opml", "reader_gbk.opml"}) {
        SCOPED_TRACE(file);
        // Without this the later files would find their addresses already stored and skip them,
        // and the dump would pass on the rows of the first file.
        ASSERT_TRUE(ExecuteSql("delete from tbl_Blog"));
        WriteBytes(Path(file), Fixture(file));
        m_done = 0;
        ASSERT_TRUE(ImportOpmlFile(TestStore(), Path(file), Done(), 0));
        EXPECT_EQ(m_done, 1);
        EXPECT_EQ(DumpTree(), kReaderTree);
        EXPECT_EQ(Count("select count(*) from tbl_Blog where title=''"), 0);
    }
}

TEST_F(OpmlTest, ImportUnderAGroupReusesItsFolders) {
    const int group = AddFolder("组");
    const int known = AddFolder("新闻", group);
    // This address also occurs in the fixture, so the import must skip that feed, and the dump of
    // the group below has no BBC row.
    AddFeedRow("elsewhere", "http://a.test/bbc.xml", 0, "", "");
    WriteBytes(Path("r.opml"), Fixture("reader_utf8.opml"));
    // This callback reaches the hook that SetUp installed, so one successful import shows as one
    // rebuild.
    ASSERT_TRUE(ImportOpmlFile(TestStore(), Path("r.opml"), RefreshBlogTreeCallback, group));
    EXPECT_EQ(m_rebuilds, 1);
    EXPECT_EQ(DumpTree(group),
              "[F] 技术\n"
              "  [F] 前端\n"
              "    - CSS 喆 | http://a.test/css.xml |  | CSS 喆\n"
              "  - 带子项 | http://a.test/parent.xml |  | 带子项\n"
              "[F] 新闻\n"
              "  - 第二个 | http://a.test/second.xml |  | 第二个\n"
              "  - 新华 | http://a.test/xinhua.xml | http://a.test/ | 新华\n");
    // Count returns the ID of the 新闻 row it finds; matching known shows that the existing folder
    // was used and not replaced by a new one.
    EXPECT_EQ(Count("select id from tbl_Blog where title='新闻'"), known);
    // The feed stored elsewhere stays where it was, as it was.
    EXPECT_EQ(Count("select parent_id from tbl_Blog where xml_url='http://a.test/bbc.xml'"), 0);
    EXPECT_EQ(Count("select count(*) from tbl_Blog where title='elsewhere'"), 1);
}

TEST_F(OpmlTest, FilesThatAreNoOpmlStoreNothing) {
    // A row stored beforehand shows that a rejected file neither adds anything nor clears what is
    // there.
    AddFolder("kept");
    // XML names are case-sensitive, so OPML is not opml. The last two cases differ in kind: one
    // fails in the parser because an outline is never closed, the other parses but has its body
    // inside head instead of directly under opml.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"upper-case root", "<?xml version='1.0'?><OPML><body><outline text='a'/></body></OPML>"},
        {"no opml at all", "<rss><channel><title>x</title></channel></rss>"},
        {"no body", "<opml><head><title>x</title></head><outline text='a'/></opml>"},
        {"not well-formed", "<opml><body><outline text='a'></body></opml>"},
        {"body elsewhere", "<opml><head><body><outline text='a'/></body></head></opml>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path("bad.opml"), c.bytes);
        EXPECT_FALSE(ImportOpmlFile(TestStore(), Path("bad.opml"), Done(), 0));
    }
    EXPECT_FALSE(ImportOpmlFile(TestStore(), Path("missing.opml"), Done(), 0));
    // A directory exists as a path but has no contents to parse, so it must fail like the missing
    // file.
    EXPECT_FALSE(ImportOpmlFile(TestStore(), m_dir.string(), Done(), 0));
    EXPECT_EQ(m_done, 0);
    EXPECT_EQ(DumpTree(), "[F] kept\n");
}

TEST_F(OpmlTest, AnEmptyBodyIsAnImportOfNothing) {
    WriteBytes(Path("e.opml"),
               "<opml version='1.1'><head/><body>\n  <!-- none -->\n</body></opml>");
    // The body holds only white space and a comment, yet it is present, so this counts as success
    // with one done call, unlike the file with no body above.
    EXPECT_TRUE(ImportOpmlFile(TestStore(), Path("e.opml"), Done(), 0));
    EXPECT_EQ(m_done, 1);
    EXPECT_EQ(Count("select count(*) from tbl_Blog"), 0);
}

// A folder or feed the database refuses fails the whole import: nothing of
// the file is stored and no done call says otherwise.
TEST_F(OpmlTest, AnOutlineThatCannotBeStoredFailsTheWholeImport) {
    AddFolder("kept");
    WriteBytes(Path("r.opml"),
               "<opml><body><outline text='新闻'>"
               "<outline text='a' xmlUrl='http://x.test/a'/>"
               "<outline text='refused' xmlUrl='http://x.test/r'/>"
               "<outline text='c' xmlUrl='http://x.test/c'/></outline>"
               "<outline text='z' xmlUrl='http://x.test/z'/></body></opml>");
    // The two passes fail at different depths. With refused, the folder 新闻 and feed a are already
    // inserted and must be undone; with 新闻, the very first insert fails and its children must not
    // be stored elsewhere.
    for (const char* refused : {"refused", "新闻"}) {
        SCOPED_TRACE(refused);
        // In SQLite raise(abort) undoes just the failing statement and leaves the transaction
        // open, so the rows inserted before it disappear only if the import rolls back.
        ASSERT_TRUE(ExecuteSql(std::string("create trigger refuse before insert on tbl_Blog when "
                                           "new.title='") +
                               refused + "' begin select raise(abort,'refused'); end"));
        EXPECT_FALSE(ImportOpmlFile(TestStore(), Path("r.opml"), Done(), 0));
        EXPECT_EQ(m_done, 0);
        EXPECT_EQ(DumpTree(), "[F] kept\n");
        // The next pass creates a trigger of the same name, which would fail if this one were
        // still there.
        ASSERT_TRUE(ExecuteSql("drop trigger refuse"));
    }
}

// A tree that cannot be read is not written as an empty one.
TEST_F(OpmlTest, AnUnreadableTreeIsNotExported) {
    BuildSampleTree();
    // The earlier contents must survive, so the export may not truncate its target before the tree
    // has been read.
    WriteBytes(Path("old.opml"), "old");
    // With the table renamed, every query on tbl_Blog fails, which the export must tell apart from
    // a table without rows.
    ASSERT_TRUE(ExecuteSql("alter table tbl_Blog rename to tbl_Gone"));
    EXPECT_FALSE(ExportOpmlFile(TestStore(), Path("old.opml")));
    EXPECT_EQ(ReadBytes(Path("old.opml")), "old");
}

TEST_F(OpmlTest, ExportFailsOnAPathThatCannotBeWritten) {
    // The export does not create missing folders, and a directory cannot be opened as the target
    // file either.
    EXPECT_FALSE(ExportOpmlFile(TestStore(), (m_dir / "no" / "such" / "x.opml").string()));
    EXPECT_FALSE(ExportOpmlFile(TestStore(), m_dir.string()));
}

TEST_F(OpmlTest, ALoopInTheStoredTreeIsWrittenOnce) {
    // A damaged file: a folder that is its own parent.
    const int a = AddFolder("a");
    AddFeedRow("f", "http://x.test/f", a, "", "");
    ASSERT_TRUE(ExecuteSql("update tbl_Blog set parent_id=? where id=?", {a, a}));
    std::string text;
    // The call starts at the folder itself, since nothing under 0 leads to it any more. Its
    // children are then a and f: a is met again while being written, so it gets a tag with nothing
    // inside, and f follows once.
    EXPECT_TRUE(WriteOpmlOutlines(TestStore(), text, a));
    EXPECT_EQ(text,
              "<outline text=\"\" title=\"a\"  htmlUrl=\"\" xmlUrl=\"\"></outline>\r\n"
              "<outline text=\"\" title=\"f\"  type=\"rss\"  htmlUrl=\"\" "
              "xmlUrl=\"http://x.test/f\"></outline>\r\n");
}

}  // namespace
