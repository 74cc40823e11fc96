// The picture control for outside pictures: frame timing and disposal, the
// size and byte caps, and bytes that are no picture or a damaged one.
#include "controls/gifstatic.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "controls/gifwriter.h"
#include "wxtestutil.h"

namespace {

// Three colours: 0 red, 1 green, 2 blue.
const std::vector<BYTE> kPalette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};

CGifWriterFrame Block(int left, int top, int w, int h, BYTE index, int delay, int disposal) {
    CGifWriterFrame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.indices.assign(static_cast<size_t>(w * h), index);
    f.delay = delay;
    f.disposal = disposal;
    return f;
}

unsigned Rgb(const wxImage& i, int x, int y) {
    return (i.GetRed(x, y) << 16) | (i.GetGreen(x, y) << 8) | i.GetBlue(x, y);
}

TEST(GifPlayer, DelaysAndDisposals) {
    EXPECT_EQ(GifFrameDelayMs(30), 100);
    EXPECT_EQ(GifFrameDelayMs(200), 200);
    EXPECT_EQ(GifFrameDelayMs(-1), 100);
    EXPECT_EQ(GifFrameDelayMs(50), 50);

    // Frame 0 fills the screen red; frame 1 (green, kept) covers the left
    // half; frame 2 (blue) covers the top row and goes back to the
    // background; frame 3 (green) restores what was under it.
    const std::string gif = WriteGif(4, 2, kPalette,
                                     {Block(0, 0, 4, 2, 0, 3, 1), Block(0, 0, 2, 2, 1, 20, 1),
                                      Block(0, 0, 4, 1, 2, 10, 2), Block(2, 1, 2, 1, 1, 0, 3)});
    CGifPlayer p;
    p.m_background = wxColour(1, 2, 3);
    ASSERT_TRUE(p.Load(gif.data(), gif.size()));
    ASSERT_EQ(p.FrameCount(), 4u);
    EXPECT_EQ(p.GetSize(), wxSize(4, 2));
    EXPECT_EQ(p.GetFrame(0).delayMs, 100);  // 3 hundredths: too short
    EXPECT_EQ(p.GetFrame(1).delayMs, 200);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0xFF0000u);
    EXPECT_EQ(p.Advance(), 200);
    EXPECT_EQ(Rgb(p.Current(), 0, 1), 0x00FF00u);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0xFF0000u);
    p.Advance();
    EXPECT_EQ(Rgb(p.Current(), 3, 0), 0x0000FFu);
    p.Advance();  // frame 2's rows go to the background
    EXPECT_EQ(Rgb(p.Current(), 3, 0), 0x010203u);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0x00FF00u);
    p.Advance();  // frame 3 restored: back to frame 0
    EXPECT_EQ(p.CurrentIndex(), 0u);
    EXPECT_EQ(Rgb(p.Current(), 3, 1), 0xFF0000u);

    // One frame is a still picture.
    const std::string still = WriteGif(2, 2, kPalette, {Block(0, 0, 2, 2, 2, 10, 1)});
    ASSERT_TRUE(p.Load(still.data(), still.size()));
    EXPECT_FALSE(p.IsAnimated());
    EXPECT_EQ(p.Advance(), 0);
}

TEST(GifPlayer, OutsideBytesThatAreRefused) {
    CGifPlayer p;
    const std::string text = "not a picture at all";
    EXPECT_FALSE(p.Load(text.data(), text.size()));
    EXPECT_FALSE(p.IsLoaded());
    // A screen of 65535 x 65535 is refused before anything is allocated.
    std::string huge = WriteGif(4, 2, kPalette, {Block(0, 0, 4, 2, 0, 10, 1)});
    huge[6] = huge[7] = huge[8] = huge[9] = static_cast<char>(0xFF);
    EXPECT_FALSE(p.Load(huge.data(), huge.size()));
    // Cut off at every length: never a crash.
    const std::string gif = WriteGif(8, 8, kPalette, {Block(0, 0, 8, 8, 1, 10, 1)});
    for (size_t n = 0; n < gif.size(); ++n) p.Load(gif.data(), n);
    std::string big(CGifPlayer::kMaxBytes + 1, 'x');
    EXPECT_FALSE(p.Load(big.data(), big.size()));
}

TEST(GifStatic, PlaysOnItsTimer) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "gif", wxPoint(40, 40), wxSize(120, 120));
    auto* pic = new CGifStatic(frame, wxID_ANY, wxPoint(0, 0), wxSize(40, 20));
    frame->Show();
    const std::string gif =
        WriteGif(4, 2, kPalette, {Block(0, 0, 4, 2, 0, 5, 1), Block(0, 0, 4, 2, 1, 5, 1)});
    ASSERT_TRUE(pic->Load(gif.data(), gif.size()));
    EXPECT_TRUE(pic->IsPlaying());
    ASSERT_TRUE(RunEventLoopUntil([&] { return pic->GetPlayer().CurrentIndex() == 1; }, 3000));
    pic->Unload();
    EXPECT_FALSE(pic->IsPlaying());
    PumpEvents(50);  // paints the empty picture
    frame->Destroy();
    PumpEvents(20);
}

}  // namespace
