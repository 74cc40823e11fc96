// Large steps as the window runs them: an OPML file of 100,000 feeds (in
// folders of 1,000) and a favourites file of 100,000 items, each read on a
// worker thread and stored on this thread in one transaction, in slices;
// and a feed of about 10,000 new items stored in the refresh's slices of
// 20 ms.
// Prints the longest time this thread was held between two turns of the
// window's event loop (the goal: under 250 ms), beside the whole time.
//   bench_import [folder]   (default: a new folder under /tmp)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "benchdatabase.h"
#include "benchtiming.h"
#include "core/storage/adorecordset.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/favexchange.h"
#include "feeds/feedparser.h"
#include "feeds/feedreader.h"
#include "feeds/opmlexchange.h"
#include "hostiledocuments.h"

namespace {

constexpr int kRows = 100000;
constexpr int kFolderSize = 1000;
constexpr double kGoalMs = 250;

using qvbench::Millis;
using qvbench::Must;
using qvbench::ReadFile;
using Clock = std::chrono::steady_clock;

void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string OpmlFile() {
    std::string text =
        "<?xml version='1.0' encoding='utf-8'?>\n<opml><head><title>t</title>"
        "</head>\n<body>\n";
    for (int i = 0; i < kRows; ++i) {
        if (i % kFolderSize == 0) {
            if (i) text += "</outline>\n";
            text += "<outline text=\"\" title=\"分类 " + std::to_string(i / kFolderSize) +
                    "\" htmlUrl=\"\" xmlUrl=\"\">\n";
        }
        const std::string n = std::to_string(i);
        text += "<outline text=\"版权 " + n + "\" title=\"博客 " + n +
                "\" type=\"rss\" htmlUrl=\"http://blog" + n + ".test/\" xmlUrl=\"http://blog" + n +
                ".test/rss.xml\"></outline>\n";
    }
    return text + "</outline>\n</body>\n</opml>";
}

std::string FavoritesFile() {
    std::string text = "<?xml version='1.0' encoding='utf-8'?>\n<fav><blogfav>\n";
    for (int i = 0; i < kRows; ++i) {
        if (i % kFolderSize == 0) {
            if (i) text += "</item>\n";
            text += "<item title=\"收藏 " + std::to_string(i / kFolderSize) + "\" htmlUrl=\"\">\n";
        }
        const std::string n = std::to_string(i);
        text += "<item title=\"日记 " + n + "\" htmlUrl=\"http://fav.test/" + n + ".html\"/>\n";
    }
    return text + "</item>\n</blogfav><webfav></webfav></fav>";
}

// Runs read on a thread of its own while this thread waits, then store
// here; the longest hold of this thread between two progress calls (a
// window's turns), and the whole time.
struct CHolds {
    double longest = 0, total = 0;
    size_t turns = 0;
};

CHolds Measure(const std::function<BOOL(const CImportRunner&)>& import) {
    CHolds holds;
    const auto start = Clock::now();
    const BOOL ok = import([&](const std::function<BOOL()>& read,
                               const std::function<BOOL(const CSliceProgress&)>& store) {
        BOOL readOk = FALSE;
        std::thread([&] { readOk = read(); }).join();
        if (!readOk) return FALSE;
        auto last = Clock::now();
        const BOOL stored = store([&](size_t, size_t) {
            const auto now = Clock::now();
            holds.longest = std::max(holds.longest,
                                     std::chrono::duration<double, std::milli>(now - last).count());
            ++holds.turns;
            last = now;
        });
        holds.longest = std::max(
            holds.longest, std::chrono::duration<double, std::milli>(Clock::now() - last).count());
        return stored;
    });
    Must(ok, "the import");
    holds.total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return holds;
}

void Report(const char* name, const CHolds& h) {
    std::printf("%-26s longest wait %7.1f ms (goal %.0f)%s   turns %6zu   whole %8.1f ms\n", name,
                h.longest, kGoalMs, h.longest < kGoalMs ? "" : "   (over the goal)", h.turns,
                h.total);
}

// The store of a feed's new items in the refresh's slices: the longest one.
CHolds StoreInSlices(int items) {
    CBlogNode feed;
    feed.title = "大";
    feed.xml_url = "http://big.test/rss.xml";
    Must(BenchStore().InsertBlog(&feed), "the feed's row");
    // Items of about 600 bytes, each dated a minute after the one before.
    CFeedDocument doc;
    Must(ReadFeedDocument(qvtest::LargeFeed(static_cast<size_t>(items) * 530 - 1000, 400), doc),
         "the feed's reading");
    items = static_cast<int>(doc.items.size());
    CHolds holds;
    const auto start = Clock::now();
    CFeedStore store(BenchStore(), std::move(doc), feed);
    CFeedStore::EStep step = CFeedStore::EStep::more;
    while (step == CFeedStore::EStep::more) {
        const auto t0 = Clock::now();
        step = store.Step(std::chrono::milliseconds(20));
        holds.longest = std::max(
            holds.longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        ++holds.turns;
    }
    Must(step == CFeedStore::EStep::done && store.Stored() == items, "the feed's store");
    holds.total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return holds;
}

int Rows(const char* table) {
    CAdoRecordset rs(BenchDatabase());
    int n = -1;
    if (rs.Open(std::string("select count(*) as n from ") + table)) rs.GetInt("n", &n);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path dir =
        argc > 1 ? fs::path(argv[1])
                 : fs::temp_directory_path() / ("qv_bench_import_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "KXClient.mdb").string();
    fs::remove(file);
    const fs::path src = fs::path(__FILE__).parent_path().parent_path() / "data";
    Must(CreateDatabaseFile(file, ReadFile((src / "schema.sql").string()),
                            ReadFile((src / "settings.sql").string())) &&
             BenchDatabase().Open(file),
         "the database");
    const std::string opml = (dir / "big.opml").string();
    const std::string fav = (dir / "big.xml").string();
    Write(opml, OpmlFile());
    Write(fav, FavoritesFile());

    Report("OPML, 100,000 feeds", Measure([&](const CImportRunner& runner) {
               return ImportOpmlFile(BenchStore(), opml, nullptr, 0, runner);
           }));
    Must(Rows("tbl_Blog") == kRows + kRows / kFolderSize, "every feed stored");
    Report("favourites, 100,000 items", Measure([&](const CImportRunner& runner) {
               return ImportFavoritesXmlFile(BenchStore(), fav, runner);
           }));
    Must(Rows("tbl_FavItem") == kRows, "every favourite stored");
    // The same files again: everything is found stored.
    Report("OPML again, all stored", Measure([&](const CImportRunner& runner) {
               return ImportOpmlFile(BenchStore(), opml, nullptr, 0, runner);
           }));
    Report("feed of ~10,000 new items", StoreInSlices(10000));
    BenchDatabase().Close();
    fs::remove_all(dir);
    return 0;
}
