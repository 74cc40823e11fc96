// The reading view's decisions without a web view.
#include "mainwnd/reading/readingviewmodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mainwnd/app/webacceleration.h"
#include "mainwnd/reading/external.h"
#include "testfiles.h"

namespace fs = std::filesystem;

// Feeds literal addresses, mark-up, archive bytes and call strings to the functions behind the
// reading view and compares their answers. Many tests are tables walked by a loop that streams the
// input, so a failing row names itself. CProgramPages carries state: Add or AddArchive registers a
// page and gives it an address, OnCommitted tells which address the view is on, and IsProgramPage,
// OpenableFiles and ClassifyPage answer from the last commit, so the order of calls matters there.
// Script calls take their own path, from ParseExternalCall to the methods registered in CExternal.
TEST(ReadingViewModel, Progress) {
    const struct {
        long long progress, maximum;
        // A whole percentage, or -10 when the pair gives none: a negative progress, or a maximum
        // that is zero, negative or as small as 99. Progress past the maximum is capped, so 250 of
        // 200 shows 100, and fractions are cut, so 199 of 200 shows 99 and not 100.
        int shown;
    } cases[] = {
        {50, 200, 25}, {250, 200, 100}, {0, 10000, 0},   {10000, 10000, 100}, {50, 99, -10},
        {50, 0, -10},  {-1, 200, -10},  {50, -200, -10}, {199, 200, 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeViewProgress(c.progress, c.maximum), c.shown)
            << c.progress << "/" << c.maximum;
}

// The blank address is found anywhere in the title, and a program page's own address counts as
// blank too. Other titles pass through unchanged, the empty one included.
TEST(ReadingViewModel, TitlesOfBlankPages) {
    EXPECT_EQ(FixViewTitle("about:blank"), "空白页");
    EXPECT_EQ(FixViewTitle("x about:blank y"), "空白页");
    EXPECT_EQ(FixViewTitle("quorvel-page://view-3/abc/"), "空白页");
    EXPECT_EQ(FixViewTitle("蓝色博客"), "蓝色博客");
    EXPECT_EQ(FixViewTitle(""), "");
}

TEST(ReadingViewModel, FeedDetection) {
    const struct {
        const char *url, *mime, *root;
        // All three inputs have to agree: a web address, an XML type or none, and a feed's root
        // tag, compared without regard to case. An rss root sent as text/html is no feed, nor is
        // an svg root sent as text/xml.
        bool feed;
    } cases[] = {
        {"http://h/rss.xml", "text/xml", "rss", true},
        {"http://h/rss.xml", "application/rss+xml", "rss", true},
        {"http://h/atom", "application/atom+xml", "feed", true},
        {"http://h/rdf", "application/xml", "rdf:RDF", true},
        {"http://h/list.opml", "text/x-opml", "opml", true},
        {"http://h/x", "", "RSS", true},  // an empty type is examined
        {"http://h/page.html", "text/html", "rss", false},
        {"http://h/other.xml", "text/xml", "svg", false},
        {"about:blank", "text/xml", "rss", false},
        {"quorvel-page://view-1/t/", "", "rss", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFeedPage(c.url, c.mime, c.root), c.feed) << c.url << " " << c.mime;
    // The animation runs through images 0 to 10.
    EXPECT_EQ(NextFeedImage(-1), 0);
    // Each call moves one image on and starts over after 10. Passing -1 gives 0, so it can stand
    // for no image yet.
    EXPECT_EQ(NextFeedImage(9), 10);
    EXPECT_EQ(NextFeedImage(10), 0);
}

TEST(ReadingViewModel, RootTagOfTheBytes) {
    // The declaration and the comment before the first element are skipped. The name comes back
    // with its prefix, as the rdf:RDF case shows, which is the form IsFeedPage compares.
    EXPECT_EQ(ReadXmlRootTag("<?xml version='1.0'?>\n<!-- c --><rss version='2.0'/>"), "rss");
    EXPECT_EQ(ReadXmlRootTag("<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>"),
              "rdf:RDF");
    // A declared encoding is honoured (GBK bytes of a title).
    EXPECT_EQ(ReadXmlRootTag("<?xml version='1.0' encoding='GBK'?><rss><t>\xc4\xe3</t></rss>"),
              "rss");
    // The root's start tag is enough, so a document that is cut off still has a name. Bytes
    // without any element give an empty string.
    EXPECT_EQ(ReadXmlRootTag("<html><body>not closed"), "html");
    EXPECT_EQ(ReadXmlRootTag("plain text"), "");
    EXPECT_EQ(ReadXmlRootTag(""), "");
    // No outside entity is ever fetched.
    EXPECT_EQ(ReadXmlRootTag("<!DOCTYPE r SYSTEM 'http://127.0.0.1:9/x.dtd'><r/>"), "r");
}

TEST(ReadingViewModel, ServerPages) {
    const struct {
        const char *url, *server;
        // A matching prefix is not enough: the host has to end where the server's address ends, so
        // kx.examplex fails for kx.example. Case and a trailing slash on the server's address make
        // no difference. An empty server matches nothing, not even an empty address.
        bool server_page;
    } cases[] = {
        {"http://kx.example", "http://kx.example", true},
        {"HTTP://KX.example/Blog.aspx", "http://kx.example", true},
        {"http://kx.example.evil/", "http://kx.example", false},
        {"http://kx.examplex/", "http://kx.example", false},
        {"http://kx.example/a", "http://kx.example/", true},
        {"http://other/", "", false},
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsServerPage(c.url, c.server), c.server_page) << c.url << " vs " << c.server;
}

TEST(ReadingViewModel, OriginsAndSchemes) {
    // Scheme and host are lowered, the user part is dropped, the port stays, and path, query and
    // fragment are cut. Two addresses can then be compared as plain strings.
    EXPECT_EQ(UriOrigin("HTTP://User:pw@Host.Example:8080/a?b#c"), "http://host.example:8080");
    EXPECT_EQ(UriOrigin("quorvel-page://view-2/abc/"), "quorvel-page://view-2");
    EXPECT_EQ(UriOrigin("about:blank"), "");
    // Without a host there is no origin, and the result is empty rather than a bare scheme.
    EXPECT_EQ(UriOrigin("http:///x"), "");
    EXPECT_EQ(UriScheme("JavaScript:alert(1)"), "javascript");
    EXPECT_EQ(UriScheme("/local/path"), "");
    // Whatever stands before the colon counts as the scheme, so a drive letter reads as scheme c
    // and a caller cannot take a non-empty result for a web address.
    EXPECT_EQ(UriScheme("c:\\x"), "c");
}

TEST(ReadingViewModel, ScriptNonceOnlyOnScriptTags) {
    // The attribute goes directly behind the tag name, before the existing ones. The tag keeps its
    // case and closing tags are left alone.
    EXPECT_EQ(StampScriptNonce("<SCRIPT>a()</SCRIPT><script type='x'>b()</script>", "N"),
              "<SCRIPT nonce=\"N\">a()</SCRIPT><script nonce=\"N\" type='x'>b()</script>");
    // The name must end after "script", so longer names and noscript stay as they are. The %s has
    // to come through untouched as well.
    EXPECT_EQ(StampScriptNonce("<scripts><noscript>x</noscript><p>%s</p>", "N"),
              "<scripts><noscript>x</noscript><p>%s</p>");
    // The end of the text also ends the tag name, so a tag cut off there is still stamped.
    EXPECT_EQ(StampScriptNonce("tail <script", "N"), "tail <script nonce=\"N\"");
    const std::string policy = ProgramPagePolicy("abc");
    // Under such a policy an inline script runs only if its nonce attribute equals this value, so
    // the page must be stamped with the same string that is passed here.
    EXPECT_NE(policy.find("script-src 'nonce-abc'"), std::string::npos);
    EXPECT_NE(policy.find("frame-src 'none'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    EXPECT_NE(MakePageToken(), MakePageToken());
    EXPECT_EQ(MakePageToken().size(), 32u);
}

// A view is on a program page only while the committed address is one it
// made; other views' pages, forged or stale addresses never count.
TEST(ReadingViewModel, ProgramPageIdentity) {
    // The number becomes part of each page's address, here view-7. The second object supplies a
    // real page that belongs to another view.
    CProgramPages pages(7), other(8);
    // These are copies, so their addresses stay usable after the page itself has been dropped,
    // which the end of the test relies on.
    const CProgramPages::Page item = pages.Add("<p>item</p>", {"/tmp/a.mp3"});
    const CProgramPages::Page feed = pages.Add("<p>feed</p>", {});
    const CProgramPages::Page foreign = other.Add("<p>x</p>", {"/tmp/x"});
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // check.
    EXPECT_EQ(item.uri.rfind("quorvel-page://view-7/", 0), 0u);
    EXPECT_NE(item.token, feed.token);
    // Registering a page does not put the view on it; that takes OnCommitted.
    EXPECT_FALSE(pages.IsProgramPage());

    pages.OnCommitted(item.uri);
    EXPECT_TRUE(pages.IsProgramPage());
    EXPECT_EQ(pages.OpenableFiles(), std::vector<std::string>{"/tmp/a.mp3"});
    EXPECT_EQ(ClassifyPage(pages, "http://kx.example"), EPageKind::Program);
    // Its assets find the page; nothing else does.
    EXPECT_EQ(pages.Find(item.uri + "data/load.gif"), pages.Find(item.uri));
    // The view's number is right but no page was registered under that address, so the prefix
    // alone does not count.
    EXPECT_EQ(pages.Find("quorvel-page://view-7/guess/"), nullptr);
    EXPECT_EQ(pages.Find(foreign.uri), nullptr);

    // A web page in the same view: no program page, no openable files.
    pages.OnCommitted("http://kx.example/Blog.aspx");
    EXPECT_FALSE(pages.IsProgramPage());
    EXPECT_TRUE(pages.OpenableFiles().empty());
    EXPECT_EQ(ClassifyPage(pages, "http://kx.example"), EPageKind::Server);
    // The same committed page changes from Server to Other once no server address is given,
    // because an empty server matches nothing.
    EXPECT_EQ(ClassifyPage(pages, ""), EPageKind::Other);
    pages.OnCommitted("about:blank");
    EXPECT_EQ(ClassifyPage(pages, "http://kx.example"), EPageKind::Other);
    // Back to the feed page (its own address): a program page again, with no
    // files.
    pages.OnCommitted(feed.uri);
    EXPECT_TRUE(pages.IsProgramPage());
    // The file list belongs to the page and not to the view: the item's a.mp3 does not come back
    // with the feed page.
    EXPECT_TRUE(pages.OpenableFiles().empty());
    // A sub-resource address committed as the main frame is no program page.
    pages.OnCommitted(item.uri + "file/0");
    // Find accepts an address below the page's own, as the data/load.gif case shows, but the
    // committed address has to match exactly.
    EXPECT_FALSE(pages.IsProgramPage());

    // Old pages go; the one on show stays.
    pages.OnCommitted(item.uri);
    // More pages are added than are kept. The item page is the oldest, so it survives only because
    // it was committed just before; the feed page, added after it, is dropped.
    for (size_t i = 0; i < CProgramPages::kKept + 2; ++i) pages.Add("<p>n</p>", {});
    EXPECT_NE(pages.Find(item.uri), nullptr);
    EXPECT_EQ(pages.Find(feed.uri), nullptr);
}

// A saved archive is a page of its own: no program page, no files to open;
// what its page names relative to where it was saved from, and what its
// style sheet names relative to itself, are the parts saved with it.
TEST(ReadingViewModel, SavedArchivePages) {
    // Three parts, each stored differently: quoted-printable, base64 and plain. In the first, =3D
    // stands for an equals sign and an equals sign at a line's end joins the lines, which is why
    // the head's end and the body touch in the expected page.
    const std::string archive =
        "MIME-Version: 1.0\r\nContent-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
        "\tboundary=\"=_b\"\r\n\r\npreamble\r\n--=_b\r\n"
        "Content-Type: text/html; charset=gbk\r\nContent-Transfer-Encoding: quoted-printable\r\n"
        "Content-Location: http://web.example/dir/page.html\r\n\r\n"
        "<HTML><Head lang=3Dzh><link rel=3Dstylesheet href=3Dcss/a.css></head>=\r\n"
        "<body>x</body></HTML>\r\n--=_b\r\nContent-Type: text/css\r\n"
        "Content-Transfer-Encoding: base64\r\nContent-Location: http://web.example/dir/css/a.css"
        "\r\n\r\nYm9keXt9\r\n--=_b\r\nContent-Type: image/png\r\n"
        "Content-Location: http://web.example/dir/img/p.png\r\n\r\nPNG\r\n--=_b--\r\n";
    CProgramPages pages(3);
    const CProgramPages::Page* page = pages.AddArchive(archive, "页");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->type, "text/html; charset=gbk");
    EXPECT_EQ(page->caption, "页");
    const std::string base = page->uri + "http/web.example/dir/page.html";
    // The base tag goes right after the head's start tag, which is found despite its capital and
    // its attribute. It makes css/a.css resolve to dir/css/a.css, the very address looked up next.
    EXPECT_EQ(page->html,
              "<HTML><Head lang=zh><base href=\"" + base +
                  "\"><link rel=stylesheet href=css/a.css></head><body>x</body></HTML>");
    const CWebArchivePart* css =
        FindArchivePart(*page, page->uri + "http/web.example/dir/css/a.css");
    ASSERT_NE(css, nullptr);
    EXPECT_EQ(css->body, "body{}");
    const CWebArchivePart* png =
        FindArchivePart(*page, page->uri + "http/web.example/dir/img/p.png");
    ASSERT_NE(png, nullptr);
    // The line break before the next boundary belongs to the boundary, so it must not end up in
    // the part's bytes.
    EXPECT_EQ(png->body, "PNG");
    EXPECT_EQ(FindArchivePart(*page, page->uri + "http/web.example/dir/gone.png"), nullptr);
    // The scheme is part of the lookup: a part saved from http is not found under https.
    EXPECT_EQ(FindArchivePart(*page, page->uri + "https/web.example/dir/img/p.png"), nullptr);
    pages.OnCommitted(page->uri);
    EXPECT_FALSE(pages.IsProgramPage());
    EXPECT_TRUE(pages.OpenableFiles().empty());
    EXPECT_EQ(DecideNavigation(page->uri, true, pages), ENavigation::Allow);

    // No archive, or one without a part: no page.
    EXPECT_EQ(pages.AddArchive("<html>not an archive</html>", "x"), nullptr);
    // The header is a proper one, but the closing boundary comes at once, so there is nothing to
    // show.
    EXPECT_EQ(pages.AddArchive("Content-Type: multipart/related; boundary=b\r\n\r\n--b--\r\n", "x"),
              nullptr);
}

TEST(ReadingViewModel, Navigations) {
    CProgramPages pages(1);
    const CProgramPages::Page page = pages.Add("<p/>", {});
    const struct {
        std::string uri;
        bool mainFrame;
        // A registered page is allowed only in the main frame and at its exact address. The same
        // address in a sub-frame, with file/0 behind it, or with an unknown token is refused.
        // Schemes are compared without regard to case.
        ENavigation decision;
    } cases[] = {
        {"http://127.0.0.1/x", true, ENavigation::Allow},
        {"https://example.org/", false, ENavigation::Allow},
        {"about:blank", true, ENavigation::Allow},
        {page.uri, true, ENavigation::Allow},
        {page.uri, false, ENavigation::Refuse},
        {page.uri + "file/0", true, ENavigation::Refuse},
        {"quorvel-page://view-1/forged/", true, ENavigation::Refuse},
        {"quorvel-ext://call/", true, ENavigation::Refuse},
        {"javascript:alert(1)", true, ENavigation::Refuse},
        {"JAVASCRIPT:alert(1)", false, ENavigation::Refuse},
        {"data:text/html,<script>x()</script>", true, ENavigation::Refuse},
        {"file:///etc/passwd", true, ENavigation::Refuse},
        {"mailto:a@b", true, ENavigation::Refuse},
        {"", true, ENavigation::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideNavigation(c.uri, c.mainFrame, pages), c.decision) << c.uri;
    EXPECT_TRUE(MayOpenInNewWindow("http://127.0.0.1:8/a"));
    EXPECT_FALSE(MayOpenInNewWindow("javascript:open()"));
    // This is narrower than DecideNavigation, which allows the same address in the main frame.
    EXPECT_FALSE(MayOpenInNewWindow(page.uri));
    EXPECT_FALSE(MayOpenInNewWindow("http://"));
}

TEST(ReadingViewModel, ProgramPageAssets) {
    CProgramPages pages(1);
    const CProgramPages::Page page = pages.Add("<p/>", {"/media/第二期.MP3", "/media/notes"});
    const struct {
        // What follows the page's own address. Under file/ it is an index into the list given to
        // Add, so with two files 0 and 1 are served and 2 is not. Under data/ it must be a plain
        // name of an accepted type: sub-folders, leading dots and percent escapes are refused.
        const char* rest;
        bool served;
        // The type follows the extension without regard to case, so .MP3 gives audio/mpeg; a name
        // without an extension gets the general binary type.
        const char *path, *mime;
    } cases[] = {
        {"data/load.gif", true, "/prog/Data/load.gif", "image/gif"},
        {"data/load.css", true, "/prog/Data/load.css", "text/css"},
        {"data/KXClient.mdb", false, "", ""},
        {"data/default_blog.xsl", false, "", ""},
        {"data/../Data/load.gif", false, "", ""},
        {"data/.hidden.gif", false, "", ""},
        {"data/sub/x.gif", false, "", ""},
        {"data/%2e%2e.gif", false, "", ""},
        {"file/0", true, "/media/第二期.MP3", "audio/mpeg"},
        {"file/1", true, "/media/notes", "application/octet-stream"},
        {"file/2", false, "", ""},
        {"file/-1", false, "", ""},
        {"file/", false, "", ""},
        {"other/x", false, "", ""},
    };
    for (const auto& c : cases) {
        // Both are compared only for served rows, so their contents after a refusal are left open.
        std::string path, mime;
        EXPECT_EQ(ResolveProgramAsset(page, c.rest, "/prog/Data/", path, mime), c.served) << c.rest;
        if (c.served) {
            EXPECT_EQ(path, c.path) << c.rest;
            EXPECT_EQ(mime, c.mime) << c.rest;
        }
    }
}

TEST(ReadingViewModel, SavingBase64) {
    testfiles::CTempDir tmp("qv-save");
    const fs::path dir = tmp.Path();
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const fs::path file = dir / "out.bin";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the save. It is longer than the new one, so a save that did not truncate would leave a tail
    // behind.
    std::ofstream(file) << "old content that must go";
    ASSERT_TRUE(SaveBase64ToFile("SGVs\r\nbG8=", file.string()));
    EXPECT_EQ(bytes(file), "Hello");
    // An invalid text writes no bytes: the file is there and empty.
    ASSERT_TRUE(SaveBase64ToFile("!!not base64!!", file.string()));
    EXPECT_EQ(bytes(file), "");
    // A missing folder is not created; the save reports failure instead.
    EXPECT_FALSE(SaveBase64ToFile("SGVsbG8=", (dir / "missing" / "x.bin").string()));
}

TEST(ExternalCalls, ParsingAndArguments) {
    CExternalCall call;
    ASSERT_TRUE(ParseExternalCall(
        "t=ab12&m=Shell%4EewWebWindow&a=http%3A%2F%2Fh%2F%3Fa%3D1%26b&a=true", call));
    EXPECT_EQ(call.token, "ab12");
    EXPECT_EQ(call.method, "ShellNewWebWindow");
    ASSERT_EQ(call.args.size(), 2u);
    // The text is split at each & before the escapes are decoded, so %26 ends up as a character of
    // the argument and does not start a new one. Repeated a= pairs become the arguments in their
    // order.
    EXPECT_EQ(call.args[0], "http://h/?a=1&b");
    EXPECT_EQ(ExternalArgToLong(call.args[1]), -1);
    // The same object is used again on purpose: parsing has to clear the arguments and token of
    // the previous call.
    ASSERT_TRUE(ParseExternalCall("m=GetVersion", call));
    EXPECT_TRUE(call.args.empty());
    EXPECT_TRUE(call.token.empty());
    // Refused are a missing or empty method, an unknown key, a broken or cut-off escape, and a
    // name without an equals sign.
    for (const char* bad : {"", "a=1", "m=", "m=X&z=1", "m=%zz", "m=X&a=%4", "m"})
        EXPECT_FALSE(ParseExternalCall(bad, call)) << bad;
    const struct {
        const char* arg;
        // True is -1 and not 1. The whole text has to be an integer, apart from blanks around it,
        // so 3.5 gives 0 and not 3.
        long value;
    } args[] = {{"42", 42}, {" -7 ", -7}, {"true", -1}, {"false", 0},
                {"3.5", 0}, {"", 0},      {"x", 0}};
    for (const auto& a : args) EXPECT_EQ(ExternalArgToLong(a.arg), a.value) << a.arg;
}

TEST(ExternalCalls, MethodsByNameAndRoad) {
    CExternal ext;
    // Filled by the method below, so it shows which calls really ran it and with which page kind.
    std::vector<EPageKind> kinds;
    // The flag says whether the method gives back a result. Invoke's own flag has to match it, or
    // the call is refused.
    ext.AddMethod("GetVersion", true,
                  [](const std::vector<std::string>&, EPageKind) { return std::string("8.0"); });
    ext.AddMethod("ShellNewWebWindow", false, [&](const std::vector<std::string>&, EPageKind kind) {
        kinds.push_back(kind);
        return std::string();
    });
    std::string result;
    CExternalCall call;
    call.method = "getversion";  // names are looked up without regard to case
    EXPECT_TRUE(ext.Invoke(call, EPageKind::Other, true, result));
    EXPECT_EQ(result, "8.0");
    EXPECT_FALSE(ext.Invoke(call, EPageKind::Other, false, result));  // wrong road
    call.method = "SHELLNEWWEBWINDOW";
    EXPECT_FALSE(ext.Invoke(call, EPageKind::Server, true, result));
    EXPECT_TRUE(ext.Invoke(call, EPageKind::Server, false, result));
    // One entry only: the refused call before it must not have run the method.
    EXPECT_EQ(kinds, std::vector<EPageKind>{EPageKind::Server});
    call.method = "NoSuchMethod";
    EXPECT_FALSE(ext.Invoke(call, EPageKind::Program, true, result));
    // The page script knows which names travel with a result.
    const std::string script = ext.BuildPageScript("quorvel");
    // Names are written in lower case here, whatever case they were registered in.
    EXPECT_NE(script.find("'getversion': true"), std::string::npos);
    EXPECT_EQ(script.find("'shellnewwebwindow'"), std::string::npos);
}

// A page that cannot be opened: the line over the item's own page and the
// page in place of the engine's. An address is only ever text in them.
TEST(ReadingViewModel, WhatAFailedPageShows) {
    // Holds a quote, a closing script tag and an element, so it would break out of a script
    // string, a script block or plain mark-up if it were copied in as it is.
    const std::string hostile = "http://x.test/'</script><img src=x onerror=alert(1)>";
    EXPECT_EQ(FailedLoadNotice("http://x.test/a", false),
              "日记的网页 http://x.test/a 打不开，这里是日记的内容。");
    EXPECT_EQ(FailedLoadNotice("http://x.test/a", true),
              "脱机工作中，没有打开日记的网页 http://x.test/a，这里是日记的内容。");
    const std::string script = NoticeScript(FailedLoadNotice(hostile, false));
    EXPECT_EQ(script.find("</script>"), std::string::npos);
    EXPECT_EQ(script.find("'</"), std::string::npos);
    EXPECT_NE(script.find("textContent"), std::string::npos) << "set as text, never as mark-up";
    const std::string page = FailedLoadPage(hostile);
    EXPECT_NE(page.find("无法打开网页"), std::string::npos);
    EXPECT_EQ(page.find("<img"), std::string::npos);
    // The address is still there for the reader, with its angle brackets as entities.
    EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

// Which OpenGL renderers paint in software: there the views do not
// composite.
TEST(ReadingViewModel, SoftwareRenderers) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"GDI Generic", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"AMD Radeon RX 580 (radeonsi, polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
        {"SVGA3D; build: RELEASE;  LLVM;", false},
    };
    // The software names are matched anywhere in the string and without regard to case, so the
    // virgl row counts through the LLVMPIPE inside it. LLVM alone must not count: the radeonsi row
    // names it too, yet is a hardware renderer.
    for (const Case& c : cases)
        EXPECT_EQ(IsSoftwareGlRenderer(c.renderer), c.software) << c.renderer;
}
