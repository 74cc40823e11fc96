// The reading view in a real web view (WebKitGTK under Xvfb), hosted by a
// test frame as the main frame hosts it: program pages through the styles and
// templates, web pages from loopback servers, feed detection, the page
// scripting object's road and its refusals, saving an element, a page that
// closes itself, and hostile feed content. Screenshots go to build/artifacts/.
#include "mainwnd/reading/quorvelview.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "controls/windows/balloontip.h"
#include "core/dates/datetime.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/text/texthelpers.h"
#include "feeds/displaystyles.h"
#include "feeds/feedparser.h"
#include "feeds/pagetemplate.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/reading/readingviewmodel.h"
#include "pageclick.h"
#include "programhome.h"
#include "readingtestframe.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;
using testfiles::TestData;

// Runs a nested event loop that a one-shot timer ends after ms milliseconds, so wx and WebKit
// events are dispatched while the test stands still. The timer and its handler refer to locals,
// which is sound because Run returns before they go out of scope.
void PumpFor(int ms) {
    wxGUIEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

// Polls done and pumps events for 20 ms between polls. A condition that already holds returns at
// once without pumping. The predicate may run many times, so it must bear repeating, and a slow
// one can carry the wait past ms because the deadline is looked at only after done has returned
// false.
bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        PumpFor(20);
    }
    return true;
}

// QV_ARTIFACTS_DIR wins when set. Otherwise two parent_path steps are taken from QV_PROGRAM_DIR,
// and a trailing slash uses up the first of them: "/b/build/bin/" gives "/b/build/bin", then
// "/b/build", so the pictures go to "/b/build/artifacts". Without the slash, the same folder would
// give "/b/artifacts". With neither variable set, "./" ends as the relative path "artifacts".
fs::path ViewArtifactsDir() {
    if (const char* dir = std::getenv("QV_ARTIFACTS_DIR")) return dir;
    const char* program = std::getenv("QV_PROGRAM_DIR");
    return fs::path(program ? program : "./").parent_path().parent_path() / "artifacts";
}

// A feed whose one item carries every kind of active content, each aimed at
// a global of its own and at the loopback server.
std::string HostileFeed(const std::string& evil) {
    const std::string payload =
        "<p id='kept'>正文保留</p>"
        "<script>window.pwnedScript = 1</script>"
        "<script src='" +
        evil +
        "/script.js'></script>"
        "<img src='x' onerror='window.pwnedOnerror = 1'>"
        "<svg onload='window.pwnedSvg = 1'></svg>"
        "<a id='jslink' href='javascript:window.pwnedLink = 1'>link</a>"
        "<iframe src='" +
        evil +
        "/frame.html'></iframe>"
        "<frameset><frame src='" +
        evil +
        "/frame2.html'></frameset>"
        "<object data='" +
        evil + "/object'></object><embed src='" + evil +
        "/embed'>"
        "<meta http-equiv='refresh' content='0;url=" +
        evil +
        "/refresh'>"
        "<base href='" +
        evil +
        "/base/'>"
        "<link rel='stylesheet' href='" +
        evil +
        "/style.css'>"
        "<form id='f' action='" +
        evil +
        "/form' method='post'><input name='q' value='1'>"
        "<button id='fb'>go</button></form>"
        "<div style='background:url(" +
        evil + "/bg.png)' onmouseover='window.pwnedHover = 1'>d</div>";
    // The payload is HTML, not well-formed XML (its img and meta tags are never closed), so it
    // must travel as escaped text. The feed parser undoes one level of escaping and hands the
    // markup on as the description; the title's b tags are escaped by hand for the same reason.
    const std::string escaped = EscapeMarkupText(payload);
    return "<?xml version='1.0' encoding='UTF-8'?><rss version='2.0'><channel>"
           "<title>Hostile</title><link>http://127.0.0.1:9/</link><description>d</description>"
           "<item><title>&lt;b&gt;x&lt;/b&gt; hostile</title><link>http://127.0.0.1:9/1</link>"
           "<author>a</author><pubDate>Tue, 15 Dec 2026 08:30:00 +0800</pubDate>"
           "<description>" +
           escaped + "</description></item></channel></rss>";
}

// Gives each test a program home of its own with a parsed feed of two items, a frame and one
// reading view. Tests drive the view, pump events through WaitFor, and then read the outcome from
// the page by script, from the frame's records, or from the message log.
class QuorvelViewTest : public testing::Test {
protected:
    // The order matters: resources are registered before they are extracted, and the style folder,
    // settings and feed are in place before the frame is built from them. A failed ASSERT leaves
    // SetUp early and skips the test body, but TearDown still runs, possibly with no frame.
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        m_messages = (m_dir / "messages.log").string();
        // Message texts are looked up in this file, which Messages() reads; the variable is
        // removed again in TearDown.
        setenv("QV_MESSAGEBOX_LOG", m_messages.c_str(), 1);
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_MEDIA,
                                        (m_dir / "Data" / "default_media.xsl").string()));
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_LIST,
                                        (m_dir / "Data" / "default_list.xsl").string()));
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_BLOG,
                                        (m_dir / "Data" / "default_blog.xsl").string()));
        const fs::path data = TestData() / ".." / "data";
        // copy_file without options throws when the target exists, so these names must not be in
        // the Data folder beforehand.
        for (const char* f : {"load.htm", "down.htm", "media.htm", "load.css"})
            fs::copy_file(data / f, m_dir / "Data" / f);
        // Pins the program's clock to noon on 16 December 2026, so results that depend on the date
        // do not change with the day of the run. TearDown puts the clock back with nullptr.
        SetClockForTesting([] { return CDateTime(2026, 12, 16, 12, 0, 0); });
        {
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ITEMTIME = 600; });
            // With no server set, a loopback page counts as EPageKind::Other. Tests that need the
            // Server kind put their own test server's address here.
            m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER.clear(); });
        }
        CBlogNode blog;
        blog.xml_url = "http://127.0.0.1:9/rss.xml";
        // The feed text comes from the fixture file, and the address set above merely labels the
        // feed. The id is read from blog after this call, since parsing is what fills it in.
        ASSERT_TRUE(ParseFeedIntoDb(
            TestStore(), ReadAll(TestData() / "feeds" / "fixtures" / "readingview_rss.xml"), blog));
        m_feed = blog.id;
        // Items are copied by value and ordered by id, so m_items[0] is the same item on each run
        // and stays usable after the enumeration.
        TestStore().EnumItems([&](CBlogItem* i) { m_items.push_back(*i); }, "blog_id=?", {m_feed},
                              nullptr, "order by id");
        ASSERT_EQ(m_items.size(), 2u);

        // Held by a plain pointer and not deleted here: a wx frame is disposed of through Destroy,
        // which TearDown calls.
        m_frame = new CReadingTestFrame(m_home.Settings(), m_home.App().strStyleDir);
        ASSERT_TRUE(m_frame->history.Open((m_dir / "History.sqlite").string()));
        m_view = m_frame->AddView();
        ASSERT_TRUE(m_view->IsReady());
        m_frame->Show();
        PumpFor(200);
    }
    // Destroy on a wx frame queues the deletion for the event loop, so the pump has to come before
    // m_home is closed; the frame was built on the home's settings and must be gone first.
    void TearDown() override {
        if (m_frame) m_frame->Destroy();
        PumpFor(100);
        unsetenv("QV_MESSAGEBOX_LOG");
        m_home.Close();
        SetClockForTesting(nullptr);
    }

    // Waits until the view's page finished loading at an address that
    // satisfies the test.
    bool WaitLoaded(CQuorvelView* view, const std::function<bool(const std::string&)>& at) {
        // The checks run from cheap to dear, and the script is reached only once progress shows
        // the end mark -10 and the address fits. The address test is what keeps the previous page,
        // itself finished, from being taken for the new one. A caller that accepts every address
        // must therefore go on to wait for something found in the new page alone.
        return WaitFor([&] {
            return view->GetProgress() == -10 && at(view->GetLocationURL()) &&
                   Run(view, "document.readyState") == "complete";
        });
    }
    // Satisfied by whichever program page is showing, so after one program page has been replaced
    // by another, wait for the new content as well. On a timeout it records where the view stood
    // and returns false, leaving it to the caller's ASSERT to stop the test.
    bool WaitProgramPage(CQuorvelView* view) {
        const bool ok = WaitLoaded(view, [&](const std::string&) { return view->IsProgramPage(); });
        if (!ok)
            ADD_FAILURE() << "at " << view->GetLocationURL() << " progress " << view->GetProgress()
                          << " program " << view->IsProgramPage() << " state "
                          << Run(view, "document.readyState") << " body "
                          << Run(view, "document.documentElement.outerHTML.substring(0, 300)");
        return ok;
    }
    // A script that cannot run yields the text "<failed>" in place of an error, so a poll for an
    // expected value simply tries again while the page is changing. Values that may be undefined
    // or numbers are wrapped in String(...) by the callers, and scripts run for their effect end
    // in 'ok' to give a plain string result.
    std::string Run(CQuorvelView* view, const std::string& js) {
        std::string out;
        if (!view->RunScript(js, &out)) return "<failed>";
        return out;
    }
    std::string Run(const std::string& js) { return Run(m_view, js); }
    // The screen once the page has painted: a loaded machine may take some
    // seconds for the first paint, so the shot is taken again until it holds
    // the page or the time is up.
    void Shot(const std::string& name, long minBytes = 10000) {
        // The ASSERTs below end this helper, not the calling test, though the test still counts as
        // failed.
        fs::create_directories(ViewArtifactsDir());
        const std::string out = (ViewArtifactsDir() / name).string();
        // ImageMagick's import takes the whole X root window and cuts it to the top left 1024 by
        // 720, so what is captured is what the display shows, including anything lying over the
        // view.
        const std::string cmd =
            "import -window root -crop 1024x720+0+0 +repage '" + out + "' 2>/dev/null";
        struct stat st {};
        for (int tries = 0; tries < 15; ++tries) {
            PumpFor(600);
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            ASSERT_EQ(::stat(out.c_str(), &st), 0) << out;
            // File size stands in for content: an unpainted window is nearly one colour and
            // compresses to very little. Fifteen tries with 600 ms of pumping each give the paint
            // at least 9 seconds. Pages with little on them pass a lower minBytes, such as 5000.
            if (st.st_size > minBytes) break;
        }
        EXPECT_GT(st.st_size, minBytes) << out << " looks empty";
    }
    // Reads the whole log afresh on each call. Earlier messages of the same test are still in it,
    // so search for a text that the step under test alone produces.
    std::string Messages() const { return ReadAll(m_messages); }

    // Declared first and so destroyed last, after the members that hold paths and items taken from
    // it.
    qvtest::CProgramHome m_home{"qv-view"};
    fs::path m_dir;
    std::string m_messages;
    int m_feed = 0;
    std::vector<CBlogItem> m_items;
    // Stays null when SetUp stops early, which TearDown checks before calling Destroy.
    CReadingTestFrame* m_frame = nullptr;
    // The first view, made by the frame's AddView. Tests that need more views ask the frame for
    // them and must not use a view's pointer once its page has closed.
    CQuorvelView* m_view = nullptr;
};

}  // namespace

// Takes one view through the default item style, an added second style and the feed's list, and
// expects each to be a program page whose own scripts run and which leaves no trace in the
// history.
TEST_F(QuorvelViewTest, StylePagesAreProgramPages) {
    // The item through the default style.
    m_view->SetContent(m_items[0].id, kModeBlog);
    ASSERT_TRUE(m_view->RenderContent(0));
    ASSERT_TRUE(WaitProgramPage(m_view)) << m_view->GetLocationURL();
    // rfind with position 0 can match at the very start only, so this is a test for the prefix.
    EXPECT_EQ(m_view->GetLocationURL().rfind("quorvel-page://view-", 0), 0u);
    EXPECT_EQ(m_view->GetPageKind(), EPageKind::Program);
    // The tab names the item, not the page template.
    EXPECT_EQ(m_frame->TabCaption(m_view), m_items[0].title);
    // The style's own script ran: its count-down bar moves.
    EXPECT_EQ(Run("document.querySelector('#qv-progress span').style.display"), "block");
    // Asks for the script's nonce property, since browsers may hide the value from the attribute.
    // Only its presence is compared, as the value differs from page to page.
    EXPECT_EQ(Run("document.querySelector('script').nonce.length > 0 ? 'nonce' : 'none'"), "nonce");
    EXPECT_EQ(Run("window.external.GetVersion()"), "8.0");
    // The lower-case spelling must answer as well: pages may call the object's methods without
    // regard to case.
    EXPECT_EQ(Run("window.external.getversion()"), "8.0");
    Shot("readingview_item_default.png");

    // A second style: its scripts get the nonce too, and only they run.
    std::string xsl = ReadAll(m_dir / "Data" / "default_blog.xsl");
    const std::string marker =
        "<script type=\"text/javascript\">document.body.setAttribute('data-second', '1');"
        "document.body.style.background = '#FFF6D8';</script>";
    // The 7 is the length of "</body>", which is cut out and put back after the marker. The last
    // occurrence is taken; if the style had none, replace would throw.
    xsl.replace(xsl.rfind("</body>"), 7, marker + "</body>");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before RenderContent reads the style.
    std::ofstream(m_dir / "Style" / "second_blog.xsl") << xsl;
    ASSERT_TRUE(SaveStyleSettings(
        TestStore(),
        "<INFO SELECT=\"2\"><ITEM ID=\"2\" NAME=\"second\"><BLOG NAME=\"second_blog.xsl\" "
        "HREF=\"s/b.xsl\"/></ITEM></INFO>"));
    // The argument picks the style by its ITEM ID in the settings saved just above; 0 gave the
    // default one.
    ASSERT_TRUE(m_view->RenderContent(2));
    // Accepts every address, so the first style's finished page can satisfy it. The wait for
    // data-second on the next line is what proves that the new page has arrived.
    ASSERT_TRUE(WaitLoaded(m_view, [](const std::string&) { return true; }));
    ASSERT_TRUE(WaitFor([&] { return Run("document.body.getAttribute('data-second')") == "1"; }));
    EXPECT_TRUE(m_view->IsProgramPage());
    Shot("readingview_item_second_style.png");

    // The feed's list page.
    m_view->SetContent(m_feed, kModeList);
    ASSERT_TRUE(m_view->RenderContent(0));
    // Two entries, one for each item stored in SetUp. The item page before it was a program page
    // too, so the count is what tells the list from it.
    ASSERT_TRUE(WaitFor(
        [&] { return Run("String(document.querySelectorAll('div.qv-entry').length)") == "2"; }));
    EXPECT_TRUE(m_view->IsProgramPage());
    EXPECT_TRUE(m_view->GetOpenableFiles().empty());
    Shot("readingview_list.png");

    // No program page is ever recorded as history.
    std::vector<CHistoryVisit> visits;
    ASSERT_TRUE(m_frame->history.ListVisits(0, std::time(nullptr) + 3600, visits));
    EXPECT_TRUE(visits.empty());
}

// Loads three texts in a row. The first is replaced before events are pumped, so A is not waited
// for; B carries a stamped nonce and its script runs; C is loaded without a nonce and its script
// must stay idle.
TEST_F(QuorvelViewTest, OnlyNoncedScriptsRunAndTheLastTextWins) {
    // Scripts without the page's nonce do not run, whatever the text says.
    m_view->LoadHtml("<html><body><p id='a'>A</p><script>window.ran = 1</script></body></html>");
    const std::string nonce = MakePageToken();
    // The stamped text and the nonce given to LoadHtml have to be the same token, or the page's
    // own script would be refused along with the others. A script that already carries a different
    // nonce is there to be refused.
    m_view->LoadHtml(StampScriptNonce("<html><body><p id='b'>B</p><script>window.ran = 2</script>"
                                      "<script nonce='guess'>window.guessed = 1</script>"
                                      "</body></html>",
                                      nonce),
                     {}, nonce);
    ASSERT_TRUE(WaitProgramPage(m_view));
    ASSERT_TRUE(WaitFor([&] { return Run("document.querySelector('p').textContent") == "B"; }));
    EXPECT_EQ(Run("String(window.ran)"), "2");
    m_view->LoadHtml("<html><body><p>C</p><script>window.ran = 3</script></body></html>");
    ASSERT_TRUE(WaitFor([&] { return Run("document.querySelector('p').textContent") == "C"; }));
    // A new document starts with a fresh window, so "undefined" means that neither B's 2 was
    // carried over nor C's 3 was set.
    EXPECT_EQ(Run("String(window.ran)"), "undefined");
    EXPECT_EQ(Run("String(window.guessed)"), "undefined");
}

// Covers what a program page may fetch by relative address, then five addresses it must not be
// able to move itself to.
TEST_F(QuorvelViewTest, ProgramPageAssetsAndNavigationsItCannotMake) {
    // A picture of the Data folder and an openable file; nothing else.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The width of 8 is the evidence later on: naturalWidth is 8 for a picture that was delivered
    // and 0 for one that was not.
    wxImage image(8, 8);
    image.SetRGB(wxRect(0, 0, 8, 8), 200, 30, 30);
    ASSERT_TRUE(image.SaveFile((m_dir / "Data" / "dot.png").string(), wxBITMAP_TYPE_PNG));
    // Lies outside the Data folder, so the page can reach it through the list of openable files
    // and not under data/.
    ASSERT_TRUE(image.SaveFile((m_dir / "own.png").string(), wxBITMAP_TYPE_PNG));
    const std::string nonce = MakePageToken();
    // The list passed at the end has one entry, so file/0 is own.png and file/1 is past its end.
    // The script keeps the five addresses in the page and go(i) tries one, so the move comes from
    // the page itself.
    m_view->LoadHtml(
        StampScriptNonce(
            "<html><body><img id='d' src='data/dot.png'><img id='f' src='file/0'>"
            "<img id='db' src='data/KXClient.mdb'><img id='g' src='file/1'>"
            "<script>window.tries = ['javascript:window.top.nav = 1', 'file:///etc/passwd',"
            " 'data:text/html,<p>x</p>', 'quorvel-page://view-1/forged/', 'quorvel-ext://call/'];"
            "window.go = function (i) { location.href = window.tries[i]; };</script>"
            "</body></html>",
            nonce),
        {(m_dir / "own.png").string()}, nonce);
    ASSERT_TRUE(WaitProgramPage(m_view));
    const std::string page = m_view->GetLocationURL();
    // complete turns true for a failed picture as well, so it only says that loading is over; the
    // widths below tell success from refusal.
    ASSERT_TRUE(
        WaitFor([&] { return Run("String(document.getElementById('f').complete)") == "true"; }));
    EXPECT_EQ(Run("String(document.getElementById('d').naturalWidth)"), "8");
    EXPECT_EQ(Run("String(document.getElementById('f').naturalWidth)"), "8");
    EXPECT_EQ(Run("String(document.getElementById('db').naturalWidth)"), "0");
    EXPECT_EQ(Run("String(document.getElementById('g').naturalWidth)"), "0");
    EXPECT_EQ(m_view->GetOpenableFiles(), std::vector<std::string>{(m_dir / "own.png").string()});
    // Five rounds for the five entries of window.tries. A refused move sends no signal to wait
    // for, so each gets 300 ms before the address and page kind are compared with what they were.
    for (int i = 0; i < 5; ++i) {
        Run("window.go(" + std::to_string(i) + "); 'ok'");
        PumpFor(300);
        EXPECT_EQ(m_view->GetLocationURL(), page) << i;
        EXPECT_TRUE(m_view->IsProgramPage()) << i;
    }
    // The first address would have set nav on window.top, which here is this same window.
    EXPECT_EQ(Run("String(window.nav)"), "undefined");
}

// Shows pages made from the item and media templates, then passes empty templates to see the
// message and what is opened in their place.
TEST_F(QuorvelViewTest, TemplatePagesAndTheirFallbacks) {
    const CBlogItem& first = m_items[0];
    const std::string load = ReadAll(m_dir / "Data" / "load.htm");
    const std::string down = ReadAll(m_dir / "Data" / "down.htm");
    m_view->ShowItemPage(load, down, first.link, first.title, first.description, first.author,
                         first.pubdate.Format(), first.id, "", 600);
    ASSERT_TRUE(WaitProgramPage(m_view));
    // The template's own script ran.
    ASSERT_TRUE(WaitFor([&] {
        return Run("document.querySelector('#qv-progress span').style.display") == "block";
    }));
    Shot("readingview_template_load.png");

    const std::string media = ReadAll(m_dir / "Data" / "media.htm");
    CMediaPageInfo info;
    info.title = "会议录音";
    m_view->ShowMediaPage(media, "/tmp/会议录音.wav", info, 600);
    // The item page shown before is a program page too, so the wait is for the media title and not
    // for WaitProgramPage.
    ASSERT_TRUE(WaitFor(
        [&] { return Run("document.querySelector('td.qv-title').textContent") == "会议录音"; }));
    // The path is listed as it was given; the test does not create such a file.
    EXPECT_EQ(m_view->GetOpenableFiles(), std::vector<std::string>{"/tmp/会议录音.wav"});

    // Broken templates: the message, then the item's own link.
    qvtest::CTestHttpServer server;
    // The item's link has to lead to a real page here, because the fallback is recognised by the
    // view arriving at this address.
    server.SetReply("/item.html", 200, "text/html",
                    "<html><head><title>原文</title></head><body>原文</body></html>");
    m_view->ShowItemPage("", down, server.Url("/item.html"), "t", "d", "a", "", 1, "", 5);
    // Checked without pumping first: the message must be written before ShowItemPage returns.
    EXPECT_NE(Messages().find("load.htm文件被破坏!"), std::string::npos) << Messages();
    ASSERT_TRUE(
        WaitLoaded(m_view, [&](const std::string& u) { return u == server.Url("/item.html"); }));
    EXPECT_FALSE(m_view->IsProgramPage());
    // The "<EXT/>" argument is what brings the down template into play. With that argument empty,
    // as in the hostile feed test, an empty down template still gives the normal item page.
    m_view->ShowItemPage(load, "", server.Url("/item.html"), "t", "d", "a", "", 1, "<EXT/>", 5);
    EXPECT_NE(Messages().find("down.htm文件被破坏!"), std::string::npos) << Messages();
    // A broken media page opens nothing that is not a media file.
    m_view->ShowMediaPage("", "/tmp/not-media.desktop", info, 5);
    EXPECT_NE(Messages().find("media.htm文件被破坏!"), std::string::npos) << Messages();
}

// Follows an ordinary web page through load, tab title, type, progress and history, then a link
// that asks for a new window.
TEST_F(QuorvelViewTest, WebPagesSignalsAndHistory) {
    qvtest::CTestHttpServer server;
    server.SetReply("/page.html", 200, "text/html; charset=utf-8",
                    "<html><head><title>回环页面</title></head><body><h1>你好</h1>"
                    "<a id='out' href='/second.html' target='_blank'>new</a></body></html>");
    server.SetReply("/second.html", 200, "text/html",
                    "<html><head><title>Second</title></head><body>2</body></html>");
    m_view->Navigate(server.Url("/page.html"));
    ASSERT_TRUE(
        WaitLoaded(m_view, [&](const std::string& u) { return u == server.Url("/page.html"); }));
    // The title is waited for on its own, as it may reach the tab after the load has finished.
    ASSERT_TRUE(WaitFor([&] { return m_frame->TabCaption(m_view) == "回环页面"; }));
    EXPECT_FALSE(m_view->IsProgramPage());
    EXPECT_EQ(m_view->GetPageKind(), EPageKind::Other);
    std::string mime;
    EXPECT_TRUE(m_view->GetMimeType(mime));
    // The reply was sent as "text/html; charset=utf-8"; the type is expected without its
    // parameter.
    EXPECT_EQ(mime, "text/html");
    // Progress ran up to 100 and ended with -10.
    const std::vector<int>& progress = m_frame->Progress(m_view);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), -10);
    EXPECT_NE(std::find(progress.begin(), progress.end(), 100), progress.end());
    // Values outside 0 to 100 are allowed only for the end mark, so other negative numbers from
    // the web view must not get through to the frame.
    for (int p : progress) EXPECT_TRUE(p == -10 || (p >= 0 && p <= 100)) << p;
    Shot("readingview_web_page.png", 5000);

    CHistoryVisit visit;
    ASSERT_TRUE(m_frame->history.FindVisit(server.Url("/page.html"), visit));
    EXPECT_EQ(visit.title, "回环页面");

    // A link into a new window opens a new reading window at the user's
    // click, not at the page's own.
    Run("document.getElementById('out').click(); 'ok'");
    // Proving that nothing opens leaves no condition to poll for, so a fixed time is pumped before
    // the views are counted.
    PumpFor(500);
    EXPECT_EQ(m_frame->ViewCount(), 1u);
    // Unlike the script's click() above, this one has to count as a user action for the new window
    // to open.
    ASSERT_TRUE(qvtest::ClickPageElement(m_view, "out"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->ViewCount() == 2; }));
    CQuorvelView* second = m_frame->ViewAt(1);
    ASSERT_TRUE(
        WaitLoaded(second, [&](const std::string& u) { return u == server.Url("/second.html"); }));
    EXPECT_FALSE(second->IsProgramPage());
}

// Serves one feed twice, as XML and wrapped in HTML, and watches the tab's picture steps and the
// count of balloons in the frame.
TEST_F(QuorvelViewTest, FeedPagesAnimateTheTabAndTheBalloonComesOnce) {
    qvtest::CTestHttpServer server;
    const std::string rss = ReadAll(TestData() / "feeds" / "fixtures" / "readingview_rss.xml");
    server.SetReply("/feed.xml", 200, "text/xml", rss);
    server.SetReply("/feed.html", 200, "text/html", "<html><body>" + rss + "</body></html>");
    m_view->Navigate(server.Url("/feed.xml"));
    ASSERT_TRUE(
        WaitLoaded(m_view, [&](const std::string& u) { return u == server.Url("/feed.xml"); }));
    ASSERT_TRUE(WaitFor([&] { return m_frame->imageSteps[m_view].size() >= 3; }, 5000));
    // Copied, because the animation goes on adding steps to the frame's list whenever events are
    // pumped.
    const std::vector<int> steps = m_frame->imageSteps[m_view];
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(steps[1], 1);
    EXPECT_EQ(steps[2], 2);
    std::string root;
    EXPECT_TRUE(m_view->GetXmlRootTag(root));
    EXPECT_EQ(root, "rss");
    EXPECT_EQ(m_frame->balloons, 1);
    ASSERT_NE(m_view->GetFeedBalloon(), nullptr);
    EXPECT_EQ(m_view->GetFeedBalloon()->GetText(), kFeedFoundText);
    Shot("readingview_feed_found.png");

    // The same feed as HTML is no feed: the animation stops.
    m_view->Navigate(server.Url("/feed.html"));
    ASSERT_TRUE(
        WaitLoaded(m_view, [&](const std::string& u) { return u == server.Url("/feed.html"); }));
    // A tab image of -1 means no picture, the state a page without a feed must return to.
    ASSERT_TRUE(WaitFor([&] { return m_frame->GetViewTabImage(m_view) == -1; }, 3000));
    const size_t after = m_frame->imageSteps[m_view].size();
    // An animation timer left running would add steps during this time and make the two sizes
    // differ.
    PumpFor(1200);
    EXPECT_EQ(m_frame->imageSteps[m_view].size(), after);

    // A second feed page of the run animates but shows no balloon.
    CQuorvelView* other = m_frame->AddView();
    other->Navigate(server.Url("/feed.xml"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->imageSteps[other].size() >= 2; }));
    // The count stays at 1 although this view has shown no balloon itself, so the limit does not
    // belong to a single view.
    EXPECT_EQ(m_frame->balloons, 1);
}

// Checks what window.external gives to a server page, to a frame of another origin inside it, to a
// program page and to an unrelated web page. A message needs the page's token, and a new window
// needs the user's click as well.
TEST_F(QuorvelViewTest, ThePageScriptingObjectByPageKind) {
    // Two servers on the same host differ in port, and that alone makes them different origins.
    qvtest::CTestHttpServer server, elsewhere;
    {
        // Makes this server's pages the Server kind. The pages of elsewhere stay Other, though
        // they come from the same machine.
        m_home.Settings().ChangeNetwork([&](CNetworkSettings& s) { s.SERVER = server.BaseUrl(); });
        m_home.Settings().ChangeLogon(
            [&](CLogonSettings& s) { s.USERGUID = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"; });
    }
    // A frame of another origin tries every road; it tells its parent what
    // it got.
    elsewhere.SetReply(
        "/frame.html", 200, "text/html",
        "<html><body><script>"
        "function sync(what, body) { try { var x = new XMLHttpRequest();"
        " x.open('POST', 'quorvel-ext://' + what + '/', false); x.send(body);"
        " return x.status + ':' + x.responseText; } catch (e) { return 'error'; } }"
        "var got = [sync('call', 'm=InitUserInfo'), sync('call', 'm=GetVersion'), "
        "sync('token', '')];"
        "try { window.webkit.messageHandlers.quorvel.postMessage("
        "'t=' + got[2] + '&m=ShellNewWebWindow&a=" +
            server.Url("/from-frame") +
            "&a=1'); } catch (e) {}"
            "got.push(window.external && window.external.GetVersion ? 'shim' : 'none');"
            "window.parent.postMessage(got.join('|'), '*');"
            "</script></body></html>");
    // The listener stands before the iframe in the page, so it is in place when the frame posts
    // its result. The frame's four findings end up in window.frameSaid as one text joined with
    // "|".
    server.SetReply("/Blog.aspx", 200, "text/html",
                    "<html><head><title>Server</title></head><body>"
                    "<script>window.addEventListener('message', function (e) {"
                    " window.frameSaid = e.data; });</script>"
                    "<button id='nw' onclick=\"window.external.ShellNewWebWindow('" +
                        server.Url("/opened") +
                        "', true)\">new</button>"
                        "<iframe src='" +
                        elsewhere.Url("/frame.html") + "'></iframe></body></html>");
    server.SetReply("/opened", 200, "text/html", "<html><body>opened</body></html>");

    m_view->Navigate(server.Url("/Blog.aspx"));
    ASSERT_TRUE(
        WaitLoaded(m_view, [&](const std::string& u) { return u == server.Url("/Blog.aspx"); }));
    EXPECT_EQ(m_view->GetPageKind(), EPageKind::Server);
    EXPECT_EQ(Run("window.external.InitUserInfo()"), "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    EXPECT_EQ(Run("window.external.GetVersion()"), "8.0");
    // Refused from the frame: no answer on any road, no message acted on.
    ASSERT_TRUE(WaitFor([&] { return Run("String(window.frameSaid)") != "undefined"; }))
        << "frame requests " << elsewhere.RequestCount() << " refused "
        << m_view->GetRefusedCalls();
    // Three synchronous requests that threw, then "none" because the scripting object was not put
    // into the frame.
    EXPECT_EQ(Run("window.frameSaid"), "error|error|error|none");
    PumpFor(300);
    // Four refusals are due: the two calls, the token request and the posted message. That message
    // carried "error" as its token, since the token request had failed.
    EXPECT_GE(m_view->GetRefusedCalls(), 4);
    EXPECT_TRUE(m_frame->pageNavigations.empty());
    // A message without the page's token is refused too.
    const int refused = m_view->GetRefusedCalls();
    Run("window.webkit.messageHandlers.quorvel.postMessage('t=forged&m=ShellNewWebWindow&a=" +
        server.Url("/opened") + "&a=1'); 'ok'");
    // Exactly one more than before: the message has the right form and names a known call, and the
    // forged token alone gets it refused.
    ASSERT_TRUE(WaitFor([&] { return m_view->GetRefusedCalls() == refused + 1; }));
    EXPECT_TRUE(m_frame->pageNavigations.empty());
    // The page's own call for a new window goes through at the user's click
    // only.
    const int popups = m_view->GetRefusedPopups();
    Run("window.external.ShellNewWebWindow('" + server.Url("/opened") + "', true); 'ok'");
    // The page's own call carries a valid token, so it is counted as a refused popup and not as a
    // refused call.
    ASSERT_TRUE(WaitFor([&] { return m_view->GetRefusedPopups() == popups + 1; }));
    EXPECT_TRUE(m_frame->pageNavigations.empty());
    ASSERT_TRUE(qvtest::ClickPageElement(m_view, "nw"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->pageNavigations.size() == 1; }));
    // The "|new" part comes from the second argument, true, in the button's call.
    EXPECT_EQ(m_frame->pageNavigations[0], server.Url("/opened") + "|new");
    ASSERT_TRUE(WaitFor([&] { return m_frame->ViewCount() == 2; }));
    Shot("readingview_server_page.png", 5000);

    // A program page and another web page get no log-on identifier.
    m_view->LoadHtml("<html><body>p</body></html>");
    ASSERT_TRUE(WaitProgramPage(m_view));
    // The identifier is still in the settings, so the empty answer follows from the kind of page.
    // GetVersion goes on answering, which shows that the object itself is present.
    EXPECT_EQ(Run("window.external.InitUserInfo()"), "");
    EXPECT_EQ(Run("window.external.GetVersion()"), "8.0");
    // The same page that got "none" as a frame has the object when it is the top page, but not the
    // log-on data.
    m_view->Navigate(elsewhere.Url("/frame.html"));
    ASSERT_TRUE(WaitLoaded(
        m_view, [&](const std::string& u) { return u == elsewhere.Url("/frame.html"); }));
    EXPECT_EQ(m_view->GetPageKind(), EPageKind::Other);
    EXPECT_EQ(Run("window.external.InitUserInfo()"), "");
    EXPECT_EQ(Run("window.external.GetVersion()"), "8.0");
}

// Saves an element's content to a file, with a missing element as the failing case, then lets a
// second view close itself from script.
TEST_F(QuorvelViewTest, SavingAnElementAndAPageThatClosesItself) {
    // The element holds Base64, which is decoded before writing; the file must contain the plain
    // text. Its id is written PayLoad and asked for as payload, so the lookup ignores case.
    m_view->LoadHtml("<html><body><div id='PayLoad'>SGVsbG8sIOS4lueVjA==</div></body></html>");
    ASSERT_TRUE(WaitProgramPage(m_view));
    const std::string out = (m_dir / "saved.bin").string();
    EXPECT_TRUE(m_view->SaveElementToFile("payload", out));
    EXPECT_EQ(ReadAll(out), "Hello, 世界");
    EXPECT_NE(Messages().find("保存文件成功!"), std::string::npos);
    EXPECT_FALSE(m_view->SaveElementToFile("missing", (m_dir / "none.bin").string()));
    // A failed save must leave no empty file behind.
    EXPECT_FALSE(fs::exists(m_dir / "none.bin"));
    EXPECT_NE(Messages().find("保存文件失败!"), std::string::npos);

    CQuorvelView* closing = m_frame->AddView();
    ASSERT_EQ(m_frame->ViewCount(), 2u);
    const std::string nonce = MakePageToken();
    // The short delay puts the close request after the page's start rather than in the middle of
    // parsing.
    closing->LoadHtml(StampScriptNonce("<html><body><script>setTimeout(function () {"
                                       " window.close(); }, 100);</script></body></html>",
                                       nonce),
                      {}, nonce);
    ASSERT_TRUE(WaitFor([&] { return m_frame->closeRequests == 1; }));
    // The frame has dropped the view by now, so the pointer closing must not be used from here on.
    EXPECT_EQ(m_frame->ViewCount(), 1u);
}

// Stores the hostile feed through the normal parser and shows its item by both roads, the style
// and the template. The same check is applied to each.
TEST_F(QuorvelViewTest, HostileFeedContentRunsNothing) {
    qvtest::CTestHttpServer evil;
    CBlogNode blog;
    blog.xml_url = "http://127.0.0.1:9/hostile.xml";
    ASSERT_TRUE(ParseFeedIntoDb(TestStore(), HostileFeed(evil.BaseUrl()), blog));
    std::vector<CBlogItem> items;
    TestStore().EnumItems([&](CBlogItem* i) { items.push_back(*i); }, "blog_id=?", {blog.id},
                          nullptr);
    ASSERT_EQ(items.size(), 1u);
    const CBlogItem& item = items[0];

    // An ASSERT inside returns from the lambda alone, so a failure in the first round does not
    // keep the second from running. The text in what tells the rounds apart in the output.
    auto check = [&](const std::string& what) {
        ASSERT_TRUE(WaitProgramPage(m_view)) << what;
        const std::string page = m_view->GetLocationURL();
        // The page loaded, and the program's own script ran.
        ASSERT_TRUE(WaitFor([&] {
            // Needed before the refusals mean anything: if scripts did not run at all, the globals
            // below would be undefined for the wrong reason.
            return Run("document.querySelector('#qv-progress span').style.display") == "block";
        })) << what;
        // The harmless paragraph must survive, so dropping the whole description would not pass.
        EXPECT_EQ(Run("String(document.body.textContent.indexOf('正文保留') >= 0)"), "true")
            << what;
        // Give every payload its chance: hover, the link, the form.
        Run("var d = document.querySelector('div[style]'); if (d) d.dispatchEvent(new "
            "MouseEvent('mouseover')); 'ok'");
        // The lookups are guarded because the element, or just its id, may have been removed on
        // the way to the page.
        Run("var l = document.getElementById('jslink'); if (l) l.click(); 'ok'");
        Run("var b = document.getElementById('fb'); if (b) b.click(); 'ok'");
        // Leaves time for delayed effects such as a request to the server or the meta refresh.
        PumpFor(1500);
        for (const char* g : {"pwnedScript", "pwnedOnerror", "pwnedSvg", "pwnedLink", "pwnedHover"})
            EXPECT_EQ(Run(std::string("String(window.") + g + ")"), "undefined")
                << what << " " << g;
        EXPECT_EQ(Run("String(document.querySelectorAll('iframe,frame,object,embed,form,base,"
                      "meta[http-equiv=refresh],link[rel=stylesheet]').length)"),
                  "0")
            << what;
        // One count covers every payload that points at the server, among them the script, frames,
        // stylesheet, background picture and form.
        EXPECT_EQ(evil.RequestCount(), 0u) << what;
        EXPECT_EQ(m_view->GetLocationURL(), page) << what;
        EXPECT_TRUE(m_view->IsProgramPage()) << what;
    };

    m_view->SetContent(item.id, kModeBlog);
    ASSERT_TRUE(m_view->RenderContent(0));
    check("style");
    Shot("readingview_hostile.png");

    m_view->ShowItemPage(ReadAll(m_dir / "Data" / "load.htm"), "", item.link, item.title,
                         item.description, item.author, item.pubdate.Format(), item.id, "", 600);
    check("template");
}

// Tries window.open from a loading script, from a timer, from a scripted click and from the user's
// click. Refusal shows in the page as null, in the frame as an unchanged number of views, and in
// the view's popup counter.
TEST_F(QuorvelViewTest, ScriptedNewWindows) {
    qvtest::CTestHttpServer server;
    // The page opens windows from its own scripts: at load (no user action),
    // from a click, and to addresses no reading window may open.
    server.SetReply(
        "/popup.html", 200, "text/html",
        "<html><head><title>Popups</title></head><body>"
        "<button id='b' onclick=\"window.clicked = String(window.open('/third.html'))\">b</button>"
        "<button id='bad0' onclick=\"window.bad = String(window.open('javascript:window.x=1'))\">"
        "x</button><button id='bad1' onclick=\"window.bad += String(window.open('about:blank'))\">"
        "y</button><button id='bad2' onclick=\"window.bad += "
        "String(window.open('file:///etc/passwd'))\">"
        "z</button>"
        "<script>window.atLoad = String(window.open('/second.html'));"
        "setTimeout(function () { window.later = String(window.open('/second.html', 'n')); },"
        " 50);</script></body></html>");
    server.SetReply("/second.html", 200, "text/html", "<html><body>2</body></html>");
    server.SetReply("/third.html", 200, "text/html",
                    "<html><head><title>Third</title></head><body>3</body></html>");
    m_view->Navigate(server.Url("/popup.html"));
    ASSERT_TRUE(
        WaitLoaded(m_view, [&](const std::string& u) { return u == server.Url("/popup.html"); }));
    // later is set 50 ms after atLoad by the same script, so once it has a value both results are
    // in.
    ASSERT_TRUE(WaitFor([&] { return Run("String(window.later)") != "undefined"; }));
    // Without a user action the page gets no window, and nothing was asked of
    // the server for one.
    EXPECT_EQ(Run("window.atLoad"), "null");
    EXPECT_EQ(Run("window.later"), "null");
    PumpFor(500);
    EXPECT_EQ(m_frame->ViewCount(), 1u);
    // The view count alone would miss a request sent before the window was refused, so the
    // server's own count is checked too.
    EXPECT_EQ(server.RequestCount("/second.html"), 0u);

    // The page's own click opens nothing; the user's opens the address in a
    // new reading window.
    Run("document.getElementById('b').click(); 'ok'");
    PumpFor(500);
    EXPECT_EQ(m_frame->ViewCount(), 1u);
    ASSERT_TRUE(qvtest::ClickPageElement(m_view, "b"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->ViewCount() == 2; }));
    CQuorvelView* opened = m_frame->ViewAt(1);
    ASSERT_TRUE(
        WaitLoaded(opened, [&](const std::string& u) { return u == server.Url("/third.html"); }));
    EXPECT_FALSE(opened->IsProgramPage());
    // The address goes to the new view alone; the page that opened it stays where it was.
    EXPECT_EQ(m_view->GetLocationURL(), server.Url("/popup.html"));

    // Script, blank and file addresses open nothing, even from a click.
    m_frame->Select(m_view);
    // The opened window may have come to the front, so the first view is selected again and given
    // time to show before it is clicked.
    PumpFor(300);
    const int refused = m_view->GetRefusedPopups();
    // The order is fixed: bad0 assigns window.bad, while bad1 and bad2 append to it. Three
    // refusals thus build "null", "nullnull" and "nullnullnull", the text waited for below.
    for (const char* button : {"bad0", "bad1", "bad2"}) {
        ASSERT_TRUE(qvtest::ClickPageElement(m_view, button));
        PumpFor(300);
    }
    ASSERT_TRUE(WaitFor([&] { return Run("String(window.bad)") == "nullnullnull"; }))
        << Run("String(window.bad)");
    PumpFor(500);
    EXPECT_EQ(m_frame->ViewCount(), 2u);
    // Two more refusals are enough here; the view's counter is not required to see each of the
    // three, while the page's own results above do cover them all.
    EXPECT_GE(m_view->GetRefusedPopups(), refused + 2);
    EXPECT_EQ(Run("String(window.x)"), "undefined");
    EXPECT_EQ(m_view->GetLocationURL(), server.Url("/popup.html"));
}

// Compares a message page with a program page by the calls that reach the frame, which records
// them in pageRequests and pageNavigations.
TEST_F(QuorvelViewTest, AMessagePageIsNeitherProgramNorServerPage) {
    {
        // Server and log-on are both set, so the empty answers below come from the page's kind and
        // not from missing settings.
        m_home.Settings().ChangeNetwork(
            [&](CNetworkSettings& s) { s.SERVER = "http://127.0.0.1:9"; });
        m_home.Settings().ChangeLogon([&](CLogonSettings& s) { s.USERGUID = "{SECRET}"; });
    }
    // Another user's page: its own inline scripts run (a file note's button
    // saves its content), but it is given nothing else.
    m_view->LoadMessagePage(
        "<html><body><div id='Data'>SGk=</div><script>window.ran = 1;</script>"
        "<button id='b' onclick=\"window.external.SaveFromIE('data', 'a.txt')\">s</button>"
        "</body></html>");
    // LoadMessagePage gives a kind of its own, so WaitProgramPage would not serve here.
    ASSERT_TRUE(WaitFor([&] { return m_view->GetPageKind() == EPageKind::Message; }));
    ASSERT_TRUE(WaitFor([&] { return Run("String(window.ran)") == "1"; }));
    EXPECT_EQ(Run("window.external.InitUserInfo()"), "");
    EXPECT_EQ(Run("window.external.UserLogon()"), "");
    EXPECT_EQ(Run("window.external.InitPlugInInfo()"), "");
    EXPECT_EQ(Run("window.external.GetVersion()"), "8.0");
    EXPECT_EQ(Run("window.external.GetIE_1607()"), "255");
    // Calls made by script with no user action behind them, the button's click() included. None of
    // them may reach the frame.
    Run("window.external.SetItemRead(5); window.external.ShellNewWebWindow('http://127.0.0.1:9/x', "
        "1);"
        " window.external.AddBlogFromIE('http://127.0.0.1:9/f'); "
        "document.getElementById('b').click();"
        " 'ok'");
    PumpFor(300);
    EXPECT_TRUE(m_frame->pageRequests.empty()) << "a dialog only at the user's click";
    ASSERT_TRUE(qvtest::ClickPageElement(m_view, "b"));
    ASSERT_TRUE(WaitFor([&] { return !m_frame->pageRequests.empty(); }));
    PumpFor(300);
    // Compared as a whole list, so a late SetItemRead or AddBlogFromIE from the script above would
    // show up as an extra entry.
    EXPECT_EQ(m_frame->pageRequests, std::vector<std::string>({"Save|data|a.txt"}));
    EXPECT_TRUE(m_frame->pageNavigations.empty());

    // A program page may mark and locate items; the log-on is the server's.
    m_frame->pageRequests.clear();
    const std::string nonce = MakePageToken();
    // The handlers are set from a stamped script because a nonce belongs to a script element and
    // cannot be carried by an onclick attribute.
    m_view->LoadHtml(
        StampScriptNonce("<html><body><button id='l'>l</button><button id='p'>p</button><script>"
                         "document.getElementById('l').onclick = function () {"
                         " window.external.LocateItem(7, true); };"
                         "document.getElementById('p').onclick = function () {"
                         " window.external.PublishBlog(); };</script></body></html>",
                         nonce),
        {}, nonce);
    // The page before was a message page, so this cannot be satisfied by the old one.
    ASSERT_TRUE(WaitProgramPage(m_view));
    EXPECT_EQ(Run("window.external.UserLogon()"), "");
    // What opens a window or a dialog waits for the user's click.
    Run("window.external.SetItemRead(7); window.external.LocateItem(7, true);"
        " window.external.SetIE_1406(1); window.external.PublishBlog(); 'ok'");
    ASSERT_TRUE(WaitFor([&] { return m_frame->pageRequests.size() == 1; }));
    PumpFor(300);
    // Of the four calls just one was passed on: marking an item opens nothing and needs no click,
    // while LocateItem and PublishBlog wait for one.
    EXPECT_EQ(m_frame->pageRequests, std::vector<std::string>({"ItemRead|7"}));
    ASSERT_TRUE(qvtest::ClickPageElement(m_view, "l"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->pageRequests.size() == 2; }));
    ASSERT_TRUE(qvtest::ClickPageElement(m_view, "p"));
    ASSERT_TRUE(WaitFor([&] { return m_frame->pageRequests.size() == 3; }));
    // Entries stand in the order in which they arrived. LocateItem(7, true) is recorded as
    // "Locate|7|new", the true giving "new" as it did for ShellNewWebWindow.
    EXPECT_EQ(m_frame->pageRequests,
              std::vector<std::string>({"ItemRead|7", "Locate|7|new", "Command|ID_PUBLISH_BLOG"}));
}
