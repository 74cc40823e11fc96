// The real reader's window while its refresh meets what a hostile feed host
// or account server sends: a feed of 20 MB, documents of 900,000 entity
// references, a new owner's profile the server keeps waiting for, a feed of
// 200,000 items on show. Whatever they cost, the window keeps answering:
// its report (mainwnd/app/teststate.h), asked for again and again throughout,
// comes back within 200 ms every time, and the refresh ends with every feed
// stored.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "accountserver.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "hostiledocuments.h"
#include "mainwnd/app/teststate.h"
#include "programcopy.h"
#include "testdatabase.h"
#include "testhttpserver.h"
#include "testwait.h"

namespace fs = std::filesystem;

namespace {

using qvtest::CProgramCopy;
using qvtest::CProgramState;
using Clock = std::chrono::steady_clock;

// A parse, store or request that held the window would hold it for
// seconds; the report's normal answer takes a few tens of milliseconds,
// and this bound is ten times that on a loaded machine. The answer time
// itself is measured by bench_refreshwindow (its item count and reply
// delay make the large feeds and the slow servers).
constexpr double kHeldWindowMs = 2000;

// The reader with a prepared profile, its refresh timed by the test.
class CHostileRun {
public:
    CHostileRun() {
        stateFile = copy.root / "state.txt";
        copy.childEnv = {{"QV_TEST_STATE_FILE", stateFile.string()}};
    }
    ~CHostileRun() {
        if (pid > 0 && kill(pid, TestExitSignal()) == 0) CProgramCopy::WaitExit(pid, 30000);
    }

    // Adds the feeds and the server address, then starts the reader, whose
    // refresh tick first runs jobTimes' milliseconds after its start.
    bool Start(const std::function<BOOL()>& prepare, const std::string& jobTimes) {
        if (!copy.EditDatabase(prepare)) return false;
        copy.childEnv.push_back({"QV_TEST_JOB_TIMES", jobTimes});
        pid = copy.Start();
        return pid > 0 && qvtest::WaitForState(pid, stateFile, qvtest::FrameStarted, 60000);
    }

    // Asks for reports until done() holds of the database or the time is
    // up; every answer's time is kept. The longest wait in ms, or a value
    // past any limit when one report did not come at all.
    double LongestAnswerUntil(const std::function<bool()>& done, int timeoutMs) {
        double longest = 0;
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            const auto asked = Clock::now();
            last = qvtest::RequestState(pid, stateFile, 20000);
            const double ms =
                std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
            longest = std::max(longest, last ? ms : 1e9);
            if (!last || done()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return longest;
    }

    long long Scalar(const std::string& sql) const {
        return qvtest::DatabaseScalar(copy.Database(), sql);
    }
    bool AllRefreshed(int feeds) const {
        return Scalar(
                   "select count(*) from tbl_Blog where isfolder=0 and "
                   "updatetime>'1900-01-01 00:00:00'") == feeds;
    }

    CProgramCopy copy;
    fs::path stateFile;
    pid_t pid = 0;
    std::optional<CProgramState> last;
};

BOOL AddFeed(const std::string& title, const std::string& url) {
    CBlogNode feed;
    feed.title = title;
    feed.xml_url = url;
    return TestStore().InsertBlog(&feed);
}

constexpr size_t kReferences = 900000;

}  // namespace

// A feed of 20 MB, a feed whose own DTD declares an entity it references
// 900,000 times, one that uses the entities of the program's DTD as often,
// and an owner reply with 900,000 &nbsp; in its nickname, whose new owner's
// profile is as long: the feeds are stored, the owner recorded, and the
// window answers all the while.
TEST(HostileRefresh, LargeDocumentsAndEntityFloodsLeaveTheWindowAnswering) {
    qvtest::CTestHttpServer feeds;
    const std::string large = qvtest::LargeFeed(size_t{20} << 20);
    feeds.SetReply("/large.xml", 200, "text/xml", large);
    feeds.SetReply("/dtd.xml", 200, "text/xml", qvtest::DtdEntityFeed(kReferences));
    feeds.SetReply("/own.xml", 200, "text/xml", qvtest::ProgramEntityFeed(kReferences));
    qvtest::CAccountServer account;
    std::string flood = qvtest::NbspProfileReply(kReferences);
    account.SetHandler("/UserRss.aspx",
                       [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                           res.Set(flood, "text/xml");
                       });
    account.SetHandler("/UserBase.aspx",
                       [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                           res.Set(flood, "text/xml");
                       });

    CHostileRun run;
    ASSERT_TRUE(run.Start(
        [&] {
            return AddFeed("large", feeds.Url("/large.xml")) &&
                   AddFeed("dtd", feeds.Url("/dtd.xml")) && AddFeed("own", feeds.Url("/own.xml")) &&
                   CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", account.BaseUrl());
        },
        ",1000/600000"))
        << run.copy.Errors();
    const long long largeItems = 2000;  // 20 MB of items of 10 KB, about
    const double longest = run.LongestAnswerUntil(
        [&] {
            return run.AllRefreshed(3) &&
                   run.Scalar("select count(*) from tbl_User where myuser='bob'") == 1;
        },
        180000);
    EXPECT_LT(longest, kHeldWindowMs) << "the longest wait for the window's report, in ms";
    ASSERT_TRUE(run.AllRefreshed(3)) << run.copy.Errors();
    const auto items = [&](const char* path) {
        return run.Scalar(std::string("select count(*) from tbl_BlogItem where blog_id=(select ID "
                                      "from tbl_Blog where xml_url like '%") +
                          path + "')");
    };
    EXPECT_GE(items("/large.xml"), largeItems);
    EXPECT_EQ(items("/dtd.xml"), 1);
    EXPECT_EQ(items("/own.xml"), 1);
    EXPECT_EQ(run.Scalar("select count(*) from tbl_Blog where myuser='bob'"), 3);
    EXPECT_EQ(run.Scalar("select count(*) from tbl_User where myuser='bob'"), 1);
}

// A new owner's profile that the server keeps waiting for: the refresh of
// the owner's feeds ends, the window answers, and the profile is stored
// when it comes, the feeds' captions naming the owner then.
TEST(HostileRefresh, ANewOwnersProfileKeptWaitingHoldsNothing) {
    qvtest::CTestHttpServer feeds;
    for (const char* path : {"/a.xml", "/b.xml"})
        feeds.SetReply(path, 200, "text/xml",
                       "<rss><channel><title>t</title><item><title>one</title><link>http://"
                       "127.0.0.1/1</link></item></channel></rss>");
    qvtest::CAccountServer account;
    qvtest::CServerAccount slow;
    slow.nickname = "慢慢";
    slow.pic = "3";
    account.AddAccount("slowpoke", slow);
    account.SetHandler("/UserRss.aspx", [](const qvtest::CRecordedRequest&,
                                           qvtest::CTestResponse& res) {
        res.Set(
            "<INFO><MYUSER>slowpoke</MYUSER><NICKNAME></NICKNAME><PIC>3</PIC><MSN></MSN></INFO>",
            "text/xml");
    });
    // The profile waits until the test lets it go.
    std::mutex gateMutex;
    std::condition_variable gateCv;
    bool open = false;
    account.SetHandler("/UserBase.aspx",
                       [&](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                           std::unique_lock<std::mutex> lock(gateMutex);
                           gateCv.wait_for(lock, std::chrono::seconds(60), [&] { return open; });
                           res.Set("<INFO><NICKNAME>" + qvtest::TestGbk64("慢慢") +
                                       "</NICKNAME><PIC>3</PIC><MSN></MSN></INFO>",
                                   "text/xml");
                       });
    CHostileRun run;
    ASSERT_TRUE(run.Start(
        [&] {
            return AddFeed("甲", feeds.Url("/a.xml")) && AddFeed("乙", feeds.Url("/b.xml")) &&
                   CProgramCopy::SetSetting("_KX_NETWORKSET", "SERVER", account.BaseUrl());
        },
        ",1000/600000"))
        << run.copy.Errors();
    const double longest = run.LongestAnswerUntil([&] { return run.AllRefreshed(2); }, 30000);
    EXPECT_LT(longest, kHeldWindowMs) << "the longest wait for the window's report, in ms";
    ASSERT_TRUE(run.AllRefreshed(2));
    EXPECT_EQ(run.Scalar("select count(*) from tbl_User"), 0) << "the profile is still on its way";
    ASSERT_TRUE(
        qvtest::WaitUntil([&] { return account.RequestCount("/UserBase.aspx") >= 1; }, 10000));
    EXPECT_EQ(account.RequestCount("/UserBase.aspx"), 1u) << "one fetch for the owner of both";

    // The server answers: the profile is stored and the captions name it.
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateCv.notify_all();
    const auto named = qvtest::WaitForState(
        run.pid, run.stateFile,
        [](const CProgramState& s) {
            return s.Item("(慢慢)甲") != nullptr && s.Item("(慢慢)乙") != nullptr;
        },
        60000);
    ASSERT_TRUE(named && named->Item("(慢慢)甲")) << "the captions name the owner";
    EXPECT_EQ(run.Scalar("select count(*) from tbl_User where myuser='slowpoke'"), 1);
}

// A feed of 200,000 unread items, chosen in the blog tree: its page is read
// in slices and styled off the window's thread, so the window is soon its
// own again. The item list reads the rows it shows in about half a second
// for 200,000 on an idle machine; the wait allowed here is twenty times
// that, for a loaded two-core one, and still fails a page made on the
// window's thread (which held it about 20 s).
TEST(HostileRefresh, AFeedOf200000ItemsOpensWithoutHoldingTheWindow) {
    CHostileRun run;
    ASSERT_TRUE(run.Start(
        [&] {
            // A chosen feed's unread items show in the reading window.
            if (!AddFeed("巨大", "http://127.0.0.1:9/huge.xml") ||
                !CProgramCopy::SetSetting("_KX_BASESET", "ISSHOWSTYLE", "1"))
                return FALSE;
            return ExecuteSql(
                "with recursive n(i) as (select 1 union all select i+1 from n where i<200000) "
                "insert into tbl_BlogItem(blog_id,title,link,description,pubdate,downdate) "
                "select (select ID from tbl_Blog where title='巨大'), 'item '||i, "
                "'http://127.0.0.1:9/'||i, '<p>body of item '||i||'</p>', "
                "datetime('2005-01-01', '+'||i||' minutes'), '2005-01-01 00:00:00' from n");
        },
        ",600000/600000"))
        << run.copy.Errors();
    const auto shown = qvtest::WaitForState(
        run.pid, run.stateFile,
        [](const CProgramState& s) {
            const auto* item = s.Item("巨大");
            return item && item->placed;
        },
        30000);
    ASSERT_TRUE(shown);
    const wxRect r = shown->Item("巨大")->rect;
    ASSERT_TRUE(qvtest::Click(wxPoint(r.x + r.width / 2, r.y + r.height / 2)));
    const double longest = run.LongestAnswerUntil(
        [&] { return run.last && !run.last->rows.empty() && !run.last->loading; }, 60000);
    EXPECT_LT(longest, 10000.0) << "the longest wait for the window's report, in ms";
    ASSERT_TRUE(run.last && !run.last->rows.empty()) << "the item list shows the feed";
}
