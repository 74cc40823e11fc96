// Times the reading view under a display (run it under xvfb-run): from
// ShowItemPage, and from RenderContent of a 50-item blog page, to the page's
// load-finished signal, beside a bare wxWebView::SetPage of the same text as
// the baseline; then the resident memory of this process and its web
// processes with 1 and with 5 reading windows open.
//   bench_readingview [rounds]
#include <dirent.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/notebook.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "benchdatabase.h"
#include "core/files/filehelpers.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/displaystyles.h"
#include "feeds/feedparser.h"
#include "feeds/pagetemplate.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/reading/quorvelview.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A file that cannot be opened gives an empty string here, not an error.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a nested event loop for about ms milliseconds, so timers, paints and web view signals are
// handled while main waits. The timer is declared after the loop and so destroyed before it, which
// keeps the handler's reference to the loop valid.
void Pump(int ms) {
    wxGUIEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

// Tests done before the clock, so a condition that already holds returns true without pumping, and
// one that came true in the last slice still counts. It looks again after each 2 ms slice, so the
// times measured through it are rounded up by about that much.
bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        Pump(2);
    }
    return true;
}

// The HTML in each description is written with entities, so the XML parser sees text there, not
// child elements.
std::string BlogFeed(int items) {
    std::string rss =
        "<?xml version='1.0' encoding='UTF-8'?><rss version='2.0'><channel><title>基准博客</title>"
        "<link>http://127.0.0.1:9/</link><description>d</description>";
    for (int i = 0; i < items; ++i) {
        // Day, hour and minute are all derived from i: item 49 gets day 1 + 49 % 15 = 5, hour 49 %
        // 24 = 1 and minute 49, so 05 Dec 01:49. The minutes alone keep the dates distinct up to
        // 60 items.
        char date[64];
        std::snprintf(date, sizeof date, "Tue, %02d Dec 2026 %02d:%02d:00 +0800", 1 + i % 15,
                      i % 24, i % 60);
        rss += "<item><title>第 " + std::to_string(i) + " 篇日记</title><link>http://127.0.0.1:9/" +
               std::to_string(i) + "</link><author>作者</author><pubDate>" + date +
               "</pubDate><description>&lt;p&gt;今天的内容 " + std::to_string(i) +
               "，有&lt;b&gt;粗体&lt;/b&gt;和&lt;i&gt;斜体&lt;/i&gt;，还有一段较长的文字，"
               "让每一篇都像真实的日记。&lt;/p&gt;</description></item>";
    }
    return rss + "</channel></rss>";
}

// The host of the bench: counts the views' load-finished signals.
class CBenchFrame : public wxFrame, public IReadingViewHost {
public:
    // The settings are kept by reference and must outlive the frame.
    CBenchFrame(const CProgramSettings& settings, std::string styleDir)
        : wxFrame(nullptr, wxID_ANY, "Varnelle", wxPoint(0, 0), wxSize(1024, 720)),
          m_settings(settings),
          m_styleDir(std::move(styleDir)) {
        m_book = new wxNotebook(this, wxID_ANY);
    }
    CQuorvelView* AddView() {
        auto* view = new CQuorvelView(m_book, BenchStore(), m_settings, this);
        m_book->AddPage(view, "空白页", true);
        return view;
    }
    void OnViewProgress(CQuorvelView* view, int progress) override {
        if (progress == -10) ++finished[view];
    }
    std::string GetStyleFolder() override { return m_styleDir; }
    // Looking a view up with [] adds it with a count of 0, so even waiting for a view enters it
    // here. Main relies on this when it takes the map's size as the number of open views.
    std::map<CQuorvelView*, int> finished;

private:
    const CProgramSettings& m_settings;
    const std::string m_styleDir;
    wxNotebook* m_book;
};

// The 6 skips the label "VmRSS:"; atol then passes the blanks and stops at the unit, so "VmRSS:
// 5120 kB" gives 5120. A process that has ended, or has no such line, gives 0.
long ResidentKb(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

int ParentOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The command name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are read from after the last one: "812 (a (b) c) S 640" gives state S and parent 640.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    int ppid = 0;
    char state;
    std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid);
    return ppid;
}

// This process and every process below it: {own kB, web processes' kB, count}.
void ResidentTree(long& own, long& web, int& processes) {
    const int self = ::getpid();
    own = ResidentKb(self);
    web = 0;
    processes = 0;
    DIR* dir = opendir("/proc");
    while (dirent* e = dir ? readdir(dir) : nullptr) {
        // Names in /proc that are not numbers, such as "self", become 0 and are skipped.
        const int pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == self) continue;
        // Climbs from the process towards init, since a web process may hang below a helper and
        // not directly below this one. With parents 900, 850 and then this process, the third step
        // matches. A process that vanishes meanwhile reads as parent 0 and ends the climb; the
        // depth limit bounds it in any case.
        for (int p = ParentOf(pid), depth = 0; p > 1 && depth < 8; p = ParentOf(p), ++depth) {
            if (p == self) {
                // Resident memory includes shared pages, so pages that several processes map are
                // counted once for each of them.
                web += ResidentKb(pid);
                ++processes;
                break;
            }
        }
    }
    if (dir) closedir(dir);
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: of 20 rounds, the 11th smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // There is no wxIMPLEMENT_APP here to create the application object, so it must be set before
    // wxEntryStart.
    wxApp::SetInstance(new wxApp);
    int wxArgc = 1;  // the rounds are ours, not the toolkit's
    if (!wxEntryStart(wxArgc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start wx (is there a display?)\n");
        return 1;
    }
    RegisterProgramResources();
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/qv-bench-view-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    fs::create_directories(dir / "Data");
    fs::create_directories(dir / "Style");
    SetInstallDir(dir.string() + "/");
    SetUserDir(dir.string() + "/");
    const std::string styleDir = (dir / "Style").string() + "/";
    ExtractHtmlResource(IDR_HTML_DEFAULT_MEDIA, (dir / "Data" / "default_media.xsl").string());
    ExtractHtmlResource(IDR_HTML_DEFAULT_LIST, (dir / "Data" / "default_list.xsl").string());
    ExtractHtmlResource(IDR_HTML_DEFAULT_BLOG, (dir / "Data" / "default_blog.xsl").string());
    const fs::path data = fs::path(QV_SOURCE_DIR) / "data";
    const std::string db = (dir / "Data" / "KXClient.mdb").string();
    if (!CreateDatabaseFile(db, ReadAll(data / "schema.sql"), ReadAll(data / "settings.sql")) ||
        !BenchDatabase().Open(db)) {
        std::fprintf(stderr, "cannot make the database\n");
        return 1;
    }
    CProgramSettings settings;
    settings.ChangeBase([](CBaseSettings& b) { b.ITEMTIME = 600; });
    CBlogNode blog;
    blog.xml_url = "http://127.0.0.1:9/bench.xml";
    // The node starts with just its address; its id is read only after this call, by the item
    // query and the list page.
    if (!ParseFeedIntoDb(BenchStore(), BlogFeed(50), blog)) {
        std::fprintf(stderr, "cannot store the feed\n");
        return 1;
    }
    std::vector<CBlogItem> items;
    BenchStore().EnumItems([&](CBlogItem* i) { items.push_back(*i); }, "blog_id=?", {blog.id},
                           nullptr, "order by id");
    const std::string loadTemplate = ReadAll(data / "load.htm");

    auto* frame = new CBenchFrame(settings, styleDir);
    frame->Show();
    CQuorvelView* view = frame->AddView();
    Pump(300);

    // Warm the web process once.
    view->LoadHtml("<html><body>warm</body></html>");
    WaitFor([&] { return frame->finished[view] >= 1; });

    auto timeLoad = [&](const std::function<void()>& start) {
        // The count is taken before start runs, so a signal that arrives during start is not lost.
        // A load that misses the time limit gives -1 in place of a time.
        const int before = frame->finished[view];
        const auto t0 = Clock::now();
        start();
        if (!WaitFor([&] { return frame->finished[view] > before && view->IsProgramPage(); }))
            return -1.0;
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<double> item, list, bare;
    for (int r = 0; r < rounds; ++r) {
        // Rounds beyond the stored items start over: with 50 items, round 53 shows item 3.
        const CBlogItem& it = items[r % items.size()];
        item.push_back(timeLoad([&] {
            view->ShowItemPage(loadTemplate, "", it.link, it.title, it.description, it.author,
                               it.pubdate.Format(), it.id, "", 600);
        }));
        list.push_back(timeLoad([&] {
            view->SetContent(blog.id, kModeList);
            view->RenderContent(0);
        }));
    }
    // Baseline: the same list page through a bare web view.
    std::string page;
    std::vector<std::string> files;
    // Rendered once, outside the timed part, so the baseline holds no rendering cost, while the
    // RenderContent figure includes it.
    RenderStyledPage(BenchStore(), settings, styleDir, kModeList, blog.id, 0, page, files);
    wxWebView* plain = wxWebView::New(frame, wxID_ANY);
    int plainLoads = 0;
    plain->Bind(wxEVT_WEBVIEW_LOADED, [&](wxWebViewEvent&) { ++plainLoads; });
    for (int r = 0; r < rounds; ++r) {
        const int before = plainLoads;
        const auto t0 = Clock::now();
        plain->SetPage(wxString::FromUTF8(page), "about:blank");
        WaitFor([&] { return plainLoads > before; });
        bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    // The bare view goes before memory is measured, and the pump gives its web process time to
    // end.
    plain->Destroy();
    Pump(300);

    std::printf("reading view, %d rounds (median ms to load finished)\n", rounds);
    std::printf("  ShowItemPage (load.htm)            %8.1f\n", Median(item));
    std::printf("  RenderContent, 50-item blog page   %8.1f\n", Median(list));
    std::printf("  baseline: bare SetPage, same page  %8.1f\n", Median(bare));
    std::printf("  ratio blog page / baseline         %8.2f\n", Median(list) / Median(bare));

    long own = 0, web = 0;
    int processes = 0;
    for (int windows : {1, 5}) {
        // The first view is already in the map, so the pass for 1 window opens none and the pass
        // for 5 opens four more.
        while (static_cast<int>(frame->finished.size()) < windows) {
            CQuorvelView* v = frame->AddView();
            v->SetContent(blog.id, kModeList);
            v->RenderContent(0);
            WaitFor([&] { return frame->finished[v] >= 1; });
        }
        Pump(1500);
        ResidentTree(own, web, processes);
        std::printf(
            "resident with %d reading window(s): program %ld kB + %d web process(es) %ld kB"
            " = %ld kB\n",
            windows, own, processes, web, own + web);
    }
    // A top-level window is deleted later, from the event loop, so the pump is needed for the
    // frame and its views to go before the database closes.
    frame->Destroy();
    Pump(200);
    BenchDatabase().Close();
    // With an error code remove_all reports failure without throwing, so the toolkit is still shut
    // down.
    std::error_code ec;
    fs::remove_all(dir, ec);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
