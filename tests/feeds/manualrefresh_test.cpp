// The manual refresh of a tree node: its feeds go ahead of the waiting due
// feeds, in list order, without duplicates, and stopping removes only the
// waiting entries of that node.
#include <gtest/gtest.h>

#include <vector>

#include "core/storage/datastore.h"
#include "feeds/idqueuehelper.h"
#include "feeds/periodicjobs.h"
#include "feeds/refreshframe.h"
#include "feedtestutil.h"
#include "testdatabase.h"

namespace {

class CQuietFrame : public CRefreshFrameBase {
public:
    CQuietFrame() : CRefreshFrameBase(TestStore()) {}
    void SetStatusText(const std::string&) override {}
    void RefreshBlogNode(int, BOOL) override {}
    void SetBlogNodeBusy(int) override {}
    void ResetNewItemCounts() override { ++resets; }
    void ShowNewItems(int, int) override {}
    void ReloadItemsIfShown(int) override {}
    IMessageViewer* GetMessageViewer() override { return nullptr; }
    void PlayDataSound(const std::string&) override {}
    int resets = 0;
};

class ManualRefreshTest : public feedtest::FeedDbTest {
protected:
    void SetUp() override {
        feedtest::FeedDbTest::SetUp();
        // Every start slot is taken, so the pump starts nothing and the
        // queue's order can be read.
        for (DWORD i = 0; i < kRefreshStartLimit; ++i) {
            Queue().AddID(kBusy + i, FALSE);
            Queue().GetID();
        }
    }
    std::vector<DWORD> Waiting() {
        std::vector<DWORD> out;
        while (DWORD id = Queue().GetID()) out.push_back(id);
        return out;
    }
    static constexpr DWORD kBusy = 900000;
    CQuietFrame frame;
    CIDQueue_Helper& Queue() { return *frame.GetRefreshQueue(); }
};

}  // namespace

TEST_F(ManualRefreshTest, ANodeGoesFirstInListOrderOnceAndStopsAlone) {
    const int group = AddFolder("组");
    const int a = AddFeed("甲", "http://127.0.0.1:9/a", group);
    const int b = AddFeed("乙", "http://127.0.0.1:9/b", group);
    const int due = AddFeed("外", "http://127.0.0.1:9/c");
    std::vector<DWORD> listed;
    ASSERT_TRUE(TestStore().GetBlogIds(group, &listed));
    ASSERT_EQ(listed.size(), 2u);

    Queue().AddID(due, FALSE);  // a due feed already waiting
    ASSERT_TRUE(frame.RefreshNode(group));
    ASSERT_TRUE(frame.RefreshNode(group));  // F5 again: nothing twice
    EXPECT_EQ(frame.GetLastRefreshedNode(), group);
    EXPECT_EQ(frame.resets, 2);
    EXPECT_EQ(Queue().GetCount(), kRefreshStartLimit + 3);

    // Stop removes the node's waiting feeds only; a second stop nothing.
    frame.OnStopRefresh();
    EXPECT_EQ(frame.GetLastRefreshedNode(), -1);
    EXPECT_EQ(Queue().GetCount(), kRefreshStartLimit + 1);
    frame.OnStopRefresh();
    EXPECT_EQ(Queue().GetCount(), kRefreshStartLimit + 1);

    // Once more: served in list order ahead of the due one,
    // which keeps its place; stopping then leaves the running ones.
    ASSERT_TRUE(frame.RefreshNode(group));
    const std::vector<DWORD> order = Waiting();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], listed[0]);
    EXPECT_EQ(order[1], listed[1]);
    EXPECT_EQ(order[2], static_cast<DWORD>(due));
    EXPECT_TRUE(Queue().IsID(a) && Queue().IsID(b));
    frame.OnStopRefresh();
    EXPECT_TRUE(Queue().IsID(a));             // running: it finishes
    EXPECT_FALSE(frame.RefreshNode(987654));  // a node that is gone
}
