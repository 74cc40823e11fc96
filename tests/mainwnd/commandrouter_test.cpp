// The frame's rules without a window: the command router, the queue pane,
// the address box width, the typed-address history, the grey picture and
// the panes' first show.
#include "mainwnd/frame/commandrouter.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app/commands.h"
#include "mainwnd/frame/mainframemodel.h"
#include "platform/registry.h"
#include "testfiles.h"

namespace {

TEST(CommandRouter, RunsACommandOnlyWhileItsRuleEnablesIt) {
    CCommandRouter router;
    int runs = 0;
    bool enabled = false;
    // Both lambdas capture by reference, so the rule is asked afresh at each Execute: setting
    // enabled to true further down is enough, without adding the command again.
    router.Add(
        ID_SYSTEM_SETTINGS, [&] { ++runs; }, [&] { return enabled; });
    // A command added this way is known but can't run, unlike 4711, which has no entry at all.
    // Execute returns false for both; IsKnown tells them apart.
    router.AddDisabled({ID_LOGON, ID_PUBLISH_BLOG});
    EXPECT_FALSE(router.Execute(ID_SYSTEM_SETTINGS));
    EXPECT_FALSE(router.Execute(ID_PUBLISH_BLOG));
    EXPECT_FALSE(router.Execute(0));
    EXPECT_FALSE(router.Execute(4711));  // unknown
    EXPECT_EQ(runs, 0);
    enabled = true;
    EXPECT_TRUE(router.Execute(ID_SYSTEM_SETTINGS));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(router.IsEnabled(0));
    EXPECT_TRUE(router.IsKnown(ID_LOGON));
    EXPECT_FALSE(router.IsEnabled(ID_LOGON));
    // A handler may replace its own entry while it runs.
    router.Add(1, [&] { router.Add(1, [&] { runs += 10; }); });
    // The first run only swaps the entry and leaves runs at 1; the second runs the replacement and
    // adds 10, giving 11. The router must therefore keep the running handler alive while its entry
    // is overwritten.
    EXPECT_TRUE(router.Execute(1));
    EXPECT_TRUE(router.Execute(1));
    EXPECT_EQ(runs, 11);
    bool open = true;
    router.Add(
        ID_VIEW_BLOG_PANE, [&] { open = !open; }, {}, [&] { return open; });
    EXPECT_TRUE(router.IsChecked(ID_VIEW_BLOG_PANE));
    router.Execute(ID_VIEW_BLOG_PANE);
    EXPECT_FALSE(router.IsChecked(ID_VIEW_BLOG_PANE));
    // This entry was added without a check rule, and such a command reads as unchecked.
    EXPECT_FALSE(router.IsChecked(ID_SYSTEM_SETTINGS));
}

TEST(MainFrameModel, QueuePaneAddressWidthAndFade) {
    // Zero and negative counts give an empty text. Others are padded with spaces to three
    // characters, and longer numbers keep their last three digits, zeros included: 100000 becomes
    // "000".
    const std::pair<int, const char*> queue[] = {
        {0, ""}, {-2, ""}, {7, "  7"}, {42, " 42"}, {999, "999"}, {1234, "234"}, {100000, "000"}};
    for (auto [count, text] : queue) EXPECT_EQ(FormatQueuePaneText(count), text) << count;

    // The box gets the width less the second argument and 80 more, but at least 100: 1280 - 300 -
    // 80 = 900, while 200 - 380 would be negative and gives 100.
    EXPECT_EQ(AddressBoxWidth(1280, 300), 900);
    EXPECT_EQ(AddressBoxWidth(481, 300), 101);
    EXPECT_EQ(AddressBoxWidth(480, 300), 100);
    EXPECT_EQ(AddressBoxWidth(200, 300), 100);

    // The pure colours give 255 times 0.299, 0.587 and 0.114 with the fraction dropped, so 149.685
    // becomes 149. Dropping it per channel would turn 10, 10, 10 into 2 + 5 + 1 = 8; a grey must
    // stay as it is.
    const struct {
        unsigned char in[3], out;
    } pixels[] = {{{0xC0, 0xC0, 0xC0}, 0xC0},
                  {{0xC0, 0xC0, 0xC1}, 0xC0},
                  {{255, 0, 0}, 76},
                  {{0, 255, 0}, 149},
                  {{0, 0, 255}, 29},
                  {{10, 10, 10}, 10},
                  {{0, 0, 0}, 0}};
    for (const auto& p : pixels) {
        // None of these start values is an expected grey, so a channel left unwritten fails the
        // test.
        unsigned char out[3] = {1, 2, 3};
        GrayPixel(p.in, out);
        EXPECT_EQ(out[0], p.out);
        EXPECT_EQ(out[1], p.out);
        EXPECT_EQ(out[2], p.out);
    }
    unsigned char dst[3] = {200, 100, 0};
    const unsigned char src[3] = {0, 100, 255};
    // 51 of 255 is a fifth, so each byte moves a fifth of the way to the source: 200 towards 0
    // gives 160, 0 towards 255 gives 51.
    BlendOver(src, dst, 3, 51);
    EXPECT_EQ(dst[0], 160);
    EXPECT_EQ(dst[1], 100);
    EXPECT_EQ(dst[2], 51);
    int counter = 0, ticks = 0;
    while (counter < 255) {
        counter = NextFadeCounter(counter);
        ++ticks;
    }
    EXPECT_EQ(ticks, 51);  // about five seconds at 100 ms
    EXPECT_EQ(NextFadeCounter(255), 255);
}

TEST(MainFrameModel, PanesAreMadeOnTheirFirstShowOnly) {
    // Panes named here start open but not made; the account pane, left out, starts closed.
    CPaneStates panes({ID_VIEW_BLOG_PANE, ID_VIEW_FAV_PANE});
    EXPECT_TRUE(panes.IsOpen(ID_VIEW_FAV_PANE));
    EXPECT_FALSE(panes.IsMade(ID_VIEW_FAV_PANE));
    // True means that the pane has to be made now; later shows return false.
    EXPECT_TRUE(panes.OnShow(ID_VIEW_BLOG_PANE));
    EXPECT_FALSE(panes.OnShow(ID_VIEW_BLOG_PANE));
    EXPECT_FALSE(panes.Toggle(ID_VIEW_BLOG_PANE));  // closed
    EXPECT_TRUE(panes.Toggle(ID_VIEW_BLOG_PANE));   // open again, not made again
    EXPECT_TRUE(panes.IsMade(ID_VIEW_BLOG_PANE));
    // Toggle returns the new open state, and opening a pane this way also marks it as made.
    EXPECT_TRUE(panes.Toggle(ID_VIEW_ACCOUNT_PANE));
    EXPECT_TRUE(panes.IsMade(ID_VIEW_ACCOUNT_PANE));
}

class TypedUrlsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.Ok());
        m_dir = m_tmp.Path().string();
        // The value is copied because setenv may invalidate the pointer. m_had keeps an unset
        // variable apart from an empty one, so that TearDown can restore either.
        const char* old = getenv("QV_REGISTRY_DIR");
        m_saved = old ? old : "";
        m_had = old != nullptr;
        setenv("QV_REGISTRY_DIR", m_dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_had)
            setenv("QV_REGISTRY_DIR", m_saved.c_str(), 1);
        else
            unsetenv("QV_REGISTRY_DIR");
    }
    // Reads the registry value directly, so the tests can check names that LoadTypedUrls would not
    // reach.
    static std::string Value(const std::string& name) {
        CRegKey key;
        std::string v;
        if (key.Open(HKEY_CURRENT_USER, kTypedUrlsKey) != ERROR_SUCCESS) return "<no key>";
        return key.QueryStringValue(name, v) == ERROR_SUCCESS ? v : "<none>";
    }
    testfiles::CTempDir m_tmp{"qv-typed"};
    std::string m_dir, m_saved;
    bool m_had = false;
};

TEST_F(TypedUrlsTest, WritesTheFirst37WithoutGapsAndForgetsRemovedOnes) {
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kTypedUrlsKey), ERROR_SUCCESS);
        key.SetStringValue("url38", "http://not.ours/");
    }
    std::vector<std::string> entries;
    for (int i = 1; i <= 40; ++i) entries.push_back("http://site" + std::to_string(i) + "/");
    entries[1].clear();  // an empty entry leaves no gap
    // The limit of 37 counts the empty entry: site1 to site37 are taken, site2 is dropped, and 36
    // values are written.
    ASSERT_TRUE(SaveTypedUrls(entries));
    EXPECT_EQ(Value("url1"), "http://site1/");
    EXPECT_EQ(Value("url2"), "http://site3/");
    EXPECT_EQ(Value("url36"), "http://site37/");  // the 37 entries held one empty
    EXPECT_EQ(Value("url37"), "<none>");
    EXPECT_EQ(Value("url38"), "http://not.ours/");
    EXPECT_EQ(LoadTypedUrls().size(), 36u);

    // A shorter list: the addresses taken out do not come back.
    ASSERT_TRUE(SaveTypedUrls({"http://a/", "http://b/"}));
    EXPECT_EQ(LoadTypedUrls(), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(Value("url3"), "<none>");
    EXPECT_EQ(Value("url38"), "http://not.ours/");
}

TEST_F(TypedUrlsTest, LoadingEndsAtTheFirstGapAndKeepsTheCase) {
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_CURRENT_USER, kTypedUrlsKey), ERROR_SUCCESS);
        key.SetStringValue("url1", "  http://Host/Case/Path  ");
        key.SetStringValue("url2", "   ");  // blank: left out, but no gap
        key.SetStringValue("url3", "http://third/");
        key.SetStringValue("url5", "http://after-the-gap/");
    }
    // url4 is missing, so url5 is never reached.
    EXPECT_EQ(LoadTypedUrls(),
              (std::vector<std::string>{"http://Host/Case/Path", "http://third/"}));
}

}  // namespace
