// The reading windows' tab row: the tab outline, widths, caption places,
// icon zone and click memory as plain arithmetic; then the painted row on
// the display, clicked with real mouse events (the icon of a feed page,
// double clicks, the two menus), alone and in the main frame.
#include "mainwnd/frame/readingtabs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/toolkit/commandids.h"
#include "core/app/commands.h"
#include "feeds/idqueuehelper.h"
#include "frametestfixture.h"
#include "mainwnd/app/resourceids.h"
#include "mainwnd/frame/childframe.h"
#include "mainwnd/frame/mainframe.h"
#include "media/downloadwindow/mediadownloaddlg.h"
#include "screengrab.h"
#include "userinput.h"
#include "wxtestutil.h"

namespace fs = std::filesystem;

namespace {

std::vector<CTabPoint> P(std::initializer_list<CTabPoint> points) {
    return points;
}

TEST(ReadingTabModel, OutlineOfATopAndABottomTab) {
    // L 10, T 0, R 110, B 24: H 24, W 100.
    const CTabShape top = MakeTabShape(10, 0, 110, 24, false);
    EXPECT_EQ(top.fill, P({{109, 23}, {109, 2}, {14, 2}, {-6, 22}}));
    EXPECT_EQ(top.border,
              P({{110, 22}, {110, 2}, {108, 0}, {17, 0}, {12, 2}, {-8, 22}, {-10, 22}}));
    EXPECT_EQ(top.light, P({{109, 22}, {109, 2}, {107, 0}}));
    EXPECT_EQ(top.shadow, P({{107, 1}, {16, 1}, {11, 4}, {-8, 23}}));
    EXPECT_EQ(top.joinX, -9);
    EXPECT_EQ(top.joinY, 23);
    EXPECT_EQ(top.joinLength, 120);
    // The slant reaches H - 4 left of L, no further.
    EXPECT_EQ(top.border.back().x, 10 - TabSlant(24));

    const CTabShape bottom = MakeTabShape(10, 0, 110, 24, true);
    EXPECT_EQ(bottom.fill, P({{109, 0}, {109, 23}, {14, 23}, {-7, 1}}));
    EXPECT_EQ(bottom.border,
              P({{110, 1}, {110, 22}, {108, 24}, {17, 24}, {12, 22}, {-9, 1}, {-11, 1}}));
    EXPECT_EQ(bottom.light, P({{109, 1}, {109, 22}, {107, 24}}));
    EXPECT_EQ(bottom.shadow, P({{107, 23}, {16, 23}, {11, 20}, {-9, 0}}));
    EXPECT_EQ(bottom.joinX, -10);
    EXPECT_EQ(bottom.joinY, 0);
    EXPECT_EQ(bottom.joinLength, 121);
}

TEST(ReadingTabModel, WidthsCaptionPlacesAndTheIconZone) {
    struct {
        int width, minimum, maximum, expected;
    } clamps[] = {
        {50, 0, 0, 58}, {10, 40, 0, 40}, {300, 0, 240, 240}, {50, 60, 100, 60}, {50, -5, -5, 58}};
    for (const auto& c : clamps)
        EXPECT_EQ(ClampTabWidth(c.width, c.minimum, c.maximum), c.expected) << c.width;
    EXPECT_EQ(TabBodyWidth(100, true, 16, 0, 0), 136);
    EXPECT_EQ(TabBodyWidth(100, false, 16, 0, 0), 120);

    CTabCaptionLayout l = LayoutTabCaption(10, 0, 146, 24, true, 16);
    EXPECT_TRUE(l.icon);
    EXPECT_EQ(l.iconX, 19);
    EXPECT_EQ(l.iconY, 4);
    EXPECT_EQ(l.textLeft, 37);
    EXPECT_EQ(l.textRight, 140);
    l = LayoutTabCaption(10, 0, 146, 24, false, 16);
    EXPECT_FALSE(l.icon);
    EXPECT_EQ(l.textLeft, 20);
    // No room for the icon: none is drawn.
    l = LayoutTabCaption(10, 0, 30, 24, true, 16);
    EXPECT_FALSE(l.icon);

    // The drawn icon (but its last column) lies in the zone that answers
    // its click.
    l = LayoutTabCaption(100, 0, 236, 24, true, 16);
    for (int x = l.iconX; x < l.iconX + 15; ++x) EXPECT_TRUE(IsInTabIconZone(100, x)) << x;
    EXPECT_FALSE(IsInTabIconZone(100, 103));
    EXPECT_TRUE(IsInTabIconZone(100, 104));
    EXPECT_TRUE(IsInTabIconZone(100, 123));
    EXPECT_FALSE(IsInTabIconZone(100, 124));
}

TEST(ReadingTabModel, OnlyTwoClicksOnOneTabInTimeAreADoubleClick) {
    std::int64_t now = 0;
    CTabClickMemory clicks([&] { return now; }, 500);
    int a = 0, b = 0;
    EXPECT_FALSE(clicks.OnClick(&a));
    now = 300;
    EXPECT_TRUE(clicks.OnClick(&a));
    now = 400;
    EXPECT_FALSE(clicks.OnClick(&a)) << "a third click starts again";
    now = 1000;
    EXPECT_FALSE(clicks.OnClick(&a)) << "600 ms is too late";
    now = 1100;
    EXPECT_FALSE(clicks.OnClick(&b)) << "another tab";
    now = 1200;
    EXPECT_FALSE(clicks.OnClick(&a));
    now = 1300;
    clicks.Forget();
    EXPECT_FALSE(clicks.OnClick(&a));
}

// The buttons as the display's test extension numbers them.
constexpr int kLeft = 1, kRight = 3;

// Clicks (twice for a double click) at a screen point and waits for what
// the click does; true when that showed.
bool ClickAt(const wxPoint& at, const std::function<bool()>& effect, int button = kLeft,
             int clicks = 1) {
    return qvtest::Click(at, clicks, button) && RunEventLoopUntil(effect);
}

wxPoint CaptionPoint(const wxRect& tab) {
    return wxPoint(tab.x + tab.width - 12, tab.y + tab.height / 2);
}
wxPoint IconPoint(const wxRect& tab) {
    return wxPoint(tab.x + 14, tab.y + tab.height / 2);
}

class ReadingTabsTest : public testing::Test {
protected:
    void SetUp() override {
        RegisterProgramResources();
        m_frame = new wxFrame(nullptr, wxID_ANY, "tabs", wxPoint(0, 0), wxSize(760, 220));
        m_tabs = new CReadingTabs(m_frame);
        m_tabs->SetTabImages(MakeFeedTabImages());
        for (const char* caption : {"空白页", "新浪博客 - 首页", "Planet feed"}) {
            auto* page = new wxPanel(m_tabs);
            page->SetBackgroundColour(*wxWHITE);
            m_tabs->AddPage(page, wxString::FromUTF8(caption), false);
            m_pages.push_back(page);
        }
        m_tabs->SetSelection(0);
        m_tabs->SetTabImage(m_pages[2], 4);
        m_tabs->onSubscribe = [this](wxWindow* p) { m_subscribed.push_back(p); };
        m_tabs->onClose = [this](wxWindow* p) {
            m_closed.push_back(p);
            m_tabs->DeletePage(m_tabs->GetPageIndex(p));
        };
        m_tabs->onCommand = [this](UINT id) { m_commands.push_back(id); };
        m_tabs->isEnabled = [](UINT id) { return id != ID_OPEN_IN_BROWSER; };
        m_tabs->runMenu = [this](wxMenu& menu, const wxPoint&) {
            std::vector<std::pair<UINT, bool>> items;
            for (wxMenuItem* item : menu.GetMenuItems())
                if (!item->IsSeparator())
                    items.push_back({CommandFromWxId(item->GetId()), item->IsEnabled()});
            m_menus.push_back(items);
            return m_menuAnswer;
        };
        m_frame->Show();
        m_frame->Raise();
        ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->IsShownOnScreen(); }));
        m_tabs->HookTabControls();
        ASSERT_TRUE(RunUntilSteady([&] { return TabRects(); },
                                   [&] {
                                       for (const wxRect& r : TabRects())
                                           if (r.IsEmpty()) return false;
                                       return true;
                                   }))
            << "the tabs have their places";
    }
    // The frame is gone before the next test puts its own in the same place.
    void TearDown() override {
        auto gone = std::make_shared<bool>(false);
        m_frame->Bind(wxEVT_DESTROY, [gone, frame = m_frame](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == frame) *gone = true;
            e.Skip();
        });
        m_frame->Destroy();
        EXPECT_TRUE(RunEventLoopUntil([&] { return *gone; }));
    }
    wxRect TabRect(wxWindow* page) {
        wxRect r;
        EXPECT_TRUE(m_tabs->GetTabScreenRect(page, r));
        return r;
    }
    std::vector<wxRect> TabRects() {
        std::vector<wxRect> rects;
        for (wxWindow* page : m_pages) {
            wxRect r;
            m_tabs->GetTabScreenRect(page, r);
            rects.push_back(r);
        }
        return rects;
    }

    wxFrame* m_frame = nullptr;
    CReadingTabs* m_tabs = nullptr;
    std::vector<wxWindow*> m_pages;
    std::vector<wxWindow*> m_subscribed, m_closed;
    std::vector<UINT> m_commands;
    std::vector<std::vector<std::pair<UINT, bool>>> m_menus;
    int m_menuAnswer = wxID_NONE;
    qvtest::CPointerBack m_pointerBack;
};

TEST_F(ReadingTabsTest, PaintedTabsWithIconsAndTheirClicks) {
    // Every tab was drawn, left to right, the feed page's with its icon.
    const wxRect r0 = TabRect(m_pages[0]), r1 = TabRect(m_pages[1]), r2 = TabRect(m_pages[2]);
    EXPECT_LT(r0.GetRight(), r1.x);
    EXPECT_LT(r1.GetRight(), r2.x);
    EXPECT_EQ(r0.y, r2.y);
    const wxRect row(m_tabs->GetTabControls().front()->GetScreenRect());
    const wxImage shot = WaitPainted(row, "reading_tab_row");
    ASSERT_TRUE(shot.IsOk());
    auto pixel = [&](const wxPoint& screen) {
        return PixelRgb(shot, screen.x - row.x, screen.y - row.y);
    };
    // The selected tab is white inside, the others are not.
    EXPECT_EQ(pixel(wxPoint(r0.x + r0.width - 4, r0.y + 4)), 0xFFFFFFu);
    EXPECT_NE(pixel(wxPoint(r1.x + r1.width - 4, r1.y + 4)), 0xFFFFFFu);
    // The feed icon (orange) is drawn where its click is answered.
    int orange = 0;
    for (int x = r2.x + 4; x < r2.x + 24; ++x)
        for (int y = r2.y; y < r2.GetBottom(); ++y) {
            const unsigned c = pixel(wxPoint(x, y));
            orange += (c >> 16) > 0xD0 && ((c >> 8) & 0xFF) < 0xC0 && (c & 0xFF) < 0x80;
        }
    EXPECT_GT(orange, 40);
    // An image the list does not hold still shows an icon.
    m_tabs->SetTabImage(m_pages[1], 99);
    EXPECT_EQ(m_tabs->GetTabImage(m_pages[1]), 99);
    EXPECT_TRUE(m_tabs->GetPageBitmap(1).IsOk());
    m_tabs->SetTabImage(m_pages[1], -1);
    EXPECT_FALSE(m_tabs->GetPageBitmap(1).IsOk());

    // The icon of the feed page subscribes to it, though another tab is
    // active; the same click on a tab without an icon only selects it.
    ClickAt(IconPoint(r2), [&] { return !m_subscribed.empty(); });
    ASSERT_EQ(m_subscribed.size(), 1u);
    EXPECT_EQ(m_subscribed[0], m_pages[2]);
    EXPECT_EQ(m_tabs->GetSelection(), 2);
    // The click has landed once its tab is selected.
    ClickAt(IconPoint(TabRect(m_pages[1])), [&] { return m_tabs->GetSelection() == 1; });
    EXPECT_EQ(m_subscribed.size(), 1u);
    EXPECT_EQ(m_tabs->GetSelection(), 1);

    // Clicks on two tabs in a row close neither; a double click closes its tab.
    ClickAt(CaptionPoint(TabRect(m_pages[0])), [&] { return m_tabs->GetSelection() == 0; });
    ClickAt(CaptionPoint(TabRect(m_pages[1])), [&] { return m_tabs->GetSelection() == 1; });
    EXPECT_TRUE(m_closed.empty());
    // Longer than the double-click time: the double click below starts
    // afresh, whatever the last click was.
    PumpEvents(700);
    ClickAt(
        CaptionPoint(TabRect(m_pages[0])), [&] { return !m_closed.empty(); }, kLeft, 2);
    ASSERT_FALSE(m_closed.empty());
    EXPECT_EQ(m_closed[0], m_pages[0]);
    EXPECT_EQ(m_tabs->GetPageCount(), 2u);
    wxRect gone;
    EXPECT_FALSE(m_tabs->GetTabScreenRect(m_pages[0], gone)) << "a closed tab is forgotten";
}

TEST_F(ReadingTabsTest, TheTabMenuAndTheRowMenu) {
    // Over a tab: popup 8, with its tab selected; "关闭" closes that tab.
    m_menuAnswer = WxIdFromCommand(ID_FILE_CLOSE);
    ClickAt(
        CaptionPoint(TabRect(m_pages[1])), [&] { return !m_menus.empty(); }, kRight);
    ASSERT_EQ(m_menus.size(), 1u);
    const std::vector<std::pair<UINT, bool>> tabMenu = {
        {ID_FILE_CLOSE, true},   {ID_NEW_WINDOW, true},     {ID_OPEN_IN_BROWSER, false},
        {ID_FULL_SCREEN, true},  {ID_BROWSER_BACK, true},   {ID_BROWSER_FORWARD, true},
        {ID_BROWSER_STOP, true}, {ID_BROWSER_REFRESH, true}};
    EXPECT_EQ(m_menus[0], tabMenu);
    ASSERT_EQ(m_closed.size(), 1u);
    EXPECT_EQ(m_closed[0], m_pages[1]);

    // Beside the tabs: popup 9; its command goes to the frame.
    m_menuAnswer = WxIdFromCommand(ID_NEW_WINDOW);
    const wxRect row(m_tabs->GetTabControls().front()->GetScreenRect());
    ClickAt(
        wxPoint(row.GetRight() - 60, row.y + row.height / 2), [&] { return m_menus.size() == 2; },
        kRight);
    ASSERT_EQ(m_menus.size(), 2u);
    const std::vector<std::pair<UINT, bool>> rowMenu = {{ID_NEW_WINDOW, true},
                                                        {ID_FULL_SCREEN, true}};
    EXPECT_EQ(m_menus[1], rowMenu);
    EXPECT_EQ(m_commands, std::vector<UINT>{ID_NEW_WINDOW});

    // A cancelled menu does nothing.
    m_menuAnswer = wxID_NONE;
    ClickAt(
        CaptionPoint(TabRect(m_pages[2])), [&] { return m_menus.size() == 3; }, kRight);
    EXPECT_EQ(m_menus.size(), 3u);
    EXPECT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(m_closed.size(), 1u);
}

// The row in the main frame: the views' tab icons, the subscribe click
// through the add-blog dialog and the menu's commands through the router.
class CRecordingAddBlog : public IAddBlogDialog {
public:
    int RunAddBlog(wxWindow*, const std::string& address) override {
        addresses.push_back(address);
        return 0;
    }
    std::vector<std::string> addresses;
};

class ReadingTabsFrameTest : public qvtest::CFrameTest {
protected:
    ReadingTabsFrameTest() : CFrameTest("qv-tab-frame") {}
    qvtest::CPointerBack m_pointerBack;
};

TEST_F(ReadingTabsFrameTest, AFeedPageTabSubscribesAndTheMenusRunCommands) {
    CRecordingAddBlog addBlog;
    m_frame->SetAddBlogDialog(&addBlog);
    CReadingTabs* tabs = m_frame->GetReadingTabs();
    std::vector<CChildFrame*> windows;
    for (int i = 0; i < 3; ++i) windows.push_back(m_frame->NewReadingWindow());
    ASSERT_EQ(m_frame->GetReadingWindowCount(), 3);
    CQuorvelView* feedView = windows[1]->GetActiveView();
    // The view's feed animation sets its tab's image through the frame.
    m_frame->SetViewTabImage(feedView, 0);
    EXPECT_EQ(m_frame->GetViewTabImage(feedView), 0);
    m_frame->OnViewTitleChanged(feedView, "订阅源");
    tabs->SetSelection(0);
    tabs->HookTabControls();
    wxRect feedTab;
    const auto feedTabRect = [&] {
        wxRect r;
        return m_frame->GetViewTabRect(feedView, r) ? r : wxRect();
    };
    ASSERT_TRUE(RunUntilSteady(feedTabRect, [&] { return !feedTabRect().IsEmpty(); }))
        << "the feed's tab has its place";
    ASSERT_TRUE(m_frame->GetViewTabRect(feedView, feedTab));
    SaveScreenshot(wxRect(tabs->GetScreenPosition(), wxSize(tabs->GetSize().x, feedTab.height + 8)),
                   "mainframe_tab_row");

    ClickAt(IconPoint(feedTab), [&] { return !addBlog.addresses.empty(); });
    ASSERT_EQ(addBlog.addresses.size(), 1u);
    EXPECT_EQ(addBlog.addresses[0], feedView->GetLocationURL());
    EXPECT_EQ(m_frame->GetActiveHtmlView(), feedView);

    // "新建窗口" from the row's menu runs through the router; "关闭" closes
    // the tab it was opened over.
    tabs->runMenu = [](wxMenu&, const wxPoint&) { return WxIdFromCommand(ID_NEW_WINDOW); };
    const wxRect row(tabs->GetTabControls().front()->GetScreenRect());
    ClickAt(
        wxPoint(row.GetRight() - 40, row.y + row.height / 2),
        [&] { return m_frame->GetReadingWindowCount() == 4; }, kRight);
    EXPECT_EQ(m_frame->GetReadingWindowCount(), 4);
    tabs->runMenu = [](wxMenu&, const wxPoint&) { return WxIdFromCommand(ID_FILE_CLOSE); };
    wxRect first;
    ASSERT_TRUE(m_frame->GetViewTabRect(windows[0]->GetActiveView(), first));
    ClickAt(
        CaptionPoint(first), [&] { return m_frame->GetReadingWindowCount() == 3; }, kRight);
    EXPECT_EQ(m_frame->GetReadingWindowCount(), 3);
    EXPECT_EQ(tabs->GetPageIndex(windows[0]), wxNOT_FOUND);
    m_frame->SetAddBlogDialog(nullptr);
}

// The frame opens a download window for an address: trimmed, shown, and
// gone with its close button.
TEST_F(ReadingTabsFrameTest, TheFrameOpensADownloadWindow) {
    CMediaDownloadDlg* dlg = m_frame->OpenDownloadWindow("  http://127.0.0.1:9/a.mp3 \r\n", 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsShown());
    EXPECT_EQ(dlg->GetSourceUrl(), "http://127.0.0.1:9/a.mp3");
    EXPECT_EQ(dlg->GetProtocol(), kProtocolHttp);
    EXPECT_TRUE(dlg->GetDownloadButton()->IsEnabled());
    bool gone = false;
    dlg->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == dlg) gone = true;
        e.Skip();
    });
    dlg->OnCancel();
    EXPECT_TRUE(RunEventLoopUntil([&] { return gone; }, 2000));
}

}  // namespace
