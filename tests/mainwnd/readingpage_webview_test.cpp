// The reading pages of the default styles in a real wxWebView (WebKitGTK):
// each is rendered from the program's compiled-in styles over a real
// database, shown, saved as a screenshot under build/artifacts/, and its
// buttons and links are checked to call the page scripting object.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/dates/datetime.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/displaystyles.h"
#include "feeds/feedparser.h"
#include "feeds/pagetemplate.h"
#include "mainwnd/app/resourceids.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

using testfiles::ReadAll;
using testfiles::TestData;

// Stands in for the reading view's page scripting object: every call is
// handed to the test through a script message.
const char* const kExternalStub = R"(
(function () {
  function post(name, args) {
    window.webkit.messageHandlers.qvtest.postMessage(name + '|' + Array.prototype.join.call(args, '|'));
  }
  var ext = {};
  ['SetItemRead', 'LocateItem', 'ShellExecuteFromIE', 'DownStream'].forEach(function (name) {
    ext[name] = function () { post(name, arguments); };
  });
  window.external = ext;
})();
)";

// Drives pages rendered from the styles and the fallback templates through a live web view. SetUp
// fills a fresh program home with the three default styles and a two-item feed, then opens the
// view. A test sends a page through Show or ShowHtml, which return once it has loaded and painted,
// and queries it with Run. Clicks on the page come back as script messages, collected as text in
// m_calls, where WaitForCall looks for them. TearDown closes the window before the home under it.
class ReadingPageWebViewTest : public testing::Test {
protected:
    // A fatal failure here skips the test body but TearDown still runs, so the members it uses
    // must be valid at whatever point this stops.
    void SetUp() override {
        RegisterProgramResources();
        ASSERT_TRUE(m_home.Open({"Style"}));
        m_dir = m_home.Dir();
        m_home.App().strStyleDir = (m_dir / "Style").string() + "/";
        // The styles as start-up writes them from the compiled-in resources.
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_MEDIA,
                                        (m_dir / "Data" / "default_media.xsl").string()));
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_LIST,
                                        (m_dir / "Data" / "default_list.xsl").string()));
        ASSERT_TRUE(ExtractHtmlResource(IDR_HTML_DEFAULT_BLOG,
                                        (m_dir / "Data" / "default_blog.xsl").string()));
        // A fixed clock gives the same dates on every run; TearDown puts the real one back by
        // passing nullptr.
        SetClockForTesting([] { return CDateTime(2026, 12, 16, 12, 0, 0); });
        {
            // Long enough that the blog page never leaves for the item's link.
            m_home.Settings().ChangeBase([&](CBaseSettings& s) { s.ITEMTIME = 600; });
        }

        // The address is only data stored with the blog: the feed's text comes from the fixture
        // file. The blog's id is read after the parse, once the row exists.
        CBlogNode blog;
        blog.xml_url = "http://127.0.0.1:9/rss.xml";
        ASSERT_TRUE(ParseFeedIntoDb(
            TestStore(), ReadAll(TestData() / "feeds" / "fixtures" / "readingview_rss.xml"), blog));
        m_feed = blog.id;
        // The order by id decides which item is which: m_items[0] is the plain item, m_items[1]
        // the podcast. The callback copies each item, so the list does not depend on pointers from
        // the enumeration.
        TestStore().EnumItems([&](CBlogItem* i) { m_items.push_back(*i); }, "blog_id=?", {m_feed},
                              nullptr, "order by id");
        // Fatal, because m_items[1] is used right below.
        ASSERT_EQ(m_items.size(), 2u);
        // The podcast item has been downloaded once: it can be played.
        CBlogItem& pod = m_items[1];
        // Three enclosures for three cases: one with a size and a local file, one with a size but
        // no file, and one with neither. The first has an escaped file name in its url, which the
        // media page must show decoded.
        pod.myext =
            "<EXT><ENCLOSURES>"
            "<ENCLOSURE url='http://127.0.0.1:9/media/%E7%AC%AC%E4%BA%8C%E6%9C%9F.mp3' "
            "length='1048576' type='audio/mpeg' file='/tmp/第二期.mp3'/>"
            "<ENCLOSURE url='http://127.0.0.1:9/media/notes.pdf' length='2300' "
            "type='application/pdf' file=''/>"
            "<ENCLOSURE url='http://127.0.0.1:9/media/cover.jpg' length='' type='image/jpeg' "
            "file=''/></ENCLOSURES></EXT>";
        // The copy and the database must agree: Show renders from the database, while the template
        // test passes pod.myext from the copy.
        ASSERT_TRUE(TestStore().SetItemExtra(pod.myext, pod.id));

        // Placed at the screen's origin with the size that ShowHtml grabs, so the screenshot
        // covers exactly this window.
        m_frame = new wxFrame(nullptr, wxID_ANY, "Varnelle", wxPoint(0, 0), wxSize(1024, 720));
        m_view = wxWebView::New(m_frame, wxID_ANY);
        ASSERT_NE(m_view, nullptr);
        m_view->Bind(wxEVT_WEBVIEW_LOADED, [this](wxWebViewEvent&) { ++m_loads; });
        // Converted to UTF-8 so that calls with Chinese paths compare equal to the literals in the
        // tests.
        m_view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED,
                     [this](wxWebViewEvent& e) { m_calls.push_back(e.GetString().utf8_string()); });
        // The name must match the messageHandlers entry that the stub posts to. The result is
        // kept, not asserted here, so a view without message support can still have its page
        // contents checked; the tests assert both flags before they rely on clicks.
        m_hasHandler = m_view->AddScriptMessageHandler("qvtest");
        // Added before the first page is set: by default a user script runs at document start, so
        // window.external is in place before the page's own script and buttons need it.
        m_hasUserScript = m_view->AddUserScript(kExternalStub);
        m_frame->Show();
        ASSERT_TRUE(WaitLaidOut(m_frame));
    }
    void TearDown() override {
        // Destroy only schedules the deletion of a top-level window, so the loop has to run until
        // it is gone. The saved pointer serves for comparison alone. If SetUp stopped before
        // making the frame, it is null and the wait ends at once.
        wxWindow* closed = m_frame;
        if (m_frame) m_frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return !closed || !TopLevelStands(closed); }, 10000));
        m_home.Close();
        SetClockForTesting(nullptr);
    }

    // Renders, shows and photographs one page.
    void Show(int mode, int id, const std::string& shot) {
        std::string html;
        std::vector<std::string> files;
        // A fatal failure leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop the test too.
        ASSERT_TRUE(RenderStyledPage(TestStore(), m_home.Settings(), m_home.App().strStyleDir, mode,
                                     id, 0, html, files));
        ShowHtml(html, shot);
    }
    void ShowHtml(const std::string& html, const std::string& shot) {
        // Taken before SetPage, because m_loads is never reset. For the second page of a test it
        // is 1, and the wait ends when the count reaches 2, so the earlier page's event cannot
        // satisfy it.
        const int before = m_loads;
        m_view->SetPage(wxString::FromUTF8(html), "about:blank");
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_loads > before; }, 20000))
            << shot << " never loaded";
        // Once the page's own script has run and the view has painted: two
        // grabs alike.
        const std::string name = shot.substr(0, shot.rfind(".png"));
        const wxImage image = WaitPainted(wxRect(0, 0, 1024, 720), name);
        ASSERT_TRUE(image.IsOk()) << shot;
        // A page that drew nothing is one colour.
        const unsigned char* px = image.GetData();
        bool varied = false;
        // Three bytes per pixel, red, green and blue. The scan starts at byte 3, the second pixel,
        // compares each with the first and stops at the first difference.
        for (size_t i = 3; i < size_t(1024) * 720 * 3 && !varied; i += 3)
            varied = px[i] != px[0] || px[i + 1] != px[1] || px[i + 2] != px[2];
        EXPECT_TRUE(varied) << shot << " looks empty";
    }
    // Returns the script's value as text. Callers wrap numbers in String() and end clicks with
    // 'ok', so the value is a string in every case. A script that fails is reported with its
    // source.
    std::string Run(const std::string& js) {
        wxString out;
        EXPECT_TRUE(m_view->RunScript(wxString::FromUTF8(js), &out)) << js;
        return out.utf8_string();
    }
    // Messages arrive as events after the click's script has returned, so the loop must run for
    // them. The whole list is searched, including calls from before this wait; the text must match
    // exactly, name and arguments joined by "|".
    bool WaitForCall(const std::string& call) {
        return RunEventLoopUntil(
            [&] {
                for (const std::string& c : m_calls)
                    if (c == call) return true;
                return false;
            },
            5000);
    }
    // Printed when a wait fails, to show which calls did arrive.
    std::string Calls() const {
        std::string s;
        for (const std::string& c : m_calls) s += c + "\n";
        return s;
    }

    qvtest::CProgramHome m_home{"qv-pages"};
    fs::path m_dir;
    int m_feed = 0;
    std::vector<CBlogItem> m_items;
    wxFrame* m_frame = nullptr;
    wxWebView* m_view = nullptr;
    int m_loads = 0;
    bool m_hasHandler = false;
    bool m_hasUserScript = false;
    std::vector<std::string> m_calls;
};

}  // namespace

TEST_F(ReadingPageWebViewTest, ListPage) {
    ASSERT_NO_FATAL_FAILURE(Show(kModeList, m_feed, "readingview_list.png"));
    EXPECT_EQ(Run("document.title"), "Varnelle");
    EXPECT_EQ(Run("String(document.querySelectorAll('div.qv-entry').length)"), "2");
    // Nothing of the feed's own script ran or is left to run.
    EXPECT_EQ(Run("String(document.querySelectorAll('script').length)"), "1");
    EXPECT_EQ(Run("String(document.querySelectorAll('iframe,form,[onerror],[onclick]').length)"),
              "0");
    // Checked only here, so the checks of the page's contents above run even if the view cannot
    // pass messages.
    ASSERT_TRUE(m_hasHandler && m_hasUserScript);
    // The ids come from the database, so the expected text is built from them: for an id of 7, the
    // call reads "LocateItem|7|true".
    const std::string first = std::to_string(m_items[0].id);
    // Entries are newest first, so the first item is the second entry.
    Run("document.querySelectorAll('a.qv-locate')[1].click(); 'ok'");
    EXPECT_TRUE(WaitForCall("LocateItem|" + first + "|true")) << Calls();
    Run("document.querySelectorAll('a.qv-item')[1].click(); 'ok'");
    EXPECT_TRUE(WaitForCall("SetItemRead|" + first)) << Calls();
}

TEST_F(ReadingPageWebViewTest, BlogPage) {
    ASSERT_NO_FATAL_FAILURE(Show(kModeBlog, m_items[0].id, "readingview_blog.png"));
    EXPECT_EQ(Run("document.title"), "Varnelle");
    // The count-down bar: centred, 132 by 10 pixels, its lead block shown.
    EXPECT_EQ(Run("String(document.getElementById('qv-progress').offsetWidth)"), "134");
    // offsetWidth and offsetHeight include padding and borders, which is why both come out 2
    // pixels above the inner size.
    EXPECT_EQ(Run("String(document.getElementById('qv-progress').offsetHeight)"), "12");
    // Reads the element's own style, not the computed one, so a rule in a style sheet alone would
    // not pass.
    EXPECT_EQ(Run("document.querySelector('#qv-progress span').style.display"), "block");
    EXPECT_EQ(Run("String(document.querySelectorAll('script').length)"), "1");
    EXPECT_EQ(Run("String(document.querySelectorAll('[onerror],iframe').length)"), "0");
}

TEST_F(ReadingPageWebViewTest, MediaPage) {
    const CBlogItem& pod = m_items[1];
    ASSERT_NO_FATAL_FAILURE(Show(kModeMedia, pod.id, "readingview_media.png"));
    // One row per enclosure: the name after the last "/" (shown decoded),
    // type, size, buttons.
    EXPECT_EQ(Run("String(document.querySelectorAll('#qv-media tr').length)"), "3");
    EXPECT_EQ(Run("document.querySelector('#qv-media tr td').textContent"), "第二期.mp3");
    // 1048576 / 1024 / 1024 is 1.00. The next row's 2300 / 1024 is 2.246, rounded to 2.25, and an
    // empty length shows no size at all.
    EXPECT_EQ(Run("document.querySelectorAll('#qv-media td.qv-size')[0].textContent"), "1.00MB");
    EXPECT_EQ(Run("document.querySelectorAll('#qv-media td.qv-size')[1].textContent"), "2.25KB");
    EXPECT_EQ(Run("document.querySelectorAll('#qv-media td.qv-size')[2].textContent"), "");
    // Only a downloaded enclosure can be played.
    EXPECT_EQ(Run("String(document.querySelectorAll('#qv-media tr')[0]"
                  ".querySelectorAll('button').length)"),
              "2");
    EXPECT_EQ(Run("String(document.querySelectorAll('#qv-media tr')[1]"
                  ".querySelectorAll('button').length)"),
              "1");
    // Calls the page's own function directly with the values around the unit limits and with
    // unusable ones. The first string of each pair is script source, so '1023' keeps its quotes
    // and null is the bare literal.
    for (const auto& [length, shown] :
         std::vector<std::pair<std::string, std::string>>{{"''", ""},
                                                          {"'1023'", "1023B"},
                                                          {"'1024'", "1.00KB"},
                                                          {"'1048576'", "1.00MB"},
                                                          {"'abc'", ""},
                                                          {"null", ""}}) {
        EXPECT_EQ(Run("qvFormatSize(" + length + ")"), shown) << length;
    }

    ASSERT_TRUE(m_hasHandler && m_hasUserScript);
    const std::string id = std::to_string(pod.id);
    // The first button of the downloaded row opens the local file, so the call carries the file
    // path and not the url.
    Run("document.querySelectorAll('#qv-media tr')[0].querySelectorAll('button')[0].click(); 'ok'");
    EXPECT_TRUE(WaitForCall("ShellExecuteFromIE|/tmp/第二期.mp3")) << Calls();
    // A row without a local file has just the download button, which passes the url and the item's
    // id.
    Run("document.querySelectorAll('#qv-media tr')[1].querySelector('button').click(); 'ok'");
    EXPECT_TRUE(WaitForCall("DownStream|http://127.0.0.1:9/media/notes.pdf|" + id)) << Calls();
}

TEST_F(ReadingPageWebViewTest, TemplatePagesOfTheFallback) {
    const fs::path data = TestData() / ".." / "data";
    const CBlogItem& pod = m_items[1];
    // Filled straight from the item's fields and the template file, with no style or database
    // lookup.
    const std::string down =
        FillDownPage(ReadAll(data / "down.htm"), "http://127.0.0.1:9/blog/2.html", pod.title,
                     pod.description, pod.author, pod.pubdate.Format(), pod.id, pod.myext);
    ASSERT_NO_FATAL_FAILURE(ShowHtml(down, "readingview_template_down.png"));
    EXPECT_EQ(Run("String(document.querySelectorAll('#qv-media tr').length)"), "3");
    EXPECT_EQ(Run("document.querySelectorAll('#qv-media td.qv-size')[1].textContent"), "2.25KB");
    Run("document.querySelectorAll('#qv-media tr')[2].querySelector('button').click(); 'ok'");
    EXPECT_TRUE(
        WaitForCall("DownStream|http://127.0.0.1:9/media/cover.jpg|" + std::to_string(pod.id)))
        << Calls();

    const CBlogItem& first = m_items[0];
    // The same 600 as ITEMTIME in SetUp, so this page does not move on while it is being checked
    // either.
    const std::string load =
        FillItemPage(ReadAll(data / "load.htm"), first.link, first.title, first.description,
                     first.author, first.pubdate.Format(), 600);
    ASSERT_NO_FATAL_FAILURE(ShowHtml(load, "readingview_template_load.png"));
    EXPECT_EQ(Run("document.querySelector('#qv-progress span').style.display"), "block");
    EXPECT_EQ(Run("String(document.querySelectorAll('script').length)"), "1");

    // Filled by hand, since this page describes a media file and not a feed item.
    CMediaPageInfo info;
    info.title = "会议录音";
    info.author = "张三";
    info.created = "2026-12-16 10:00:00";
    info.subject = "周会";
    info.comments = "第一部分";
    const std::string media =
        FillMediaPage(ReadAll(data / "media.htm"), info, "/tmp/会议录音.wav", 600);
    ASSERT_NO_FATAL_FAILURE(ShowHtml(media, "readingview_template_media.png"));
    ASSERT_TRUE(m_hasHandler && m_hasUserScript);
    Run("document.getElementById('qv-play').click(); 'ok'");
    // m_calls still holds the download page's call, but its text differs and cannot be taken for
    // this one.
    EXPECT_TRUE(WaitForCall("ShellExecuteFromIE|/tmp/会议录音.wav")) << Calls();
}
