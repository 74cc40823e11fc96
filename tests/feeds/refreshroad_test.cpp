// The refresh road end to end: timer jobs with short periods, the refresh
// queue, request threads over libcurl, the feed parser and a real database,
// against a loopback feed server and the account-server double. The test
// thread plays the user-interface thread: it owns the database and serves
// the headless main window's messages with its own message loop.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accountserver.h"
#include "core/files/installdir.h"
#include "core/settings/settings.h"
#include "core/storage/adorecordset.h"
#include "core/storage/blogcounts.h"
#include "core/storage/database.h"
#include "core/storage/datastore.h"
#include "core/transport/base64.h"
#include "core/transport/httptransport.h"
#include "feeds/appmainwindow.h"
#include "feeds/asynchttprequest.h"
#include "feeds/closingcountdown.h"
#include "feeds/feedparser.h"
#include "feeds/idqueuehelper.h"
#include "feeds/periodicjobs.h"
#include "feeds/refreshframe.h"
#include "feeds/replyhandlers.h"
#include "hostiledocuments.h"
#include "hostileserver.h"
#include "platform/codepage.h"
#include "platform/log.h"
#include "platform/messages.h"
#include "programhome.h"
#include "testdatabase.h"
#include "testfiles.h"
#include "testhttpserver.h"
#include "testwait.h"

namespace {

namespace fs = std::filesystem;

using testfiles::ReadAll;

// An RSS 2.0 feed with n dated items.
std::string Rss(const std::string& title, int n) {
    std::string s =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel><title>" +
        title + "</title><link>http://example.invalid/" + title + "</link><description>about " +
        title + "</description>";
    for (int i = 1; i <= n; ++i) {
        char date[64];
        std::snprintf(date, sizeof date, "Sat, 01 Jan 2005 10:%02d:00 GMT", i);
        s += "<item><title>" + title + " item " + std::to_string(i) +
             "</title><link>http://example.invalid/" + title + "/" + std::to_string(i) +
             "</link><pubDate>" + date + "</pubDate><description>text " + std::to_string(i) +
             "</description></item>";
    }
    return s + "</channel></rss>";
}

// A door the servers' handlers wait at until the test opens it.
class CGate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_open; });
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// The main window as the refresh road sees it, recording what it is told.
class CFakeFrame : public CRefreshFrameBase, public IMessageViewer {
public:
    explicit CFakeFrame(std::shared_ptr<CProgramSettings> settings)
        : CRefreshFrameBase(TestStore(), std::move(settings)) {}

    struct CRefresh {
        int id;
        int unread;
        int total;
        bool busy;
    };

    void SetStatusText(const std::string& text) override { status.push_back(text); }
    void RefreshBlogNode(int id, BOOL) override {
        int unread = -1, total = -1;
        GetBlogItemCounts(TestStore(), id, &unread, &total);
        refreshed.push_back({id, unread, total, GetRefreshQueue()->IsID(id) != FALSE});
    }
    void SetBlogNodeBusy(int id) override {
        busy.push_back(id);
        mostRunning = std::max(mostRunning, GetRefreshQueue()->GetStartCount());
    }
    void ResetNewItemCounts() override { ++resets; }
    void ShowNewItems(int feedId, int count) override { newItems[feedId] += count; }
    void ReloadItemsIfShown(int) override {}
    IMessageViewer* GetMessageViewer() override { return this; }
    void PlayDataSound(const std::string& name) override { viewer.push_back("sound " + name); }
    void SetMessageIds(const std::vector<int>& ids) override {
        std::string s = "ids";
        for (int id : ids) s += " " + std::to_string(id);
        viewer.push_back(s);
    }
    void ShowMessage(int index, BOOL force) override {
        viewer.push_back("show " + std::to_string(index) + " " + std::to_string(force));
    }
    void ShowOpened() override { viewer.push_back("open"); }

    int RefreshCount(int id) const {
        return static_cast<int>(std::count_if(refreshed.begin(), refreshed.end(),
                                              [&](const CRefresh& r) { return r.id == id; }));
    }
    bool HasStatus(const std::string& text) const {
        return std::find(status.begin(), status.end(), text) != status.end();
    }

    std::vector<std::string> status;
    std::vector<CRefresh> refreshed;
    std::vector<int> busy;
    int mostRunning = 0;  // refreshes running when one more began
    int resets = 0;
    std::map<int, int> newItems;
    std::vector<std::string> viewer;
};

class RefreshRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.Open());
        m_dir = m_home.Dir();

        CHttpTransportOptions o;
        o.connectTimeoutSeconds = 5;
        o.lowSpeedSeconds = 1;  // a stalled server fails within a second or two
        Settings().Transport().SetOptions(o);

        Settings().ChangeBase([](CBaseSettings& b) { b.BLOGTIME = 30; });
        Settings().ChangeNetwork([&](CNetworkSettings& n) {
            n.SERVER = m_account.BaseUrl();
            n.ISPROXY = 0;
        });
        Settings().ChangeLogon([](CLogonSettings& l) { l.USERGUID = "guid-1"; });
        Settings().ChangeAd([](CAdSettings& a) { a.LASTTIME = CDateTime(2026, 12, 1, 8, 30, 0); });
        // Only the poll's own test wants it.
        SetPeriodicJobTimes(kJobMessagePoll, {600000, 600000});
        SetPeriodicJobTimes(kJobRefreshTick, {20, 200});
        SetPeriodicJobTimes(kJobQueuePump, {40, 50});

        m_account.SetHandler("/UserRss.aspx", [this](const qvtest::CRecordedRequest& req,
                                                     qvtest::CTestResponse& res) {
            std::string url;
            Base64DecodeGbkText(qvtest::CAccountServer::ElementText(req.body, "URL"), url);
            std::shared_ptr<CGate> gate;
            std::string reply =
                "<INFO><MYUSER></MYUSER><NICKNAME></NICKNAME><PIC></PIC><MSN></MSN></INFO>";
            int status = 200;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ownerUrls.push_back(url);
                if (auto g = m_ownerGates.find(url); g != m_ownerGates.end()) gate = g->second;
                if (auto r = m_ownerReplies.find(url); r != m_ownerReplies.end()) reply = r->second;
                if (m_ownerFails.count(url)) status = 500;
            }
            if (gate) gate->Wait();
            res.status = status;
            res.Set(reply, "text/xml");
        });
        m_account.SetHandler("/AD.aspx",
                             [this](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 res.Set(m_pollReply, "text/xml");
                             });

        m_loop = std::make_unique<CMessageLoop>();
        m_main = std::make_unique<CMessageWindow>(
            m_loop.get(),
            [this](UINT m, WPARAM w, LPARAM l) {
                LRESULT r = 0;
                m_frame.HandleRefreshMessage(m, w, l, &r);
                return r;
            },
            [this](UINT m, WPARAM w, const std::string& text) {
                LRESULT r = 0;
                m_frame.HandleRefreshTextMessage(m, w, text, &r);
                return r;
            });
        SetAppMainWindow(m_main->GetHwnd());
        // The program's start-up state: the queue exists, no job yet.
        ASSERT_TRUE(InitTimerQueue());
    }

    void TearDown() override {
        LogToStderr();
        ReleaseTimerQueue();
        for (auto& [path, gate] : m_feedGates) gate->Open();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (auto& [url, gate] : m_ownerGates) gate->Open();
        }
        m_feeds.ReleaseStalls();
        m_account.ReleaseStalls();
        // Destroying the window releases every sender still waiting on it.
        SetAppMainWindow(0);
        m_main.reset();
        EXPECT_TRUE(WaitForPeriodicJobs(10000));
        EXPECT_TRUE(qvtest::WaitUntil([] { return GetActiveAsyncRequestCount() == 0; },
                                      std::chrono::seconds(10)));
        m_loop.reset();
        SetAsyncRequestFaultHookForTesting(nullptr);
        m_home.Close();
        ResetPeriodicJobTimes();
        SetClockForTesting(nullptr);
    }

    // A feed whose last update is `updated` (long ago: due at once).
    int AddFeed(const std::string& title, const std::string& url,
                const CDateTime& updated = CDateTime::DefaultDate(),
                const std::string& owner = "") {
        CBlogNode node;
        node.title = title;
        node.xml_url = url;
        node.myuser = owner;
        EXPECT_TRUE(TestStore().InsertBlog(&node));
        EXPECT_TRUE(ExecuteSql("update tbl_Blog set updatetime=? where ID=?", {updated, node.id}));
        return node.id;
    }
    // A feed served by the feed server at /<title>.xml with n items.
    int ServedFeed(const std::string& title, int n) {
        m_feeds.SetReply("/" + title + ".xml", 200, "text/xml", Rss(title, n));
        return AddFeed(title, m_feeds.Url("/" + title + ".xml"));
    }
    std::shared_ptr<CGate> GateFeed(const std::string& title, int n) {
        auto gate = std::make_shared<CGate>();
        m_feedGates[title] = gate;
        const std::string body = Rss(title, n);
        m_feeds.SetHandler(
            "/" + title + ".xml",
            [this, gate, body, title](const qvtest::CRecordedRequest&, qvtest::CTestResponse& res) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_gatedArrivals.push_back(title);
                }
                gate->Wait();
                res.Set(body, "text/xml");
            });
        return gate;
    }
    std::shared_ptr<CGate> GateOwner(const std::string& url) {
        auto gate = std::make_shared<CGate>();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ownerGates[url] = gate;
        return gate;
    }
    void SetOwnerReply(const std::string& url, const std::string& reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ownerReplies[url] = reply;
    }
    static std::string OwnerReply(const std::string& user, const std::string& pic = "",
                                  const std::string& nickname = "") {
        return "<INFO><MYUSER>" + user + "</MYUSER><NICKNAME>" +
               qvtest::TestBase64(Utf8ToGbk(nickname)) + "</NICKNAME><PIC>" + pic +
               "</PIC><MSN></MSN></INFO>";
    }

    static CBlogNode Row(int id) {
        CBlogNode node;
        node.id = id;
        TestStore().GetBlog(&node);
        return node;
    }
    static std::string Text(const std::string& sql, const CSqlParams& params) {
        CAdoRecordset rs(TestDatabase());
        std::string v;
        if (rs.Open(sql, params) && !rs.IsEOF()) rs.GetString("v", &v);
        return v;
    }
    static std::string UpdateTime(int id) {
        return Text("select updatetime as v from tbl_Blog where ID=?", {id});
    }
    static int Items(int id) {
        int unread = 0, total = 0;
        GetBlogItemCounts(TestStore(), id, &unread, &total);
        return total;
    }
    bool Serve(const std::function<bool()>& done, int ms = 15000) {
        return m_loop->RunUntil(done, ms);
    }
    void StartJobs() {
        ASSERT_TRUE(InitTimerQueue());
        std::vector<std::string> failures;
        ASSERT_EQ(CreatePeriodicJobs(m_frame.SharedRefreshQueue(), m_frame.SharedSettings(),
                                     [&](const std::string& t) { failures.push_back(t); }),
                  3);
        EXPECT_TRUE(failures.empty());
    }
    // A manual refresh as the tree's command does it: last to first, at the
    // serving end, then the pump on this thread.
    void ManualRefresh(const std::vector<int>& ids) {
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) Queue().AddID(*it, TRUE);
        StartQueuedRefreshes(Queue());
    }
    CIDQueue_Helper& Queue() { return *m_frame.GetRefreshQueue(); }
    // The program's settings, shared by the frame and the periodic jobs.
    CProgramSettings& Settings() { return m_home.Settings(); }
    std::vector<std::string> GatedArrivals() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_gatedArrivals;
    }

    qvtest::CProgramHome m_home{"qv-road"};
    fs::path m_dir;
    qvtest::CTestHttpServer m_feeds;
    qvtest::CAccountServer m_account;
    std::unique_ptr<CMessageLoop> m_loop;
    std::unique_ptr<CMessageWindow> m_main;
    CFakeFrame m_frame{m_home.SharedSettings()};

    std::mutex m_mutex;  // guards what the servers' threads touch below
    std::map<std::string, std::shared_ptr<CGate>> m_ownerGates;
    std::map<std::string, std::string> m_ownerReplies;
    std::set<std::string> m_ownerFails;
    std::vector<std::string> m_ownerUrls;
    std::vector<std::string> m_gatedArrivals;
    std::string m_pollReply = "<INFO></INFO>";
    std::map<std::string, std::shared_ptr<CGate>> m_feedGates;  // test thread only
};

TEST_F(RefreshRoadTest, TimerJobsRefreshTheDueFeedsAndRecordTheirOwners) {
    qvtest::CServerAccount alice;
    alice.nickname = "爱丽丝";
    alice.pic = "12";
    m_account.AddAccount("alice", alice);
    CUserInfo bob;
    bob.myuser = "bob";
    bob.nickname = "old";
    bob.pic = "1";
    ASSERT_TRUE(TestStore().InsertUser(&bob));

    const int a = ServedFeed("alpha", 3);
    const int b = ServedFeed("beta", 2);
    const int c = ServedFeed("gamma", 1);
    // Refreshed a minute ago: not due.
    m_feeds.SetReply("/fresh.xml", 200, "text/xml", Rss("fresh", 1));
    const int fresh = AddFeed("fresh", m_feeds.Url("/fresh.xml"), CDateTime::Now().AddMinutes(-1));
    SetOwnerReply(m_feeds.Url("/alpha.xml"), OwnerReply("alice", "12"));
    SetOwnerReply(m_feeds.Url("/beta.xml"), OwnerReply(" bob ", "5", "鲍勃"));

    StartJobs();
    // The new owner's profile is fetched beside the refresh and stored when
    // it arrives.
    ASSERT_TRUE(Serve([&] {
        return m_frame.RefreshCount(a) && m_frame.RefreshCount(b) && m_frame.RefreshCount(c) &&
               Queue().GetCount() == 0 &&
               !Text("select nickname as v from tbl_User where myuser=?", {"alice"}).empty();
    }));

    for (auto [id, n] : std::vector<std::pair<int, int>>{{a, 3}, {b, 2}, {c, 1}}) {
        SCOPED_TRACE(Row(id).title);
        EXPECT_EQ(Items(id), n);
        // Once when its refresh ended; alpha's again once its new owner's
        // profile was stored.
        ASSERT_EQ(m_frame.RefreshCount(id), id == a ? 2 : 1);
        // The last caption counts: the owner's profile is fetched beside the
        // refresh and may be stored before the parse ends or after it.
        auto r = *std::find_if(m_frame.refreshed.rbegin(), m_frame.refreshed.rend(),
                               [&](auto& x) { return x.id == id; });
        EXPECT_EQ(r.total, n);  // the caption is rewritten after the parse
        EXPECT_EQ(r.unread, n);
        EXPECT_FALSE(r.busy);
        EXPECT_EQ(m_frame.newItems[id], n);
        EXPECT_NE(std::find(m_frame.busy.begin(), m_frame.busy.end(), id), m_frame.busy.end());
        EXPECT_NE(UpdateTime(id), "1900-01-01 00:00:00");
    }
    EXPECT_EQ(Row(a).myuser, "alice");
    EXPECT_EQ(Row(b).myuser, "bob");  // stored trimmed
    EXPECT_EQ(Row(c).myuser, "");
    // The unknown account's profile came from the server; the known one took
    // the reply's nickname and picture.
    EXPECT_EQ(Text("select nickname as v from tbl_User where myuser=?", {"alice"}), "爱丽丝");
    EXPECT_EQ(Text("select nickname as v from tbl_User where myuser=?", {"bob"}), "鲍勃");
    EXPECT_EQ(Text("select pic as v from tbl_User where myuser=?", {"bob"}), "5");
    EXPECT_EQ(m_feeds.RequestCount("/fresh.xml"), 0u);
    EXPECT_EQ(Items(fresh), 0);
    EXPECT_GE(m_frame.resets, 1);
    EXPECT_TRUE(m_frame.status.empty()) << m_frame.status.front();
}

TEST_F(RefreshRoadTest, EachFailureGivesItsWarningAndStampsTheFeed) {
    const CDateTime now(2026, 12, 15, 9, 0, 0);
    SetClockForTesting([now] { return now; });
    const fs::path logFile = m_dir / "quorvel.log";
    ASSERT_TRUE(LogToFile(logFile.string()));
    m_feeds.SetReply("/junk.xml", 200, "text/plain", "this is no feed <at all");
    m_feeds.SetStall("/stall.xml");
    const int missing = AddFeed("missing", m_feeds.Url("/missing.xml"));  // 404
    const int stalled = AddFeed("stalled", m_feeds.Url("/stall.xml"));
    // An address with credentials and a session in its query: neither may
    // reach the log.
    const int refused =
        AddFeed("refused", "http://reader:hunter2@127.0.0.1:" +
                               std::to_string(qvtest::UnusedLoopbackPort()) + "/f.xml?sid=S3SS10N");
    const int junk = AddFeed("junk", m_feeds.Url("/junk.xml"));
    const int noOwner = ServedFeed("ownerless", 2);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ownerFails.insert(m_feeds.Url("/ownerless.xml"));
    }

    StartJobs();
    const std::vector<int> all = {missing, stalled, refused, junk, noOwner};
    ASSERT_TRUE(Serve([&] {
        for (int id : all)
            if (!m_frame.RefreshCount(id)) return false;
        return Queue().GetCount() == 0;
    }));

    EXPECT_TRUE(m_frame.HasStatus("警告：更新博客 missing 信息失败!!"));
    EXPECT_TRUE(m_frame.HasStatus("警告：更新博客 stalled 信息失败!!"));
    EXPECT_TRUE(m_frame.HasStatus("警告：更新博客 refused 信息失败!!"));
    EXPECT_TRUE(m_frame.HasStatus("警告：更新博客 junk 信息失败!"));
    EXPECT_TRUE(m_frame.HasStatus("警告：从KX服务器获取博客 ownerless 信息失败!!"));
    for (int id : all) {
        SCOPED_TRACE(Row(id).title);
        EXPECT_EQ(m_frame.RefreshCount(id), 1);
        // Stamped: not tried again before its next interval.
        EXPECT_EQ(UpdateTime(id), "2026-12-15 09:00:00");
    }
    EXPECT_EQ(Items(noOwner), 2);
    EXPECT_EQ(Items(junk), 0);

    // Each failure left its reason in the log.
    LogToStderr();
    const std::string log = ReadAll(logFile);
    const auto logged = [&](int id, const std::string& reason) {
        const std::string start = "refresh of feed " + std::to_string(id) + ": ";
        for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            if (line.find(reason) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(logged(refused, "the feed's download failed: Couldn't connect to server")) << log;
    EXPECT_TRUE(logged(missing, "the feed's download failed: HTTP 404")) << log;
    EXPECT_TRUE(logged(junk, "the feed was not stored: no feed: the root element is")) << log;
    EXPECT_TRUE(logged(stalled, "the feed's download failed: Timeout was reached")) << log;
    EXPECT_TRUE(logged(noOwner, "the owner request failed: HTTP 500")) << log;
    // The transport's own line names the address without what it carries.
    EXPECT_NE(log.find("GET http://127.0.0.1:"), std::string::npos) << log;
    for (const char* hidden : {"hunter2", "S3SS10N", "no feed <at"})
        EXPECT_EQ(log.find(hidden), std::string::npos) << hidden;
}

TEST_F(RefreshRoadTest, AManualRefreshIsServedBeforeTheFeedsThatWait) {
    // Seven due feeds: five start and hang at the server, two wait.
    std::vector<int> due;
    std::vector<std::shared_ptr<CGate>> gates;
    for (int i = 1; i <= 7; ++i) {
        const std::string title = "f" + std::to_string(i);
        gates.push_back(GateFeed(title, 1));
        due.push_back(AddFeed(title, m_feeds.Url("/" + title + ".xml")));
    }
    m_feeds.SetReply("/manual.xml", 200, "text/xml", Rss("manual", 2));
    const int manual =
        AddFeed("manual", m_feeds.Url("/manual.xml"), CDateTime::Now().AddMinutes(-1));

    // One tick starts the first five; the pump's first run comes after.
    SetPeriodicJobTimes(kJobRefreshTick, {20, 600000});
    SetPeriodicJobTimes(kJobQueuePump, {300, 50});
    StartJobs();
    ASSERT_TRUE(Serve([&] { return GatedArrivals().size() == 5; }));
    EXPECT_EQ(Queue().GetStartCount(), 5);
    EXPECT_EQ(Queue().GetCount(), 7);
    // The tick queued them last to first: f7 is served first.
    EXPECT_EQ(m_frame.busy, (std::vector<int>{due[6], due[5], due[4], due[3], due[2]}));

    ManualRefresh({manual});
    EXPECT_EQ(Queue().GetStartCount(), 5);  // nothing more may start yet
    for (auto& g : gates) g->Open();
    ASSERT_TRUE(Serve([&] { return Queue().GetCount() == 0 && m_frame.refreshed.size() == 8; }));
    ASSERT_EQ(m_frame.busy.size(), 8u);
    EXPECT_EQ(m_frame.busy[5], manual);
    EXPECT_EQ(std::vector<int>(m_frame.busy.begin() + 6, m_frame.busy.end()),
              (std::vector<int>{due[1], due[0]}));
    EXPECT_EQ(Items(manual), 2);
}

TEST_F(RefreshRoadTest, TheNodeIsRewrittenOnceAfterBothAnswersInEitherOrder) {
    // x: the owner answers last; y: the feed answers last.
    m_feeds.SetReply("/x.xml", 200, "text/xml", Rss("x", 2));
    const int x = AddFeed("x", m_feeds.Url("/x.xml"));
    auto ownerGate = GateOwner(m_feeds.Url("/x.xml"));
    SetOwnerReply(m_feeds.Url("/x.xml"), OwnerReply("xena", "3"));
    auto feedGate = GateFeed("y", 4);
    const int y = AddFeed("y", m_feeds.Url("/y.xml"));
    SetOwnerReply(m_feeds.Url("/y.xml"), OwnerReply("yuri", "3"));
    CUserInfo known;
    for (const char* name : {"xena", "yuri"}) {
        known = CUserInfo();
        known.myuser = name;
        ASSERT_TRUE(TestStore().InsertUser(&known));
    }

    ManualRefresh({x, y});
    ASSERT_TRUE(Serve([&] { return Items(x) == 2 && Row(y).myuser == "yuri"; }));
    // Each has one part done: still running, no caption rewritten.
    EXPECT_TRUE(m_frame.refreshed.empty());
    EXPECT_TRUE(Queue().IsID(x));
    EXPECT_TRUE(Queue().IsID(y));

    ownerGate->Open();
    feedGate->Open();
    ASSERT_TRUE(Serve([&] { return m_frame.refreshed.size() == 2; }));
    Serve([] { return false; }, 100);  // nothing further arrives
    ASSERT_EQ(m_frame.refreshed.size(), 2u);
    for (auto& r : m_frame.refreshed) {
        const int n = r.id == x ? 2 : 4;
        EXPECT_EQ(r.total, n);
        EXPECT_EQ(r.unread, n);
        EXPECT_FALSE(r.busy);
    }
    EXPECT_EQ(Row(x).myuser, "xena");
    EXPECT_EQ(Queue().GetCount(), 0);
}

// The exit command: waiting entries go, the jobs stop, and the countdown
// serves answers until the running refreshes are done or its ticks run out.
class RefreshExitTest : public RefreshRoadTest {
protected:
    static constexpr int kTickMs = 100;  // stands for the countdown's second

    void SetUp() override {
        RefreshRoadTest::SetUp();
        SetPeriodicJobTimes(kJobRefreshTick, {20, 600000});
        SetPeriodicJobTimes(kJobQueuePump, {300, 50});
    }

    // Returns the ticks the countdown used.
    int RunExit() {
        Queue().DelAll();
        ReleaseTimerQueue();
        CClosingCountdown countdown(Queue());
        countdown.Start();
        m_counting = true;
        int ticks = 0;
        while (!countdown.IsFinished()) {
            Serve([] { return false; }, kTickMs);
            countdown.Tick();
            ++ticks;
        }
        // WM_CLOSE: the window goes; late answers find nobody.
        SetAppMainWindow(0);
        m_main.reset();
        return ticks;
    }
    // Set once the countdown runs: answers that come now land inside it.
    std::atomic<bool> m_counting{false};
};

TEST_F(RefreshExitTest, TheCountdownEndsWhenTheLastRunningRefreshAnswers) {
    std::vector<int> ids;
    std::vector<std::shared_ptr<CGate>> gates;
    for (int i = 1; i <= 7; ++i) {
        const std::string title = "e" + std::to_string(i);
        gates.push_back(GateFeed(title, 1));
        ids.push_back(AddFeed(title, m_feeds.Url("/" + title + ".xml")));
    }
    StartJobs();
    ASSERT_TRUE(Serve([&] { return GatedArrivals().size() == 5; }));
    std::thread opener([&] {
        qvtest::WaitUntil([&] { return m_counting.load(); }, 10000);
        for (auto& g : gates) g->Open();
    });
    const int ticks = RunExit();
    opener.join();
    EXPECT_LT(ticks, 10);
    EXPECT_EQ(Queue().GetCount(), 0);
    EXPECT_EQ(m_frame.refreshed.size(), 5u);
    // The two that waited were dropped, never requested.
    EXPECT_EQ(m_feeds.RequestCount("/e1.xml"), 0u);
    EXPECT_EQ(m_feeds.RequestCount("/e2.xml"), 0u);
}

TEST_F(RefreshExitTest, AStalledServerHoldsTheExitOnlyForTheCountdown) {
    CHttpTransportOptions o = Settings().Transport().Options();
    o.lowSpeedSeconds = 60;
    Settings().Transport().SetOptions(o);
    for (int i = 1; i <= 3; ++i) {
        const std::string path = "/s" + std::to_string(i) + ".xml";
        m_feeds.SetStall(path);
        AddFeed("s" + std::to_string(i), m_feeds.Url(path));
    }
    StartJobs();
    ASSERT_TRUE(Serve([&] { return m_feeds.RequestCount() == 3; }));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunExit(), 10);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(Queue().GetCount(), 3);
    // The stalled transfers end later; their answers are dropped.
    m_feeds.ReleaseStalls();
    EXPECT_TRUE(qvtest::WaitUntil([] { return GetActiveAsyncRequestCount() == 0; },
                                  std::chrono::seconds(10)));
    m_loop->RunPending();
    EXPECT_TRUE(m_frame.refreshed.empty());
}

// ---- The handlers and jobs one at a time --------------------------------

TEST_F(RefreshRoadTest, OwnerRepliesSetClearOrKeepTheOwner) {
    CUserInfo carol;
    carol.myuser = "Carol";
    carol.nickname = "kept";
    carol.pic = "2";
    ASSERT_TRUE(TestStore().InsertUser(&carol));
    struct Case {
        const char* name;
        std::string stored;
        std::string reply;
        std::string owner;   // afterwards
        std::string status;  // "" for none
    };
    const std::vector<Case> cases = {
        {"other letter case", "Carol", OwnerReply("carol", ""), "Carol", ""},
        {"empty name clears", "Carol", OwnerReply(""), "", ""},
        {"no MYUSER clears", "Carol", "<INFO><PIC>1</PIC></INFO>", "", ""},
        {"error page keeps", "Carol", "<html><body>error</body></html>", "Carol",
         "警告：从KX服务器获取博客 t 信息失败!"},
        {"not XML keeps", "Carol", "Server Error <", "Carol",
         "警告：从KX服务器获取博客 t 信息失败!"},
        {"new owner", "", OwnerReply("Carol", ""), "Carol", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = AddFeed("t", "http://127.0.0.1:1/t.xml", CDateTime::DefaultDate(), c.stored);
        m_frame.status.clear();
        EXPECT_TRUE(HandleBlogOwnerReply(m_frame, id, c.reply));
        EXPECT_EQ(Row(id).myuser, c.owner);
        if (c.status.empty())
            EXPECT_TRUE(m_frame.status.empty());
        else
            EXPECT_EQ(m_frame.status, std::vector<std::string>{c.status});
    }
    // A stored account with an empty picture text: nothing written.
    EXPECT_EQ(Text("select nickname as v from tbl_User where myuser=?", {"carol"}), "kept");
    // A gone feed: nothing at all.
    EXPECT_FALSE(HandleBlogOwnerReply(m_frame, 9999, OwnerReply("x")));
}

TEST_F(RefreshRoadTest, PollRepliesReachTheMessageViewer) {
    EXPECT_TRUE(HandleMessagePollReply(m_frame, "<INFO></INFO>"));
    EXPECT_TRUE(m_frame.viewer.empty());  // no ids: no sound, viewer alone
    EXPECT_TRUE(HandleMessagePollReply(m_frame, "<INFO><ID>7</ID><ID> 9 </ID></INFO>"));
    EXPECT_EQ(m_frame.viewer,
              (std::vector<std::string>{"ids 7 9", "show 1 0", "sound notify.wav", "open"}));
    m_frame.viewer.clear();
    EXPECT_TRUE(HandleMessagePollReply(m_frame, "not xml"));
    EXPECT_TRUE(m_frame.viewer.empty());
    EXPECT_EQ(m_frame.status, std::vector<std::string>{"警告：KX服务器获取系统通知消息失败!"});
    EXPECT_TRUE(OnAsyncRequestFailed(m_frame, 0, "HTTP 503"));
    EXPECT_EQ(m_frame.status.back(), "警告：从KX服务器获取系统通知消息失败!!");
}

TEST_F(RefreshRoadTest, ThePollSendsItsBodyFromAConsistentCopyOfTheSettings) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pollReply = "<INFO><ID>3</ID></INFO>";
    }
    SetPeriodicJobTimes(kJobMessagePoll, {10, 30});
    StartJobs();
    // The user-interface thread keeps changing the settings meanwhile.
    for (int i = 0; i < 200 && m_account.RequestCount("/AD.aspx") < 4; ++i) {
        // Both fields in one step: the change of the mark runs inside the
        // log-on change, under the same lock.
        Settings().ChangeLogon([&](CLogonSettings& l) {
            l.USERGUID = i % 2 ? "guid-1" : "guid-2";
            Settings().ChangeAd([&](CAdSettings& a) {
                a.LASTTIME =
                    i % 2 ? CDateTime(2026, 12, 1, 8, 30, 0) : CDateTime(2026, 12, 2, 9, 45, 0);
            });
        });
        Serve([] { return false; }, 10);
    }
    ReleaseTimerQueue();
    ASSERT_GE(m_account.RequestCount("/AD.aspx"), 4u);
    for (const auto& req : m_account.Requests()) {
        if (req.path != "/AD.aspx") continue;
        EXPECT_TRUE(req.body ==
                        "<INFO>\r\n<GUID>guid-1</GUID>\r\n<LASTDATE>2026-12-01 "
                        "08:30:00</LASTDATE>\r\n</INFO>" ||
                    req.body ==
                        "<INFO>\r\n<GUID>guid-2</GUID>\r\n<LASTDATE>2026-12-02 "
                        "09:45:00</LASTDATE>\r\n</INFO>")
            << req.body;
    }
    ASSERT_TRUE(Serve([&] { return !m_frame.viewer.empty(); }));
    EXPECT_EQ(m_frame.viewer.front(), "ids 3");
    // The identifier is the server's text: it cannot add mark-up.
    EXPECT_EQ(BuildMessagePollBody("a</GUID><X>", CDateTime(2026, 1, 2, 3, 4, 5)),
              "<INFO>\r\n<GUID>a&lt;/GUID&gt;&lt;X&gt;</GUID>\r\n<LASTDATE>2026-01-02 "
              "03:04:05</LASTDATE>\r\n</INFO>");
}

TEST_F(RefreshRoadTest, FailedPartsWarnStampOnlyTheFeedAndShareOneEntry) {
    const CDateTime now(2026, 12, 15, 9, 0, 0);
    SetClockForTesting([now] { return now; });
    const int id = AddFeed("five", "http://127.0.0.1:1/five.xml");
    Queue().AddID(id, FALSE);
    ASSERT_EQ(Queue().GetID(), static_cast<DWORD>(id));

    EXPECT_TRUE(OnAsyncRequestFailed(m_frame, id, "HTTP 500"));  // the owner POST
    EXPECT_EQ(m_frame.status.back(), "警告：从KX服务器获取博客 five 信息失败!!");
    EXPECT_EQ(UpdateTime(id), "1900-01-01 00:00:00");  // not stamped
    EXPECT_TRUE(Queue().IsID(id));
    EXPECT_TRUE(m_frame.refreshed.empty());

    EXPECT_TRUE(OnAsyncRequestFailed(m_frame, id | REQUEST_FEED_BIT,
                                     "HTTP 404"));  // the feed GET, same entry
    EXPECT_EQ(m_frame.status.back(), "警告：更新博客 five 信息失败!!");
    EXPECT_EQ(UpdateTime(id), "2026-12-15 09:00:00");
    EXPECT_EQ(Queue().GetCount(), 0);
    ASSERT_EQ(m_frame.refreshed.size(), 1u);
    EXPECT_EQ(m_frame.refreshed[0].id, id);

    // A feed deleted meanwhile: no warning, but its entry still goes.
    const int gone = AddFeed("gone", "http://127.0.0.1:1/gone.xml");
    Queue().AddID(gone, FALSE);
    Queue().GetID();
    ASSERT_TRUE(ExecuteSql("delete from tbl_Blog where ID=?", {gone}));
    m_frame.status.clear();
    const std::string feed = Rss("gone", 1);
    EXPECT_TRUE(OnAsyncRequestDone(m_frame, gone | REQUEST_FEED_BIT, feed));
    EXPECT_TRUE(OnAsyncRequestFailed(m_frame, gone, "HTTP 404"));
    EXPECT_TRUE(m_frame.status.empty());
    EXPECT_EQ(Queue().GetCount(), 0);
    EXPECT_EQ(m_frame.RefreshCount(gone), 1);
}

// Five feeds that trickle a few bytes a second fill the five refresh slots;
// the overall time limit ends them, so the good feed behind them is served.
TEST_F(RefreshRoadTest, TricklingFeedsEndWithTheirFailureAndFreeTheirSlots) {
    CHttpTransportOptions o = Settings().Transport().Options();
    o.totalTimeoutSeconds = 2;
    Settings().Transport().SetOptions(o);
    qvtest::CHostileServer trickler;
    ASSERT_TRUE(trickler.IsListening());
    trickler.Route("/slow.xml", qvtest::CHostileServer::Mode::trickle, Rss("slow", 2));
    std::vector<int> slow;
    for (int i = 0; i < 5; ++i)
        slow.push_back(AddFeed("slow" + std::to_string(i),
                               trickler.Url("/slow.xml") + "?n=" + std::to_string(i)));
    const int good = ServedFeed("good", 2);

    const auto start = std::chrono::steady_clock::now();
    StartJobs();
    ASSERT_TRUE(Serve([&] {
        for (int id : slow)
            if (!m_frame.RefreshCount(id)) return false;
        return m_frame.RefreshCount(good) && Queue().GetCount() == 0;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(Items(good), 2);
    for (int id : slow) {
        SCOPED_TRACE(Row(id).title);
        EXPECT_EQ(Items(id), 0);
        EXPECT_TRUE(m_frame.HasStatus("警告：更新博客 " + Row(id).title + " 信息失败!!"));
    }
}

// Five is a threshold for taking more, not a cap: with three running and
// ten waiting one pump run starts five (eight run); no run starts any while
// five or more run, also when runs meet; at four running the next run
// takes five again (nine run).
TEST_F(RefreshRoadTest, ThePumpTakesFiveMoreWhileFewerThanFiveRun) {
    std::vector<DWORD> asked;
    CMessageWindow recorder(m_loop.get(), [&](UINT m, WPARAM w, LPARAM) {
        if (m == WM_REFRESH_BLOG) asked.push_back(static_cast<DWORD>(w));
        return LRESULT(1);
    });
    SetAppMainWindow(recorder.GetHwnd());
    for (DWORD id = 101; id <= 113; ++id) Queue().AddID(id, FALSE);
    for (int i = 0; i < 3; ++i) Queue().GetID();  // three run
    StartQueuedRefreshes(Queue());
    EXPECT_EQ(Queue().GetStartCount(), 8);
    EXPECT_EQ(asked, (std::vector<DWORD>{104, 105, 106, 107, 108}));
    // Pumps that meet (the timer's and the window's) start none while five
    // or more run.
    std::vector<std::thread> pumps;
    for (int i = 0; i < 4; ++i) pumps.emplace_back([this] { StartQueuedRefreshes(Queue()); });
    for (auto& t : pumps) t.join();
    m_loop->RunPending();
    EXPECT_EQ(asked.size(), 5u);
    EXPECT_EQ(Queue().GetStartCount(), 8);
    // Four end: four run, and the next run takes the five that wait.
    auto end = [this](DWORD id) {
        Queue().SetBlog(id);
        Queue().SetUser(id);
        Queue().DelID(id);
    };
    for (DWORD id = 101; id <= 104; ++id) end(id);
    StartQueuedRefreshes(Queue());
    EXPECT_EQ(Queue().GetStartCount(), 9);
    EXPECT_EQ(asked.size(), 10u);
    EXPECT_EQ(asked.back(), 113u);

    // With no window to start them, taken entries do not stay running.
    SetAppMainWindow(0);
    for (DWORD id = 105; id <= 113; ++id) end(id);
    for (DWORD id = 121; id <= 123; ++id) Queue().AddID(id, FALSE);
    StartQueuedRefreshes(Queue());
    EXPECT_EQ(Queue().GetStartCount(), 0);
    EXPECT_EQ(Queue().GetCount(), 0);
}

// A refresh that ends lets the next waiting feeds start at once, so the
// feeds go at the servers' pace: here the pump's timer never runs. More than
// five run at a time, never more than nine.
TEST_F(RefreshRoadTest, AnEndedRefreshStartsTheNextFeedsAtOnce) {
    SetPeriodicJobTimes(kJobQueuePump, {600000, 600000});
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(ServedFeed("feed" + std::to_string(i), 2));
    StartJobs();
    ASSERT_TRUE(Serve([&] {
        return std::all_of(ids.begin(), ids.end(),
                           [&](int id) { return m_frame.RefreshCount(id); });
    }));
    for (int id : ids) EXPECT_EQ(Items(id), 2);
    // Up to four running when the pump takes five more: nine at the most.
    EXPECT_GT(m_frame.mostRunning, 5);
    EXPECT_LE(m_frame.mostRunning, 9);
}

// A full disk during a refresh: the feed whose items cannot be stored keeps
// none of them, is not marked refreshed (its next tick tries again) and says
// so, in the status bar and in the log.
TEST_F(RefreshRoadTest, AFeedThatCannotBeStoredOnAFullDiskIsNotMarkedRefreshed) {
    // More than the database's files hold already: its items must make them
    // grow.
    const std::string text = qvtest::LargeFeed(size_t{2} << 20, 5000);
    const int items = static_cast<int>(std::count_if(
        text.begin(), text.end(),
        [&, at = size_t{0}](const char&) mutable { return text.compare(at++, 6, "<item>") == 0; }));
    m_feeds.SetReply("/big.xml", 200, "text/xml", text);
    const int big = AddFeed("big", m_feeds.Url("/big.xml"));
    testfiles::CTempDir logDir("qv_log");
    const std::string log = (logDir.Path() / "reader.log").string();
    ASSERT_TRUE(LogToFile(log));
    // The files may grow by a few pages (a stamp), not by the feed's items.
    const fs::path db = m_dir / "Data" / "KXClient.mdb";
    std::error_code ec;
    const uintmax_t wal = fs::file_size(db.string() + "-wal", ec);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = std::max<uintmax_t>(fs::file_size(db), ec ? 0 : wal) + 16384;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    StartJobs();
    const bool refreshed = Serve([&] { return m_frame.RefreshCount(big) >= 1; });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    LogToStderr();
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(Items(big), 0);
    EXPECT_EQ(UpdateTime(big), "1900-01-01 00:00:00");
    EXPECT_TRUE(m_frame.HasStatus("警告：更新博客 big 信息失败!"));
    EXPECT_NE(ReadAll(log).find("were not stored"), std::string::npos) << ReadAll(log);

    // With room again, the next tick stores it.
    ASSERT_TRUE(Serve([&] { return Items(big) == items; }));
    EXPECT_NE(UpdateTime(big), "1900-01-01 00:00:00");
}

TEST_F(RefreshRoadTest, TheTickQueuesDueFeedsAndReportsABrokenQuery) {
    std::vector<DWORD> asked;
    CMessageWindow recorder(m_loop.get(), [&](UINT m, WPARAM w, LPARAM) {
        if (m == WM_REFRESH_BLOG) asked.push_back(static_cast<DWORD>(w));
        return LRESULT(1);
    });
    SetAppMainWindow(recorder.GetHwnd());
    const int b = AddFeed("b", "http://127.0.0.1:1/b");
    const int a = AddFeed("a", "http://127.0.0.1:1/a");
    AddFeed("recent", "http://127.0.0.1:1/r", CDateTime::Now());
    EXPECT_EQ(m_frame.OnAutoRefresh(), 1);
    // The due query orders by title; queued last to first.
    EXPECT_EQ(asked, (std::vector<DWORD>{static_cast<DWORD>(b), static_cast<DWORD>(a)}));
    EXPECT_EQ(m_frame.resets, 1);

    CloseDatabase();
    EXPECT_EQ(m_frame.OnAutoRefresh(), -1);
    EXPECT_EQ(m_frame.status.back(), "系统自动更新博客日记失败,很可能数据库不完整!!!");
}

TEST_F(RefreshRoadTest, ReleasingTheJobsWhileATickWaitsDoesNotDeadlock) {
    std::atomic<int> ticks{0};
    CMessageLoop otherUi;  // never run: a send to it blocks
    auto stuck = std::make_unique<CMessageWindow>(&otherUi, [&](UINT, WPARAM, LPARAM) {
        ++ticks;
        return LRESULT(1);
    });
    SetAppMainWindow(stuck->GetHwnd());
    SetPeriodicJobTimes(kJobRefreshTick, {5, 5});
    StartJobs();
    // A run has begun and is blocked in its send.
    const HWND blocked = stuck->GetHwnd();
    ASSERT_TRUE(qvtest::WaitUntil([blocked] { return GetBlockedSenderCount(blocked) >= 1; }));
    ReleaseTimerQueue();  // returns although runs are blocked in their sends
    EXPECT_TRUE(ArePeriodicJobsReleased());
    EXPECT_FALSE(WaitForPeriodicJobs(50));
    // The window going releases them.
    SetAppMainWindow(0);
    stuck.reset();
    EXPECT_TRUE(WaitForPeriodicJobs(5000));
    EXPECT_EQ(ticks.load(), 0);
    // A tick that reaches the frame after the release queues nothing.
    AddFeed("late", "http://127.0.0.1:1/late");
    EXPECT_EQ(m_frame.OnAutoRefresh(), 1);
    EXPECT_EQ(Queue().GetCount(), 0);
}

// A worker may already hold a run when the exit releases the jobs; the exit
// then waits only for the runs that have begun, so a run that begins later
// must do nothing at all.
TEST_F(RefreshRoadTest, ARunThatBeginsAfterTheReleaseDoesNothing) {
    std::vector<UINT> seen;
    CMessageWindow main(m_loop.get(), [&](UINT m, WPARAM, LPARAM) {
        seen.push_back(m);
        return LRESULT(1);
    });
    SetAppMainWindow(main.GetHwnd());
    const auto run = [](int job) {
        PeriodicTimerCallback(reinterpret_cast<void*>(static_cast<std::intptr_t>(job)), TRUE);
    };
    // Before the release a run reaches the main window.
    run(kJobRefreshTick);
    EXPECT_EQ(seen, std::vector<UINT>{WM_AUTO_REFRESH_BLOGS});

    ReleaseTimerQueue();
    seen.clear();
    Queue().AddID(7, FALSE);
    for (int job : {kJobMessagePoll, kJobRefreshTick, kJobQueuePump}) run(job);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(GetActiveAsyncRequestCount(), 0);  // no poll request started
    EXPECT_EQ(Queue().GetStartCount(), 0);
    EXPECT_EQ(Queue().GetCount(), 1);  // still waiting, not taken
    EXPECT_TRUE(WaitForPeriodicJobs(0));
    SetAppMainWindow(0);
}

}  // namespace

// Without a server address (a fresh profile's) the refresh fetches the feed
// alone and the message poll asks nothing: no request can reach a server
// that is not set, and no warning says it failed.
TEST_F(RefreshRoadTest, WithoutAServerAddressNeitherTheRefreshNorThePollAsksOne) {
    Settings().ChangeNetwork([](CNetworkSettings& n) { n.SERVER = " "; });
    const int a = ServedFeed("alpha", 2);
    PollServerMessages(Settings());
    ManualRefresh({a});
    ASSERT_TRUE(Serve([&] { return m_frame.RefreshCount(a) && Queue().GetCount() == 0; }));
    EXPECT_EQ(Items(a), 2);
    EXPECT_EQ(m_frame.RefreshCount(a), 1) << "the caption is rewritten once";
    // A moment for a request that should not have been sent.
    Serve([] { return false; }, 300);
    EXPECT_TRUE(m_frame.status.empty()) << m_frame.status.front();
    EXPECT_TRUE(m_account.Requests().empty());
    EXPECT_EQ(m_feeds.RequestCount("/alpha.xml"), 1u);
}
