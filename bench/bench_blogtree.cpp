// Times the blog tree on a large database: loading every group of 3,000
// feeds in 200 groups with their captions and counts, and applying one
// refresh's new counts (each refreshed feed's caption and its groups),
// beside the same count queries run straight on the SQLite API. Prints the
// times and their ratios (the target is at most 1.5).
//   bench_blogtree [folder]   (default: a new folder under /tmp)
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
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "mainwnd/panes/blogtreemodel.h"

namespace {

constexpr int kGroups = 200;
constexpr int kFeeds = 3000;
// Makes 60,000 items in total: 15 feeds and 300 items to a group.
constexpr int kItemsPerFeed = 20;
constexpr int kRefreshed = 30;  // feeds of one refresh round
constexpr int kRuns = 5;

using qvbench::Millis;
using qvbench::ReadFile;

double Median(const std::function<void()>& f,
              const std::function<void(const std::function<void()>&)>& around = nullptr) {
    return qvbench::Median(f, kRuns, around);
}

// Ends the program when the SQL does not compile, so callers use the result without a null check.
// The caller owns the statement and must finalize it.
sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(BenchDatabase().Handle(), sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s (%s)\n", sqlite3_errmsg(BenchDatabase().Handle()),
                     sql);
        std::exit(1);
    }
    return st;
}

// The raw queries behind the tree: one level of children, a feed's counts,
// a group's title, path and unread count.
struct CRawQueries {
    // Level takes column 0 as the blog's id, so tbl_blog.* must stay first in the list. The left
    // join keeps blogs without children; their childnum is null.
    sqlite3_stmt* children = Prepare(
        "select tbl_blog.*,childnum from tbl_Blog left join (select parent_id as "
        "myparent_id,count(*) as childnum from tbl_blog group by parent_id) as mytbl_blog on "
        "tbl_blog.id=mytbl_blog.myparent_id where parent_id=? order by isfolder desc,title");
    sqlite3_stmt* feedCounts =
        Prepare("select sum([read]),count(*) from tbl_BlogItem where blog_id=?");
    sqlite3_stmt* group = Prepare("select title,path from tbl_blog where id=?");
    // Matches by path prefix: the first parameter is the length of the group's path, the second
    // the path itself. Feeds nested at a deeper level whose path starts the same way are counted
    // too, and isfolder=0 leaves the groups out.
    sqlite3_stmt* groupUnread = Prepare(
        "select sum([read]),count(*) from tbl_BlogItem where blog_id in (select id from "
        "tbl_Blog where substr(path,1,?)=? and isfolder=0)");
    // Frees the four statements; SQLite will not fully close a connection that still has some.
    // Since the struct is built inside the timed lambdas, preparing and finalizing belong to the
    // raw time.
    ~CRawQueries() {
        for (sqlite3_stmt* s : {children, feedCounts, group, groupUnread}) sqlite3_finalize(s);
    }
    // Unread is the row count minus the sum of read flags, so 20 items with 6 read give 14. For a
    // feed without items the sum is null, which SQLite returns as 0, and the result is 0.
    long long FeedUnread(int id) {
        sqlite3_bind_int(feedCounts, 1, id);
        sqlite3_step(feedCounts);
        const long long unread =
            sqlite3_column_int64(feedCounts, 1) - sqlite3_column_int64(feedCounts, 0);
        sqlite3_reset(feedCounts);
        return unread;
    }
    long long GroupUnread(int id) {
        sqlite3_bind_int(group, 1, id);
        sqlite3_step(group);
        // The path is copied before the reset, because the reset invalidates the pointer SQLite
        // returned.
        const std::string path(reinterpret_cast<const char*>(sqlite3_column_text(group, 1)),
                               sqlite3_column_bytes(group, 1));
        sqlite3_reset(group);
        sqlite3_bind_int(groupUnread, 1, static_cast<int>(path.size()));
        sqlite3_bind_text(groupUnread, 2, path.c_str(), static_cast<int>(path.size()),
                          SQLITE_TRANSIENT);
        sqlite3_step(groupUnread);
        const long long unread =
            sqlite3_column_int64(groupUnread, 1) - sqlite3_column_int64(groupUnread, 0);
        sqlite3_reset(groupUnread);
        return unread;
    }
    // One level, each row counted as the tree counts it.
    long long Level(int parent, std::vector<int>* groups) {
        long long sum = 0;
        sqlite3_bind_int(children, 1, parent);
        std::vector<std::pair<int, bool>> rows;
        while (sqlite3_step(children) == SQLITE_ROW) {
            const int id = sqlite3_column_int(children, 0);
            // The column is looked up by name, so its position in the table does not matter; the
            // comparison is case-sensitive.
            bool isGroup = false;
            for (int c = 0; c < sqlite3_column_count(children); ++c)
                if (std::string(sqlite3_column_name(children, c)) == "isfolder")
                    isGroup = sqlite3_column_int(children, c) != 0;
            rows.emplace_back(id, isGroup);
        }
        sqlite3_reset(children);
        for (auto [id, isGroup] : rows) {
            sum += isGroup ? GroupUnread(id) : FeedUnread(id);
            if (isGroup && groups) groups->push_back(id);
        }
        return sum;
    }
};

// Plays the window's part without a screen. Selection, expansion and deletion are passed back to
// the model and the tree so that their state moves on as the model asks, while display calls do
// nothing. Both pointers are dereferenced unchecked, so they must be set before the tree is built;
// the model takes the window in its constructor, so they are filled in just after.
class CNoWindow : public IBlogTreeHost, public IBlogTreePrompt {
public:
    CBlogTreeModel* model = nullptr;
    CTreeModel* tree = nullptr;
    void SelectTreeItem(HTREEITEM item) override { model->OnSelectionChanged(item); }
    void ExpandTreeItem(HTREEITEM item) override { tree->SetExpanded(item, true); }
    void DeleteTreeItem(HTREEITEM item) override { tree->DeleteItem(item); }
    void TreeChanged() override {}
    void ShowFeedItems(int) override {}
    void ReloadFeedItems(int) override {}
    void ClearFeedItems() override {}
    bool AskYesNo(const std::string&) override { return true; }
};

// The ratio is tree time over raw time: 12 ms against 10 ms prints 1.20, and 16 ms against 10 ms
// prints 1.60 with the mark.
void Report(const char* name, double tree, double raw) {
    std::printf("%-34s tree %8.2f ms   sqlite %8.2f ms   ratio %5.2f%s\n", name, tree, raw,
                tree / raw, tree / raw <= 1.5 ? "" : "   (over 1.5)");
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path dir =
        argc > 1 ? fs::path(argv[1])
                 : fs::temp_directory_path() / ("qv_bench_tree_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "KXClient.mdb").string();
    fs::remove(file);
    const fs::path src = fs::path(QV_SOURCE_DIR) / "data";
    if (!CreateDatabaseFile(file, ReadFile((src / "schema.sql").string()),
                            ReadFile((src / "settings.sql").string())) ||
        !BenchDatabase().Open(file)) {
        std::fprintf(stderr, "cannot make the database in %s\n", dir.c_str());
        return 1;
    }

    std::vector<int> groups, feeds;
    const double fill = Millis([&] {
        CDbTransaction tx(BenchDatabase());
        for (int g = 0; g < kGroups; ++g) {
            CBlogNode n;
            n.isfolder = 1;
            n.title = "分组 " + std::to_string(g);
            qvbench::Must(BenchStore().InsertBlog(&n), "CDataStore::InsertBlog");
            groups.push_back(n.id);
        }
        for (int f = 0; f < kFeeds; ++f) {
            CBlogNode n;
            // Feeds are dealt out in turn, so feeds 0, 200 and 400 share the first group. The
            // refresh timing below relies on this to get from a feed back to its group.
            n.parent_id = groups[f % kGroups];
            n.title = "博客 " + std::to_string(f);
            n.xml_url = "http://example.invalid/" + std::to_string(f) + "/rss";
            qvbench::Must(BenchStore().InsertBlog(&n), "CDataStore::InsertBlog");
            feeds.push_back(n.id);
            for (int i = 0; i < kItemsPerFeed; ++i) {
                CBlogItem item;
                item.blog_id = n.id;
                item.title = "条目 " + std::to_string(i);
                item.link = "http://example.invalid/" + std::to_string(f) + "/" + std::to_string(i);
                item.downdate = CDateTime(2026, 12, 1, 8, 0, 0);
                qvbench::Must(BenchStore().InsertItem(&item), "CDataStore::InsertItem");
            }
        }
        qvbench::Must(BenchDatabase().Execute("update tbl_BlogItem set [read]=1 where ID % 3 = 0"),
                      "ExecuteSql");
        qvbench::Must(tx.Commit(), "tx.Commit");
    });
    std::printf("fill: %d feeds in %d groups, %d items in %.0f ms\n\n", kFeeds, kGroups,
                kFeeds * kItemsPerFeed, fill);

    // Load and count: the top level, then every group opened.
    long long shown = 0;
    CIDQueue_Helper queue;  // nothing refreshes here
    const double treeLoad = Median([&] {
        // A new tree and model in each run make it load from nothing; a kept tree would already
        // hold the nodes.
        CTreeModel tree;
        CNoWindow window;
        CBlogTreeModel model(BenchStore(), tree, window, window, queue);
        window.model = &model;
        window.tree = &tree;
        model.BuildBlogTree();
        for (int g : groups) model.ExpandBlogNode(g);
        shown = static_cast<long long>(tree.GetCount());
    });
    long long rawSum = 0;
    const double rawLoad = Median([&] {
        CRawQueries raw;
        std::vector<int> level;
        // An unread item enters this sum twice, once through its group at the top level and once
        // through its feed.
        rawSum = raw.Level(0, &level);
        for (int g : level) rawSum += raw.Level(g, nullptr);
    });
    std::printf("tree items %lld, unread counted by sqlite %lld\n", shown, rawSum);
    Report("load and count the whole tree", treeLoad, rawLoad);

    // One refresh round: new items stored for some feeds, then each feed's
    // caption rewritten with its groups recounted.
    CTreeModel tree;
    CNoWindow window;
    CBlogTreeModel model(BenchStore(), tree, window, window, queue);
    window.model = &model;
    window.tree = &tree;
    // Built and expanded once, outside the timing, so that the measured runs cover RefreshBlogNode
    // alone on a fully loaded tree.
    model.BuildBlogTree();
    for (int g : groups) model.ExpandBlogNode(g);
    std::vector<int> round;
    // The stride of 97 spreads the round over the tree: indexes 0, 97, 194 up to 2813, no feed
    // twice. As 97 shares no factor with 200, the 30 feeds also fall in 30 different groups.
    for (int i = 0; i < kRefreshed; ++i) round.push_back(feeds[(i * 97) % kFeeds]);
    const double treeApply = Median([&] {
        for (int id : round) model.RefreshBlogNode(id, TRUE);
    });
    const double rawApply = Median([&] {
        CRawQueries raw;
        for (int id : round) {
            CBlogNode row;
            row.id = id;
            raw.FeedUnread(id);
            // The feed's index modulo 200 gives its group: index 291 lies in group index 91. The
            // search succeeds for each id, since round was drawn from feeds.
            raw.GroupUnread(
                groups[(std::find(feeds.begin(), feeds.end(), id) - feeds.begin()) % kGroups]);
        }
    });
    Report("apply one refresh's new counts", treeApply, rawApply);
    BenchDatabase().Close();
    fs::remove_all(dir);
    return 0;
}
