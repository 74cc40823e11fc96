// Times the store's heavy operations on a large database beside the same SQL
// run straight on the SQLite API, and prints both times and their ratio.
//   bench_datastore [folder]   (default: a new folder under /tmp)
#include <sqlite3.h>
#include <unistd.h>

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
#include "core/storage/blogcounts.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"

namespace {

constexpr int kFeeds = 2000;
constexpr int kItems = 200000;
constexpr int kBigFeedItems = 10000;
constexpr int kRuns = 5;

using qvbench::Millis;
using qvbench::ReadFile;

double Median(const std::function<void()>& f,
              const std::function<void(const std::function<void()>&)>& around = nullptr) {
    return qvbench::Median(f, kRuns, around);
}

// A NULL column gives a null pointer and a length of 0, which becomes an empty string. The text is
// fetched before the length, the order SQLite asks for when a conversion may happen.
std::string Text(sqlite3_stmt* st, int col) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return std::string(t ? t : "", sqlite3_column_bytes(st, col));
}

CDateTime Date(sqlite3_stmt* st, int col) {
    CDateTime d;
    ParseSqlDate(Text(st, col), d);
    return d;
}

sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(BenchDatabase().Handle(), sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(BenchDatabase().Handle()));
        std::exit(1);
    }
    return st;
}

void Report(const char* name, double store, double raw) {
    std::printf("%-28s store %9.2f ms   sqlite %9.2f ms   ratio %5.2f%s\n", name, store, raw,
                store / raw, store / raw <= 1.5 ? "" : "   (over 1.5)");
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path dir = argc > 1 ? fs::path(argv[1])
                            : fs::temp_directory_path() / ("qv_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string file = (dir / "KXClient.mdb").string();
    fs::remove(file);
    // Finds the data folder from this source file's path, two levels up, so the source tree must
    // still be in place when the program runs.
    fs::path src = fs::path(__FILE__).parent_path().parent_path() / "data";
    if (!CreateDatabaseFile(file, ReadFile((src / "schema.sql").string()),
                            ReadFile((src / "settings.sql").string())) ||
        !BenchDatabase().Open(file)) {
        std::fprintf(stderr, "cannot make the database in %s\n", dir.c_str());
        return 1;
    }
    // The clock is fixed before now is read, so dates counted back from now, and with them the set
    // of due feeds, are the same in each launch.
    SetClockForTesting([] { return CDateTime(2026, 12, 16, 12, 0, 0); });
    const CDateTime now = CDateTime::Now();

    // Fill: 2,000 feeds in 50 folders, 200,000 items, one feed with 10,000.
    double fill = Millis([&] {
        // A single transaction spares SQLite a commit per insert across more than 200,000
        // statements.
        CDbTransaction tx(BenchDatabase());
        std::vector<int> folders;
        for (int f = 0; f < 50; ++f) {
            CBlogNode n;
            n.isfolder = 1;
            n.title = "分组 " + std::to_string(f);
            qvbench::Must(BenchStore().InsertBlog(&n), "CDataStore::InsertBlog");
            folders.push_back(n.id);
        }
        std::vector<int> feeds;
        for (int f = 0; f < kFeeds; ++f) {
            CBlogNode n;
            n.parent_id = folders[f % folders.size()];
            n.title = "博客 " + std::to_string(f);
            n.xml_url = "http://example.invalid/" + std::to_string(f) + "/rss";
            qvbench::Must(BenchStore().InsertBlog(&n), "CDataStore::InsertBlog");
            feeds.push_back(n.id);
            // Update times lie 0 to 89 minutes back, and a third of the feeds get an interval of
            // their own, which makes both halves of the due query match. Feed 31, without an
            // interval, is past the 30-minute threshold; feed 33, with 60 minutes, is not yet due,
            // while feed 63 is.
            qvbench::Must(BenchDatabase().Execute(
                              "update tbl_Blog set updatetime=?,intervalTime=? where ID=?",
                              {now.AddMinutes(-(f % 90)), f % 3 == 0 ? 60 : 0, n.id}),
                          "ExecuteSql");
        }
        const std::string body(400, 'x');
        for (int i = 0; i < kItems; ++i) {
            CBlogItem item;
            // The first 10,000 items all go to the first feed. The rest cycle through the other
            // 1,999, about 95 each; the added 1 keeps them off the first feed. Item 10,000 gives
            // 10,000 % 1,999 = 5 and lands in feeds[6].
            item.blog_id = i < kBigFeedItems ? feeds[0] : feeds[1 + i % (kFeeds - 1)];
            item.title = "条目 " + std::to_string(i);
            item.link = "http://example.invalid/item/" + std::to_string(i);
            item.author = "author";
            // Within the big feed each item has its own minute, as 10,000 is below 40,000, so
            // ordering by downdate has no ties there.
            item.downdate = now.AddMinutes(-(i % 40000));
            item.pubdate = item.downdate;
            item.description = body;
            qvbench::Must(BenchStore().InsertItem(&item), "CDataStore::InsertItem");
        }
        qvbench::Must(BenchDatabase().Execute("update tbl_BlogItem set [read]=1 where ID % 3 = 0"),
                      "ExecuteSql");
        qvbench::Must(tx.Commit(), "tx.Commit");
    });
    std::printf("fill: %d feeds, %d items in %.0f ms\n\n", kFeeds, kItems, fill);
    // The fill's id list is local to its lambda, so the id is worked out again; this holds when
    // the new table numbers its rows from 1.
    const int bigFeed = 51;  // the first feed after the 50 folders

    // Item list of the 10,000-item feed.
    {
        size_t n1 = 0, n2 = 0;
        double store = Median([&] {
            std::vector<CBlogItem> items;
            BenchStore().EnumItems([&](CBlogItem* it) { items.push_back(*it); }, "blog_id=?",
                                   {bigFeed}, nullptr, "order by downdate desc");
            n1 = items.size();
        });
        double raw = Median([&] {
            std::vector<CBlogItem> items;
            sqlite3_stmt* st =
                Prepare("select * from tbl_BlogItem where blog_id=? order by downdate desc");
            sqlite3_bind_int(st, 1, bigFeed);
            while (sqlite3_step(st) == SQLITE_ROW) {
                CBlogItem it;
                // Fields are taken by position, so these numbers must follow the column order of
                // tbl_BlogItem in the schema.
                it.id = sqlite3_column_int(st, 0);
                it.blog_id = sqlite3_column_int(st, 1);
                it.title = Text(st, 2);
                it.link = Text(st, 3);
                it.author = Text(st, 4);
                it.category = Text(st, 5);
                it.pubdate = Date(st, 6);
                it.description = Text(st, 7);
                it.downdate = Date(st, 8);
                it.read = sqlite3_column_int(st, 9);
                it.importmant = sqlite3_column_int(st, 10);
                it.myext = Text(st, 11);
                items.push_back(it);
            }
            sqlite3_finalize(st);
            n2 = items.size();
        });
        // The ratio means something only if both sides handled the same rows; a difference is
        // printed but does not stop the run.
        if (n1 != kBigFeedItems || n2 != kBigFeedItems)
            std::printf("(row counts %zu/%zu)\n", n1, n2);
        Report("item list (10,000 items)", store, raw);
    }

    // Due feeds.
    {
        const CDateTime threshold = now.AddMinutes(-30);
        size_t n1 = 0, n2 = 0;
        double store = Median([&] {
            std::vector<DWORD> ids;
            BenchStore().GetDueBlogIds(threshold, &ids);
            n1 = ids.size();
        });
        double raw = Median([&] {
            std::vector<DWORD> ids;
            // The first half is for feeds without an interval and compares with the common
            // threshold. The second adds the feed's own minutes to its update time and compares
            // with now, so the two parameters are different moments.
            sqlite3_stmt* st = Prepare(
                "select ID from tbl_Blog where (isfolder=0 and updatetime<=? and intervalTime=0) "
                "or (isfolder=0 and datetime(updatetime,'+'||intervalTime||' minutes')<=? and "
                "intervalTime>0) order by parent_id,title");
            std::string a = FormatSqlDate(threshold), b = FormatSqlDate(now);
            sqlite3_bind_text(st, 1, a.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) ids.push_back(sqlite3_column_int(st, 0));
            sqlite3_finalize(st);
            n2 = ids.size();
        });
        if (n1 != n2) std::printf("(due counts differ %zu/%zu)\n", n1, n2);
        Report("due feeds", store, raw);
    }

    // Destructive statements run in a transaction that is rolled back after
    // the timing, so every run starts from the same rows.
    auto rolledBack = [](const std::function<void()>& run) {
        // Median hands over the run to be timed as a function. Without the rollback, the first run
        // would leave nothing to mark or delete and the later ones would measure empty work.
        sqlite3_exec(BenchDatabase().Handle(), "BEGIN", nullptr, nullptr, nullptr);
        run();
        sqlite3_exec(BenchDatabase().Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    };
    {
        double store = Median(
            [&] { qvbench::Must(BenchStore().MarkItemsRead(0), "MarkItemsRead"); }, rolledBack);
        double raw = Median(
            [&] {
                // The [read]<>1 test leaves out rows already read, a third of them after the fill,
                // so they are not written again.
                sqlite3_exec(BenchDatabase().Handle(),
                             "update tbl_blogitem set [read]=1 where [read]<>1 and blog_id in "
                             "(select ID from tbl_blog)",
                             nullptr, nullptr, nullptr);
            },
            rolledBack);
        Report("mark all read", store, raw);
    }
    {
        double store = Median(
            [&] { qvbench::Must(BenchStore().DeleteReadItems(0), "DeleteReadItems"); }, rolledBack);
        double raw = Median(
            [&] {
                // Read items with importmant set stay, and so do items whose blog is missing from
                // tbl_blog.
                sqlite3_exec(BenchDatabase().Handle(),
                             "delete from tbl_blogitem where [read]=1 and [importmant]=0 and "
                             "blog_id in (select ID from tbl_blog)",
                             nullptr, nullptr, nullptr);
            },
            rolledBack);
        Report("delete read items", store, raw);
    }

    // Unread and total counts of every feed (the tree captions).
    {
        std::vector<int> ids;
        // Continues the numbering above: the feeds have ids 51 to 2050.
        for (int i = 0; i < kFeeds; ++i) ids.push_back(51 + i);
        long long s1 = 0, s2 = 0;
        double store = Median([&] {
            // Cleared in each run, or the five runs would add up.
            s1 = 0;
            for (int id : ids) {
                int unread = 0, total = 0;
                GetBlogItemCounts(BenchStore(), id, &unread, &total);
                s1 += unread + total;
            }
        });
        double raw = Median([&] {
            s2 = 0;
            sqlite3_stmt* st = Prepare(
                "SELECT sum([read]) as readnum,count(*) as allnum from tbl_BlogItem where "
                "blog_id=?");
            for (int id : ids) {
                sqlite3_bind_int(st, 1, id);
                if (sqlite3_step(st) == SQLITE_ROW) {
                    // The sum is NULL for a feed without items and is read as 0. With 95 items, 32
                    // of them read, the feed adds 63 + 95 = 158.
                    int readnum = sqlite3_column_int(st, 0), all = sqlite3_column_int(st, 1);
                    s2 += (all - readnum) + all;
                }
                // A stepped statement must be reset before SQLite accepts a new binding, and the
                // reset lets one prepared statement serve 2,000 feeds.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        });
        if (s1 != s2) std::printf("(count sums differ %lld/%lld)\n", s1, s2);
        Report("per-feed counts (2,000)", store, raw);
    }

    BenchDatabase().Close();
    // A folder named on the command line is kept with its database; the one made here is removed.
    if (argc <= 1) fs::remove_all(dir);
    return 0;
}
