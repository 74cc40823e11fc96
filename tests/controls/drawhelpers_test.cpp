// The drawing helpers: buffered painting, memory bitmaps, fonts kept as
// settings, icons.
#include "controls/art/drawhelpers.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "wxtestutil.h"

namespace {

// Converts the whole bitmap on each call; the point must lie inside it, and alpha is left out.
wxColour PixelAt(const wxBitmap& bmp, int x, int y) {
    wxImage img = bmp.ConvertToImage();
    return wxColour(img.GetRed(x, y), img.GetGreen(x, y), img.GetBlue(x, y));
}

TEST(DoubleBufferDC, CopiesOnlyItsRectangleBack) {
    wxBitmap target(40, 40, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLUE_BRUSH);
        dc.Clear();
        {
            // The buffer copies back when this block ends, so it must be destroyed while the
            // target is still selected into dc.
            CDoubleBufferDC buffer(dc, wxRect(10, 10, 20, 20));
            // The buffer starts in the target's background colour...
            buffer.SetPen(*wxTRANSPARENT_PEN);
            buffer.SetBrush(*wxRED_BRUSH);
            // ...and covers logical coordinates of the target.
            buffer.DrawRectangle(10, 10, 10, 20);
        }
        dc.SelectObject(wxNullBitmap);
    }
    EXPECT_EQ(PixelAt(target, 5, 5), *wxBLUE);    // outside: untouched
    EXPECT_EQ(PixelAt(target, 12, 15), *wxRED);   // drawn in the buffer
    // x 25 is inside the buffer (10 to 29) but right of the red (10 to 19).
    EXPECT_EQ(PixelAt(target, 25, 15), *wxBLUE);  // the buffer's own fill
    EXPECT_EQ(PixelAt(target, 35, 35), *wxBLUE);
}

TEST(BitmapDC, DetachedBitmapOutlivesTheDC) {
    wxBitmap kept;
    {
        CBitmapDC dc(8, 6, nullptr, RGB(0, 128, 255));
        EXPECT_TRUE(dc.OwnsBitmap());
        // The bitmap passes to kept here and must survive the destructor that ends this block.
        kept = dc.DetachBitmap();
        EXPECT_FALSE(dc.OwnsBitmap());
        EXPECT_FALSE(dc.DetachBitmap().IsOk());  // only once
    }
    ASSERT_TRUE(kept.IsOk());
    EXPECT_EQ(kept.GetSize(), wxSize(8, 6));
    EXPECT_EQ(PixelAt(kept, 7, 5), wxColour(0, 128, 255));
}

// Each setter returns the value it replaces, so a caller can put it back; SetBold reports only
// whether the old weight counted as bold, so an old 600 comes back as TRUE and the number is lost.
TEST(SimpleFont, ChangesOneSettingAtATime) {
    CSimpleFont font("宋体");
    EXPECT_EQ(font.GetLogFont().height, -12);
    EXPECT_EQ(font.GetLogFont().weight, 400);
    EXPECT_FALSE(font.SetBold(TRUE));  // it was normal
    EXPECT_EQ(font.GetLogFont().weight, 700);
    EXPECT_TRUE(font.SetBold(FALSE));  // it was bold
    EXPECT_EQ(font.GetLogFont().weight, 400);
    EXPECT_EQ(font.SetHeight(-16), -12);
    EXPECT_EQ(font.SetWeight(600), 400);
    EXPECT_TRUE(font.SetBold(FALSE));  // 600 counts as bold
    EXPECT_EQ(font.SetItalic(1), 0);
    EXPECT_TRUE(font.GetFont().IsOk());
    EXPECT_EQ(font.GetFont().GetStyle(), wxFONTSTYLE_ITALIC);
    EXPECT_EQ(font.GetLogFont().height, -16);
}

TEST(IconHolder, HoldsOne32PixelIcon) {
    CIconHolder holder;
    EXPECT_TRUE(holder.LoadIconResource(176).IsOk());
    EXPECT_EQ(holder.GetIcon().GetSize(), wxSize(32, 32));
    // A failed load must also drop the icon held before, so that GetIcon cannot hand out a stale
    // one.
    EXPECT_FALSE(holder.LoadIconResource(9999).IsOk());
    EXPECT_FALSE(holder.GetIcon().IsOk());
    EXPECT_FALSE(holder.LoadIconFile("/nonexistent.ico").IsOk());
}

class CCountingWnd : public CCustomClassWnd {
public:
    int draws = 0;

protected:
    void OnDraw(wxDC& dc) override { ++draws; }
};

TEST(CustomClassWnd, PaintsThroughOnDraw) {
    wxFrame frame(nullptr, wxID_ANY, "custom", wxDefaultPosition, wxSize(120, 90));
    // The frame is the parent and deletes both windows with itself, so there is no delete here.
    CCountingWnd* a = new CCountingWnd;
    CCountingWnd* b = new CCountingWnd;
    ASSERT_TRUE(a->Create(0, wxRect(0, 0, 50, 50), &frame, wxID_ANY));
    ASSERT_TRUE(b->Create(0, wxRect(60, 0, 50, 50), &frame, wxID_ANY));
    frame.Show();
    a->Refresh();
    a->Update();
    // A paint may not come before events are handled, so the loop runs until the first one is
    // counted.
    EXPECT_TRUE(RunEventLoopUntil([&] { return a->draws > 0; }, 3000));
}

}  // namespace
