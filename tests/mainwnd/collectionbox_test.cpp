// The collection box: its tip text, spots, link drops through its drop
// target (synthetic data, also while the box is hidden), and a screenshot of
// the box with its clock and tip.
#include "mainwnd/boxes/collectionbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/markup/pptooltip.h"
#include "controls/toolkit/linkdroptarget.h"
#include "controls/windows/analogclock.h"
#include "mainwnd/app/resourceids.h"
#include "screengrab.h"
#include "wxtestutil.h"

namespace {

class CRecordingHost : public ICollectionBoxHost {
public:
    void RestoreMainWindow() override { calls.push_back("restore"); }
    void RunAddBlog(const std::string& address) override { calls.push_back("add:" + address); }
    void ShowBoxMenu(wxWindow*, const wxPoint&) override { calls.push_back("menu"); }
    std::vector<std::string> calls;
};

wxDragResult Drop(CCollectionBox& box, const wxDataFormat& format, const std::string& bytes) {
    CLinkDropTarget* target = box.GetLinkDropTarget();
    target->GetComposite()->SetData(format, bytes.size(), bytes.data());
    return target->DeliverReceivedData();
}

}  // namespace

TEST(CollectionBox, TipText) {
    const std::string tip = BuildCollectionTipText(CDateTime(2024, 12, 21, 9, 5, 7));
    EXPECT_EQ(tip,
              "<b><ct=0x408000><al_c>2024年12月21日 星期六 09时05分07秒</b><br>"
              "<ct=0x808000><al_c>甲辰 龙年 十一月 廿一 [冬至]<br><ct=0x00AA00><hr=100%></ct>"
              "<br>添加博客:请将IE浏览器中标有XML或RSS的链接拖到本窗口");
    // An invalid date has no weekday and no lunar date; nothing is read
    // past a table for a date beyond them.
    const std::string bad = BuildCollectionTipText(CDateTime::Invalid());
    EXPECT_NE(bad.find("<al_c>  </b>"), std::string::npos) << bad;
    EXPECT_NE(BuildCollectionTipText(CDateTime(2080, 1, 1)).find("<al_c><br>"), std::string::npos);
}

TEST(CollectionBox, Spots) {
    struct Case {
        int x, y;
        CCollectionBox::ESpot spot;
    } cases[] = {
        {57, 17, CCollectionBox::kMainWindowSpot}, {62, 22, CCollectionBox::kMainWindowSpot},
        {63, 22, CCollectionBox::kNoSpot},         {49, 34, CCollectionBox::kTipSpot},
        {52, 42, CCollectionBox::kTipSpot},        {52, 43, CCollectionBox::kNoSpot},
        {30, 25, CCollectionBox::kNoSpot}};
    for (const Case& c : cases)
        EXPECT_EQ(CCollectionBox::HitSpot({c.x, c.y}), c.spot) << c.x << "," << c.y;
}

TEST(CollectionBox, LinkDropsOpenTheAddBlogDialog) {
    CRecordingHost host;
    auto* box = new CCollectionBox(host);
    box->Show();
    EXPECT_TRUE(WaitLaidOut(box));
    // A browser's link: the first address of the list, trimmed, after the
    // main window is brought back.
    EXPECT_EQ(Drop(*box, CLinkDropTarget::UriListFormat(),
                   "# a comment\r\n  http://example.org/feed.rss  \r\nhttp://other/\r\n"),
              wxDragCopy);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"restore", "add:http://example.org/feed.rss"}));
    host.calls.clear();

    // Plain text is no link: nothing happens.
    EXPECT_EQ(Drop(*box, wxDF_UNICODETEXT, "http://example.org/text"), wxDragNone);
    EXPECT_TRUE(host.calls.empty());

    // The drop target serves while the box is hidden.
    box->SetBoxShown(FALSE);
    EXPECT_FALSE(box->IsShown());
    const std::u16string moz = u"http://example.org/atom.xml\ntitle";
    EXPECT_EQ(Drop(*box, CLinkDropTarget::MozUrlFormat(),
                   std::string(reinterpret_cast<const char*>(moz.data()), moz.size() * 2)),
              wxDragCopy);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"restore", "add:http://example.org/atom.xml"}));
    box->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(box); }));
}

TEST(CollectionBox, ClockAndTipScreenshot) {
    RegisterProgramResources();  // the tip's icon
    CRecordingHost host;
    auto* box = new CCollectionBox(host);
    box->SetClockForTesting([] { return CDateTime(2024, 12, 21, 10, 10, 30); });
    box->Show();
    box->Move(400, 300);
    ASSERT_NE(box->GetClock(), nullptr);
    box->GetClock()->SetClockSource([] { return CAnalogClock::CTime{10, 10, 30}; });
    box->GetClock()->Tick();
    EXPECT_EQ(box->GetSize(), wxSize(69, 47));
    EXPECT_TRUE(box->HasFlag(wxSTAY_ON_TOP));
    // The hands are looked at once the face is painted where it came to rest.
    ASSERT_TRUE(WaitLaidOut(box));
    EXPECT_TRUE(WaitPainted(wxRect(box->ClientToScreen(wxPoint(0, 0)), box->GetClientSize()),
                            "collection_box")
                    .IsOk());
    const wxImage shot = GrabWindow(box, "collection_box");
    ASSERT_TRUE(shot.IsOk());
    // The hands (outlined in black) stand over the light face; the face's
    // own marks are blue, so dark pixels are the hands.
    int dark = 0;
    for (int y = 5; y < 45; ++y)
        for (int x = 10; x < 50; ++x)
            if (shot.GetBlue(x, y) < 60 && shot.GetRed(x, y) < 60 && shot.GetGreen(x, y) < 60)
                ++dark;
    EXPECT_GT(dark, 20);

    // A click on the tip spot shows the tip below the point.
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition({50, 38});
    box->GetEventHandler()->ProcessEvent(click);
    CPPTooltip* tip = box->GetTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->IsTipShown());
    EXPECT_NE(tip->GetText().find("[冬至]"), std::string::npos);
    GrabWindow(tip, "collection_box_tip");
    // Any further click hides it (here on the main-window spot).
    wxMouseEvent elsewhere(wxEVT_LEFT_DOWN);
    elsewhere.SetPosition({58, 18});
    box->GetEventHandler()->ProcessEvent(elsewhere);
    EXPECT_FALSE(tip->IsTipShown());
    EXPECT_EQ(host.calls, std::vector<std::string>{"restore"});
    // The tip hides by itself after its display time.
    tip->SetDelayTime(2, 100);
    box->ShowTip({50, 38});
    EXPECT_TRUE(tip->IsTipShown());
    EXPECT_TRUE(RunEventLoopUntil([&] { return !tip->IsTipShown(); }, 3000));
    EXPECT_FALSE(tip->IsShown());
    box->Destroy();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !TopLevelStands(box); }));
}
