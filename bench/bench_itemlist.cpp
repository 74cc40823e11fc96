// Times the item list pane on a feed of 10,000 items spread over five
// weeks: loading it by date group until its first screen is painted, beside
// the raw SQLite queries of the same rows (the group counts and the rows of
// each group, every column read) in the same run, and re-sorting the list
// by title. Prints the times and the ratio (the target is at most 1.5).
// The two sides do not read the same columns: the list's load reads only
// the columns it shows and counts (kItemListFields: no link, description or
// enclosure document, which are read by id when an item is opened), while
// the raw side still reads every column of every row.
// Needs a display (run under xvfb-run).
//   bench_itemlist [folder]   (default: a new folder under /tmp)
#include <sqlite3.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "benchdatabase.h"
#include "benchtiming.h"
#include "core/files/installdir.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "mainwnd/panes/itemlistpane.h"

namespace fs = std::filesystem;

namespace {

constexpr int kItems = 10000;
constexpr int kRuns = 5;

using qvbench::Millis;
using qvbench::ReadFile;

double Median(const std::function<void()>& f,
              const std::function<void(const std::function<void()>&)>& around = nullptr) {
    return qvbench::Median(f, kRuns, around);
}

int MakeFeed() {
    CBlogNode feed;
    feed.title = "大博客";
    feed.xml_url = "http://bench.example/feed";
    qvbench::Must(BenchStore().InsertBlog(&feed), "CDataStore::InsertBlog");
    qvbench::Must(BenchDatabase().Execute("begin", {}), "ExecuteSql");
    const CDateTime now = CDateTime::Now();
    const char* const words[] = {"新闻", "北京", "阿里", "中文", "张三", "体育", "科技", "财经"};
    for (int i = 0; i < kItems; ++i) {
        CBlogItem item;
        item.blog_id = feed.id;
        item.title = std::string(words[(i * 7) % 8]) + words[(i * 3) % 8] + std::to_string(i);
        item.link = "http://bench.example/item/" + std::to_string(i);
        item.author = words[i % 8];
        item.category = words[(i / 8) % 8];
        item.description = "<p>" + std::string(200, 'x') + "</p>";
        // Five weeks back, newest first.
        item.downdate = now.AddSeconds(-static_cast<long long>(i) * 300);
        item.pubdate = item.downdate;
        qvbench::Must(BenchStore().InsertItem(&item), "CDataStore::InsertItem");
    }
    qvbench::Must(BenchDatabase().Execute("update tbl_BlogItem set [read]=1 where id % 3 = 0", {}),
                  "ExecuteSql");
    qvbench::Must(BenchDatabase().Execute("commit", {}), "ExecuteSql");
    return feed.id;
}

// The same rows straight from SQLite: each group's count, then its rows
// with every column read.
long long RawLoad(int feedId, const std::vector<CItemDateGroup>& groups) {
    long long bytes = 0;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(BenchDatabase().Handle(),
                       "SELECT count(*),(count(*)-sum([read])) from tbl_BlogItem where blog_id=? "
                       "and downdate>=? and downdate<=?",
                       -1, &count, nullptr);
    sqlite3_prepare_v2(BenchDatabase().Handle(),
                       "SELECT * from tbl_BlogItem where blog_id=? and downdate>=? and "
                       "downdate<=? order by downdate desc",
                       -1, &rows, nullptr);
    for (const CItemDateGroup& g : groups) {
        const std::string from = FormatSqlDate(g.from), to = FormatSqlDate(g.to);
        for (sqlite3_stmt* st : {count, rows}) {
            sqlite3_bind_int(st, 1, feedId);
            sqlite3_bind_text(st, 2, from.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, to.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(st); ++c) {
                    const unsigned char* t = sqlite3_column_text(st, c);
                    bytes += t ? sqlite3_column_bytes(st, c) : 0;
                }
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(count);
    sqlite3_finalize(rows);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "cannot start the wx application (is there a display?)\n");
        return 1;
    }
    std::string dir;
    if (argc > 1) {
        dir = argv[1];
    } else {
        char tmpl[] = "/tmp/qv-bench-itemlist-XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
    }
    fs::create_directories(fs::path(dir) / "Data");
    SetInstallDir(dir + "/");
    SetUserDir(dir + "/");
    const std::string file = dir + "/Data/KXClient.mdb";
    fs::remove(file);
    const fs::path src = fs::path(QV_SOURCE_DIR) / "data";
    if (!CreateDatabaseFile(file, ReadFile(src / "schema.sql"), ReadFile(src / "settings.sql")) ||
        !BenchDatabase().Open(file)) {
        std::fprintf(stderr, "cannot make the database in %s\n", dir.c_str());
        return 1;
    }
    const int feed = MakeFeed();
    int rc = 0;
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 600));
        auto* pane = new CItemListPane(frame, BenchStore(), nullptr);
        frame->Show();
        pane->SetSize(frame->GetClientSize());
        wxBitmap bmp(pane->GetClientSize());
        wxMemoryDC dc(bmp);
        auto loadAndPaint = [&] {
            pane->LoadFeed(feed);
            pane->GetItemList()->PaintTo(dc);
        };
        loadAndPaint();  // warms the caches
        const double list = Median(loadAndPaint);
        const std::vector<CItemDateGroup> groups = pane->GetModel().GetGroups();
        long long bytes = 0;
        RawLoad(feed, groups);
        const double raw = Median([&] { bytes = RawLoad(feed, groups); });
        // Where the load's time goes, in the order the list loads by (the
        // re-sort below changes it).
        double store = 0, model = 0, show = 0;
        const bool parts = std::getenv("QV_BENCH_PARTS") != nullptr;
        if (parts) {
            CItemListModel& m = pane->GetModel();
            store = Median([&] {
                BenchStore().EnumDateGroups([](CItemDateGroup*) {}, [](CBlogItem*) {}, feed,
                                            nullptr, m.BuildOrderBy());
            });
            model = Median([&] { m.LoadFeed(feed); });
            show = Median([&] { pane->ShowModel(); });
        }
        CSkinListCtrl* l = pane->GetItemList();
        bool ascending = false;
        const double sort = Median([&] {
            ascending = !ascending;
            // What a click on the title header does: the list sorts, the
            // pane shows the model sorted the same way.
            l->GetHeader()->onClick(kColTitle);
            l->PaintTo(dc);
        });
        std::printf("item list of %d items in %zu groups (%lld bytes read raw)\n",
                    pane->GetModel().GetRowCount() - static_cast<int>(groups.size()), groups.size(),
                    bytes);
        std::printf("  load to first painted screen %8.2f ms   sqlite %8.2f ms   ratio %5.2f%s\n",
                    list, raw, list / raw, list / raw <= 1.5 ? "" : "   (over 1.5)");
        std::printf("  re-sort by title and paint   %8.2f ms\n", sort);
        if (parts)
            std::printf("  parts: store alone %.2f ms, model load %.2f ms, show %.2f ms\n", store,
                        model, show);
        rc = list / raw <= 1.5 ? 0 : 2;
        frame->Destroy();
    }
    BenchDatabase().Close();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
